// The RS1 scale screen offscreen on a copy of the demo database: scans typed into "BARKOD", the batch
// opened by a double-click, the keys, and what reached the database. Demo batch 1 (number 1, recipe
// VA-01: L11 and X21 of origin 1, L12 of origin 2, group A1, origin check, quantity control) is the
// only batch of the RS1 work place. Demo bale 1 is L11 of origin 1, bale 5 M31 (not in the recipe),
// bale 500 is blocked.
#include "OD_DM.h"
#include "OD_ObradaDuvanaVaga1.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_vakumiranje.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "programfixture.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"

#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using testsupport::ProgramFixture;

class TestIntake : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstDoubleClickWarnsAndOpens();
    void scanTakesTheBale();
    void refusalsWriteNothing_data();
    void refusalsWriteNothing();
    void weights_data();
    void weights();
    void failedItemSaveLeavesTheBaleScannable();
    void startOfFeeding_data();
    void startOfFeeding();
    void newBatchIsNumberedAfterTheHighest();
    void closingAsksTwice();

private:
    TODObradaVagaI *screen(bool rights = true);
    void openByDoubleClick(TODObradaVagaI *f);
    void scan(TODObradaVagaI *f, const QString &barkod);
    QString barcode(int baleId)
    {
        return m_fx->db().scalar(QString("select BARKOD from TBALA_MG where ID = %1").arg(baleId)).toString();
    }
    int items() { return m_fx->count("select count(*) from MG_STAV where IDZG = 1"); }

    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
    QPointer<TODObradaVagaI> m_screen;
};

void TestIntake::init()
{
    m_ui = std::make_unique<ScriptedInteraction>();
    ProgramFixture::Options o;
    // The weights come from outside unless a test says otherwise.
    o.prepare = [](testsupport::TestDb &db) { db.exec("update SYSTEM_OD set EXT_MR_TEZINE = 1"); };
    m_fx = std::make_unique<ProgramFixture>(o);
    setScaleReader({});
    registerProcessingScreens();
}

void TestIntake::cleanup()
{
    if (m_screen) {
        m_ui->answerYes(); // "Kraj "
        m_screen->close();
        delete m_screen;
    }
    m_fx.reset();
    setProcessingClock({});
    QVERIFY2(m_ui->problems().isEmpty(), qPrintable(m_ui->problems().join("; ")));
    m_ui.reset();
}

TODObradaVagaI *TestIntake::screen(bool rights)
{
    auto *f = createForm<TODObradaVagaI>(fmGlavna);
    f->PravoInsert = f->PravoUpdate = f->PravoDelete = rights;
    m_screen = f;
    f->show();
    f->activateWindow();
    [&] { QVERIFY(QTest::qWaitForWindowActive(f)); }();
    return f;
}

void TestIntake::openByDoubleClick(TODObradaVagaI *f)
{
    QTableView *v = f->cxGridBatch->view();
    const QRect r = v->visualRect(v->model()->index(0, 0));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, r.center());
}

void TestIntake::scan(TODObradaVagaI *f, const QString &barkod)
{
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    QTest::keyClicks(f->cxBarkod, barkod);
    QTest::keyClick(f->cxBarkod, Qt::Key_Return);
}

void TestIntake::firstDoubleClickWarnsAndOpens()
{
    auto *f = screen();
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    // No batch yet: the scan is refused.
    scan(f, barcode(1));
    QCOMPARE(m_ui->texts("popup"), QStringList{"Niste otvorili aktivan batch!! Kliknite dvaput na BATCH!!"});
    QCOMPARE(m_ui->calls().back().colour, kNoticeColour);
    QCOMPARE(f->cxBarkod->text(), QString());
    m_ui->clear();
    // No batch is open and the complete mark is off: the warning names no batch. No keeps it so.
    m_ui->answerNo();
    openByDoubleClick(f);
    QCOMPARE(m_ui->texts(), (QStringList{"Batch  NIJE zavrsen !! ", "Da li ste sigurni da zelite da promenite batch?"}));
    QCOMPARE(m_ui->calls().front().colour, kRefusalColour);
    QCOMPARE(m_ui->calls().back().caption, QString("Izmena statusa "));
    QVERIFY(!f->batchOpened());
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    m_ui->clear();
    m_ui->answerYes();
    openByDoubleClick(f);
    QVERIFY(f->batchOpened());
    QCOMPARE(f->cdsStatistika.recordCount(), 3);
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    // The next double-click names the opened batch.
    m_ui->clear();
    m_ui->answerNo();
    openByDoubleClick(f);
    QCOMPARE(m_ui->texts("popup"), QStringList{"Batch 1 NIJE zavrsen !! "});
}

