#include "datagrid.h"

#include "format.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace widgets {

using dbaccess::Value;
using dataset::DataSet;

static const char *kFieldMime = "application/x-vesk-grid-field";
static const int kDisplayTextRole = Qt::UserRole + 1; // a lookup item's display field alone
static const QItemSelectionModel::SelectionFlags kSelectRow =
    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;

namespace {
std::function<void(const QString &)> &errorHandler()
{
    static std::function<void(const QString &)> h;
    return h;
}
} // namespace

void setErrorHandler(std::function<void(const QString &)> handler)
{
    errorHandler() = std::move(handler);
}

void reportError(const QString &text)
{
    if (errorHandler())
        errorHandler()(text);
    else
        qWarning("%s", qPrintable(text));
}

// --- header that lets a column be dragged out into the group box ---

class GridHeader : public QHeaderView
{
public:
    GridHeader(DataSetModel *model, QWidget *parent) : QHeaderView(Qt::Horizontal, parent), m_model(model) {}

protected:
    void mousePressEvent(QMouseEvent *e) override
    {
        m_pressPos = e->pos();
        m_pressSection = logicalIndexAt(e->pos());
        QHeaderView::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if ((e->buttons() & Qt::LeftButton) && m_pressSection >= 0
            && (e->pos().y() < 0 || e->pos().y() > height())
            && (e->pos() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
            const int section = m_pressSection;
            m_pressSection = -1;
            auto *mime = new QMimeData;
            mime->setData(kFieldMime, m_model->columns()[size_t(section)].field.toUtf8());
            auto *drag = new QDrag(this);
            drag->setMimeData(mime);
            drag->exec(Qt::MoveAction);
            return;
        }
        QHeaderView::mouseMoveEvent(e);
    }

private:
    DataSetModel *m_model;
    QPoint m_pressPos;
    int m_pressSection = -1;
};

// --- group box: drop a header here to group by it; click a field's button to ungroup ---

class GroupByBox : public QFrame
{
public:
    explicit GroupByBox(DataGrid *grid) : QFrame(grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("groupByBox"));
        setAcceptDrops(true);
        setFrameShape(QFrame::StyledPanel);
        m_layout = new QHBoxLayout(this);
        m_layout->setContentsMargins(4, 2, 4, 2);
        m_hint = new QLabel(QStringLiteral("Prevucite naslov kolone ovde za grupisanje po toj koloni"), this);
        m_hint->setEnabled(false);
        refresh();
    }

    void refresh()
    {
        for (QPushButton *b : m_buttons)
            delete b;
        m_buttons.clear();
        const QStringList fields = m_grid->groupFields();
        m_layout->removeWidget(m_hint);
        while (m_layout->count())
            delete m_layout->takeAt(0);
        for (const QString &f : fields) {
            const int c = m_grid->model()->columnOf(f);
            const QString caption = c >= 0 ? m_grid->model()->effectiveCaption(c) : f;
            auto *b = new QPushButton(caption + QStringLiteral("  ✕"), this);
            b->setObjectName(QStringLiteral("group_") + f);
            b->setFlat(true);
            connect(b, &QPushButton::clicked, m_grid, [g = m_grid, f] { g->ungroup(f); });
            m_layout->addWidget(b);
            b->show();
            m_buttons << b;
        }
        m_hint->setVisible(fields.isEmpty());
        m_layout->addWidget(m_hint);
        m_layout->addStretch();
    }

protected:
    void dragEnterEvent(QDragEnterEvent *e) override
    {
        if (e->mimeData()->hasFormat(kFieldMime))
            e->acceptProposedAction();
    }
    void dropEvent(QDropEvent *e) override
    {
        if (!e->mimeData()->hasFormat(kFieldMime))
            return;
        m_grid->groupBy(QString::fromUtf8(e->mimeData()->data(kFieldMime)));
        e->acceptProposedAction();
    }

private:
    DataGrid *m_grid;
    QHBoxLayout *m_layout;
    QLabel *m_hint;
    QList<QPushButton *> m_buttons;
};

// --- strips under and over the view that follow its columns ---

static int viewportLeft(const DataGrid *grid, const QWidget *strip, const QTableView *view)
{
    return view->viewport()->mapTo(grid, QPoint(0, 0)).x() - strip->mapTo(grid, QPoint(0, 0)).x();
}

