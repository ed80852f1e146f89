// The overview of raw tobacco taken into processing, offscreen on a copy of the demo database with the
// batches and bales below: the value's rounding, the four lists of a period (which bales count where),
// their footers, the pivot's totals, "Excel" per tab read back with openpyxl, and "Kopiraj".
#include "InputOverviewRules.h"
#include "OD_DM.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_glavna.h"
#include "OD_izv_ulaza_u_obradu.h"
#include "PeriodFilter.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"
#include "widgets/format.h"
#include "widgets/pivotgrid.h"
#include "VeskScreens.h"

#include <QAction>
#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using dataset::DataSet;
using dbaccess::Decimal;
using dbaccess::Value;
using testsupport::ProgramFixture;

namespace {

const QDate kOd(2025, 3, 1);
const QDate kDo(2025, 3, 31);

// Recipe 70 of designation 70 ("OZ-70"). Batches as batch opening writes them (warehouse 10, document
// 6001): 700 (number 1) on 10 March, 701 (number 2) late on the period's last day, 702 (number 3) just
// after it; 703 is a receipt of warehouse 11 in the period. Classes (demo): 100 "I klasa" 3.2, 101
// "II klasa" 2.6, 102 "III klasa" 1.9; sub-grades 100 (Srbija), 101 (Makedonija); 190 has an origin
// that does not exist, 191 and class 199 do not exist. Grower 999 does not exist.
const char *kFixture[] = {
    "insert into OD_OZNAKA_BLENDA (ID, OZNAKA_BLENDA, OPIS) values (70, 'OZ-70', 'Oznaka 70')",
    "insert into OD_BLEND (ID, OPIS, BATCH_NO, ORDER_NO, AKTIVAN, IDBLENDA, UKUPNO_BALA, DATUM) "
    "values (70, 'B-70', 'SAP70', 'ORD70', 1, 70, 40, '2025-02-20')",
    "insert into TSISTEMPODSORTA (PODSORTAID, PODSORTA, SORTAID, POREKLOID) "
    "values (190, 'Bez porekla', 1, 99)",
};

// A batch header as batch opening writes it.
QString batchSql(int id, int mg, int doc, int broj, const QString &opis, const QString &od,
                 const QString &obrade)
{
    return QString("insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, "
                   "IDBLEND, BROJ_BATCHA, BATCH_NO, STATUS, OPIS, DATUM_OD, DATUM_OBRADE) values "
                   "(%1, 0, %2, %3, 70, 70, %4, '%4', 40, '%5', '%6', '%7')")
        .arg(id)
        .arg(doc)
        .arg(mg)
        .arg(broj)
        .arg(opis, od, obrade);
}

const QString kBatches[] = {
    batchSql(700, 10, 6001, 1, "Batch 1", "2025-03-10 06:00:00", "2025-03-10 08:00:00"),
    batchSql(701, 10, 6001, 2, "Batch 2", "2025-03-31 06:00:00", "2025-03-31 23:30:00"),
    batchSql(702, 10, 6001, 3, "Batch 3", "2025-04-01 00:10:00", "2025-04-01 00:10:00"),
    batchSql(703, 11, 6002, 4, "Prijem", "2025-03-12 06:00:00", "2025-03-12 08:00:00"),
};

struct Bale
{
    int id;
    int batch;        // MG_ZG
    const char *kod;  // internal class of the line
    const char *tezina;
    int grower;
    // The warehouse row: 1 live, 2 deleted, 0 none; class, sub-grade, packaging in grams, net at purchase.
    int mg;
    int klasa;
    int podsorta;
    double ambalaza;
    double neto;
    // The purchase side's row: 1 live, 2 deleted; class; packaging in grams.
    int tb;
    int tbKlasa;
    int tbAmbalaza;
};

const Bale kBales[] = {
    {7001, 700, "L11", "52.1234", 3, 1, 100, 100, 1500, 50, 1, 100, 1500},
    {7002, 700, "L11", "41.5", 3, 1, 100, 100, 1000, 40, 1, 100, 1000},
    {7003, 700, "X21", "30.25", 6, 1, 101, 101, 1200, 28, 1, 101, 1200},
    {7004, 700, "L11", "33", 3, 2, 100, 100, 1200, 31, 1, 100, 1200},  // warehouse row deleted
    {7005, 700, "L11", "34", 3, 0, 100, 100, 1200, 32, 1, 100, 1200},  // no warehouse row
    {7006, 700, "L11", "35", 3, 1, 199, 100, 1200, 33, 1, 199, 1200},  // no class row
    {7007, 700, "L11", "36", 3, 1, 100, 190, 1200, 34, 1, 100, 1200},  // no origin row
    {7008, 700, "L11", "37", 3, 1, 100, 191, 1200, 35, 1, 100, 1200},  // no sub-grade row
    {7009, 701, "L11", "45", 6, 1, 100, 100, 1200, 43, 1, 100, 1200},  // the period's last evening
    {7010, 702, "L11", "38", 6, 1, 100, 100, 1200, 36, 1, 100, 1200},  // after the period
    {7011, 703, "L11", "39", 6, 1, 100, 100, 1200, 37, 1, 100, 1200},  // another warehouse
    {7012, 700, "L12", "20", 3, 1, 100, 100, 1200, 18, 2, 100, 1200},  // purchase row deleted
    {7013, 700, "M31", "10", 999, 1, 102, 100, 1200, 9, 1, 102, 1200}, // no grower row
};

// The batch line as the RS1 scale writes it: one bale, its weight, its internal class, bale and grower.
QString itemSql(const Bale &b)
{
    return QString("insert into MG_STAV (ID, IDZG, MAGACIN_STAV, ULAZ_KOL, IZLAZ_KOL, ULAZ_KOL_ALT, "
                   "IZLAZ_KOL_ALT, KOD, BALAID, IDBALAMG, BARKOD, KOOPERANTID, STATUS, DELETED, "
                   "DATUM_OBRADE, VREME) values (%1, %2, 10, 0, 1, 0, %3, '%4', %5, %1, 'T%1', %6, 40, 0, "
                   "'2025-03-10', '2025-03-10 08:00')")
        .arg(b.id)
        .arg(b.batch)
        .arg(b.tezina, b.kod)
        .arg(100000 + b.id)
        .arg(b.grower);
}

QString warehouseBaleSql(const Bale &b)
{
    return QString("insert into TBALA_MG (ID, BALAID, BARKOD, BRBARKODA, SORTAID, PODSORTAID, KLASA, "
                   "KLASAID, AMBALAZA, NETOMASA, KOOPERANTID, OBRISANO, BLOKADA) values (%1, %2, 'T%1', %1, "
                   "1, %3, %4, 1, %5, %6, %7, %8, 0)")
        .arg(b.id)
        .arg(100000 + b.id)
        .arg(b.podsorta)
        .arg(b.klasa)
        .arg(b.ambalaza)
        .arg(b.neto)
        .arg(b.grower)
        .arg(b.mg == 2 ? 1 : 0);
}

QString purchaseBaleSql(const Bale &b)
{
    return QString("insert into TBALA (ID, BALAID, BARKOD, BRBARKODA, SORTAID, PODSORTAID, KLASA, KLASAID, "
                   "AMBALAZA, NETOMASA, KOOPERANTID, OBRISANO) values (%1, %2, 'T%1', %1, 1, %3, %4, 1, %5, "
                   "%6, %7, %8)")
        .arg(b.id + 900000)
        .arg(100000 + b.id)
        .arg(b.podsorta)
        .arg(b.tbKlasa)
        .arg(b.tbAmbalaza)
        .arg(b.neto)
        .arg(b.grower)
        .arg(b.tb == 2 ? 1 : 0);
}

QString num(const Value &v, int decimals = 4)
{
    return QString::number(v.toDouble(), 'f', decimals);
}

// The rows of a list as "field|field|...", numbers with four decimals.
QStringList rowsOf(DataSet &ds, const QStringList &fields)
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r) {
        QStringList cells;
        for (const QString &f : fields) {
            const Value v = ds.value(r, f);
            const bool number = v.type() == dbaccess::Type::Decimal || v.type() == dbaccess::Type::Double;
            cells << (number ? num(v) : v.toString());
        }
        out << cells.join('|');
    }
    return out;
}

