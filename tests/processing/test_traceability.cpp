// Traceability on a copy of the demo database, with the fixture written the way the line writes it:
// RS1 items through the intake rules, cases through the press rules (each batch packed in its turn),
// a vacuuming and a reclassification through their rules, lab records and oven tests as the lab
// screens store them. Batches 71 and 72 take grower 1's bales, batch 73 takes none of them.
#include "BaleRules.h"
#include "CaseRules.h"
#include "IntakeRules.h"
#include "LabRules.h"
#include "OD_DM.h"
#include "OD_OtvaranjeBatcha.h"
#include "OD_Sledljivost.h"
#include "OD_glavna.h"
#include "Od_funkcije.h"
#include "TraceRules.h"
#include "pdfcheck.h"
#include "programfixture.h"
#include "screentest.h"
#include "scriptedinteraction.h"
#include "widgets/format.h"
#include "VeskScreens.h"

#include <QAction>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <set>

using dataset::DataSet;
using dbaccess::Value;
using testsupport::ProgramFixture;
using trace::Node;
using trace::NodeKind;

namespace {

const QDateTime kNow(QDate(2026, 3, 12), QTime(11, 5, 0));

// Batch ID, number; status 20 (being fed) until it is packed.
const char *kBatches[] = {
    "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, BROJ_BATCHA, BATCH_NO, STATUS, "
    "IDBLEND, KONTROLA_KOL, DATUM_OBRADE, DATUMDPO) values (501, 1, 6001, 10, 71, '71', 20, 2, 0, "
    "'2026-03-12 05:00:00', '2026-03-12')",
    "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, BROJ_BATCHA, BATCH_NO, STATUS, "
    "IDBLEND, KONTROLA_KOL, DATUM_OBRADE, DATUMDPO) values (502, 1, 6001, 10, 72, '72', 20, 2, 0, "
    "'2026-03-12 05:00:00', '2026-03-12')",
    "insert into MG_ZG (ID, SIFRA_KOMITENTA, SIFRA_DOKUMENTA, SIFRA_MAGACINA, BROJ_BATCHA, BATCH_NO, STATUS, "
    "IDBLEND, KONTROLA_KOL, DATUM_OBRADE, DATUMDPO) values (503, 1, 6001, 10, 73, '73', 20, 2, 0, "
    "'2026-03-12 05:00:00', '2026-03-12')",
};

// Demo bales fed per batch (bale ID -> grower (ID-1) mod 20 + 1), weighed at 100 + ID kg.
const std::vector<std::pair<int, std::vector<int>>> kFeeds = {
    {501, {1, 2, 3, 21}},   // growers 1, 2, 3, 1
    {502, {41, 4}},         // growers 1, 4
    {503, {5, 6}},          // growers 5, 6
};

// Lab records of grade list row '1' (VAL1, oven grade 'L'): only 9001, 9005 (with its items) and the
// oven line 9101 lie on the processing day of batch 71 (12 March) and count; the others are another
// day (9002), deleted (9003), another grade (9004). 9001, 9003 and 9005 are written by the lab rules
// (labRecord), the rest stored as those screens store them.
const char *kLab[] = {
    "insert into OD_PROCESSING (ID, VRSTA_TRANSAKCIJE, DATUM, VREME, IDLIST, STATUS, VLAGA) "
    "values (9002, 1, '2026-03-20', '08:00:00', '1', 'N', 13)",
    "insert into OD_PROCESSING (ID, VRSTA_TRANSAKCIJE, DATUM, VREME, IDLIST, STATUS, VLAGA) "
    "values (9004, 1, '2026-03-12', '10:00:00', '3', 'N', 15)",
    // The stem-in-strips record's two fractions, and one of the other day's record.
    "insert into OD_LAB_MERENJA (ID, IDPROCESA, PARAMETAR1, KOLICINA, PROCENAT) "
    "values (9501, 9005, 'RS1', 30, 30)",
    "insert into OD_LAB_MERENJA (ID, IDPROCESA, PARAMETAR1, KOLICINA, PROCENAT) "
    "values (9502, 9005, 'RS2', 70, 70)",
    "insert into OD_LAB_MERENJA (ID, IDPROCESA, PARAMETAR1, KOLICINA, PROCENAT) "
    "values (9503, 9002, 'RS1', 5, 5)",
    "insert into OD_HEARSON (ID, ID_VRSTE_MER, DATUM) values (910, 1, '2026-03-12')",
    "insert into OD_HEARSON_STAVKE (ID, IDZ, BROJ_TACNE, GRADE, VLAGA_H, VLAGA_M, VLAGA_TARGET, UCL, LCL) "
    "values (9101, 910, 1, 'L', 12.4, 12.1, 12.5, 13.5, 11.5)",
    "insert into OD_HEARSON_STAVKE (ID, IDZ, BROJ_TACNE, GRADE, VLAGA_H) values (9102, 910, 2, 'S', 11)",
    "insert into OD_HEARSON (ID, ID_VRSTE_MER, DATUM) values (911, 1, '2026-03-13')",
    "insert into OD_HEARSON_STAVKE (ID, IDZ, BROJ_TACNE, GRADE, VLAGA_H) values (9111, 911, 1, 'L', 13)",
};

struct AllRights : ScreenRights
{
    AllRights() { PravoInsert = PravoUpdate = PravoDelete = true; }
};

std::set<QString> codes(const std::vector<const Node *> &nodes)
{
    std::set<QString> out;
    for (const Node *n : nodes)
        out.insert(n->code);
    return out;
}

std::set<qint64> ids(const std::vector<const Node *> &nodes)
{
    std::set<qint64> out;
    for (const Node *n : nodes)
        out.insert(n->id);
    return out;
}

} // namespace

