// The real program under a real X server: a login typed through the X server, the main window's
// caption as the desktop shows it, and the end of the program on SIGTERM or SIGINT.
#include "testsupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using testsupport::TestDb;

namespace {

// One Xvfb for the whole test: it picks a free display and tells us its number.
class XServer
{
public:
    bool start()
    {
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        m_proc.start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"});
        if (!m_proc.waitForStarted(20000))
            return false;
        QDeadlineTimer deadline(60000);
        QByteArray out;
        while (!out.contains('\n') && !deadline.hasExpired() && m_proc.state() == QProcess::Running) {
            m_proc.waitForReadyRead(1000);
            out += m_proc.readAllStandardOutput();
        }
        m_display = ":" + QString::fromLatin1(out.trimmed());
        return out.contains('\n');
    }
    ~XServer()
    {
        m_proc.terminate();
        m_proc.waitForFinished(10000);
    }
    QString display() const { return m_display; }

private:
    QProcess m_proc;
    QString m_display;
};

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void endsOnSignal_data();
    void endsOnSignal();

private:
    // Runs xdotool on the test's display; its standard output, trimmed.
    QString xdo(const QStringList &args, int timeoutMs = 30000);
    QStringList windowNames(qint64 pid);

    XServer m_x;
};

void TestSession::initTestCase()
{
    QVERIFY2(m_x.start(), "Xvfb did not start");
}

QString TestSession::xdo(const QStringList &args, int timeoutMs)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_x.display());
    p.setProcessEnvironment(env);
    p.start("xdotool", args);
    p.waitForFinished(timeoutMs);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QStringList TestSession::windowNames(qint64 pid)
{
    QStringList names;
    for (const QString &w : xdo({"search", "--onlyvisible", "--pid", QString::number(pid)}).split('\n'))
        if (!w.isEmpty())
            names << xdo({"getwindowname", w});
    return names;
}

void TestSession::endsOnSignal_data()
{
    QTest::addColumn<bool>("login");
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM at the login window") << false << int(SIGTERM);
    QTest::newRow("SIGTERM with the main window") << true << int(SIGTERM);
    QTest::newRow("SIGINT with the main window") << true << int(SIGINT);
}

void TestSession::endsOnSignal()
{
    QFETCH(bool, login);
    QFETCH(int, signal);
    TestDb db;
    const QString password = db.scalar("select LOZINKA from TBLRADNICI where SIFRA_RADNIKA = 1").toString();
    db.connection().disconnect();
    QTemporaryDir work;
    QProcess vesk;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", m_x.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("VESK_CONNECTIONS", db.connectionsFile());
    env.insert("XDG_RUNTIME_DIR", work.path());
    vesk.setProcessEnvironment(env);
    vesk.setWorkingDirectory(work.path());
    vesk.setProcessChannelMode(QProcess::MergedChannels);
    vesk.start(testsupport::binaryDir() + "/Vesk", {});
    QVERIFY(vesk.waitForStarted(20000));
    const QString pid = QString::number(vesk.processId());

    // The login window, then the user name and password typed as keystrokes.
    const QString loginWindow = xdo({"search", "--sync", "--onlyvisible", "--pid", pid}, 60000).section('\n', 0, 0);
    QVERIFY2(!loginWindow.isEmpty(), qPrintable(vesk.readAll()));
    if (login) {
        xdo({"windowfocus", "--sync", loginWindow});
        xdo({"type", "--delay", "20", "admin"});
        xdo({"key", "Return"});
        xdo({"type", "--delay", "20", password});
        xdo({"key", "Return"});
        QTRY_VERIFY_WITH_TIMEOUT(windowNames(vesk.processId()).contains("Vesk - tobacco processing"), 60000);
        // The caption exactly as the desktop shows it, nothing appended.
        const QStringList names = windowNames(vesk.processId());
        QVERIFY2(names.contains("Vesk - tobacco processing"), qPrintable(names.join(" | ")));
        for (const QString &n : names)
            QVERIFY2(!n.contains(QString::fromUtf8("—")), qPrintable(n));
    }

    ::kill(pid_t(vesk.processId()), signal);
    QVERIFY2(vesk.waitForFinished(30000), "Vesk is still running after the signal");
    QCOMPARE(vesk.exitStatus(), QProcess::NormalExit);
    QCOMPARE(vesk.exitCode(), 0);

    // The database was left cleanly: it opens, and no attachment of the program is left.
    dbaccess::Connection con;
    con.connect(db.config());
    dbaccess::Query q(con);
    q.setSql("select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> current_connection "
             "and MON$SYSTEM_FLAG = 0");
    q.open();
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
}

QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
