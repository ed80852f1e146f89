#include "screentest.h"

#include "OD_glavna.h"

#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace testsupport {

void closeScreens()
{
    for (QMdiSubWindow *s : fmGlavna ? fmGlavna->mdiArea()->subWindowList() : QList<QMdiSubWindow *>())
        delete s;
}

void closeDialogs()
{
    for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i) {
        QApplication::activeModalWidget()->close();
        QCoreApplication::processEvents();
    }
}

} // namespace testsupport
