#pragma once
// The program's application object: an error that escapes an event handler is shown in the light pink
// pop-up and the program keeps running; SIGTERM and SIGINT end it cleanly; the windows keep painting
// while a statement waits for a row another workstation holds (WindowWaitPump.h).

#include <QApplication>

class QSocketNotifier;

class VeskApplication : public QApplication
{
    Q_OBJECT

public:
    VeskApplication(int &argc, char **argv);
    ~VeskApplication() override;

    bool notify(QObject *receiver, QEvent *event) override;

    // Blocks SIGTERM and SIGINT in the calling thread, so that every thread started afterwards (the
    // database engine's included) leaves them to the program. Call first thing in main().
    static void blockTerminationSignals();
    // Reads the blocked signals from the event loop: either one ends every event loop with code 0, so
    // the start-up code rolls back, detaches and returns. Needs blockTerminationSignals() first.
    void watchTerminationSignals();
    // Set once a termination signal has arrived.
    static bool terminating();

signals:
    void terminationRequested(int signal);

private:
    void readSignal();
    void report(const QString &text);

    int m_signalFd = -1;
    QSocketNotifier *m_notifier = nullptr;
    bool m_reporting = false;
};
