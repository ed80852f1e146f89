// The case review opened from the main menu, offscreen on a copy of the demo database: periods typed
// into the date editors, ticks and statuses changed in the grid with keys, "Snimi (F3)" and "Obrisi",
// the rights the menu gave, and what reached the database.
//
// Fixture (today is 12.03.2026): crop 2026 holds cases 1, 2 and 3 of today (3 of grade VAL2, the
// others VAL1) and the deleted case 4; crop 2025 holds case 5 of yesterday's last second and case 6
// of tomorrow's first. All are blocked.
#include "BatchRules.h"
#include "OD_DM.h"
#include "OD_PregledBalaLaboratorija.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_glavna.h"
#include "PeriodFilter.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"
#include "VeskScreens.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using testsupport::ProgramFixture;

namespace {
const QString kCase = "insert into OD_OBRADA_GP (ID, BARKOD, INT_BARKOD, CASE_NO, GRADE, CROP, DATUM, NETO, "
                      "TARA, BRUTO, DELETED, BLOKIRAJ, STATUS) values ";
const QStringList kCases = {
    kCase + "(98001, 1, '26K00001', 1, 'VAL1', 2026, '2026-03-12 00:00:00', 200, 10, 210, 0, 1, 60)",
    kCase + "(98002, 2, '26K00002', 2, 'VAL1', 2026, '2026-03-12 08:00:00', 201.5, 10, 211.5, 0, 1, 60)",
    kCase + "(98003, 3, '26K00003', 1, 'VAL2', 2026, '2026-03-12 23:59:59', 190.25, 9.5, 199.75, 0, 1, 60)",
    kCase + "(98004, 4, '26K00004', 2, 'VAL2', 2026, '2026-03-12 09:00:00', 190, 9, 199, 1, 1, 60)",
    kCase + "(98005, 5, '25K00005', 1, 'VAL1', 2025, '2026-03-11 23:59:59', 100, 5, 105, 0, 1, 60)",
    kCase + "(98006, 6, '25K00006', 2, 'VAL1', 2025, '2026-03-13 00:00:00', 100, 5, 105, 0, 1, 60)",
};
const QDate kToday(2026, 3, 12);
const QString kForm =
    "(select ID from TROLE_NAZIV_FORME where NAZIV_FORME_PROGRAM = 'frmPregledKutijaDuvana')";
// What the press numbers the next case of crop 2026 with: the highest live BARKOD plus one, and the
// next CASE_NO of grade VAL2.
const QString kNextBarkod =
    "select coalesce(max(BARKOD), 0) + 1 from OD_OBRADA_GP where DELETED = 0 and CROP = 2026";
const QString kNextCaseNo = "select coalesce(max(CASE_NO), 0) + 1 from OD_OBRADA_GP "
                            "where DELETED = 0 and CROP = 2026 and GRADE = 'VAL2'";
} // namespace

class TestCaseReview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void cleanup();
    void periodList_data();
    void periodList();
    void unblockAndStatus();
    void statusStillInItsCellIsSavedAndCloseAsks();
    void withoutEditRightTheUntickIsRefused();
    void deleteCase_data();
    void deleteCase();

private:
    // The program on its own database copy with the fixture; the review opened from the menu with the
    // rights given to the administrator's role.
    TfrmPregledKutijaDuvana *open(const QString &rights = {}, bool failingSave = false);
    static bool typeDate(QDateEdit *e, const QDate &d);
    static bool pregled(TfrmPregledKutijaDuvana *f, const QDate &od, const QDate &doDatuma);
    static QList<int> listed(TfrmPregledKutijaDuvana *f);
    static int rowOf(TfrmPregledKutijaDuvana *f, int barkod);
    static QModelIndex cell(TfrmPregledKutijaDuvana *f, int barkod, const QString &field);
    static bool focusCell(TfrmPregledKutijaDuvana *f, int barkod, const QString &field);
    static bool ticked(TfrmPregledKutijaDuvana *f, int barkod)
    {
        return cell(f, barkod, "BLOKIRAJ").data(Qt::CheckStateRole).toInt() == Qt::Checked;
    }
    int dbInt(const QString &sql) { return m_fx->count(sql); }

    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
};

