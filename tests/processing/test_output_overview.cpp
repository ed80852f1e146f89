// The output overview, offscreen on a copy of the demo database: cases of a period live or deleted,
// the processed tobacco and its pivot, the consumption of raw tobacco per batch over all of a batch's
// lines, the SAP output report, and the pop-up menu's export and copy per tab.
#include "OD_DM.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_glavna.h"
#include "OD_izv_izlaza_iz_obrade.h"
#include "OutputOverviewRules.h"
#include "PeriodFilter.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"
#include "widgets/pivotgrid.h"
#include "VeskScreens.h"

#include <QApplication>
#include <QBrush>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QFile>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using outputoverview::Tab;
using testsupport::ProgramFixture;

namespace {

// Both ends of March belong to the period, whole days included. Case 103 at 2026-03-01 00:00:00
// and case 102 at 2026-03-31 23:59:59 are expected in the lists, while the cases at 2026-02-28
// 23:59:59 and 2026-04-01 00:00:00 are not.
const QDate kOd(2026, 3, 1);
const QDate kDo(2026, 3, 31);

// Batches as batch opening writes them and their lines as the RS1 scale writes them (one bale, its
// weight, status 40), some lines dated outside the period: a batch's consumption counts all its lines.
const char *kBatch = "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, "
                     "IDBLEND, BROJ_BATCHA, BATCH_NO, STATUS, DATUM_OBRADE) values ";
const char *kLine = "insert into MG_STAV (ID, IDZG, BALAID, IDBALAMG, KOD, IZLAZ_KOL, IZLAZ_KOL_ALT, "
                    "STATUS, SIFRA_MG, DATUM_OBRADE, VREME) values ";
// Cases as the RS2 press writes them.
const char *kCase = "insert into OD_OBRADA_GP (ID, BARKOD, INT_BARKOD, CASE_NO, GRADE, MOPI, SAP_BATCH, "
                    "BATCH_NO, NETO, TARA, BRUTO, DATUM, DATUM_OBRADE, DATUM_ETIKETE, DEALER, ORIGIN, CROP, "
                    "DELETED, SIFRA_RADNIKA, ID_BLENDA, IDZG, IDOZBLENDA, BLOKIRAJ, STATUS) values ";

// Builds one insert per row, to be run one by one. The three live cases of March give the totals
// most checks rest on: net 200 + 201.5 + 199.25 = 600.75, tare 15 + 15 + 14.5 = 44.5, gross 215 +
// 216.5 + 213.75 = 645.25. Changing a weight here means recalculating the expected texts below.
QStringList fixture()
{
    QStringList sql;
    // The batch's own date must not decide whether it is listed: batch 7 is dated 27 February, yet
    // it belongs in March's consumption because two of its cases were processed in March.
    sql << QString(kBatch) + "(9101, 0, 6001, 10, 1, 1, 7, '7', 40, '2026-02-27 10:00:00')"
        << QString(kBatch) + "(9102, 0, 6001, 10, 2, 2, 12, '12', 0, '2026-03-01 06:00:00')"
        << QString(kBatch) + "(9103, 0, 6001, 10, 1, 1, 8, '8', 0, '2026-03-02 06:00:00')"
        << QString(kBatch) + "(9104, 0, 6001, 10, 1, 1, 9, '9', 40, '2026-04-01 06:00:00')";
    // Raw weights per batch: batch 7 has 100.5 + 110.25 + 120 = 330.75 over three lines, batch 12
    // has 50 + 60 = 110 over two. The 70 of batch 8 and the 80 of batch 9 must not turn up in
    // March's consumption.
    const char *lines[] = {
        "(91011, 9101, 1, 1, 'L11', 1, 100.5, 40, 10, '2026-02-27 00:00:00', '2026-02-27 10:00:00')",
        "(91012, 9101, 2, 2, 'L11', 1, 110.25, 40, 10, '2026-03-10 00:00:00', '2026-03-10 07:00:00')",
        "(91013, 9101, 3, 3, 'L12', 1, 120, 40, 10, '2026-04-02 00:00:00', '2026-04-02 07:00:00')",
        "(91021, 9102, 4, 4, 'L11', 1, 50, 40, 10, '2026-03-01 00:00:00', '2026-03-01 06:30:00')",
        "(91022, 9102, 5, 5, 'L11', 1, 60, 40, 10, '2026-03-01 00:00:00', '2026-03-01 06:40:00')",
        "(91031, 9103, 6, 6, 'L11', 1, 70, 40, 10, '2026-03-02 00:00:00', '2026-03-02 06:40:00')",
        "(91041, 9104, 7, 7, 'L11', 1, 80, 40, 10, '2026-04-01 00:00:00', '2026-04-01 06:40:00')",
    };
    for (const char *l : lines)
        sql << QString(kLine) + l;
    // Case 102 has DATUM on 1 April but DATUM_OBRADE on 31 March, so a list filtered by DATUM
    // would lose it. The cases that must stay out carry the numbers 3, 4 and 9 under the same SAP
    // batch SB0001, so letting one in would also widen that batch's case range of 1 to 2.
    const char *cases[] = {
        "(98101, 101, '26K00101', 1, 'VAL1', 'MOPI0001', 'SB0001', '7', 200, 15, 215, "
        "'2026-03-10 08:00:00', '2026-03-10 08:00:00', '2026-03-10 08:00:00', 'Vesk', 'SERBIA', 2026, "
        "0, 1, 1, 9101, 1, 0, 60)",
        "(98102, 102, '26K00102', 2, 'VAL1', 'MOPI0001', 'SB0001', '7', 201.5, 15, 216.5, "
        "'2026-04-01 05:00:00', '2026-03-31 23:59:59', '2026-03-31 23:59:59', 'Vesk', 'SERBIA', 2026, "
        "0, 1, 1, 9101, 1, 0, 60)",
        "(98103, 103, '26K00103', 1, 'VAST', 'MOPI0003', 'SB0003', '12', 199.25, 14.5, 213.75, "
        "'2026-03-01 00:00:00', '2026-03-01 00:00:00', '2026-03-01 00:00:00', 'Vesk', 'SERBIA', 2026, "
        "0, 1, 2, 9102, 3, 0, 60)",
        // deleted: listed only with "Obrisane kutije" ticked, never consumed
        "(98104, 104, '26K00104', 3, 'VAL1', 'MOPI0001', 'SB0001', '8', 180, 15, 195, "
        "'2026-03-15 08:00:00', '2026-03-15 08:00:00', '2026-03-15 08:00:00', 'Vesk', 'SERBIA', 2026, "
        "1, 1, 1, 9103, 1, 0, 60)",
        // outside the period on either side
        "(98105, 105, '26K00105', 4, 'VAL1', 'MOPI0001', 'SB0001', '9', 190, 15, 205, "
        "'2026-04-01 00:00:00', '2026-04-01 00:00:00', '2026-04-01 00:00:00', 'Vesk', 'SERBIA', 2026, "
        "0, 1, 1, 9104, 1, 0, 60)",
        "(98106, 100, '26K00100', 9, 'VAL1', 'MOPI0001', 'SB0001', '7', 190, 15, 205, "
        "'2026-02-28 23:59:59', '2026-02-28 23:59:59', '2026-02-28 23:59:59', 'Vesk', 'SERBIA', 2026, "
        "0, 1, 1, 9101, 1, 0, 60)",
    };
    for (const char *c : cases)
        sql << QString(kCase) + c;
    return sql;
}

// Prints the first sheet's cells as text, row by row.
const char *kReader = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps([[None if c.value is None else str(c.value) for c in row] for row in ws.iter_rows()]))
)";

