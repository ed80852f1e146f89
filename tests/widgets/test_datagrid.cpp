// The grid and the bound editors over a real DataSet on an embedded database.

#include "screenkeys.h"
#include "testsupport.h"

#include "widgets/datagrid.h"
#include "widgets/dbeditors.h"
#include "widgets/format.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <memory>

using dbaccess::Value;
using widgets::DataGrid;
using widgets::DataSetModel;
using widgets::SummaryKind;
// Keys go where the user's keys go: to the focused widget (the grid or its cell editor), one at a
// time (the first key of a cell opens its editor, which takes the rest).
using testsupport::focused;
using testsupport::press;
using testsupport::type;

class TestDataGrid : public QObject
{
    Q_OBJECT

private slots:
    // Finds the column by field, so a hidden or moved column does not matter. The row is the one
    // the grid shows: with grouping on, a group header takes a row number too.
    void initTestCase();
    void init();
    void cleanup();

    void numberFormat_data();
    void numberFormat();
    void dateFormat();

    void columnsCaptionsHidden();
    void emptyText();
    void footerSummaries();
    void checkBoxCellStoresOneZero();
    void lookupCellShowsTextStoresKey();
    void newItemRowAppends();
    void enterMovesToNextCell();
    void keyboardEntry_data();
    void keyboardEntry();
    void downOnTheLastRow();
    void destroyedWhileShown();
    void multiSelectCopyDelete();
    void grouping();
    void filterRowAndColours();
    void bigListShowsFirstRowsAtOnce();
    void longFetchShowsProgressAndStops();
    void captionsAndTextsFitTheirColumns();
    void enterPostsTheCorrection_data();
    void enterPostsTheCorrection();
    void typedKeysGoToTheScanField();

    void boundEditors();
    void dateQuickButtonsOnTimestamp();
    void lookupComboAndCheckBox();

private:
    QModelIndex cell(DataGrid &g, int viewRow, const QString &field)
    {
        return g.model()->index(viewRow, g.model()->columnOf(field));
    }
    std::unique_ptr<DataGrid> makeGrid();
    std::unique_ptr<DataGrid> makeEntryGrid();

    // Declared before the DataSets, which hold a pointer to its connection, so it is destroyed
    // after them.
    std::unique_ptr<testsupport::TestDb> m_db;
    // The rows of T_GRID that the grid and editors work on; widgets get a raw pointer to it and
    // must be gone before it is reset.
    std::unique_ptr<dataset::DataSet> m_ds;
    // The shifts: the source of names and keys for the lookup column and the lookup combo.
    std::unique_ptr<dataset::DataSet> m_smene;
    // Filled by the handler set in initTestCase, so a test can tell a refused input from a quiet
    // one.
    QStringList m_errors;
};

void TestDataGrid::initTestCase()
{
    m_db = std::make_unique<testsupport::TestDb>(testsupport::TestDb::Empty);
    m_db->exec("create table T_SMENE (ID varchar(10) not null primary key, NAZIV varchar(20))");
    // NAZIV is eight characters wide on purpose: the editors are expected to take their maximum
    // length from the column.
    m_db->exec("create table T_GRID (ID integer not null primary key, NAZIV varchar(8), "
               "TEZINA numeric(15,2), AKTIVAN smallint, IDSMENE varchar(10), DATUM date, VREME timestamp)");
    m_db->exec("insert into T_SMENE values ('S1', 'Prva smena')");
    m_db->exec("insert into T_SMENE values ('S2', 'Druga smena')");
    // The three weights add up to 1234.50 + 10.25 + 0.25 = 1245.00, an average of 415; the footer
    // checks start from these figures.
    m_db->exec("insert into T_GRID values (1, 'ab1', 1234.50, 1, 'S1', '2024-03-01', '2024-03-01 14:30:00')");
    m_db->exec("insert into T_GRID values (2, 'cd2', 10.25, 0, 'S2', '2024-03-02', null)");
    // The third row holds the nulls: no tick, no date, no time. Its shift is S1 like the first
    // row's, which gives grouping a group of two.
    m_db->exec("insert into T_GRID values (3, 'ab3', 0.25, null, 'S1', null, null)");
    widgets::setErrorHandler([this](const QString &t) { m_errors << t; });
}

void TestDataGrid::init()
{
    m_errors.clear();
    m_smene = std::make_unique<dataset::DataSet>(&m_db->connection(), "select * from T_SMENE order by ID");
    m_smene->open();
    m_ds = std::make_unique<dataset::DataSet>(&m_db->connection(), "select * from T_GRID order by ID");
    m_ds->setKeyFields("ID");
    // The new row is already counted when this runs, so the first one added to three rows gets 100
    // + 4 = 104. The key is filled here because the entry grid hides that column.
    m_ds->setOnNewRecord([](dataset::DataSet &ds) { ds.field("ID").setValue(100 + ds.recordCount()); });
    m_ds->open();
}

// Each test's grid is a local of the test and is destroyed before this runs, so no grid outlives
// the DataSets it points to.
void TestDataGrid::cleanup()
{
    m_ds.reset();
    m_smene.reset();
}

// Builds the common grid and shows it, so that focus, editors and painting work. Tests also
// address columns by number, so the order matters: ID 0, NAZIV 1, TEZINA 2, AKTIVAN 3, IDSMENE 4,
// DATUM 5.
std::unique_ptr<DataGrid> TestDataGrid::makeGrid()
{
    auto g = std::make_unique<DataGrid>(m_ds.get(), "cxGrid");
    g->addColumn("ID", "Id");
    g->addColumn("NAZIV", "Naziv", 80);
    g->addColumn("TEZINA", "Tezina");
    g->setColumnFormat("TEZINA", "###,###,##0.00");
    g->addCheckColumn("AKTIVAN", "Akt.");
    g->addLookupColumn("IDSMENE", "Smena", m_smene.get(), "ID", "NAZIV");
    g->addColumn("DATUM", "Datum");
    g->resize(700, 300);
    g->show();
    return g;
}

// Masks are written with a point for decimals and a comma for thousands, while the result has them
// the other way round.
void TestDataGrid::numberFormat_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("expected");
    QTest::newRow("grouped") << 1234567.891 << "###,###,##0.00" << "1.234.567,89";
    QTest::newRow("negative") << -1234.5 << "###,###,##0.00" << "-1.234,50";
    QTest::newRow("zero keeps 0") << 0.0 << "###,###,##0.00" << "0,00";
    QTest::newRow("count text") << 12.0 << "Bala:####" << "Bala:12";
    // A # stands for a digit that may be missing, so zero leaves just the prefix; the 0 in the
    // masks above forces a digit.
    QTest::newRow("count zero") << 0.0 << "Bala:####" << "Bala:";
    QTest::newRow("prefix") << 12.3 << "FQI: ###,###,##0.00" << "FQI: 12,30";
    // The double nearest to 2.675 lies slightly below it, so rounding the binary value directly
    // would give 2,67.
    QTest::newRow("half up") << 2.675 << "0.00" << "2,68";
    // Two decimals are required and two more are optional: 0.12345 is rounded at the fourth, to
    // 0,1235, while 0.5 in the next row keeps its two and drops the optional zeros.
    QTest::newRow("optional decimals") << 0.12345 << "###,###,##0.00##" << "0,1235";
    QTest::newRow("optional trimmed") << 0.5 << "0.00##" << "0,50";
    QTest::newRow("thousands") << 1234.0 << "#,##0" << "1.234";
    // The part after the semicolon formats negative numbers and brings its own brackets, so no
    // minus sign is added.
    QTest::newRow("sections") << -3.0 << "0.0;(0.0)" << "(3,0)";
    QTest::newRow("plain") << 12.5 << "" << "12,5";
}

