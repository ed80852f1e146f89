#include "dbeditors.h"

#include "datagrid.h"
#include "format.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QStyle>
#include <QTimer>

#include <cmath>

namespace widgets {

using dbaccess::Type;
using dbaccess::Value;
using dataset::DataSet;

// A date no user enters: the editors show it as blank for an empty field.
static const QDate kNullDate(1900, 1, 1);

// The editor becomes the QObject parent, so the link is destroyed with its widget and the
// connections below end with it.
FieldLink::FieldLink(DataSet *ds, const QString &field, QWidget *editor)
    : QObject(editor), m_ds(ds), m_field(field.toUpper())
{
    connect(ds, &DataSet::currentChanged, this, &FieldLink::emitRefresh);
    connect(ds, &DataSet::rowsReset, this, &FieldLink::emitRefresh);
    connect(ds, &DataSet::stateChanged, this, &FieldLink::emitRefresh);
    connect(ds, &DataSet::rowRemoved, this, &FieldLink::emitRefresh);
    // The comparison ignores case because m_field was upper-cased above, while the signal may
    // carry another spelling.
    connect(ds, &DataSet::fieldChanged, this, [this](const QString &name) {
        if (name.compare(m_field, Qt::CaseInsensitive) == 0)
            emitRefresh();
    });
    // Changes in rows other than the current one cannot alter what the editor shows.
    connect(ds, &DataSet::rowChanged, this, [this](int row) {
        if (row == m_ds->currentRow())
            emitRefresh();
    });
}

void FieldLink::emitRefresh()
{
    // A refresh that arrives during a refresh or during this link's own write is dropped.
    if (m_updating)
        return;
    // The slots call setters such as setDate, which fire the widget's change signals. The flag
    // must be up while they run, or showing a value would count as a user's change.
    m_updating = true;
    emit refresh();
    m_updating = false;
}

int FieldLink::fieldIndex() const
{
    return m_ds ? m_ds->fieldIndex(m_field) : -1;
}

bool FieldLink::hasRow() const
{
    return m_ds && m_ds->isActive() && m_ds->currentRow() >= 0;
}

// A closed DataSet, a missing row and an unknown field give the same null Value as an empty field.
// Callers that must tell them apart ask fieldIndex() or hasRow().
Value FieldLink::value() const
{
    const int fi = fieldIndex();
    if (!hasRow() || fi < 0)
        return Value();
    return m_ds->value(m_ds->currentRow(), fi);
}

bool FieldLink::write(const Value &v)
{
    if (m_updating || !m_ds || !m_ds->isActive())
        return false;
    m_updating = true;
    bool ok = true;
    bool changed = false;
    try {
        if (!m_ds->isEditing()) {
            if (m_ds->currentRow() < 0)
                m_ds->append();
            else
                m_ds->edit();
        }
        m_ds->field(m_field).setValue(v);
        // A rule of the DataSet may have changed a text written when the user finished (a barcode
        // without its blanks): the editor shows what the field holds. Dates and times are written
        // while they are typed and left alone.
        changed = v.type() == Type::Text && m_ds->field(m_field).value().toString() != v.toString();
    } catch (const dbaccess::DbError &e) {
        ok = false;
        reportError(e.text());
    }
    m_updating = false;
    if (changed)
        emitRefresh();
    if (!ok) {
        emitRefresh();
        returnFocus(qobject_cast<QWidget *>(parent()));
    }
    return ok;
}

static void bindCommon(QWidget *w, FieldLink *link, const QString &objectName)
{
    if (!objectName.isEmpty())
        w->setObjectName(objectName);
    Q_UNUSED(link);
}

// Fields of another kind than Data count as read-only too. An unknown field gives false.
static bool fieldReadOnly(FieldLink *link)
{
    const int fi = link->fieldIndex();
    return fi >= 0 && (link->dataSet()->fieldDef(fi).readOnly
                       || link->dataSet()->fieldDef(fi).kind != dataset::FieldKind::Data);
}

// --- text ---

DbEdit::DbEdit(DataSet *ds, const QString &field, const QString &objectName, QWidget *parent)
    : QLineEdit(parent), m_link(new FieldLink(ds, field, this))
{
    bindCommon(this, m_link, objectName);
    connect(m_link, &FieldLink::refresh, this, &DbEdit::showValue);
    // textEdited comes from typing and not from setText, so the setText here does not call the
    // handler again. It does move the cursor to the end, hence the saved position.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &t) {
        if (!m_upper)
            return;
        const int pos = cursorPosition();
        setText(t.toUpper());
        setCursorPosition(pos);
    });
    connect(this, &QLineEdit::editingFinished, this, &DbEdit::updateRecord);
    showValue();
}