class GridFooter : public QWidget
{
public:
    explicit GridFooter(DataGrid *grid) : QWidget(grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("gridFooter"));
    }
    void updateHeight()
    {
        setFixedHeight(m_grid->footerRowCount() * (fontMetrics().height() + 6) + 2);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setPen(palette().mid().color());
        p.drawLine(0, 0, width(), 0);
        p.setPen(palette().windowText().color());
        QTableView *view = m_grid->view();
        QHeaderView *h = view->horizontalHeader();
        const int left = viewportLeft(m_grid, this, view);
        const int rowH = fontMetrics().height() + 6;
        const DataSetModel *model = m_grid->model();
        for (int r = 0; r < m_grid->footerRowCount(); ++r) {
            for (int c = 0; c < model->columnCount(); ++c) {
                if (h->isSectionHidden(c))
                    continue;
                const QString text = m_grid->footerText(model->columns()[size_t(c)].field, r);
                if (text.isEmpty())
                    continue;
                const QRect cell(left + h->sectionViewportPosition(c) + 3, 1 + r * rowH,
                                 h->sectionSize(c) - 6, rowH);
                p.drawText(cell, Qt::AlignVCenter | Qt::AlignRight,
                           fontMetrics().elidedText(text, Qt::ElideRight, cell.width()));
            }
        }
    }

private:
    DataGrid *m_grid;
};

class GridFilterRow : public QWidget
{
public:
    explicit GridFilterRow(DataGrid *grid) : QWidget(grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("filterRow"));
        setFixedHeight(QLineEdit().sizeHint().height());
    }
    void rebuild(const QString &hint)
    {
        m_hint = hint.isEmpty() ? m_hint : hint;
        qDeleteAll(m_edits);
        m_edits.clear();
        const DataSetModel *model = m_grid->model();
        for (int c = 0; c < model->columnCount(); ++c) {
            auto *e = new QLineEdit(this);
            e->setObjectName(QStringLiteral("filter_") + model->columns()[size_t(c)].field);
            e->setText(model->columnFilter(c));
            connect(e, &QLineEdit::textChanged, m_grid, [g = m_grid, c](const QString &t) {
                g->model()->setColumnFilter(c, t);
            });
            m_edits.push_back(e);
        }
        relayout();
    }
    void relayout()
    {
        QTableView *view = m_grid->view();
        QHeaderView *h = view->horizontalHeader();
        const int left = viewportLeft(m_grid, this, view);
        bool first = true;
        for (int c = 0; c < int(m_edits.size()); ++c) {
            QLineEdit *e = m_edits[size_t(c)];
            if (h->isSectionHidden(c)) {
                e->hide();
                continue;
            }
            e->setGeometry(left + h->sectionViewportPosition(c), 0, h->sectionSize(c), height());
            e->setPlaceholderText(first ? m_hint : QString());
            first = false;
            e->show();
        }
    }
    QLineEdit *edit(int c) const { return c >= 0 && c < int(m_edits.size()) ? m_edits[size_t(c)] : nullptr; }

private:
    DataGrid *m_grid;
    QString m_hint;
    std::vector<QLineEdit *> m_edits;
};

// --- cell editors ---