// Returns an array of rows, each an array of cell texts, with null for an empty cell. A reader
// that cannot start, runs over a minute or exits with an error gives an empty array, which the
// caller has to check for.
QJsonArray readWorkbook(const QString &path)
{
    // The system's interpreter is preferred over the first one on the PATH; whichever runs must
    // have openpyxl installed, or the script ends with an error.
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    QProcess p;
    p.start(python, {"-c", kReader, path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

// Keeps the order of the data set's records, so comparing the result checks the sorting of a query
// as well as its contents. A null value becomes an empty text.
QStringList column(const dataset::DataSet &ds, const char *field)
{
    QStringList out;
    for (int r = 0; r < ds.recordCount(); ++r)
        out << ds.value(r, field).toString();
    return out;
}

// Sums of doubles are compared with a fixed tolerance of one millionth, which is ample for weights
// with two decimals. An invalid variant converts to 0, so a missing total fails against any
// expected value other than zero.
bool near(double a, double b)
{
    return std::abs(a - b) < 1e-6;
}

} // namespace

// Qt Test runs init() and cleanup() around every test, and around every data row of the tests that
// have a _data() method. A test first calls screen(), which fills m_screen; showTab() and
// pregled() work on that pointer and cannot be used before it.
class TestOutputOverview : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, ahead of the first init(), so the screens are installed before a test triggers
    // the menu entry that opens one.
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void opensWithTheMonthAndItsTabs();
    void deletedCasesByTheCheckBox();
    void reversedPeriodGivesEmptyTabs();
    void consumptionCountsEveryLineOfTheBatch();
    void sapReportSums();
    void sapGrossOfACaseWithoutTare();
    void processedTobaccoAndPivot();
    void headerDroppedOnTheGroupBox_data();
    void headerDroppedOnTheGroupBox();
    void pivotReadCanBeStopped();
    void excelPerTab_data();
    void excelPerTab();
    void copyPerTab();

private:
    TfmObradaPregledIzlaza *screen();
    void showTab(Tab tab);
    // Left without dates it covers the whole of March, the period for which the expected totals
    // are worked out.
    void pregled(Tab tab, const QDate &od = kOd, const QDate &doDatuma = kDo);
    QStringList dialogs() const;

    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
    // Both guarded pointers turn null when their window is destroyed, whoever destroys it, so
    // neither is left pointing at a screen that has gone.
    QPointer<TfmObradaPregledIzlaza> m_screen;
    QPointer<QMdiSubWindow> m_sub;
};

// The rows have fixed IDs and are inserted before every test, so the database must start without
// them each time. They are in place before the screen opens.
void TestOutputOverview::init()
{
    testsupport::startScreenTest(m_ui, m_fx);
    for (const QString &sql : fixture())
        m_fx->db().exec(sql);
}

void TestOutputOverview::cleanup()
{
    // Deleting the subwindow also deletes the screen inside it, and this has to come before the
    // fixture is finished, while the database the screen reads is still there. In a test that
    // opened no screen the pointer is null and the delete does nothing.
    delete m_sub;
    testsupport::finishScreenTest(m_ui, m_fx);
}

// Opened as the user opens it: the menu's entry "Izlaz iz obrade".
TfmObradaPregledIzlaza *TestOutputOverview::screen()
{
    fmGlavna->action("dxBarLargeButton3Click")->trigger();
    const QList<QMdiSubWindow *> subs = fmGlavna->mdiArea()->subWindowList();
    // Exactly one subwindow may be open; none, or a second one, gives a null result, as does a
    // window holding some other screen, through the cast below.
    if (subs.size() != 1)
        return nullptr;
    m_sub = subs.front();
    m_screen = qobject_cast<TfmObradaPregledIzlaza *>(m_sub->widget());
    // Mouse clicks and key presses need a visible window, so the screen is waited for here.
    // Running out of time only prints a warning, and the screen is still returned.
    if (m_screen && !QTest::qWaitFor([this] { return m_screen->isVisible(); }))
        qWarning("the screen did not show");
    return m_screen;
}

void TestOutputOverview::showTab(Tab tab)
{
    QTabBar *bar = m_screen->cxPageControl->tabBar();
    // Clicks the middle of the tab as a user would. The enum's values double as page indexes, so
    // the order of Tab has to match the order of the pages.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(int(tab)).center());
    QCOMPARE(m_screen->cxPageControl->currentIndex(), int(tab));
}

// Shows the tab, sets its dates and presses its "Pregled"; waits for the whole list.
void TestOutputOverview::pregled(Tab tab, const QDate &od, const QDate &doDatuma)
{
    showTab(tab);
    // Each tab has its own period filter, found by the same index, so dates set on one tab do not
    // reach another.
    PeriodFilter *p = m_screen->period[int(tab)];
    p->setPeriod(od, doDatuma);
    QTest::mouseClick(p->pregled(), Qt::LeftButton);
    // Records arrive in slices after the query opens, and a count or sum taken earlier could cover
    // only part of the list. Data sets that are not reading pass at once, so waiting on all five
    // saves working out which one the tab uses.
    for (dataset::DataSet *ds : {&m_screen->cdsKutije, &m_screen->cdsObrada, &m_screen->cdsPivot,
                                 &m_screen->cdsPotrosnja, &m_screen->cdsSapIzlaz})
        QTRY_VERIFY(!ds->isFetching());
}

// Picks the captions of the save dialogs out of all recorded calls, in the order they came, so
// messages shown along the way do not disturb the comparison.
QStringList TestOutputOverview::dialogs() const
{
    QStringList out;
    for (const auto &c : m_ui->calls())
        if (c.kind == "save")
            out << c.caption;
    return out;
}

void TestOutputOverview::opensWithTheMonthAndItsTabs()
{
    auto *f = screen();
    QVERIFY(f);
    QVERIFY(m_sub->isMaximized());
    QCOMPARE(f->windowTitle(), QString("Grade"));
    // The expected dates follow the current month, not the fixture's March: on a day in February
    // 2026 the filters must show the 1st to the 28th.
    const QDate today = QDate::currentDate();
    for (PeriodFilter *p : f->period) {
        QCOMPARE(p->od(), QDate(today.year(), today.month(), 1));
        QCOMPARE(p->doDatuma(), QDate(today.year(), today.month(), today.daysInMonth()));
    }
    QStringList tabs;
    for (int i = 0; i < f->cxPageControl->count(); ++i)
        tabs << f->cxPageControl->tabText(i);
    // The padding blanks are part of the captions and are compared exactly.
    QCOMPARE(tabs, (QStringList{"Ulaz duvana u obradu po batchevima", "     Pregled obradjenog duvana     ",
                                "     Pivot tabela - Obrada duvana po danima     ",
                                "     Potrosnja sirovog duvana po batchevima     ",
                                "     SAP Report - izlaz    "}));
    QCOMPARE(f->cxPotrosnjaTabs->count(), 1);
    QCOMPARE(f->cxPotrosnjaTabs->tabText(0), QString("Utrosak sirovog duvana"));
    QCOMPARE(f->cxKutije->visibleCaptions(),
             (QStringList{"Int.barkod", "Broj kutije - barkod", "Case No.", "Broj batch-a", "Grade", "Mo-PI",
                          "SAP Batch", "Neto", "Tara", "Bruto", "Datum etikete", "Datum obrade", "Berba",
                          "Origin", "Dealer"}));
    QCOMPARE(f->cxObrada->visibleCaptions(),
             (QStringList{"Datum", "Oznaka", "Grade", "Broj batch-a", "Neto masa", "Broj bala", "Blend",
                          "Barkod bale", "Broj kutije u blendu", "Interni barkod"}));
    QCOMPARE(f->cxPotrosnja->visibleCaptions(),
             (QStringList{"Grade", "Broj batch-a", "Broj bala iz obrade", "Neto masa (kg) iz obrade",
                          "Broj bala sirovog duvana", "Bruto masa sirovog duvana (kg) na ulasku u obradu"}));
    QCOMPARE(f->cxSapIzlaz->visibleCaptions(),
             (QStringList{"SAP batch", "Mo-PI", "Grade", "Broj bala", "Neto masa (kg)", "Tara (kg)",
                          "Bruto masa (kg)", "Od broja (Case No)", "Do broja (Case No)"}));
    // The box has three states and starts undecided, which the query treats like unticked: live
    // cases only.
    QCOMPARE(f->cbObrisane->checkState(), Qt::PartiallyChecked);
    QCOMPARE(f->cbObrisane->text(), QString("Obrisane kutije"));
    QCOMPARE(f->cxPivot->fieldsIn(widgets::PivotArea::Row), QStringList{"DATUM"});
    QCOMPARE(f->cxPivot->fieldsIn(widgets::PivotArea::Column), QStringList{"LIST"});
    // The order matters beyond this check: the pivot's totals and columns are addressed by
    // position in this list, 0 for BROJ_BALA and 1 for NETO.
    QCOMPARE(f->cxPivot->fieldsIn(widgets::PivotArea::Data), (QStringList{"BROJ_BALA", "NETO"}));
    QCOMPARE(f->cxPivot->fieldCaption("LIST"), QString("Deo lista"));
    // Nothing is read before "Pregled".
    QVERIFY(!f->cdsKutije.isActive());
    QVERIFY(f->cxKutije->isEmptyTextShown());
    QVERIFY(m_ui->calls().empty());
}

void TestOutputOverview::deletedCasesByTheCheckBox()
{
    auto *f = screen();
    // The hourglass is up while the query runs.
    QList<int> cursors;
    f->cdsKutije.setAfterOpen([&](dataset::DataSet &) {
        // Records -1 when no override cursor is set, because the plain arrow's shape is 0 and
        // could not be told from "none" otherwise.
        cursors << (QApplication::overrideCursor() ? int(QApplication::overrideCursor()->shape()) : -1);
    });
    // Undecided at the start, then ticked, then unticked: a key on the focused box moves it on.
    const QList<QPair<Qt::CheckState, QStringList>> steps = {
        {Qt::PartiallyChecked, {"103", "102", "101"}},
        {Qt::Checked, {"104"}},
        {Qt::Unchecked, {"103", "102", "101"}},
    };
    // The first round uses the box as the screen opened it. Each later round presses Space once,
    // and a three-state box goes from undecided to ticked to unticked.
    for (int i = 0; i < steps.size(); ++i) {
        if (i > 0) {
            f->cbObrisane->setFocus(Qt::OtherFocusReason);
            QTRY_VERIFY(f->cbObrisane->hasFocus());
            QTest::keyClick(f->cbObrisane, Qt::Key_Space);
        }
        QCOMPARE(f->cbObrisane->checkState(), steps[i].first);
        pregled(Tab::Kutije);
        // Ticked lists the deleted case alone, not in addition to the live ones. The order is the
        // highest barcode first, not by date: 103 is from 1 March, 102 from 31 March and 101 from
        // 10 March.
        QCOMPARE(column(f->cdsKutije, "BARKOD"), steps[i].second);
    }
    QCOMPARE(cursors, (QList<int>{Qt::WaitCursor, Qt::WaitCursor, Qt::WaitCursor}));
    // The hourglass must also be taken down again, or it would stay over the whole program after
    // the query.
    QVERIFY(!QApplication::overrideCursor());

    // The footer: the count of cases, net and tare with two decimals, gross without.
    QTRY_COMPARE(f->cxKutije->footerText("BARKOD"), QString("3"));
    QCOMPARE(f->cxKutije->footerText("NETO"), QString("600,75"));
    QCOMPARE(f->cxKutije->footerText("TARA"), QString("44,50"));
    // The sum is 645.25 and this footer cuts the display to whole kilograms; the SAP tab shows the
    // same sum as 645,25.
    QCOMPARE(f->cxKutije->footerText("BRUTO"), QString("645"));
    QCOMPARE(f->cdsKutije.fetchInSlices(), dataset::DataSet::kGridFirstRows);
    // Net, tare and gross in pale pink, with two decimals.
    const widgets::DataSetModel *m = f->cxKutije->model();
    auto background = [m](const char *field) {
        return m->data(m->index(0, m->columnOf(field)), Qt::BackgroundRole).value<QBrush>().color();
    };
    for (const char *pink : {"NETO", "TARA", "BRUTO"})
        QCOMPARE(background(pink), QColor(255, 221, 255));
    // Guards against the pink covering the entire row instead of the three weight columns.
    QVERIFY(background("GRADE") != QColor(255, 221, 255));
    QCOMPARE(m->displayText(0, m->columnOf("NETO")), QString("199,25"));
    QCOMPARE(m->displayText(0, m->columnOf("TARA")), QString("14,50"));
    QVERIFY(m_ui->calls().empty());
}

void TestOutputOverview::reversedPeriodGivesEmptyTabs()
{
    auto *f = screen();
    f->cbObrisane->setCheckState(Qt::Checked);
    for (Tab t : {Tab::Kutije, Tab::Obrada, Tab::Pivot, Tab::Potrosnja, Tab::SapIzlaz})
        pregled(t, kDo, kOd);
    // Active and empty together mean that the query ran and found nothing, unlike a tab whose
    // "Pregled" was never pressed, where the data set is not active at all.
    for (dataset::DataSet *ds :
         {&f->cdsKutije, &f->cdsObrada, &f->cdsPivot, &f->cdsPotrosnja, &f->cdsSapIzlaz}) {
        QVERIFY2(ds->isActive(), qPrintable(ds->objectName()));
        QVERIFY2(ds->isEmpty(), qPrintable(ds->objectName()));
    }
    // A pivot without records has no grand total, which is different from a total of zero.
    QVERIFY(!f->cxPivot->grandTotal().isValid());
    QVERIFY(f->cxSapIzlaz->isEmptyTextShown());
    // The same dates the right way round list the cases again.
    pregled(Tab::SapIzlaz, kOd, kDo);
    // Two rows, one each for SB0001 and SB0003, although "Obrisane kutije" is still ticked from
    // above.
    QCOMPARE(f->cdsSapIzlaz.recordCount(), 2);
}

void TestOutputOverview::consumptionCountsEveryLineOfTheBatch()
{
    auto *f = screen();
    pregled(Tab::Potrosnja);
    // Batch 12: one case, two lines; batch 7: two cases of the period, three lines (one before the
    // period, one after); batch 8 has only a deleted case, batch 9 only a case after the period.
    QStringList rows;
    for (int r = 0; r < f->cdsPotrosnja.recordCount(); ++r) {
        auto v = [&](const char *field) { return f->cdsPotrosnja.value(r, field); };
        // Numbers are put in with a decimal point and without trailing zeros whatever the screens'
        // format, so 330.75 stays "330.75" and 110.0 becomes "110".
        rows << QString("%1|%2|%3|%4|%5|%6")
                    .arg(v("GRADE").toString(), v("BROJ_BATCHA").toString())
                    .arg(v("BROJ_BALA_FG").toInt())
                    .arg(v("NETO_FG").toDouble())
                    .arg(v("BROJ_BALA_SD").toDouble())
                    .arg(v("BRUTO_SD").toDouble());
    }
    // Batch 7: net 200 + 201.5 = 401.5 against all three raw lines, 330.75. Cases and lines must
    // be summed apart: joined directly, two cases times three lines would give 6 bales and 661.5
    // kg.
    QCOMPARE(rows, (QStringList{"VAST|12|1|199.25|2|110", "VAL1|7|2|401.5|3|330.75"}));
    QTRY_COMPARE(f->cxPotrosnja->footerText("BROJ_BALA_FG"), QString("3"));
    QCOMPARE(f->cxPotrosnja->footerText("NETO_FG"), QString("600,75"));
    QCOMPARE(f->cxPotrosnja->footerText("BROJ_BALA_SD"), QString("5"));
    // 110 of batch 12 plus 330.75 of batch 7.
    QCOMPARE(f->cxPotrosnja->footerText("BRUTO_SD"), QString("440,75"));

    // A batch number that is no number reads as empty and the list still comes.
    m_fx->db().exec("update OD_OBRADA_GP set BATCH_NO = 'B-7' where ID = 98101");
    pregled(Tab::Potrosnja);
    // Cases 101 and 102 no longer share a batch number, so batch 7 splits into two rows beside
    // that of batch 12.
    QCOMPARE(f->cdsPotrosnja.recordCount(), 3);
    QVERIFY(f->cdsPotrosnja.value(2, "BROJ_BATCHA").isNull());
    // The row still finds the three raw lines although 'B-7' matches no batch number in MG_ZG, so
    // the link to the lines cannot rest on that text.
    QCOMPARE(f->cdsPotrosnja.value(2, "BROJ_BALA_SD").toDouble(), 3.0);
    QVERIFY(m_ui->calls().empty());
}

void TestOutputOverview::sapReportSums()
{
    auto *f = screen();
    // The check box has no say here: the SAP report lists live cases.
    f->cbObrisane->setCheckState(Qt::Checked);
    pregled(Tab::SapIzlaz);
    QStringList rows;
    for (int r = 0; r < f->cdsSapIzlaz.recordCount(); ++r) {
        auto v = [&](const char *field) { return f->cdsSapIzlaz.value(r, field); };
        rows << QString("%1|%2|%3|%4|%5|%6|%7|%8|%9")
                    .arg(v("SAP_BATCH").toString(), v("MOPI").toString(), v("GRADE").toString())
                    .arg(v("BROJ_BALA").toInt())
                    .arg(v("NETO").toDouble())
                    .arg(v("TARA").toDouble())
                    .arg(v("BRUTO").toDouble())
                    .arg(v("OD_BROJA").toInt())
                    .arg(v("DO_BROJA").toInt());
    }
    // SB0001 adds cases 101 and 102: net 401.5, tare 15 + 15 = 30, gross 215 + 216.5 = 431.5, case
    // numbers 1 to 2. The deleted case 3 and the cases 4 and 9 outside March carry the same SAP
    // batch and must change none of these.
    QCOMPARE(rows, (QStringList{"SB0001|MOPI0001|VAL1|2|401.5|30|431.5|1|2",
                                "SB0003|MOPI0003|VAST|1|199.25|14.5|213.75|1|1"}));
    QTRY_COMPARE(f->cxSapIzlaz->footerText("BROJ_BALA"), QString("3"));
    QCOMPARE(f->cxSapIzlaz->footerText("NETO"), QString("600,75"));
    QCOMPARE(f->cxSapIzlaz->footerText("TARA"), QString("44,50"));
    QCOMPARE(f->cxSapIzlaz->footerText("BRUTO"), QString("645,25"));

    QVERIFY(m_ui->calls().empty());
}

void TestOutputOverview::sapGrossOfACaseWithoutTare()
{
    // RS2 takes the tare from the grade; a grade without one leaves the case's tare empty.
    m_fx->db().exec("update OD_OBRADA_GP set TARA = null, BRUTO = NETO where SAP_BATCH = 'SB0003'");
    auto *f = screen();
    pregled(Tab::SapIzlaz);
    QCOMPARE(f->cdsSapIzlaz.recordCount(), 2);
    QCOMPARE(f->cdsSapIzlaz.value(1, "SAP_BATCH").toString(), QString("SB0003"));
    // The gross has to stay 199.25. Adding net and an empty tare in SQL would give null, and the
    // row would lose its gross weight.
    QCOMPARE(f->cdsSapIzlaz.value(1, "BRUTO").toDouble(), 199.25);
    // 431.5 of SB0001 plus 199.25; a gross lost to the empty tare would leave 431,50.
    QTRY_COMPARE(f->cxSapIzlaz->footerText("BRUTO"), QString("630,75"));
    QVERIFY(m_ui->calls().empty());
}

void TestOutputOverview::processedTobaccoAndPivot()
{
    auto *f = screen();
    pregled(Tab::Obrada);
    // This list runs by date, 1, 10 and 31 March, unlike the list of cases, which has 102 ahead of
    // 101.
    QCOMPARE(column(f->cdsObrada, "BARKOD"), (QStringList{"103", "101", "102"}));
    // VAST gives S and VAL1 gives L, in both grades the third character.
    QCOMPARE(column(f->cdsObrada, "LIST"), (QStringList{"S", "L", "L"}));
    QTRY_COMPARE(f->cxObrada->footerText("BROJ_BALA"), QString("3"));
    QCOMPARE(f->cxObrada->footerText("NETO"), QString("600,75"));
    // Grouped by list part: each group row counts its rows and sums their net weight.
    f->cxObrada->groupBy("LIST");
    QStringList groups;
    const widgets::DataSetModel *m = f->cxObrada->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->rowKind(r) == widgets::DataSetModel::GroupRow)
            groups << m->groupText(r);
    // Groups come sorted by their value, so L with 401,50 stands first although the first record
    // of the list is an S.
    QCOMPARE(groups.size(), 2);
    QVERIFY2(groups[0].contains("401,50") && groups[0].contains("2"), qPrintable(groups.join('|')));
    QVERIFY2(groups[1].contains("199,25") && groups[1].contains("1"), qPrintable(groups.join('|')));
    // The pivot has its own dates: before its "Pregled" it shows nothing.
    QVERIFY(!f->cdsPivot.isActive());

    // Starting on 2 March leaves out case 103 of the 1st, so 2 cases and 401.5 kg remain.
    pregled(Tab::Pivot, QDate(2026, 3, 2), kDo);
    widgets::PivotGrid *p = f->cxPivot;
    QCOMPARE(f->cdsPivot.recordCount(), 2);
    QVERIFY(near(p->grandTotal(0).toDouble(), 2));
    QVERIFY(near(p->grandTotal(1).toDouble(), 401.5));
    // Reading again must replace the earlier figures: 3 cases in total, not 2 + 3 = 5.
    pregled(Tab::Pivot);
    QVERIFY(near(p->grandTotal(0).toDouble(), 3));
    QVERIFY(near(p->grandTotal(1).toDouble(), 600.75));
    // Per list part over the month, and one day's row.
    const int total = p->findRow({});
    QVERIFY(total >= 0);
    // The second argument picks the data field, 1 for net weight and 0 for the number of bales;
    // the empty path used above finds the row of totals.
    QVERIFY(near(p->cellValue(total, p->findColumn({"S"}, 1)).toDouble(), 199.25));
    QVERIFY(near(p->cellValue(total, p->findColumn({"L"}, 1)).toDouble(), 401.5));
    QVERIFY(near(p->cellValue(total, p->findColumn({"L"}, 0)).toDouble(), 2));
    QCOMPARE(p->rowCount(), 4); // three days and the total
    // One progress run for each of the two pivot reads; the list of processed tobacco adds none.
    QCOMPARE(m_ui->progressRuns().size(), size_t(2));
    QVERIFY(m_ui->calls().empty());
}