TfrmPregledKutijaDuvana *TestCaseReview::open(const QString &rights, bool failingSave)
{
    ProgramFixture::Options o;
    o.prepare = [failingSave](testsupport::TestDb &db) {
        for (const QString &sql : kCases)
            db.exec(sql);
        if (failingSave) {
            db.exec("create exception E_KUTIJA 'Kutija je na otpremi'");
            db.exec("create trigger TR_OD_OBRADA_GP_OTPREMA for OD_OBRADA_GP before update as "
                    "begin exception E_KUTIJA; end");
        }
    };
    testsupport::startScreenTest(m_ui, m_fx, o);
    setProcessingClock([] { return QDateTime(kToday, QTime(10, 15)); });
    if (!rights.isEmpty())
        m_fx->db().exec("update TROLE_PRAVA set " + rights + " where ID_ROLE = 1 and ID_FORME = " + kForm);
    fmGlavna->action("dxBarLargeButton5Click")->trigger();
    const QList<QMdiSubWindow *> subs = fmGlavna->mdiArea()->subWindowList();
    if (subs.size() != 1)
        return nullptr;
    auto *f = qobject_cast<TfrmPregledKutijaDuvana *>(subs.front()->widget());
    if (f && (!QTest::qWaitForWindowActive(fmGlavna) || !QTest::qWaitFor([f] { return f->isVisible(); })))
        return nullptr;
    return f;
}

void TestCaseReview::cleanup()
{
    testsupport::closeScreens();
    setProcessingClock({});
    testsupport::finishScreenTest(m_ui, m_fx);
}

// Types the date into the editor as the user does, day, month and year in turn.
bool TestCaseReview::typeDate(QDateEdit *e, const QDate &d)
{
    e->setFocus(Qt::TabFocusReason);
    if (!QTest::qWaitFor([e] { return e->hasFocus(); }))
        return false;
    QTest::keyClicks(e, d.toString("ddMMyyyy"));
    return e->date() == d;
}

bool TestCaseReview::pregled(TfrmPregledKutijaDuvana *f, const QDate &od, const QDate &doDatuma)
{
    if (!typeDate(f->cxOdDatuma, od) || !typeDate(f->cxDoDatuma, doDatuma))
        return false;
    QTest::mouseClick(f->cxPregled, Qt::LeftButton);
    return QTest::qWaitFor([f] { return f->cdsPregled.isActive() && !f->cdsPregled.isFetching(); });
}

QList<int> TestCaseReview::listed(TfrmPregledKutijaDuvana *f)
{
    QList<int> out;
    const auto *m = f->cxGrid1->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, m->columnOf("BARKOD")).data().toInt();
    return out;
}

int TestCaseReview::rowOf(TfrmPregledKutijaDuvana *f, int barkod)
{
    return int(listed(f).indexOf(barkod));
}

QModelIndex TestCaseReview::cell(TfrmPregledKutijaDuvana *f, int barkod, const QString &field)
{
    const auto *m = f->cxGrid1->model();
    return m->index(rowOf(f, barkod), m->columnOf(field));
}

// A click on the cell (its right end, clear of a check box), as the user picks it.
bool TestCaseReview::focusCell(TfrmPregledKutijaDuvana *f, int barkod, const QString &field)
{
    QTableView *v = f->cxGrid1->view();
    const QModelIndex idx = cell(f, barkod, field);
    if (!idx.isValid())
        return false;
    v->scrollTo(idx); // as the user scrolls to a column out of view
    const QRect r = v->visualRect(idx);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 2, r.center().y()));
    return v->currentIndex() == idx && QTest::qWaitFor([v] { return v->hasFocus(); });
}

void TestCaseReview::periodList_data()
{
    QTest::addColumn<QDate>("od");
    QTest::addColumn<QDate>("doDatuma");
    QTest::addColumn<QList<int>>("barkodi");
    QTest::newRow("today, both ends of the day") << kToday << kToday << QList<int>{3, 2, 1};
    QTest::newRow("three days") << kToday.addDays(-1) << kToday.addDays(1) << QList<int>{6, 5, 3, 2, 1};
    QTest::newRow("yesterday only") << kToday.addDays(-1) << kToday.addDays(-1) << QList<int>{5};
    QTest::newRow("Do datuma before Od datuma") << kToday.addDays(1) << kToday.addDays(-1) << QList<int>{};
}

void TestCaseReview::periodList()
{
    QFETCH(QDate, od);
    QFETCH(QDate, doDatuma);
    QFETCH(QList<int>, barkodi);
    TfrmPregledKutijaDuvana *f = open();
    QVERIFY(f);
    QCOMPARE(f->windowTitle(), QString("Pregled obradjenih kutija duvana"));
    QVERIFY(fmGlavna->mdiArea()->subWindowList().front()->isMaximized());
    QCOMPARE(f->cxOdDatuma->date(), kToday);
    QCOMPARE(f->cxDoDatuma->date(), kToday);
    QVERIFY(!f->cdsPregled.isActive()); // nothing read until "Pregled"
    QVERIFY(pregled(f, od, doDatuma));
    QCOMPARE(listed(f), barkodi);
    QCOMPARE(f->cxGrid1->visibleCaptions(),
        (QStringList{"Barkod", "Case No", "Grade", "SAP Batch No", "Int. Batch No", "Neto (kg)", "Tara (kg)",
                     "Bruto (kg)", "Datum", "Int.barkod", "Blokirana", "Status", "Berba", "Origin"}));
    QCOMPARE(f->cxGrid1->footerText("BARKOD"), QString("Bala:"));
    QCOMPARE(f->cxGrid1->isEmptyTextShown(), barkodi.isEmpty());
    if (barkodi == QList<int>{3, 2, 1}) {
        QTRY_COMPARE(f->cxGrid1->footerValue(0).toDouble(), 591.75);
        QCOMPARE(f->cxGrid1->footerValue(1).toDouble(), 29.5);
        QCOMPARE(f->cxGrid1->footerValue(2).toDouble(), 621.25);
        QCOMPARE(cell(f, 3, "STATUS").data().toString(), QString("Na cekanju"));
        QVERIFY(ticked(f, 3));
    }
    QCOMPARE(m_ui->texts(), QStringList());
}

