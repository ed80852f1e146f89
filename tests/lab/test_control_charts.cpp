// The control-chart screen, offscreen on a copy of the demo database whose oven tests and lab records
// are written as the lab screens write them (HearsonRules' line formulas, LabRules' new-record
// defaults, the save routines): the real "Pregled", the points marked on the chart's series, the
// print read back from its PDF, and the export read back from the workbook.
#include "HearsonRules.h"
#include "LabRules.h"
#include "LabScreens.h"
#include "OD_DM.h"
#include "OD_KontrolneKarte.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "PeriodFilter.h"
#include "GridMenu.h"
#include "programfixture.h"
#include "reports/report.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/chart.h"
#include "widgets/datagrid.h"
#include "VeskScreens.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using dataset::DataSet;
using testsupport::ProgramFixture;

namespace {

const QDate kOd(2026, 3, 1);
const QDate kDo(2026, 3, 31);

// Prints the first sheet's cells as text, row by row.
const char *kReader = R"(
import json, sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).active
print(json.dumps([[None if c.value is None else str(c.value) for c in row] for row in ws.iter_rows()]))
)";

struct Tray
{
    QString shift;
    double moisture;          // what the oven gives: the dried weight is worked back from it
    QString grade = "L";      // the LIST code of OD_LIST, as the grade lookup writes it
    double target = 12.5, ucl = 13.5, lcl = 11.5;
};

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

QJsonArray readSheet(const QString &path)
{
    const QString python = QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    return QJsonDocument::fromJson(run(python, {"-c", kReader, path}).toUtf8()).array();
}

} // namespace

class TestControlCharts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void ovenMoisturePerShift();
    void dustMoistureAgainstTheTobaccoType();
    void singleSampleHasNoLimits();
    void nothingToChart();
    void printAndExport();

private:
    TfmKontrolneKarte *screen();
    static void choose(QComboBox *c, const QString &text);
    void pregled(TfmKontrolneKarte *f);
    void writeOvenTest(const QDateTime &start, const std::vector<Tray> &trays);
    void writeLabRecord(int kind, const QDate &day, const QTime &time, const QString &idgrade,
                        const QString &field, double value);
    void writeOvenFixture();

    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
    QPointer<TfmKontrolneKarte> m_screen;
};

void TestControlCharts::init()
{
    testsupport::startScreenTest(m_ui, m_fx);
    RadniDir = testsupport::sourceDir() + "/templates";
}

void TestControlCharts::cleanup()
{
    delete m_screen;
    reports::Report::setPreviewHook({});
    testsupport::finishScreenTest(m_ui, m_fx);
}

TfmKontrolneKarte *TestControlCharts::screen()
{
    // From the menu, as the user opens it: a maximised window of the main window.
    fmGlavna->action("KontrolneKarteClick")->trigger();
    const auto open = fmGlavna->findChildren<TfmKontrolneKarte *>();
    if (open.size() != 1)
        qFatal("the menu opened %d control-chart screens", int(open.size()));
    m_screen = open.first();
    if (!QTest::qWaitForWindowActive(fmGlavna))
        qWarning("the main window did not become active");
    m_screen->period->setPeriod(kOd, kDo);
    return m_screen;
}

