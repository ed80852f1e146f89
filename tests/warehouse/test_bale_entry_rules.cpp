// The weight rule of a warehouse bale in fixed point (halves to even, the norms compared strictly at
// four decimals) and the barcode text, without widgets; the numbering on a plant-shaped database.
#include "BaleEntryRules.h"
#include "plantdata.h"
#include "testsupport.h"

#include <QTest>

class TestBaleEntryRules : public QObject
{
    Q_OBJECT

private slots:
    void weight_data();
    void weight();
    void barcode_data();
    void barcode();
    void plantNumbering_data();
    void plantNumbering();
};

void TestBaleEntryRules::weight_data()
{
    // Each row below streams its values in the order of these columns, and the types must match:
    // prasina is a whole number, so 5 and not 5.0.
    QTest::addColumn<double>("bruto");
    QTest::addColumn<double>("ambalaza");
    QTest::addColumn<int>("prasina");
    QTest::addColumn<double>("vlaga");
    QTest::addColumn<double>("normPrasina");
    QTest::addColumn<double>("normVlaga");
    QTest::addColumn<double>("prasinaOdbitak");
    QTest::addColumn<double>("faktor");
    QTest::addColumn<double>("vlagaOdbitak");
    QTest::addColumn<double>("neto");
    // bruto kg, packaging g, dust %, moisture %, the norm's dust and moisture.
    QTest::newRow("dust 3 over the norm on 200 kg") << 200.0 << 0.0 << 5 << 0.0 << 2.0 << 0.0
                                                    << 6.0 << 0.0 << 0.0 << 194.0;
    QTest::newRow("dust on the weight without packaging") << 200.5 << 500.0 << 5 << 0.0 << 2.0 << 0.0
                                                          << 6.0 << 0.0 << 0.0 << 194.0;
    // A factor of 0.97 leaves 194 kg of 200, so 6 kg come off.
    QTest::newRow("moisture 15 against 12: F 0.97") << 200.0 << 0.0 << 0 << 15.0 << 0.0 << 12.0
                                                    << 0.0 << 0.97 << 6.0 << 194.0;
    // Dust takes 3 % of 200, which is 6, and the factor then works on 194: 194 * 0.97 = 188.18, so
    // 5.82 off.
    QTest::newRow("moisture on what the dust left") << 200.0 << 0.0 << 5 << 15.0 << 2.0 << 12.0
                                                    << 6.0 << 0.97 << 5.82 << 188.18;
    // Where no moisture is deducted the factor is expected as 0, not 1.
    QTest::newRow("equal to the norm deducts nothing") << 200.0 << 0.0 << 2 << 16.0 << 2.0 << 16.0
                                                       << 0.0 << 0.0 << 0.0 << 200.0;
    // 1.99996 becomes 2.0000 and 11.99996 becomes 12.0000, so neither value is over its norm.
    QTest::newRow("norm taken at four decimals") << 200.0 << 0.0 << 2 << 12.0 << 1.99996 << 11.99996
                                                 << 0.0 << 0.0 << 0.0 << 200.0;
    // The excess is 2 - 1.9999 = 0.0001 %, and that part of 200 kg is 0.0002 kg.
    QTest::newRow("a norm just below counts") << 200.0 << 0.0 << 2 << 0.0 << 1.9999 << 0.0
                                              << 0.0002 << 0.0 << 0.0 << 199.9998;
    // 1 kg less 875 g is 0.125 kg: one point of dust is 0.00125, to even 0.0012 (not 0.0013).
    QTest::newRow("dust deduction half to even") << 1.0 << 875.0 << 3 << 0.0 << 2.0 << 0.0
                                                 << 0.0012 << 0.0 << 0.0 << 0.1238;
    // 96.5 / 100 is 0.965: to even 0.96 (not 0.97), so 4 kg of 100.
    QTest::newRow("moisture factor half to even") << 100.0 << 0.0 << 0 << 3.5 << 0.0 << 0.0
                                                  << 0.0 << 0.96 << 4.0 << 96.0;
    // F * W2 = 0.97 * 0.0050 = 0.00485: to even 0.0048, so 0.0002 off.
    QTest::newRow("moisture deduction half to even") << 1.0 << 995.0 << 0 << 15.0 << 0.0 << 12.0
                                                     << 0.0 << 0.97 << 0.0002 << 0.0048;
    QTest::newRow("no packaging, dust or moisture: neto is the weight")
        << 123.45 << 0.0 << 0 << 0.0 << 2.0 << 16.0 << 0.0 << 0.0 << 0.0 << 123.45;
}