class TestTraceability : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installVeskScreens(); }
    void init();
    void cleanup();
    void caseTracesBackToItsBatchBales();
    void growerTracesForwardToItsCases();
    void baleTracesForward();
    void batchShowsBothSides();
    void printedRows_data();
    void printedRows();
    void matches_data();
    void matches();
    void screenTypesANumber();
    void screenPrintsAndExports();

private:
    dbaccess::Connection &con() { return DM_OD->SC_OD; }
    QString baleBarcode(int id)
    {
        return m_fx->db().scalar(QString("select BARKOD from TBALA_MG where ID = %1").arg(id)).toString();
    }
    // The kilograms RS1 wrote for the live items of a condition.
    double fed(const QString &where)
    {
        return m_fx->db().scalar("select sum(IZLAZ_KOL_ALT) from MG_STAV where coalesce(DELETED, 0) <> 1 and "
                                 + where).toDouble();
    }
    void feed(int batchId, const std::vector<int> &bales);
    void labRecord(int id, lab::Kind kind, const QString &field, double value);
    void pack(int batchId, int cases);
    TfmSledljivost *screen();

    std::unique_ptr<ScriptedInteraction> m_ui;
    std::unique_ptr<ProgramFixture> m_fx;
    QStringList m_cases;  // internal barcodes, in the order packed
    QPointer<TfmSledljivost> m_screen;
};

void TestTraceability::feed(int batchId, const std::vector<int> &bales)
{
    DataSet z;
    defineOpenedBatch(z, &con());
    z.setParam("id", batchId);
    z.open();
    const IntakeBatch b = intakeBatch(z);
    IntakeRules rules(con(), &DM_OD->cdsPoreklo);
    DataSet items;
    defineIntakeItems(items, &con());
    items.setParam("id", batchId);
    items.open();
    items.setOnNewRecord([&](DataSet &ds) { setIntakeItemDefaults(ds, con(), b, kNow, QTime(6, 0)); });
    for (int id : bales) {
        const QString barkod = baleBarcode(id);
        const IntakeVerdict v = rules.check(barkod, &b, false, IntakeParams{});
        QVERIFY2(v.taken(), qPrintable(barkod));
        items.append();
        fillIntakeItem(items, b, barkod, v.bale, 100 + id, v.vacuum);
        items.post();
    }
    dataset::Provider dsp("MG_STAV");
    QVERIFY(dsp.applyUpdates(con(), items).ok());
}

