// The history of changes on a copy of the demo database: a scripted shift saved through the save core
// as the screens save (a recipe changed, a batch moved through its statuses, twenty scans with a
// correction, a case re-weighed and unblocked, a lab record edited and deleted, a rights change), read
// back field by field through the rules the history screen lists with; a save whose history cannot be
// written leaves nothing saved; and the history itself cannot be changed.

#include "HistoryRules.h"
#include "savecore/save.h"
#include "testsupport.h"

#include "dataset/dataset.h"
#include "dataset/provider.h"

#include <QMap>
#include <QtTest>

using dataset::DataSet;
using dataset::Provider;
using dbaccess::Value;

namespace {

// A case of an earlier shift, blocked at the press; written outside Vesk (no worker on the connection).
const QString kCase = "insert into OD_OBRADA_GP (ID, BARKOD, INT_BARKOD, CASE_NO, GRADE, NETO, TARA, BRUTO, "
                      "DATUM, CROP, DELETED, BLOKIRAJ, STATUS, IDZG) values (7001, 260001, '2600010A7', 17, "
                      "'VAL1', 198.5, 21.5, 220, '2026-03-11 22:40:00', 2026, 0, 1, 61, 1)";

// A list of one table read from the database as a screen reads it, saved through the save core.
struct List
{
    DataSet ds;
    Provider provider;
    List(dbaccess::Connection &con, const QString &table, const QString &sql, const QString &key = "ID")
        : provider(table)
    {
        ds.setConnection(&con);
        ds.setSql(sql);
        ds.setKeyFields(key);
        ds.open();
    }
    SaveResult save(dbaccess::Connection &con) { return saveLists(con, {{provider, ds}}); }
};

// What the history holds of one row, newest first: "U STATUS 10 -> 20" (null as "-").
QStringList historyOf(dbaccess::Connection &con, const QString &table, const QString &key)
{
    history::Filter f;
    f.table = table;
    f.key = key;
    QStringList out;
    for (const history::Change &c : history::read(con, f)) {
        if (c.akcija == "I" && c.polje == history::kAllFields) {
            // A new row's values, newest first as the fields of one change are listed.
            const auto values = history::insertedValues(c.novaVrednost.toString());
            for (auto v = values.crbegin(); v != values.crend(); ++v)
                out << QString("I %1 - -> %2").arg(v->first, v->second);
            continue;
        }
        out << QString("%1 %2 %3 -> %4")
                   .arg(c.akcija, c.polje,
                        c.staraVrednost.isNull() ? QString("-") : c.staraVrednost.toString(),
                        c.novaVrednost.isNull() ? QString("-") : c.novaVrednost.toString());
    }
    return out;
}

// The fields of one action on a row: field -> "old -> new".
QMap<QString, QString> fieldsOf(dbaccess::Connection &con, const QString &table, const QString &key,
    const QString &akcija)
{
    history::Filter f;
    f.table = table;
    f.key = key;
    QMap<QString, QString> out;
    for (const history::Change &c : history::read(con, f))
        if (c.akcija == akcija && c.polje == history::kAllFields)
            for (const auto &v : history::insertedValues(c.novaVrednost.toString()))
                out.insert(v.first, "- -> " + v.second);
        else if (c.akcija == akcija)
            out.insert(c.polje, QString("%1 -> %2")
                                    .arg(c.staraVrednost.isNull() ? QString("-") : c.staraVrednost.toString(),
                                         c.novaVrednost.isNull() ? QString("-") : c.novaVrednost.toString()));
    return out;
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    void scriptedShift();
    void insertedValues();
    void whoAndWhere();
    void filters();
    void failedHistoryWriteSavesNothing();
    void historyCannotBeChanged();
};

void TestHistory::scriptedShift()
{
    testsupport::TestDb db;
    db.exec(kCase);
    dbaccess::Connection con;
    con.connect(db.config());
    history::setRecorder(con, 1, "admin", "RS1-VAGA");

    // The recipe: line L12 of recipe 1 gets 90 bales instead of 80.
    const QString l12 = db.scalar("select ID from OD_BLEND_STAVKE where IDBLENDA = 1 and GRADE = 'L12'").toString();
    {
        List lines(con, "OD_BLEND_STAVKE", "select * from OD_BLEND_STAVKE where IDBLENDA = 1 order by RB");
        QVERIFY(lines.ds.locate("GRADE", Value("L12")));
        lines.ds.edit();
        lines.ds.field("BROJ_BALA").setValue(90.0);
        lines.ds.post();
        QVERIFY(lines.save(con).saved);
    }
    QCOMPARE(historyOf(con, "OD_BLEND_STAVKE", l12), QStringList{"U BROJ_BALA 80.00000000000000 -> 90.00000000000000"});

    // The batch through its statuses, each saved on its own.
    for (int status : {20, 30, 0}) {
        List batch(con, "MG_ZG", "select * from MG_ZG where ID = 1");
        batch.ds.edit();
        batch.ds.field("STATUS").setValue(status);
        batch.ds.post();
        QVERIFY(batch.save(con).saved);
    }
    QCOMPARE(historyOf(con, "MG_ZG", "1"),
             (QStringList{"U STATUS 30 -> 0", "U STATUS 20 -> 30", "U STATUS 10 -> 20"}));

    // Twenty scans into the batch, one save each as the scale saves a bale; then the seventh's weight
    // is corrected and the twelfth taken out again.
    List items(con, "MG_STAV", "select * from MG_STAV where IDZG = 1 order by ID");
    QList<int> ids;
    for (int i = 0; i < 20; ++i) {
        const int bale = 1 + 6 * (i / 2) + i % 2; // L11 of origin 1 and L12 of origin 2, alternately
        const int id = con.generateId("SP_GEN_MG_STAV_ID");
        ids << id;
        items.ds.append();
        items.ds.field("ID").setValue(id);
        items.ds.field("IDZG").setValue(1);
        items.ds.field("IDBALAMG").setValue(bale);
        items.ds.field("BALAID").setValue(100000 + bale);
        items.ds.field("BARKOD").setValue(db.scalar(QString("select BARKOD from TBALA_MG where ID = %1").arg(bale)));
        items.ds.field("KOD").setValue(i % 2 ? "L12" : "L11");
        items.ds.field("IZLAZ_KOL").setValue(dbaccess::Decimal{10000, 4});
        items.ds.field("IZLAZ_KOL_ALT").setValue(dbaccess::Decimal{(40 + i) * 10000LL, 4});
        items.ds.field("STATUS").setValue(40);
        items.ds.field("DELETED").setValue(0);
        items.ds.post();
        QVERIFY(items.save(con).saved);
    }
    QVERIFY(items.ds.locate("ID", Value(ids[6])));
    items.ds.edit();
    items.ds.field("IZLAZ_KOL_ALT").setValue(dbaccess::Decimal{355000, 4});
    items.ds.post();
    QVERIFY(items.ds.locate("ID", Value(ids[11])));
    items.ds.edit();
    items.ds.field("DELETED").setValue(1);
    items.ds.post();
    QVERIFY(items.save(con).saved);
    for (int i = 0; i < 20; ++i) {
        const QMap<QString, QString> in = fieldsOf(con, "MG_STAV", QString::number(ids[i]), "I");
        // Every value the scan wrote, and nothing it left empty.
        QCOMPARE(in.keys(), (QStringList{"BALAID", "BARKOD", "DELETED", "ID", "IDBALAMG", "IDZG", "IZLAZ_KOL",
                                         "IZLAZ_KOL_ALT", "KOD", "STATUS"}));
        QCOMPARE(in.value("IZLAZ_KOL_ALT"), QString("- -> %1.0000").arg(40 + i));
        QCOMPARE(in.value("KOD"), QString(i % 2 ? "- -> L12" : "- -> L11"));
    }
    QCOMPARE(historyOf(con, "MG_STAV", QString::number(ids[6])).first(), QString("U IZLAZ_KOL_ALT 46.0000 -> 35.5000"));
    QCOMPARE(historyOf(con, "MG_STAV", QString::number(ids[11])).first(), QString("U DELETED 0 -> 1"));
    QCOMPARE(db.scalar("select count(*) from VESK_ISTORIJA where TABELA = 'MG_STAV' and AKCIJA = 'U'").toInt(), 2);
    // A scan is one row of history, not one per field.
    QCOMPARE(db.scalar("select count(*) from VESK_ISTORIJA where TABELA = 'MG_STAV' and AKCIJA = 'I'").toInt(), 20);

    // The case: weighed again and unblocked.
    {
        List cases(con, "OD_OBRADA_GP", "select * from OD_OBRADA_GP where ID = 7001");
        cases.ds.edit();
        cases.ds.field("NETO").setValue(200.0);
        cases.ds.field("BRUTO").setValue(221.5);
        cases.ds.field("BLOKIRAJ").setValue(0);
        cases.ds.field("STATUS").setValue(60);
        cases.ds.post();
        QVERIFY(cases.save(con).saved);
    }
    QCOMPARE(fieldsOf(con, "OD_OBRADA_GP", "7001", "U"),
             (QMap<QString, QString>{{"NETO", "198.5000000000000 -> 200.0000000000000"},
                                     {"BRUTO", "220.0000000000000 -> 221.5000000000000"},
                                     {"BLOKIRAJ", "1 -> 0"}, {"STATUS", "61 -> 60"}}));
    // Its first row, written outside Vesk: inserted by the database user.
    QCOMPARE(fieldsOf(con, "OD_OBRADA_GP", "7001", "I").value("INT_BARKOD"), QString("- -> 2600010A7"));

    // A lab record: entered, its moisture corrected, then deleted.
    const int lab = con.generateId("SP_GEN_OD_PROCESSING_ID");
    {
        List rec(con, "OD_PROCESSING", "select * from OD_PROCESSING where ID = " + QString::number(lab));
        rec.ds.append();
        rec.ds.field("ID").setValue(lab);
        rec.ds.field("VRSTA_TRANSAKCIJE").setValue(1);
        rec.ds.field("DATUM").setValue(QDate(2026, 3, 12));
        rec.ds.field("IDGRADE").setValue("G1");
        rec.ds.field("VLAGA").setValue(12.5);
        rec.ds.field("STATUS").setValue("N");
        rec.ds.post();
        QVERIFY(rec.save(con).saved);
        rec.ds.edit();
        rec.ds.field("VLAGA").setValue(12.75);
        rec.ds.post();
        QVERIFY(rec.save(con).saved);
        rec.ds.deleteRecord();
        QVERIFY(rec.save(con).saved);
    }
    QCOMPARE(db.scalar("select count(*) from OD_PROCESSING where ID = " + QString::number(lab)).toInt(), 0);
    QCOMPARE(historyOf(con, "OD_PROCESSING", QString::number(lab)),
             (QStringList{
                 // The delete keeps the values the row had, the last one's first (newest first).
                 "D STATUS N -> -", "D VLAGA 12.75000000000000 -> -", "D IDGRADE G1 -> -", "D DATUM 2026-03-12 -> -",
                 "D VRSTA_TRANSAKCIJE 1 -> -", QString("D ID %1 -> -").arg(lab),
                 "U VLAGA 12.50000000000000 -> 12.75000000000000",
                 "I STATUS - -> N", "I VLAGA - -> 12.50000000000000", "I IDGRADE - -> G1", "I DATUM - -> 2026-03-12",
                 "I VRSTA_TRANSAKCIJE - -> 1", QString("I ID - -> %1").arg(lab)}));

    // The rights: the administrator's role may no longer delete on the first screen.
    const QString right = db.scalar("select min(ID) from TROLE_PRAVA where ID_ROLE = 1").toString();
    {
        List rights(con, "TROLE_PRAVA", "select * from TROLE_PRAVA where ID = " + right);
        rights.ds.edit();
        rights.ds.field("PRAVO_DELETE").setValue(0);
        rights.ds.post();
        QVERIFY(rights.save(con).saved);
    }
    QCOMPARE(historyOf(con, "TROLE_PRAVA", right), QStringList{"U PRAVO_DELETE 1 -> 0"});

    // The shift as a whole, newest first: the rights change leads, the recipe change closes it.
    const std::vector<history::Change> all = history::read(con, {});
    QCOMPARE(int(all.size()), 1 + 3 + 20 + 2 + 1 + 4 + 1 + 1 + 6 + 1);
    QCOMPARE(all.front().tabela, QString("TROLE_PRAVA"));
    QCOMPARE(all.back().tabela, QString("OD_OBRADA_GP")); // the case written before the shift
    for (size_t i = 1; i < all.size(); ++i)
        QVERIFY(all[i - 1].vreme >= all[i].vreme && all[i - 1].id > all[i].id);
    con.disconnect();
}

void TestHistory::insertedValues()
{
    // A value holding "; " and "=" stays whole; an empty text is a value too.
    const auto v = history::insertedValues("ID=7; OPIS=Batch 1; VA-01=x; NAPOMENA=; STATUS=10; ");
    QCOMPARE(v.size(), 4);
    QCOMPARE(v[0], (QPair<QString, QString>{"ID", "7"}));
    QCOMPARE(v[1], (QPair<QString, QString>{"OPIS", "Batch 1; VA-01=x"}));
    QCOMPARE(v[2], (QPair<QString, QString>{"NAPOMENA", ""}));
    QCOMPARE(v[3], (QPair<QString, QString>{"STATUS", "10"}));
}

void TestHistory::whoAndWhere()
{
    testsupport::TestDb db;
    dbaccess::Connection con;
    con.connect(db.config());
    history::setRecorder(con, 2, "jpetrovic", "LAB-PC2");
    con.execute("update OD_SMENE set NAZIV = 'Prva smena 06-14' where ID = 'I'");
    // A change made outside Vesk names the database user and no worker.
    db.exec("update OD_SMENE set NAZIV = 'Druga smena 14-22' where ID = 'II'");
    history::Filter f;
    f.table = "OD_SMENE";
    const std::vector<history::Change> c = history::read(con, f);
    QCOMPARE(int(c.size()), 2);
    QCOMPARE(c[0].kljuc, QString("II"));
    QCOMPARE(c[0].sifraRadnika, 0);
    QCOMPARE(c[0].radnik, QString("SYSDBA"));
    QCOMPARE(c[1].kljuc, QString("I"));
    QCOMPARE(c[1].sifraRadnika, 2);
    QCOMPARE(c[1].radnik, QString("Petrovic Jelena")); // the worker's name from the workers' list
    QCOMPARE(c[1].radnaStanica, QString("LAB-PC2"));
    QCOMPARE(c[1].akcija, QString("U"));
    QCOMPARE(history::actionCaption(c[1].akcija), QString("Izmena"));
    // A compound key is written as its columns joined.
    con.execute("update OD_LAB_TACNE set AKTIVNA = 0 where ID_VRSTA_MER = 1 and BROJ = 3");
    QCOMPARE(historyOf(con, "OD_LAB_TACNE", history::keyText({"1", "3"})), QStringList{"U AKTIVNA 1 -> 0"});
    con.disconnect();
}

void TestHistory::filters()
{
    testsupport::TestDb db;
    // Rows of earlier days beside today's, of two workers and of another program.
    db.exec("insert into VESK_ISTORIJA (ID, VREME, SIFRA_RADNIKA, KORISNIK, TABELA, KLJUC, AKCIJA, POLJE, "
            "STARA_VREDNOST, NOVA_VREDNOST) values (next value for GEN_VESK_ISTORIJA_ID, '2026-03-10 23:59:59', "
            "1, 'admin', 'MG_ZG', '1', 'U', 'STATUS', '10', '20')");
    db.exec("insert into VESK_ISTORIJA (ID, VREME, SIFRA_RADNIKA, KORISNIK, TABELA, KLJUC, AKCIJA, POLJE, "
            "STARA_VREDNOST, NOVA_VREDNOST) values (next value for GEN_VESK_ISTORIJA_ID, '2026-03-11 00:00:00', "
            "2, 'jpetrovic', 'MG_ZG', '11', 'U', 'STATUS', '20', '30')");
    db.exec("insert into VESK_ISTORIJA (ID, VREME, SIFRA_RADNIKA, KORISNIK, TABELA, KLJUC, AKCIJA, POLJE, "
            "STARA_VREDNOST, NOVA_VREDNOST) values (next value for GEN_VESK_ISTORIJA_ID, '2026-03-11 17:30:00', "
            "null, 'MAGACIN', 'TBALA_MG', '1', 'U', 'BLOKADA', '0', '1')");
    dbaccess::Connection &con = db.connection();
    auto keys = [&](const history::Filter &f) {
        QStringList out;
        for (const history::Change &c : history::read(con, f))
            out << c.tabela + ":" + c.kljuc;
        return out;
    };
    QCOMPARE(keys({}), (QStringList{"TBALA_MG:1", "MG_ZG:11", "MG_ZG:1"}));
    QCOMPARE(keys({QDate(2026, 3, 11), QDate(2026, 3, 11)}), (QStringList{"TBALA_MG:1", "MG_ZG:11"}));
    QCOMPARE(keys({QDate(2026, 3, 10), QDate(2026, 3, 10)}), QStringList{"MG_ZG:1"});
    QCOMPARE(keys({{}, {}, 2}), QStringList{"MG_ZG:11"});
    QCOMPARE(keys({{}, {}, 0, "MG_ZG"}), (QStringList{"MG_ZG:11", "MG_ZG:1"}));
    // The key is the whole key: batch 1 is not batch 11.
    QCOMPARE(keys({{}, {}, 0, "MG_ZG", "1"}), QStringList{"MG_ZG:1"});
    QCOMPARE(keys({{}, {}, 0, "mg_zg", " 11 "}), QStringList{"MG_ZG:11"});

    // A period is found as a range of IDs: the first ID written at or after a time, over IDs with
    // gaps (rolled-back saves take IDs too).
    db.exec("execute block as declare i integer = 0; begin while (i < 500) do begin "
            "insert into VESK_ISTORIJA (ID, VREME, TABELA, KLJUC, AKCIJA, POLJE) values "
            "(gen_id(GEN_VESK_ISTORIJA_ID, 1 + mod(:i, 7)), dateadd(:i minute to timestamp '2026-03-12 06:00:00'), "
            "'MG_STAV', :i, 'I', 'ID'); i = i + 1; end end");
    const qint64 first = db.scalar("select min(ID) from VESK_ISTORIJA").toInt64();
    const qint64 next = db.scalar("select gen_id(GEN_VESK_ISTORIJA_ID, 0) + 1 from RDB$DATABASE").toInt64();
    QCOMPARE(history::firstIdAt(con, QDateTime(QDate(2020, 1, 1), QTime(0, 0))) <= first, true);
    QCOMPARE(history::firstIdAt(con, QDateTime(QDate(2026, 3, 11), QTime(0, 0))),
             db.scalar("select ID from VESK_ISTORIJA where TABELA = 'MG_ZG' and KLJUC = '11'").toInt64());
    QCOMPARE(history::firstIdAt(con, QDateTime(QDate(2030, 1, 1), QTime(0, 0))), next);
    for (int minute : {0, 1, 6, 7, 250, 498, 499}) {
        const QDateTime t = QDateTime(QDate(2026, 3, 12), QTime(6, 0)).addSecs(60 * minute);
        const qint64 bound = history::firstIdAt(con, t);
        // Everything below the bound was written before, the first row at or above it is that minute's.
        dbaccess::Query q(con, "select (select max(VREME) from VESK_ISTORIJA where ID < :b), "
                               "(select min(ID) from VESK_ISTORIJA where ID >= :b) from RDB$DATABASE");
        q.setParam("b", bound);
        q.open();
        QVERIFY(q.next());
        QVERIFY(q.value(0).toDateTime() < t);
        QCOMPARE(q.value(1).toInt64(), db.scalar(QString("select ID from VESK_ISTORIJA where TABELA = 'MG_STAV' "
                                                         "and KLJUC = '%1'").arg(minute)).toInt64());
    }
    QCOMPARE(keys({QDate(2026, 3, 12), QDate(2026, 3, 12)}).size(), 500);
    QCOMPARE(keys({QDate(2026, 3, 11), QDate(2026, 3, 11)}), (QStringList{"TBALA_MG:1", "MG_ZG:11"}));
}

void TestHistory::failedHistoryWriteSavesNothing()
{
    testsupport::TestDb db;
    // The history refuses every row (as a full disk or a lost right would).
    db.exec("create exception E_NO_HISTORY 'history unavailable'");
    db.exec("create trigger T_NO_HISTORY for VESK_ISTORIJA before insert as begin exception E_NO_HISTORY; end");
    dbaccess::Connection con;
    con.connect(db.config());
    history::setRecorder(con, 1, "admin", "RS1-VAGA");

    // A recipe change through the save core: refused, and the list keeps its change for another try.
    List lines(con, "OD_BLEND_STAVKE", "select * from OD_BLEND_STAVKE where IDBLENDA = 1 order by RB");
    QVERIFY(lines.ds.locate("GRADE", Value("L12")));
    lines.ds.edit();
    lines.ds.field("BROJ_BALA").setValue(90.0);
    lines.ds.post();
    lines.ds.append();
    lines.ds.field("ID").setValue(con.generateId("SP_GEN_OD_BLEND_STAVKE_ID"));
    lines.ds.field("IDBLENDA").setValue(1);
    lines.ds.field("GRADE").setValue("M31");
    lines.ds.field("BROJ_BALA").setValue(20.0);
    lines.ds.post();
    const SaveResult r = lines.save(con);
    QVERIFY(!r.saved);
    QVERIFY2(r.reason.contains("history unavailable"), qPrintable(r.reason));
    QVERIFY(lines.ds.changeCount() > 0);
    QVERIFY(!con.inTransaction());

    // A scan written directly in its own transaction: refused as a whole.
    try {
        dbaccess::Transaction t(con);
        dbaccess::Query q(con, "insert into MG_STAV (ID, IDZG, BARKOD, STATUS, DELETED) values (:id, 1, :b, 40, 0)");
        q.setParam("id", con.generateId("SP_GEN_MG_STAV_ID"));
        q.setParam("b", "YYA00001");
        q.exec();
        t.commit();
        QFAIL("the scan was written without its history");
    } catch (const dbaccess::DbError &e) {
        QVERIFY2(e.text().contains("history unavailable"), qPrintable(e.text()));
    }
    con.disconnect();

    // Read back: nothing of either was saved.
    QCOMPARE(db.scalar("select BROJ_BALA from OD_BLEND_STAVKE where IDBLENDA = 1 and GRADE = 'L12'").toDouble(), 80.0);
    QCOMPARE(db.scalar("select count(*) from OD_BLEND_STAVKE where IDBLENDA = 1").toInt(), 3);
    QCOMPARE(db.scalar("select count(*) from MG_STAV").toInt(), 0);
    QCOMPARE(db.scalar("select count(*) from VESK_ISTORIJA").toInt(), 0);
}

void TestHistory::historyCannotBeChanged()
{
    testsupport::TestDb db;
    dbaccess::Connection con;
    con.connect(db.config());
    history::setRecorder(con, 1, "admin", "PC1");
    con.execute("update MG_ZG set OPIS = 'Smena I' where ID = 1");
    {
        // Through the save core as any list is saved: an edit and a delete of a history row are refused.
        List h(con, "VESK_ISTORIJA", "select * from VESK_ISTORIJA");
        QCOMPARE(h.ds.recordCount(), 1);
        h.ds.edit();
        h.ds.field("NOVA_VREDNOST").setValue("Smena II");
        h.ds.post();
        SaveResult r = h.save(con);
        QVERIFY(!r.saved);
        QVERIFY2(r.reason.contains("Istorija izmena se ne može menjati ni brisati."), qPrintable(r.reason));
        h.ds.cancelUpdates();
        h.ds.first();
        h.ds.deleteRecord();
        r = h.save(con);
        QVERIFY(!r.saved);
        QVERIFY2(r.reason.contains("Istorija izmena se ne može menjati ni brisati."), qPrintable(r.reason));
    }
    QCOMPARE(db.scalar("select NOVA_VREDNOST from VESK_ISTORIJA").toString(), QString("Smena I"));
    QCOMPARE(db.scalar("select count(*) from VESK_ISTORIJA").toInt(), 1);
    con.disconnect();
}

QTEST_GUILESS_MAIN(TestHistory)
#include "test_history.moc"
