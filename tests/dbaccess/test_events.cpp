// The event layer apart from a server: the settings that switch events and polling, the event
// parameter block as the engine takes it and gives it back, and a listener on an embedded file,
// whose attachments of this one process hear each other.

#include "dbaccess/dbaccess.h"
#include "dbaccess/events.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using dbaccess::ConnectionConfig;
using dbaccess::EventListener;

namespace {

QString writeIni(const QTemporaryDir &dir, const QString &text)
{
    const QString path = dir.filePath("connections.ini");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(text.toUtf8());
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return path;
}

QByteArray bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int c : b)
        out.append(char(c));
    return out;
}

} // namespace

class TestEvents : public QObject
{
    Q_OBJECT

private slots:
    void liveSettings_data();
    void liveSettings();
    void eventBlock();
    void malformedBlocks_data();
    void malformedBlocks();
    void embeddedAttachmentsHearEachOther();
};

void TestEvents::liveSettings_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("events");
    QTest::addColumn<bool>("polling");
    QTest::addColumn<QString>("warning"); // the line naming a value not taken, empty for none
    QTest::newRow("none") << "" << true << true << "";
    QTest::newRow("events off") << "[Live]\nEvents=False\n" << false << true << "";
    QTest::newRow("polling off, other spelling") << "[Live]\nPolling=no\n" << true << false << "";
    QTest::newRow("both off") << "[Live]\nEvents=0\nPolling=false\n" << false << false << "";
    QTest::newRow("a word not taken")
        << "[Live]\nEvents=ponekad\n" << true << true
        << "Events=ponekad: dozvoljeno je True ili False; koristi se Events=True.";
}

void TestEvents::liveSettings()
{
    QFETCH(QString, section);
    QFETCH(bool, events);
    QFETCH(bool, polling);
    QFETCH(QString, warning);
    QTemporaryDir dir;
    const QString ini
        = writeIni(dir, "[T_QUOZ]\nDatabase=host:/plant.fdb\n[SerialPorts]\n1=/dev/ttyUSB0\n" + section);
    const ConnectionConfig c = ConnectionConfig::load("T_QUOZ", ini);
    QCOMPARE(c.liveEvents, events);
    QCOMPARE(c.livePolling, polling);
    QCOMPARE(c.warnings.value(1), warning);
    QCOMPARE(c.serialDevice(1), QString("/dev/ttyUSB0"));
    // What save writes, load reads back.
    const QString again = dir.filePath("again.ini");
    ConnectionConfig::save(c, again);
    const ConnectionConfig r = ConnectionConfig::load("T_QUOZ", again);
    QCOMPARE(r.liveEvents, events);
    QCOMPARE(r.livePolling, polling);
    QVERIFY(r.warnings.isEmpty());
}

void TestEvents::eventBlock()
{
    // Version 1; per name its length, its bytes and its count, least significant byte first.
    const QByteArray b = EventListener::eventBlock({"VESK$MG_STAV", "A"}, {0x01020304u, 7});
    QCOMPARE(b, bytes({1, 12}) + "VESK$MG_STAV" + bytes({4, 3, 2, 1, 1}) + "A" + bytes({7, 0, 0, 0}));
    const auto got = EventListener::eventCounts(reinterpret_cast<const unsigned char *>(b.constData()),
                                                unsigned(b.size()));
    QCOMPARE(int(got.size()), 2);
    QCOMPARE(got[0].first, QString("VESK$MG_STAV"));
    QCOMPARE(got[0].second, 0x01020304u);
    QCOMPARE(got[1].first, QString("A"));
    QCOMPARE(got[1].second, 7u);
    // Counts not given start at 0; a count past 2^31 stays unsigned.
    const QByteArray z = EventListener::eventBlock({"X"}, {0xfffffffeu});
    QCOMPARE(EventListener::eventCounts(reinterpret_cast<const unsigned char *>(z.constData()),
                                        unsigned(z.size()))[0].second, 0xfffffffeu);
    QCOMPARE(EventListener::eventBlock({"X"}), bytes({1, 1}) + "X" + bytes({0, 0, 0, 0}));
    QVERIFY_THROWS_EXCEPTION(dbaccess::DbError, EventListener::eventBlock({QString(256, 'N')}));
    QVERIFY_THROWS_EXCEPTION(dbaccess::DbError, EventListener::eventBlock({QString()}));
}

void TestEvents::malformedBlocks_data()
{
    QTest::addColumn<QByteArray>("block");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("other version") << bytes({2, 1}) + "X" + bytes({0, 0, 0, 0});
    QTest::newRow("count cut short") << bytes({1, 1}) + "X" + bytes({0, 0});
    QTest::newRow("name longer than the block") << bytes({1, 9}) + "X";
    QTest::newRow("empty name") << bytes({1, 0, 0, 0, 0, 0});
}

void TestEvents::malformedBlocks()
{
    QFETCH(QByteArray, block);
    QVERIFY(EventListener::eventCounts(reinterpret_cast<const unsigned char *>(block.constData()),
                                       unsigned(block.size())).empty());
}

void TestEvents::embeddedAttachmentsHearEachOther()
{
    testsupport::TestDb db;
    db.exec("create table EV_PROBE (ID integer)");
    db.exec("create trigger EV_PROBE_AIUD for EV_PROBE after insert or update or delete as begin "
            "post_event 'PROBE'; end");
    QStringList heard;
    QStringList states;
    QObject context;
    EventListener listener(&context, {
        [&](const QStringList &names) { heard << names; },
        [&](bool live, const QString &why) { states << (live ? QString("live") : why); },
    });
    listener.start(db.config(), {"PROBE", "OTHER"});
    QTRY_COMPARE_WITH_TIMEOUT(states, QStringList{"live"}, 20000);
    // The engine answers a new request at once with the counts as they stand (both names): that is
    // not an event, so only the name posted is heard.
    db.exec("insert into EV_PROBE values (1)");
    QTRY_COMPARE_WITH_TIMEOUT(heard, QStringList{"PROBE"}, 20000);
    // Several rows in one transaction are one delivery; each commit is heard.
    {
        dbaccess::Transaction t(db.connection());
        db.exec("insert into EV_PROBE values (2)");
        db.exec("update EV_PROBE set ID = ID + 10");
        t.commit();
    }
    QTRY_COMPARE_WITH_TIMEOUT(heard, (QStringList{"PROBE", "PROBE"}), 20000);
    // Nothing is handed over once stopped.
    listener.stop();
    QVERIFY(!listener.isRunning());
    db.exec("delete from EV_PROBE");
    QCoreApplication::processEvents();
    QCOMPARE(heard, (QStringList{"PROBE", "PROBE"}));
}

QTEST_GUILESS_MAIN(TestEvents)
#include "test_events.moc"