// A lab record of grade list row '1' on 12 March as the entry screens fill and save it.
void TestTraceability::labRecord(int id, lab::Kind kind, const QString &field, double value)
{
    DataSet rec;
    rec.setConnection(&con());
    rec.setSql(lab::kRecordSql);
    rec.setKeyFields("ID");
    rec.setTableName("OD_PROCESSING");
    rec.setParam("id", -1);
    rec.open();
    lab::Carried carried;
    carried.datum = QDate(2026, 3, 12);
    carried.idlist = "1";
    carried.list = "VA LAMINA 1";
    rec.append();
    lab::fillNewRecord(rec, kind, carried, id, 1);
    // The other kinds take today's date; the sample of this test was taken on the 12th.
    rec.field("DATUM").setValue(carried.datum);
    rec.field(field).setValue(value);
    rec.post();
    dataset::Provider dsp("OD_PROCESSING");
    QVERIFY(dsp.applyUpdates(con(), rec).ok());
}

void TestTraceability::pack(int batchId, int cases)
{
    // Grade VAL1 labels at batch status 30: the batch is packed now, and finished afterwards.
    m_fx->db().exec(QString("update MG_ZG set STATUS = 30 where ID = %1").arg(batchId));
    DataSet grades, setup, c;
    defineGradeList(grades, &con());
    defineLabelSetup(setup, &con());
    defineCaseRecord(c, &con());
    grades.open();
    setup.open();
    CaseRules rules(con(), grades, setup, &DM_OD->cdsSystemOD, tellUser);
    rules.attach(c);
    c.setOnNewRecord([&](DataSet &ds) { rules.fillNewCase(ds, processingNow(), 1); });
    dataset::Provider dsp("OD_OBRADA_GP");
    for (int i = 0; i < cases; ++i) {
        openCase(c, -1);
        c.append();
        c.post();
        rules.applyPackedBatch(c);
        QCOMPARE(c.field("IDZG").asInt(), batchId);
        QCOMPARE(tellAll(rules.saveCase(dsp, c, AllRights(), 1)), 0);
        m_cases << c.field("INT_BARKOD").asString();
    }
    m_fx->db().exec(QString("update MG_ZG set STATUS = 0 where ID = %1").arg(batchId));
}

void TestTraceability::init()
{
    testsupport::startScreenTest(m_ui, m_fx);
    setProcessingClock([] { return kNow; });
    RadniDir = testsupport::sourceDir() + "/templates";
    m_cases.clear();
    for (const char *sql : kBatches)
        m_fx->db().exec(sql);

    // Bale 1 went to vacuuming before it was fed.
    {
        DataSet rows;
        defineVacuumRows(rows, &con());
        rows.setParam("id", -1);
        rows.open();
        const int br = m_fx->db().scalar("select BRBARKODA from TBALA_MG where ID = 1").toInt();
        // Its number is shared by the bales of the other sub-grades: the row names bale 1's class.
        VacuumScan scan;
        scan.brBarkoda = br;
        scan.intKlasa = m_fx->db().scalar("select m.OZNAKA from TBALA_MG b join TSISTEMMAGACIN m "
                                          "on m.MAGACINID = b.KLASAID where b.ID = 1");
        appendVacuumRow(rows, con(), scan, kNow.addSecs(-3600), 1);
        dataset::Provider dsp("OD_VAKUMIRANJE");
        QVERIFY(dsp.applyUpdates(con(), rows).ok());
        m_fx->db().exec(QString("update OD_VAKUMIRANJE set TEZINA = 98.5 where BRBARKODA = %1").arg(br));
    }
    // Bale 3 was given class L12 at RS1.
    {
        DataSet rows;
        defineReclassRows(rows, &con());
        rows.setParam("id", -1);
        rows.open();
        const std::optional<ReclassBale> bale = findReclassBale(con(), baleBarcode(3));
        QVERIFY(bale);
        appendReclassRow(rows, con(), *bale, kNow.addSecs(-1800), 1);
        rows.edit();
        rows.field("KLASAID_NEW").setValue(2);
        rows.post();
        dataset::Provider dsp("TBALA_REKLAS");
        installReclassUpdate(dsp, con());
        QVERIFY(dsp.applyUpdates(con(), rows).ok());
    }
    for (const auto &[batch, bales] : kFeeds)
        feed(batch, bales);
    // Bale 7 was taken into batch 71 and taken off again.
    feed(501, {7});
    m_fx->db().exec("update MG_STAV set DELETED = 1 where IDZG = 501 and IDBALAMG = 7");
    pack(501, 2);
    pack(502, 1);
    // The second case of batch 71 was deleted at the press.
    m_fx->db().exec(QString("update OD_OBRADA_GP set DELETED = 1 where INT_BARKOD = '%1'").arg(m_cases[1]));
    labRecord(9001, lab::DustMoisture, "VLAGA", 12.5);
    labRecord(9003, lab::DustMoisture, "VLAGA", 14);
    lab::markDeleted(con(), 9003);
    labRecord(9005, lab::StemInStrips, "KOLICINA", 100);
    for (const char *sql : kLab)
        m_fx->db().exec(sql);
    QVERIFY(m_ui->calls().empty());
}

