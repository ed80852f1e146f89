#include "datagrid_delegate_p.h"

#include "datagrid.h"
#include "existingdates.h"
#include "format.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>
#include <QTimeEdit>

namespace widgets {

using dbaccess::Value;

// addItem keeps the key in Qt::UserRole, so the display text takes the role after it.
static const int kDisplayTextRole = Qt::UserRole + 1; // a lookup item's display field alone

GridDelegate::GridDelegate(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

QWidget *GridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                    const QModelIndex &index) const
{
    DataSetModel *model = m_grid->model();
    const GridColumn &c = model->columns()[size_t(index.column())];
    QWidget *editor = nullptr;
    switch (model->effectiveKind(index.column())) {
    case ColumnKind::Lookup: {
        // The code or name is typed (completed from the list as it is typed) or picked from the
        // drop-down; the cell stores the item's key.
        auto *cb = new QComboBox(parent);
        cb->setEditable(true);
        cb->setInsertPolicy(QComboBox::NoInsert);
        if (c.lookupList && c.lookupList->isActive()) {
            const QStringList shown = c.lookupListFields.isEmpty() ? QStringList{c.lookupDisplayField}
                                                                   : c.lookupListFields;
            for (int r = 0; r < c.lookupList->recordCount(); ++r) {
                QStringList parts;
                for (const QString &f : shown)
                    parts << formatValue(c.lookupList->value(r, f));
                cb->addItem(parts.join(QStringLiteral(" - ")),
                            c.lookupList->value(r, c.lookupKeyField).toVariant());
                const Value display = c.lookupList->value(r, c.lookupDisplayField);
                cb->setItemData(cb->count() - 1, formatValue(display), kDisplayTextRole);
            }
        }
        if (QCompleter *completer = cb->completer()) {
            completer->setCaseSensitivity(Qt::CaseInsensitive);
            completer->setCompletionMode(QCompleter::InlineCompletion);
        }
        // Typing into the open list goes on in the box's text (see typedIntoList).
        cb->view()->installEventFilter(const_cast<GridDelegate *>(this));
        editor = cb;
        break;
    }
    case ColumnKind::Date: {
        auto *e = new ExistingDatesOnly<QDateEdit>(parent);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        e->setCalendarPopup(true);
        editor = e;
        break;
    }
    case ColumnKind::Time: {
        auto *e = new QTimeEdit(parent);
        e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        editor = e;
        break;
    }
    case ColumnKind::DateTime: {
        auto *e = new ExistingDatesOnly<QDateTimeEdit>(parent);
        e->setDisplayFormat(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
        editor = e;
        break;
    }
    case ColumnKind::Check:
        return nullptr;
    default: {
        auto *e = new QLineEdit(parent);
        if (c.fieldIndex >= 0 && model->effectiveKind(index.column()) == ColumnKind::Text) {
            const int size = model->dataSet()->fieldDef(c.fieldIndex).size;
            if (size > 0)
                e->setMaxLength(size);
        }
        if (c.upperCase)
            connect(e, &QLineEdit::textEdited, e, [e](const QString &t) {
                const int pos = e->cursorPosition();
                e->setText(t.toUpper());
                e->setCursorPosition(pos);
            });
        editor = e;
        break;
    }
    }
    Q_UNUSED(option);
    m_editing = index;
    m_editor = editor;
    return editor;
}

void GridDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    // Only the remembered editor is forgotten: when a newer one has already been opened,
    // destroying the old one must not clear it. The null left here also tells commitAndClose that
    // the view has closed the editor itself.
    if (m_editor == editor)
        m_editor = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

void GridDelegate::commitEditor()
{
    if (QWidget *e = m_editor)
        commitAndClose(e);
}

void GridDelegate::commitAndClose(QWidget *editor)
{
    // Set before the signal, so that a destroyEditor running inside commitData can clear it and
    // the test below sees that. Without the test closeEditor would be emitted for an editor
    // already given up.
    m_editor = editor;
    emit commitData(editor);
    // The write may have moved the view's current row (a new row appended), and the view closes
    // its editor on such a move by itself.
    if (m_editor == editor)
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    m_editor = nullptr;
}

void GridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    const QVariant v = index.data(Qt::EditRole);
    if (auto *cb = qobject_cast<QComboBox *>(editor)) {
        // The key is looked up as a variant first, then as text, since the cell and the list may
        // hold the same key in different types, such as the number 7 and the string "7".
        cb->setCurrentIndex(v.isValid() ? cb->findData(v) : -1);
        if (v.isValid() && cb->currentIndex() < 0)
            for (int i = 0; i < cb->count(); ++i)
                if (cb->itemData(i).toString() == v.toString())
                    cb->setCurrentIndex(i);
        // A value that is not in the list (a code typed freely) is shown as it is.
        if (cb->currentIndex() < 0)
            cb->setEditText(v.isValid() && !v.isNull() ? v.toString() : QString());
        if (QLineEdit *le = cb->lineEdit())
            le->selectAll(); // the first key typed replaces the value, as in a text cell
    } else if (auto *dt = qobject_cast<QDateTimeEdit *>(editor)) {
        // Date and time editors have no empty state, so an invalid value opens at the current date
        // or time.
        const QDateTime now = QDateTime::currentDateTime();
        if (auto *de = qobject_cast<QDateEdit *>(editor))
            de->setDate(v.isValid() ? v.toDate() : now.date());
        else if (auto *te = qobject_cast<QTimeEdit *>(editor))
            te->setTime(v.isValid() ? v.toTime() : now.time());
        else
            dt->setDateTime(v.isValid() ? v.toDateTime() : now);
    } else if (auto *le = qobject_cast<QLineEdit *>(editor)) {
        le->setText(v.toString());
    }
}

void GridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                const QModelIndex &index) const
{
    // A date the month does not have is refused, and the cell keeps its value.
    if (auto *d = dynamic_cast<TypedDateCheck *>(editor); d && d->refuseTyped())
        return;
    if (auto *cb = qobject_cast<QComboBox *>(editor)) {
        QVariant key;
        if (!lookupKey(cb, index, &key))
            return;
        const QVariant old = index.data(Qt::EditRole);
        const bool same = key.isNull() ? old.isNull() || old.toString().isEmpty()
                                       : !old.isNull() && old.toString() == key.toString();
        if (!same) // an untouched cell is not written, as below
            model->setData(index, key, Qt::EditRole);
    } else if (auto *de = qobject_cast<QDateEdit *>(editor)) {
        model->setData(index, de->date(), Qt::EditRole);
    } else if (auto *te = qobject_cast<QTimeEdit *>(editor)) {
        model->setData(index, te->time(), Qt::EditRole);
    } else if (auto *dt = qobject_cast<QDateTimeEdit *>(editor)) {
        model->setData(index, dt->dateTime(), Qt::EditRole);
    } else if (auto *le = qobject_cast<QLineEdit *>(editor)) {
        // An untouched cell is not written, so merely passing through a row does not edit it.
        const QString stored = index.data(Qt::EditRole).toString();
        if (le->text() == stored)
            return;
        if (m_grid->m_takeText) {
            const QString field = m_grid->model()->columns()[size_t(index.column())].field;
            if (m_grid->m_takeText(m_grid->model()->dataRow(index.row()), field, le->text())) {
                // Taken away: whatever writes this editor again (leaving it) finds nothing to write.
                le->setText(stored);
                return;
            }
        }
        model->setData(index, le->text(), Qt::EditRole);
    }
}