void DbEdit::showValue()
{
    const int fi = m_link->fieldIndex();
    if (fi >= 0) {
        const int size = m_link->dataSet()->fieldDef(fi).size;
        const Type t = m_link->dataSet()->fieldDef(fi).type;
        // The field's size is the limit unless the screen set a tighter one.
        if (t == Type::Text && size > 0 && (maxLength() == 32767 || maxLength() > size))
            setMaxLength(size);
        setReadOnly(fieldReadOnly(m_link));
    }
    const Value v = m_link->value();
    // The same text again (the row going into edit) leaves the cursor and the selection alone.
    const QString t = fi >= 0 ? formatValue(v) : QString();
    if (t != text())
        setText(t);
}

bool DbEdit::updateRecord()
{
    if (isReadOnly())
        return true;
    QString t = text();
    if (m_upper)
        t = t.toUpper();
    const Value cur = m_link->value();
    if (t == formatValue(cur))
        return true; // unchanged: leave the DataSet's state alone
    if (m_link->write(t.isEmpty() && cur.isNull() ? Value() : Value(t)))
        return true;
    selectAll(); // the field's value is back, to be typed over
    return false;
}

// --- number ---

DbNumberEdit::DbNumberEdit(DataSet *ds, const QString &field, const QString &objectName, QWidget *parent)
    : QLineEdit(parent), m_link(new FieldLink(ds, field, this))
{
    bindCommon(this, m_link, objectName);
    setAlignment(Qt::AlignRight);
    connect(m_link, &FieldLink::refresh, this, &DbNumberEdit::showValue);
    connect(this, &QLineEdit::editingFinished, this, &DbNumberEdit::updateRecord);
    showValue();
}

// A format set here takes precedence over the field's own displayFormat; an empty one falls back
// to it.
void DbNumberEdit::setDisplayFormat(const QString &format)
{
    m_format = format;
    showValue();
}

void DbNumberEdit::showValue()
{
    const Value v = m_link->value();
    const int fi = m_link->fieldIndex();
    QString format = m_format;
    if (format.isEmpty() && fi >= 0)
        format = m_link->dataSet()->fieldDef(fi).displayFormat;
    if (fi >= 0)
        setReadOnly(fieldReadOnly(m_link));
    // While the user types the plain number is shown, otherwise the display format.
    const QString t = hasFocus() ? formatValue(v) : formatValue(v, format);
    if (t != text())
        setText(t);
}

void DbNumberEdit::focusInEvent(QFocusEvent *e)
{
    QLineEdit::focusInEvent(e);
    if (m_link->isUpdating())
        return;
    const QString plain = formatValue(m_link->value());
    if (text() == plain)
        return;
    setText(plain);
    // The plain number replaces the formatted one: coming back to the box (after a message, from
    // another window) the number is there to be typed over; a click places the cursor itself.
    if (e->reason() != Qt::MouseFocusReason)
        selectAll();
}

