// The wall screen as the menu opens it (its real exec()): full screen in large type with nothing to
// type into, its tables holding what the rules read, one read per burst of the line's writes, the
// polling that shows another writer's bale while no events arrive, and Esc that closes it.
#include "LineEvents.h"
#include "LineViewRules.h"
#include "OD_DM.h"
#include "OD_PregledLinije.h"
#include "OD_glavna.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "VeskScreens.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTableWidget>
#include <QTest>

#include <functional>

using testsupport::ProgramFixture;
using namespace lineview;

namespace {

// The demo bales of the recipe's first line (class L11 of origin 1).
const QList<int> kBales{1, 7, 13};

QString cell(QTableWidget *t, int row, int col)
{
    return t->item(row, col) ? t->item(row, col)->text() : QString();
}

// The "Primljeno / planirano" cell of the demo batch's line L11.
QString firstLine(TfmPregledLinije *w)
{
    for (int r = 0; r < w->tblBatchevi->rowCount(); ++r)
        if (cell(w->tblBatchevi, r, 2) == QLatin1String("L11"))
            return cell(w->tblBatchevi, r, 4);
    return {};
}

} // namespace

class TestLineViewScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void showsWhatTheRulesRead();
    void oneReadPerBurst();
    void pollsWhileNoEventsArrive();

private:
    // Opens the screen from the menu and runs `f` on it inside its exec(); Esc closes it afterwards.
    void withScreen(const std::function<void(TfmPregledLinije *)> &f);
    // A bale of the demo batch taken by another writer (auto-commit).
    void takeBale(int bale);

    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
};

void TestLineViewScreen::init()
{
    ProgramFixture::Options o;
    o.prepare = [](testsupport::TestDb &db) {
        const QTime start = db.scalar("select START_RADNI_DAN from SYSTEM_OD").toTime();
        const QDateTime day = workingDay(QDateTime::currentDateTime(), start);
        db.exec("update MG_ZG set STATUS = 20, DATUM_OBRADE = timestamp '" + day.toString("yyyy-MM-dd hh:mm:ss")
                + "' where ID = 1");
        // A blocked case and a pending vacuuming record of today.
        db.exec("insert into OD_OBRADA_GP (ID, BARKOD, INT_BARKOD, CASE_NO, GRADE, BATCH_NO, NETO, TARA, BRUTO, "
                "DATUM, DATUM_OBRADE, DELETED, IDZG, BLOKIRAJ) values (901, 4711, '26K04711', 7, 'VAL1', '1', 200, "
                "15, 215, current_timestamp, timestamp '" + day.toString("yyyy-MM-dd hh:mm:ss")
                + "', 0, 1, 1)");
        db.exec("insert into OD_VAKUMIRANJE (ID, BRBARKODA, INT_KLASA, TEZINA, VREME, SIFRA_RADNIKA, DELETED, "
                "STATUS) values (901, 4712, 'L11', 38.5, current_timestamp, 1, 0, 0)");
    };
    testsupport::startScreenTest(m_ui, m_fx, o);
}

void TestLineViewScreen::cleanup()
{
    testsupport::finishScreenTest(m_ui, m_fx);
}

void TestLineViewScreen::withScreen(const std::function<void(TfmPregledLinije *)> &f)
{
    bool ran = false;
    m_ui->onModal([&](QDialog *d) {
        auto *w = qobject_cast<TfmPregledLinije *>(d);
        if (!w) {
            d->reject();
            return d->result();
        }
        ran = true;
        f(w);
        QTest::keyClick(w, Qt::Key_Escape);
        return w->result();
    });
    fmGlavna->action("PregledLinijeClick")->trigger();
    QVERIFY(ran);
}

void TestLineViewScreen::takeBale(int bale)
{
    const QTime start = workingDayStart(DM_OD->cdsSystemOD);
    const QDateTime now = QDateTime::currentDateTime();
    testsupport::TestDb &db = m_fx->db();
    const int id = db.connection().generateId("SP_GEN_MG_STAV_ID");
    db.exec(QString("insert into MG_STAV (ID, IDZG, IZLAZ_KOL, IZLAZ_KOL_ALT, ULAZ_KOL, ULAZ_KOL_ALT, VREME, STATUS, "
                    "DELETED, MAGACIN_STAV, DATUM_OBRADE, BARKOD, IDBALAMG, BALAID, KOD, KLASAID, BATCH_NO, "
                    "PODSORTAID, IDPOREKLA, KOOPERANTID, NETOMASA) "
                    "select %1, 1, 1, 40.5, 0, 0, timestamp '%2', 40, 0, 10, timestamp '%3', b.BARKOD, b.ID, "
                    "b.BALAID, t.OZNAKA, b.KLASA, '1', b.PODSORTAID, ps.POREKLOID, b.KOOPERANTID, b.NETOMASA "
                    "from TBALA_MG b join TSISTEMMAGACIN t on t.MAGACINID = b.KLASAID "
                    "join TSISTEMPODSORTA ps on ps.PODSORTAID = b.PODSORTAID where b.ID = %4")
                .arg(id)
                .arg(now.toString("yyyy-MM-dd hh:mm:ss"), workingDay(now, start).toString("yyyy-MM-dd hh:mm:ss"))
                .arg(bale));
}