void TestTraceability::cleanup()
{
    testsupport::closeScreens();
    setProcessingClock({});
    reports::Report::setPreviewHook({});
    testsupport::finishScreenTest(m_ui, m_fx);
}

void TestTraceability::caseTracesBackToItsBatchBales()
{
    trace::TraceRules rules(con());
    const trace::TraceResult r = rules.trace(m_cases[0]);
    QCOMPARE(int(r.roots.size()), 1);
    const Node &root = r.roots[0];
    QCOMPARE(root.kind, NodeKind::Case);
    QCOMPARE(root.code, m_cases[0]);
    QVERIFY(!root.deleted);
    QCOMPARE(root.weight, 200.0);

    const Node *batch = root.child(NodeKind::Batch);
    QVERIFY(batch);
    QCOMPARE(batch->id, qint64(501));
    QVERIFY2(batch->text.contains("Batch 71") && batch->text.contains("VA-02"), qPrintable(batch->text));
    QVERIFY2(batch->note.contains("Zavrsen"), qPrintable(batch->note));
    // Exactly the bales fed into batch 71 and left there, with their growers.
    QCOMPARE(codes(batch->all(NodeKind::Bale)),
             (std::set<QString>{baleBarcode(1), baleBarcode(2), baleBarcode(3), baleBarcode(21)}));
    QCOMPARE(batch->count, 4);
    QCOMPARE(batch->weight, fed("IDZG = 501"));
    const Node *bales = batch->section("Bale");
    QVERIFY(bales);
    QCOMPARE(ids(bales->all(NodeKind::Grower)), (std::set<qint64>{1, 2, 3}));
    for (const Node &g : bales->children) {
        if (g.id == 1) {
            QCOMPARE(g.count, 2);
            QCOMPARE(g.weight, fed("IDZG = 501 and KOOPERANTID = 1"));
            QVERIFY2(g.text.contains("Kooperant 01"), qPrintable(g.text));
        }
    }
    // The vacuumed bale carries its vacuuming, the reclassified one its new class and the mark.
    for (const Node *b : batch->all(NodeKind::Bale)) {
        const bool vacuumed = b->code == baleBarcode(1);
        const bool reclassified = b->code == baleBarcode(3);
        QCOMPARE(b->child(NodeKind::Vacuum) != nullptr, vacuumed);
        QCOMPARE(b->reclassified, reclassified);
        QCOMPARE(b->note, reclassified ? QString(trace::kNoteReklasirana) : QString());
        if (vacuumed)
            QCOMPARE(b->child(NodeKind::Vacuum)->weight, 98.5);
        // Demo bale 3 is an X21.
        if (reclassified)
            QVERIFY2(b->child(NodeKind::Reclass)->text.endsWith("X21 -> L12"),
                     qPrintable(b->child(NodeKind::Reclass)->text));
        const Value grupa = m_fx->db().scalar(
            QString("select GRUPA_FQI from MG_STAV where IDZG = 501 and BARKOD = '%1'").arg(b->code));
        if (!grupa.isNull())
            QVERIFY2(b->text.contains("grupa " + grupa.toString()), qPrintable(b->text));
    }
    // The lab records and oven tests of the case's grade on the batch's processing day only.
    const Node *lab = root.section("Laboratorija");
    QVERIFY(lab);
    QCOMPARE(lab->count, 2);
    QCOMPARE(ids(lab->all(NodeKind::LabRecord)), (std::set<qint64>{9001, 9005}));
    QCOMPARE(lab->all(NodeKind::LabItem).size(), size_t(2));
    const QString fraction = lab->children[1].children[0].text;
    QVERIFY2(fraction.startsWith("RS1 | OBJ Stem"), qPrintable(fraction));
    const Node *oven = root.section("Hearson-Mettler");
    QVERIFY(oven);
    QCOMPARE(ids(oven->all(NodeKind::OvenTest)), (std::set<qint64>{9101}));
    // The case looks back only: the batch's own cases are not listed under it.
    QVERIFY(root.all(NodeKind::Case).size() == 1);
}