void TestIntake::scanTakesTheBale()
{
    const QDateTime now(QDate(2026, 3, 12), QTime(5, 0));
    setProcessingClock([now] { return now; });
    auto *f = screen();
    m_ui->answerYes();
    openByDoubleClick(f);
    m_ui->clear();
    const QString b = barcode(1);
    scan(f, b);
    QVERIFY2(m_ui->texts("popup").isEmpty(), qPrintable(m_ui->texts().join("; ")));
    QCOMPARE(m_fx->count(QString("select count(*) from MG_STAV where IDZG = 1 and BARKOD = '%1' and IDBALAMG = 1 "
                                 "and STATUS = 40 and IZLAZ_KOL = 1 and IZLAZ_KOL_ALT = 0 and KOD = 'L11' "
                                 "and DATUM_OBRADE = '2026-03-11 23:00:00'").arg(b)),
        1);
    QCOMPARE(f->cxBarkod->text(), QString());
    QVERIFY(f->cxBarkod->hasFocus());
    QCOMPARE(f->baleGridColour(), kTakenColour);
    QCOMPARE(f->cdsObradaStavke.recordCount(), 1);
    QCOMPARE(f->cdsStatistika.field("KOM_BALA").asInt(), 1);
    QCOMPARE(f->cdsBaleProizvodjaca.field("KOOPERANTID").asInt(), 1);
    // The batch's quality index is written to the batch.
    const double fqi = m_fx->db().scalar("select round(FQI_KOEF / NETOMASA, 2) from MG_STAV where IDZG = 1").toDouble();
    QTRY_COMPARE(m_fx->db().scalar("select FQI_INDEX from MG_ZG where ID = 1").toDouble(), fqi);
    // The green goes after its time.
    QTRY_VERIFY_WITH_TIMEOUT(!f->baleGridColour().isValid(), 15000);
    // The same bale again is in production now.
    scan(f, b);
    QCOMPARE(m_ui->texts("popup"), QStringList{"Bala sa barkodom: " + b + " je usla u proizvodnju!!"});
    QCOMPARE(items(), 1);
}

void TestIntake::refusalsWriteNothing_data()
{
    QTest::addColumn<int>("bale"); // 0: a barcode without a bale
    QTest::addColumn<QString>("text");
    QTest::newRow("blocked") << 500 << "Bala sa barkodom: %1 JE BLOKIRANA!!";
    QTest::newRow("unknown") << 0 << "Ne postoji bala sa barkodom: %1";
    QTest::newRow("grade and origin not in the recipe")
        << 5 << "Bala sa barkodom: %1 ne pripada AKTIVNOM BATCH-u!! \nInterna klasa bale je: M31,\nporeklo: Makedonija";
}

void TestIntake::refusalsWriteNothing()
{
    QFETCH(int, bale);
    QFETCH(QString, text);
    auto *f = screen();
    m_ui->answerYes();
    openByDoubleClick(f);
    m_ui->clear();
    const QString b = bale ? barcode(bale) : QString("XX1234");
    scan(f, b);
    QCOMPARE(m_ui->texts("popup"), QStringList{text.arg(b)});
    QCOMPARE(items(), 0);
    QCOMPARE(f->cxBarkod->text(), QString());
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    QVERIFY(!f->baleGridColour().isValid());
}