void DbNumberEdit::focusOutEvent(QFocusEvent *e)
{
    QLineEdit::focusOutEvent(e); // editingFinished first
    // Another window taking the keyboard for a while (a message, a menu) leaves the box as it is: it
    // keeps the focus of its window, and its selection for when the user comes back.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        showValue();
}

bool DbNumberEdit::updateRecord()
{
    if (isReadOnly() || m_writing)
        return true;
    const QString t = text().trimmed();
    const Value cur = m_link->value();
    if (t.isEmpty()) {
        if (!cur.isNull())
            m_link->write(Value());
        return true;
    }
    QString plain;
    if (!parseNumberText(t, &plain)) {
        // The field's value comes back before the message: the message box takes the focus, and
        // leaving the box would otherwise write (and refuse) the same text a second time.
        m_writing = true;
        showValue();
        selectAll();
        reportError(QStringLiteral("Neispravan broj: %1").arg(t));
        m_writing = false;
        returnFocus(this);
        return false;
    }
    const double d = plain.toDouble();
    const int fi = m_link->fieldIndex();
    const Type type = fi >= 0 ? m_link->dataSet()->fieldDef(fi).type : Type::Null;
    // Integers and numeric(p,s) take the digits as typed: a double holds neither
    // 12345678901234567890 nor every integer beyond 2^53.
    const bool exact = type == Type::SmallInt || type == Type::Integer || type == Type::BigInt
                       || type == Type::Decimal;
    if (!cur.isNull() && cur.toDouble() == d && (!exact || std::abs(d) < 9007199254740992.0))
        return true;
    m_writing = true; // a refusal's message takes the focus
    bool ok = true;
    if (exact)
        ok = m_link->write(Value(plain));
    else if (type == Type::Double)
        ok = m_link->write(Value(d));
    else
        ok = m_link->write(Value(QString::number(d, 'g', 17)));
    m_writing = false;
    if (!ok)
        selectAll();
    return ok;
}

// --- dates and times ---

DbDateEdit::DbDateEdit(DataSet *ds, const QString &field, const QString &objectName, QWidget *parent)
    : ExistingDatesOnly<QDateEdit>(parent), m_link(new FieldLink(ds, field, this))
{
    bindCommon(this, m_link, objectName);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setCalendarPopup(true);
    setMinimumDate(kNullDate);
    setSpecialValueText(QStringLiteral(" "));
    connect(m_link, &FieldLink::refresh, this, &DbDateEdit::showValue);
    connect(this, &QDateEdit::dateChanged, this, [this](const QDate &d) {
        if (m_link->isUpdating())
            return;
        const Value cur = m_link->value();
        if (d == kNullDate) {
            if (!cur.isNull())
                m_link->write(Value());
            return;
        }
        if (cur.isNull() || cur.toDate() != d) {
            // A timestamp field keeps its time of day.
            const int fi = m_link->fieldIndex();
            if (fi >= 0 && m_link->dataSet()->fieldDef(fi).type == Type::Timestamp && !cur.isNull())
                m_link->write(Value(QDateTime(d, cur.toDateTime().time())));
            else
                m_link->write(Value(d));
        }
    });
    showValue();
}

void DbDateEdit::showValue()
{
    const Value v = m_link->value();
    setDate(v.isNull() ? kNullDate : v.toDate());
}

