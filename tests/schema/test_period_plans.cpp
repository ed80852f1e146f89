// The statements that list a period, as the screens and rules run them, on a database shaped like a
// plant's: the engine's plan of each reads no table that grows with the plant's history from end to
// end, and a range written over a timestamp column gives the rows the date comparison it replaced
// gave, the last day's rows with a time of day among them.
#include "BaleEntryRules.h"
#include "BaleRules.h"
#include "BatchRules.h"
#include "CaseReviewRules.h"
#include "CaseRules.h"
#include "ControlChartRules.h"
#include "HearsonRules.h"
#include "InputOverviewRules.h"
#include "IntakeRules.h"
#include "LabReportRules.h"
#include "LabRules.h"
#include "LineViewRules.h"
#include "OutputOverviewRules.h"
#include "RecipeRules.h"
#include "TpIntakeRules.h"
#include "TraceRules.h"
#include "plantdata.h"
#include "testsupport.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

using dataset::DataSet;
using dbaccess::Query;
using dbaccess::Value;

namespace {

// Tables a plant adds rows to every day; the lists and set-up tables stay small.
const QStringList kGrowingTables = {
    "OD_OBRADA_GP", "TBALA_MG", "TBALA", "MG_STAV", "MG_ZG", "OD_OBRADA_TP", "OD_VAKUMIRANJE",
    "TBALA_REKLAS", "OD_PROCESSING", "OD_LAB_MERENJA", "OD_HEARSON", "OD_HEARSON_STAVKE", "OD_BLEND",
    "OD_BLEND_STAVKE", "OD_OBRADA_STO",
};

// The name tags the statement's row in both data-driven tests, so it has to tell one statement
// from another in a failure report; the text keeps its named parameters unset.
struct Statement
{
    QString name;
    QString sql;
};

// The statement a list defines.
QString sqlOf(const std::function<void(DataSet &)> &define)
{
    // The data set lives only for this call: the define function fills it, its text is taken and
    // nothing is opened. A define function that needs the connection gets it through the lambda's
    // capture.
    DataSet ds;
    define(ds);
    return ds.sql();
}

// Every statement over a period that a screen or a rule runs, taken from where they run it.
std::vector<Statement> periodStatements(dbaccess::Connection *con)
{
    std::vector<Statement> out;
    // Numbers a module's list from 1, so the second statement of the trace becomes "trace 2" and a
    // failure points to its place in that list.
    auto add = [&](const QString &prefix, const QStringList &list) {
        for (int i = 0; i < list.size(); ++i)
            out.push_back({QString("%1 %2").arg(prefix).arg(i + 1), list[i]});
    };
    add("input overview", inputoverview::periodStatements());
    add("output overview", outputoverview::periodStatements());
    add("trace", trace::periodStatements());
    add("control chart", controlchart::periodStatements());
    add("line view", lineview::periodStatements());
    out.push_back({"case list", sqlOf([&](DataSet &d) { defineCaseList(d, con); })});
    out.push_back({"case review", sqlOf([&](DataSet &d) { defineCaseReview(d, con); })});
    out.push_back({"intake overview", sqlOf([&](DataSet &d) { defineIntakeOverview(d, con); })});
    out.push_back({"batch overview", sqlOf([&](DataSet &d) { defineBatchOverview(d, con); })});
    out.push_back({"tp overview", sqlOf([&](DataSet &d) { defineTpOverview(d, con); })});
    out.push_back({"vacuum list", sqlOf([&](DataSet &d) { defineVacuumList(d, con); })});
    out.push_back({"bale entry overview", sqlOf([&](DataSet &d) { defineOverview(d, con); })});
    out.push_back({"lab overview", lab::kOverviewSql});
    out.push_back({"lab stem report", lab::kStemReportSql});
    out.push_back({"lab degradation report", lab::kDegradationReportSql});
    out.push_back({"lab foreign matter", lab::kForeignMatterSql});
    out.push_back({"hearson list", hearson::kZaglavljeSql});
    out.push_back({"hearson report", hearson::kIzvestajSql});
    out.push_back({"hearson deviation", hearson::kDevijacijaSql});
    out.push_back({"recipe list", recipe::kRecipeListSql});
    return out;
}

// The growing tables the plan reads from end to end (the detailed plan names each table it reads).
QStringList fullScans(const QString &plan)
{
    // Matches a table, its alias if there is one, and then the words Full Scan directly after, as
    // in: Table "TBALA_MG" as "B" Full Scan. A table reached through an index has other words in
    // that place and does not match.
    static const QRegularExpression scan(
        QStringLiteral("Table \"([A-Z0-9_$]+)\"(?: as \"[^\"]*\")*\\s+Full Scan"));
    QStringList out;
    for (auto it = scan.globalMatch(plan); it.hasNext();) {
        const QString table = it.next().captured(1);
        // A full scan of a list or set-up table is accepted, so only names in kGrowingTables
        // count. A table scanned twice in one plan is listed twice.
        if (kGrowingTables.contains(table))
            out << table;
    }
    return out;
}

// The date comparison a range over a timestamp column replaced.
QString dateForm(QString sql)
{
    // The back reference makes both bounds stand on the same column. Thus "g.DATUM >= cast(:OD as
    // date) and g.DATUM < dateadd(1 day to cast(:DO as date))" turns into "cast(g.DATUM as date)
    // between :OD and :DO". The match is case-sensitive and strict about spacing, and a column
    // name with a digit in it is not matched whole.
    static const QRegularExpression range(
        QStringLiteral("([A-Za-z_.]+) >= cast\\(:(\\w+) as date\\)\\s+and \\1 "
                       "< dateadd\\(1 day to cast\\(:(\\w+) as date\\)\\)"));
    // Replaces every such range in the text; a statement without one comes back unchanged, which
    // sameRows_data uses to tell the two kinds apart.
    return sql.replace(range, "cast(\\1 as date) between :\\2 and :\\3");
}

// Runs a query whose parameters are already set and gives each row as one line of text. Duplicate
// rows are kept, so a row returned once too often still shows as a difference.
QStringList rowsOf(Query &q)
{
    QStringList rows;
    q.open();
    while (q.next()) {
        QStringList row;
        for (int c = 0; c < q.columnCount(); ++c)
            row << q.value(c).toString();
        rows << row.join('|');
    }
    q.close();
    // The two forms of a statement may be run by different plans and return rows in different
    // order; sorting leaves only the content to compare.
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

// Qt Test calls initTestCase once, then each _data function before the test it feeds, and
// cleanupTestCase last. All of them share the one database built at the start, and the tests only
// read it, so they do not depend on each other's order.
class TestPeriodPlans : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void plans_data();
    void plans();
    void sameRows_data();
    void sameRows();

private:
    std::unique_ptr<testsupport::TestDb> m_db;
    plantdata::Plant m_plant;
    QDate m_day; // the day whose first and last moments and the next day's first hold rows
};

void TestPeriodPlans::initTestCase()
{
    m_db = std::make_unique<testsupport::TestDb>();
    dbaccess::Connection &con = m_db->connection();
    m_plant = plantdata::fill(con);
    // Forty days back, the next day and the rows moved to it still lie before the end of the
    // filled period.
    m_day = m_plant.shape.lastDay.addDays(-40);
    const QString d = m_day.toString(Qt::ISODate);
    const QString next = m_day.addDays(1).toString(Qt::ISODate);
    // The edges of a day: its first moment and one just before midnight belong to it, the next
    // midnight does not. An upper bound of "<= the day" would lose the second moment, and "<= the
    // next day" would wrongly take in the third.
    const QStringList moments = {d + " 00:00:00", d + " 23:59:59.9990", next + " 00:00:00"};

    // Three of each kind of row moved to the moments: live cases, batches with their lines, bales of
    // a picking sub-grade.
    auto ids = [&](const QString &sql) {
        QList<qint64> out;
        Query q(con, sql);
        q.open();
        while (q.next())
            out << q.value(0).toInt64();
        return out;
    };
    const QList<qint64> cases = ids("select first 3 ID from OD_OBRADA_GP where coalesce(DELETED, 0) = 0 "
                                    "order by ID");
    // A batch without lines is passed over, since a list that joins the lines would not show it
    // and the boundary would go untested.
    const QList<qint64> batches = ids("select first 3 z.ID from MG_ZG z where SIFRA_DOKUMENTA = 6001 "
                                      "and exists (select 1 from MG_STAV s where s.IDZG = z.ID) order by ID");
    const QList<qint64> bales = ids("select first 3 ID from TBALA_MG where PODSORTAID = 100 "
                                    "and coalesce(OBRISANO, 0) = 0 order by ID");
    // The loop below indexes all three lists up to 2, so a shortage must stop here; a failure in
    // initTestCase also keeps the tests from running.
    QCOMPARE(cases.size(), 3);
    QCOMPARE(batches.size(), 3);
    QCOMPARE(bales.size(), 3);
    // The first row of each kind gets the day's start, the second its end, the third the next
    // midnight. A case gets the moment in both of its date columns, so the edge is met whichever
    // one a statement filters on.
    for (int i = 0; i < 3; ++i) {
        const QString t = "'" + moments[i] + "'";
        m_db->exec(QString("update OD_OBRADA_GP set DATUM = %1, DATUM_OBRADE = %1 where ID = %2")
                       .arg(t).arg(cases[i]));
        m_db->exec(QString("update MG_ZG set DATUM_OBRADE = %1 where ID = %2").arg(t).arg(batches[i]));
        m_db->exec(QString("update TBALA_MG set DATUM_PRIJEMA = %1 where ID = %2").arg(t).arg(bales[i]));
    }

    // A year of the laboratory: three oven tests a day of twelve trays each, sixty records a day
    // over the six kinds, five items on each record.
    const QString first = m_plant.firstDay.toString(Qt::ISODate);
    // Integer division spreads the tests over the days: i = 0, 1, 2 fall on the first day, i = 3
    // on the second. Tray IDs run on without overlap, so the test with i = 1 has ID 2 and trays 13
    // to 24.
    m_db->exec(QString("execute block as declare i integer = 0; declare j integer; begin "
                       "while (i < 3 * %1) do begin "
                       "insert into OD_HEARSON (ID, ID_VRSTE_MER, DATUM, MERENJE_START, IDSMENE) values "
                       "(:i + 1, mod(:i, 2) + 1, dateadd(:i / 3 day to date '%2'), "
                       "dateadd(:i / 3 day to timestamp '%2 07:00:00'), 'I'); "
                       "j = 0; while (j < 12) do begin "
                       "insert into OD_HEARSON_STAVKE (ID, IDZ, BROJ_TACNE, VLAGA_H, VLAGA_M, GRADE, IDBLENDA, "
                       "IDSMENE) values (:i * 12 + :j + 1, :i + 1, :j + 1, 11.5 + mod(:j, 5) * 0.25, "
                       "11.4 + mod(:j, 4) * 0.25, iif(mod(:j, 2) = 0, 'VAL1', 'VAL2'), 1, 'I'); "
                       "j = j + 1; end i = i + 1; end end")
                   .arg(m_plant.shape.days)
                   .arg(first));
    // The same scheme with 60 records a day: i = 61 is record 62, on the second day, of kind 2,
    // with items 306 to 310. Barcodes repeat after 3000 records, so one barcode comes back every
    // 50 days, and every 29th record has status D.
    m_db->exec(QString("execute block as declare i integer = 0; declare j integer; begin "
                       "while (i < 60 * %1) do begin "
                       "insert into OD_PROCESSING (ID, VRSTA_TRANSAKCIJE, DATUM, VREME, IDGRADE, IDLIST, IDSMENE, "
                       "IDBLEND, BARKOD, VLAGA, NICOTIN, SUGAR, STATUS) values (:i + 1, mod(:i, 6) + 1, "
                       "dateadd(:i / 60 day to date '%2'), time '06:00:00', 'G1', iif(mod(:i, 2) = 0, "
                       "'VAL1', 'VAL2'), 'I', 1, 'BN' || lpad(mod(:i, 3000), 7, '0'), 12.1, 2.5, 11, "
                       "iif(mod(:i, 29) = 0, 'D', 'N')); "
                       "j = 0; while (j < 5) do begin "
                       "insert into OD_LAB_MERENJA (ID, IDPROCESA, PARAMETAR1, KOLICINA, PROCENAT) values "
                       "(:i * 5 + :j + 1, :i + 1, 'RS' || (:j + 1), 10 + :j, 2 + :j); "
                       "j = j + 1; end i = i + 1; end end")
                   .arg(m_plant.shape.days)
                   .arg(first));
    // Firebird does not refresh an index's stored selectivity as rows are inserted or updated, and
    // its optimizer chooses by that figure. This must come after the rows above, or the plans
    // would be judged on outdated statistics.
    for (const char *ix : {"IX_TBALA_MG_DATUM_PRIJEMA", "IX_OD_HEARSON_DATUM", "IX_OD_HEARSON_STAVKE_IDZ",
                           "IX_OD_PROCESSING_DATUM", "IX_OD_PROCESSING_IDLIST", "IX_OD_PROCESSING_BARKOD",
                           "IX_OD_LAB_MERENJA_IDPROCESA"})
        m_db->exec(QString("set statistics index %1").arg(ix));
}

void TestPeriodPlans::cleanupTestCase()
{
    m_db.reset();
}

void TestPeriodPlans::plans_data()
{
    QTest::addColumn<QString>("sql");
    for (const Statement &s : periodStatements(&m_db->connection()))
        QTest::newRow(qPrintable(s.name)) << s.sql;
}

void TestPeriodPlans::plans()
{
    QFETCH(QString, sql);
    Query q(m_db->connection(), sql);
    // The plan is taken without setting parameters or opening the query, so this test needs no
    // values for them.
    const QString plan = q.plan(true);
    // An empty plan would hold no full scan and let the test pass without having checked anything.
    QVERIFY2(!plan.isEmpty(), qPrintable(sql));
    const QStringList scans = fullScans(plan);
    QVERIFY2(scans.isEmpty(), qPrintable(QString("full scan of %1 in\n%2\n%3").arg(scans.join(", "), sql, plan)));
}

void TestPeriodPlans::sameRows_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QDate>("od");
    QTest::addColumn<QDate>("doDatuma");
    int ranges = 0;
    for (const Statement &s : periodStatements(&m_db->connection())) {
        // Without a range both forms would be the same text, and comparing them would prove
        // nothing.
        if (dateForm(s.sql) == s.sql)
            continue;
        ++ranges;
        // The three periods put the moved rows on either side of the bounds: the day alone takes
        // the first two moments, the next day alone takes the third, and the week covers seven
        // days, from six days before through the day itself.
        QTest::newRow(qPrintable(s.name + ", the day")) << s.sql << m_day << m_day;
        QTest::newRow(qPrintable(s.name + ", the next day")) << s.sql << m_day.addDays(1) << m_day.addDays(1);
        QTest::newRow(qPrintable(s.name + ", a week to the day"))
            << s.sql << m_day.addDays(-6) << m_day;
    }
    // The case list, the bale entry overview, both overviews' lists.
    QVERIFY(ranges >= 9);
}

