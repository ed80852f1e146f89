// vesk-scale-sim as a program on the port sees it: the real binary on its own pseudo-terminal, read
// through the link it makes, byte for byte.
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

QByteArray telegram(const QByteArray &weight)
{
    return "ST,GS,+" + weight.rightJustified(6, ' ') + "kg\r\n";
}

// The simulator on a link in a directory of its own.
struct Sim
{
    QTemporaryDir dir;
    QString link = dir.path() + "/vaga";
    QProcess process;

    void start(const QStringList &args)
    {
        process.start(QStringLiteral(SCALE_SIM_FILE), QStringList{"--link", link} + args);
        QVERIFY(process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 10000);
    }
    ~Sim()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(10000);
        }
    }
};

// A program holding the scale's port, as the library does: opened, input queued before discarded.
class Port
{
public:
    explicit Port(const QString &path) : m_path(QFile::encodeName(path)) {}
    ~Port() { close(); }
    Port(const Port &) = delete;
    Port &operator=(const Port &) = delete;

    void open()
    {
        m_fd = ::open(m_path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY2(m_fd >= 0, m_path.constData());
        termios t{};
        tcgetattr(m_fd, &t);
        cfmakeraw(&t);
        tcsetattr(m_fd, TCSANOW, &t);
        tcflush(m_fd, TCIFLUSH);
        received.clear();
    }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Closed and opened again at once, well inside any polling period of the other side.
    void reopen()
    {
        close();
        open();
    }
    // Reads until `bytes` has come (true) or a generous deadline passes (false).
    bool waitFor(const QByteArray &bytes)
    {
        QDeadlineTimer deadline(20000);
        while (!received.contains(bytes) && !deadline.hasExpired()) {
            pollfd q{m_fd, POLLIN, 0};
            if (::poll(&q, 1, 100) > 0 && (q.revents & POLLIN)) {
                char buf[256];
                const ssize_t n = ::read(m_fd, buf, sizeof buf);
                if (n > 0)
                    received.append(buf, int(n));
            }
        }
        return received.contains(bytes);
    }
    // Bytes waiting in the port's input queue, not read yet.
    int queued() const
    {
        int n = 0;
        return ::ioctl(m_fd, FIONREAD, &n) == 0 ? n : -1;
    }
    // The weights of the whole telegrams received since the port was opened.
    QSet<QByteArray> weights() const
    {
        QSet<QByteArray> seen;
        for (const QByteArray &t : received.split('\n'))
            if (t.startsWith("ST,GS,+") && t.endsWith("kg\r"))
                seen << t.mid(7, 6).trimmed();
        return seen;
    }

    QByteArray received;

private:
    QByteArray m_path;
    int m_fd = -1;
};

} // namespace

class TstScaleSim : public QObject
{
    Q_OBJECT
private slots:
    void everyOpeningTakesTheNextWeight();
    void linesFromStdin_data();
    void linesFromStdin();
    void badEscapeInOptionIsRefused_data();
    void badEscapeInOptionIsRefused();
    void longLineWaitsForTheReader();
    void unsentBytesAreNamed();
};

void TstScaleSim::everyOpeningTakesTheNextWeight()
{
    Sim sim;
    sim.start({"--weight", "11.1,22.2,33.3,44.4", "--interval", "20", "--quiet"});
    Port port(sim.link);
    port.open();
    QVERIFY(port.waitFor(telegram("11.1")));
    QCOMPARE(port.weights(), QSet<QByteArray>{"11.1"});

    // Each step: how often the port is opened again at once, the weight that must follow, and the
    // weights that may still come first: a telegram already on its way when the port closed, or
    // one of an opening that was over again before it was heard.
    struct Step
    {
        int openings;
        QByteArray weight;
        QSet<QByteArray> late;
    };
    const QList<Step> steps = {{1, "22.2", {"11.1"}}, {2, "44.4", {"22.2", "33.3"}}, {1, "11.1", {"44.4"}}};
    for (const Step &step : steps) {
        for (int i = 0; i < step.openings; ++i)
            port.reopen();
        QVERIFY2(port.waitFor(telegram(step.weight)), port.received.constData());
        QVERIFY2((port.weights() - step.late - QSet<QByteArray>{step.weight}).isEmpty(),
                 port.received.constData());
    }
}

void TstScaleSim::linesFromStdin_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QStringList>("errors");
    QTest::newRow("last line without a newline") << QByteArray("12.5") << telegram("12.5")
                                                 << QStringList();
    QTest::newRow("lines, the last without a newline")
            << QByteArray("0.5\r\n\n 12.5") << telegram("0.5") + telegram("12.5") << QStringList();
    QTest::newRow("raw line without a newline")
            << QByteArray("=ST,GS,+  45.5kg\\r\\n") << QByteArray("ST,GS,+  45.5kg\r\n")
            << QStringList();
    QTest::newRow("every escape") << QByteArray("=a\\x42\\x7e\\t\\\\\\r\\n\n")
                                  << QByteArray("aB~\t\\\r\n") << QStringList();
    QTest::newRow("bad escapes are refused")
            << QByteArray("=A\\xZZ\n=B\\x\n=C\\x4\n=D\\q\n=E\\\n12.5\n") << telegram("12.5")
            << QStringList{"bad escape \"\\xZZ\"", "bad escape \"\\x\"", "bad escape \"\\x4\"",
                           "bad escape \"\\q\"", "bad escape \"\\\""};
}