void TestBaleEntryRules::weight()
{
    QFETCH(double, bruto);
    QFETCH(double, ambalaza);
    QFETCH(int, prasina);
    QFETCH(double, vlaga);
    QFETCH(double, normPrasina);
    QFETCH(double, normVlaga);
    BaleWeightInput in;
    in.bruto = bruto;
    in.ambalaza = ambalaza;
    in.prasina = prasina;
    in.vlaga = vlaga;
    in.normPrasina = normPrasina;
    in.normVlaga = normVlaga;
    const BaleWeight w = baleWeight(in);
    QFETCH(double, prasinaOdbitak);
    QFETCH(double, faktor);
    QFETCH(double, vlagaOdbitak);
    QFETCH(double, neto);
    // The expected doubles pass through toFixed4, so both sides are compared in the four-decimal
    // form and a tie rounded the wrong way shows up.
    QCOMPARE(w.prasinaOdbitak, toFixed4(prasinaOdbitak));
    QCOMPARE(w.faktorVlage, toFixed4(faktor));
    QCOMPARE(w.vlagaOdbitak, toFixed4(vlagaOdbitak));
    QCOMPARE(w.neto, toFixed4(neto));
}

void TestBaleEntryRules::barcode_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("barkod");
    // The year gives its last two digits, then comes the mark, then the number filled with zeros:
    // 2012, B, 5 make 12B00005. The qint64 cast is needed because a plain int does not match the
    // column's type.
    QTest::newRow("padded to five digits") << 2012 << "B" << qint64(5) << "12B00005";
    QTest::newRow("five digits") << 2026 << "A" << qint64(99999) << "26A99999";
    // Five digits are a minimum width, so a longer number is not cut.
    QTest::newRow("over five digits stands in full") << 2026 << "A" << qint64(1234567) << "26A1234567";
}

void TestBaleEntryRules::barcode()
{
    QFETCH(int, year);
    QFETCH(QString, mark);
    QFETCH(qint64, number);
    QFETCH(QString, barkod);
    QCOMPARE(baleBarcode(year, mark, number), barkod);
}

// On a plant's bales (numbers shared by the sub-grades, deleted rows beside live ones, OBRISANO null):
// the next number of a sub-grade is its highest over every row plus one, and a bale's barcode is its
// receipt year, its sub-grade's mark and its number.
void TestBaleEntryRules::plantNumbering_data()
{
    QTest::addColumn<int>("podsorta");
    QTest::addColumn<int>("n"); // a bale of that sub-grade
    QTest::newRow("A") << 100 << 7;     // OBRISANO null
    QTest::newRow("B") << 101 << 50;    // a deleted row beside it
    QTest::newRow("C") << 102 << 600;   // the last bale: the sub-grade's highest number
}

void TestBaleEntryRules::plantNumbering()
{
    QFETCH(int, podsorta);
    QFETCH(int, n);
    testsupport::TestDb db;
    plantdata::Shape shape;
    shape.bales = 600;
    plantdata::fill(db.connection(), shape);
    const dbaccess::Value ps{qint64(podsorta)};
    QCOMPARE(nextBaleNumber(db.connection(), ps),
             db.scalar(QString("select max(BRBARKODA) from TBALA_MG where PODSORTAID = %1").arg(podsorta))
                     .toInt64()
                 + 1);
    dbaccess::Query q(db.connection(), "select BARKOD, BRBARKODA, extract(year from DATUM_PRIJEMA), "
                                       "PODSORTAID from TBALA_MG where ID = :id");
    q.setParam("id", dbaccess::Value(plantdata::baleId(shape, n)));
    q.open();
    QVERIFY(q.next());
    QCOMPARE(q.value(3).toInt64(), qint64(podsorta));
    QVERIFY(q.value(0).toString() != q.value(1).toString());
    QCOMPARE(baleBarcode(int(q.value(2).toInt64()), subGradeMark(db.connection(), ps), q.value(1).toInt64()),
             q.value(0).toString());
}

// No widget is used, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestBaleEntryRules)
#include "test_bale_entry_rules.moc"
