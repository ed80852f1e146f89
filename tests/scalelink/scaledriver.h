#pragma once
// Test pieces for the scale library: a pseudo-terminal that plays the scale, and a driver that runs
// one blocking library call while it answers the library's message boxes and works its window.

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <functional>

// The master side of a pseudo-terminal; the library opens the slave device as its serial port.
class Pty
{
public:
    Pty()
    {
        m_fd = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_fd < 0 || grantpt(m_fd) != 0 || unlockpt(m_fd) != 0)
            qFatal("cannot create a pseudo-terminal");
        m_slave = QString::fromLocal8Bit(ptsname(m_fd));
        // Raw, so that nothing is echoed or cooked before the port is set up.
        const int s = ::open(ptsname(m_fd), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(s, &t);
        cfmakeraw(&t);
        tcsetattr(s, TCSANOW, &t);
        ::close(s);
        fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    }
    ~Pty() { close(); }
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    QString device() const { return m_slave; }
    void send(const QByteArray &bytes)
    {
        QVERIFY(m_fd >= 0);
        QCOMPARE(::write(m_fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    }
    // The scale goes away: the slave side sees a hang-up.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    QString m_slave;
};

// Runs `call` (one blocking library call). Every message box it shows is recorded and closed; when
// the reading window is up, `drive` runs once with it. A window left open after a failed check is
// closed, so a failing test never hangs.
class ScaleDriver
{
public:
    using Drive = std::function<void(QDialog *window)>;

    QStringList messages;
    bool windowSeen = false;
    bool lingered = false; // still open 3 s after `drive` returned; closed by the driver

    double run(const std::function<double()> &call, const Drive &drive = {})
    {
        QTimer messageTimer;
        messageTimer.setInterval(5);
        QObject::connect(&messageTimer, &QTimer::timeout, [this] {
            if (auto box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                messages << box->text();
                box->accept();
            }
        });
        QTimer windowTimer;
        windowTimer.setInterval(5);
        bool driven = false;
        QElapsedTimer clock;
        clock.start();
        qint64 drivenAt = 0;
        QObject::connect(&windowTimer, &QTimer::timeout, [&] {
            auto w = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!w || w->objectName() != QLatin1String("TfmPocetna"))
                return;
            windowSeen = true;
            if (!driven && drive) {
                driven = true;
                QPointer<QDialog> guard(w);
                drive(w);
                drivenAt = clock.elapsed();
                if (!guard)
                    return;
            }
            if (QTest::currentTestFailed()) {
                w->reject();
            } else if ((driven || !drive) && clock.elapsed() - drivenAt > 3000) {
                lingered = true;
                w->reject();
            }
        });
        messageTimer.start();
        windowTimer.start();
        const double result = call();
        return result;
    }

    static QLineEdit *edit(QDialog *w) { return w->findChild<QLineEdit *>("edtTezina"); }
};