void TstScaleSim::linesFromStdin()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, sent);
    QFETCH(QStringList, errors);
    Sim sim;
    sim.start({"--stdin", "--quiet"});
    Port port(sim.link);
    port.open();
    sim.process.write(input);
    QVERIFY(sim.process.waitForBytesWritten(20000));
    sim.process.closeWriteChannel();
    QVERIFY2(port.waitFor(sent), port.received.toPercentEncoding().constData());
    // The end of the input ends the simulator once the reader is done with the port.
    port.close();
    QVERIFY(sim.process.waitForFinished(20000));
    QCOMPARE(sim.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.process.exitCode(), 0);
    QCOMPARE(port.received, sent);
    const QString stderrText = QString::fromLatin1(sim.process.readAllStandardError());
    for (const QString &e : errors)
        QVERIFY2(stderrText.contains(e), qPrintable(stderrText));
    QCOMPARE(stderrText.count("bad escape"), errors.size());
}

void TstScaleSim::badEscapeInOptionIsRefused_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("not hex") << "--start" << "\\xZZ" << "--start: bad escape \"\\xZZ\"";
    QTest::newRow("trailing \\x") << "--end" << "ab\\x" << "--end: bad escape \"\\x\"";
    QTest::newRow("one hex digit") << "--end" << "\\r\\x0" << "--end: bad escape \"\\x0\"";
    QTest::newRow("trailing backslash") << "--end" << "\\r\\" << "--end: bad escape \"\\\"";
    QTest::newRow("unknown letter") << "--header" << ",GS\\q" << "--header: bad escape \"\\q\"";
}

void TstScaleSim::badEscapeInOptionIsRefused()
{
    QFETCH(QString, option);
    QFETCH(QString, value);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString link = dir.path() + "/vaga";
    QProcess sim;
    sim.start(QStringLiteral(SCALE_SIM_FILE), {"--link", link, option, value, "--quiet"});
    QVERIFY(sim.waitForFinished(20000));
    QCOMPARE(sim.exitCode(), 2);
    const QString stderrText = QString::fromLatin1(sim.readAllStandardError());
    QVERIFY2(stderrText.contains(message), qPrintable(stderrText));
    QVERIFY(!QFileInfo(link).exists() && !QFileInfo(link).isSymLink());
}

void TstScaleSim::longLineWaitsForTheReader()
{
    // Far more than a pseudo-terminal holds: the simulator waits while the reader takes it, and the
    // telegram after it arrives whole.
    Sim sim;
    sim.start({"--stdin"});
    Port port(sim.link);
    port.open();
    const QByteArray noise(100 * 1024, 'A');
    sim.process.write("=" + noise + "\n12.5\n");
    while (sim.process.bytesToWrite() > 0) // more than a pipe holds: written in parts
        QVERIFY(sim.process.waitForBytesWritten(20000));
    sim.process.closeWriteChannel();
    const QByteArray sent = noise + telegram("12.5");
    QVERIFY2(port.waitFor(sent), qPrintable(QString("%1 bytes came").arg(port.received.size())));
    port.close();
    QVERIFY(sim.process.waitForFinished(20000));
    QCOMPARE(sim.process.exitCode(), 0);
    QCOMPARE(port.received, sent);
    QCOMPARE(QString::fromLatin1(sim.process.readAllStandardError()), QString());
    const QString out = QString::fromLatin1(sim.process.readAllStandardOutput());
    QVERIFY2(out.contains("sent AAAAAAAAAA") && out.contains("(102400 bytes)")
                 && out.contains("sent ST,GS,+  12.5kg\\r\\n"),
             qPrintable(out));
}

void TstScaleSim::unsentBytesAreNamed()
{
    // The reader holds the port and reads nothing, then closes it: what did not go out is said, and
    // nothing is reported as sent.
    Sim sim;
    sim.start({"--stdin"});
    Port port(sim.link);
    port.open();
    const QByteArray noise(300 * 1024, 'B');
    sim.process.write("=" + noise + "\n");
    while (sim.process.bytesToWrite() > 0)
        QVERIFY(sim.process.waitForBytesWritten(20000));
    QTRY_VERIFY_WITH_TIMEOUT(port.queued() > 0, 20000); // the telegram has begun to come
    port.close();
    sim.process.closeWriteChannel();
    QVERIFY(sim.process.waitForFinished(30000));
    QCOMPARE(sim.process.exitCode(), 0);
    const QString err = QString::fromLatin1(sim.process.readAllStandardError());
    const QRegularExpression notSent("^vesk-scale-sim: not sent: ([0-9]+) of 307200 bytes of BBBB.* "
                                     "\\(the port was closed\\)\n$");
    const QRegularExpressionMatch m = notSent.match(err);
    QVERIFY2(m.hasMatch(), qPrintable(err));
    // A pseudo-terminal holds some kilobytes; the rest is what was not sent.
    QVERIFY2(m.captured(1).toInt() > 200 * 1024, qPrintable(err));
    QVERIFY2(!QString::fromLatin1(sim.process.readAllStandardOutput()).contains("sent BBBB"),
             qPrintable(err));
}

QTEST_GUILESS_MAIN(TstScaleSim)
#include "test_scalesim.moc"