double footer(widgets::DataGrid *grid, const QString &field, QString *mask = nullptr)
{
    double v = std::nan("");
    QString m;
    grid->footerNumber(field, 0, &v, &m);
    if (mask)
        *mask = m;
    return v;
}

// Prints every cell of the first sheet as text (empty for none).
const char *kReader = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps([["" if c.value is None else str(c.value) for c in row] for row in ws.iter_rows()]))
)";

QJsonArray readWorkbook(const QString &path)
{
    // The Debian interpreter has python3-openpyxl; another python3 first on PATH may not.
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    QProcess p;
    p.start(python, {"-c", kReader, path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("%s", p.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

QStringList rowTexts(const QJsonArray &rows, int r)
{
    QStringList out;
    for (const QJsonValue &v : rows[r].toArray())
        out << v.toString();
    return out;
}

} // namespace

class TestInputOverview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();

    void vrednost_data();
    void vrednost();
    void listsOfThePeriod();
    void valueBeyondTheRange();
    void reversedPeriodGivesEmptyTabs();
    void pivotTotals();
    void pivotFetchCancelled();
    void excelPerTab_data();
    void excelPerTab();
    void htmlAndTxtDoNothing();
    void kopirajPerTab();
    void openedFromTheMenu();
    void menuOnEveryTab();
    void groupSums();
    void exportCancelled_data();
    void exportCancelled();

private:
    TfmObradaPregledUlaza *screen();
    // Clicks the tab, sets its period and clicks its "Pregled"; waits for the whole list.
    void pregled(int tab, const QDate &od = kOd, const QDate &doDatuma = kDo);
    PeriodFilter *periodOf(int tab) const;
    DataSet &listOf(int tab) const;
    void trigger(const char *action);

    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
    QPointer<TfmObradaPregledUlaza> m_screen;
};

void TestInputOverview::init()
{
    testsupport::startScreenTest(m_ui, m_fx);
    for (const char *sql : kFixture)
        m_fx->db().exec(sql);
    for (const QString &sql : kBatches)
        m_fx->db().exec(sql);
    for (const Bale &b : kBales) {
        m_fx->db().exec(itemSql(b));
        if (b.mg)
            m_fx->db().exec(warehouseBaleSql(b));
        m_fx->db().exec(purchaseBaleSql(b));
    }
}

void TestInputOverview::cleanup()
{
    delete m_screen;
    testsupport::finishScreenTest(m_ui, m_fx);
}

TfmObradaPregledUlaza *TestInputOverview::screen()
{
    m_screen = createForm<TfmObradaPregledUlaza>(fmGlavna);
    m_screen->resize(1200, 800);
    m_screen->show();
    if (!QTest::qWaitForWindowActive(m_screen))
        qWarning("the screen did not become active");
    return m_screen;
}

PeriodFilter *TestInputOverview::periodOf(int tab) const
{
    PeriodFilter *p[] = {m_screen->period1, m_screen->period2, m_screen->period3, m_screen->period4};
    return p[tab];
}

DataSet &TestInputOverview::listOf(int tab) const
{
    DataSet *l[] = {&m_screen->cdsPoBatchevima, &m_screen->cdsPivot, &m_screen->cdsSapUlaz,
                    &m_screen->cdsPoProizvodjacima};
    return *l[tab];
}

void TestInputOverview::pregled(int tab, const QDate &od, const QDate &doDatuma)
{
    QTabBar *bar = m_screen->pcGlavni->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
    QCOMPARE(m_screen->pcGlavni->currentIndex(), tab);
    periodOf(tab)->setPeriod(od, doDatuma);
    QTest::mouseClick(periodOf(tab)->pregled(), Qt::LeftButton);
    QVERIFY(listOf(tab).isActive());
    QTRY_VERIFY(!listOf(tab).isFetching());
}

void TestInputOverview::trigger(const char *action)
{
    QAction *a = m_screen->pmIzvoz->item(action);
    QVERIFY(a);
    a->trigger();
}

void TestInputOverview::vrednost_data()
{
    QTest::addColumn<QString>("tezina");
    QTest::addColumn<QString>("cena");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "93.6234" << "3.2000" << "299.59";
    QTest::newRow("half a para up") << "1.0050" << "1.0000" << "1.01";
    QTest::newRow("below half") << "0.0049" << "1.0000" << "0.00";
    // 0.004975 is kept as 0.0050 before it goes to two decimals.
    QTest::newRow("four decimals first") << "0.0995" << "0.0500" << "0.01";
    QTest::newRow("eight decimals of product") << "12.3456" << "7.8912" << "97.42";
    QTest::newRow("negative, away from zero") << "-2.5000" << "0.0030" << "-0.01";
    QTest::newRow("no price") << "52.1234" << "" << "0.00";
    QTest::newRow("no weight") << "" << "3.2000" << "0.00";
    QTest::newRow("beyond 64 bits before rounding") << "99999999.9999" << "9999.9999" << "999999989999.00";
    QTest::newRow("negative half a para, away from zero") << "-1.0050" << "1.0000" << "-1.01";
    // -0.004950 is a tie at four decimals: -0.0050 first, so -0.01 (not -0.00).
    QTest::newRow("negative tie at four decimals") << "-0.0099" << "0.5000" << "-0.01";
    // A four-decimal number in 64 bits ends at 922337203685477.5807.
    QTest::newRow("the largest value") << "92233720368.5477" << "10000.0000" << "922337203685477.00";
    // Beyond it no value (empty), rather than one wrapped around.
    QTest::newRow("beyond the range: none") << "92233720368.5478" << "10000.0000" << "";
    QTest::newRow("beyond the range, negative: none") << "-99999999999.9999" << "99999.0000" << "";
}

void TestInputOverview::vrednost()
{
    QFETCH(QString, tezina);
    QFETCH(QString, cena);
    QFETCH(QString, expected);
    auto value = [](const QString &s) { return s.isEmpty() ? Value() : Value(Decimal::fromString(s, 4)); };
    const std::optional<Decimal> v = inputoverview::vrednost(value(tezina), value(cena));
    QCOMPARE(v.has_value(), !expected.isEmpty());
    if (!v)
        return;
    QCOMPARE(v->scale, 2);
    QCOMPARE(v->toString(), expected);
}

void TestInputOverview::listsOfThePeriod()
{
    auto *f = screen();
    QCOMPARE(f->windowTitle(), QString("Izvestaji ulaza sirovog duvana u obradu"));
    // Every tab starts on the current month.
    for (int tab = 0; tab < 4; ++tab) {
        QCOMPARE(periodOf(tab)->od().day(), 1);
        QCOMPARE(periodOf(tab)->doDatuma(), periodOf(tab)->od().addMonths(1).addDays(-1));
    }

    // Per batch: only bales whose warehouse row is live and has class, sub-grade and origin rows; the
    // last evening of the period counts, the next day and another warehouse do not.
    pregled(0);
    const QStringList fields{"BROJ_BATCHA", "KOD", "BROJ_BALA", "TEZINA", "AMBALAZA", "NETOMASA",
                             "neto_tezina", "vrednost"};
    QCOMPARE(rowsOf(f->cdsPoBatchevima, fields),
             (QStringList{"1|L11|2.0000|93.6234|2.5000|90.0000|91.1234|299.5900",
                          "1|L12|1.0000|20.0000|1.2000|18.0000|18.8000|64.0000",
                          "1|M31|1.0000|10.0000|1.2000|9.0000|8.8000|19.0000",
                          "1|X21|1.0000|30.2500|1.2000|28.0000|29.0500|78.6500",
                          "2|L11|1.0000|45.0000|1.2000|43.0000|43.8000|144.0000"}));
    QCOMPARE(f->cdsPoBatchevima.value(0, "BLEND").toString(), QString("B-70"));
    QCOMPARE(f->cdsPoBatchevima.value(0, "POREKLO").toString(), QString("Srbija"));
    QCOMPARE(f->cxGridBatch->visibleCaptions(),
             (QStringList{"Datum rada", "Oznaka blenda", "Broj batch-a", "Ext. klasa",
                          "Tezina ambalaze (kg)", "Neto masa kod otkupa  (kg)", "Int.klasa", "Broj bala",
                          "Neto izmerena tezina (kg)", "Bruto izmerena tezina (kg)", "Ukupno bala u blendu",
                          "Podsorta", "Poreklo", "Opis"}));
    // The blend pale green, the internal class pale pink.
    const widgets::DataSetModel *model = f->cxGridBatch->model();
    QCOMPARE(model->data(model->index(0, 1), Qt::BackgroundRole).value<QBrush>().color(),
             inputoverview::kPaleGreen);
    QCOMPARE(model->data(model->index(0, 6), Qt::BackgroundRole).value<QBrush>().color(),
             inputoverview::kPalePink);
    QVERIFY(!model->data(model->index(0, 0), Qt::BackgroundRole).isValid());
    // The footer sums what the list's own totals give, with the footer's masks.
    const inputoverview::Totals t1 = inputoverview::totals(f->cdsPoBatchevima);
    QCOMPARE(t1.vrednost.toString(), QString("605.24"));
    QCOMPARE(t1.bezVrednosti, 0);
    QString mask;
    QTRY_COMPARE(footer(f->cxGridBatch, "BROJ_BALA", &mask), 6.0);
    QCOMPARE(mask, QString("###,###,#0"));
    QCOMPARE(footer(f->cxGridBatch, "TEZINA", &mask), t1.tezina);
    QCOMPARE(mask, QString("###,###,##0.00"));
    QVERIFY(std::abs(t1.tezina - 198.8734) < 1e-9);
    QVERIFY(std::abs(footer(f->cxGridBatch, "neto_tezina") - 191.5734) < 1e-9);
    QCOMPARE(footer(f->cxGridBatch, "NETOMASA"), 188.0);
    QVERIFY(std::abs(footer(f->cxGridBatch, "vrednost") - 605.24) < 1e-9);
    QVERIFY(std::isnan(footer(f->cxGridBatch, "AMBALAZA"))); // summed in the groups only

    // SAP report: the purchase side's live rows, packaging in kilograms, per class.
    pregled(2);
    QCOMPARE(rowsOf(f->cdsSapUlaz, {"OZNAKA_BLENDA", "KLASA", "SAP_MATNUM", "BROJ_BALA", "TEZINA",
                                    "AMBALAZA", "neto_tezina", "NETOMASA", "vrednost"}),
             (QStringList{"OZ-70|I klasa|100001|7.0000|278.6234|8.5000|270.1234|265.0000|891.5900",
                          "OZ-70|II klasa|100002|1.0000|30.2500|1.2000|29.0500|28.0000|78.6500",
                          "OZ-70|III klasa|100003|1.0000|10.0000|1.2000|8.8000|9.0000|19.0000"}));
    const inputoverview::Totals t3 = inputoverview::totals(f->cdsSapUlaz);
    QCOMPARE(t3.vrednost.toString(), QString("989.24"));
    QVERIFY(std::abs(t3.ambalaza - 10.9) < 1e-9);
    QTRY_COMPARE(footer(f->cxGridSap, "BROJ_BALA"), 9.0);
    QVERIFY(std::abs(footer(f->cxGridSap, "TEZINA") - 318.8734) < 1e-9);
    QVERIFY(std::abs(footer(f->cxGridSap, "AMBALAZA") - 10.9) < 1e-9);
    QVERIFY(std::abs(footer(f->cxGridSap, "neto_tezina") - 307.9734) < 1e-9);
    QCOMPARE(footer(f->cxGridSap, "NETOMASA"), 302.0);
    QVERIFY(std::abs(footer(f->cxGridSap, "vrednost") - 989.24) < 1e-9);

    // Per grower: the warehouse row by its ID, and only growers that exist.
    pregled(3);
    QCOMPARE(rowsOf(f->cdsPoProizvodjacima, {"BROJ_BATCHA", "KOD", "KOOPERANTID", "KOMITENT",
                                             "OZNAKA_BLENDA", "BROJ_BALA", "TEZINA", "NETOMASA"}),
             (QStringList{"1|L11|3|Kooperant 03|OZ-70|2.0000|93.6234|90.0000",
                          "1|L12|3|Kooperant 03|OZ-70|1.0000|20.0000|18.0000",
                          "1|X21|6|Kooperant 06|OZ-70|1.0000|30.2500|28.0000",
                          "2|L11|6|Kooperant 06|OZ-70|1.0000|45.0000|43.0000"}));
    QTRY_COMPARE(footer(f->cxGridKooperanti, "KOMITENT", &mask), 4.0);
    QCOMPARE(mask, QString("###,###,#0"));
    QCOMPARE(footer(f->cxGridKooperanti, "BROJ_BALA"), 5.0);
    QVERIFY(!f->cxGridKooperanti->visibleCaptions().contains("Datum rada"));
    QVERIFY(m_ui->calls().empty());
}

void TestInputOverview::valueBeyondTheRange()
{
    // A class priced at the column's top and a bale of 99 999 kg of it in batch 1: 9.99e15 dinars,
    // beyond a four-decimal number.
    m_fx->db().exec("insert into TSISTEMKLASACENA (KLASACENAID, KLASA, CENA, CENASTIMULACIJE, SORTAID, OZNAKA, "
                    "PRASINA, SAP_MATNUM) values (103, 'Probna', 99999999999.9999, 0, 1, 'P', 1, '100009')");
    const Bale huge{7014, 700, "L11", "99999", 3, 1, 103, 100, 1200, 99000, 1, 103, 1200};
    m_fx->db().exec(itemSql(huge));
    m_fx->db().exec(warehouseBaleSql(huge));
    m_fx->db().exec(purchaseBaleSql(huge));
    auto *f = screen();
    pregled(0);
    DataSet &list = f->cdsPoBatchevima;
    QCOMPARE(list.recordCount(), 6);
    int row = -1;
    for (int r = 0; r < list.recordCount(); ++r)
        if (list.value(r, "KLASA").toString() == "Probna")
            row = r;
    QVERIFY(row >= 0);
    // Its value is empty, the row itself is listed with its weight.
    QVERIFY(list.value(row, "vrednost").isNull());
    QCOMPARE(list.value(row, "TEZINA").toDouble(), 99999.0);
    // The sums leave it out and say so; the other rows' value is what it was.
    const inputoverview::Totals t = inputoverview::totals(list);
    QCOMPARE(t.bezVrednosti, 1);
    QCOMPARE(t.vrednost.toString(), QString("605.24"));
    QVERIFY(std::abs(t.tezina - 100197.8734) < 1e-6);
    QVERIFY(m_ui->calls().empty());
}

void TestInputOverview::reversedPeriodGivesEmptyTabs()
{
    auto *f = screen();
    for (int tab = 0; tab < 4; ++tab) {
        pregled(tab, kDo, kOd);
        QVERIFY(listOf(tab).isEmpty());
    }
    QVERIFY(f->cxGridBatch->isEmptyTextShown());
    QVERIFY(!f->cxPivot->grandTotal(0).isValid());
    // The same tabs over the period do list rows: the dates were the only difference.
    for (int tab = 0; tab < 4; ++tab) {
        pregled(tab);
        QVERIFY(!listOf(tab).isEmpty());
    }
    QVERIFY(m_ui->calls().empty());
}

void TestInputOverview::pivotTotals()
{
    auto *f = screen();
    pregled(1);
    widgets::PivotGrid *p = f->cxPivot;
    QCOMPARE(p->fieldsIn(widgets::PivotArea::Row), (QStringList{"BROJ_BATCHA", "BARKOD"}));
    QCOMPARE(p->fieldsIn(widgets::PivotArea::Data), (QStringList{"BROJ_BALA", "TEZINA"}));
    QVERIFY(p->fieldsIn(widgets::PivotArea::Available).contains("vrednost"));
    QCOMPARE(p->fieldCaption("TEZINA"), QString("Izmerena tezina (kg)"));
    QCOMPARE(p->fieldCaption("DATUM"), QString("Datum ulaska u obradu"));
    QCOMPARE(p->grandTotal(0).toDouble(), 6.0);
    QVERIFY(std::abs(p->grandTotal(1).toDouble() - 198.8734) < 1e-9);
    // Batch 1 per bale: 7001 and 7002 share a line group of the first tab, here each is its own row.
    const int batch1 = p->findRow({"1"});
    QVERIFY(batch1 >= 0);
    QCOMPARE(p->cellValue(batch1, p->findColumn({}, 0)).toDouble(), 5.0);
    const int bale = p->findRow({"1", "7001"});
    QVERIFY(bale >= 0);
    QVERIFY(std::abs(p->cellValue(bale, p->findColumn({}, 1)).toDouble() - 52.1234) < 1e-9);
    QCOMPARE(p->findRow({"1", "7004"}), -1);
    // The bale's packaging (grams in the warehouse row) in kilograms, and the net without it.
    int row7001 = -1;
    for (int r = 0; r < f->cdsPivot.recordCount(); ++r)
        if (f->cdsPivot.value(r, "BARKOD").toInt() == 7001)
            row7001 = r;
    QVERIFY(row7001 >= 0);
    QVERIFY(std::abs(f->cdsPivot.value(row7001, "AMBALAZA").toDouble() - 1.5) < 1e-9);
    QVERIFY(std::abs(f->cdsPivot.value(row7001, "neto_tezina").toDouble() - 50.6234) < 1e-9);
    // The whole list was read under a progress window of its own.
    QCOMPARE(m_ui->progressRuns().size(), size_t(1));
    QCOMPARE(m_ui->progressRuns()[0].title, QString("Učitavanje u toku"));
    QVERIFY(!m_ui->progressRuns()[0].open);
}

void TestInputOverview::pivotFetchCancelled()
{
    auto *f = screen();
    m_ui->cancelProgressAt(1);
    QTabBar *bar = f->pcGlavni->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    f->period2->setPeriod(kOd, kDo);
    QTest::mouseClick(f->period2->pregled(), Qt::LeftButton);
    QCOMPARE(m_ui->progressRuns().size(), size_t(1));
    QVERIFY(m_ui->progressRuns()[0].cancelled);
    // No totals over part of the period.
    QVERIFY(!f->cdsPivot.isActive());
    QVERIFY(!f->cxPivot->grandTotal(0).isValid());
    QVERIFY(m_ui->calls().empty());
}

void TestInputOverview::excelPerTab_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<int>("rows");             // rows of the sheet: the header, the list, the footer
    QTest::addColumn<QStringList>("firstRow"); // its first cells
    QTest::addColumn<int>("footerColumn");
    QTest::addColumn<QString>("footerValue");
    QTest::newRow("per batch") << 0
                               << QStringList{"Datum rada", "Oznaka blenda", "Broj batch-a", "Ext. klasa"}
                               << 7 << QStringList{"2025-03-10 06:00:00", "B-70", "1", "I klasa"}
                               << 7 << "6";
    QTest::newRow("SAP") << 2 << QStringList{"Blend", "Ext.klasa", "SAP sifra materijala", "Cena klase"} << 5
                         << QStringList{"OZ-70", "I klasa", "100001", "3.2"} << 9 << "989.24";
    QTest::newRow("per grower") << 3
                                << QStringList{"Broj batch-a", "Blend", "Oznaka blenda", "Sifra kooperanta"}
                                << 6 << QStringList{"1", "B-70", "OZ-70", "3"} << 4 << "4";
}

void TestInputOverview::excelPerTab()
{
    QFETCH(int, tab);
    QFETCH(QStringList, header);
    QFETCH(int, rows);
    QFETCH(QStringList, firstRow);
    QFETCH(int, footerColumn);
    QFETCH(QString, footerValue);
    QTemporaryDir dir(testsupport::tmpDir() + "/overview-XXXXXX");
    screen();
    pregled(tab);
    m_ui->answerFile(dir.filePath("ulaz.xls"));
    trigger("Excel1");
    QCOMPARE(m_ui->calls().size(), size_t(1));
    QCOMPARE(m_ui->calls()[0].kind, QString("save"));
    QCOMPARE(m_ui->calls()[0].caption, QString("Izvoz podataka u excel"));
    QCOMPARE(m_ui->progressRuns().back().title, QString("Izvoz podataka u excel"));
    const QJsonArray sheet = readWorkbook(dir.filePath("ulaz.xlsx"));
    QCOMPARE(sheet.size(), rows);
    QCOMPARE(rowTexts(sheet, 0).mid(0, header.size()), header);
    QCOMPARE(rowTexts(sheet, 1).mid(0, firstRow.size()), firstRow);
    QCOMPARE(rowTexts(sheet, rows - 1).value(footerColumn), footerValue);
}

void TestInputOverview::htmlAndTxtDoNothing()
{
    auto *f = screen();
    pregled(0);
    trigger("Html1");
    trigger("XT1");
    QVERIFY(m_ui->calls().empty());

    // The pivot tab writes the pivot table as the user sees it.
    QTemporaryDir dir(testsupport::tmpDir() + "/overview-XXXXXX");
    pregled(1);
    m_ui->answerFile(dir.filePath("pivot"));
    trigger("Excel1");
    QCOMPARE(m_ui->calls().size(), size_t(1));
    QCOMPARE(m_ui->calls()[0].caption, QString("Izvoz podataka u excel"));
    const QJsonArray sheet = readWorkbook(dir.filePath("pivot.xlsx"));
    QVERIFY(sheet.size() > 2);
    const QStringList last = rowTexts(sheet, sheet.size() - 1);
    QCOMPARE(last.first(), QString("Ukupno"));
    QVERIFY(last.contains("6"));
    QVERIFY(std::any_of(last.begin(), last.end(),
                        [](const QString &c) { return std::abs(c.toDouble() - 198.8734) < 1e-9; }));
    Q_UNUSED(f);
}

void TestInputOverview::kopirajPerTab()
{
    auto *f = screen();
    QClipboard *clip = QApplication::clipboard();
    pregled(0);
    f->cxGridBatch->view()->setFocus();
    f->cxGridBatch->view()->selectAll();
    clip->setText("ništa");
    trigger("Kopiraj1");
    const QStringList lines = clip->text().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines[0].contains("B-70"));
    QVERIFY(lines[0].contains("L11"));

    pregled(2);
    f->cxGridSap->view()->selectAll();
    trigger("Kopiraj1");
    QCOMPARE(clip->text().split('\n', Qt::SkipEmptyParts).size(), 3);
    QVERIFY(clip->text().contains("II klasa"));

    // The pivot and the growers' list copy nothing.
    for (int tab : {1, 3}) {
        pregled(tab);
        clip->setText("ništa");
        if (tab == 3)
            f->cxGridKooperanti->view()->selectAll();
        trigger("Kopiraj1");
        QCOMPARE(clip->text(), QString("ništa"));
    }
    QVERIFY(m_ui->calls().empty());
}

