// The workstation's log: where it is, one line per event with its fields, the size cap with one
// older file, secrets blanked, statement texts without their literals.
#include "dbaccess/supportlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

// The tests write through the supportlog functions into a log under one temporary directory, then
// read the file back and compare its lines. The log's settings are process-wide, so init() puts
// the path, size cap and user back before each test function. Secrets registered by
// secretsBlanked() are not reset there and stay in force for the tests after it.
class TestSupportLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void place();
    void lineFields();
    void sizeCapKeepsOneOlderFile();
    void secretsBlanked();
    void statementTexts_data();
    void statementTexts();
    void settings();
    void journalWhereTheSessionHasOne();

private:
    QStringList lines() const;
    QTemporaryDir m_dir;
};

// The variable has to be set before the removals: they resolve filePath() through it, and would
// otherwise delete the log in the user's home directory.
void TestSupportLog::init()
{
    qputenv("XDG_STATE_HOME", m_dir.path().toUtf8());
    QFile::remove(supportlog::filePath());
    QFile::remove(supportlog::filePath() + ".1");
    supportlog::setMaxBytes(1024 * 1024);
    supportlog::setUser({});
}

// A log that cannot be opened gives an empty list. Skipping empty parts drops the piece after the
// final newline, so the size is the number of records.
QStringList TestSupportLog::lines() const
{
    QFile f(supportlog::filePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

void TestSupportLog::place()
{
    QCOMPARE(supportlog::filePath(), m_dir.path() + "/vesk/vesk.log");
    // An empty variable counts as unset and gives the path under home. Only the path is computed
    // while it is empty; nothing is written there.
    qputenv("XDG_STATE_HOME", "");
    QCOMPARE(supportlog::filePath(), QDir::homePath() + "/.local/state/vesk/vesk.log");
    qputenv("XDG_STATE_HOME", m_dir.path().toUtf8());
}

void TestSupportLog::lineFields()
{
    supportlog::setUser("marija");
    // The newline and the tab would break the one-line, tab-separated record. They come back as "
    // | " and a space, which keeps the field count at six.
    supportlog::write(supportlog::kMessage, "Greska!!\nBala NIJE\tobrisana!!", "Obrada - presa RS2");
    supportlog::setUser({});
    supportlog::write(supportlog::kEnd, "Vesk");
    const QStringList all = lines();
    QCOMPARE(all.size(), 2);
    const QStringList f = all.first().split('\t');
    QCOMPARE(f.size(), 6);
    QVERIFY(QDateTime::fromString(f[0], "yyyy-MM-dd HH:mm:ss.zzz").isValid());
    // Zero-filled and passed one byte short, so the name stays terminated even if it is cut.
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    QCOMPARE(f[1], QString::fromLocal8Bit(host));
    QCOMPARE(f[2], QString("marija"));
    QCOMPARE(f[3], QString("Obrada - presa RS2"));
    QCOMPARE(f[4], QString("poruka"));
    QCOMPARE(f[5], QString("Greska!! | Bala NIJE obrisana!!"));
    const QStringList g = all.last().split('\t');
    QCOMPARE(g.size(), 6);
    // A record without a user holds a dash, so later fields keep their positions.
    QCOMPARE(g[2], QString("-"));
    // Only its owner reads it.
    QCOMPARE(QFileInfo(supportlog::filePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther),
             QFile::Permissions());
}

void TestSupportLog::sizeCapKeepsOneOlderFile()
{
    supportlog::setMaxBytes(4096);
    // Each message has at least 46 characters, so 400 of them exceed 18000 bytes and the 4096-byte
    // cap is passed several times.
    for (int i = 0; i < 400; ++i)
        supportlog::write(supportlog::kStatement, QString("red %1 ").arg(i) + QString(40, 'x'));
    const QString path = supportlog::filePath();
    QVERIFY(QFileInfo(path).size() <= 4096);
    QVERIFY(QFileInfo(path + ".1").size() <= 4096);
    // The older file must be more than half full, which rules out a cut made far too early.
    QVERIFY(QFileInfo(path + ".1").size() > 2048);
    QVERIFY(!QFileInfo::exists(path + ".2"));
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files).size(), 2);
    // The newest line is last in the current file, the one before the cut last in the older one.
    QVERIFY(lines().last().endsWith("red 399 " + QString(40, 'x')));
}