class GridDelegate : public QStyledItemDelegate
{
public:
    GridDelegate(DataGrid *grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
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
            auto *e = new QDateEdit(parent);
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
            auto *e = new QDateTimeEdit(parent);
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

    void destroyEditor(QWidget *editor, const QModelIndex &index) const override
    {
        if (m_editor == editor)
            m_editor = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    // Writes the open cell editor into the DataSet and closes it (before the grid moves on by itself).
    void commitEditor()
    {
        if (QWidget *e = m_editor)
            commitAndClose(e);
    }

    void commitAndClose(QWidget *editor)
    {
        m_editor = editor;
        emit commitData(editor);
        // The write may have moved the view's current row (a new row appended), and the view closes
        // its editor on such a move by itself.
        if (m_editor == editor)
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
        m_editor = nullptr;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        const QVariant v = index.data(Qt::EditRole);
        if (auto *cb = qobject_cast<QComboBox *>(editor)) {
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

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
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
            if (le->text() != index.data(Qt::EditRole).toString())
                model->setData(index, le->text(), Qt::EditRole);
        }
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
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
            const QString text = index.sibling(index.row(), 0).data(Qt::DisplayRole).toString();
            QStyleOptionViewItem opt = option;
            initStyleOption(&opt, index);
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
            const int left = firstLogical >= 0 ? h->sectionViewportPosition(firstLogical) : 0;
            QRect r(left + 3, option.rect.y(), view->viewport()->width() - left, option.rect.height());
            p->drawText(r, Qt::AlignVCenter | Qt::AlignLeft, text);
            p->restore();
            return;
        }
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
        QColor color = selected ? opt.palette.highlightedText().color() : opt.palette.text().color();
        const QVariant fg = index.data(Qt::ForegroundRole);
        if (!selected && fg.isValid())
            color = fg.value<QBrush>().color();
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const QRect r = option.rect.adjusted(margin, 0, -margin, 0);
        p->save();
        p->setClipRect(option.rect);
        p->setPen(color);
        p->setFont(opt.font);
        p->drawText(r, int(opt.displayAlignment) | Qt::TextSingleLine, text);
        p->restore();
    }

    bool eventFilter(QObject *obj, QEvent *ev) override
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

private:
    // The first item whose shown text (its code first) or display field starts with text, or -1.
    static int findByStart(const QComboBox *cb, const QString &text)
    {
        for (int i = 0; i < cb->count(); ++i)
            if (cb->itemText(i).startsWith(text, Qt::CaseInsensitive))
                return i;
        for (int i = 0; i < cb->count(); ++i)
            if (cb->itemData(i, kDisplayTextRole).toString().startsWith(text, Qt::CaseInsensitive))
                return i;
        return -1;
    }

    // A key typed into a lookup cell's open list: the text gathers in the box's line (no time window,
    // and the user sees it) and the list moves to the first item starting with it, by code or name.
    // Enter then takes that item, as the list's own Enter does.
    bool typedIntoList(QAbstractItemView *list, QKeyEvent *k) const
    {
        QWidget *w = list->parentWidget();
        while (w && !qobject_cast<QComboBox *>(w))
            w = w->parentWidget();
        auto *cb = qobject_cast<QComboBox *>(w);
        const QString t = k->text();
        if (!cb || !cb->lineEdit() || t.isEmpty() || !t.at(0).isPrint()
            || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
        cb->lineEdit()->insert(t);
        const int row = findByStart(cb, cb->lineEdit()->text().trimmed());
        if (row >= 0)
            list->setCurrentIndex(cb->model()->index(row, cb->modelColumn(), cb->rootModelIndex()));
        return true;
    }

    // The key of what the lookup editor holds: an item of the list matched by its shown text, its
    // display field or its key (exactly, then as the start of the shown text or of the display field);
    // when nothing matches, a free-text cell takes the typed value as it is, any other refuses it (false).
    bool lookupKey(QComboBox *cb, const QModelIndex &index, QVariant *key) const
    {
        const QString text = cb->currentText().trimmed();
        if (text.isEmpty()) {
            *key = QVariant();
            return true;
        }
        for (int i = 0; i < cb->count(); ++i)
            if (cb->itemText(i).compare(text, Qt::CaseInsensitive) == 0
                || cb->itemData(i, kDisplayTextRole).toString().compare(text, Qt::CaseInsensitive) == 0
                || cb->itemData(i).toString().compare(text, Qt::CaseInsensitive) == 0) {
                *key = cb->itemData(i);
                return true;
            }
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

    DataGrid *m_grid;
    mutable QPersistentModelIndex m_editing;
    mutable QPointer<QWidget> m_editor;
};

// --- the grid ---

DataGrid::DataGrid(DataSet *ds, const QString &objectName, QWidget *parent)
    : QWidget(parent), m_ds(ds), m_dsAlive(ds), m_emptyText(QStringLiteral("<Nema podataka>"))
{
    setObjectName(objectName);
    m_model = new DataSetModel(ds, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_groupBox = new GroupByBox(this);
    m_groupBox->hide();
    layout->addWidget(m_groupBox);

    m_filterRow = new GridFilterRow(this);
    m_filterRow->hide();

    m_view = new QTableView(this);
    m_view->setObjectName(objectName + QStringLiteral("View"));
    m_view->setHorizontalHeader(new GridHeader(m_model, m_view));
    m_view->setModel(m_model);
    m_delegate = new GridDelegate(this);
    m_view->setItemDelegate(m_delegate);
    // Fixed row heights keep scrolling independent of the row count.
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 8);
    m_view->verticalHeader()->hide();
    m_view->horizontalHeader()->setSectionsClickable(true);
    m_view->horizontalHeader()->setHighlightSections(false);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setWordWrap(false);
    m_view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                            | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    m_view->installEventFilter(this);
    m_view->viewport()->installEventFilter(this);

    layout->addWidget(m_filterRow);
    layout->addWidget(m_view, 1);

    m_footer = new GridFooter(this);
    m_footer->hide();
    layout->addWidget(m_footer);

    m_emptyLabel = new QLabel(m_emptyText, m_view->viewport());
    m_emptyLabel->setObjectName(QStringLiteral("emptyText"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_emptyLabel->setEnabled(false);

    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        applyColumns();
        spanGroupRows();
        syncFromDataSet();
        updateEmptyText();
        scheduleSummaries();
    });
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] {
        updateEmptyText();
        scheduleSummaries();
    });
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] {
        updateEmptyText();
        scheduleSummaries();
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { scheduleSummaries(); });
    connect(m_model, &DataSetModel::dataError, this, [](const QString &t) { reportError(t); });
    connect(m_view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &DataGrid::onCurrentChanged);
    connect(ds, &DataSet::currentChanged, this, [this] { syncFromDataSet(); });
    connect(m_view, &QTableView::doubleClicked, this, [this](const QModelIndex &idx) {
        const int row = m_model->dataRow(idx.row());
        if (row >= 0)
            emit cellDoubleClicked(row, m_model->columns()[size_t(idx.column())].field);
    });
    connect(m_view, &QTableView::clicked, this, [this](const QModelIndex &idx) {
        if (m_model->rowKind(idx.row()) == DataSetModel::GroupRow)
            m_model->toggleGroup(idx.row());
    });
    QHeaderView *h = m_view->horizontalHeader();
    connect(h, &QHeaderView::sectionResized, this, [this] { layoutStrips(); });
    connect(h, &QHeaderView::sectionMoved, this, [this] { layoutStrips(); });
    connect(h, &QHeaderView::geometriesChanged, this, [this] { layoutStrips(); });
    connect(m_view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutStrips(); });
    updateEmptyText();
}

