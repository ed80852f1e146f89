// The system parameters screen from the menu, in its real exec(), on a copy of the demo database whose
// weights are measured outside (EXT_MR_TEZINE 1), with the RS1 scale screen open on demo batch 1
// beside it. The scale reader counts its calls: it is the program's door to the scale library.
#include "OD_DM.h"
#include "OD_ObradaDuvanaVaga1.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_glavna.h"
#include "OD_setup_grade.h"
#include "OD_system.h"
#include "Od_funkcije.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"
#include "VeskScreens.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using testsupport::ProgramFixture;

class TestSystemScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void clearingExternalWeighing_data();
    void clearingExternalWeighing();

private:
    TODObradaVagaI *openRs1();
    void scan(TODObradaVagaI *f, int bale);

    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
    QPointer<TODObradaVagaI> m_rs1;
    int m_scaleReads = 0;
};

void TestSystemScreen::init()
{
    ProgramFixture::Options o;
    o.prepare = [](testsupport::TestDb &db) { db.exec("update SYSTEM_OD set EXT_MR_TEZINE = 1"); };
    testsupport::startScreenTest(m_ui, m_fx, o);
    m_scaleReads = 0;
    setScaleReader([this] {
        ++m_scaleReads;
        return 77.5;
    });
}

void TestSystemScreen::cleanup()
{
    if (m_rs1) {
        m_ui->answerYes(); // "Kraj "
        m_rs1->close();
        delete m_rs1;
    }
    setScaleReader({});
    testsupport::finishScreenTest(m_ui, m_fx);
}

TODObradaVagaI *TestSystemScreen::openRs1()
{
    auto *f = createForm<TODObradaVagaI>(fmGlavna);
    f->PravoInsert = f->PravoUpdate = f->PravoDelete = true;
    m_rs1 = f;
    f->show();
    f->activateWindow();
    [&] { QVERIFY(QTest::qWaitForWindowActive(f)); }();
    // The batch is opened by a double-click on it; its warning is answered Yes.
    m_ui->answerYes();
    QTableView *v = f->cxGridBatch->view();
    const QRect r = v->visualRect(v->model()->index(0, 0));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(v->viewport(), Qt::LeftButton, {}, r.center());
    [&] { QVERIFY(f->batchOpened()); }();
    m_ui->clear();
    return f;
}

void TestSystemScreen::scan(TODObradaVagaI *f, int bale)
{
    f->activateWindow();
    QTRY_VERIFY(f->cxBarkod->hasFocus());
    const QString b = m_fx->db().scalar(QString("select BARKOD from TBALA_MG where ID = %1").arg(bale)).toString();
    QTest::keyClicks(f->cxBarkod, b);
    QTest::keyClick(f->cxBarkod, Qt::Key_Return);
}

void TestSystemScreen::clearingExternalWeighing_data()
{
    QTest::addColumn<QString>("how");        // how the screen is left after the box was cleared
    QTest::addColumn<int>("stored");         // EXT_MR_TEZINE read back
    QTest::addColumn<int>("reads");          // scale reads for the next bale at RS1
    QTest::addColumn<double>("weight");      // that bale's weight
    QTest::newRow("Snimi (F3)") << "save" << 0 << 1 << 77.5;
    QTest::newRow("Odustani") << "cancel" << 1 << 0 << 0.0;
    QTest::newRow("Izlaz (Esc) without saving") << "esc" << 1 << 0 << 0.0;
}

void TestSystemScreen::clearingExternalWeighing()
{
    QFETCH(QString, how);
    QFETCH(int, stored);
    QFETCH(int, reads);
    QFETCH(double, weight);
    TODObradaVagaI *rs1 = openRs1();
    QVERIFY(rs1);

    bool ran = false;
    m_ui->onModal([&](QDialog *d) {
        [&] {
            auto *s = qobject_cast<TfmSystem *>(d);
            QVERIFY(s);
            QCOMPARE(s->windowTitle(), QString("Podesavanja sistema"));
            QCOMPARE(s->cxPageControl1->tabText(0), QString("     Obrada duvana     "));
            QVERIFY(s->cxEXT_MR_TEZINE->isChecked());
            QCOMPARE(s->cxEXT_MR_TEZINE->text(), QString("Merenje tezine preko drugog programa"));
            QVERIFY(!s->btSnimi->isEnabled());
            s->activateWindow();
            s->cxEXT_MR_TEZINE->setFocus();
            QTRY_VERIFY(s->cxEXT_MR_TEZINE->hasFocus());
            // The change acts as "Izmeni".
            QTest::keyClick(s->cxEXT_MR_TEZINE, Qt::Key_Space);
            QVERIFY(!s->cxEXT_MR_TEZINE->isChecked());
            QVERIFY(s->btSnimi->isEnabled() && s->btPonisti->isEnabled());
            QVERIFY(!s->btDodaj->isEnabled() && !s->btIzmeni->isEnabled() && !s->btObrisi->isEnabled());
            if (how == "save") {
                QTest::keyClick(s->cxEXT_MR_TEZINE, Qt::Key_F3);
                QVERIFY(!s->btSnimi->isEnabled() && s->btDodaj->isEnabled());
            } else if (how == "cancel") {
                QTest::mouseClick(s->btPonisti, Qt::LeftButton);
                QVERIFY(s->cxEXT_MR_TEZINE->isChecked());
            } else {
                m_ui->answerYes(); // the unsaved change goes
            }
            QTest::keyClick(s->cxEXT_MR_TEZINE, Qt::Key_Escape);
            ran = true;
        }();
        return int(QDialog::Rejected);
    });
    fmGlavna->action("dxBarLargeButton8Click")->trigger();
    QVERIFY(ran);
    QCOMPARE(m_fx->count("select EXT_MR_TEZINE from SYSTEM_OD"), stored);
    QStringList asked = m_ui->texts("question");
    QCOMPARE(asked, how == "esc" ? QStringList{kUnsavedCloseQuestion} : QStringList{});
    QVERIFY(!DM_OD->cdsSystemOD.isEditing() && !DM_OD->cdsSystemOD.hasChanges());

    // The screen that stayed open reads the parameters at its next bale.
    m_ui->clear();
    scan(rs1, 1);
    QVERIFY2(m_ui->texts("popup").isEmpty(), qPrintable(m_ui->texts().join("; ")));
    QCOMPARE(m_scaleReads, reads);
    QCOMPARE(m_fx->db().scalar("select IZLAZ_KOL_ALT from MG_STAV where IDZG = 1 and IDBALAMG = 1").toDouble(),
             weight);
}

QTEST_MAIN(TestSystemScreen)
#include "test_system_screen.moc"
