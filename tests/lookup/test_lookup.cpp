// The lookup module's searches, the field lookup and the pick list, on the demo database.
#include "FieldLookup.h"
#include "OD_DM.h"
#include "OD_DmPretraga.h"
#include "OD_PretragaPodataka.h"
#include "Od_funkcije.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/datagrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using dataset::DataSet;
using dbaccess::Type;
using dbaccess::Value;
using testsupport::ProgramFixture;

// Runs field lookups against a copy of the demo database and checks the outcome, the rows left in
// the search dataset and what reached the record. A test calls connectDb first, since init makes
// just the scripted interaction, then describes a FieldLookup over one of OD_DM_Pretraga's
// datasets and hands it to runFieldLookup with the typed text. One row found is written straight
// into m_rec, none gives a message, and several open a modal pick list. That list is answered by
// the handler given to m_ui->onModal, so the handler has to be set before the lookup starts.
class TestLookup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void listSearchOpensPickList();
    void pickListChoice_data();
    void pickListChoice();
    void oneRowIsWrittenAndFocusMoves();
    void noRowTellsTheTypedText();
    void textIsSearchedLiterally_data();
    void textIsSearchedLiterally();
    void samplingPlaceUpperCasesAndCuts();
    void workerColumnsWhateverTheOrder_data();
    void workerColumnsWhateverTheOrder();
    void blendSearchSecondForm();
    void blendDesignationsStartWith_data();
    void blendDesignationsStartWith();
    void findAndFilterAreInert();

private:
    // The data module connected and the lookup module on a copy of the demo database changed first by
    // the statements in setup; nobody logged in.
    void connectDb(const QStringList &setup = {});
    // The lab record the lookups write into.
    void makeRecord();
    // Members are destroyed in reverse order, so the form and the record go before the fixture,
    // and the fixture before this, even when cleanup did not run.
    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
    // Borrowed from m_fx: set by connectDb and cleared by cleanup before the fixture ends.
    testsupport::TestDb *m_db = nullptr;
    // Built in memory by makeRecord and bound to no table, so a lookup's writes show up in its
    // fields and its change count.
    std::unique_ptr<DataSet> m_rec;
    // Parent and owner of the two edits, cxList and cxM_uzorka.
    std::unique_ptr<QWidget> m_form;
    // The edit that should receive the focus after a successful lookup. It is a child of m_form
    // and must not be deleted separately.
    QLineEdit *m_next = nullptr;
};

// The database is left to connectDb because the tests need different statements run on it
// beforehand.
void TestLookup::init()
{
    m_ui = std::make_unique<ScriptedInteraction>();
}

void TestLookup::connectDb(const QStringList &setup)
{
    ProgramFixture::Options o;
    // The list is captured by value, so the callback does not depend on the caller's temporary.
    o.prepare = [setup](testsupport::TestDb &db) {
        for (const QString &sql : setup)
            db.exec(sql);
    };
    // The assignment chain clears four options at once: these tests use their own small form and
    // need neither a login nor the main window.
    o.sharedLists = o.login = o.programForms = o.showMain = false;
    m_fx = std::make_unique<ProgramFixture>(o);
    m_db = &m_fx->db();
    makeRecord();
}

// Leaves one posted row with IDLIST "X" and LIST null, with the focus in cxList. Tests recognise
// an untouched record by exactly these values, so changing them means changing the checks for
// cancelled and failed lookups.
void TestLookup::makeRecord()
{
    m_rec = std::make_unique<DataSet>();
    m_rec->addDataField("IDLIST", Type::Text, 10);
    m_rec->addDataField("LIST", Type::Text, 30);
    m_rec->addDataField("IDRADNIKA", Type::Integer);
    m_rec->createDataSet();
    m_rec->append();
    m_rec->field("IDLIST").setValue("X");
    m_rec->post();
    // Makes the posted row the unmodified starting point. Without it changeCount would already
    // include the insert, and the checks for 0 and 1 changes would not measure the lookup.
    m_rec->mergeChangeLog();
    m_form = std::make_unique<QWidget>();
    auto *edit = new QLineEdit(m_form.get());
    // oneRowIsWrittenAndFocusMoves finds the edit by this name.
    edit->setObjectName("cxList");
    m_next = new QLineEdit(m_form.get());
    m_next->setObjectName("cxM_uzorka");
    m_form->show();
    // The focus starts away from m_next, so finding it there later proves that the lookup moved
    // it.
    edit->setFocus();
}