// Existing buttons are deleted first, so a repeated call does not double them. The minimum width
// covers the date text, one square of font height plus 8 per button, and 40 more: at a font height
// of 16 that is the text plus 112.
void DbDateEdit::setQuickButtons(bool on)
{
    qDeleteAll(m_quick);
    m_quick.clear();
    if (!on)
        return;
    struct Decl
    {
        QuickButton which;
        const char *name;
        QString text;
        QStyle::StandardPixmap icon;
    };
    // The order must match the QuickButton enum, because quickAction uses the enum value as an
    // index into m_quick.
    const Decl decls[] = {
        {QuickButton::Clear, "actObrisi", QStringLiteral("Obriši"), QStyle::SP_LineEditClearButton},
        {QuickButton::Now, "actSada", QStringLiteral("Sada"), QStyle::SP_BrowserReload},
        {QuickButton::Today, "actDanas", QStringLiteral("Danas"), QStyle::SP_DialogApplyButton},
    };
    for (const Decl &d : decls) {
        auto *a = new QAction(style()->standardIcon(d.icon), d.text, this);
        a->setObjectName(d.name);
        a->setToolTip(d.text);
        // A copy for the lambda: decls is gone by the time the action is triggered.
        const QuickButton which = d.which;
        connect(a, &QAction::triggered, this, [this, which] { quick(which); });
        lineEdit()->addAction(a, QLineEdit::TrailingPosition);
        m_quick << a;
    }
    // The buttons take room from the text: the whole date stays readable.
    setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000"))
                    + int(m_quick.size()) * (fontMetrics().height() + 8) + 40);
}

QAction *DbDateEdit::quickAction(QuickButton which) const
{
    const int i = int(which);
    return i < m_quick.size() ? m_quick.at(i) : nullptr;
}

// Runs a button's action. Now and Today write without comparing, so they start an edit even if the
// date is the same. In a plain date field both store today's date; in a timestamp field Today
// means midnight. The closing showValue is needed because this editor's link ignores signals
// during its own write.
void DbDateEdit::quick(QuickButton which)
{
    const int fi = m_link->fieldIndex();
    const bool stamp = fi >= 0 && m_link->dataSet()->fieldDef(fi).type == Type::Timestamp;
    switch (which) {
    case QuickButton::Clear:
        if (!m_link->value().isNull())
            m_link->write(Value());
        break;
    case QuickButton::Now:
        if (stamp)
            m_link->write(Value(QDateTime::currentDateTime()));
        else
            m_link->write(Value(QDate::currentDate()));
        break;
    case QuickButton::Today:
        if (stamp)
            m_link->write(Value(QDateTime(QDate::currentDate(), QTime(0, 0))));
        else
            m_link->write(Value(QDate::currentDate()));
        break;
    }
    // The write refreshes the editors of the field, this one included.
    showValue();
}

DbTimeEdit::DbTimeEdit(DataSet *ds, const QString &field, const QString &objectName, QWidget *parent)
    : QTimeEdit(parent), m_link(new FieldLink(ds, field, this))
{
    bindCommon(this, m_link, objectName);
    setDisplayFormat(QStringLiteral("HH:mm:ss"));
    connect(m_link, &FieldLink::refresh, this, &DbTimeEdit::showValue);
    // A null field is shown as 00:00:00, which is also where QTimeEdit starts, so the first
    // showValue of an empty field raises no signal and writes nothing.
    connect(this, &QTimeEdit::timeChanged, this, [this](const QTime &t) {
        if (m_link->isUpdating())
            return;
        const Value cur = m_link->value();
        if (!cur.isNull() && cur.toTime() == t)
            return;
        // A timestamp keeps its date: 05.03.2024 14:30:00 with 08:15:00 entered becomes 05.03.2024
        // 08:15:00. An empty timestamp takes today's date.
        const int fi = m_link->fieldIndex();
        if (fi >= 0 && m_link->dataSet()->fieldDef(fi).type == Type::Timestamp)
            m_link->write(Value(QDateTime(cur.isNull() ? QDate::currentDate() : cur.toDateTime().date(), t)));
        else
            m_link->write(Value(t));
    });
    showValue();
}

void DbTimeEdit::showValue()
{
    const Value v = m_link->value();
    setTime(v.isNull() ? QTime(0, 0) : v.toTime());
}

