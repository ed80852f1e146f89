// Emptying the silo into the press: the dialog through its real modal loop, ticks made with clicks and
// the space bar, "Početak pakovanja" and "Zatvori", and the statuses read back from the database.
// Offscreen on a copy of the demo database.
//
// Fixture: status 32 belongs to the press (work place 2) and leads to 33, which belongs to work place
// 3; the demo's 30 leads to 0, both at the press. Batches numbered 8 (status 32), 7 and 5 (status 30)
// are at the press; demo batch 1 (status 10) is at RS1 and never listed.
#include "OD_DM.h"
#include "OD_PraznjenjeSilosa.h"
#include "OD_glavna.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"

#include <QPushButton>
#include <QTableView>
#include <QTest>

using testsupport::ProgramFixture;

namespace {
const char *kRows[] = {
    "insert into OD_OBRADA_STATUS (ID, OPIS, TIP, NOVO_STANJE, RAD_MESTO) "
    "values (32, 'Praznjenje', 1, 33, 2)",
    "insert into OD_OBRADA_STATUS (ID, OPIS, TIP, NOVO_STANJE, RAD_MESTO) "
    "values (33, 'Skladiste', 1, 0, 3)",
    "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLEND, STATUS, BROJ_BATCHA, "
    "AKTIVAN) values (97002, 0, 6001, 10, 2, 32, 8, 0)",
    "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLEND, STATUS, BROJ_BATCHA, "
    "AKTIVAN) values (97001, 0, 6001, 10, 1, 30, 7, 0)",
    "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLEND, STATUS, BROJ_BATCHA, "
    "AKTIVAN) values (97003, 0, 6001, 10, 1, 30, 5, 0)",
    // Another warehouse's document in a press status is not a processing batch.
    "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, IDBLEND, STATUS, BROJ_BATCHA, "
    "AKTIVAN) values (97009, 0, 6002, 11, 1, 30, 6, 0)",
};
// Written by another workstation while the dialog is open: only a reload shows it.
const char *kLaterBatch = "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, "
                          "IDBLEND, STATUS, BROJ_BATCHA, AKTIVAN) values (97004, 0, 6001, 10, 1, 30, 9, 0)";
const QString kQuestion = "Da li ste sigurni da zelite da promenite statuse batch-eva? ";
} // namespace

class TestSilo : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void opensWithThePressBatches();
    void startOfPacking_data();
    void startOfPacking();
    void ticksNotFollowedByTheStartAreDropped_data();
    void ticksNotFollowedByTheStartAreDropped();
    void failedSaveMovesNoStatus();

private:
    void start(bool failingSave = false);
    // Opens the dialog as the press does and runs the steps inside its modal loop; returns its result.
    int run(const std::function<void(TfmPraznjenjeSilosa *)> &steps);
    // Ticks the batch's "Akt." box as the operator does: a click on the cell, then the space bar.
    static bool tick(TfmPraznjenjeSilosa *f, int brojBatcha);
    // The batch numbers the grid shows, top to bottom.
    static QList<int> listed(TfmPraznjenjeSilosa *f);
    static QString cell(TfmPraznjenjeSilosa *f, int brojBatcha, const QString &field);
    int status(int id) { return m_fx->count(QString("select STATUS from MG_ZG where ID = %1").arg(id)); }
    int aktivan(int id) { return m_fx->count(QString("select AKTIVAN from MG_ZG where ID = %1").arg(id)); }

    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
};

void TestSilo::start(bool failingSave)
{
    ProgramFixture::Options o;
    o.prepare = [failingSave](testsupport::TestDb &db) {
        for (const char *sql : kRows)
            db.exec(sql);
        if (failingSave) {
            db.exec("create exception E_ZAKLJUCANO 'Batch je zakljucan'");
            db.exec("create trigger TR_MG_ZG_ZAKLJUCANO for MG_ZG before update as "
                    "begin exception E_ZAKLJUCANO; end");
        }
    };
    testsupport::startScreenTest(m_ui, m_fx, o);
}

void TestSilo::cleanup()
{
    testsupport::finishScreenTest(m_ui, m_fx);
}

int TestSilo::run(const std::function<void(TfmPraznjenjeSilosa *)> &steps)
{
    auto *f = createForm<TfmPraznjenjeSilosa>(fmGlavna);
    f->PravoInsert = f->PravoUpdate = f->PravoDelete = true; // the opener's rights
    m_ui->onModal([steps](QDialog *d) {
        auto *s = qobject_cast<TfmPraznjenjeSilosa *>(d);
        if (QTest::qWaitForWindowActive(d))
            steps(s);
        return int(QDialog::Accepted); // only for a dialog the steps left open
    });
    return execModalAndFree(f);
}