void TestLookup::cleanup()
{
    // The form and the record go first, while the fixture is still up; finishScreenTest then ends
    // the fixture and the interaction.
    m_form.reset();
    m_rec.reset();
    m_db = nullptr;
    testsupport::finishScreenTest(m_ui, m_fx);
}

// Searches OD_LIST and copies the found ID into IDLIST and NAZIV into LIST, as the demo row 3, "VA
// STEM", shows; next is the widget that gets the focus afterwards.
static FieldLookup listLookup(DataSet *rec, QWidget *next)
{
    return FieldLookup::codeAndName(&OD_DM_Pretraga->cdsList, rec, "IDLIST", "LIST", next);
}

static QList<int> visibleWidths(widgets::DataGrid *g)
{
    QList<int> w;
    // sectionSize takes a logical section, so the widths belong to the right columns even if the
    // header has been rearranged.
    for (int c : g->visibleColumns())
        w << g->view()->horizontalHeader()->sectionSize(c);
    return w;
}

// Typing "va" matches three rows, so the pick list must open. Its layout is checked from inside
// the modal handler, while the dialog exists.
void TestLookup::listSearchOpensPickList()
{
    connectDb();
    // Set after the last check in the handler. A check that fails in there does not stop the test
    // function, so this flag also shows that the handler ran to its end.
    bool seen = false;
    m_ui->onModal([&](QDialog *d) {
        auto *dlg = qobject_cast<TOD_Osnovna_pretrage *>(d);
        // The checks sit in an inner lambda because a failing QVERIFY or QCOMPARE does a plain
        // return. It leaves just this lambda, so the reject below still runs and the modal dialog
        // ends; the outer lambda returns an int and could not hold such a return.
        [&] {
            QVERIFY(dlg);
            QCOMPARE(dlg->windowTitle(), QString("Pretraga podataka"));
            QCOMPARE(dlg->cxGrid->visibleCaptions(), (QStringList{"ID", "NAZIV"}));
            QCOMPARE(visibleWidths(dlg->cxGrid), (QList<int>{100, 400}));
            QCOMPARE(dlg->cbFilter->currentText(), QString("NAZIV"));
            QCOMPARE(dlg->cbFilter->count(), 2);
            QCOMPARE(dlg->cbFilter->itemText(0), QString("ID"));
            QCOMPARE(dlg->cbFilter->itemText(1), QString("NAZIV"));
            QCOMPARE(dlg->edTekst->text(), QString("UNESI PODATAK"));
            QCOMPARE(dlg->cxGrid->emptyText(), QString("<Nema podataka>"));
            QCOMPARE(dlg->focusWidget(), dlg->cxGrid->view());
            QCOMPARE(dlg->cxGrid->view()->objectName(), QString("dbg"));
            // Every other column of OD_LIST is there, hidden; floating-point and small integer
            // columns have none.
            QCOMPARE(dlg->cxGrid->model()->columnOf("OPIS") >= 0, true);
            QCOMPARE(dlg->cxGrid->model()->columnOf("VLAGA_TARGET"), -1);
            QCOMPARE(dlg->cxGrid->model()->columnOf("STAMPA_BARKODA"), -1);
            QCOMPARE(dlg->cxGrid->model()->columnOf("VREME"), -1);
            seen = true;
        }();
        d->reject();
        return int(QDialog::Rejected);
    });
    QCOMPARE(runFieldLookup(listLookup(m_rec.get(), m_next), "va"), LookupOutcome::Cancelled);
    QVERIFY(seen);
    // Cancelling leaves the search dataset open with its three rows, and the parameter shows that
    // "va" was upper-cased before the search.
    QCOMPARE(OD_DM_Pretraga->cdsList.recordCount(), 3);
    QCOMPARE(OD_DM_Pretraga->cdsList.params().value("opis").toString(), QString("VA"));
}

// Every way out of the pick list, with whether it must count as a choice.
void TestLookup::pickListChoice_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("Enter on the third row") << "enter" << true;
    QTest::newRow("double click on the third row") << "double" << true;
    QTest::newRow("Potvrdi") << "potvrdi" << true;
    QTest::newRow("Odustani") << "odustani" << false;
    QTest::newRow("close box") << "close" << false;
    QTest::newRow("Esc in the grid") << "esc" << false;
}