// The screen fills its screen in large type, nothing in it takes the keyboard, and every table holds
// the rows of the figures the rules read for the shift.
void TestLineViewScreen::showsWhatTheRulesRead()
{
    for (int b : kBales.mid(0, 2))
        takeBale(b);
    withScreen([&](TfmPregledLinije *w) {
        QVERIFY(w->isVisible());
        QVERIFY(w->windowState() & Qt::WindowFullScreen);
        QVERIFY(w->font().pointSize() >= 18);
        QVERIFY(testsupport::typedFields(w).isEmpty());
        QVERIFY(w->refreshCount() > 0);

        LineViewRules rules(DM_OD->SC_OD);
        const LineView v = rules.read(processingNow(), workingDayStart(DM_OD->cdsSystemOD));
        QCOMPARE(w->view().shift.day, v.shift.day);
        QCOMPARE(w->view().rs1.total(), v.rs1.total());
        QCOMPARE(w->view().rs1.total(), 2.0);
        QVERIFY(w->lblRs1->text().startsWith("RS1 danas: 2 bala"));

        // The demo batch with its recipe's three lines.
        QCOMPARE(int(v.batches.size()), 1);
        QCOMPARE(w->tblBatchevi->rowCount(), int(v.batches.front().grades.size()));
        QCOMPARE(w->tblBatchevi->rowCount(), 3);
        for (int r = 0; r < w->tblBatchevi->rowCount(); ++r) {
            const GradeProgress &g = v.batches.front().grades.at(size_t(r));
            QCOMPARE(cell(w->tblBatchevi, r, 2), g.grade);
            QCOMPARE(cell(w->tblBatchevi, r, 4), QString("%1 / %2").arg(g.accepted).arg(g.planned));
        }
        QCOMPARE(firstLine(w), QString("2 / 100"));

        // RS2's case of the shift, the blocked case, the vacuuming record.
        QCOMPARE(int(w->view().rs2.size()), 1);
        QCOMPARE(w->view().rs2.front().grade, QString("VAL1"));
        QVERIFY(w->lblRs2->text().contains("VAL1: 1"));
        QCOMPARE(w->tblBlokirane->rowCount(), 1);
        QCOMPARE(cell(w->tblBlokirane, 0, 0), QString("4711"));
        QCOMPARE(w->tblVakumiranje->rowCount(), 1);
        QCOMPARE(cell(w->tblVakumiranje, 0, 0), QString("4712"));
        // The demo batch has no limit near its end and nothing full.
        QCOMPARE(w->tblLimiti->rowCount(), int(v.batches.front().growers.size() + v.batches.front().groups.size()));
        QCOMPARE(w->tblOdbijanja->rowCount(), int(v.refusals.size()));
    });
}

// A burst of the line's writes is read once, shortly after its first one; nothing is read while the
// burst comes in.
void TestLineViewScreen::oneReadPerBurst()
{
    withScreen([&](TfmPregledLinije *w) {
        w->tmProzivka.stop(); // only the line's word reads here
        const int before = w->refreshCount();
        takeBale(kBales.at(0));
        for (const char *table : {"MG_STAV", "MG_ZG", "MG_STAV", "OD_OBRADA_GP", "MG_STAV", "TBALA_MG"})
            LineEvents::instance().notifyLocal(table);
        QCOMPARE(w->refreshCount(), before);
        QVERIFY(w->tmOsvezi.isActive());
        QTRY_COMPARE(w->refreshCount(), before + 1);
        QVERIFY(!w->tmOsvezi.isActive());
        QCOMPARE(firstLine(w), QString("1 / 100"));
    });
}

// Without events the screen polls: another writer's bale shows without a word from the line.
void TestLineViewScreen::pollsWhileNoEventsArrive()
{
    QVERIFY(!LineEvents::instance().live());
    withScreen([&](TfmPregledLinije *w) {
        QVERIFY(w->tmProzivka.isActive());
        QCOMPARE(w->tmProzivka.interval(), TfmPregledLinije::kPollMs);
        QCOMPARE(firstLine(w), QString("0 / 100"));
        takeBale(kBales.at(2));
        QTRY_COMPARE_WITH_TIMEOUT(firstLine(w), QString("1 / 100"), 4 * TfmPregledLinije::kPollMs);
    });
}

QTEST_MAIN(TestLineViewScreen)
#include "test_line_view_screen.moc"
