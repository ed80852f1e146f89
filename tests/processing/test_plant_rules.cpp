// The processing rules on a database shaped like a plant's (tests/support/plantdata.h): a year of
// batches and cases, bale numbers shared across sub-grades, deleted rows beside live ones, flags null
// as well as 0, legacy duplicate batch numbers. Every check compares what a rules unit gives with a
// statement of its own over the same rows. The database is written once and only read.
#include "BaleRules.h"
#include "CaseRules.h"
#include "InputOverviewRules.h"
#include "IntakeRules.h"
#include "OD_DM.h"
#include "OutputOverviewRules.h"
#include "TraceRules.h"
#include "formeroverview.h"
#include "plantdata.h"
#include "testsupport.h"

#include <QTest>

#include <algorithm>
#include <cmath>
#include <memory>

using dataset::DataSet;
using dbaccess::Value;
using trace::Node;
using trace::NodeKind;

namespace {

plantdata::Shape shape()
{
    return plantdata::Shape();
}

} // namespace

class TestPlantRules : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void shapes_data();
    void shapes();
    void traceCase_data();
    void traceCase();
    void traceNumber_data();
    void traceNumber();
    void traceBale_data();
    void traceBale();
    void intakeBale_data();
    void intakeBale();
    void inputOverview_data();
    void inputOverview();
    void inputOverviewAsBefore_data();
    void inputOverviewAsBefore();
    void outputOverview_data();
    void outputOverview();
    void caseNumbers_data();
    void caseNumbers();
    void reclassBale_data();
    void reclassBale();
    void reclassList();
    void labelCodes();

private:
    // First column of every row, as text.
    QStringList column(const QString &sql);
    double number(const QString &sql);
    // The barcode of fed bale n (1-based).
    QString baleBarcode(int n);

    std::unique_ptr<testsupport::TestDb> m_db;
    plantdata::Plant m_plant;
};

void TestPlantRules::initTestCase()
{
    m_db = std::make_unique<testsupport::TestDb>();
    m_plant = plantdata::fill(m_db->connection(), shape());
}

void TestPlantRules::cleanupTestCase()
{
    m_db.reset();
}

QStringList TestPlantRules::column(const QString &sql)
{
    dbaccess::Query q(m_db->connection(), sql);
    q.open();
    QStringList out;
    while (q.next())
        out << q.value(0).toString().trimmed();
    return out;
}

double TestPlantRules::number(const QString &sql)
{
    const Value v = m_db->scalar(sql);
    return v.isNull() ? 0.0 : v.toDouble();
}

QString TestPlantRules::baleBarcode(int n)
{
    return m_db->scalar(QString("select BARKOD from TBALA_MG where ID = %1")
                            .arg(plantdata::baleId(m_plant.shape, n)))
        .toString();
}

// The shapes the fixture promises are there (a check of the generator itself).
void TestPlantRules::shapes_data()
{
    QTest::addColumn<QString>("sql");
    QTest::newRow("a number carried by three sub-grades")
        << "select count(*) from (select BRBARKODA from TBALA_MG where coalesce(OBRISANO, 0) = 0 "
           "group by BRBARKODA having count(distinct PODSORTAID) = 3)";
    QTest::newRow("barcodes that are not their numbers")
        << "select count(*) from TBALA_MG where BARKOD <> cast(BRBARKODA as varchar(20))";
    QTest::newRow("a deleted row beside a live one")
        << "select count(*) from TBALA_MG d join TBALA_MG l on l.BARKOD = d.BARKOD and l.ID > d.ID "
           "where d.OBRISANO = 1 and coalesce(l.OBRISANO, 0) = 0";
    QTest::newRow("OBRISANO null") << "select count(*) from TBALA_MG where OBRISANO is null";
    QTest::newRow("item DELETED null") << "select count(*) from MG_STAV where DELETED is null";
    QTest::newRow("item taken off") << "select count(*) from MG_STAV where DELETED = 1";
    QTest::newRow("case DELETED null") << "select count(*) from OD_OBRADA_GP where DELETED is null";
    QTest::newRow("deleted case with a live replacement")
        << "select count(*) from OD_OBRADA_GP d join OD_OBRADA_GP l on l.INT_BARKOD = d.INT_BARKOD "
           "and l.ID <> d.ID where d.DELETED = 1 and l.DELETED = 0";
    QTest::newRow("legacy duplicate batch number")
        << "select count(*) from (select IDBLENDA, BROJ_BATCHA from MG_ZG group by 1, 2 "
           "having count(*) > 1)";
    QTest::newRow("bale without a purchase row")
        << "select count(*) from TBALA_MG m where not exists (select 1 from TBALA b "
           "where b.BALAID = m.BALAID)";
    QTest::newRow("grade set-up with letters in its codes")
        << "select count(*) from OD_LIST where BC_GRADE similar to '%[A-Z]%'";
    QTest::newRow("a year of batches")
        << "select iif(datediff(day from min(DATUM_OBRADE) to max(DATUM_OBRADE)) >= 360, 1, 0) "
           "from MG_ZG";
}