// Two Down keys move from the first row to index 2. The dialog is then ended in the way the data
// row names, and the record must hold that row or be untouched.
void TestLookup::pickListChoice()
{
    QFETCH(QString, how);
    QFETCH(bool, accepted);
    connectDb();
    m_ui->onModal([&](QDialog *d) {
        auto *dlg = static_cast<TOD_Osnovna_pretrage *>(d);
        QTableView *view = dlg->cxGrid->view();
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Down);
        if (how == "enter") {
            QTest::keyClick(view, Qt::Key_Return);
        } else if (how == "double") {
            // The cell's rectangle is used for real mouse positions, so the view has to be laid
            // out and on screen first.
            if (!QTest::qWaitForWindowExposed(d))
                qWarning("the pick list was not exposed in time");
            const int col = dlg->cxGrid->model()->columnOf("NAZIV");
            const QRect r = view->visualRect(view->model()->index(2, col));
            // A desktop sends a single click before the double click, so the test does the same.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, r.center());
        } else if (how == "potvrdi") {
            dlg->btPotvrdi->click();
        } else if (how == "odustani") {
            dlg->btOdustani->click();
        } else if (how == "esc") {
            QTest::keyClick(view, Qt::Key_Escape);
        } else {
            dlg->close();
        }
        // Each branch has ended the dialog by its own means, so the result it set is passed on
        // instead of a fixed value.
        return d->result();
    });
    const LookupOutcome r = runFieldLookup(listLookup(m_rec.get(), m_next), "VA");
    QCOMPARE(r, accepted ? LookupOutcome::Picked : LookupOutcome::Cancelled);
    if (accepted) {
        // The rows come by NAZIV: VA LAMINA 1, VA LAMINA 2, VA STEM.
        QCOMPARE(OD_DM_Pretraga->cdsList.currentRow(), 2);
        QCOMPARE(m_rec->field("IDLIST").asString(), QString("3"));
        QCOMPARE(m_rec->field("LIST").asString(), QString("VA STEM"));
        // Browse means the lookup posted its edit and did not leave the record open for editing.
        QCOMPARE(m_rec->state(), dataset::State::Browse);
        QCOMPARE(m_form->focusWidget(), m_next);
    } else {
        QCOMPARE(m_rec->field("IDLIST").asString(), QString("X"));
        QVERIFY(m_rec->field("LIST").isNull());
        QCOMPARE(m_rec->changeCount(), 0);
        // Focus is judged by the form's own focusWidget, which does not depend on the window being
        // active.
        QVERIFY(m_form->focusWidget() != m_next);
    }
}

void TestLookup::oneRowIsWrittenAndFocusMoves()
{
    connectDb();
    // Only the third row has "stem" in its name.
    QCOMPARE(runFieldLookup(listLookup(m_rec.get(), m_next), "stem"), LookupOutcome::Found);
    QCOMPARE(m_rec->field("IDLIST").asString(), QString("3"));
    QCOMPARE(m_rec->field("LIST").asString(), QString("VA STEM"));
    QCOMPARE(m_rec->state(), dataset::State::Browse);
    // Two fields were written, but the count goes by row, so one changed row gives 1.
    QCOMPARE(m_rec->changeCount(), 1);
    QCOMPARE(m_form->focusWidget(), m_next);
    // A single match is taken without asking: no dialog and no message.
    QVERIFY(m_ui->calls().empty());

    // From the grid the focus stays where it is.
    m_form->findChild<QLineEdit *>("cxList")->setFocus();
    // The last argument marks a lookup made from a grid. m_next is passed as before, yet the focus
    // must remain in cxList.
    QCOMPARE(runFieldLookup(listLookup(m_rec.get(), m_next), "lamina 1", true), LookupOutcome::Found);
    QCOMPARE(m_rec->field("IDLIST").asString(), QString("1"));
    QCOMPARE(m_form->focusWidget()->objectName(), QString("cxList"));
}