DataGrid::~DataGrid()
{
    // The view, its header and scroll bars are destroyed by QWidget after this object has stopped
    // being a DataGrid, and they still emit (geometry, hide) on the way: nothing may reach us then.
    m_view->removeEventFilter(this);
    m_view->viewport()->removeEventFilter(this);
    disconnect(m_view->horizontalHeader(), nullptr, this, nullptr);
    disconnect(m_view->horizontalScrollBar(), nullptr, this, nullptr);
    disconnect(m_view->selectionModel(), nullptr, this, nullptr);
    disconnect(m_view, nullptr, this, nullptr);
    disconnect(m_model, nullptr, this, nullptr);
    if (m_dsAlive)
        disconnect(m_dsAlive, nullptr, this, nullptr);
}

int DataGrid::addColumn(const GridColumn &col)
{
    const int i = m_model->addColumn(col);
    applyColumns();
    return i;
}

int DataGrid::addColumn(const QString &field, const QString &caption, int width)
{
    GridColumn c;
    c.field = field.toUpper();
    c.caption = caption;
    c.width = width;
    return addColumn(c);
}

int DataGrid::addCheckColumn(const QString &field, const QString &caption, int width)
{
    GridColumn c;
    c.field = field.toUpper();
    c.caption = caption;
    c.width = width;
    c.kind = ColumnKind::Check;
    return addColumn(c);
}

int DataGrid::addLookupColumn(const QString &field, const QString &caption, DataSet *list,
                              const QString &keyField, const QString &displayField,
                              const QStringList &listFields, int width)
{
    GridColumn c;
    c.field = field.toUpper();
    c.caption = caption;
    c.width = width;
    c.kind = ColumnKind::Lookup;
    c.lookupList = list;
    c.lookupKeyField = keyField;
    c.lookupDisplayField = displayField;
    c.lookupListFields = listFields;
    if (list)
        connect(list, &DataSet::rowsReset, m_view->viewport(), qOverload<>(&QWidget::update));
    return addColumn(c);
}

static int requireColumn(const DataSetModel *m, const QString &field)
{
    const int c = m->columnOf(field);
    if (c < 0)
        throw dataset::DataSetError(QStringLiteral("Nepostojeća kolona: %1").arg(field));
    return c;
}

void DataGrid::setColumnVisible(const QString &field, bool on)
{
    m_model->column(requireColumn(m_model, field)).visible = on;
    applyColumns();
}

void DataGrid::setColumnReadOnly(const QString &field, bool on)
{
    m_model->column(requireColumn(m_model, field)).readOnly = on;
}

void DataGrid::setColumnFormat(const QString &field, const QString &format)
{
    m_model->column(requireColumn(m_model, field)).displayFormat = format;
    m_view->viewport()->update();
}

void DataGrid::setColumnCaption(const QString &field, const QString &caption)
{
    const int c = requireColumn(m_model, field);
    m_model->column(c).caption = caption;
    emit m_model->headerDataChanged(Qt::Horizontal, c, c);
}

void DataGrid::setColumnUpperCase(const QString &field, bool on)
{
    m_model->column(requireColumn(m_model, field)).upperCase = on;
}

