#pragma once
// Editors bound to one field of a DataSet. Each shows the current row's value, follows the cursor and
// the DataSet's changes, and writes into the field when the user changes it: the DataSet is put into
// edit state first (a new row is appended when it has none). Text and number editors write when the
// user finishes (Enter or leaving the editor); check boxes, drop-downs and date editors at once.
//
//   widgets::FormRows rows(formLayout);
//   rows.add("Datum . . . . . .", new widgets::DbDateEdit(&cdsProcessing, "DATUM", "cxDatum"));
//   rows.add("Broj batch-a", new widgets::DbEdit(&cdsProcessing, "BATCH_NO", "cxBrojBatch"));

#include "dataset/dataset.h"
#include "existingdates.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPointer>
#include <QTimeEdit>

class QAction;
class QFormLayout;
class QLabel;

namespace widgets {

// The link between an editor and its field; the editors below own one. The link follows the
// DataSet's life: once the DataSet is gone (a screen's lists go before its editors) the link has no
// row, reads null and writes nothing, so an editor losing the focus as its screen goes is harmless.
class FieldLink : public QObject
{
    Q_OBJECT
public:
    FieldLink(dataset::DataSet *ds, const QString &field, QWidget *editor);

    dataset::DataSet *dataSet() const { return m_ds; } // null once the DataSet is gone
    QString fieldName() const { return m_field; }
    bool hasRow() const;
    dbaccess::Value value() const;  // null without a current row
    // Writes the value into the current row (edit state, or a new row when there is none); a refusal
    // goes to the error handler. Returns false when nothing was written.
    bool write(const dbaccess::Value &v);
    bool isUpdating() const { return m_updating; }
    int fieldIndex() const;

signals:
    void refresh();  // show the field's value again

private:
    void emitRefresh();
    QPointer<dataset::DataSet> m_ds;
    QString m_field;
    bool m_updating = false;
};

class DbEdit : public QLineEdit
{
    Q_OBJECT
public:
    DbEdit(dataset::DataSet *ds, const QString &field, const QString &objectName = {},
           QWidget *parent = nullptr);
    void setUpperCase(bool on) { m_upper = on; }
    bool isUpperCase() const { return m_upper; }
    // Writes the text now (what Enter and leaving the editor do); false when the field refused it
    // (the user is told and the editor gets the focus back, its text selected).
    bool updateRecord();
    FieldLink *link() const { return m_link; }

private:
    void showValue();
    FieldLink *m_link;
    bool m_upper = false;
};

class DbNumberEdit : public QLineEdit
{
    Q_OBJECT
public:
    DbNumberEdit(dataset::DataSet *ds, const QString &field, const QString &objectName = {},
                 QWidget *parent = nullptr);
    void setDisplayFormat(const QString &format);
    // Writes the text now; false when it is no number or the field refuses it (the user is told
    // once, the field's value comes back and the editor has the focus again, selected for typing
    // over). Integer and fixed-point fields get the digits as typed, not a double's.
    bool updateRecord();
    FieldLink *link() const { return m_link; }

protected:
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    void showValue();
    FieldLink *m_link;
    QString m_format;
    bool m_writing = false; // a message shown while writing takes the focus: no second write then
};

// Date, time and date-time editors; an empty field shows blank. A date that does not exist
// ("31.02.2026") is refused, see ExistingDatesOnly.
class DbDateEdit : public ExistingDatesOnly<QDateEdit>
{
    Q_OBJECT
public:
    DbDateEdit(dataset::DataSet *ds, const QString &field, const QString &objectName = {},
               QWidget *parent = nullptr);
    FieldLink *link() const { return m_link; }