// The message repeats the text as typed, "nema Toga", not the upper-cased form used for searching,
// and the record and the focus are left alone.
void TestLookup::noRowTellsTheTypedText()
{
    connectDb();
    QCOMPARE(runFieldLookup(listLookup(m_rec.get(), m_next), "nema Toga"), LookupOutcome::NotFound);
    QCOMPARE(m_ui->texts(), QStringList{"Ne postoji PODATAK koji sadrzi u svom nazivu tekst: nema Toga"});
    QCOMPARE(m_ui->calls().front().kind, QString("information"));
    QCOMPARE(m_rec->changeCount(), 0);
    QVERIFY(m_form->focusWidget() != m_next);
    // The shift search compares as stored: lower-case stored values are not found.
    m_db->exec("insert into OD_SMENE (ID, NAZIV) values ('n', 'nocna')");
    // The stored name and the typed text are the same "nocna", so a search using the text as typed
    // would find the row.
    FieldLookup shift = FieldLookup::codeAndName(&OD_DM_Pretraga->cdsSmene, m_rec.get(), "IDLIST", "LIST");
    m_ui->clear();
    QCOMPARE(runFieldLookup(shift, "nocna"), LookupOutcome::NotFound);
}

// The sixth row's text must stay plain data inside the parameter. Wildcards are paired with a
// decoy: if the underscore in "A_B" matched any character, P7 with "AXB" would be found as well,
// and "X%Y" would also match "XZY 500".
void TestLookup::textIsSearchedLiterally_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("ids");
    // P3 ends in "500", so a percent sign taken as a wildcard would return it beside P1.
    QTest::newRow("percent") << "50%" << QStringList{"P1"};
    QTest::newRow("percent inside") << "X%Y" << QStringList{"P2"};
    QTest::newRow("underscore") << "A_B" << QStringList{"P4"};
    QTest::newRow("quote") << "O'NEIL" << QStringList{"P5"};
    QTest::newRow("quote and percent") << "'%" << QStringList{"P6"};
    QTest::newRow("statement text") << "' or 1=1 --" << QStringList{};
    // 60 characters must end as an ordinary "not found", not as a database error.
    QTest::newRow("longer than the column") << QString(60, 'Z') << QStringList{};
}

void TestLookup::textIsSearchedLiterally()
{
    QFETCH(QString, text);
    QFETCH(QStringList, ids);
    connectDb({"delete from OD_LIST",
               "insert into OD_LIST (ID, NAZIV) values ('P1', 'SUSENJE 50% VLAGE')",
               "insert into OD_LIST (ID, NAZIV) values ('P2', 'X%Y')",
               "insert into OD_LIST (ID, NAZIV) values ('P3', 'XZY 500')",
               "insert into OD_LIST (ID, NAZIV) values ('P4', 'A_B')",
               "insert into OD_LIST (ID, NAZIV) values ('P7', 'AXB')",
               "insert into OD_LIST (ID, NAZIV) values ('P5', 'O''NEIL')",
               "insert into OD_LIST (ID, NAZIV) values ('P6', 'KRAJ ''%')"});
    // For the empty cases this handler is a guard: should the text match several rows after all,
    // the list is dismissed and the comparison of IDs fails, instead of the dialog waiting for an
    // answer.
    if (ids.size() != 1)
        m_ui->onModal([](QDialog *d) {
            d->reject();
            return int(QDialog::Rejected);
        });
    const LookupOutcome r = runFieldLookup(listLookup(m_rec.get(), m_next), text);
    QStringList found;
    DataSet &c = OD_DM_Pretraga->cdsList;
    // The lookup leaves its result in the search dataset, so the matches can be read back there.
    for (int i = 0; i < c.recordCount(); ++i)
        found << c.value(i, "ID").toString();
    QCOMPARE(found, ids);
    QCOMPARE(r, ids.isEmpty() ? LookupOutcome::NotFound : LookupOutcome::Found);
    if (ids.isEmpty())
        QCOMPARE(m_ui->texts(), QStringList{lookupNotFoundText(text)});
    else
        QCOMPARE(m_rec->field("IDLIST").asString(), ids.first());
    // Nothing was changed on the server.
    QCOMPARE(m_db->scalar("select count(*) from OD_LIST").toInt(), 7);
}