void TestCaseReview::unblockAndStatus()
{
    TfrmPregledKutijaDuvana *f = open();
    QVERIFY(f);
    QVERIFY(pregled(f, kToday, kToday));
    QVERIFY(f->btSnimi->isEnabled());
    QCOMPARE(f->btSnimi->text(), QString("Snimi (F3)"));
    QTableView *v = f->cxGrid1->view();

    // Case 2 unblocked, case 1 given the status "Odobrena" typed into its cell.
    QVERIFY(focusCell(f, 2, "BLOKIRAJ"));
    QTest::keyClick(v, Qt::Key_Space);
    QVERIFY(!ticked(f, 2));
    QVERIFY(focusCell(f, 1, "STATUS"));
    QTest::keyClicks(QApplication::focusWidget(), "Odobrena");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(cell(f, 1, "STATUS").data().toString(), QString("Odobrena"));
    QVERIFY(focusCell(f, 3, "BARKOD"));
    QTest::keyClick(v, Qt::Key_F3);
    QCOMPARE(m_ui->texts(), QStringList());
    QCOMPARE(dbInt("select BLOKIRAJ from OD_OBRADA_GP where ID = 98002"), 0);
    QCOMPARE(dbInt("select STATUS from OD_OBRADA_GP where ID = 98001"), 61);
    QCOMPARE(dbInt("select count(*) from OD_OBRADA_GP where BLOKIRAJ = 1 and STATUS = 60"), 4); // the rest
    QVERIFY(!f->btSnimi->isEnabled());
    QVERIFY(!f->cdsPregled.hasChanges());

    // The next change makes the button available again, and F3 saves it.
    QVERIFY(focusCell(f, 3, "BLOKIRAJ"));
    QTest::keyClick(v, Qt::Key_Space);
    QVERIFY(f->btSnimi->isEnabled());
    QTest::keyClick(v, Qt::Key_F3);
    QCOMPARE(dbInt("select BLOKIRAJ from OD_OBRADA_GP where ID = 98003"), 0);
    QVERIFY(!f->btSnimi->isEnabled());
    // Only the check box and the status are open to the user.
    const auto *m = f->cxGrid1->model();
    QStringList editable;
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->index(0, c).flags() & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))
            editable << m->columns()[size_t(c)].field;
    QCOMPARE(editable, (QStringList{"BLOKIRAJ", "STATUS"}));
    QCOMPARE(m_ui->texts(), QStringList());
}

// "Odobrena" chosen in a cell and F3 at once, the cell still open: saved with the other change. A
// change not yet saved makes the close ask; No keeps the review, Yes drops it.
void TestCaseReview::statusStillInItsCellIsSavedAndCloseAsks()
{
    QPointer<TfrmPregledKutijaDuvana> f = open();
    QVERIFY(f);
    QVERIFY(pregled(f, kToday, kToday));
    QTableView *v = f->cxGrid1->view();
    QVERIFY(focusCell(f, 2, "BLOKIRAJ"));
    QTest::keyClick(v, Qt::Key_Space);
    QVERIFY(focusCell(f, 1, "STATUS"));
    QTest::keyClicks(QApplication::focusWidget(), "Odobrena");
    QVERIFY(QApplication::focusWidget() != v); // the cell's editor is still open
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F3);
    QTRY_COMPARE(dbInt("select STATUS from OD_OBRADA_GP where ID = 98001"), 61);
    QCOMPARE(dbInt("select BLOKIRAJ from OD_OBRADA_GP where ID = 98002"), 0);
    QVERIFY(!f->cdsPregled.hasChanges() && !f->cdsPregled.isEditing());

    QVERIFY(focusCell(f, 3, "BLOKIRAJ"));
    QTest::keyClick(v, Qt::Key_Space);
    m_ui->answerNo();
    f->close();
    QVERIFY(m_ui->saw(kUnsavedCloseQuestion));
    QVERIFY(f && f->isVisible());
    m_ui->answerYes();
    f->close();
    QTRY_VERIFY(!f);
    QCOMPARE(dbInt("select BLOKIRAJ from OD_OBRADA_GP where ID = 98003"), 1);
}