void TestIntake::weights_data()
{
    QTest::addColumn<int>("external");    // EXT_MR_TEZINE
    QTest::addColumn<bool>("vacuum");     // an open vacuuming record of the bale, 55.5 kg
    QTest::addColumn<double>("weight");
    QTest::addColumn<QStringList>("popups");
    const QStringList port{"Proverite da li je ispravno definisan komunikacioni port!!"};
    QTest::newRow("external weights") << 1 << false << 0.0 << QStringList();
    QTest::newRow("external weights, vacuumed") << 1 << true << 55.5 << QStringList();
    QTest::newRow("scale fails") << 0 << false << -1.0 << port;
    QTest::newRow("scale fails, vacuumed") << 0 << true << 55.5 << port;
}

void TestIntake::weights()
{
    QFETCH(int, external);
    QFETCH(bool, vacuum);
    QFETCH(double, weight);
    QFETCH(QStringList, popups);
    m_fx->db().exec(QString("update SYSTEM_OD set EXT_MR_TEZINE = %1").arg(external));
    DM_OD->cdsSystemOD.refresh();
    if (vacuum)
        m_fx->db().exec("insert into OD_VAKUMIRANJE (ID, BRBARKODA, TEZINA, STATUS, DELETED) "
                        "select 1, BRBARKODA, 55.5, 0, 0 from TBALA_MG where ID = 1");
    // No scale reader is installed here: reading the scale fails.
    auto *f = screen();
    m_ui->answerYes();
    openByDoubleClick(f);
    m_ui->clear();
    scan(f, barcode(1));
    QCOMPARE(m_ui->texts("popup"), popups);
    QCOMPARE(m_fx->db().scalar("select IZLAZ_KOL_ALT from MG_STAV where IDZG = 1 and IDBALAMG = 1").toDouble(), weight);
    QTRY_VERIFY(f->cxBarkod->hasFocus());
}

void TestIntake::failedItemSaveLeavesTheBaleScannable()
{
    // Without the right to add, the save's guard refuses the item.
    auto *f = screen(false);
    m_ui->answerYes();
    openByDoubleClick(f);
    m_ui->clear();
    const QString b = barcode(1);
    scan(f, b);
    QCOMPARE(m_ui->texts("popup"), QStringList{"Greska prilikom snimanja podatka o bali sa barkodom: " + b});
    QCOMPARE(m_ui->calls().back().colour, kRefusalColour);
    QCOMPARE(items(), 0);
    QVERIFY(!f->baleGridColour().isValid());
    QCOMPARE(f->cdsObradaStavke.recordCount(), 0);
    // With the right, the same bale goes in.
    f->PravoInsert = true;
    m_ui->clear();
    scan(f, b);
    QVERIFY2(m_ui->texts("popup").isEmpty(), qPrintable(m_ui->texts().join("; ")));
    QCOMPARE(items(), 1);
}

void TestIntake::startOfFeeding_data()
{
    QTest::addColumn<QString>("fqi");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("inside the bounds") << "1.0" << 20 << "";
    QTest::newRow("outside the bounds") << "1.5" << 10 << "Ukupan FQI index je van dozvoljenog opsega!! od: 0.8 do 1.2";
}

void TestIntake::startOfFeeding()
{
    QFETCH(QString, fqi);
    QFETCH(int, status);
    QFETCH(QString, refusal);
    // Batch 2 of the same recipe, ticked and inside the bounds, comes first in the list (number 2).
    m_fx->db().exec("insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, IDBLEND, "
                    "BROJ_BATCHA, STATUS, AKTIVAN, FQI_INDEX) values (2, 0, 6001, 10, 1, 1, 2, 10, 1, 1.0)");
    m_fx->db().exec(QString("update MG_ZG set AKTIVAN = 1, FQI_INDEX = %1 where ID = 1").arg(fqi));
    const QDateTime now(QDate(2026, 3, 12), QTime(7, 0));
    setProcessingClock([now] { return now; });
    auto *f = screen();
    m_ui->answerYes(); // "ipak" (the batch is not complete)
    m_ui->answerYes(); // "Zavrsetak "
    QTest::keyClick(f->cxBarkod, Qt::Key_F7);
    QStringList popups{"Batch 2 NIJE pripremljen do kraja!! "};
    if (!refusal.isEmpty())
        popups << refusal;
    QCOMPARE(m_ui->texts("popup"), popups);
    QCOMPARE(m_fx->count("select STATUS from MG_ZG where ID = 1"), status);
    // All or nothing: the batch inside the bounds moves only when no batch failed.
    QCOMPARE(m_fx->count("select STATUS from MG_ZG where ID = 2"), status);
    if (status == 20)
        QCOMPARE(m_fx->count("select count(*) from MG_ZG where ID = 1 and DATUM_OD = '2026-03-12 07:00:00' "
                             "and DATUM_OBRADE = '2026-03-12 01:00:00'"), 1);
}