void TestTraceability::growerTracesForwardToItsCases()
{
    trace::TraceRules rules(con());
    const Node root = rules.growerTree(1);
    QCOMPARE(root.kind, NodeKind::Grower);
    // Batches 71 and 72 took grower 1's bales; 73 did not.
    QCOMPARE(ids(root.all(NodeKind::Batch)), (std::set<qint64>{501, 502}));
    QCOMPARE(root.count, 3);
    QCOMPARE(root.weight, fed("KOOPERANTID = 1"));
    QCOMPARE(codes(root.all(NodeKind::Bale)),
             (std::set<QString>{baleBarcode(1), baleBarcode(21), baleBarcode(41)}));
    // Every case packed from those batches, the deleted one marked and not counted.
    QCOMPARE(codes(root.all(NodeKind::Case)), (std::set<QString>{m_cases[0], m_cases[1], m_cases[2]}));
    for (const Node *c : root.all(NodeKind::Case)) {
        QCOMPARE(c->deleted, c->code == m_cases[1]);
        QCOMPARE(c->note, c->deleted ? QString(trace::kNoteObrisana) : QString());
    }
    for (const Node &b : root.children) {
        const Node *cases = b.section("Kutije");
        QVERIFY(cases);
        QCOMPARE(cases->count, 1);
        QCOMPARE(cases->weight, 200.0);
    }
}

void TestTraceability::baleTracesForward()
{
    trace::TraceRules rules(con());
    const trace::TraceResult r = rules.trace(baleBarcode(41));
    QCOMPARE(int(r.roots.size()), 1);
    const Node &root = r.roots[0];
    QCOMPARE(root.kind, NodeKind::Bale);
    QCOMPARE(ids(root.all(NodeKind::Batch)), (std::set<qint64>{502}));
    QCOMPARE(codes(root.all(NodeKind::Case)), (std::set<QString>{m_cases[2]}));
    QCOMPARE(root.weight, fed("IDBALAMG = 41"));
    // A bale taken off its batch at RS1 went nowhere.
    const Node off = rules.baleTree(baleBarcode(7));
    QVERIFY(off.all(NodeKind::Batch).empty());
    // The reclassified bale says so from its own root.
    QVERIFY(rules.baleTree(baleBarcode(3)).reclassified);
}

void TestTraceability::batchShowsBothSides()
{
    trace::TraceRules rules(con());
    const trace::TraceResult r = rules.trace("71");
    QCOMPARE(int(r.roots.size()), 1);
    const Node &root = r.roots[0];
    QCOMPARE(root.kind, NodeKind::Batch);
    QCOMPARE(root.count, 4);
    QCOMPARE(codes(root.all(NodeKind::Bale)),
             (std::set<QString>{baleBarcode(1), baleBarcode(2), baleBarcode(3), baleBarcode(21)}));
    const Node *cases = root.section("Kutije");
    QVERIFY(cases);
    QCOMPARE(codes(cases->all(NodeKind::Case)), (std::set<QString>{m_cases[0], m_cases[1]}));
    QCOMPARE(cases->count, 1);
    QCOMPARE(ids(root.section("Laboratorija")->all(NodeKind::LabRecord)), (std::set<qint64>{9001, 9005}));
}