void TestInputOverview::openedFromTheMenu()
{
    // "Ulaz u obradu": a maximised child of the main window with the role's rights.
    fmGlavna->action("dxBarLargeButton2Click")->trigger();
    const QList<QMdiSubWindow *> windows = fmGlavna->mdiArea()->subWindowList();
    QCOMPARE(windows.size(), 1);
    auto *f = qobject_cast<TfmObradaPregledUlaza *>(windows[0]->widget());
    QVERIFY(f);
    QVERIFY(windows[0]->isMaximized());
    QCOMPARE(f->windowTitle(), QString("Izvestaji ulaza sirovog duvana u obradu"));
    QVERIFY(f->PravoInsert && f->PravoUpdate && f->PravoDelete);
    windows[0]->close();
    QTRY_VERIFY(fmGlavna->mdiArea()->subWindowList().isEmpty());

    // Without the view right of "fmObradaPregledUlaza" it does not open.
    m_fx->db().exec("delete from TROLE_PRAVA where ID_FORME = (select ID from TROLE_NAZIV_FORME "
                    "where NAZIV_FORME_PROGRAM = 'fmObradaPregledUlaza')");
    fmGlavna->action("dxBarLargeButton2Click")->trigger();
    QCOMPARE(m_ui->texts("information"), QStringList{"Nemate prava da vidite podatke!"});
    QVERIFY(fmGlavna->mdiArea()->subWindowList().isEmpty());
}