void TestOutputOverview::headerDroppedOnTheGroupBox_data()
{
    // The tab travels as an int and is cast back in the test, so the enum needs no registration
    // with Qt's type system.
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("field");
    // Over March each grid splits into the two grades (or list parts): 401,50 and 199,25 of net.
    QTest::newRow("cases by grade") << int(Tab::Kutije) << "GRADE";
    QTest::newRow("processed tobacco by list part") << int(Tab::Obrada) << "LIST";
    QTest::newRow("consumption by grade") << int(Tab::Potrosnja) << "GRADE";
    QTest::newRow("SAP report by grade") << int(Tab::SapIzlaz) << "GRADE";
}

void TestOutputOverview::headerDroppedOnTheGroupBox()
{
    QFETCH(int, tab);
    QFETCH(QString, field);
    auto *f = screen();
    pregled(Tab(tab));
    widgets::DataGrid *grid = Tab(tab) == Tab::Kutije ? f->cxKutije
                              : Tab(tab) == Tab::Obrada  ? f->cxObrada
                              : Tab(tab) == Tab::Potrosnja ? f->cxPotrosnja
                                                         : f->cxSapIzlaz;
    // The group box above the grid asks for a header, as on the input overview.
    auto *box = grid->findChild<QWidget *>("groupByBox");
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QStringList hints;
    // Hidden labels are left out, so the comparison proves that the hint is the only text the user
    // sees in the box.
    for (QLabel *l : box->findChildren<QLabel *>())
        if (l->isVisible())
            hints << l->text();
    QCOMPARE(hints, QStringList{"Prevucite naslov kolone ovde za grupisanje po toj koloni"});
    // A header dragged there and dropped: the rows group with the tab's group sums.
    QMimeData mime;
    mime.setData("application/x-vesk-grid-field", field.toUtf8());
    // The events are sent straight to the box because a real drag runs its own event loop until
    // the mouse is released. They keep only a pointer to the mime data, which therefore has to
    // outlive both.
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    // In a real drag, Qt delivers a drop only where the enter was accepted. Sending the drop
    // directly skips that rule, so it is checked here.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
    QCOMPARE(grid->groupFields(), QStringList{field});
    QStringList groups;
    const widgets::DataSetModel *m = grid->model();
    QTRY_VERIFY(m->rowCount() > 0 && m->rowKind(0) == widgets::DataSetModel::GroupRow);
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->rowKind(r) == widgets::DataSetModel::GroupRow)
            groups << m->groupText(r);
    QCOMPARE(groups.size(), 2);
    // The larger sum comes first on all four tabs because VAL1 sorts before VAST and L before S.
    // On the consumption tab this also shows that grouping reorders the rows, as its ungrouped
    // list starts with VAST.
    QVERIFY2(groups[0].contains("401,50") && groups[1].contains("199,25"), qPrintable(groups.join('|')));
    QVERIFY(m_ui->calls().empty());
}