void GridDelegate::paint(QPainter *p, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    const int kind = index.data(DataSetModel::RowKindRole).toInt();
    if (kind == DataSetModel::NewItemRow || kind == DataSetModel::GroupRow) {
        // The hint and group texts run across the whole row: draw the row's text from the left edge
        // of the first shown column, clipped to this cell.
        QTableView *view = m_grid->view();
        QHeaderView *h = view->horizontalHeader();
        int firstLogical = -1;
        for (int v = 0; v < h->count(); ++v) {
            const int l = h->logicalIndex(v);
            if (!h->isSectionHidden(l)) {
                firstLogical = l;
                break;
            }
        }
        // The row's text and background are read from column 0, whichever cell is being painted.
        const QString text = index.sibling(index.row(), 0).data(Qt::DisplayRole).toString();
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The style draws the cell without text, else the cell's own text would appear under the
        // row's.
        opt.text.clear();
        QApplication::style()->drawControl(QStyle::CE_ItemViewItem, &opt, p, view);
        const QVariant bg = index.sibling(index.row(), 0).data(Qt::BackgroundRole);
        p->save();
        p->setClipRect(option.rect);
        if (bg.isValid())
            p->fillRect(option.rect, bg.value<QBrush>());
        QFont f = option.font;
        if (kind == DataSetModel::GroupRow)
            f.setBold(true);
        p->setFont(f);
        p->setPen(kind == DataSetModel::NewItemRow ? QColor(128, 128, 128)
                                                   : option.palette.text().color());
        // Each cell draws the same string from the same x and its clip lets only its own slice
        // through, so the slices join into one line. With the first column at 0 and 100 wide, the
        // second cell also starts the text at 3 but shows it from 100 on. Scrolled by 40, the
        // start becomes -37.
        const int left = firstLogical >= 0 ? h->sectionViewportPosition(firstLogical) : 0;
        QRect r(left + 3, option.rect.y(), view->viewport()->width() - left, option.rect.height());
        p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, text);
        p->restore();
        return;
    }
    // Cells with a check state go to the base class, which draws the box; the shortcut below draws
    // text only.
    if (index.data(Qt::CheckStateRole).isValid()) {
        QStyledItemDelegate::paint(p, option, index);
        return;
    }
    // Plain cells: the style draws background, selection and focus, the text is drawn once here.
    // Half the cost of the style's own text layout, which is what a long scroll pays for.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString text = opt.text;
    opt.text.clear();
    QTableView *view = m_grid->view();
    QStyle *style = view->style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, p, view);
    if (text.isEmpty())
        return;
    const bool selected = opt.state & QStyle::State_Selected;
    // A selected cell keeps the highlight's text colour and ignores the model's, which might not
    // be readable on the highlight.
    QColor color = selected ? opt.palette.highlightedText().color() : opt.palette.text().color();
    const QVariant fg = index.data(Qt::ForegroundRole);
    if (!selected && fg.isValid())
        color = fg.value<QBrush>().color();
    // The text is inset on both sides: a frame margin of 2 makes 3 pixels, leaving 94 of a cell
    // 100 wide. Longer text is cut by the clip.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const QRect r = option.rect.adjusted(margin, 0, -margin, 0);
    p->save();
    p->setClipRect(option.rect);
    p->setPen(color);
    p->setFont(opt.font);
    p->drawText(r, int(opt.displayAlignment) | Qt::TextSingleLine, text);
    p->restore();
}