void TestPlantRules::shapes()
{
    QFETCH(QString, sql);
    QVERIFY2(number(sql) > 0, qPrintable(sql));
}

// A case traced back gives exactly the live items of its batch, whatever its own flag.
void TestPlantRules::traceCase_data()
{
    QTest::addColumn<int>("c");
    const int perBatch = m_plant.shape.casesPerBatch;
    QTest::newRow("first case") << 1;
    QTest::newRow("case DELETED null") << 5;
    QTest::newRow("deleted case") << 17;
    QTest::newRow("replacement of deleted case 17") << m_plant.batches * perBatch + 17;
    QTest::newRow("batch sharing its number (k 39)") << 39 * perBatch + 1;
    QTest::newRow("the batch before it (k 37)") << 37 * perBatch + 2;
    QTest::newRow("last batch") << m_plant.batches * perBatch;
}

void TestPlantRules::traceCase()
{
    QFETCH(int, c);
    const qint64 id = plantdata::caseId(m_plant.shape, c);
    QVERIFY(number(QString("select count(*) from OD_OBRADA_GP where ID = %1").arg(id)) == 1);
    trace::TraceRules rules(m_db->connection());
    const Node tree = rules.caseTree(id);
    QStringList got;
    double weight = 0;
    for (const Node *b : tree.all(NodeKind::Bale)) {
        got << b->code;
        weight += b->weight;
    }
    got.sort();
    const QString items = QString("from MG_STAV s join OD_OBRADA_GP g on g.IDZG = s.IDZG "
                                  "where g.ID = %1 and coalesce(s.DELETED, 0) <> 1")
                              .arg(id);
    const QStringList want = column("select s.BARKOD " + items + " order by s.BARKOD");
    QVERIFY(!want.isEmpty());
    QCOMPARE(got, want);
    QVERIFY(std::abs(weight - number("select sum(s.IZLAZ_KOL_ALT) " + items)) < 1e-6);
}

// A typed number gives a root for every row it names: a case's numbers repeat (a deleted case and its
// replacement, case numbers per grade), batch numbers repeat (designations, legacy duplicates).
void TestPlantRules::traceNumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("internal barcode of a deleted case and its replacement")
        << m_db->scalar(QString("select INT_BARKOD from OD_OBRADA_GP where ID = %1")
                            .arg(plantdata::caseId(m_plant.shape, 17)))
               .toString();
    QTest::newRow("legacy duplicate batch number, case numbers, a grower") << "19";
    QTest::newRow("a batch number of both designations") << "3";
    QTest::newRow("a bale beside its deleted row") << baleBarcode(25);
    QTest::newRow("a bale's number alone") << "25";
}