    // Small buttons inside the editor: "Obriši" empties the field, "Sada" puts the current moment
    // (the date alone in a date field), "Danas" today's date.
    enum class QuickButton { Clear, Now, Today };
    void setQuickButtons(bool on);
    QAction *quickAction(QuickButton which) const; // null while the buttons are off

private:
    void showValue();
    void quick(QuickButton which);
    FieldLink *m_link;
    QList<QAction *> m_quick;
};

class DbTimeEdit : public QTimeEdit
{
    Q_OBJECT
public:
    DbTimeEdit(dataset::DataSet *ds, const QString &field, const QString &objectName = {},
               QWidget *parent = nullptr);
    FieldLink *link() const { return m_link; }

private:
    void showValue();
    FieldLink *m_link;
};

class DbDateTimeEdit : public ExistingDatesOnly<QDateTimeEdit>
{
    Q_OBJECT
public:
    DbDateTimeEdit(dataset::DataSet *ds, const QString &field, const QString &objectName = {},
                   QWidget *parent = nullptr);
    FieldLink *link() const { return m_link; }

private:
    void showValue();
    FieldLink *m_link;
};

// Ticked stores 1, unticked 0; an empty field shows unticked.
class DbCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    DbCheckBox(dataset::DataSet *ds, const QString &field, const QString &caption = {},
               const QString &objectName = {}, QWidget *parent = nullptr);
    FieldLink *link() const { return m_link; }

private:
    void showValue();
    FieldLink *m_link;
};

// A drop-down over a list DataSet: stores the list's key field, shows its display field. A choice is
// written into the field at once.
class DbLookupCombo : public QComboBox
{
    Q_OBJECT
public:
    DbLookupCombo(dataset::DataSet *ds, const QString &field, dataset::DataSet *list, const QString &keyField,
                  const QString &displayField, const QString &objectName = {}, QWidget *parent = nullptr);
    // Fields shown in the list (e.g. "ID;NAZIV"); the display field alone by default.
    void setListFields(const QStringList &fields);
    FieldLink *link() const { return m_link; }
    dbaccess::Value keyValue() const;
    // Writes the item shown into the field, when it is not the field's value yet.
    void updateRecord();

private:
    void fill();
    void showValue();
    FieldLink *m_link;
    QPointer<dataset::DataSet> m_list;
    QString m_key;
    QString m_display;
    QStringList m_listFields;
};

// Form rows: caption and editor in one line. The caption label gets the editor's name + "Label".
QLabel *addFormRow(QFormLayout *layout, const QString &caption, QWidget *editor);

class FormRows
{
public:
    explicit FormRows(QFormLayout *layout) : m_layout(layout) {}
    template<typename T>
    T *add(const QString &caption, T *editor)
    {
        addFormRow(m_layout, caption, editor);
        return editor;
    }
    QFormLayout *layout() const { return m_layout; }

private:
    QFormLayout *m_layout;
};

// Writes what an editor shows into its field (what Enter and leaving it do): a bound text, number,
// date or drop-down editor, or the open cell editor of a grid (editor or a widget inside it). Other
// widgets are left alone, but a date editor's text that is no date is refused in any. Every key,
// button, tab change, menu entry and close of a screen runs this on the focused editor first.
// Returns false when the editor's text was refused (no number, no date, out of the field's range).
bool writeEditor(QWidget *editor);

// After a refusal: the focus goes back to the editor the user left (by Tab, a click, the Enter
// order), its text selected, so that what is typed next replaces the refused text rather than
// landing in the next field. Done once the events of the leaving are over (a message box, the next
// field taking the focus); an editor of a grid cell, which closes, is left alone.
void returnFocus(QWidget *editor);

// The editing rule of every screen: a field that takes the focus from the keyboard (Tab, Backtab, a
// mnemonic) or from the program (an Enter order, a screen's own focus step) has its text selected, so
// what the operator types replaces it; a mouse click places the cursor as usual. Line edits, number
// boxes, spin boxes and editable drop-downs select their whole text. Date and time editors select
// their first section and take a whole value typed with or without its separators ("24.03.2025",
// "24032025"). Cell editors of grids keep the grid's own rules. Installed once for the application;
// calling it again does nothing.
void installEditorFocusRule();

} // namespace widgets