void DataGrid::setColumnTabStop(const QString &field, bool on)
{
    m_model->column(requireColumn(m_model, field)).tabStop = on;
}

void DataGrid::setColumnFreeText(const QString &field, bool on)
{
    m_model->column(requireColumn(m_model, field)).lookupFreeText = on;
}

std::vector<int> DataGrid::visibleColumns() const
{
    std::vector<int> out;
    QHeaderView *h = m_view->horizontalHeader();
    for (int v = 0; v < h->count(); ++v) {
        const int l = h->logicalIndex(v);
        if (l >= 0 && l < m_model->columnCount() && m_model->columns()[size_t(l)].visible)
            out.push_back(l);
    }
    return out;
}

QStringList DataGrid::visibleCaptions() const
{
    QStringList out;
    for (int c : visibleColumns())
        out << m_model->effectiveCaption(c);
    return out;
}

void DataGrid::setReadOnly(bool on)
{
    m_model->setReadOnly(on);
}

bool DataGrid::isReadOnly() const
{
    return m_model->isReadOnly();
}

void DataGrid::setHeaderHeight(int px)
{
    m_view->horizontalHeader()->setFixedHeight(px);
}

void DataGrid::setRowHeight(int px)
{
    m_view->verticalHeader()->setDefaultSectionSize(px);
}

void DataGrid::applyColumns()
{
    QHeaderView *h = m_view->horizontalHeader();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const GridColumn &col = m_model->columns()[size_t(c)];
        m_view->setColumnHidden(c, !col.visible);
        if (col.width > 0)
            h->resizeSection(c, col.width);
    }
    layoutStrips();
}

void DataGrid::spanGroupRows()
{
    m_view->clearSpans();
    if (m_model->groupFields().isEmpty() || m_model->columnCount() < 2)
        return;
    // A group row is one cell across the grid; past a few thousand groups the spans would cost more
    // than they give, and the row's text is drawn across the cells instead.
    int groups = 0;
    const int n = m_model->rowCount();
    for (int r = 0; r < n && groups < 5000; ++r)
        if (m_model->rowKind(r) == DataSetModel::GroupRow) {
            m_view->setSpan(r, 0, 1, m_model->columnCount());
            ++groups;
        }
}

void DataGrid::setNewItemRow(bool on, const QString &hint)
{
    m_model->setNewItemRow(on, hint);
    updateEmptyText();
}

bool DataGrid::hasNewItemRow() const
{
    return m_model->hasNewItemRow();
}

void DataGrid::setEmptyText(const QString &text)
{
    m_emptyText = text;
    m_emptyLabel->setText(text);
}

QString DataGrid::emptyText() const
{
    return m_emptyText;
}

bool DataGrid::isEmptyTextShown() const
{
    return !m_emptyLabel->isHidden();
}

void DataGrid::updateEmptyText()
{
    const bool empty = m_model->dataRowCount() == 0;
    m_emptyLabel->setVisible(empty);
    if (empty) {
        const int top = m_model->hasNewItemRow() ? m_view->verticalHeader()->defaultSectionSize() : 0;
        m_emptyLabel->setGeometry(0, top + 4, std::max(200, m_view->viewport()->width()),
                                  m_emptyLabel->sizeHint().height() + 8);
    }
}

// --- footer ---

int DataGrid::addFooterSummary(const QString &field, SummaryKind kind, const QString &format, int footerRow)
{
    m_footerItems.push_back({field.toUpper(), kind, format, footerRow});
    m_footerValues.resize(m_footerItems.size());
    m_footer->show();
    m_footer->updateHeight();
    recalcSummaries();
    return int(m_footerItems.size()) - 1;
}

void DataGrid::setFooterVisible(bool on)
{
    m_footer->setVisible(on);
}

void DataGrid::setFooterText(const QString &field, const QString &text, int footerRow)
{
    const QString key = QString::number(footerRow) + '|' + field.toUpper();
    if (text.isNull())
        m_footerTexts.remove(key);
    else
        m_footerTexts.insert(key, text);
    m_footer->show();
    m_footer->updateHeight();
}

QString DataGrid::footerText(const QString &field, int footerRow) const
{
    const QString f = field.toUpper();
    const auto it = m_footerTexts.constFind(QString::number(footerRow) + '|' + f);
    if (it != m_footerTexts.constEnd())
        return *it;
    QStringList parts;
    for (size_t i = 0; i < m_footerItems.size(); ++i)
        if (m_footerItems[i].footerRow == footerRow && m_footerItems[i].field == f) {
            const QString t = m_model->summaryText(m_footerItems[i], m_footerValues[i]);
            if (!t.isEmpty())
                parts << t;
        }
    return parts.join(' ');
}