bool TestSilo::tick(TfmPraznjenjeSilosa *f, int brojBatcha)
{
    dataset::DataSet &list = f->cdsAktivniBatchevi;
    int row = -1;
    for (int r = 0; r < list.recordCount(); ++r)
        if (list.value(r, "BROJ_BATCHA").toInt() == brojBatcha)
            row = r;
    if (row < 0)
        return false;
    QTableView *v = f->cxGrid1->view();
    const QModelIndex idx = v->model()->index(row, f->cxGrid1->model()->columnOf("AKTIVAN"));
    // The right end of the cell selects it without touching the box at its left.
    const QRect r = v->visualRect(idx);
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 2, r.center().y()));
    if (v->currentIndex() != idx)
        return false;
    QTest::keyClick(v, Qt::Key_Space);
    return idx.data(Qt::CheckStateRole).toInt() == Qt::Checked;
}

QList<int> TestSilo::listed(TfmPraznjenjeSilosa *f)
{
    QList<int> out;
    const auto *m = f->cxGrid1->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->index(r, m->columnOf("BROJ_BATCHA")).data().toInt();
    return out;
}

QString TestSilo::cell(TfmPraznjenjeSilosa *f, int brojBatcha, const QString &field)
{
    const auto *m = f->cxGrid1->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, m->columnOf("BROJ_BATCHA")).data().toInt() == brojBatcha) {
            const QModelIndex idx = m->index(r, m->columnOf(field));
            const QVariant check = idx.data(Qt::CheckStateRole);
            if (check.isValid())
                return check.toInt() == Qt::Checked ? "ticked" : "unticked";
            return idx.data().toString();
        }
    return {};
}

void TestSilo::opensWithThePressBatches()
{
    start();
    QList<int> shown;
    QStringList captions;
    QString status;
    QString ukupno;
    QString blend;
    QString title;
    bool onlyTicksEditable = false;
    const int result = run([&](TfmPraznjenjeSilosa *f) {
        title = f->windowTitle();
        shown = listed(f);
        captions = f->cxGrid1->visibleCaptions();
        status = cell(f, 8, "OPIS_STATUSA");
        blend = cell(f, 7, "OPIS_BLENDA");
        ukupno = cell(f, 7, "UKUPNO_BALA");
        const auto *m = f->cxGrid1->model();
        onlyTicksEditable = true;
        for (int c = 0; c < m->columnCount(); ++c) {
            const bool editable = m->index(0, c).flags() & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable);
            onlyTicksEditable = onlyTicksEditable && editable == (c == m->columnOf("AKTIVAN"));
        }
        QCOMPARE(f->cxSledecaBala->text(), QString("Početak pakovanja"));
        QTest::mouseClick(f->cxButton1, Qt::LeftButton);
    });
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(title, QString("Praznjenje silosa"));
    QCOMPARE(shown, (QList<int>{8, 7, 5}));
    QCOMPARE(captions, (QStringList{"Broj batch-a", "Blend", "Ukup. bala", "Status", "Akt."}));
    QCOMPARE(status, QString("Praznjenje"));
    QCOMPARE(blend, m_fx->db().scalar("select OPIS from OD_BLEND where ID = 1").toString());
    QCOMPARE(ukupno.toDouble(),
        m_fx->db().scalar("select UKUPNO_BALA from OD_BLEND where ID = 1").toDouble());
    QVERIFY(onlyTicksEditable);
    QCOMPARE(m_ui->texts(), QStringList{"Praznjenje silosa"}); // the modal dialog, nothing asked
}

void TestSilo::startOfPacking_data()
{
    QTest::addColumn<QList<int>>("ticked");    // batch numbers
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QList<int>>("statuses"); // of batches 7 (97001), 8 (97002), 5 (97003) afterwards
    QTest::addColumn<QList<int>>("ticks");    // their AKTIVAN afterwards
    QTest::addColumn<QList<int>>("after");    // the list shown afterwards
    QTest::newRow("nothing ticked changes nothing and reloads")
        << QList<int>{} << true << QList<int>{30, 32, 30} << QList<int>{0, 0, 0} << QList<int>{9, 8, 7, 5};
    QTest::newRow("next status leaves the press")
        << QList<int>{8} << true << QList<int>{30, 33, 30} << QList<int>{0, 1, 0} << QList<int>{9, 7, 5};
    QTest::newRow("next status stays at the press")
        << QList<int>{7} << true << QList<int>{0, 32, 30} << QList<int>{1, 0, 0} << QList<int>{9, 8, 7, 5};
    QTest::newRow("two ticked")
        << QList<int>{8, 5} << true << QList<int>{30, 33, 0} << QList<int>{0, 1, 1} << QList<int>{9, 7, 5};
    QTest::newRow("answered No")
        << QList<int>{8, 7} << false << QList<int>{30, 32, 30} << QList<int>{0, 0, 0} << QList<int>{8, 7, 5};
}