void TestInputOverview::groupSums()
{
    // Grouped by batch, each group sums what the footer sums and the packaging besides.
    auto *f = screen();
    pregled(0);
    f->cxGridBatch->groupBy("BROJ_BATCHA");
    const widgets::DataSetModel *model = f->cxGridBatch->model();
    QTRY_VERIFY(model->rowKind(0) == widgets::DataSetModel::GroupRow);
    const QString first = model->data(model->index(0, 0), Qt::DisplayRole).toString();
    for (const QString &part :
         {widgets::formatNumber(5, "###,###,##0"), widgets::formatNumber(6.1, "###,###,##0.00"),
          widgets::formatNumber(153.8734, "###,###,##0.00"),
          widgets::formatNumber(461.24, "###,###,##0.00")})
        QVERIFY2(first.contains(part), qPrintable(first + " / " + part));
}

void TestInputOverview::exportCancelled_data()
{
    QTest::addColumn<int>("tab");
    QTest::newRow("grid") << 0;
    QTest::newRow("pivot") << 1;
}

void TestInputOverview::exportCancelled()
{
    // Stopped in its progress window, an export leaves no file and says so.
    QFETCH(int, tab);
    QTemporaryDir dir(testsupport::tmpDir() + "/overview-XXXXXX");
    screen();
    pregled(tab);
    m_ui->answerFile(dir.filePath("ulaz"));
    m_ui->cancelProgressAt(1);
    trigger("Excel1");
    QVERIFY(m_ui->progressRuns().back().cancelled);
    QCOMPARE(m_ui->texts("information"), QStringList{"Izvoz je prekinut."});
    QVERIFY(!QFile::exists(dir.filePath("ulaz.xlsx")));
}