bool DataGrid::footerNumber(const QString &field, int footerRow, double *value, QString *format) const
{
    const QString f = field.toUpper();
    if (m_footerTexts.contains(QString::number(footerRow) + '|' + f))
        return false;
    int found = -1;
    for (size_t i = 0; i < m_footerItems.size(); ++i)
        if (m_footerItems[i].footerRow == footerRow && m_footerItems[i].field == f) {
            if (found >= 0)
                return false;
            found = int(i);
        }
    if (found < 0)
        return false;
    // Computed afresh: the shown values may still wait for their recomputation.
    const QVariant v = m_model->summarize(m_footerItems[size_t(found)]);
    if (!v.isValid())
        return false;
    *value = v.toDouble();
    *format = m_footerItems[size_t(found)].format;
    return true;
}

QVariant DataGrid::footerValue(int summaryIndex) const
{
    if (summaryIndex < 0 || summaryIndex >= int(m_footerValues.size()))
        return {};
    return m_footerValues[size_t(summaryIndex)];
}

int DataGrid::footerRowCount() const
{
    int rows = 0;
    for (const SummaryItem &s : m_footerItems)
        rows = std::max(rows, s.footerRow + 1);
    for (auto it = m_footerTexts.constBegin(); it != m_footerTexts.constEnd(); ++it)
        rows = std::max(rows, it.key().section('|', 0, 0).toInt() + 1);
    return std::max(rows, 1);
}

void DataGrid::scheduleSummaries()
{
    if (m_footerItems.empty() || m_summaryPending)
        return;
    m_summaryPending = true;
    // Many row changes in one go (a batch of edits) give one recomputation.
    QTimer::singleShot(0, this, [this] {
        if (m_summaryPending)
            recalcSummaries();
    });
}

void DataGrid::recalcSummaries()
{
    m_summaryPending = false;
    for (size_t i = 0; i < m_footerItems.size(); ++i)
        m_footerValues[i] = m_model->summarize(m_footerItems[i]);
    m_footer->update();
    emit summariesChanged();
}

// --- grouping ---

void DataGrid::groupBy(const QString &field)
{
    QStringList fields = m_model->groupFields();
    if (fields.contains(field.toUpper()) || m_ds->fieldIndex(field) < 0)
        return;
    fields << field.toUpper();
    m_model->setGroupFields(fields);
    m_groupBox->refresh();
}

void DataGrid::ungroup(const QString &field)
{
    QStringList fields = m_model->groupFields();
    fields.removeAll(field.toUpper());
    m_model->setGroupFields(fields);
    m_groupBox->refresh();
}

void DataGrid::clearGrouping()
{
    m_model->setGroupFields({});
    m_groupBox->refresh();
}

QStringList DataGrid::groupFields() const
{
    return m_model->groupFields();
}

void DataGrid::setGroupBoxVisible(bool on)
{
    m_groupBox->setVisible(on);
}

int DataGrid::addGroupSummary(const QString &field, SummaryKind kind, const QString &format)
{
    std::vector<SummaryItem> items = m_model->groupSummaries();
    items.push_back({field.toUpper(), kind, format, 0});
    m_model->setGroupSummaries(items);
    return int(items.size()) - 1;
}

// --- filter row ---

void DataGrid::setFilterRowVisible(bool on, const QString &hint)
{
    if (on)
        m_filterRow->rebuild(hint);
    m_filterRow->setVisible(on);
    if (!on)
        for (int c = 0; c < m_model->columnCount(); ++c)
            m_model->setColumnFilter(c, QString());
}

void DataGrid::setColumnFilter(const QString &field, const QString &text)
{
    const int c = requireColumn(m_model, field);
    if (QLineEdit *e = m_filterRow->edit(c))
        e->setText(text); // writes through to the model
    else
        m_model->setColumnFilter(c, text);
}

QLineEdit *DataGrid::filterEditor(const QString &field) const
{
    return m_filterRow->edit(m_model->columnOf(field));
}

void DataGrid::layoutStrips()
{
    if (!m_filterRow->isHidden())
        m_filterRow->relayout();
    m_footer->update();
}

// --- colours, selection, copy ---

void DataGrid::setCellColor(DataSetModel::ColorFn fn)
{
    m_model->setCellColor(std::move(fn));
    m_view->viewport()->update();
}