void TestPlantRules::traceNumber()
{
    QFETCH(QString, typed);
    bool isNumber = false;
    const qint64 n = typed.toLongLong(&isNumber);
    const QString nn = isNumber ? QString::number(n) : QStringLiteral("null");
    trace::TraceRules rules(m_db->connection());
    const trace::TraceResult r = rules.trace(typed);
    auto roots = [&](NodeKind k) {
        return double(
            std::count_if(r.roots.begin(), r.roots.end(), [k](const Node &x) { return x.kind == k; }));
    };
    QCOMPARE(roots(NodeKind::Case),
             number(QString("select count(*) from OD_OBRADA_GP where INT_BARKOD = '%1' or BARKOD = %2 "
                            "or CASE_NO = %2")
                        .arg(typed, nn)));
    QCOMPARE(roots(NodeKind::Batch),
             number(QString("select count(*) from MG_ZG where SIFRA_MAGACINA = 10 "
                            "and SIFRA_DOKUMENTA = 6001 and (BATCH_NO = '%1' or BROJ_BATCHA = %2)")
                        .arg(typed, nn)));
    QCOMPARE(roots(NodeKind::Bale),
             number(QString("select count(*) from rdb$database where exists (select 1 from TBALA_MG "
                            "where BARKOD = '%1')")
                        .arg(typed)));
    QCOMPARE(roots(NodeKind::Grower),
             number(QString("select count(*) from TBLKOMITENTI k where k.SIFRA_KOMITENTA = %1 and exists "
                            "(select 1 from TBALA_MG b where b.KOOPERANTID = k.SIFRA_KOMITENTA)")
                        .arg(nn)));
    QVERIFY(r.found());
}

// A bale is looked up by its live row; its batches are the live items' batches, its vacuuming the
// rows of its number and its class (not those of the other sub-grades' bales with that number).
// RS1's lookup and its production check, and the vacuuming screen's production check by number, on
// bales beside deleted rows, with flags null, taken off their batch.
void TestPlantRules::intakeBale_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("live row beside a deleted one") << 25;
    QTest::newRow("OBRISANO null") << 7;
    QTest::newRow("item DELETED null") << 11;
    QTest::newRow("taken off its batch") << 13;
    QTest::newRow("vacuumed, number shared") << 30;
    QTest::newRow("never fed") << m_plant.shape.bales;
}

void TestPlantRules::intakeBale()
{
    QFETCH(int, n);
    const QString barkod = baleBarcode(n);
    IntakeRules rules(m_db->connection(), DM_OD ? &DM_OD->cdsPoreklo : nullptr);
    const std::optional<ScannedBale> bale = rules.findBale(barkod);
    QVERIFY2(bale, qPrintable(barkod));
    QCOMPARE(bale->id.toInt64(), plantdata::baleId(m_plant.shape, n));
    QCOMPARE(QString::number(bale->id.toInt64()),
             column(QString("select ID from TBALA_MG where BARKOD = '%1' and coalesce(OBRISANO, 0) = 0")
                        .arg(barkod))
                 .value(0));

    const QString items = "from MG_STAV s join MG_ZG z on z.ID = s.IDZG where s.STATUS = 40 "
                          "and coalesce(s.DELETED, 0) <> 1 and z.SIFRA_DOKUMENTA = 6001 "
                          "and z.SIFRA_MAGACINA = 10 and s.BARKOD ";
    QCOMPARE(rules.inProduction(barkod),
             number(QString("select count(*) %1 = '%2'").arg(items, barkod)) > 0);
    const int broj = bale->brBarkoda.toInt();
    QCOMPARE(inProductionCount(m_db->connection(), broj),
             int(number(QString("select count(*) %1 in (select BARKOD from TBALA_MG where BRBARKODA = %2)")
                            .arg(items)
                            .arg(broj))));
}

void TestPlantRules::traceBale_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("live row beside a deleted one") << 25;
    QTest::newRow("OBRISANO null") << 7;
    QTest::newRow("vacuumed, number shared") << 30;
    QTest::newRow("vacuumed and beside a deleted row") << 150;
    QTest::newRow("taken off its batch") << 13;
    QTest::newRow("item DELETED null") << 11;
    QTest::newRow("reclassified") << 40;
    QTest::newRow("never fed") << m_plant.shape.bales;
}