DbDateTimeEdit::DbDateTimeEdit(DataSet *ds, const QString &field, const QString &objectName, QWidget *parent)
    : ExistingDatesOnly<QDateTimeEdit>(parent), m_link(new FieldLink(ds, field, this))
{
    bindCommon(this, m_link, objectName);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    setCalendarPopup(true);
    setMinimumDateTime(QDateTime(kNullDate, QTime(0, 0)));
    setSpecialValueText(QStringLiteral(" "));
    connect(m_link, &FieldLink::refresh, this, &DbDateTimeEdit::showValue);
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &dt) {
        if (m_link->isUpdating())
            return;
        const Value cur = m_link->value();
        if (dt == minimumDateTime()) {
            if (!cur.isNull())
                m_link->write(Value());
            return;
        }
        if (cur.isNull() || cur.toDateTime() != dt)
            m_link->write(Value(dt));
    });
    showValue();
}

void DbDateTimeEdit::showValue()
{
    const Value v = m_link->value();
    setDateTime(v.isNull() ? minimumDateTime() : v.toDateTime());
}

// --- check box ---

DbCheckBox::DbCheckBox(DataSet *ds, const QString &field, const QString &caption, const QString &objectName,
                       QWidget *parent)
    : QCheckBox(caption, parent), m_link(new FieldLink(ds, field, this))
{
    bindCommon(this, m_link, objectName);
    connect(m_link, &FieldLink::refresh, this, &DbCheckBox::showValue);
    // Null and 0 both count as unticked, so showing a null field does not turn it into 0.
    // Unticking a stored 1 writes 0 and not null.
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        if (m_link->isUpdating())
            return;
        // Showing the stored value (also at construction) is no change of the row.
        const Value cur = m_link->value();
        if ((!cur.isNull() && cur.toInt() != 0) == on)
            return;
        const int fi = m_link->fieldIndex();
        if (fi >= 0 && m_link->dataSet()->fieldDef(fi).type == Type::Boolean)
            m_link->write(Value(on));
        else
            m_link->write(Value(on ? 1 : 0));
    });
    showValue();
}

void DbCheckBox::showValue()
{
    const Value v = m_link->value();
    setChecked(!v.isNull() && v.toInt() != 0);
}

// --- lookup drop-down ---

DbLookupCombo::DbLookupCombo(DataSet *ds, const QString &field, DataSet *list, const QString &keyField,
                             const QString &displayField, const QString &objectName, QWidget *parent)
    : QComboBox(parent), m_link(new FieldLink(ds, field, this)), m_list(list), m_key(keyField),
      m_display(displayField)
{
    bindCommon(this, m_link, objectName);
    connect(m_link, &FieldLink::refresh, this, &DbLookupCombo::showValue);
    // The list may be null; the drop-down then stays empty.
    if (list) {
        connect(list, &DataSet::rowsReset, this, &DbLookupCombo::fill);
        connect(list, &DataSet::rowInserted, this, &DbLookupCombo::fill);
        connect(list, &DataSet::rowRemoved, this, &DbLookupCombo::fill);
    }
    // activated reports the user's choice, even of the entry already selected, hence the
    // comparison. Keys are compared as text, so the same number held in two integer types matches.
    connect(this, &QComboBox::activated, this, [this](int i) {
        if (i < 0 || m_link->isUpdating())
            return;
        const Value key = Value::fromVariant(itemData(i));
        const Value cur = m_link->value();
        if (cur.isNull() || cur.toString() != key.toString())
            m_link->write(key);
    });
    fill();
}

void DbLookupCombo::setListFields(const QStringList &fields)
{
    m_listFields = fields;
    fill();
}

// Rebuilds the entries: the text is the shown fields joined by " - ", such as "7 - Silo", and the
// item data is the key. clear() loses the selection, so showValue has to follow.
void DbLookupCombo::fill()
{
    const QSignalBlocker block(this);
    clear();
    if (m_list && m_list->isActive()) {
        const QStringList shown = m_listFields.isEmpty() ? QStringList{m_display} : m_listFields;
        for (int r = 0; r < m_list->recordCount(); ++r) {
            QStringList parts;
            for (const QString &f : shown)
                parts << formatValue(m_list->value(r, f));
            addItem(parts.join(QStringLiteral(" - ")), m_list->value(r, m_key).toVariant());
        }
    }
    showValue();
}