void TestPeriodPlans::sameRows()
{
    QFETCH(QString, sql);
    QFETCH(QDate, od);
    QFETCH(QDate, doDatuma);
    const QString old = dateForm(sql);
    Query now(m_db->connection(), sql);
    Query before(m_db->connection(), old);
    for (Query *q : {&now, &before}) {
        // One set of values serves every statement, and each query takes only the names it has. A
        // statement with a new parameter fails by that name until a value is added here.
        const QHash<QString, Value> params = {
            {"OD_DATUMA", od}, {"DO_DATUMA", doDatuma}, {"MG", 10}, {"DOC", 6001},
            {"PODSORTA", 100}, {"OBRISANO", 0}};
        for (const QString &name : q->paramNames()) {
            QVERIFY2(params.contains(name), qPrintable(name));
            q->setParam(name, params.value(name));
        }
    }
    const QStringList rowsNow = rowsOf(now);
    const QStringList rowsBefore = rowsOf(before);
    // Two empty results would be equal, so each statement must find at least one row in each of
    // its periods for the comparison to mean something.
    QVERIFY2(!rowsBefore.isEmpty(), qPrintable(old));
    QCOMPARE(rowsNow.size(), rowsBefore.size());
    QCOMPARE(rowsNow, rowsBefore);
}

QTEST_GUILESS_MAIN(TestPeriodPlans)
#include "test_period_plans.moc"
