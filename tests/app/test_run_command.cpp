// `./vesk.sh run` as a new user meets it: the first start makes the demo database and settings, a
// second start while one runs says so and starts no second simulated scale, a deleted demo database
// is made again, and the command ends with the program.
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestRunCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstSecondAndAfresh();

private:
    void start(QProcess &p);
    // Processes started by this test's commands whose command line contains `needle`.
    int processesWith(const QString &needle, const QString &openFile = {}) const;
    QString dataDir() const { return m_home.path() + "/data/vesk"; }

    QTemporaryDir m_home;
};

void TestRunCommand::initTestCase() { QVERIFY(m_home.isValid()); }

void TestRunCommand::start(QProcess &p)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", m_home.path());
    env.insert("XDG_DATA_HOME", m_home.path() + "/data");
    env.insert("XDG_CONFIG_HOME", m_home.path() + "/config");
    env.insert("XDG_RUNTIME_DIR", m_home.path());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VESK_NO_BUILD", "1");
    env.insert("VESK_BUILD_DIR", testsupport::binaryDir());
    env.remove("VESK_CONNECTIONS");
    p.setProcessEnvironment(env);
    p.start("sh", {testsupport::sourceDir() + "/vesk.sh", "run"});
    QVERIFY(p.waitForStarted(20000));
}

int TestRunCommand::processesWith(const QString &needle, const QString &openFile) const
{
    int n = 0;
    for (const QString &pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/" + pid + "/cmdline");
        if (!f.open(QIODevice::ReadOnly) || !QString::fromLocal8Bit(f.readAll()).replace(QChar(0), ' ').contains(needle))
            continue;
        // Other tests run the same program at the same time; ours carry this test's home.
        QFile e("/proc/" + pid + "/environ");
        if (!e.open(QIODevice::ReadOnly) || !e.readAll().split('\0').contains("HOME=" + m_home.path().toLocal8Bit()))
            continue;
        if (openFile.isEmpty()) {
            ++n;
            continue;
        }
        const QString target = QFileInfo(openFile).canonicalFilePath();
        const QDir fds("/proc/" + pid + "/fd");
        for (const QFileInfo &fd : fds.entryInfoList(QDir::NoDotAndDotDot | QDir::System | QDir::Files))
            if (fd.symLinkTarget() == target) {
                ++n;
                break;
            }
    }
    return n;
}

void TestRunCommand::firstSecondAndAfresh()
{
    const QString db = dataDir() + "/vesk.fdb";
    const QString sim = "--link " + dataDir() + "/scale";
    QProcess first;
    start(first);
    // The demo database, the settings, the scale simulator and the program.
    QTRY_VERIFY_WITH_TIMEOUT(processesWith(testsupport::binaryDir() + "/Vesk", db) == 1
                             || first.state() != QProcess::Running, 120000);
    QVERIFY2(first.state() == QProcess::Running, first.readAllStandardError().constData());
    QVERIFY(QFile::exists(db));
    QVERIFY(QFile::exists(m_home.path() + "/config/vesk/connections.ini"));
    QTRY_COMPARE_WITH_TIMEOUT(processesWith(sim), 1, 30000);

    // A second start while the first runs.
    QProcess second;
    start(second);
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitCode(), 1);
    QVERIFY2(QString::fromUtf8(second.readAllStandardError()).contains("Vesk je već pokrenut na ovoj bazi podataka."),
             "no message");
    QCOMPARE(processesWith(sim), 1);
    QCOMPARE(processesWith(testsupport::binaryDir() + "/Vesk"), 1);

    // Ending the command ends the program and its simulator.
    first.terminate();
    QVERIFY(first.waitForFinished(30000));
    QCOMPARE(first.exitCode(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(processesWith(sim), 0, 30000);
    QCOMPARE(processesWith(testsupport::binaryDir() + "/Vesk"), 0);

    // Deleting the demo database to start afresh: the next start makes it again.
    QVERIFY(QFile::remove(db));
    QProcess afresh;
    start(afresh);
    QTRY_VERIFY_WITH_TIMEOUT(processesWith(testsupport::binaryDir() + "/Vesk", db) == 1
                             || afresh.state() != QProcess::Running, 120000);
    QVERIFY2(afresh.state() == QProcess::Running, afresh.readAllStandardError().constData());
    QVERIFY(QFile::exists(db));
    afresh.terminate();
    QVERIFY(afresh.waitForFinished(30000));
    QCOMPARE(afresh.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestRunCommand)
#include "test_run_command.moc"