void TestCaseReview::withoutEditRightTheUntickIsRefused()
{
    TfrmPregledKutijaDuvana *f = open("PRAVO_UPDATE = 0");
    QVERIFY(f);
    QVERIFY(!f->PravoUpdate);
    QVERIFY(pregled(f, kToday, kToday));
    QVERIFY(focusCell(f, 2, "BLOKIRAJ"));
    QTest::keyClick(f->cxGrid1->view(), Qt::Key_Space);
    QVERIFY(!ticked(f, 2));
    QTest::keyClick(f->cxGrid1->view(), Qt::Key_F3);
    QCOMPARE(m_ui->texts("information"), QStringList{"Nemate pravo da menjate postojece podatke!"});
    QCOMPARE(dbInt("select BLOKIRAJ from OD_OBRADA_GP where ID = 98002"), 1);
    // Read again: the case shows blocked and nothing is pending.
    QTRY_VERIFY(ticked(f, 2));
    QVERIFY(!f->cdsPregled.hasChanges());
    QCOMPARE(listed(f), (QList<int>{3, 2, 1}));
}

void TestCaseReview::deleteCase_data()
{
    QTest::addColumn<QString>("rights");
    QTest::addColumn<bool>("failingSave");
    QTest::addColumn<int>("period");      // 0: no "Pregled", 1: today, 2: a day without cases
    QTest::addColumn<int>("answer");      // -1: not asked, 0: No, 1: Yes
    QTest::addColumn<QStringList>("shown"); // "kind: text" of every box and pop-up
    QTest::addColumn<bool>("deleted");    // case 3 is deleted
    const QString question = "question: Da li ste sigurni da zelite da OBRISETE balu?";
    QTest::newRow("deleted") << "" << false << 1 << 1 << QStringList{question} << true;
    QTest::newRow("answered No") << "" << false << 1 << 0 << QStringList{question} << false;
    QTest::newRow("without the delete right")
        << "PRAVO_DELETE = 0" << false << 1 << -1
        << QStringList{"information: Nemate prava da brisete podatke!"} << false;
    QTest::newRow("list not loaded")
        << "" << false << 0 << -1
        << QStringList{"popup: Kliknite na dugme pregled da pregledate podatke!!"} << false;
    QTest::newRow("list empty")
        << "" << false << 2 << -1 << QStringList{"popup: Nema podataka u trazenom periodu!!"} << false;
    QTest::newRow("save fails")
        << "" << true << 1 << 1
        << QStringList{question, "error", "popup: Greska!! Bala NIJE obrisana!!"} << false;
}

void TestCaseReview::deleteCase()
{
    QFETCH(QString, rights);
    QFETCH(bool, failingSave);
    QFETCH(int, period);
    QFETCH(int, answer);
    QFETCH(QStringList, shown);
    QFETCH(bool, deleted);
    TfrmPregledKutijaDuvana *f = open(rights, failingSave);
    QVERIFY(f);
    const QDate day = period == 2 ? kToday.addDays(-5) : kToday;
    if (period != 0) {
        QVERIFY(pregled(f, day, day));
        if (period == 1)
            QVERIFY(focusCell(f, 3, "GRADE")); // the newest case
    }
    if (answer >= 0)
        answer ? m_ui->answerYes() : m_ui->answerNo();
    f->pmGrid->item("Obrisi1")->trigger();
    QCOMPARE(f->pmGrid->item("Obrisi1")->text(), QString("Obrisi"));

    QStringList seen;
    for (const auto &c : m_ui->calls()) {
        QString line = c.kind;
        if (c.kind != "error")   // the save routine's own text is not this screen's
            line += ": " + c.text;
        seen << line;
        if (c.kind == "question")
            QCOMPARE(c.caption, QString("Obrada "));
        if (c.kind == "popup")
            QCOMPARE(c.colour, failingSave ? kRefusalColour : kNoticeColour);
    }
    QCOMPARE(seen, shown);
    QCOMPARE(dbInt("select DELETED from OD_OBRADA_GP where ID = 98003"), deleted ? 1 : 0);
    QCOMPARE(dbInt("select count(*) from OD_OBRADA_GP where DELETED = 1"), deleted ? 2 : 1);
    if (period == 1) {
        QCOMPARE(listed(f), (deleted ? QList<int>{2, 1} : QList<int>{3, 2, 1}));
        QVERIFY(!f->cdsPregled.hasChanges());
    }
    // A deleted case no longer counts: the press gives its numbers to the next case.
    QCOMPARE(dbInt(kNextBarkod), deleted ? 3 : 4);
    QCOMPARE(dbInt(kNextCaseNo), deleted ? 1 : 2);
}

QTEST_MAIN(TestCaseReview)
#include "test_case_review.moc"