void TestOutputOverview::pivotReadCanBeStopped()
{
    auto *f = screen();
    pregled(Tab::Pivot);
    // A complete read comes first, so the pivot holds totals that the stopped read has to remove.
    QVERIFY(near(f->cxPivot->grandTotal(1).toDouble(), 600.75));
    // The cancellation is scripted beforehand because the progress runs inside the press of
    // "Pregled", where the test has no chance to step in.
    m_ui->cancelProgressAt(1);
    pregled(Tab::Pivot);
    QCOMPARE(m_ui->progressRuns().size(), size_t(2));
    QVERIFY(m_ui->progressRuns().back().cancelled);
    // Totals over part of the period would pass for the period's.
    QVERIFY(!f->cdsPivot.isActive());
    // The totals of the first, complete read must go too, or they would be taken for the result of
    // the stopped one.
    QVERIFY(!f->cxPivot->grandTotal(1).isValid());
    QVERIFY(m_ui->calls().empty());
}

void TestOutputOverview::excelPerTab_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("header"); // the first cell
    QTest::addColumn<QString>("expect"); // a cell text the sheet must hold
    QTest::newRow("cases") << int(Tab::Kutije) << true << "Int.barkod" << "26K00103";
    QTest::newRow("processed") << int(Tab::Obrada) << true << "Datum" << "199.25";
    // The pivot's first cell is not compared, which the empty header stands for; the sheet is
    // recognised by the month's net total.
    QTest::newRow("pivot") << int(Tab::Pivot) << true << QString() << "600.75";
    QTest::newRow("consumption") << int(Tab::Potrosnja) << false << QString() << QString();
    QTest::newRow("SAP") << int(Tab::SapIzlaz) << true << "SAP batch" << "431.5";
}