bool GridDelegate::eventFilter(QObject *obj, QEvent *ev)
{
    if (auto *list = qobject_cast<QAbstractItemView *>(obj)) // a lookup cell's open list
        return ev->type() == QEvent::KeyPress && typedIntoList(list, static_cast<QKeyEvent *>(ev));
    if (ev->type() == QEvent::ShortcutOverride && qobject_cast<QComboBox *>(obj)) {
        // F4 opens a lookup cell's list, whatever key of the program's menu it also is.
        auto *k = static_cast<QKeyEvent *>(ev);
        if (k->key() == Qt::Key_F4 && k->modifiers() == Qt::NoModifier) {
            ev->accept();
            return true;
        }
    }
    if (ev->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(ev);
        auto *editor = qobject_cast<QWidget *>(obj);
        if (editor && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
            // A date that does not exist is refused; the cell stays open to be typed again.
            if (auto *d = dynamic_cast<TypedDateCheck *>(editor); d && d->refuseTyped())
                return true;
            QString text;
            if (auto *le = qobject_cast<QLineEdit *>(editor))
                text = le->text();
            else if (auto *cb = qobject_cast<QComboBox *>(editor))
                text = cb->currentText();
            const QPersistentModelIndex idx = m_editing;
            commitAndClose(editor);
            // At once, not later: keys typed right after Enter belong to the next cell.
            if (idx.isValid())
                m_grid->handleEnter(idx, text);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(obj, ev);
}

int GridDelegate::findByStart(const QComboBox *cb, const QString &text)
{
    // The first pass covers every item's shown text before any display field is tried. Typing "al"
    // with the items "10 - Alu" and "AL2 - Bakar" finds the second one, although the name of the
    // first matches too.
    for (int i = 0; i < cb->count(); ++i)
        if (cb->itemText(i).startsWith(text, Qt::CaseInsensitive))
            return i;
    for (int i = 0; i < cb->count(); ++i)
        if (cb->itemData(i, kDisplayTextRole).toString().startsWith(text, Qt::CaseInsensitive))
            return i;
    return -1;
}

bool GridDelegate::typedIntoList(QAbstractItemView *list, QKeyEvent *k) const
{
    // The open list sits inside a popup container, so the combo box is found by climbing the
    // parents.
    QWidget *w = list->parentWidget();
    while (w && !qobject_cast<QComboBox *>(w))
        w = w->parentWidget();
    auto *cb = qobject_cast<QComboBox *>(w);
    const QString t = k->text();
    // Keys without printable text, such as arrows, Enter, Escape and Backspace, and combinations
    // with Ctrl or Alt are left to the list.
    if (!cb || !cb->lineEdit() || t.isEmpty() || !t.at(0).isPrint()
        || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    // insert replaces a selection, so while the old value is still selected the first key
    // overwrites it and later keys add to it. When no item matches, the text stays and the list
    // keeps its current item.
    cb->lineEdit()->insert(t);
    const int row = findByStart(cb, cb->lineEdit()->text().trimmed());
    if (row >= 0)
        list->setCurrentIndex(cb->model()->index(row, cb->modelColumn(), cb->rootModelIndex()));
    return true;
}

bool GridDelegate::lookupKey(QComboBox *cb, const QModelIndex &index, QVariant *key) const
{
    const QString text = cb->currentText().trimmed();
    // An emptied box is a valid answer: the null key clears the cell.
    if (text.isEmpty()) {
        *key = QVariant();
        return true;
    }
    // Full matches are tried on all items before any prefix. With keys 10 and 1 in that order,
    // typing "1" must give 1, while a prefix search alone would stop at "10 - ...".
    for (int i = 0; i < cb->count(); ++i)
        if (cb->itemText(i).compare(text, Qt::CaseInsensitive) == 0
            || cb->itemData(i, kDisplayTextRole).toString().compare(text, Qt::CaseInsensitive) == 0
            || cb->itemData(i).toString().compare(text, Qt::CaseInsensitive) == 0) {
            *key = cb->itemData(i);
            return true;
        }
    // The prefix match comes before free text, so in a free-text cell "AB" becomes the key of an
    // item starting with "ABC"; only text that starts no item is kept as typed.
    if (const int i = findByStart(cb, text); i >= 0) {
        *key = cb->itemData(i);
        return true;
    }
    if (m_grid->model()->columns()[size_t(index.column())].lookupFreeText) {
        *key = text;
        return true;
    }
    reportError(QStringLiteral("Nepostojeća vrednost: %1").arg(text));
    return false;
}

} // namespace widgets