// Selects the first entry whose key equals the field's value. For null, or a key absent from the
// list, nothing is selected and the field itself stays as it is.
void DbLookupCombo::showValue()
{
    const QSignalBlocker block(this);
    const Value v = m_link->value();
    int found = -1;
    if (!v.isNull())
        for (int i = 0; i < count() && found < 0; ++i)
            if (Value::fromVariant(itemData(i)).toString() == v.toString())
                found = i;
    setCurrentIndex(found);
}

// Reads the field and not the selection, so it also returns a key that has no entry in the list.
Value DbLookupCombo::keyValue() const
{
    return m_link->value();
}

void DbLookupCombo::updateRecord()
{
    const int i = currentIndex();
    if (i < 0 || m_link->isUpdating())
        return;
    const Value key = Value::fromVariant(itemData(i));
    const Value cur = m_link->value();
    if (cur.isNull() || cur.toString() != key.toString())
        m_link->write(key);
}

// --- form rows ---

QLabel *addFormRow(QFormLayout *layout, const QString &caption, QWidget *editor)
{
    auto *label = new QLabel(caption);
    if (!editor->objectName().isEmpty())
        label->setObjectName(editor->objectName() + QStringLiteral("Label"));
    label->setBuddy(editor);
    layout->addRow(label, editor);
    return label;
}

// The grid whose open cell editor w is, or nullptr.
static QAbstractItemView *cellEditorView(QWidget *w)
{
    QWidget *viewport = w->parentWidget();
    auto *view = viewport ? qobject_cast<QAbstractItemView *>(viewport->parentWidget()) : nullptr;
    return view && view->viewport() == viewport ? view : nullptr;
}

static bool insideCellEditor(QWidget *w)
{
    for (QWidget *p = w; p && !p->isWindow(); p = p->parentWidget())
        if (cellEditorView(p))
            return true;
    return false;
}

bool writeEditor(QWidget *editor)
{
    for (QWidget *w = editor; w; w = w->parentWidget()) {
        if (auto *d = dynamic_cast<TypedDateCheck *>(w); d && d->refuseTyped()) {
            returnFocus(w);
            return false;
        }
        if (auto *t = qobject_cast<DbEdit *>(w))
            return t->updateRecord();
        if (auto *n = qobject_cast<DbNumberEdit *>(w))
            return n->updateRecord();
        if (auto *c = qobject_cast<DbLookupCombo *>(w)) {
            c->updateRecord();
            return true;
        }
        if (QAbstractItemView *view = cellEditorView(w)) {
            // The view's own slot: the delegate writes the editor's value into the cell.
            QMetaObject::invokeMethod(view, "commitData", Qt::DirectConnection, Q_ARG(QWidget *, w));
            return true;
        }
        if (w->isWindow())
            break;
    }
    return true;
}

// --- back to a refused editor ---

// Selected the way the focus rule selects a field: the whole text, a date's first section.
static void selectForTyping(QWidget *w)
{
    if (auto *dt = qobject_cast<QDateTimeEdit *>(w)) {
        if (dt->sectionCount() > 0) {
            dt->setCurrentSectionIndex(0);
            dt->setSelectedSection(dt->sectionAt(0));
        }
    } else if (auto *sb = qobject_cast<QAbstractSpinBox *>(w)) {
        sb->selectAll();
    } else if (auto *cb = qobject_cast<QComboBox *>(w)) {
        if (cb->lineEdit())
            cb->lineEdit()->selectAll();
    } else if (auto *le = qobject_cast<QLineEdit *>(w)) {
        le->selectAll();
    }
}