void TestTraceability::printedRows_data()
{
    // A root with `children` children, each with two below it, printed to level 1 in `rows` lines.
    QTest::addColumn<int>("children");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("printed");
    QTest::addColumn<QString>("last");
    QTest::newRow("all fit") << 9 << 10 << 10 << "child 9";
    QTest::newRow("one too many") << 10 << 10 << 10 << "... još 2 redova: ceo pregled u izvozu";
    QTest::newRow("many") << 500 << 43 << 43 << "... još 459 redova: ceo pregled u izvozu";
}

void TestTraceability::printedRows()
{
    QFETCH(int, children);
    QFETCH(int, rows);
    QFETCH(int, printed);
    QFETCH(QString, last);
    trace::TraceResult r;
    Node root;
    root.text = "root";
    for (int i = 1; i <= children; ++i) {
        Node c;
        c.text = QString("child %1").arg(i);
        c.children.resize(2);
        root.children.push_back(c);
    }
    r.roots.push_back(root);
    const std::vector<trace::FlatRow> got = trace::printedRows(r, 1, rows);
    QCOMPARE(int(got.size()), printed);
    QCOMPARE(got.front().text, QString("root"));
    QCOMPARE(got.back().text, last);
    QCOMPARE(int(trace::flatten(r).size()), 1 + 3 * children);
}

void TestTraceability::matches_data()
{
    // What a typed number is taken for, in the order of the roots. "1" is case 1 (its running number
    // and its case number), the demo's batch 1 and grower 1 at once.
    QTest::addColumn<QString>("number");
    QTest::addColumn<QList<int>>("kinds");
    QTest::newRow("ambiguous")
        << "1" << QList<int>{int(NodeKind::Case), int(NodeKind::Batch), int(NodeKind::Grower)};
    QTest::newRow("case running number") << "3" << QList<int>{int(NodeKind::Case), int(NodeKind::Grower)};
    QTest::newRow("batch") << "72" << QList<int>{int(NodeKind::Batch)};
    QTest::newRow("unknown text") << "XQ123" << QList<int>{};
    QTest::newRow("unknown number") << "987654" << QList<int>{};
    QTest::newRow("longer than any column") << QString(70, 'A') << QList<int>{};
    QTest::newRow("grower without bales") << "19999" << QList<int>{};
}

void TestTraceability::matches()
{
    QFETCH(QString, number);
    QFETCH(QList<int>, kinds);
    trace::TraceRules rules(con());
    const trace::TraceResult r = rules.trace(number);
    QList<int> got;
    for (const Node &n : r.roots)
        got << int(n.kind);
    QCOMPARE(got, kinds);
    QCOMPARE(r.found(), !kinds.isEmpty());
}

TfmSledljivost *TestTraceability::screen()
{
    // Through its entry of the reports menu, as a maximised child of the main window.
    auto *entry = fmGlavna->findChild<QAction *>("Sledljivost");
    if (!entry)
        qFatal("no menu entry");
    entry->trigger();
    for (QMdiSubWindow *s : fmGlavna->mdiArea()->subWindowList())
        if (auto *f = qobject_cast<TfmSledljivost *>(s->widget()))
            m_screen = f;
    if (!m_screen)
        qFatal("the menu opened no screen");
    if (!m_screen->parentWidget()->isMaximized())
        qWarning("the screen is not maximised");
    if (!QTest::qWaitForWindowActive(fmGlavna))
        qWarning("the main window did not become active");
    return m_screen;
}

void TestTraceability::screenTypesANumber()
{
    auto *f = screen();
    QVERIFY(f->parentWidget()->isMaximized());
    QTRY_VERIFY(f->cxBroj->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), m_cases[0]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(f->cxStablo->topLevelItemCount(), 1);
    QTreeWidgetItem *top = f->cxStablo->topLevelItem(0);
    QVERIFY2(top->text(0).startsWith("Kutija " + m_cases[0]), qPrintable(top->text(0)));
    QVERIFY(top->isExpanded());
    QTreeWidgetItem *batch = top->child(0);
    QVERIFY2(batch->text(0).contains("Batch 71"), qPrintable(batch->text(0)));
    QCOMPARE(batch->text(1), QString("4"));
    QCOMPARE(batch->text(2), widgets::formatNumber(fed("IDZG = 501"), "###,###,##0.00"));
    QVERIFY(m_ui->calls().empty());
    QVERIFY(f->btStampa->isEnabled());

    // An unknown number says so, and the box is ready for the next scan.
    QTest::keyClicks(f->cxBroj, "XQ123");
    QCOMPARE(f->cxBroj->text(), QString("XQ123"));
    QTest::keyClick(f->cxBroj, Qt::Key_Return);
    QCOMPARE(m_ui->texts("popup"), QStringList{"Broj XQ123 nije pronađen."});
    QCOMPARE(m_ui->calls().back().colour, kRefusalColour);
    QCOMPARE(f->cxStablo->topLevelItemCount(), 0);
    QVERIFY(!f->btStampa->isEnabled());
    QVERIFY(f->cxBroj->hasFocus());

    // "Izlaz (Esc)" closes the screen and its window.
    QTest::keyClick(f->cxBroj, Qt::Key_Escape);
    QTRY_VERIFY(m_screen.isNull());
    QTRY_VERIFY(fmGlavna->mdiArea()->subWindowList().isEmpty());
}

