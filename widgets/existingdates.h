#pragma once
// Date editors that take only dates that exist. Qt's own date editor moves a day the month does not
// have to the month's last day while the user types ("31.02.2026" becomes 28.02.2026, "29.02.2026"
// too): here such a text is never taken as a value, and Enter or leaving the editor refuses it with
// "Neispravan datum: 31.02.2026" and shows the value it had.
//
//   class DbDateEdit : public widgets::ExistingDatesOnly<QDateEdit> { ... };
//   auto *e = new widgets::ExistingDatesOnly<QDateEdit>(parent);   // a plain editor

#include "format.h"

#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

#include <functional>

namespace widgets {

void reportError(const QString &text); // datagrid.h: the program's error handler

template<typename Edit>
class ExistingDatesOnly : public Edit
{
public:
    using Edit::Edit;

    // Where a refused text goes; the program's error handler unless set.
    void setOnRefused(std::function<void(const QString &)> handler) { m_onRefused = std::move(handler); }
    // The text typed so far names a day, month and year that make no date.
    bool holdsNoDate() const { return namesNoDate(this->text(), this->displayFormat()); }

protected:
    QValidator::State validate(QString &input, int &pos) const override
    {
        if (namesNoDate(input, this->displayFormat()))
            return QValidator::Intermediate; // never a value, never moved to another day
        return Edit::validate(input, pos);
    }
    void fixup(QString &input) const override
    {
        if (!namesNoDate(input, this->displayFormat()))
            Edit::fixup(input);
    }
    void keyPressEvent(QKeyEvent *e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            if (refuseTyped())
                return; // the text is refused; Enter does not move on
            Edit::keyPressEvent(e);
            m_before = this->dateTime();
            return;
        }
        Edit::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent *e) override
    {
        Edit::focusInEvent(e);
        m_before = this->dateTime();
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        refuseTyped();
        Edit::focusOutEvent(e);
        m_before = this->dateTime();
    }

private:
    // Says so and shows the editor's value again when the text names no date.
    bool refuseTyped()
    {
        if (!holdsNoDate())
            return false;
        const QString typed = this->text();
        // Back to the value the editor had before the typing began (the days typed on the way,
        // 31.03. on the way to 31.02., go with it), shown again.
        const QDateTime held = m_before.isValid() ? m_before : this->dateTime();
        this->setDateTime(held);
        const bool special = !this->specialValueText().isEmpty() && held == this->minimumDateTime();
        this->lineEdit()->setText(special ? this->specialValueText() : this->textFromDateTime(held));
        this->setSelectedSection(this->sectionAt(0));
        m_before = held;
        const QString text = invalidDateText(typed);
        if (m_onRefused)
            m_onRefused(text);
        else
            reportError(text);
        return true;
    }

    std::function<void(const QString &)> m_onRefused;
    QDateTime m_before;
};

} // namespace widgets