void TestSilo::startOfPacking()
{
    QFETCH(QList<int>, ticked);
    QFETCH(bool, yes);
    QFETCH(QList<int>, statuses);
    QFETCH(QList<int>, ticks);
    QFETCH(QList<int>, after);
    start();
    bool allTicked = true;
    QList<int> shown;
    QString statusOf7;
    bool stayedOpen = false;
    run([&](TfmPraznjenjeSilosa *f) {
        for (int n : ticked)
            allTicked = tick(f, n) && allTicked;
        m_fx->db().exec(kLaterBatch);
        yes ? m_ui->answerYes() : m_ui->answerNo();
        QTest::mouseClick(f->cxSledecaBala, Qt::LeftButton);
        stayedOpen = f->isVisible();
        shown = listed(f);
        statusOf7 = cell(f, 7, "OPIS_STATUSA");
        QTest::mouseClick(f->cxButton1, Qt::LeftButton);
    });
    QVERIFY(allTicked);
    QVERIFY(stayedOpen);
    QCOMPARE(m_ui->texts("question"), QStringList{kQuestion});
    QCOMPARE(m_ui->calls()[1].caption, QString("Zavrsetak "));
    QCOMPARE(m_ui->texts("error") + m_ui->texts("popup"), QStringList());
    QCOMPARE((QList<int>{status(97001), status(97002), status(97003)}), statuses);
    QCOMPARE((QList<int>{aktivan(97001), aktivan(97002), aktivan(97003)}), ticks);
    QCOMPARE(status(1), 10);
    QCOMPARE(shown, after);
    if (ticked.contains(7) && yes)
        QCOMPARE(statusOf7, QString("Zavrsen"));
    // No dates are stamped, whatever the new status is.
    QCOMPARE(m_fx->count("select count(*) from MG_ZG where ID between 97001 and 97004 "
                         "and (DATUM_OD is not null or DATUM_OBRADE is not null)"), 0);
}

void TestSilo::ticksNotFollowedByTheStartAreDropped_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Zatvori") << false;
    QTest::newRow("the window's close box") << true;
}

void TestSilo::ticksNotFollowedByTheStartAreDropped()
{
    QFETCH(bool, closeBox);
    start();
    bool ticked = false;
    const int result = run([&](TfmPraznjenjeSilosa *f) {
        ticked = tick(f, 8) && tick(f, 7);
        if (closeBox)
            f->close();
        else
            QTest::mouseClick(f->cxButton1, Qt::LeftButton);
    });
    QVERIFY(ticked);
    QCOMPARE(result, int(QDialog::Rejected));
    QCOMPARE(m_ui->texts(), QStringList{"Praznjenje silosa"}); // closed without a question
    QCOMPARE(m_fx->count("select count(*) from MG_ZG where ID in (97001, 97002) and AKTIVAN = 0"), 2);
    QCOMPARE((QList<int>{status(97001), status(97002)}), (QList<int>{30, 32}));
}

void TestSilo::failedSaveMovesNoStatus()
{
    start(true);
    bool ticked = false;
    QList<int> shown;
    QString tickAfter;
    bool changesLeft = true;
    run([&](TfmPraznjenjeSilosa *f) {
        ticked = tick(f, 8);
        m_ui->answerYes();
        QTest::mouseClick(f->cxSledecaBala, Qt::LeftButton);
        shown = listed(f);
        tickAfter = cell(f, 8, "AKTIVAN");
        changesLeft = f->cdsAktivniBatchevi.hasChanges();
        QTest::mouseClick(f->cxButton1, Qt::LeftButton);
    });
    QVERIFY(ticked);
    const QStringList errors = m_ui->texts("error");
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].startsWith("Dokument nije snimljen!! "), qPrintable(errors[0]));
    QVERIFY2(errors[0].contains("Batch je zakljucan"), qPrintable(errors[0]));
    QCOMPARE(status(97002), 32);
    QCOMPARE(aktivan(97002), 0);
    // The reload dropped what the save kept: the batch is still listed, unticked.
    QCOMPARE(shown, (QList<int>{8, 7, 5}));
    QCOMPARE(tickAfter, QString("unticked"));
    QVERIFY(!changesLeft);
}

QTEST_MAIN(TestSilo)
#include "test_silo.moc"
