// An older plant database brought up to what Vesk needs with the tool as the plant runs it:
// vesk-initdb --check names what is missing, --upgrade adds exactly that and nothing else, a second
// run has nothing to do.

#include "history.h"
#include "initdb.h"
#include "testsupport.h"
#include "dbaccess/events.h"

#include <QMap>
#include <QProcess>
#include <QSet>
#include <QtTest>

namespace {

// The tool: exit code, standard output and standard error.
int runTool(const QStringList &args, QString *out, QString *err = nullptr)
{
    QProcess p;
    p.start(VESK_INITDB_TOOL, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    *out = QString::fromUtf8(p.readAllStandardOutput());
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The test's own connection, attached again after the tool has had the file.
dbaccess::Connection &attached(testsupport::TestDb &db)
{
    dbaccess::Connection &con = db.connection();
    if (!con.isConnected())
        con.connect(db.config());
    return con;
}

using Dump = QMap<QString, QStringList>; // table -> its rows, sorted

// Every row of every table of the database, each as the text of its values.
Dump dumpAll(dbaccess::Connection &con)
{
    QStringList tables;
    {
        dbaccess::Query q(con, "select trim(RDB$RELATION_NAME) from RDB$RELATIONS "
                               "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null");
        q.open();
        while (q.next())
            tables << q.value(0).toString();
    }
    Dump out;
    for (const QString &t : tables) {
        dbaccess::Query q(con, "select * from " + t);
        q.open();
        QStringList rows;
        while (q.next()) {
            QStringList values;
            for (int c = 0; c < q.columnCount(); ++c)
                values << (q.value(c).isNull() ? QStringLiteral("<null>") : q.value(c).toString());
            rows << values.join('|');
        }
        rows.sort();
        out.insert(t, rows);
    }
    return out;
}

// The user triggers with their source and whether they are active.
QMap<QString, QString> triggers(dbaccess::Connection &con)
{
    QMap<QString, QString> out;
    dbaccess::Query q(con, "select trim(RDB$TRIGGER_NAME), trim(RDB$RELATION_NAME), RDB$TRIGGER_TYPE, "
                           "coalesce(RDB$TRIGGER_INACTIVE, 0), RDB$TRIGGER_SOURCE from RDB$TRIGGERS "
                           "where coalesce(RDB$SYSTEM_FLAG, 0) = 0");
    q.open();
    while (q.next())
        out.insert(q.value(0).toString(), QString("%1|%2|%3|%4").arg(q.value(1).toString(), q.value(2).toString(),
                                                                   q.value(3).toString(), q.value(4).toString()));
    return out;
}

QSet<QString> indexes(dbaccess::Connection &con)
{
    QSet<QString> out;
    dbaccess::Query q(con, "select trim(RDB$INDEX_NAME) from RDB$INDICES where coalesce(RDB$SYSTEM_FLAG, 0) = 0");
    q.open();
    while (q.next())
        out.insert(q.value(0).toString());
    return out;
}

// The screens an older plant database has no rights row for: the newest ones.
const QStringList kNewest{"fmSledljivost", "fmKontrolneKarte", "fmSetupPodsorte", "fmSetupInternihKlase"};
const QString kDropped = "IX_OD_OBRADA_GP_CASE_NO";
// A trigger of the plant's own beside ours, on a table ours are added to.
const QString kPlantTrigger = "MG_ZG_BI_OPIS";

QString captionOf(const QString &program)
{
    for (const RightsRow &r : initdb::requiredRightsRows())
        if (r.program == program)
            return r.caption;
    return {};
}

// The history of changes, which an older plant's database has none of: the triggers on the audited
// tables, the guard, the table, its exception and sequence.
void dropHistory(testsupport::TestDb &db)
{
    for (const QString &t : initdb::historyAuditedTables())
        db.exec("drop trigger " + initdb::historyTriggerName(t));
    db.exec("drop trigger VESK_ISTORIJA_ZASTITA");
    db.exec("drop table VESK_ISTORIJA");
    db.exec("drop exception VESK_ISTORIJA_ZAKLJUCANA");
    db.exec("drop sequence GEN_VESK_ISTORIJA_ID");
}

// What --check names of the history an older database lacks, after its schema lines.
QStringList missingHistoryLines()
{
    QStringList out{"sequence GEN_VESK_ISTORIJA_ID", "exception VESK_ISTORIJA_ZAKLJUCANA",
                    "trigger VESK_ISTORIJA_ZASTITA"};
    for (const QString &t : initdb::historyAuditedTables())
        out << QString("trigger %1 (history of %2)").arg(initdb::historyTriggerName(t), t);
    return out;
}

// A copy of the demo database made to look like an older plant's: the newest screens' rights rows
// (and the role's rights on them) are gone, an index is missing, the history of changes is not
// there yet, it predates the event triggers (and has a trigger of its own on a table that gets one),
// and it holds what a plant's
// database holds beside Vesk's rows: another software's rights rows (one with a rights name Vesk
// uses too), deleted bales beside live ones, codes with letters.
void makeOlderPlant(testsupport::TestDb &db)
{
    dropHistory(db);
    for (const QString &p : kNewest) {
        db.exec("delete from TROLE_PRAVA where ID_FORME = (select ID from TROLE_NAZIV_FORME "
                "where SOFTVER = 'VESK' and NAZIV_FORME_PROGRAM = '" + p + "')");
        db.exec("delete from TROLE_NAZIV_FORME where SOFTVER = 'VESK' and NAZIV_FORME_PROGRAM = '" + p + "'");
    }
    db.exec("drop index " + kDropped);
    for (const initdb::TriggerDef &tr : initdb::requiredTriggers())
        db.exec("drop trigger " + tr.name);
    db.exec("create trigger " + kPlantTrigger + " for MG_ZG active before insert position 0 as begin "
            "if (new.OPIS is null) then new.OPIS = ''; end");
    db.exec("insert into TROLE_NAZIV_FORME (ID, SOFTVER, NAZIV_FORME_MENI, NAZIV_FORME_PROGRAM) "
            "values (900, 'MAGACIN', 'Sledljivost robe', 'fmSledljivost')");
    db.exec("insert into TROLE_NAZIV_FORME (ID, SOFTVER, NAZIV_FORME_MENI, NAZIV_FORME_PROGRAM) "
            "values (901, 'MAGACIN', 'Prijem robe', 'fmPrijemRobe')");
    db.exec("insert into TROLE (ID, SOFTVER, NAZIV) values (50, 'MAGACIN', 'MAGACIONER')");
    db.exec("insert into TROLE_PRAVA (ID, ID_ROLE, ID_FORME, PRAVO_SELECT, PRAVO_INSERT, PRAVO_DELETE, PRAVO_UPDATE) "
            "values (5000, 50, 900, 1, 0, 0, 0)");
    db.exec("insert into TBALA_MG (ID, BALAID, BARKOD, BRBARKODA, PODSORTAID, OBRISANO) "
            "values (990001, 77, '0100077A', 77, 100, 1)");
    db.exec("insert into TBALA_MG (ID, BALAID, BARKOD, BRBARKODA, PODSORTAID, OBRISANO) "
            "values (990002, 77, '0100077A', 77, 100, 0)");
    db.exec("insert into OD_GRADE (ID, NAZIV, OPIS, SIFRA_RADNIKA) values ('G7B', 'STRIPS OR', 'Orijentalni', 1)");
    db.connection().disconnect();
}

} // namespace

class TstUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void checkNamesEachMissingScreenRow();
    void upgradeAddsWhatIsMissingOnceAndNothingElse();
    void upgradeRefusesWithoutATable();
};

void TstUpgrade::checkNamesEachMissingScreenRow()
{
    testsupport::TestDb db;
    makeOlderPlant(db);
    QString out;
    QCOMPARE(runTool({"--check", db.path()}, &out), 1);
    // The index, the history's table and every event trigger, in the order of their tables, then the
    // rights rows in the order the screens need them, then what the history lacks.
    QStringList expected;
    for (const QString &r : initdb::requiredObjects())
        if (r == "index " + kDropped || r == "table VESK_ISTORIJA" || r.startsWith("trigger VESK$EV_"))
            expected << r;
    QCOMPARE(int(expected.size()), 2 + int(initdb::requiredTriggers().size()));
    for (const RightsRow &r : initdb::requiredRightsRows())
        if (kNewest.contains(r.program))
            expected << QString("rights row %1 (screen \"%2\")").arg(r.program, r.caption);
    expected << missingHistoryLines();
    QCOMPARE(out.split('\n', Qt::SkipEmptyParts), expected);
    QVERIFY(out.contains("rights row fmSledljivost (screen \"Sledljivost\")"));
    QVERIFY(out.contains("trigger VESK$EV_MG_STAV\n"));
    QVERIFY(out.contains("trigger VESK$EV_OD_VAKUMIRANJE\n"));
    QVERIFY(!out.contains(kPlantTrigger));
}

void TstUpgrade::upgradeAddsWhatIsMissingOnceAndNothingElse()
{
    testsupport::TestDb db;
    makeOlderPlant(db);
    Dump before;
    QSet<QString> indexesBefore;
    QMap<QString, QString> triggersBefore;
    {
        dbaccess::Connection &con = attached(db);
        before = dumpAll(con);
        indexesBefore = indexes(con);
        triggersBefore = triggers(con);
        con.disconnect();
    }
    QCOMPARE(triggersBefore.keys(), QStringList{kPlantTrigger});
    QVERIFY(!indexesBefore.contains(kDropped));

    // The administrator's login as the other options take it.
    QTemporaryDir dir;
    const QString passwordFile = dir.filePath("lozinka");
    {
        QFile f(passwordFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("masterkey\n");
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QString out;
    QString err;
    QCOMPARE(runTool({"--upgrade", "--user", "SYSDBA", "--password-file", passwordFile, db.path()}, &out, &err), 0);
    // The history's own objects first, then the indexes (the history's among them), the event
    // triggers, the rights rows and last the history's triggers.
    QStringList expected{"added table VESK_ISTORIJA (history of changes)",
                         "added sequence GEN_VESK_ISTORIJA_ID (history of changes)",
                         "added exception VESK_ISTORIJA_ZAKLJUCANA (history of changes)",
                         "added trigger VESK_ISTORIJA_ZASTITA (history of changes)",
                         QString("added index %1 on OD_OBRADA_GP").arg(kDropped),
                         "added index IX_VESK_ISTORIJA_KLJUC on VESK_ISTORIJA"};
    for (const initdb::TriggerDef &tr : initdb::requiredTriggers())
        expected << QString("added trigger %1 on %2").arg(tr.name, tr.table);
    QVERIFY(expected.contains("added trigger VESK$EV_MG_STAV on MG_STAV"));
    // The new rows follow the highest ID of the shared table (another software's 901).
    int id = 901;
    for (const RightsRow &r : initdb::requiredRightsRows())
        if (kNewest.contains(r.program))
            expected << QString("added rights row %1 (screen \"%2\", ID %3)").arg(r.program, r.caption).arg(++id);
    for (const QString &t : initdb::historyAuditedTables())
        expected << QString("added history trigger %1 on %2").arg(initdb::historyTriggerName(t), t);
    QCOMPARE(out.split('\n', Qt::SkipEmptyParts), expected);

    dbaccess::Connection &con = attached(db);
    const Dump after = dumpAll(con);
    // The dropped index, the history's own and the history's primary key.
    QSet<QString> added = indexes(con) - indexesBefore;
    QCOMPARE(added.size(), 3);
    const QSet<QString> named{kDropped, "IX_VESK_ISTORIJA_KLJUC"};
    QVERIFY(added.contains(named));
    added -= named;
    QVERIFY2(added.begin()->startsWith("RDB$PRIMARY"), qPrintable(*added.begin()));
    // Every event trigger is there and active, after insert, update and delete (type 114); the
    // plant's own is as it was; beside them the history's triggers and its guard.
    const QMap<QString, QString> triggersAfter = triggers(con);
    QCOMPARE(triggersAfter.value(kPlantTrigger), triggersBefore.value(kPlantTrigger));
    QCOMPARE(int(triggersAfter.size()), 1 + int(initdb::requiredTriggers().size())
                                            + int(initdb::historyAuditedTables().size()) + 1);
    for (const initdb::TriggerDef &tr : initdb::requiredTriggers()) {
        const QStringList t = triggersAfter.value(tr.name).split('|');
        QVERIFY2(t.size() >= 4, qPrintable(tr.name));
        QCOMPARE(t[0], tr.table);
        QCOMPARE(t[1], QString("114"));
        QCOMPARE(t[2], QString("0"));
        QVERIFY2(t[3].contains("post_event 'VESK$" + tr.table + "'"), qPrintable(t[3]));
    }
    // Read back: each newest screen has its row, with the declared caption.
    for (const QString &p : kNewest) {
        dbaccess::Query q(con, "select ID, NAZIV_FORME_MENI from TROLE_NAZIV_FORME "
                               "where SOFTVER = 'VESK' and NAZIV_FORME_PROGRAM = :p");
        q.setParam("p", p);
        q.open();
        QVERIFY2(q.next(), qPrintable(p));
        QVERIFY(q.value(0).toInt() > 901);
        QCOMPARE(q.value(1).toString(), captionOf(p));
        QVERIFY(!q.next());
    }
    QCOMPARE(db.scalar("select count(*) from TROLE_NAZIV_FORME where SOFTVER = 'VESK'").toInt(),
             int(initdb::requiredRightsRows().size()));
    // Every other row of every table is as it was: the rights rows gained exactly the four, and the
    // new history holds nothing (the upgrade's own rows came before its triggers).
    QStringList tablesAfter = before.keys();
    tablesAfter << "VESK_ISTORIJA";
    tablesAfter.sort();
    QCOMPARE(after.keys(), tablesAfter);
    QCOMPARE(after.value("VESK_ISTORIJA"), QStringList());
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (it.key() == "TROLE_NAZIV_FORME")
            continue;
        QVERIFY2(after.value(it.key()) == it.value(), qPrintable(it.key()));
    }
    QStringList grown = after.value("TROLE_NAZIV_FORME");
    for (const QString &row : before.value("TROLE_NAZIV_FORME"))
        QVERIFY2(grown.removeOne(row), qPrintable(row));
    QCOMPARE(grown.size(), int(kNewest.size()));
    for (const QString &row : grown)
        QVERIFY2(row.contains("|VESK|"), qPrintable(row));
    // The role's rights were not touched: the administrator grants the new screens himself.
    QCOMPARE(after.value("TROLE_PRAVA"), before.value("TROLE_PRAVA"));
    con.disconnect();

    // A second run has nothing to do and changes nothing.
    QCOMPARE(runTool({"--upgrade", "--user", "SYSDBA", "--password-file", passwordFile, db.path()}, &out), 0);
    QCOMPARE(out, QString("Nothing to upgrade: %1 has every index, rights row and history trigger Vesk needs\n")
                      .arg(db.path()));
    QCOMPARE(dumpAll(attached(db)), after);
    QCOMPARE(triggers(attached(db)), triggersAfter);
    db.connection().disconnect();
    QCOMPARE(runTool({"--check", db.path()}, &out), 0);
    QVERIFY2(out.startsWith("OK: "), qPrintable(out));

    // From now on the plant's changes are kept: the legacy duplicate's blocking, field by field.
    attached(db);
    db.exec("update TBALA_MG set BLOKADA = 1 where ID = 990002");
    QCOMPARE(db.scalar("select count(*) from VESK_ISTORIJA").toInt(), 1);
    QCOMPARE(db.scalar("select TABELA || ' ' || KLJUC || ' ' || AKCIJA || ' ' || POLJE || ' ' || "
                       "coalesce(STARA_VREDNOST, '-') || ' ' || NOVA_VREDNOST || ' ' || KORISNIK "
                       "from VESK_ISTORIJA").toString(),
             QString("TBALA_MG 990002 U BLOKADA 0 1 SYSDBA"));
    // The upgraded database tells what is written: a listener of this process hears a bale's item
    // change, and only that table.
    QStringList heard;
    bool live = false;
    QObject context;
    dbaccess::EventListener listener(&context, {
        [&](const QStringList &names) { heard << names; },
        [&](bool on, const QString &) { live = on; },
    });
    listener.start(db.config(), {"VESK$MG_STAV", "VESK$OD_VAKUMIRANJE"});
    QTRY_VERIFY_WITH_TIMEOUT(live, 20000);
    attached(db);
    db.exec("insert into MG_STAV (ID, IDZG, BARKOD, KOD, STATUS, DELETED) values (97041, 1, 'T1', 'L11', 40, 0)");
    QTRY_COMPARE_WITH_TIMEOUT(heard, QStringList{"VESK$MG_STAV"}, 20000);
    listener.stop();
    db.connection().disconnect();
}

void TstUpgrade::upgradeRefusesWithoutATable()
{
    testsupport::TestDb db;
    makeOlderPlant(db);
    attached(db);
    db.exec("drop table OD_STOLOVI");
    const Dump before = dumpAll(attached(db));
    db.connection().disconnect();
    QString out;
    QString err;
    QCOMPARE(runTool({"--upgrade", db.path()}, &out, &err), 1);
    QVERIFY2(err.contains("OD_STOLOVI") && err.contains("nothing was changed"), qPrintable(err));
    QVERIFY2(out.isEmpty(), qPrintable(out));
    QCOMPARE(dumpAll(attached(db)), before);
    QVERIFY(!indexes(attached(db)).contains(kDropped));
}

QTEST_GUILESS_MAIN(TstUpgrade)
#include "test_upgrade.moc"