void TestControlCharts::choose(QComboBox *c, const QString &text)
{
    c->setFocus(Qt::OtherFocusReason);
    const int target = c->findText(text);
    QVERIFY2(target >= 0, qPrintable(text));
    for (int guard = 0; c->currentIndex() != target && guard < 20; ++guard)
        QTest::keyClick(c, c->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(c->currentText(), text);
}

void TestControlCharts::pregled(TfmKontrolneKarte *f)
{
    QTest::mouseClick(f->period->pregled(), Qt::LeftButton);
}

// One oven test as the entry screen saves it: a header, and per tray a line with the weights of a new
// line, the dried weight typed and the formulas applied.
void TestControlCharts::writeOvenTest(const QDateTime &start, const std::vector<Tray> &trays)
{
    dbaccess::Connection &con = DM_OD->SC_OD;
    DataSet h, s;
    dataset::Provider dspH("OD_HEARSON"), dspS("OD_HEARSON_STAVKE");
    h.setConnection(&con);
    h.setSql("select * from OD_HEARSON where ID = :id");
    h.setKeyFields("ID");
    h.setTableName("OD_HEARSON");
    h.setParam("id", -1);
    h.open();
    s.setConnection(&con);
    s.setSql("select * from OD_HEARSON_STAVKE where IDZ = :idz");
    s.setKeyFields("ID");
    s.setTableName("OD_HEARSON_STAVKE");
    s.setParam("idz", -1);
    s.open();
    h.append();
    const int id = con.generateId("SP_GEN_OD_HEARSON_ID");
    h.field("ID").setValue(id);
    h.field("ID_VRSTE_MER").setValue(1);
    h.field("DATUM").setValue(start.date());
    h.field("DATUMRADA").setValue(start);
    h.field("MERENJE_START").setValue(start);
    h.field("MERENJE_STOP").setValue(start.addSecs(7200));
    h.field("SIFRA_RADNIKA").setValue(1);
    h.field("PROTOK_V").setValue(24.0);
    h.post();
    int broj = 0;
    for (const Tray &t : trays) {
        hearson::LineWeights w = hearson::newLine();
        w.tacnaPosleSus = w.tezinaBruto - t.moisture * w.duvanPreSus / 100;
        hearson::applyChange(hearson::Changed::TacnaPosleSus, w);
        s.append();
        s.field("ID").setValue(con.generateId("SP_GEN_OD_HEARSON_STAVKE_ID"));
        s.field("IDZ").setValue(id);
        s.field("BROJ_TACNE").setValue(++broj);
        s.field("TEZINA_TACNE").setValue(w.tezinaTacne);
        s.field("DUVAN_PRE_SUS").setValue(w.duvanPreSus);
        s.field("TEZINA_BRUTO").setValue(w.tezinaBruto);
        s.field("TACNA_POSLE_SUS").setValue(w.tacnaPosleSus);
        s.field("VLAGA_SADRZAJ").setValue(w.vlagaSadrzaj);
        s.field("VLAGA_H").setValue(w.vlagaH);
        s.field("VLAGA_M").setValue(0.0);
        s.field("GRADE").setValue(t.grade);
        s.field("VLAGA_TARGET").setValue(t.target);
        s.field("UCL").setValue(t.ucl);
        s.field("LCL").setValue(t.lcl);
        s.field("IDSMENE").setValue(t.shift);
        s.field("IDBLENDA").setValue(1);
        s.field("SIFRA_RADNIKA").setValue(1);
        s.post();
    }
    QCOMPARE(SnimiZaglavljeIStavke(dspH, h, dspS, s), 0);
}

// One lab record as an entry screen saves it: a new record's defaults, the date and value typed.
void TestControlCharts::writeLabRecord(int kind, const QDate &day, const QTime &time, const QString &idgrade,
                                       const QString &field, double value)
{
    dbaccess::Connection &con = DM_OD->SC_OD;
    DataSet p;
    dataset::Provider dsp("OD_PROCESSING");
    p.setConnection(&con);
    p.setSql(lab::kRecordSql);
    p.setKeyFields("ID");
    p.setTableName("OD_PROCESSING");
    p.setParam("id", -1);
    p.open();
    lab::Carried c;
    c.datum = day;
    c.idgrade = idgrade;
    c.grade = idgrade == "G1" ? "STRIPS VA" : "STRIPS BU";
    p.append();
    lab::fillNewRecord(p, kind, c, con.generateId("SP_GEN_OD_PROCESSING_ID"), 1);
    p.field("DATUM").setValue(day);
    p.field("VREME").setValue(time);
    p.field(field).setValue(value);
    p.post();
    QCOMPARE(SnimiPodatke(dsp, p), 0);
}

// Eight shifts of two trays of grade L: seven shift means above the target 12.5, then one below the
// grade's LCL 11.5. Ranges 0.2 each: R̄ 0.2, X̿ 100.4 / 8 = 12.55, UCL 12.55 + 1.880 · 0.2 = 12.926,
// LCL 12.174. Besides: a stem grade's line, a tray not yet dried (0) and a line of April.
void TestControlCharts::writeOvenFixture()
{
    const double means[] = {12.7, 12.8, 12.7, 12.9, 12.7, 12.8, 12.7, 11.1};
    for (int i = 0; i < 8; ++i) {
        const QDateTime start(kOd.addDays(2 + i / 2), QTime(i % 2 ? 15 : 7, 0));
        const QString shift = i % 2 ? "II" : "I";
        std::vector<Tray> trays{{shift, means[i] - 0.1}, {shift, means[i] + 0.1}};
        if (i == 0) {
            trays.push_back({shift, 11.0, "S", 11.0, 12.0, 10.0});
            trays.push_back({shift, 0.0});
        }
        writeOvenTest(start, trays);
    }
    writeOvenTest(QDateTime(QDate(2026, 4, 1), QTime(7, 0)), {{"I", 20.0}});
}

void TestControlCharts::ovenMoisturePerShift()
{
    writeOvenFixture();
    TfmKontrolneKarte *f = screen();
    choose(f->cxVrednost, "Vlaga po Hearsonu");
    choose(f->cxGrade, "VA LAMINA 1");
    pregled(f);
    QCOMPARE(m_ui->texts(), QStringList{});

    const auto &c = f->karta();
    QCOMPARE(c.kind, controlchart::ChartKind::MeanRange);
    QCOMPARE(c.samples, 16);
    QCOMPARE(int(c.points.size()), 8);
    QVERIFY(std::abs(c.mean - 12.55) < 1e-9);
    QVERIFY(std::abs(*c.spreadBar - 0.2) < 1e-9);
    QVERIFY(std::abs(*c.ucl - (12.55 + 1.880 * 0.2)) < 1e-9);
    QCOMPARE(*c.norm.target, 12.5);
    QCOMPARE(*c.norm.upper, 13.5);

    // What is drawn: eight shift means, the limits and the grade's lines, and the marks.
    widgets::ChartView *x = f->cxKarta;
    QCOMPARE(x->pointCount(0), 8);
    QVERIFY(std::abs(x->pointValue(0, 7) - 11.1) < 1e-9);
    const QStringList names = x->seriesNames();
    for (const char *n : {"Srednja vrednost", "UCL", "LCL", "Target", "UCL grade", "LCL grade"})
        QVERIFY2(names.contains(n), n);
    QCOMPARE(x->markedPoints(TfmKontrolneKarte::kIzvanGranica), QList<int>{7});
    QCOMPARE(x->markedPoints(TfmKontrolneKarte::kNizOd7), (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    QCOMPARE(f->cxKartaRaspon->pointCount(0), 8);
    QCOMPARE(f->cxKartaRaspon->markedPoints(TfmKontrolneKarte::kIzvanGranica), QList<int>{});

    // The grid of the points says the same.
    QCOMPARE(f->cdsTacke.recordCount(), 8);
    QCOMPARE(f->cdsTacke.value(7, "OZNAKA").toString(), TfmKontrolneKarte::kIzvanGranica);
    QCOMPARE(f->cdsTacke.value(0, "OZNAKA").toString(), TfmKontrolneKarte::kNizOd7);
    QCOMPARE(f->cdsTacke.value(1, "SMENA").toString(), QString("II"));
    QCOMPARE(f->cdsTacke.value(1, "BROJ_UZORAKA").toInt(), 2);
    QVERIFY(f->btnStampa->isEnabled());

    // Another blend has none of these lines.
    choose(f->cxBlend, "VA-02");
    pregled(f);
    QCOMPARE(m_ui->texts("information").size(), 1);
    QVERIFY(f->karta().empty());
    QCOMPARE(f->cdsTacke.recordCount(), 0);
    QVERIFY(!f->btnStampa->isEnabled());
}

void TestControlCharts::dustMoistureAgainstTheTobaccoType()
{
    // One sample a day, shift "I" as a new record has it: individuals. X̄ 11.6, MR̄ 1.5: the
    // computed limits 7.61 .. 15.59 pass everything, Virdzinija's moisture range 12 .. 20 does not
    // pass 10 and 11. A record marked deleted and one of another grade are not charted.
    const double values[] = {10, 12, 11, 13, 12};
    for (int i = 0; i < 5; ++i)
        writeLabRecord(lab::DustMoisture, kOd.addDays(i), QTime(8, 0), "G1", "VLAGA", values[i]);
    writeLabRecord(lab::DustMoisture, kOd.addDays(5), QTime(8, 0), "G1", "VLAGA", 50);
    lab::markDeleted(DM_OD->SC_OD, m_fx->db().scalar("select max(ID) from OD_PROCESSING").toInt());
    writeLabRecord(lab::DustMoisture, kOd.addDays(2), QTime(9, 0), "G2", "VLAGA", 40);

    TfmKontrolneKarte *f = screen();
    choose(f->cxVrednost, "Vlaga prašine");
    QVERIFY(f->cxTipDuvana->isEnabled());
    QCOMPARE(f->cxTipDuvana->currentText(), QString("Virdzinija"));
    choose(f->cxGrade, "STRIPS VA");
    pregled(f);
    const auto &c = f->karta();
    QCOMPARE(c.kind, controlchart::ChartKind::Individuals);
    QCOMPARE(int(c.points.size()), 5);
    QVERIFY(std::abs(c.mean - 11.6) < 1e-9);
    QVERIFY(std::abs(*c.spreadBar - 1.5) < 1e-9);
    QVERIFY(std::abs(*c.ucl - (11.6 + 2.66 * 1.5)) < 1e-9);
    QVERIFY(!c.norm.target);
    QCOMPARE(f->cxKarta->markedPoints(TfmKontrolneKarte::kIzvanGranica), (QList<int>{0, 2}));
    QCOMPARE(f->cxKarta->markedPoints(TfmKontrolneKarte::kNizOd7), QList<int>{});
    QVERIFY(f->cxKarta->seriesNames().contains("Vlaga min (tip duvana)"));
    // The first point has no moving range: four on the second chart.
    QCOMPARE(f->cxKartaRaspon->pointCount(0), 4);
    QVERIFY(std::abs(f->cxKartaRaspon->pointValue(0, 0) - 2) < 1e-9);

    // Without a type only the computed limits judge: nothing is out.
    choose(f->cxTipDuvana, "(sve)");
    pregled(f);
    QCOMPARE(f->cxKarta->markedPoints(TfmKontrolneKarte::kIzvanGranica), QList<int>{});
    QVERIFY(!f->cxKarta->seriesNames().contains("Vlaga min (tip duvana)"));
}

void TestControlCharts::singleSampleHasNoLimits()
{
    writeLabRecord(lab::NicotineSugar, kOd.addDays(3), QTime(10, 0), "G1", "NICOTIN", 2.4);
    TfmKontrolneKarte *f = screen();
    choose(f->cxVrednost, "Sadržaj nikotina");
    QVERIFY(!f->cxTipDuvana->isEnabled());
    pregled(f);
    QCOMPARE(m_ui->texts(), QStringList{});
    const auto &c = f->karta();
    QCOMPARE(int(c.points.size()), 1);
    QVERIFY(!c.limitsComputable);
    // The point and its centre line, no limits, and the screen says why.
    QCOMPARE(f->cxKarta->pointCount(0), 1);
    QCOMPARE(f->cxKarta->pointValue(0, 0), 2.4);
    QVERIFY(f->cxKarta->seriesNames().contains("Srednja vrednost"));
    QVERIFY(!f->cxKarta->seriesNames().contains("UCL"));
    QVERIFY(f->lblNapomena->text().contains("ne mogu izračunati"));
    QCOMPARE(f->cxKartaRaspon->pointCount(0), 0);
}

void TestControlCharts::nothingToChart()
{
    TfmKontrolneKarte *f = screen();
    choose(f->cxVrednost, "Degradacija lista (Over 1 + 1/2)");
    pregled(f);
    QCOMPARE(m_ui->texts("information"),
             QStringList{"Nema podataka za kontrolnu kartu: u izabranom periodu nema merenja ove vrednosti "
                         "za izabrani grade i blend."});
    QVERIFY(!f->btnStampa->isEnabled());
    QCOMPARE(f->cxKarta->pointCount(0), 0);
}

void TestControlCharts::printAndExport()
{
    writeOvenFixture();
    TfmKontrolneKarte *f = screen();
    choose(f->cxGrade, "VA LAMINA 1");
    pregled(f);
    QCOMPARE(f->cdsTacke.recordCount(), 8);

    QTemporaryDir dir;
    QStringList pdfs;
    reports::Report::setPreviewHook([&](reports::Report &r) {
        const QString pdf = dir.filePath(QString("karta%1.pdf").arg(pdfs.size()));
        pdfs << pdf;
        return r.exportPdf(pdf);
    });
    f->grdTacke->setFocus(Qt::OtherFocusReason);
    QTRY_VERIFY(f->grdTacke->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F4);
    QCOMPARE(pdfs.size(), 1);
    QCOMPARE(m_ui->texts(), QStringList{});
    const QString text = run("pdftotext", {"-layout", pdfs[0], "-"});
    for (const char *s : {"Kontrolna karta", "Vlaga po Hearsonu, grade VA LAMINA 1",
                          "Srednja vrednost i raspon po smeni", "Target: 12,500", "UCL grade: 13,500",
                          "Tačaka izvan granica: 1", "Tačaka u nizu od 7: 7", "Broj merenja: 16", "11,100",
                          "Izvan granica", "Niz od 7 na istoj strani"})
        QVERIFY2(text.contains(QString::fromUtf8(s)),
                 qPrintable(QString::fromUtf8(s) + " not in:\n" + text));

    // The chart is on the page: the orange marks of the run and the red one outside.
    run("pdftoppm", {"-r", "100", "-png", "-singlefile", "-f", "1", "-l", "1", pdfs[0], pdfs[0] + "-p1"});
    QImage page(pdfs[0] + "-p1.png");
    QVERIFY(!page.isNull());
    int orange = 0, red = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int xx = 0; xx < page.width(); ++xx) {
            const QColor px = page.pixelColor(xx, y);
            if (px.red() > 230 && px.green() > 110 && px.green() < 190 && px.blue() < 70)
                ++orange;
            if (px.red() > 200 && px.green() < 50 && px.blue() < 50)
                ++red;
        }
    QVERIFY2(orange > 50, qPrintable(QString::number(orange)));
    QVERIFY2(red > 5, qPrintable(QString::number(red)));

    // The points with their limits and marks, and the statistics, to workbooks.
    const QString points = dir.filePath("tacke.xlsx");
    m_ui->answerFile(points);
    f->pmTacke->item("ExportExcel")->trigger();
    QJsonArray sheet = readSheet(points);
    QCOMPARE(sheet.size(), 9);
    const QJsonArray head = sheet[0].toArray();
    QCOMPARE(head[0].toString(), QString("Tačka"));
    QCOMPARE(head[5].toString(), QString("Vrednost"));
    QCOMPARE(head[8].toString(), QString("UCL"));
    QCOMPARE(head[11].toString(), QString("Oznaka"));
    QVERIFY(std::abs(sheet[8].toArray()[5].toString().toDouble() - 11.1) < 1e-9);
    QVERIFY(std::abs(sheet[8].toArray()[8].toString().toDouble() - (12.55 + 1.880 * 0.2)) < 1e-9);
    QCOMPARE(sheet[8].toArray()[11].toString(), TfmKontrolneKarte::kIzvanGranica);
    QCOMPARE(sheet[1].toArray()[11].toString(), TfmKontrolneKarte::kNizOd7);

    const QString stats = dir.filePath("statistika.xlsx");
    m_ui->answerFile(stats);
    f->pmStatistika->item("ExportExcel")->trigger();
    sheet = readSheet(stats);
    bool sawMean = false;
    for (const auto &row : sheet) {
        const QJsonArray r = row.toArray();
        if (r[0].toString() == "Ukupna srednja vrednost (X)") {
            sawMean = true;
            QVERIFY(std::abs(r[1].toString().toDouble() - 12.55) < 1e-9);
        }
    }
    QVERIFY(sawMean);
}

QTEST_MAIN(TestControlCharts)
#include "test_control_charts.moc"
