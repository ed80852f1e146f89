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
#include <utility>

namespace widgets {

void reportError(const QString &text); // datagrid.h: the program's error handler
void returnFocus(QWidget *editor);        // dbeditors.h: focus back to a refused editor

// What the date editors below answer whatever editor class they wrap (writeEditor, the grid).
class TypedDateCheck
{
public:
    virtual ~TypedDateCheck() = default;
    // The text typed so far names a day, month and year that make no date.
    virtual bool holdsNoDate() const = 0;
    // Says so and shows the editor's value again when the text names no date; false when the text
    // is a date (or still being typed).
    virtual bool refuseTyped() = 0;
};

template<typename Edit>
class ExistingDatesOnly : public Edit, public TypedDateCheck
{
public:
    using Edit::Edit;

    // Where a refused text goes; the program's error handler unless set.
    void setOnRefused(std::function<void(const QString &)> handler) { m_onRefused = std::move(handler); }
    // The text typed so far names a day, month and year that make no date.
    bool holdsNoDate() const override { return namesNoDate(this->text(), this->displayFormat()); }

    bool refuseTyped() override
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
        const int section = this->currentSectionIndex();
        Edit::keyPressEvent(e);
        // Qt moves on to the next section only past a text that is a date. A day and month still
        // waiting for their year (29.02. typed over 2026) move on all the same, so the year is typed
        // into its own section and a separator typed next does not undo the month.
        const bool digit = e->text().size() == 1 && e->text().at(0).isDigit();
        if (digit && holdsNoDate() && this->currentSectionIndex() == section && sectionFull(section)
            && section + 1 < this->sectionCount()) {
            // Qt puts back the last date when the section changes; the text typed is kept.
            const QString typed = this->text();
            this->setCurrentSectionIndex(section + 1);
            QLineEdit *edit = this->lineEdit();
            const QSignalBlocker block(edit);
            edit->setText(typed);
            const auto [from, length] = digitRun(typed, section + 1);
            if (from >= 0)
                edit->setSelection(from, length);
        }
    }
    void focusInEvent(QFocusEvent *e) override
    {
        Edit::focusInEvent(e);
        m_before = this->dateTime();
    }
    void focusOutEvent(QFocusEvent *e) override
    {
        // Left with a text that is no date: the focus comes back to be typed again (a message or
        // another window taking the keyboard for a while is no leaving).
        const bool left = e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason;
        if (refuseTyped() && left)
            returnFocus(this);
        Edit::focusOutEvent(e);
        m_before = this->dateTime();
    }

private:
    // Where the index-th run of digits of a text is (a section of "dd.MM.yyyy HH:mm:ss").
    static std::pair<int, int> digitRun(const QString &t, int index)
    {
        int n = -1;
        for (int i = 0; i < int(t.size());) {
            if (!t.at(i).isDigit()) {
                ++i;
                continue;
            }
            int j = i;
            while (j < int(t.size()) && t.at(j).isDigit())
                ++j;
            if (++n == index)
                return {i, j - i};
            i = j;
        }
        return {-1, 0};
    }

    bool sectionFull(int index) const
    {
        const typename Edit::Section sec = this->sectionAt(index);
        return this->sectionText(sec).size() >= (sec == Edit::YearSection ? 4 : 2);
    }


    std::function<void(const QString &)> m_onRefused;
    QDateTime m_before;
};

} // namespace widgets
