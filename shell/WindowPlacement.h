#pragma once
// Windows that are meant to be maximised, on a workstation without a window manager (the line's kiosk
// sessions under X). There nobody applies "maximised": the window keeps the size its layout asks for.
// The placement applies it itself: a window of its own that is shown maximised, or maximised while it
// is shown, takes the available area of its screen, and gets its own size back when it is no longer
// maximised. Child windows inside the main window (MDI) are maximised by the main window itself.

#include <QRect>

class QCoreApplication;
class QWidget;

// True when a window manager runs on the display, or on a platform that maximises windows itself
// (Windows, offscreen). Asked each time: a window manager may start or end while the program runs.
bool windowManagerRuns();

// Installs the placement on the application (once; later calls do nothing).
void installWindowPlacement(QCoreApplication *app);

// What a window meant to be maximised takes: the available area of its screen.
QRect maximisedArea(const QWidget *window);
