// An older plant database brought up to what Vesk needs with the tool as the plant runs it:
// vesk-initdb --check names what is missing, --upgrade adds exactly that and nothing else, a second
// run has nothing to do.

#include "initdb.h"
#include "testsupport.h"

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

QString captionOf(const QString &program)
{
    for (const RightsRow &r : initdb::requiredRightsRows())
        if (r.program == program)
            return r.caption;
    return {};
}

// A copy of the demo database made to look like an older plant's: the newest screens' rights rows
// (and the role's rights on them) are gone, an index is missing, and it holds what a plant's
// database holds beside Vesk's rows: another software's rights rows (one with a rights name Vesk
// uses too), deleted bales beside live ones, codes with letters.
void makeOlderPlant(testsupport::TestDb &db)
{
    for (const QString &p : kNewest) {
        db.exec("delete from TROLE_PRAVA where ID_FORME = (select ID from TROLE_NAZIV_FORME "
                "where SOFTVER = 'VESK' and NAZIV_FORME_PROGRAM = '" + p + "')");
        db.exec("delete from TROLE_NAZIV_FORME where SOFTVER = 'VESK' and NAZIV_FORME_PROGRAM = '" + p + "'");
    }
    db.exec("drop index " + kDropped);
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
    QStringList expected{"index " + kDropped};
    // In the order of the rights rows the screens need.
    for (const RightsRow &r : initdb::requiredRightsRows())
        if (kNewest.contains(r.program))
            expected << QString("rights row %1 (screen \"%2\")").arg(r.program, r.caption);
    QCOMPARE(out.split('\n', Qt::SkipEmptyParts), expected);
    QVERIFY(out.contains("rights row fmSledljivost (screen \"Sledljivost\")"));
}

void TstUpgrade::upgradeAddsWhatIsMissingOnceAndNothingElse()
{
    testsupport::TestDb db;
    makeOlderPlant(db);
    Dump before;
    QSet<QString> indexesBefore;
    {
        dbaccess::Connection &con = attached(db);
        before = dumpAll(con);
        indexesBefore = indexes(con);
        con.disconnect();
    }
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
    QStringList expected{QString("added index %1 on OD_OBRADA_GP").arg(kDropped)};
    // The new rows follow the highest ID of the shared table (another software's 901).
    int id = 901;
    for (const RightsRow &r : initdb::requiredRightsRows())
        if (kNewest.contains(r.program))
            expected << QString("added rights row %1 (screen \"%2\", ID %3)").arg(r.program, r.caption).arg(++id);
    QCOMPARE(out.split('\n', Qt::SkipEmptyParts), expected);

    dbaccess::Connection &con = attached(db);
    const Dump after = dumpAll(con);
    QCOMPARE(indexes(con), indexesBefore + QSet<QString>{kDropped});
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
    // Every other row of every table is as it was: the rights rows gained exactly the four.
    QCOMPARE(after.keys(), before.keys());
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
    QCOMPARE(out, QString("Nothing to upgrade: %1 has every index and rights row Vesk needs\n").arg(db.path()));
    QCOMPARE(dumpAll(attached(db)), after);
    db.connection().disconnect();
    QCOMPARE(runTool({"--check", db.path()}, &out), 0);
    QVERIFY2(out.startsWith("OK: "), qPrintable(out));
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