// The typed text is cut to maxLength before it is sent. "Kod Prese RS2 desno" becomes its first 10
// characters, the last being a space, and still matches although "desno" is not in the stored
// name.
void TestLookup::samplingPlaceUpperCasesAndCuts()
{
    connectDb({"insert into OD_M_UZORKA (ID, NAZIV) values ('m9', 'kod prese RS2')"});
    FieldLookup l = FieldLookup::codeAndName(&OD_DM_Pretraga->cds_MUzorka, m_rec.get(), "IDLIST", "LIST", m_next);
    l.maxLength = 10;
    // Only "kod prese " reaches the server; both sides are upper-cased.
    QCOMPARE(runFieldLookup(l, "Kod Prese RS2 desno"), LookupOutcome::Found);
    QCOMPARE(OD_DM_Pretraga->cds_MUzorka.params().value("opis").toString(), QString("KOD PRESE "));
    // The code is written as stored, in lower case; upper-casing concerns the comparison alone.
    QCOMPARE(m_rec->field("IDLIST").asString(), QString("m9"));
    QCOMPARE(OD_DM_Pretraga->cds_MUzorka.fieldNames(), (QStringList{"ID", "NAZIV", "IDMASINE", "IDODELJENJA"}));
    QVERIFY(OD_DM_Pretraga->cds_MUzorka.field("ID").required());
}

// The statements move a column of TBLRADNICI, to show that fields are found by name and not by
// their position in the table.
void TestLookup::workerColumnsWhateverTheOrder_data()
{
    QTest::addColumn<QString>("ddl");
    QTest::newRow("as created") << "";
    QTest::newRow("name first") << "alter table TBLRADNICI alter column RADNIK position 1";
    QTest::newRow("code last") << "alter table TBLRADNICI alter column SIFRA_RADNIKA position 20";
}

void TestLookup::workerColumnsWhateverTheOrder()
{
    QFETCH(QString, ddl);
    connectDb(ddl.isEmpty() ? QStringList{} : QStringList{ddl});
    // No target record is given, so a found worker shows just as the current row of cdsRadnici.
    FieldLookup l;
    l.search = &OD_DM_Pretraga->cdsRadnici;
    l.pickFields = {"RADNIK", "SIFRA_RADNIKA"};
    // The text goes to "radnik" as typed, while "sifra" gets a number if the whole text is one and
    // null otherwise: "r" searches with a null code, "2" with code 2.
    l.setParams = [](dataset::Params &p, const QString &text) {
        p.set("radnik", text);
        bool ok = false;
        const int code = text.toInt(&ok);
        p.set("sifra", ok ? Value(code) : Value());
    };
    QStringList shown;
    m_ui->onModal([&](QDialog *d) {
        auto *dlg = static_cast<TOD_Osnovna_pretrage *>(d);
        shown = dlg->cxGrid->visibleCaptions();
        d->reject();
        return int(QDialog::Rejected);
    });
    // Both demo workers have an "r" in their name, whatever its case.
    QCOMPARE(runFieldLookup(l, "r"), LookupOutcome::Cancelled);
    // Sorted so that the check does not depend on the column order, which the data rows change.
    shown.sort();
    QCOMPARE(shown, (QStringList{"RADNIK", "SIFRA_RADNIKA"}));
    // By code.
    QCOMPARE(runFieldLookup(l, "2"), LookupOutcome::Found);
    QCOMPARE(OD_DM_Pretraga->cdsRadnici.field("SIFRA_RADNIKA").asInt(), 2);
}