void TestDataGrid::numberFormat()
{
    QFETCH(double, value);
    QFETCH(QString, mask);
    QFETCH(QString, expected);
    QCOMPARE(widgets::formatNumber(value, mask), expected);
}

void TestDataGrid::dateFormat()
{
    // The letters mm are the month beside a day and a year but the minutes after hh, as the next
    // check shows; nn is minutes in either place.
    QCOMPARE(widgets::qtDateFormat("dd.mm.yyyy hh:nn"), QString("dd.MM.yyyy HH:mm"));
    QCOMPARE(widgets::qtDateFormat("hh:mm:ss"), QString("HH:mm:ss"));
    // The decimal is given as its digits and its scale: 123456 with 2 places is 1234.56.
    QCOMPARE(widgets::formatValue(Value(dbaccess::Decimal{123456, 2}), "###,###,##0.00"),
             QString("1.234,56"));
    QCOMPARE(widgets::formatValue(Value(QDate(2024, 3, 1))), QString("01.03.2024"));
    // The prefix has to be quoted, or a spreadsheet would read its letters as format codes.
    QCOMPARE(widgets::spreadsheetNumberFormat("Bala:####"), QString("\"Bala:\"####"));
    double d = 0;
    // With a comma present the point separates thousands; in "12.5" below there is no comma, so
    // the same point is the decimal sign.
    QVERIFY(widgets::parseNumber("1.234,5", &d));
    QCOMPARE(d, 1234.5);
    QVERIFY(widgets::parseNumber("12.5", &d));
    QCOMPARE(d, 12.5);
    QVERIFY(!widgets::parseNumber("abc", &d));
}