void TestIntake::newBatchIsNumberedAfterTheHighest()
{
    m_fx->db().exec("insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLENDA, IDBLEND, "
                    "BROJ_BATCHA, STATUS) values (7, 0, 6001, 10, 1, 1, 7, 0)");
    m_fx->db().exec("update MG_ZG set AKTIVAN = 1 where ID = 1");
    auto *f = screen();
    m_ui->answerYes();
    QTest::keyClick(f->cxBarkod, Qt::Key_F6);
    QCOMPARE(m_ui->texts("question"), QStringList{"Da li ste sigurni da zelite da otvorite novi batch?"});
    QCOMPARE(m_fx->count("select count(*) from MG_ZG where IDBLENDA = 1 and BROJ_BATCHA = 8 and STATUS = 10 "
                         "and AKTIVAN = 0 and IDBLEND = 1 and KONTROLA_KOL = 1"), 1);
    // Scans go into the new batch.
    const int id = m_fx->count("select ID from MG_ZG where BROJ_BATCHA = 8");
    scan(f, barcode(1));
    QCOMPARE(m_fx->count(QString("select count(*) from MG_STAV where IDZG = %1 and IDBALAMG = 1").arg(id)), 1);
    QCOMPARE(f->cdsAktivniBatchevi.field("BROJ_BATCHA").asInt(), 8);
}

void TestIntake::closingAsksTwice()
{
    // As the menu opens it: a maximised child of the main window.
    fmGlavna->action("UlazUProizvodnjuClick")->trigger();
    QPointer<QMdiSubWindow> sub = fmGlavna->mdiArea()->subWindowList().value(0);
    QVERIFY(sub);
    QPointer<TODObradaVagaI> f = qobject_cast<TODObradaVagaI *>(sub->widget());
    QVERIFY(f);
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    // Esc asks first; No keeps the screen as it is.
    m_ui->answerNo();
    QTest::keyClick(f->cxBarkod, Qt::Key_Escape);
    QCOMPARE(m_ui->texts("question"), QStringList{"Da li ste sigurni da zelite da zatvorite prozor?"});
    QVERIFY(f->isVisible());
    // Yes, then No to "Kraj ": the screen stays, minimised.
    m_ui->clear();
    m_ui->answerYes();
    m_ui->answerNo();
    QTest::keyClick(f->cxBarkod, Qt::Key_Escape);
    QCOMPARE(m_ui->texts("question"), (QStringList{"Da li ste sigurni da zelite da zatvorite prozor?",
                                          "Da li ste sigurni da zelite da zelite da zatvorite prozor?"}));
    QCOMPARE(m_ui->calls().back().caption, QString("Kraj "));
    QVERIFY(f);
    QTRY_VERIFY(sub->isMinimized());
    // Closing the frame asks "Kraj " alone; Yes frees the screen.
    m_ui->clear();
    m_ui->answerYes();
    sub->close();
    QTRY_VERIFY(!f);
    QTRY_VERIFY(!sub);
    QCOMPARE(m_ui->texts("question"), QStringList{"Da li ste sigurni da zelite da zelite da zatvorite prozor?"});
}

QTEST_MAIN(TestIntake)
#include "test_intake.moc"