void TestInputOverview::menuOnEveryTab()
{
    // A right click on any tab's grid or pivot pops up "Export" (Excel, HTML, TXT) and "Kopiraj".
    auto *f = screen();
    QMenu *menu = f->pmIzvoz;
    QStringList entries;
    for (QAction *a : menu->actions())
        entries << a->text();
    QCOMPARE(entries, (QStringList{"Export", "Kopiraj"}));
    entries.clear();
    for (QAction *a : f->pmIzvoz->subMenu("Export1")->actions())
        entries << a->text();
    QCOMPARE(entries, (QStringList{"Excel", "HTML", "TXT"}));
    QTableView *views[] = {f->cxGridBatch->view(), f->cxPivot->view(), f->cxGridSap->view(),
                           f->cxGridKooperanti->view()};
    for (int tab = 0; tab < 4; ++tab) {
        pregled(tab);
        QTableView *v = views[tab];
        const QPoint at = v->viewport()->rect().center();
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, v->viewport()->mapToGlobal(at));
        QApplication::sendEvent(v->viewport(), &e);
        QTRY_VERIFY(menu->isVisible());
        menu->hide();
        QTRY_VERIFY(!menu->isVisible());
    }
    QVERIFY(m_ui->calls().empty());
}

QTEST_MAIN(TestInputOverview)
#include "test_input_overview.moc"