void TestPlantRules::traceBale()
{
    QFETCH(int, n);
    const qint64 live = plantdata::baleId(m_plant.shape, n);
    const QString barkod = baleBarcode(n);
    trace::TraceRules rules(m_db->connection());
    const Node tree = rules.baleTree(barkod);
    QCOMPARE(tree.id, live);

    QStringList batches;
    for (const Node *b : tree.all(NodeKind::Batch))
        batches << QString::number(b->id);
    batches.sort();
    QCOMPARE(batches, column(QString("select distinct s.IDZG from MG_STAV s where s.BARKOD = '%1' "
                                     "and coalesce(s.DELETED, 0) <> 1 order by 1")
                                 .arg(barkod)));
    const int vacuums = int(number(
        QString("select count(*) from OD_VAKUMIRANJE v join TBALA_MG b on b.ID = %1 "
                "join TSISTEMMAGACIN k on k.MAGACINID = b.KLASAID "
                "where v.BRBARKODA = b.BRBARKODA and coalesce(v.DELETED, 0) <> 1 and v.INT_KLASA = k.OZNAKA")
            .arg(live)));
    QCOMPARE(int(tree.all(NodeKind::Vacuum).size()), vacuums);
    const int reclass
        = int(number(QString("select count(*) from TBALA_REKLAS where BARKOD = '%1'").arg(barkod)));
    QCOMPARE(int(tree.all(NodeKind::Reclass).size()), reclass);
    QCOMPARE(tree.reclassified, reclass > 0);
}

// The input overview's sums equal a direct sum over the period's items and their bales' live rows.
void TestPlantRules::inputOverview_data()
{
    QTest::addColumn<int>("list");
    QTest::addColumn<QDate>("od");
    QTest::addColumn<QDate>("doDatuma");
    const QDate last = m_plant.shape.lastDay;
    const QDate month(last.year(), last.month(), 1);
    using inputoverview::List;
    const std::pair<const char *, List> lists[] = {{"per batch", List::PoBatchevima},
                                                   {"pivot", List::Pivot},
                                                   {"SAP", List::SapUlaz},
                                                   {"per grower", List::PoProizvodjacima}};
    for (const auto &[name, list] : lists) {
        QTest::addRow("%s, the year", name) << int(list) << m_plant.firstDay << last;
        QTest::addRow("%s, the last month", name) << int(list) << month << last;
    }
}

void TestPlantRules::inputOverview()
{
    QFETCH(int, list);
    QFETCH(QDate, od);
    QFETCH(QDate, doDatuma);
    const auto l = inputoverview::List(list);
    DataSet ds;
    inputoverview::defineList(ds, &m_db->connection(), l);
    inputoverview::reopen(ds, od, doDatuma);
    const inputoverview::Totals t = inputoverview::totals(ds);

    const bool sap = l == inputoverview::List::SapUlaz;
    // The bale's data: its live warehouse row (the item names it), or for the SAP report its
    // purchase row (bales without one are not in that report).
    const QString bale = sap ? "join TBALA m on m.BALAID = s.BALAID and coalesce(m.OBRISANO, 0) = 0 "
                             : "join TBALA_MG m on m.ID = s.IDBALAMG ";
    const QString from = QString("from MG_STAV s join MG_ZG z on z.ID = s.IDZG ") + bale
        + QString("where z.SIFRA_MAGACINA = 10 and z.SIFRA_DOKUMENTA = 6001 "
                  "and cast(z.DATUM_OBRADE as date) between '%1' and '%2'")
              .arg(od.toString(Qt::ISODate), doDatuma.toString(Qt::ISODate));
    const double bales = number("select sum(s.IZLAZ_KOL) " + from);
    QVERIFY(bales > 0);
    QCOMPARE(t.brojBala, bales);
    QVERIFY(std::abs(t.tezina - number("select sum(s.IZLAZ_KOL_ALT) " + from)) < 1e-6);
    QVERIFY(std::abs(t.netomasa - number("select sum(m.NETOMASA) " + from)) < 1e-6);
    if (l != inputoverview::List::PoProizvodjacima)
        QVERIFY(std::abs(t.ambalaza - number("select sum(m.AMBALAZA) / 1000 " + from)) < 1e-6);
}