void DataGrid::setMultiSelect(bool on)
{
    m_view->setSelectionMode(on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

QString DataGrid::selectedText(bool withCaptions) const
{
    std::vector<int> viewRows;
    for (const QModelIndex &i : m_view->selectionModel()->selectedRows())
        viewRows.push_back(i.row());
    if (viewRows.empty() && m_view->currentIndex().isValid())
        viewRows.push_back(m_view->currentIndex().row());
    std::sort(viewRows.begin(), viewRows.end());
    const std::vector<int> cols = visibleColumns();
    QStringList lines;
    if (withCaptions)
        lines << visibleCaptions().join('\t');
    for (int vr : viewRows) {
        const int row = m_model->dataRow(vr);
        if (row < 0)
            continue;
        QStringList cells;
        for (int c : cols)
            cells << m_model->displayText(row, c);
        lines << cells.join('\t');
    }
    return lines.isEmpty() ? QString() : lines.join('\n') + '\n';
}

void DataGrid::copyToClipboard(bool withCaptions)
{
    QApplication::clipboard()->setText(selectedText(withCaptions));
}

// --- cursor and keys ---

void DataGrid::syncFromDataSet()
{
    if (m_syncing)
        return;
    const int vr = m_model->viewRow(m_ds->isActive() ? m_ds->currentRow() : -1);
    if (vr < 0)
        return;
    const QModelIndex cur = m_view->currentIndex();
    if (cur.isValid() && cur.row() == vr)
        return;
    m_syncing = true;
    int col = cur.isValid() ? cur.column() : -1;
    if (col < 0) {
        const std::vector<int> cols = visibleColumns();
        col = cols.empty() ? 0 : cols.front();
    }
    m_view->selectionModel()->setCurrentIndex(m_model->index(vr, col),
                                              kSelectRow);
    m_syncing = false;
}

void DataGrid::onCurrentChanged(const QModelIndex &cur, const QModelIndex &prev)
{
    if (m_syncing || !cur.isValid() || (prev.isValid() && prev.row() == cur.row()))
        return;
    const int row = m_model->dataRow(cur.row());
    if (row < 0 || !m_ds->isActive() || m_ds->currentRow() == row)
        return;
    m_syncing = true;
    try {
        m_ds->moveTo(row); // posts the row being left
    } catch (const dbaccess::DbError &e) {
        m_syncing = false;
        reportError(e.text());
        // The post was refused: stay on the row being edited.
        QTimer::singleShot(0, this, [this] { syncFromDataSet(); });
        return;
    }
    m_syncing = false;
}

void DataGrid::focusCell(int row, const QString &field)
{
    const int vr = m_model->viewRow(row);
    const int c = m_model->columnOf(field);
    if (vr < 0 || c < 0)
        return;
    m_view->setFocus();
    m_view->selectionModel()->setCurrentIndex(m_model->index(vr, c),
                                              kSelectRow);
}

std::vector<int> DataGrid::tabStopColumns() const
{
    std::vector<int> out;
    for (int c : visibleColumns())
        if (m_model->columns()[size_t(c)].tabStop)
            out.push_back(c);
    return out.empty() ? visibleColumns() : out;
}

// Screens check a row from its summaries (a total that must not be passed): an entered value has to
// be summed before the cursor leaves the row. False when the screen's check took the row away.
bool DataGrid::flushSummaries(const QPersistentModelIndex &keep)
{
    if (m_summaryPending)
        recalcSummaries();
    return keep.isValid();
}

void DataGrid::moveToNextCell(const QModelIndex &idx)
{
    const std::vector<int> cols = tabStopColumns();
    if (cols.empty())
        return;
    // The next tab stop to the right, in the order the columns are shown.
    const std::vector<int> shown = visibleColumns();
    auto at = std::find(shown.begin(), shown.end(), idx.column());
    if (at != shown.end())
        for (auto it = at + 1; it != shown.end(); ++it)
            if (std::find(cols.begin(), cols.end(), *it) != cols.end()) {
                m_view->selectionModel()->setCurrentIndex(m_model->index(idx.row(), *it), kSelectRow);
                return;
            }
    // The row is done.
    const int first = cols.front();
    if (m_model->rowKind(idx.row()) == DataSetModel::NewItemRow) {
        m_view->selectionModel()->setCurrentIndex(m_model->index(idx.row(), first), kSelectRow);
        return;
    }
    int vr = idx.row();
    const int row = m_model->dataRow(vr);
    if (row >= 0 && m_ds->isActive() && m_ds->isEditing() && m_ds->currentRow() == row) {
        if (m_ds->state() == dataset::State::Insert && !m_ds->isModified()) {
            // Nothing typed into the new row yet: back to its start, nothing to overwrite there.
            m_view->selectionModel()->setCurrentIndex(m_model->index(vr, first), kSelectRow);
            return;
        }
        try {
            m_ds->post();
        } catch (const dbaccess::DbError &e) {
            reportError(e.text());
            return;
        }
        vr = m_model->viewRow(row); // a posted row may move (grouping)
        if (vr < 0)
            return;
    }
    if (vr + 1 < m_model->rowCount()) {
        m_view->selectionModel()->setCurrentIndex(m_model->index(vr + 1, first), kSelectRow);
        return;
    }
    if (!m_autoAppend || m_model->isReadOnly() || !m_ds->isActive())
        return; // the last cell of the last row: the cursor stays
    try {
        m_ds->append();
    } catch (const dbaccess::DbError &e) {
        reportError(e.text());
        return;
    }
    focusCell(m_ds->currentRow(), m_model->columns()[size_t(first)].field);
}

void DataGrid::appendBelow(const QModelIndex &idx)
{
    const QString field = m_model->columns()[size_t(idx.column())].field;
    const QPersistentModelIndex keep(idx);
    m_delegate->commitEditor();
    if (!flushSummaries(keep))
        return;
    const int row = m_model->dataRow(keep.row());
    if (row < 0)
        return;
    try {
        if (m_ds->currentRow() != row)
            m_ds->moveTo(row);
        if (m_ds->state() == dataset::State::Insert && !m_ds->isModified())
            return; // a new row nobody has typed into gets no second one
        m_ds->post();
        m_ds->append();
    } catch (const dbaccess::DbError &e) {
        reportError(e.text());
        return;
    }
    focusCell(m_ds->currentRow(), field);
}

void DataGrid::handleEnter(const QModelIndex &given, const QString &text)
{
    QModelIndex idx = given;
    // A cell typed into the new-item row has become a row of its own.
    if (m_model->rowKind(idx.row()) == DataSetModel::NewItemRow && m_ds->isActive()
        && m_ds->state() == dataset::State::Insert) {
        const int vr = m_model->viewRow(m_ds->currentRow());
        if (vr >= 0)
            idx = m_model->index(vr, idx.column());
    }
    const QPersistentModelIndex keep(idx);
    if (!flushSummaries(keep))
        return;
    idx = keep;
    if (m_onEnter) {
        const int row = m_model->dataRow(idx.row());
        const bool newItem = m_model->rowKind(idx.row()) == DataSetModel::NewItemRow;
        const int r = row >= 0 ? row : (newItem ? m_ds->currentRow() : -1);
        if (m_onEnter(r, m_model->columns()[size_t(idx.column())].field, text))
            return;
    }
    moveToNextCell(idx);
}

bool DataGrid::eventFilter(QObject *obj, QEvent *ev)
{
    if (obj == m_view && ev->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(ev);
        if (k->matches(QKeySequence::Copy)) {
            copyToClipboard();
            return true;
        }
        if (k->key() == Qt::Key_Delete && k->modifiers() == Qt::NoModifier) {
            const int row = m_model->dataRow(m_view->currentIndex().row());
            if (m_confirmDelete && !m_model->isReadOnly() && row >= 0 && m_confirmDelete()) {
                try {
                    if (m_ds->currentRow() != row)
                        m_ds->moveTo(row);
                    m_ds->deleteRecord();
                } catch (const dbaccess::DbError &e) {
                    reportError(e.text());
                }
            }
            return true;
        }
        // Down on the last row starts a new one. It also arrives from a text cell's editor, which
        // leaves Up and Down to the view.
        if (k->key() == Qt::Key_Down && !(k->modifiers() & ~Qt::KeypadModifier) && m_autoAppend
            && !m_model->isReadOnly() && m_ds->isActive()) {
            const QModelIndex idx = m_view->currentIndex();
            if (idx.isValid() && idx.row() == m_model->rowCount() - 1
                && m_model->rowKind(idx.row()) == DataSetModel::DataRow) {
                appendBelow(idx);
                return true;
            }
        }
        // Other keys reach the view itself only when no cell editor has the focus.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            const QModelIndex idx = m_view->currentIndex();
            if (idx.isValid()) {
                if (m_model->rowKind(idx.row()) == DataSetModel::GroupRow) {
                    m_model->toggleGroup(idx.row());
                    return true;
                }
                handleEnter(idx, idx.data(Qt::DisplayRole).toString());
                return true;
            }
        }
    }
    if (obj == m_view->viewport() && ev->type() == QEvent::Resize)
        updateEmptyText();
    return QWidget::eventFilter(obj, ev);
}

} // namespace widgets