void TestTraceability::screenPrintsAndExports()
{
    QTemporaryDir dir;
    auto *f = screen();
    QTRY_VERIFY(f->cxBroj->hasFocus());
    QTest::keyClicks(f->cxBroj, "71");
    QTest::keyClick(f->cxBroj, Qt::Key_Return);
    QCOMPARE(f->cxStablo->topLevelItemCount(), 1);

    const QString pdf = dir.filePath("sledljivost.pdf");
    int previews = 0;
    int pages = 0;
    reports::Report::setPreviewHook([&](reports::Report &r) {
        ++previews;
        pages = r.pageCount();
        return r.exportPdf(pdf);
    });
    QTest::keyClick(f->cxBroj, Qt::Key_F4);
    QTRY_COMPARE(previews, 1);
    QVERIFY2(m_ui->calls().empty(), qPrintable(m_ui->texts().join("; ")));
    QCOMPARE(pages, 1);
    const QString text = testsupport::pdfText(pdf);
    QVERIFY2(text.contains("Izveštaj o sledljivosti"), qPrintable(text));
    QVERIFY2(text.contains("Broj: 71"), qPrintable(text));
    QVERIFY2(text.contains("Batch 71"), qPrintable(text));
    for (int id : {1, 2, 3, 21})
        QVERIFY2(text.contains(baleBarcode(id)), qPrintable(baleBarcode(id)));
    for (const QString &c : {m_cases[0], m_cases[1]})
        QVERIFY2(text.contains(c), qPrintable(c));
    QVERIFY(text.contains(widgets::formatNumber(fed("IDZG = 501"), "###,###,##0.00")));
    QVERIFY(text.contains(trace::kNoteObrisana));

    // The export: the tree as indented rows, read back from the workbook.
    const QString xlsx = dir.filePath("sledljivost.xlsx");
    m_ui->answerFile(xlsx);
    QTest::mouseClick(f->btExcel, Qt::LeftButton);
    QProcess p;
    // The system's interpreter, which has the workbook reader.
    const char *reader = "import json, sys, openpyxl\n"
                         "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                         "print(json.dumps([[None if c.value is None else str(c.value) for c in row] "
                         "for row in ws.iter_rows()]))";
    p.start(QFile::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3", {"-c", reader, xlsx});
    QVERIFY(p.waitForFinished(60000));
    const QJsonArray rows = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    QVERIFY2(rows.size() > 10, qPrintable(m_ui->texts().join("; ") + p.readAllStandardError()));
    QCOMPARE(rows[0].toArray()[0].toString(), QString("Sledljivost"));
    const QString first = rows[1].toArray()[0].toString();
    QVERIFY2(first.startsWith("Batch 71"), qPrintable(first));
    QCOMPARE(rows[1].toArray()[1].toString().toDouble(), 4.0);
    bool indentedBale = false;
    for (const QJsonValue &row : rows)
        if (row.toArray()[0].toString() == QString(12, ' ') + "Bala " + baleBarcode(1)
            || row.toArray()[0].toString().startsWith(QString(12, ' ') + "Bala " + baleBarcode(1) + " |"))
            indentedBale = true;
    QVERIFY(indentedBale);
}

QTEST_MAIN(TestTraceability)
#include "test_traceability.moc"