namespace {

// The rows of a period's statement, every column as read; the statement's own order kept.
std::vector<std::vector<Value>> rowsOf(dbaccess::Connection &con, const QString &sql, const QDate &od,
                                       const QDate &doDatuma)
{
    dbaccess::Query q(con, sql);
    q.setParam("od_datuma", od);
    q.setParam("do_datuma", doDatuma);
    q.setParam("mg", 10);
    q.setParam("doc", 6001);
    q.open();
    std::vector<std::vector<Value>> rows;
    std::vector<Value> row;
    while (q.next()) {
        q.fetchRow(row);
        rows.push_back(row);
    }
    return rows;
}

// A row's columns other than the floating ones, as text: what sorts rows of equal statement order.
QString exactPart(const std::vector<Value> &row)
{
    QStringList out;
    for (const Value &v : row)
        out << (v.type() == dbaccess::Type::Double ? QString() : v.toString());
    return out.join('|');
}

} // namespace

// The per-batch list and the pivot's list summed per key before the names are joined give the rows
// the statement that grouped every joined line by the names gave: the same columns and values, the
// floating sums to their last digits, in the same order of batch and internal class.
void TestPlantRules::inputOverviewAsBefore_data()
{
    QTest::addColumn<bool>("perBale");
    QTest::addColumn<QDate>("od");
    QTest::addColumn<QDate>("doDatuma");
    const QDate last = m_plant.shape.lastDay;
    for (bool perBale : {false, true}) {
        const char *list = perBale ? "pivot" : "per batch";
        QTest::newRow(qPrintable(QString("%1, the year").arg(list))) << perBale << m_plant.firstDay << last;
        QTest::newRow(qPrintable(QString("%1, one day").arg(list))) << perBale << last << last;
    }
}

void TestPlantRules::inputOverviewAsBefore()
{
    QFETCH(bool, perBale);
    QFETCH(QDate, od);
    QFETCH(QDate, doDatuma);
    const auto list = perBale ? inputoverview::List::Pivot : inputoverview::List::PoBatchevima;
    auto now = rowsOf(m_db->connection(), inputoverview::sql(list), od, doDatuma);
    auto before = rowsOf(m_db->connection(), formeroverview::perBatchSql(perBale), od, doDatuma);
    QVERIFY(!before.empty());
    QCOMPARE(now.size(), before.size());
    // Ordered by batch number and internal class, as before.
    for (size_t r = 1; r < now.size(); ++r) {
        const int batch = now[r][0].toInt(), previous = now[r - 1][0].toInt();
        QVERIFY(batch > previous || (batch == previous && now[r][11].toString() >= now[r - 1][11].toString()));
    }
    // Rows of one batch and class come in no set order: compared sorted.
    auto byExact = [](const std::vector<Value> &a, const std::vector<Value> &b) {
        return exactPart(a) < exactPart(b);
    };
    std::stable_sort(now.begin(), now.end(), byExact);
    std::stable_sort(before.begin(), before.end(), byExact);
    for (size_t r = 0; r < now.size(); ++r) {
        QCOMPARE(now[r].size(), before[r].size());
        for (size_t c = 0; c < now[r].size(); ++c) {
            const Value &a = now[r][c], &b = before[r][c];
            QCOMPARE(int(a.type()), int(b.type()));
            if (a.type() == dbaccess::Type::Double)
                QVERIFY2(std::abs(a.toDouble() - b.toDouble()) <= 1e-9 * std::max(1.0, std::abs(b.toDouble())),
                         qPrintable(QString("row %1 column %2: %3 and %4").arg(r).arg(c).arg(a.toDouble(), 0, 'g', 17)
                                        .arg(b.toDouble(), 0, 'g', 17)));
            else
                QCOMPARE(a.toString(), b.toString());
        }
    }
}

