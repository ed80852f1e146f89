// What a numbered document costs the server once its screen is open: the statements prepared and the
// transactions started for the second document of a screen (a new batch, a new RS2 case booked into
// the day's receipt, a new Picking bale), counted on the connection. The screen's statements are
// prepared with its first document; the next save prepares none of them again and runs in one
// transaction, its checks and lookups included.

#include "BaleEntryRules.h"
#include "BatchRules.h"
#include "CaseRules.h"

#include "dataset/dataset.h"
#include "dataset/provider.h"
#include "dataset/reopen.h"
#include "testsupport.h"

#include <QtTest>

#include <memory>

using dataset::DataSet;
using testsupport::TestDb;

namespace {

enum class Kind { Batch, Case, Bale };

struct AllRights : ScreenRights
{
    AllRights() { PravoInsert = PravoUpdate = PravoDelete = true; }
};

dbaccess::ConnectionCounts since(dbaccess::Connection &con, const dbaccess::ConnectionCounts &start)
{
    const dbaccess::ConnectionCounts now = con.counts();
    return {now.prepares - start.prepares, now.transactions - start.transactions};
}

// One screen of `kind` on its own connection: its lists and rules, kept from document to document.
class Screen
{
public:
    Screen(Kind kind, dbaccess::Connection &con) : m_kind(kind), m_con(con)
    {
        const Tell tell = [this](const Notice &n) { told << n.text; };
        switch (kind) {
        case Kind::Batch:
            defineBatchRecord(m_row, &con);
            m_dsp.setTableName("MG_ZG");
            break;
        case Kind::Case:
            defineGradeList(m_grades, &con);
            defineLabelSetup(m_setup, &con);
            defineCaseRecord(m_row, &con);
            defineReceiptHeader(m_header, &con);
            defineReceiptLines(m_lines, &con);
            defineItemRow(m_item, &con);
            m_grades.open();
            m_setup.open();
            m_case = std::make_unique<CaseRules>(con, m_grades, m_setup, nullptr, tell);
            m_case->attach(m_row);
            m_row.setOnNewRecord([this](DataSet &ds) { m_case->fillNewCase(ds, processingNow(), 1); });
            m_receipt = std::make_unique<CaseReceipt>(con, m_header, m_dspHeader, m_lines, m_dspLines, m_item,
                                                      m_dspItem, tell);
            m_dsp.setTableName("OD_OBRADA_GP");
            break;
        case Kind::Bale:
            m_bale = std::make_unique<BaleEntry>(con, std::function<void(const dbaccess::Value &)>(), m_norma);
            defineBale(m_row, &con);
            m_bale->attach(m_row);
            m_dsp.setTableName("TBALA_MG");
            break;
        }
    }

    // A new document, filled as its screen fills it.
    void newDocument()
    {
        switch (m_kind) {
        case Kind::Batch:
            dataset::reopen(m_row, "id", -1);
            m_row.append();
            setNewBatchDefaults(m_row, m_con, processingNow(), 1);
            m_row.field("IDBLEND").setValue(1);
            m_row.field("IDRECEPTURE").setValue(1);
            m_row.field("IDBLENDA").setValue(1);
            m_row.field("BLEND").setValue(QString("VA-01"));
            m_row.field("OPIS").setValue(QString("costs"));
            m_number = numberBatch(m_con, m_row);
            m_row.post();
            break;
        case Kind::Case: {
            openCase(m_row, -1);
            m_row.append();
            m_row.post();
            const QDateTime datum = m_row.field("DATUM").value().toDateTime();
            QVERIFY(m_receipt->open(datum.date(), processingNow(), 1).done);
            break;
        }
        case Kind::Bale:
            openBale(m_row, -1);
            m_row.append();
            m_bale->fillNewBale(m_row, QDate::currentDate(), 1);
            m_row.field("BRUTOMASA").setValue(33.0);
            m_row.post();
            break;
        }
    }

