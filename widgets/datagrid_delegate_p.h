#pragma once
// The grid's cell editors: a combo box for a lookup column, date and time editors, a line edit
// for the rest; Enter in an editor writes the cell and hands the key to the grid. It also paints
// the cells.

#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>

class QAbstractItemView;
class QComboBox;
class QKeyEvent;

namespace widgets {

class DataGrid;

class GridDelegate : public QStyledItemDelegate
{
public:
    GridDelegate(DataGrid *grid);

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;

    // Writes the open cell editor into the DataSet and closes it (before the grid moves on by itself).
    void commitEditor();
    QWidget *openEditor() const { return m_editor; }
    void commitAndClose(QWidget *editor);

    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool eventFilter(QObject *obj, QEvent *ev) override;

private:
    // The first item whose shown text (its code first) or display field starts with text, or -1.
    static int findByStart(const QComboBox *cb, const QString &text);
    // A key typed into a lookup cell's open list: the text gathers in the box's line (no time window,
    // and the user sees it) and the list moves to the first item starting with it, by code or name.
    // Enter then takes that item, as the list's own Enter does.
    bool typedIntoList(QAbstractItemView *list, QKeyEvent *k) const;
    // The key of what the lookup editor holds: an item of the list matched by its shown text, its
    // display field or its key (exactly, then as the start of the shown text or of the display field);
    // when nothing matches, a free-text cell takes the typed value as it is, any other refuses it (false).
    bool lookupKey(QComboBox *cb, const QModelIndex &index, QVariant *key) const;

    DataGrid *m_grid;
    mutable QPersistentModelIndex m_editing;
    mutable QPointer<QWidget> m_editor;
};

} // namespace widgets