// The output overview's cases, consumption and SAP report over the period's live (or deleted) cases.
void TestPlantRules::outputOverview_data()
{
    QTest::addColumn<QDate>("od");
    QTest::addColumn<QDate>("doDatuma");
    const QDate last = m_plant.shape.lastDay;
    QTest::newRow("the year") << m_plant.firstDay << last;
    QTest::newRow("the last month") << QDate(last.year(), last.month(), 1) << last;
}

void TestPlantRules::outputOverview()
{
    QFETCH(QDate, od);
    QFETCH(QDate, doDatuma);
    const QString period = QString("cast(g.DATUM_OBRADE as date) between '%1' and '%2'")
                               .arg(od.toString(Qt::ISODate), doDatuma.toString(Qt::ISODate));
    const QString live = "from OD_OBRADA_GP g where coalesce(g.DELETED, 0) = 0 and " + period;
    auto sum = [](DataSet &ds, const char *field) {
        double s = 0;
        for (int r = 0; r < ds.recordCount(); ++r)
            s += ds.value(r, field).toDouble();
        return s;
    };

    for (int obrisano : {0, 1}) {
        DataSet kutije;
        outputoverview::defineKutije(kutije, &m_db->connection());
        outputoverview::setPeriod(kutije, od, doDatuma);
        outputoverview::setObrisano(kutije, obrisano);
        kutije.open();
        const QString cases = obrisano ? "from OD_OBRADA_GP g where g.DELETED = 1 and " + period : live;
        QCOMPARE(double(kutije.recordCount()), number("select count(*) " + cases));
        QVERIFY(std::abs(sum(kutije, "NETO") - number("select sum(g.NETO) " + cases)) < 1e-6);
    }

    DataSet potrosnja;
    outputoverview::definePotrosnja(potrosnja, &m_db->connection());
    outputoverview::setPeriod(potrosnja, od, doDatuma);
    potrosnja.open();
    QCOMPARE(sum(potrosnja, "BROJ_BALA_FG"), number("select count(*) " + live));
    QVERIFY(std::abs(sum(potrosnja, "NETO_FG") - number("select sum(g.NETO) " + live)) < 1e-6);
    // The raw tobacco of every batch with a live case in the period, over all of the batch's lines.
    const QString batches = "from MG_STAV s where s.IDZG in (select g.IDZG " + live + ")";
    QCOMPARE(sum(potrosnja, "BROJ_BALA_SD"), number("select sum(s.IZLAZ_KOL) " + batches));
    QVERIFY(std::abs(sum(potrosnja, "BRUTO_SD") - number("select sum(s.IZLAZ_KOL_ALT) " + batches)) < 1e-6);

    DataSet sap;
    outputoverview::defineSapIzlaz(sap, &m_db->connection());
    outputoverview::setPeriod(sap, od, doDatuma);
    outputoverview::setObrisano(sap, 0);
    sap.open();
    QCOMPARE(sum(sap, "BROJ_BALA"), number("select count(*) " + live));
    // One line per grade, Mo-PI and SAP batch, whether the cases' flag is 0 or null.
    QCOMPARE(double(sap.recordCount()),
             number("select count(*) from (select distinct g.GRADE, g.MOPI, g.SAP_BATCH " + live + ")"));
    QVERIFY(std::abs(sum(sap, "BRUTO") - number("select sum(g.NETO + g.TARA) " + live)) < 1e-6);
}

// The next case numbers follow the live cases (DELETED 0 or null), a deleted case's replacement
// included, per crop and per grade within it.
void TestPlantRules::caseNumbers_data()
{
    QTest::addColumn<int>("crop");
    QTest::addColumn<QString>("grade");
    const int last = m_plant.shape.lastDay.year();
    for (int crop : {last - 1, last})
        for (const char *grade : {"VAL1", "VAL2"})
            QTest::addRow("%d %s", crop, grade) << crop << QString(grade);
}