    // The screen's save (for the case: saved and booked, as its print does).
    bool save()
    {
        RuleResult r;
        switch (m_kind) {
        case Kind::Batch:
            r = saveBatch(m_con, m_dsp, m_row, m_number);
            break;
        case Kind::Case:
            r = m_receipt->saveAndBook(*m_case, m_dsp, m_row, AllRights(), processingNow(), 1);
            break;
        case Kind::Bale:
            r = m_bale->saveBale(m_dsp, m_row);
            break;
        }
        for (const Notice &n : r.notices)
            told << n.text;
        return r.done;
    }

    // The number the document was saved under.
    qint64 number()
    {
        const char *field = m_kind == Kind::Batch ? "BROJ_BATCHA" : m_kind == Kind::Case ? "BARKOD" : "BRBARKODA";
        return m_row.field(field).asInt64();
    }
    dbaccess::Value id() { return m_row.field("ID").value(); }

    QStringList told;

private:
    Kind m_kind;
    dbaccess::Connection &m_con;
    dataset::Provider m_dsp, m_dspHeader{"MG_ZG"}, m_dspLines{"MG_STAV"}, m_dspItem{"TBALA_MG"};
    DataSet m_row, m_grades, m_setup, m_norma, m_header, m_lines, m_item;
    std::unique_ptr<CaseRules> m_case;
    std::unique_ptr<CaseReceipt> m_receipt;
    std::unique_ptr<BaleEntry> m_bale;
    int m_number = 0;
};

QString savedTable(Kind kind)
{
    return kind == Kind::Batch ? "MG_ZG" : kind == Kind::Case ? "OD_OBRADA_GP" : "TBALA_MG";
}

} // namespace

class TestSaveCosts : public QObject
{
    Q_OBJECT

private slots:
    void secondDocumentOfAScreen_data();
    void secondDocumentOfAScreen();
};

void TestSaveCosts::secondDocumentOfAScreen_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("batch") << int(Kind::Batch);
    QTest::newRow("RS2 case booked") << int(Kind::Case);
    QTest::newRow("Picking bale") << int(Kind::Bale);
}

void TestSaveCosts::secondDocumentOfAScreen()
{
    QFETCH(int, kind);
    TestDb db(TestDb::Demo);
    // A label set-up of this year's crop and a batch being packed, as on a working press.
    db.exec("update OD_ETIKETE_GP set BERBA = 2026 where AKTIVAN = 1");
    db.exec("update MG_ZG set STATUS = 30 where ID = 1");
    dbaccess::Connection con;
    con.connect(db.config());
    Screen screen(Kind(kind), con);

    screen.newDocument();
    QVERIFY2(screen.save(), qPrintable(screen.told.join("; ")));
    const qint64 first = screen.number();

    const dbaccess::ConnectionCounts beforeFill = con.counts();
    screen.newDocument();
    const dbaccess::ConnectionCounts fill = since(con, beforeFill);
    const dbaccess::ConnectionCounts beforeSave = con.counts();
    QVERIFY2(screen.save(), qPrintable(screen.told.join("; ")));
    const dbaccess::ConnectionCounts save = since(con, beforeSave);
    qInfo("second document: new %llu prepares, %llu transactions; save %llu prepares, %llu transactions",
          fill.prepares, fill.transactions, save.prepares, save.transactions);

    QCOMPARE(save.prepares, quint64(0));
    QCOMPARE(save.transactions, quint64(1));
    QCOMPARE(screen.number(), first + 1);
    QCOMPARE(db.scalar(QString("select count(*) from %1 where ID = %2")
                           .arg(savedTable(Kind(kind)))
                           .arg(screen.id().toInt()))
                 .toInt(),
             1);
    if (Kind(kind) == Kind::Case) // booked: its item row and its receipt line
        QCOMPARE(db.scalar(QString("select count(*) from MG_STAV s join TBALA_MG b on b.ID = s.IDBALAMG "
                                   "where b.KUTIJAID = %1").arg(screen.id().toInt())).toInt(),
                 1);
}

QTEST_GUILESS_MAIN(TestSaveCosts)
#include "test_save_costs.moc"