void TestLookup::blendSearchSecondForm()
{
    // Recipe 90 matches "va" too but is inactive, so it must not join the two recipes expected
    // below.
    connectDb({"insert into OD_BLEND (ID, OPIS, BATCH_NO, ORDER_NO, AKTIVAN) "
               "values (90, 'VA-STARI', 'S90', 'O90', 0)"});
    FieldLookup l;
    l.search = &OD_DM_Pretraga->cdsBlend;
    // Both parameters take part: "va" is found in OPIS and "sap1002" among the batch numbers.
    l.params = {"broj", "opis"};
    l.pickFields = {"VAZI_OD", "OPIS", "NAPOMENA"};
    // Filled inside the handler and compared after the lookup, when the dialog may be gone.
    QStringList shown;
    QList<int> widths;
    QString filterText;
    QStringList recipes;
    m_ui->onModal([&](QDialog *d) {
        auto *dlg = static_cast<TOD_Osnovna_pretrage *>(d);
        shown = dlg->cxGrid->visibleCaptions();
        widths = visibleWidths(dlg->cxGrid);
        filterText = dlg->cbFilter->currentText();
        for (int i = 0; i < dlg->dataSet()->recordCount(); ++i)
            recipes << dlg->dataSet()->value(i, "BATCH_NO").toString();
        d->reject();
        return int(QDialog::Rejected);
    });
    // "va" is in both active recipes' OPIS; the inactive one is left out.
    QCOMPARE(runFieldLookup(l, "va"), LookupOutcome::Cancelled);
    // The columns come in a different order from pickFields, where VAZI_OD stands first.
    QCOMPARE(shown, (QStringList{"OPIS", "VAZI_OD", "NAPOMENA"}));
    QCOMPARE(widths, (QList<int>{200, 100, 100}));
    QCOMPARE(filterText, QString("OPIS"));
    QCOMPARE(recipes, (QStringList{"SAP1001", "SAP1002"}));
    // A batch number finds its recipe.
    QCOMPARE(runFieldLookup(l, "sap1002"), LookupOutcome::Found);
    QCOMPARE(OD_DM_Pretraga->cdsBlend.field("OPIS").asString(), QString("VA-02"));
    m_ui->clear();
    // "stari" occurs in the inactive recipe alone, so nothing may be found.
    QCOMPARE(runFieldLookup(l, "stari"), LookupOutcome::NotFound);
}

void TestLookup::blendDesignationsStartWith_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("rows");
    QTest::newRow("both") << "va" << 2;
    QTest::newRow("one") << "VA-01" << 1;
    // "A-0" is inside VA-01 but does not begin it.
    QTest::newRow("inside is not a start") << "A-0" << 0;
    QTest::newRow("percent") << "%" << 0;
}

void TestLookup::blendDesignationsStartWith()
{
    QFETCH(QString, text);
    QFETCH(int, rows);
    connectDb();
    FieldLookup l;
    l.search = &OD_DM_Pretraga->cdsOznakaBlenda;
    l.params = {"oznaka"};
    l.pickFields = {"OPIS", "OZNAKA_BLENDA"};
    // The pick list is expected for two or more rows; with one row or none no handler is set.
    if (rows > 1)
        m_ui->onModal([](QDialog *d) {
            d->reject();
            return int(QDialog::Rejected);
        });
    runFieldLookup(l, text);
    QCOMPARE(OD_DM_Pretraga->cdsOznakaBlenda.recordCount(), rows);
    if (rows == 0)
        QCOMPARE(m_ui->texts(), QStringList{lookupNotFoundText(text)});
}

// Using the find and filter controls of the pick list must leave rows, filter and position as they
// were.
void TestLookup::findAndFilterAreInert()
{
    connectDb();
    DataSet &c = OD_DM_Pretraga->cdsList;
    c.setParam("opis", QString("VA"));
    c.open();
    // Starts on row 1, so a working search for "stem", which is row 2, would show as a move.
    c.moveTo(1);
    // Shown without exec, so the test can go on working its controls from outside.
    TOD_Osnovna_pretrage dlg(nullptr, "NAZIV", "ID", &c);
    dlg.show();
    QTest::keyClicks(dlg.cxPronadji, "stem");
    QCOMPARE(dlg.cxPronadji->text(), QString("STEM"));
    QTest::keyClick(dlg.cxPronadji, Qt::Key_Return);
    dlg.btPronadji->click();
    dlg.cxNacinPretrage->click();
    // If this filter were applied, one of the three rows would remain.
    dlg.edTekst->setText("VA STEM");
    dlg.btTrazi->click();
    dlg.cxFilter->click();
    QVERIFY(dlg.isVisible());
    QCOMPARE(c.recordCount(), 3);
    QVERIFY(!c.isFiltered());
    QCOMPARE(c.currentRow(), 1);

    // The idle instance of the start-up has no search behind it.
    TOD_Osnovna_pretrage idle(nullptr, "NAZIV", "ID", nullptr);
    idle.show();
    // With a null dataset the grid falls back to its empty text, while the filter box still shows
    // the field name given to the constructor.
    QVERIFY(idle.cxGrid->isEmptyTextShown());
    QCOMPARE(idle.cbFilter->currentText(), QString("NAZIV"));
}

QTEST_MAIN(TestLookup)
#include "test_lookup.moc"