void TestDataGrid::columnsCaptionsHidden()
{
    auto g = makeGrid();
    QCOMPARE(g->view()->model()->headerData(1, Qt::Horizontal).toString(), QString("Naziv"));
    // Hiding leaves the column in the model: ID is still column 0 and NAZIV column 1, so the
    // numbers used below stay valid.
    g->setColumnVisible("ID", false);
    QCOMPARE(g->visibleCaptions(), QStringList({"Naziv", "Tezina", "Akt.", "Smena", "Datum"}));
    QVERIFY(g->view()->isColumnHidden(0));
    QCOMPARE(g->view()->columnWidth(1), 80);
    // Survives a reopen (the model is reset).
    m_ds->close();
    // The hidden state has to be put back after the reset, and the cells must read the newly
    // opened rows.
    m_ds->open();
    QVERIFY(g->view()->isColumnHidden(0));
    QCOMPARE(cell(*g, 0, "TEZINA").data().toString(), QString("1.234,50"));
    QCOMPARE(cell(*g, 0, "DATUM").data().toString(), QString("01.03.2024"));

    // Locks one column and leaves its neighbour editable; setReadOnly further down locks the whole
    // grid.
    g->setColumnReadOnly("NAZIV", true);
    QVERIFY(!(cell(*g, 0, "NAZIV").flags() & Qt::ItemIsEditable));
    QVERIFY(cell(*g, 0, "TEZINA").flags() & Qt::ItemIsEditable);
    g->setReadOnly(true);
    QVERIFY(!(cell(*g, 0, "TEZINA").flags() & Qt::ItemIsEditable));
    // The write is tried directly on the model too, because the flags merely stop the view from
    // opening an editor.
    QVERIFY(!g->model()->setData(cell(*g, 0, "TEZINA"), "5", Qt::EditRole));
    QVERIFY(!(cell(*g, 0, "AKTIVAN").flags() & Qt::ItemIsUserCheckable));
    QVERIFY(!g->model()->setData(cell(*g, 0, "AKTIVAN"), Qt::Unchecked, Qt::CheckStateRole));
    QCOMPARE(cell(*g, 0, "AKTIVAN").data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // A refused write must not leave the DataSet in Edit, where the user would have an open change
    // to post or cancel.
    QCOMPARE(m_ds->state(), dataset::State::Browse);
}

void TestDataGrid::emptyText()
{
    auto g = makeGrid();
    QVERIFY(!g->isEmptyTextShown());
    // A closed DataSet counts as empty, the same as an open one whose query returns no rows.
    m_ds->close();
    QVERIFY(g->isEmptyTextShown());
    QCOMPARE(g->findChild<QLabel *>("emptyText")->text(), QString("<Nema podataka>"));
    m_ds->setSql("select * from T_GRID where ID < 0");
    m_ds->open();
    QVERIFY(g->isEmptyTextShown());
    g->setNewItemRow(true, "Klikni ovde za novi red");
    QVERIFY(g->isEmptyTextShown()); // the new-item row alone is no data
    // Grabbing the widget runs its paint code at once, without waiting for the event loop.
    QVERIFY(!g->grab().isNull());    // hint and empty text paint
    // A record being inserted is data even before it is posted, so the text goes away, and
    // cancelling brings it back.
    m_ds->append();
    QVERIFY(!g->isEmptyTextShown());
    m_ds->cancel();
    QVERIFY(g->isEmptyTextShown());
}

void TestDataGrid::footerSummaries()
{
    auto g = makeGrid();
    // The returned number is the handle for footerValue, which gives the bare value; footerText
    // goes by field and footer row and gives the formatted text. The last argument of
    // addFooterSummary picks the footer row, counted from 0.
    const int sum = g->addFooterSummary("TEZINA", SummaryKind::Sum, "###,###,##0.00");
    g->addFooterSummary("ID", SummaryKind::Count, "Bala:####");
    const int avg = g->addFooterSummary("TEZINA", SummaryKind::Avg, "###,###,##0.00", 1);
    g->addFooterSummary("TEZINA", SummaryKind::Max, "0.0", 2);
    QCOMPARE(g->footerText("TEZINA"), QString("1.245,00"));
    QCOMPARE(g->footerText("ID"), QString("Bala:3"));
    QCOMPARE(g->footerText("TEZINA", 1), QString("415,00"));
    // The mask 0.0 has no comma, so the thousands are not separated here, unlike in the sum.
    QCOMPARE(g->footerText("TEZINA", 2), QString("1234,5"));
    // Rows 0, 1 and 2 are in use through TEZINA, so the footer is three rows high.
    QCOMPARE(g->footerRowCount(), 3);
    QCOMPARE(g->footerValue(avg).toDouble(), 415.0);

    QSignalSpy spy(g.get(), &DataGrid::summariesChanged);
    // The text goes in as the user would type it. Writing the cell also puts the DataSet's cursor
    // on row 1, which is why the field can be read right below.
    QVERIFY(g->model()->setData(cell(*g, 1, "TEZINA"), "1.000,75", Qt::EditRole));
    QCOMPARE(m_ds->field("TEZINA").asDouble(), 1000.75);
    // The summaries are recomputed later, from the event loop, so the new figure must be waited
    // for: 1234.50 + 1000.75 + 0.25 = 2235.50.
    QVERIFY(spy.wait(1000));
    QCOMPARE(g->footerValue(sum).toDouble(), 2235.5);
    QCOMPARE(g->footerText("TEZINA"), QString("2.235,50"));

    // A text the screen computes replaces the summary in its cell.
    g->setFooterText("NAZIV", "FQI: 1,25");
    QCOMPARE(g->footerText("NAZIV"), QString("FQI: 1,25"));

    // An unparsable number is refused with a message and leaves the field alone.
    QVERIFY(!g->model()->setData(cell(*g, 1, "TEZINA"), "x1", Qt::EditRole));
    QCOMPARE(m_errors.size(), 1);
    QCOMPARE(m_ds->field("TEZINA").asDouble(), 1000.75);
}

void TestDataGrid::checkBoxCellStoresOneZero()
{
    auto g = makeGrid();
    const QModelIndex idx = cell(*g, 1, "AKTIVAN");
    QCOMPARE(idx.data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    QVERIFY(idx.flags() & Qt::ItemIsUserCheckable);
    g->view()->setFocus();
    g->view()->setCurrentIndex(idx);
    // The second row starts at 0, so the first Space stores 1 and the next one stores 0 again. The
    // field must hold a small integer, since the column is a smallint.
    QTest::keyClick(g->view(), Qt::Key_Space);
    QCOMPARE(m_ds->currentRow(), 1);
    QCOMPARE(m_ds->state(), dataset::State::Edit);
    QCOMPARE(m_ds->field("AKTIVAN").value(), Value::smallInt(1));
    QTest::keyClick(g->view(), Qt::Key_Space);
    QCOMPARE(m_ds->field("AKTIVAN").value(), Value::smallInt(0));
    // An empty field shows unticked.
    QCOMPARE(cell(*g, 2, "AKTIVAN").data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
}

void TestDataGrid::lookupCellShowsTextStoresKey()
{
    auto g = makeGrid();
    QCOMPARE(cell(*g, 0, "IDSMENE").data().toString(), QString("Prva smena"));
    QCOMPARE(cell(*g, 1, "IDSMENE").data().toString(), QString("Druga smena"));
    const QModelIndex idx = cell(*g, 0, "IDSMENE");
    g->view()->setCurrentIndex(idx);
    // Qt places a cell's editor inside the view's viewport, which is where the combo is looked
    // for.
    g->view()->edit(idx);
    auto *combo = g->view()->viewport()->findChild<QComboBox *>();
    QVERIFY(combo);
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->currentText(), QString("Prva smena"));
    combo->setCurrentIndex(combo->findText("Druga smena"));
    // The key goes to the combo and not to the view, because the delegate watches the editor for
    // the key that ends the editing.
    QTest::keyClick(combo, Qt::Key_Return);
    // The field takes the key S2 while the cell shows the name that belongs to it.
    QCOMPARE(m_ds->field("IDSMENE").asString(), QString("S2"));
    QCOMPARE(cell(*g, 0, "IDSMENE").data().toString(), QString("Druga smena"));
}

void TestDataGrid::newItemRowAppends()
{
    auto g = makeGrid();
    g->setNewItemRow(true, "Klikni ovde za novi red");
    // Three records and the new-item row, which is a row of the model but not of the DataSet.
    QCOMPARE(g->model()->rowCount(), 4);
    QCOMPARE(g->model()->index(3, 0).data().toString(), QString("Klikni ovde za novi red"));
    QCOMPARE(g->model()->rowKind(3), DataSetModel::NewItemRow);
    // Writing into the new-item row first appends a record and then sets the field in it. The
    // record takes view row 3, and the new-item row is pushed to 4.
    QVERIFY(g->model()->setData(g->model()->index(3, 1), "novi", Qt::EditRole));
    QCOMPARE(m_ds->recordCount(), 4);
    QCOMPARE(m_ds->state(), dataset::State::Insert);
    QCOMPARE(m_ds->field("NAZIV").asString(), QString("novi"));
    QCOMPARE(m_ds->field("ID").asInt(), 104);
    QCOMPARE(g->model()->rowCount(), 5); // the new-item row moved down
    QCOMPARE(g->model()->index(3, 1).data().toString(), QString("novi"));
    m_ds->post();

    // Typed through the keyboard: the new row takes the text and Enter moves along that row.
    g->view()->setFocus();
    // Row 4 is the new-item row again, now that four records stand above it.
    g->view()->setCurrentIndex(g->model()->index(4, 1));
    QTest::keyClicks(g->view(), "k");
    // The first key has opened the editor, so it can be found now and not earlier.
    auto *editor = g->view()->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(m_ds->recordCount(), 5);
    QCOMPARE(m_ds->field("NAZIV").asString(), QString("k"));
    // The move after Enter may come through the event loop, hence the retry. It stays on row 4,
    // which has become a record, and does not jump to the new-item row below it.
    QTRY_COMPARE(g->view()->currentIndex(), g->model()->index(4, 2));
    m_ds->post();
    g->setNewItemRow(false);
    // Without the new-item row the model is back to one row for each of the five records.
    QCOMPARE(g->model()->rowCount(), 5);
}

void TestDataGrid::enterMovesToNextCell()
{
    auto g = makeGrid();
    g->setColumnVisible("TEZINA", false);
    g->view()->setFocus();
    g->view()->setCurrentIndex(cell(*g, 0, "NAZIV"));
    QTest::keyClick(g->view(), Qt::Key_Return);
    QCOMPARE(g->view()->currentIndex(), cell(*g, 0, "AKTIVAN")); // the hidden column is skipped
    // DATUM is the last column, so Enter goes on to the first visible column of the next row.
    g->view()->setCurrentIndex(cell(*g, 0, "DATUM"));
    QTest::keyClick(g->view(), Qt::Key_Return);
    QCOMPARE(g->view()->currentIndex(), cell(*g, 1, "ID"));
    QCOMPARE(m_ds->currentRow(), 1); // the cursor follows the grid

    // Typing into a cell and pressing Enter writes the cell and moves on.
    g->view()->setCurrentIndex(cell(*g, 1, "NAZIV"));
    QTest::keyClicks(g->view(), "x");
    auto *editor = g->view()->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    // The limit comes from varchar(8), so a text too long for the column cannot be typed.
    QCOMPARE(editor->maxLength(), 8);
    // The first key opened the editor with x in it; the rest is sent to that editor and must be
    // added to the x, not replace it.
    QTest::keyClicks(editor, "yz");
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(g->view()->currentIndex(), cell(*g, 1, "AKTIVAN"));
    QCOMPARE(m_ds->field("NAZIV").asString(), QString("xyz"));

    // A screen may take Enter for itself (a lookup), then the focus stays.
    QString seen;
    // Returning true tells the grid that Enter has been dealt with. The callback gets the row, the
    // field and the cell's text.
    g->setOnEnter([&](int row, const QString &field, const QString &text) {
        seen = QString("%1/%2/%3").arg(row).arg(field, text);
        return true;
    });
    g->view()->setCurrentIndex(cell(*g, 2, "NAZIV"));
    QTest::keyClick(g->view(), Qt::Key_Return);
    QCOMPARE(seen, QString("2/NAZIV/ab3"));
    QCOMPARE(g->view()->currentIndex(), cell(*g, 2, "NAZIV"));
}

// Name, shift (a lookup typed as its name or code), weight; the date is no tab stop.
std::unique_ptr<DataGrid> TestDataGrid::makeEntryGrid()
{
    auto g = std::make_unique<DataGrid>(m_ds.get(), "cxGridUnos");
    g->addColumn("ID", "Id");
    // The key is not typed here; the new-record hook set in init fills it.
    g->setColumnVisible("ID", false);
    g->addColumn("NAZIV", "Naziv");
    g->addLookupColumn("IDSMENE", "Smena", m_smene.get(), "ID", "NAZIV");
    g->addColumn("TEZINA", "Tezina");
    g->addColumn("DATUM", "Datum");
    // With DATUM skipped, TEZINA is the last stop of the row, so Enter there finishes the record.
    g->setColumnTabStop("DATUM", false);
    g->addFooterSummary("TEZINA", SummaryKind::Sum);
    // Lets Enter on the last stop, or Down on the last row, post the record and start the next
    // one.
    g->setAutoAppend(true);
    g->resize(700, 300);
    g->show();
    // The keys are sent to the focused widget, and there is none until the window is active.
    QApplication::setActiveWindow(g.get());
    // Ends the run with qFatal because QVERIFY returns without a value, which a function returning
    // a grid cannot do.
    if (!QTest::qWaitForWindowActive(g.get()))
        qFatal("the grid's window did not become active");
    return g;
}

// Both ways of starting a new row must lead to the same records and the same final position.
void TestDataGrid::keyboardEntry_data()
{
    QTest::addColumn<bool>("newItemRow");
    QTest::newRow("from the new-item row") << true;
    QTest::newRow("Down from the last row") << false;
}

void TestDataGrid::keyboardEntry()
{
    QFETCH(bool, newItemRow);
    auto g = makeEntryGrid();
    if (newItemRow) {
        g->setNewItemRow(true, "Klikni ovde za novi red");
        g->view()->setFocus();
        // With three records, view row 3 is the new-item row.
        g->view()->setCurrentIndex(cell(*g, 3, "NAZIV"));
    } else {
        // Row 2 is the last record, so Down appends one and keeps the column.
        g->focusCell(2, "NAZIV");
        press(Qt::Key_Down);
        QCOMPARE(m_ds->state(), dataset::State::Insert);
        QCOMPARE(g->view()->currentIndex(), cell(*g, 3, "NAZIV"));
    }
    // Typed without a pause: every key lands in the cell the previous Enter moved to.
    const QStringList lines[] = {{"n1", "prva", "1,5"}, {"n2", "Druga smena", "2"}, {"n3", "s1", "3,25"}};
    // The shift is typed in three ways: "prva" is the start of a name in other letter case, "Druga
    // smena" a full name, and "s1" a key in lower case. They must come out as S1, S2 and S1. The
    // third text of a line is the weight, and the Enter after it posts the row.
    for (const QStringList &line : lines)
        for (const QString &text : line) {
            type(text);
            press(Qt::Key_Return);
        }
    QVERIFY(m_errors.isEmpty());
    QCOMPARE(m_ds->changeCount(), 3); // three rows posted
    QStringList rows;
    // Records 0 to 2 were there from the start, so the typed ones are 3 to 5.
    for (int r = 3; r < 6; ++r)
        rows << QString("%1 %2 %3")
                    .arg(m_ds->value(r, "NAZIV").toString(), m_ds->value(r, "IDSMENE").toString())
                    .arg(m_ds->value(r, "TEZINA").toDouble());
    QCOMPARE(rows, (QStringList{"n1 S1 1.5", "n2 S2 2", "n3 S1 3.25"}));
    // The new weights add 1.5 + 2 + 3.25 = 6.75 to the starting 1245.
    QCOMPARE(g->footerValue(0).toDouble(), 1245.0 + 6.75);
    // The cursor waits at the start of the next row; nothing typed there yet.
    QCOMPARE(g->view()->currentIndex().column(), g->model()->columnOf("NAZIV"));
    // Three old and three typed rows put the next one at 6. It is the new-item row in one case and
    // an appended record in the other; the key set by the new-record hook does not make that
    // record modified.
    QCOMPARE(g->view()->currentIndex().row(), 6);
    QVERIFY(!m_ds->isModified());
}

void TestDataGrid::downOnTheLastRow()
{
    auto g = makeEntryGrid();
    g->focusCell(2, "TEZINA");
    press(Qt::Key_Down);
    QCOMPARE(m_ds->recordCount(), 4);
    QCOMPARE(g->view()->currentIndex(), cell(*g, 3, "TEZINA"));
    // An untouched new row gets no second one.
    press(Qt::Key_Down);
    QCOMPARE(m_ds->recordCount(), 4);
    // Typed but not yet posted: Down from the cell editor posts it and starts the next row.
    type("7");
    // The digit has opened the cell's editor, so the next Down arrives there and not at the view.
    QVERIFY(qobject_cast<QLineEdit *>(focused()));
    press(Qt::Key_Down);
    QCOMPARE(m_ds->recordCount(), 5);
    QCOMPARE(m_ds->value(3, "TEZINA").toDouble(), 7.0);
    // Row 3 is posted and counted as one change; the row started after it is still being inserted
    // and is not counted.
    QCOMPARE(m_ds->changeCount(), 1);
    QCOMPARE(m_ds->state(), dataset::State::Insert);
    QCOMPARE(g->view()->currentIndex(), cell(*g, 4, "TEZINA"));
    // Drops the row just started, which leaves four records with row 3 as the last.
    m_ds->cancel();

    // Without appending the last cell of the last row keeps the cursor (it does not wrap to the
    // start of the row, where the next key would overwrite what was typed).
    g->setAutoAppend(false);
    g->focusCell(3, "TEZINA");
    press(Qt::Key_Return);
    QCOMPARE(g->view()->currentIndex(), cell(*g, 3, "TEZINA"));
    // With appending off, Down on the last row has nowhere to go and must not add a record.
    press(Qt::Key_Down);
    QCOMPARE(m_ds->recordCount(), 4);
    // An unknown name in a lookup that stores a key is refused, and says so.
    g->focusCell(3, "IDSMENE");
    type("treca");
    press(Qt::Key_Return);
    QCOMPARE(m_errors, QStringList{"Nepostojeća vrednost: treca"});
    // The refused text leaves the field as it was, null, which reads as an empty string.
    QCOMPARE(m_ds->value(3, "IDSMENE").toString(), QString());
    // A free-text lookup keeps it for the screen to judge.
    g->setColumnFreeText("IDSMENE", true);
    g->focusCell(3, "IDSMENE");
    type("S9");
    press(Qt::Key_Return);
    // The count is still 1 from the refusal above, so the free text raised no new message.
    QCOMPARE(m_errors.size(), 1);
    QCOMPARE(m_ds->value(3, "IDSMENE").toString(), QString("S9"));
    QCOMPARE(g->view()->currentIndex(), cell(*g, 3, "TEZINA"));
}

void TestDataGrid::destroyedWhileShown()
{
    // Its view and header go after the grid itself; their last signals must find nobody.
    auto g = makeGrid();
    g->setFilterRowVisible(true);
    g->addFooterSummary("TEZINA", SummaryKind::Sum);
    // Resizing a section gives the header a change to announce shortly before the grid goes away.
    g->view()->horizontalHeader()->resizeSection(1, 120);
    g.reset();
    // The grid borrows the DataSet, so destroying the grid must leave it open.
    QVERIFY(m_ds->isActive());
}

void TestDataGrid::multiSelectCopyDelete()
{
    auto g = makeGrid();
    g->setMultiSelect(true);
    g->setColumnVisible("DATUM", false);
    auto *sel = g->view()->selectionModel();
    // The rows are selected in the order 2, 0, but the copied text must follow the order on
    // screen.
    sel->select(g->model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    sel->select(g->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    g->view()->setFocus();
    QTest::keySequence(g->view(), QKeySequence::Copy);
    // Cells are copied as shown: the weight formatted, the shift as its name, and an empty tick as
    // 0. The hidden DATUM column is left out.
    QCOMPARE(QApplication::clipboard()->text(),
             QString("1\tab1\t1.234,50\t1\tPrva smena\n3\tab3\t0,25\t0\tPrva smena\n"));
    // Passing true puts a first line with the captions of the visible columns above the rows.
    QCOMPARE(g->selectedText(true).section('\n', 0, 0), QString("Id\tNaziv\tTezina\tAkt.\tSmena"));

    // Delete asks first; a "no" keeps the row.
    int asked = 0;
    bool answer = false;
    // The callback reads answer by reference, so changing the variable below changes the reply
    // without setting the callback again.
    g->setConfirmDelete([&] {
        ++asked;
        return answer;
    });
    g->view()->setCurrentIndex(g->model()->index(1, 1));
    QTest::keyClick(g->view(), Qt::Key_Delete);
    QCOMPARE(asked, 1);
    QCOMPARE(m_ds->recordCount(), 3);
    answer = true;
    QTest::keyClick(g->view(), Qt::Key_Delete);
    // One row goes, although two others had been selected for the copy earlier, and the deletion
    // counts as one change.
    QCOMPARE(m_ds->recordCount(), 2);
    QCOMPARE(m_ds->changeCount(), 1);
    QCOMPARE(g->model()->rowCount(), 2);
}

void TestDataGrid::grouping()
{
    auto g = makeGrid();
    g->setGroupBoxVisible(true);
    g->addFooterSummary("TEZINA", SummaryKind::Sum, "###,###,##0.00");
    g->addGroupSummary("ID", SummaryKind::Count, "Bala:####");
    g->addGroupSummary("TEZINA", SummaryKind::Sum, "###,###,##0.00");

    // Dropping a header on the group box groups by its field.
    auto *box = g->findChild<QWidget *>("groupByBox");
    QVERIFY(box);
    QMimeData mime;
    // The field's name travels as the data of this type, which the header puts there in a real
    // drag; here both events are sent by hand.
    mime.setData("application/x-vesk-grid-field", "IDSMENE");
    QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &enter);
    // Qt delivers a drop just to a widget that accepted the drag on entering, so this has to hold
    // for a real drop to arrive.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box, &drop);
    QCOMPARE(g->groupFields(), QStringList({"IDSMENE"}));

    DataSetModel *m = g->model();
    QCOMPARE(m->rowCount(), 5); // S1 header, rows 1 and 3, S2 header, row 2
    QCOMPARE(m->rowKind(0), DataSetModel::GroupRow);
    // The header text is the column's caption, the name and not the key of the group, and then the
    // group's summaries: two rows, 1234.50 + 0.25 = 1234.75.
    QCOMPARE(m->groupText(0), QString("Smena: Prva smena   Bala:2   1.234,75"));
    // dataRow turns a view row into a row of the DataSet. View row 2 is record 2 because record 1
    // belongs to the other group.
    QCOMPARE(m->dataRow(1), 0);
    QCOMPARE(m->dataRow(2), 2);
    QCOMPARE(m->groupText(3), QString("Smena: Druga smena   Bala:1   10,25"));

    QVERIFY(!g->grab().isNull()); // group rows, group box and footer paint
    m->toggleGroup(0); // collapse S1
    // What is left is the S1 header, the S2 header and record 1.
    QCOMPARE(m->rowCount(), 3);
    // A record inside a collapsed group has no view row, which is told by -1.
    QCOMPARE(m->viewRow(0), -1);
    // The order goes group by group, so records 0 and 2 of S1 come before record 1 of S2.
    QCOMPARE(m->dataRowsInOrder(), std::vector<int>({0, 2, 1})); // collapsed rows still count
    QCOMPARE(g->footerText("TEZINA"), QString("1.245,00"));

    // A posted change regroups.
    m_ds->moveTo(1);
    m_ds->edit();
    m_ds->field("IDSMENE").setValue("S1");
    m_ds->post();
    // The collapsed state belongs to the group and survives the regrouping, so the record that
    // joined S1 is hidden at once and the empty S2 header is gone.
    QCOMPARE(m->rowCount(), 1); // everything in the collapsed S1 group
    g->ungroup("IDSMENE");
    QCOMPARE(m->rowCount(), 3);
    // With no grouping left, view rows and records have the same numbers again.
    QVERIFY(!m->isMapped());
}

void TestDataGrid::filterRowAndColours()
{
    auto g = makeGrid();
    g->addFooterSummary("TEZINA", SummaryKind::Sum, "###,###,##0.00");
    g->setFilterRowVisible(true, "Ovde definisite pretragu");
    // The hint stands in the editor of the first column.
    QLineEdit *first = g->filterEditor("ID");
    QVERIFY(first);
    QCOMPARE(first->placeholderText(), QString("Ovde definisite pretragu"));
    // The filter ignores letter case and finds ab1 and ab3. The rows react at once, while the
    // footer follows later, with 1234.50 + 0.25.
    QTest::keyClicks(g->filterEditor("NAZIV"), "AB");
    QCOMPARE(g->model()->rowCount(), 2);
    QTRY_COMPARE(g->footerText("TEZINA"), QString("1.234,75"));
    // The filter looks at the shown name, since the stored key is S2. The filters are combined:
    // both rows left by "AB" are in the first shift, so nothing remains.
    g->setColumnFilter("IDSMENE", "druga");
    QCOMPARE(g->model()->rowCount(), 0);
    QVERIFY(g->isEmptyTextShown());
    // Hiding the filter row also drops its filters, so no row stays hidden by a filter the user
    // cannot see.
    g->setFilterRowVisible(false);
    QCOMPARE(g->model()->rowCount(), 3);

    // An invalid colour means no colour: the model then gives no background at all, and the view
    // paints the cell in its usual way.
    g->setCellColor([](int row, const QString &field) {
        return row == 1 && field == "TEZINA" ? QColor(255, 221, 255) : QColor();
    });
    QCOMPARE(cell(*g, 1, "TEZINA").data(Qt::BackgroundRole).value<QBrush>().color(), QColor(255, 221, 255));
    QVERIFY(!cell(*g, 0, "TEZINA").data(Qt::BackgroundRole).isValid());
}

// A list of 10^5 rows opened in slices: the grid shows a full first screen while most rows are still
// to come, grows as they arrive, and ends with the rows of the bare fetch.
void TestDataGrid::bigListShowsFirstRowsAtOnce()
{
    const int kRows = 100000;
    m_db->exec("create table T_VELIKA (ID integer not null primary key, NAZIV varchar(20))");
    // The loop runs inside the database as one statement, which spares a hundred thousand separate
    // calls. The IDs start at 0, so the ID equals the row number.
    m_db->exec(QStringLiteral("execute block as declare i integer = 0; begin while (i < %1) do begin "
                              "insert into T_VELIKA values (:i, 'bala ' || :i); i = i + 1; end end")
                   .arg(kRows));
    const QString sql = QStringLiteral("select ID, NAZIV from T_VELIKA order by ID");
    dataset::DataSet ds(&m_db->connection(), sql);
    // Open returns after a first portion, and the rest arrives 500 rows at a time from the event
    // loop.
    ds.setFetchInSlices(500);
    // Declared after its DataSet, so it is destroyed first.
    DataGrid g(&ds, "cxVelika");
    g.addColumn("ID", "Id");
    g.addColumn("NAZIV", "Naziv", 120);
    g.addFooterSummary("ID", SummaryKind::Count, "Bala:#");
    g.resize(500, 400);
    g.show();
    // The viewport needs its real size before the list is opened, because the check below counts
    // the rows that fit in it.
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    QSignalSpy finished(&ds, &dataset::DataSet::fetchFinished);
    ds.open();

    // No events have been processed since open, so the fetch cannot have ended yet, and the model
    // must show exactly the rows that have arrived.
    QVERIFY(ds.isFetching());
    QVERIFY(ds.recordCount() < kRows);
    QCOMPARE(g.model()->rowCount(), ds.recordCount());
    QVERIFY(!g.isEmptyTextShown());
    QTableView *v = g.view();
    // Paints directly instead of going through the event loop, which would let more rows in.
    v->viewport()->repaint();
    const int top = v->rowAt(0);
    // The view answers -1 when no row reaches the bottom edge, so a half-filled screen fails the
    // check below.
    const int bottom = v->rowAt(v->viewport()->height() - 1);
    QCOMPARE(top, 0);
    QVERIFY2(bottom > 5, qPrintable(QString::number(bottom))); // a screenful, not a row or two
    for (int r = top; r <= bottom; ++r)
        QCOMPARE(g.model()->index(r, 1).data().toString(), QStringLiteral("bala %1").arg(r));

    // Waiting runs the event loop, and that is what brings the remaining slices. The limit is wide
    // for slow machines.
    QTRY_VERIFY_WITH_TIMEOUT(!ds.isFetching(), 120000);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(ds.recordCount(), kRows);
    QCOMPARE(g.model()->rowCount(), kRows);
    QTRY_COMPARE(g.footerText("ID"), QStringLiteral("Bala:%1").arg(kRows));
    // Reads the same statement without slices, as the reference for both the values and the order.
    dbaccess::Query q(m_db->connection(), sql);
    q.open();
    int r = 0;
    while (q.next()) {
        if (ds.value(r, 0).toInt() != q.value(0).toInt()
            || ds.value(r, 1).toString() != q.value(1).toString())
            QFAIL(qPrintable(QStringLiteral("row %1 differs").arg(r)));
        ++r;
    }
    // Catches a reference that ended early, which the comparison inside the loop would not notice.
    QCOMPARE(r, kRows);
    // The view itself grew (its row header counts what the model announced) and the last rows are
    // on screen when the user scrolls there.
    QCOMPARE(v->verticalHeader()->count(), kRows);
    v->scrollToBottom();
    v->viewport()->repaint();
    QCOMPARE(v->indexAt(QPoint(5, v->viewport()->height() - 2)).row(), kRows - 1);

    // Reopened, a whole-list call early gives the whole answer, and the grid has every row.
    ds.close();
    ds.open();
    QVERIFY(ds.isFetching());
    // Going to the last row needs the whole list, so this call must fetch the rest before it moves
    // the cursor.
    ds.last();
    QCOMPARE(ds.currentRow(), kRows - 1);
    QCOMPARE(g.model()->rowCount(), kRows);
    QCOMPARE(v->currentIndex().row(), kRows - 1);
}

// A list of ten million rows (10^5 bales times a hundred) that no machine reads in a second: after
// about a second the strip under the grid shows how many rows are read and "Prekini"; the real button
// stops the fetch, the grid stops growing, says the list is cut short, and stays usable.
void TestDataGrid::longFetchShowsProgressAndStops()
{
    // The database lists its tables in RDB$RELATIONS, with unquoted names in capitals. The tables
    // are built just when they are not there yet.
    if (!m_db->scalar("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'T_DUGA'").toInt()) {
        m_db->exec("create table T_DUGA (ID integer not null primary key)");
        m_db->exec("create table T_STO (N integer not null primary key)");
        m_db->exec("execute block as declare i integer = 0; begin while (i < 100000) do begin "
                   "insert into T_DUGA values (:i); i = i + 1; end end");
        m_db->exec("execute block as declare i integer = 0; begin while (i < 100) do begin "
                   "insert into T_STO values (:i); i = i + 1; end end");
    }
    dataset::DataSet ds(&m_db->connection(),
                        "select d.ID, s.N, 'bala ' || d.ID as NAZIV from T_DUGA d cross join T_STO s");
    // 100000 rows joined with 100 make ten million, far more than can arrive before the button is
    // pressed.
    ds.setFetchInSlices(500);
    DataGrid g(&ds, "cxDuga");
    g.addColumn("ID", "Id");
    g.addColumn("N", "N");
    g.addColumn("NAZIV", "Naziv", 120);
    g.addFooterSummary("ID", SummaryKind::Count, "Bala:#");
    g.resize(500, 400);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    // The strip and its button are inside the grid, so they are found by object name.
    auto *strip = g.findChild<QWidget *>("fetchStrip");
    auto *cancel = g.findChild<QPushButton *>("fetchCancel");
    QVERIFY(strip && cancel);

    ds.open();
    QVERIFY(ds.isFetching());
    QVERIFY(!strip->isVisible()); // not for a list that comes at once
    QTRY_VERIFY_WITH_TIMEOUT(strip->isVisible(), 60000);
    QVERIFY(ds.isFetching());
    QVERIFY(cancel->isVisible());
    const QString progress = g.fetchStripText();
    QVERIFY2(progress.startsWith(QStringLiteral("Učitavanje u toku: pročitano ")), qPrintable(progress));
    // Split at the spaces, the text has the number as its fifth word, index 4. A word that is not
    // a number would give 0 and fail the next check.
    const int readThen = progress.section(' ', 4, 4).toInt();
    QVERIFY2(readThen >= 500, qPrintable(progress));
    // The count follows the rows as they come.
    QTRY_VERIFY_WITH_TIMEOUT(g.fetchStripText().section(' ', 4, 4).toInt() > readThen, 60000);

    // The click is handled before this call returns, so the fetch must already be over on the next
    // line.
    QTest::mouseClick(cancel, Qt::LeftButton);
    QVERIFY(!ds.isFetching());
    QVERIFY(ds.isCutShort());
    const int held = g.model()->rowCount();
    QCOMPARE(held, ds.recordCount());
    QVERIFY(held < 10000000);
    // Gives a slice still waiting in the event queue the chance to arrive; the row count must not
    // move.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(g.model()->rowCount(), held); // nothing more arrives
    // The strip stays to say that the list is incomplete, while the button has nothing left to
    // stop.
    QVERIFY(strip->isVisible());
    QVERIFY(!cancel->isVisible());
    QCOMPARE(g.fetchStripText(), QStringLiteral("Prikazano %1 redova, učitavanje prekinuto.").arg(held));
    QTRY_COMPARE(g.footerText("ID"), QStringLiteral("Bala:%1").arg(held));
    QVERIFY(m_errors.isEmpty());

    // The rows held are the grid's: the keys move over them, the last one is the last row read.
    QTableView *v = g.view();
    v->setFocus();
    QTest::keyClick(v, Qt::Key_Down);
    QCOMPARE(ds.currentRow(), 1);
    QTest::keyClick(v, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(v->currentIndex().row(), held - 1);
    QCOMPARE(ds.currentRow(), held - 1);
    // After a stopped fetch, last goes to the last row held and does not start reading again,
    // unlike in a fetch still running.
    ds.last();
    QCOMPARE(ds.currentRow(), held - 1);
    QCOMPARE(g.model()->rowCount(), held);

    // Opened again, the strip goes; a list read whole has none.
    ds.close();
    QVERIFY(!strip->isVisible());
    ds.open();
    QVERIFY(ds.isFetching());
    // Stopping from code must show the strip in the same way as the button does.
    ds.cancelFetch();
    QVERIFY(strip->isVisible());
    ds.close();
    // Zero turns the slices off, so open reads the whole list before it returns.
    ds.setFetchInSlices(0);
    ds.setSql("select ID from T_DUGA");
    ds.open();
    QVERIFY(!strip->isVisible());
    QCOMPARE(g.model()->rowCount(), 100000);
}

// The date editor's buttons on a timestamp field: "Danas" puts today at midnight, "Sada" the moment,
// "Obriši" empties it; each through a click on its button inside the editor.
void TestDataGrid::captionsAndTextsFitTheirColumns()
{
    // A declared width narrower than its caption, and a time stamp shown to the second.
    auto g = std::make_unique<DataGrid>(m_ds.get(), "cxGrid");
    g->addColumn("ID", "Broj bala po kooperantu", 30);
    g->addColumn("NAZIV", "Broj bala u blendu");
    g->addColumn("VREME", "Vreme");
    g->setColumnFormat("VREME", "dd.mm.yyyy hh:nn:ss");
    g->resize(1600, 300);
    g->show();
    QVERIFY(QTest::qWaitForWindowExposed(g.get()));
    QHeaderView *h = g->view()->horizontalHeader();
    const QFontMetrics hf(h->font());
    for (const QString &f : {QString("ID"), QString("NAZIV"), QString("VREME")}) {
        const int c = g->model()->columnOf(f);
        const QString caption = g->view()->model()->headerData(c, Qt::Horizontal).toString();
        QVERIFY2(h->sectionSize(c) > hf.horizontalAdvance(caption),
                 qPrintable(caption + ": " + QString::number(h->sectionSize(c))));
    }
    // A row appended later (the TP line's grid starts empty) still shows its whole time.
    m_ds->append();
    m_ds->field("VREME").setValue(QDateTime(QDate(2026, 12, 30), QTime(1, 59, 58)));
    m_ds->post();
    const QModelIndex t = cell(*g, m_ds->currentRow(), "VREME");
    QCOMPARE(t.data().toString(), QString("30.12.2026 01:59:58"));
    const int shownWidth = QFontMetrics(g->view()->font()).horizontalAdvance(t.data().toString());
    QVERIFY2(h->sectionSize(t.column()) > shownWidth,
             qPrintable(QString::number(h->sectionSize(t.column()))));
    m_ds->cancelUpdates();
}

void TestDataGrid::enterPostsTheCorrection_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("tezina"); // the row's weight afterwards
    QTest::addColumn<QString>("taken"); // what the screen's handler took off the cell
    QTest::newRow("a correction") << "95" << 95.0 << "";
    QTest::newRow("a scan typed into the cell") << "26A00005" << 1234.5 << "26A00005";
}

void TestDataGrid::enterPostsTheCorrection()
{
    QFETCH(QString, typed);
    QFETCH(double, tezina);
    QFETCH(QString, taken);
    auto g = makeGrid();
    g->setEnterPostsRow(true);
    QString took;
    g->setTextTaker([&](int, const QString &, const QString &text) {
        double n;
        if (widgets::parseNumber(text, &n))
            return false;
        took = text;
        return true;
    });
    QSignalSpy posted(g.get(), &DataGrid::enterPosted);
    QVERIFY(QTest::qWaitForWindowExposed(g.get()));
    const QModelIndex idx = cell(*g, 0, "TEZINA");
    const QPoint at = g->view()->visualRect(idx).center();
    QTest::mouseClick(g->view()->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(g->view()->viewport(), Qt::LeftButton, {}, at);
    QTRY_VERIFY(g->isEditingCell());
    QTest::keyClicks(focused(), typed);
    press(Qt::Key_Return);
    // Saved by its own Enter: the row is posted, the cursor stays, nothing is refused.
    QCOMPARE(m_ds->state(), dataset::State::Browse);
    QCOMPARE(m_ds->value(0, "TEZINA").toDouble(), tezina);
    QCOMPARE(took, taken);
    QCOMPARE(m_errors, QStringList());
    QVERIFY(!g->isEditingCell());
    QCOMPARE(posted.size(), 1);
    QCOMPARE(posted.front().at(0).toInt(), 0);
    QCOMPARE(posted.front().at(1).toString(), QString("TEZINA"));
    QCOMPARE(g->view()->currentIndex().column(), idx.column());
    m_ds->cancelUpdates();
}

void TestDataGrid::typedKeysGoToTheScanField()
{
    auto g = makeGrid();
    auto *scanField = new QLineEdit(g.get()); // the screen's scan field, in the same window
    QLineEdit &scan = *scanField;
    scan.show();
    g->setTypingTarget(&scan);
    g->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(g.get()));
    g->view()->setFocus();
    g->view()->setCurrentIndex(cell(*g, 1, "TEZINA"));
    QTRY_VERIFY(g->view()->hasFocus());
    // A scanner typing at the grid: the barcode goes to the scan field, no cell opens.
    type("26A00005");
    QCOMPARE(scan.text(), QString("26A00005"));
    QVERIFY(!g->isEditingCell());
    QCOMPARE(m_ds->state(), dataset::State::Browse);
    QCOMPARE(m_errors, QStringList());
    // A correction is still possible: F2 opens the cell, and what is typed then is the cell's.
    g->view()->setFocus();
    press(Qt::Key_F2);
    QTRY_VERIFY(g->isEditingCell());
    QVERIFY(g->commitEditor());
    QVERIFY(!g->isEditingCell());
    QVERIFY(!g->commitEditor());
}

// The date editor's buttons on a timestamp field: "Danas" puts today at midnight, "Sada" the moment,
// "Obriši" empties it; each through a click on its button inside the editor.
void TestDataGrid::dateQuickButtonsOnTimestamp()
{
    using B = widgets::DbDateEdit::QuickButton;
    QWidget form;
    auto *layout = new QFormLayout(&form);
    auto *edit = widgets::FormRows(layout).add("Trenutak",
                                               new widgets::DbDateEdit(m_ds.get(), "VREME", "cxT"));
    // The actions do not exist until the buttons are switched on.
    QVERIFY(!edit->quickAction(B::Clear));
    edit->setQuickButtons(true);
    form.show();
    // The buttons must be on screen, since the helper below clicks visible ones.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    m_ds->first();
    // Finds the button through its action and presses it. A missing or hidden button gives false,
    // so the check around the call fails instead of passing by.
    auto click = [edit](B which) {
        for (auto *b : edit->findChildren<QToolButton *>())
            if (b->defaultAction() == edit->quickAction(which) && b->isVisible()) {
                QTest::mouseClick(b, Qt::LeftButton);
                return true;
            }
        return false;
    };
    // Taken before the clicks as the lower bound for both results.
    const QDateTime before = QDateTime::currentDateTime();
    QVERIFY(click(B::Today));
    const QDate today = m_ds->field("VREME").asDateTime().date();
    // A range and not an equality, so that a run crossing midnight still passes.
    QVERIFY(today >= before.date() && today <= QDate::currentDate());
    QCOMPARE(m_ds->field("VREME").asDateTime().time(), QTime(0, 0));
    QCOMPARE(edit->date(), today);

    QVERIFY(click(B::Now));
    const QDateTime now = m_ds->field("VREME").asDateTime();
    // Time passes between the click and the check, so the moment is held between two readings of
    // the clock, with a second of slack on each side.
    QVERIFY2(now >= before.addSecs(-1) && now <= QDateTime::currentDateTime().addSecs(1),
             qPrintable(now.toString(Qt::ISODate)));

    QVERIFY(click(B::Clear));
    QVERIFY(m_ds->field("VREME").isNull());
    // The editor has no null date of its own, so its minimum date stands for an empty field.
    QCOMPARE(edit->date(), edit->minimumDate());
    QCOMPARE(m_errors, QStringList());
    // Drops the edit that the clicks started.
    m_ds->cancel();
}

void TestDataGrid::boundEditors()
{
    QWidget form;
    auto *layout = new QFormLayout(&form);
    widgets::FormRows rows(layout);
    auto *naziv = rows.add("Naziv", new widgets::DbEdit(m_ds.get(), "NAZIV", "cxNaziv"));
    naziv->setUpperCase(true);
    auto *tezina = rows.add("Tezina", new widgets::DbNumberEdit(m_ds.get(), "TEZINA", "cxTezina"));
    tezina->setDisplayFormat("###,###,##0.00");
    auto *datum = rows.add("Datum", new widgets::DbDateEdit(m_ds.get(), "DATUM", "cxDatum"));
    auto *vreme = rows.add("Vreme", new widgets::DbTimeEdit(m_ds.get(), "VREME", "cxVreme"));
    // Bound to the same field as the time editor above, so a change made in one must appear in the
    // other.
    auto *trenutak = rows.add("Trenutak", new widgets::DbDateTimeEdit(m_ds.get(), "VREME", "cxTrenutak"));
    form.show();
    // The label gets the editor's name with "Label" added.
    QCOMPARE(form.findChild<QLabel *>("cxNazivLabel")->text(), QString("Naziv"));
    QCOMPARE(form.findChild<QWidget *>("cxTezina"), tezina);

    m_ds->first();
    QCOMPARE(naziv->text(), QString("ab1"));
    QCOMPARE(naziv->maxLength(), 8);
    QCOMPARE(tezina->text(), QString("1.234,50"));
    QCOMPARE(datum->date(), QDate(2024, 3, 1));
    QCOMPARE(vreme->time(), QTime(14, 30));
    QCOMPARE(trenutak->dateTime(), QDateTime(QDate(2024, 3, 1), QTime(14, 30)));
    // A time typed into a timestamp keeps the day.
    vreme->setTime(QTime(6, 15));
    QCOMPARE(m_ds->field("VREME").asDateTime(), QDateTime(QDate(2024, 3, 1), QTime(6, 15)));
    QCOMPARE(trenutak->dateTime(), QDateTime(QDate(2024, 3, 1), QTime(6, 15)));
    // Takes back the changed time, so moving on has nothing to post.
    m_ds->cancel();
    m_ds->next();
    QCOMPARE(trenutak->dateTime(), trenutak->minimumDateTime()); // empty shows blank
    QCOMPARE(naziv->text(), QString("cd2")); // follows the cursor
    QCOMPARE(tezina->text(), QString("10,25"));

    naziv->setFocus();
    // Selecting the old text makes the typed one replace it.
    naziv->selectAll();
    QTest::keyClicks(naziv, "novo");
    QCOMPARE(m_ds->state(), dataset::State::Browse); // written when the user finishes
    QTest::keyClick(naziv, Qt::Key_Return);
    QCOMPARE(m_ds->state(), dataset::State::Edit);
    // Typed in small letters and stored in capitals, because of setUpperCase.
    QCOMPARE(m_ds->field("NAZIV").asString(), QString("NOVO"));

    tezina->setFocus();
    // On focus the formatted text gives way to one that can be edited; 10,25 looks the same either
    // way.
    QCOMPARE(tezina->text(), QString("10,25")); // plain while typing
    tezina->selectAll();
    QTest::keyClicks(tezina, "1.234,5");
    QTest::keyClick(tezina, Qt::Key_Return);
    // The value is stored with the two decimals of its column: 1234.5 is 123450 with scale 2.
    QCOMPARE(m_ds->field("TEZINA").value(), Value(dbaccess::Decimal{123450, 2}));

    datum->setDate(QDate(2024, 5, 6));
    QCOMPARE(m_ds->field("DATUM").asDate(), QDate(2024, 5, 6));
    m_ds->post();
    // The third row has no date, so the editor must go from a date it has just shown to a blank.
    m_ds->next();
    QCOMPARE(datum->date(), datum->minimumDate()); // empty shows blank
    QCOMPARE(datum->text().trimmed(), QString());
    // Back on the posted row, the editors must show the stored values again.
    m_ds->prior();
    QCOMPARE(naziv->text(), QString("NOVO"));

    // An empty DataSet gets a row when the user types into an editor.
    m_ds->close();
    m_ds->setSql("select * from T_GRID where ID < 0");
    m_ds->open();
    naziv->setFocus();
    QTest::keyClicks(naziv, "n");
    QTest::keyClick(naziv, Qt::Key_Return);
    // Finishing the input appends a record first and then writes the field, so typing does not
    // need a row to be there.
    QCOMPARE(m_ds->state(), dataset::State::Insert);
    QCOMPARE(m_ds->field("NAZIV").asString(), QString("N"));
}

void TestDataGrid::lookupComboAndCheckBox()
{
    QWidget form;
    auto *layout = new QFormLayout(&form);
    auto *combo = new widgets::DbLookupCombo(m_ds.get(), "IDSMENE", m_smene.get(), "ID", "NAZIV", "cxSmena");
    widgets::addFormRow(layout, "Smena", combo);
    auto *check = new widgets::DbCheckBox(m_ds.get(), "AKTIVAN", "Aktivan", "cxAktivan");
    // The check box carries its own caption, so it takes a row without a label.
    layout->addRow(check);
    form.show();

    m_ds->first();
    QCOMPARE(combo->currentText(), QString("Prva smena"));
    QVERIFY(check->isChecked());
    // The third row has no tick but the same shift as the first, so the combo's text stays while
    // the box changes.
    m_ds->moveTo(2);
    QVERIFY(!check->isChecked()); // null shows unticked
    QCOMPARE(combo->currentText(), QString("Prva smena"));

    // A choice is written at once, as the key.
    combo->setFocus();
    // The shifts are sorted by ID, so one step down from S1 is S2. The edit starts at once, unlike
    // in the text editor, which waits for the input to finish.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(m_ds->state(), dataset::State::Edit);
    QCOMPARE(m_ds->field("IDSMENE").asString(), QString("S2"));
    QCOMPARE(combo->currentText(), QString("Druga smena"));

    check->click();
    // The field was null, so the first click makes it 1 and the second makes it 0; it does not go
    // back to null.
    QCOMPARE(m_ds->field("AKTIVAN").value(), Value::smallInt(1));
    check->click();
    QCOMPARE(m_ds->field("AKTIVAN").value(), Value::smallInt(0));
    // Cancelling restores the old record, and both editors must follow: the first shift, and a
    // null shown unticked.
    m_ds->cancel();
    QCOMPARE(combo->currentText(), QString("Prva smena"));
    QVERIFY(!check->isChecked());
}

// Widgets need a full QApplication, which this main creates before it runs the tests.
QTEST_MAIN(TestDataGrid)
#include "test_datagrid.moc"