void TestOutputOverview::excelPerTab()
{
    QFETCH(int, tab);
    QFETCH(bool, written);
    QFETCH(QString, header);
    QFETCH(QString, expect);
    auto *f = screen();
    pregled(Tab(tab));
    QTemporaryDir dir;
    const QString path = dir.filePath("izlaz.xlsx");
    // The answer must be queued before the menu item is triggered, since the dialog opens and
    // closes within that call.
    m_ui->answerFile(path);
    f->pmGrid->item("Excel1")->trigger();
    // The dialog comes first on every tab; the consumption tab then writes nothing.
    QCOMPARE(dialogs(), QStringList{"Izvoz podataka u excel"});
    QCOMPARE(QFile::exists(path), written);
    if (!written)
        return;
    const QJsonArray sheet = readWorkbook(path);
    QVERIFY(!sheet.isEmpty());
    QStringList cells;
    for (const QJsonValue &row : sheet)
        for (const QJsonValue &c : row.toArray())
            cells << c.toString();
    if (!header.isEmpty())
        QCOMPARE(sheet[0].toArray()[0].toString(), header);
    // Matches the full text of a cell, not a part of it. Numbers come from the reader with a
    // decimal point, hence 431.5 and not the 431,50 of the screen.
    QVERIFY2(cells.contains(expect), qPrintable(cells.join('|')));

    // Stopped midway, the export leaves the file as it was.
    QFile::remove(path);
    m_ui->answerFile(path);
    // The scripted answers are set again for the second export: a file name for its dialog and a
    // stop at its first progress step.
    m_ui->cancelProgressAt(1);
    f->pmGrid->item("Excel1")->trigger();
    // The file of the first export was removed beforehand, so one found here could only be a
    // partly written sheet.
    QVERIFY(!QFile::exists(path));
    QVERIFY(m_ui->saw("Izvoz je prekinut."));
}