void returnFocus(QWidget *editor)
{
    if (!editor || insideCellEditor(editor))
        return;
    // Later, not now: while the editor is being left, the next field has yet to take the focus.
    QTimer::singleShot(0, editor, [editor] {
        if (!editor->isVisible() || !editor->isEnabled() || editor->focusPolicy() == Qt::NoFocus)
            return;
        // The window may not have the keyboard back yet (a message box just closed): the editor is
        // then its focus field, and takes the focus when the window does.
        editor->setFocus(Qt::OtherFocusReason);
        selectForTyping(editor);
    });
}

// --- the focus rule ---

namespace {

// The editors the rule serves; the inner line edits of spin boxes and drop-downs go with them.
bool isTypedField(QWidget *w)
{
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->isEditable();
    if (qobject_cast<QAbstractSpinBox *>(w))
        return true;
    if (qobject_cast<QLineEdit *>(w)) {
        QWidget *p = w->parentWidget();
        return !p || !(qobject_cast<QAbstractSpinBox *>(p) || qobject_cast<QComboBox *>(p));
    }
    return false;
}

const char *const kHadFocus = "veskHadFocus";
const char *const kSectionDone = "veskSectionDone";

class EditorFocusRule : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *obj, QEvent *e) override
    {
        if (e->type() != QEvent::FocusIn && e->type() != QEvent::KeyPress)
            return false;
        auto *w = qobject_cast<QWidget *>(obj);
        if (!w || m_inside.contains(w) || !isTypedField(w) || insideCellEditor(w))
            return false;
        if (e->type() == QEvent::FocusIn)
            return focusIn(w, static_cast<QFocusEvent *>(e));
        if (auto *dt = qobject_cast<QDateTimeEdit *>(w))
            return dateKey(dt, static_cast<QKeyEvent *>(e));
        return false;
    }

private:
    // Delivers e to w now (its own handlers and filters), so that what follows sees its result.
    bool deliver(QWidget *w, QEvent *e)
    {
        QPointer<QWidget> alive(w);
        m_inside.insert(w);
        QCoreApplication::sendEvent(w, e);
        m_inside.remove(w);
        return !alive.isNull();
    }

    bool focusIn(QWidget *w, QFocusEvent *e)
    {
        bool select = false;
        switch (e->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
        case Qt::OtherFocusReason:
            select = true;
            break;
        case Qt::ActiveWindowFocusReason:
            // A window shown with the focus already put on a field (before it could take the
            // keyboard) gives it now: the same as the screen's own focus step. Coming back to a
            // window leaves the field as it was.
            select = !w->property(kHadFocus).toBool();
            break;
        default:
            break;
        }
        w->setProperty(kHadFocus, true);
        w->setProperty(kSectionDone, false);
        if (!select)
            return false;
        if (!deliver(w, e))
            return true;
        selectForTyping(w);
        return true;
    }

    // A section filled by its digits moves on by itself: the separator typed after it is not a
    // second step ("24.03.2025" as "24032025").
    bool dateKey(QDateTimeEdit *dt, QKeyEvent *k)
    {
        const QString t = k->text();
        const bool plain = !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
        if (plain && t.size() == 1 && t.at(0).isDigit()) {
            const int before = dt->currentSectionIndex();
            if (!deliver(dt, k))
                return true;
            dt->setProperty(kSectionDone, dt->currentSectionIndex() != before);
            return true;
        }
        const bool separator = plain && t.size() == 1 && t.at(0).isPrint() && !t.at(0).isLetterOrNumber();
        const bool swallow = separator && dt->property(kSectionDone).toBool();
        dt->setProperty(kSectionDone, false);
        return swallow;
    }

    QSet<QWidget *> m_inside;
};

} // namespace

void installEditorFocusRule()
{
    static QPointer<EditorFocusRule> rule;
    if (rule || !qApp)
        return;
    rule = new EditorFocusRule(qApp);
    qApp->installEventFilter(rule);
}

} // namespace widgets