void TestPlantRules::caseNumbers()
{
    QFETCH(int, crop);
    QFETCH(QString, grade);
    auto &con = m_db->connection();
    const QString live = QString("from OD_OBRADA_GP where coalesce(DELETED, 0) = 0 and CROP = %1").arg(crop);
    const double barkod = number("select max(BARKOD) " + live);
    QVERIFY(barkod > 0);
    QCOMPARE(double(nextCaseBarkod(con, Value(qint64(crop)))), barkod + 1);
    QCOMPARE(double(nextCaseNo(con, Value(grade), Value(qint64(crop)))),
             number("select max(CASE_NO) " + live + " and GRADE = '" + grade + "'") + 1);
}

// Reclassification takes a bale's old class from its live row, not from a deleted one beside it.
void TestPlantRules::reclassBale_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("deleted row before the live one") << 25;
    QTest::newRow("OBRISANO null") << 7;
    QTest::newRow("plain") << 2;
}

void TestPlantRules::reclassBale()
{
    QFETCH(int, n);
    const qint64 live = plantdata::baleId(m_plant.shape, n);
    const auto b = findReclassBale(m_db->connection(), baleBarcode(n));
    QVERIFY(b.has_value());
    QCOMPARE(b->id.toInt64(), live);
    QCOMPARE(b->klasaId.toInt64(),
             m_db->scalar(QString("select KLASAID from TBALA_MG where ID = %1").arg(live)).toInt64());
}

// The list of reclassified bales holds every reclassification of a live bale (OBRISANO 0 or null).
void TestPlantRules::reclassList()
{
    DataSet list;
    defineReclassList(list, &m_db->connection());
    list.open();
    const double want = number("select count(*) from TBALA_REKLAS r join TBALA_MG b on b.BARKOD = r.BARKOD "
                               "and coalesce(b.OBRISANO, 0) = 0");
    QVERIFY(want > 0);
    QCOMPARE(double(list.recordCount()), want);
}

// The case label's barcode 1 of every grade row with the active label set-up: rows of digits give a
// code that interleaved 2 of 5 draws whole (digits, even length); a row with letters in its codes (an
// older database's) is named in the warning the operator sees before the label goes out.
void TestPlantRules::labelCodes()
{
    DataSet grades;
    DataSet setup;
    defineGradeList(grades, &m_db->connection());
    defineLabelSetup(setup, &m_db->connection());
    grades.open();
    setup.open();
    QCOMPARE(double(setup.recordCount()), number("select count(*) from OD_ETIKETE_GP where AKTIVAN = 1"));
    QCOMPARE(setup.recordCount(), 1);
    const QString origin = setup.value(0, "BC_ORIGIN").toString();
    int lettered = 0;
    for (int r = 0; r < grades.recordCount(); ++r) {
        const QString b1 = barcode1(grades.value(r, "BC_TYPE").toString(), origin,
                                    grades.value(r, "BC_GRADE").toString(),
                                    grades.value(r, "BC_PACK_TYPE").toString(), Value(qint64(2026)), 200);
        const bool digits = std::all_of(b1.begin(), b1.end(), [](QChar c) { return c.isDigit(); });
        if (digits) {
            QVERIFY2(b1.size() % 2 == 0, qPrintable(b1));
            continue;
        }
        ++lettered;
        const QStringList w = labelWarnings({"BarCode1: Invalid character in data"}, b1, "3860000110");
        QCOMPARE(w.size(), 1);
        QVERIFY2(w[0].startsWith("Barkod 1 nije odštampan") && w[0].contains(b1), qPrintable(w[0]));
    }
    QCOMPARE(double(lettered),
             number("select count(*) from OD_LIST where BC_GRADE similar to '%[A-Z]%' "
                    "or BC_PACK_TYPE similar to '%[A-Z]%' or BC_TYPE similar to '%[A-Z]%'"));
}

QTEST_GUILESS_MAIN(TestPlantRules)
#include "test_plant_rules.moc"