void TestSupportLog::secretsBlanked()
{
    supportlog::addSecret("Kr0mpir!x");
    supportlog::addSecret("Kr0mpir!xyz"); // one holding another is blanked whole
    supportlog::write(supportlog::kMessage, "login failed for Kr0mpir!xyz and Kr0mpir!x");
    const QString all = lines().join('\n');
    QVERIFY(!all.contains("Kr0mpir"));
    // Blanking the shorter secret first would leave "***yz", which the check above would not
    // notice.
    QVERIFY(all.contains("login failed for *** and ***"));
}

void TestSupportLog::statementTexts_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("logged");
    QTest::newRow("parameters stay") << "select * from TBLRADNICI\n where LOZINKA = :lozinka"
                                     << "select * from TBLRADNICI where LOZINKA = :lozinka";
    QTest::newRow("literal") << "create user VESK password 'tajna'" << "create user VESK password ?";
    // The doubled quote belongs to the literal, so the whole of it becomes a single question mark.
    QTest::newRow("doubled quote") << "update T set A = 'it''s tajna', B = 'x'" << "update T set A = ?, B = ?";
    // With no closing quote, everything from the opening one to the end is replaced.
    QTest::newRow("unterminated") << "select 'tajna" << "select ?";
}

void TestSupportLog::statementTexts()
{
    QFETCH(QString, sql);
    QFETCH(QString, logged);
    QCOMPARE(supportlog::statementText(sql), logged);
}

void TestSupportLog::settings()
{
    const QString ini = m_dir.filePath("connections.ini");
    {
        // The inner scope matters: QSettings writes the file when destroyed, before configure()
        // reads it.
        QSettings s(ini, QSettings::IniFormat);
        s.setValue("Log/StatementTimings", "True");
        s.setValue("Log/MaxSizeKB", "8");
    }
    supportlog::configure(ini);
    QVERIFY(supportlog::statementTimings());
    // 400 messages of 40 characters make 16000 bytes before the other fields, enough to pass the
    // configured 8 KB, which is 8192 bytes.
    for (int i = 0; i < 400; ++i)
        supportlog::write(supportlog::kStatement, QString(40, 'y'));
    QVERIFY(QFileInfo(supportlog::filePath()).size() <= 8192);
    QVERIFY(QFileInfo(supportlog::filePath()).size() > 4096);
    {
        QSettings s(ini, QSettings::IniFormat);
        s.setValue("Log/StatementTimings", "False");
    }
    supportlog::configure(ini);
    QVERIFY(!supportlog::statementTimings());
}

void TestSupportLog::journalWhereTheSessionHasOne()
{
    // Standard error into a file, as journald takes it when it sets JOURNAL_STREAM.
    const QString captured = m_dir.filePath("stderr.txt");
    // Text already buffered must reach the real standard error, not the capture file.
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int fd = ::open(QFile::encodeName(captured).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Checked before the redirection because a failing QVERIFY returns at once; later it would
    // leave standard error pointing at the file.
    QVERIFY(saved >= 0 && fd >= 0);
    ::dup2(fd, 2);
    // The test run may itself have inherited the variable, and then the first record would be
    // copied too.
    qunsetenv("JOURNAL_STREAM");
    supportlog::write(supportlog::kLogin, "bez-zurnala");
    qputenv("JOURNAL_STREAM", "8:12345");
    supportlog::write(supportlog::kLogin, "u-zurnal");
    qunsetenv("JOURNAL_STREAM");
    // Flushed while descriptor 2 still leads to the capture file, otherwise buffered output would
    // miss it.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(fd);
    QFile f(captured);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QStringList journal = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(journal.size(), 1);
    QVERIFY(journal.first().endsWith("\tprijava\tu-zurnal"));
    // The file has both.
    QCOMPARE(lines().size(), 2);
    // Both places get the identical record, timestamp included.
    QCOMPARE(lines().last(), journal.first());
}

QTEST_GUILESS_MAIN(TestSupportLog)
#include "test_supportlog.moc"
