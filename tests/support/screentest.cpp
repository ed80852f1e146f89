/*
 * Clears away windows a test leaves behind and collects a screen's input fields; work-area windows
 * are deleted outright, dialogs are only asked to close, and fields come in object-tree order, not
 * Tab order.
 */
#include "screentest.h"

#include "OD_glavna.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace testsupport {

void closeScreens()
{
    // The list is a copy, so deleting a window does not upset the loop; without fmGlavna it is
    // empty.
    for (QMdiSubWindow *s : fmGlavna ? fmGlavna->mdiArea()->subWindowList() : QList<QMdiSubWindow *>())
        delete s;
}

void closeDialogs()
{
    // Ten passes at most, so a dialog that ignores close() cannot hang the cleanup.
    for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i) {
        QApplication::activeModalWidget()->close();
        QCoreApplication::processEvents();
    }
}

namespace {
bool inCell(QWidget *w)
{
    // The climb stops at the window, so a dialog parented to a grid does not count as its cell.
    for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (qobject_cast<QAbstractItemView *>(p))
            return true;
    return false;
}
} // namespace

QList<QWidget *> typedFields(QWidget *screen)
{
    QList<QWidget *> out;
    for (QWidget *w : screen->findChildren<QWidget *>()) {
        if (!w->isVisible() || !w->isEnabled() || inCell(w) || !(w->focusPolicy() & Qt::TabFocus))
            continue;
        if (auto *le = qobject_cast<QLineEdit *>(w)) {
            QWidget *p = w->parentWidget();
            // The inner line edit of a spin box or drop-down is skipped, otherwise one field would
            // be listed twice.
            if (!le->isReadOnly() && !qobject_cast<QAbstractSpinBox *>(p) && !qobject_cast<QComboBox *>(p))
                out << w;
        } else if (auto *sb = qobject_cast<QAbstractSpinBox *>(w)) {
            if (!sb->isReadOnly())
                out << w;
        } else if (auto *cb = qobject_cast<QComboBox *>(w); cb && cb->isEditable()) {
            out << w;
        }
    }
    return out;
}

} // namespace testsupport