void TestOutputOverview::copyPerTab()
{
    auto *f = screen();
    // All tabs are filled first, so the loop below only switches between them and a copy cannot
    // come out empty for want of data.
    for (Tab t : {Tab::Kutije, Tab::Obrada, Tab::Pivot, Tab::Potrosnja, Tab::SapIzlaz})
        pregled(t);
    QClipboard *clip = QGuiApplication::clipboard();
    struct Case
    {
        Tab tab;
        widgets::DataGrid *grid;
        QString first; // the first cells of the two rows copied
    };
    // The pivot has no data grid, so no rows are chosen there. An empty text means that the first
    // cells are not compared, only the number of lines copied.
    const Case cases[] = {{Tab::Kutije, f->cxKutije, "26K00103|26K00102"},
                          {Tab::Obrada, f->cxObrada, QString()},
                          {Tab::Pivot, nullptr, QString()},
                          {Tab::Potrosnja, f->cxPotrosnja, QString()},
                          {Tab::SapIzlaz, f->cxSapIzlaz, "SB0001|SB0003"}};
    for (const Case &c : cases) {
        showTab(c.tab);
        // A known text goes in before each copy, so a command that does nothing can be told from
        // one that copied.
        clip->setText("prazno");
        if (c.grid) {
            // Two rows chosen as the user chooses them: a click on the first, Shift+Down.
            QTableView *v = c.grid->view();
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                              v->visualRect(v->model()->index(0, 0)).center());
            QTRY_VERIFY(v->hasFocus());
            QTest::keyClick(v, Qt::Key_Down, Qt::ShiftModifier);
            QCOMPARE(v->selectionModel()->selectedRows().size(), 2);
        }
        f->pmGrid->item("Kopiraj1")->trigger();
        const QString text = clip->text();
        // On these two tabs the command leaves the clipboard alone, on the consumption tab even
        // with two rows selected.
        if (c.tab == Tab::Pivot || c.tab == Tab::Potrosnja) {
            QCOMPARE(text, QString("prazno"));
            continue;
        }
        // A line break at the end of the copied text would otherwise count as a third, empty line.
        const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        if (!c.first.isEmpty())
            QCOMPARE(lines[0].split('\t')[0] + "|" + lines[1].split('\t')[0], c.first);
    }
    // "Kopiraj sve", "HTML" and "TXT" are there and do nothing.
    showTab(Tab::Kutije);
    clip->setText("prazno");
    for (const char *name : {"KopirajSve1", "Html1", "XT1"}) {
        // The entry has to exist before it is triggered; without this check a missing one would be
        // a null pointer on the next line.
        QVERIFY(f->pmGrid->item(name));
        f->pmGrid->item(name)->trigger();
    }
    QCOMPARE(clip->text(), QString("prazno"));
    QCOMPARE(f->pmGrid->item("KopirajSve1")->text(), QString("Kopiraj sve"));
    QVERIFY(m_ui->calls().empty());
}

// The widgets need a full QApplication, which this macro creates. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestOutputOverview)
#include "test_output_overview.moc"
