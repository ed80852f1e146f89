// The telegram collector and the number rules of the scale library, without a port.
#include "telegramcollector.h"
#include "weightconv.h"

#include <QSignalSpy>
#include <QTest>

using pondix::TelegramCollector;

// Feeds byte chunks to a TelegramCollector and compares the telegrams it emits, then checks how
// weight text is cut from a telegram and turned into a whole number of ten-thousandths. Each _data
// slot fills a table and the slot of the same name runs once per row, fetching the columns by
// name, so names and types must agree on both sides. Collectors are local to a test run, so no
// half-read telegram carries over to the next row.
class TstScaleFraming : public QObject
{
    Q_OBJECT
private slots:
    void framing_data();
    void framing();
    void disarmedWithoutAutoEnable();
    void weightText_data();
    void weightText();
    void conversion_data();
    void conversion();
};

void TstScaleFraming::framing_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QByteArray>("end");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QByteArrayList>("telegrams");

    const QByteArray crlf("\r\n");
    QTest::newRow("end string closes, both strings kept")
            << QByteArray("ST") << crlf << 30 << QByteArrayList{"ST,GS,+  123.4kg\r\n"}
            << QByteArrayList{"ST,GS,+  123.4kg\r\n"};
    // The first CRLF comes before any start string and must not close anything, and the lone S
    // followed by a dot must not open.
    QTest::newRow("noise before the start string is dropped")
            << QByteArray("ST") << crlf << 30 << QByteArrayList{"xx\r\nS..ST  12.5kg\r\nzz"}
            << QByteArrayList{"ST  12.5kg\r\n"};
    // Start and end strings are both split between feed() calls, so a partial match has to survive
    // from one call to the next.
    QTest::newRow("split across reads, one byte at a time")
            << QByteArray("ST") << crlf << 30
            << QByteArrayList{"S", "T", " ", " ", "1", "2", "k", "g", "\r", "\n"}
            << QByteArrayList{"ST  12kg\r\n"};
    QTest::newRow("letter case is ignored, text kept as received")
            << QByteArray("st") << QByteArray("KG") << 30 << QByteArrayList{"xST 12.5kg"}
            << QByteArrayList{"ST 12.5kg"};
    // The limit of 8 covers ST plus 123456. The rest, 789 and CRLF, holds no new ST and so yields
    // nothing, although the collector is armed again.
    QTest::newRow("packet size closes first, counted from the start string")
            << QByteArray("ST") << crlf << 8 << QByteArrayList{"ST123456789\r\n"}
            << QByteArrayList{"ST123456"};
    QTest::newRow("size only, no end string")
            << QByteArray("+") << QByteArray() << 5 << QByteArrayList{"+1234+5678"}
            << QByteArrayList{"+1234", "+5678"};
    QTest::newRow("re-armed after each telegram")
            << QByteArray("ST") << crlf << 30 << QByteArrayList{"ST  1.0kg\r\nST  2.0kg\r\nST  3"}
            << QByteArrayList{"ST  1.0kg\r\n", "ST  2.0kg\r\n"};
    QTest::newRow("empty telegram")
            << QByteArray("ST") << crlf << 30 << QByteArrayList{"ST\r\n"} << QByteArrayList{"ST\r\n"};
    // If the B of the opening AB counted as an end, the telegram would close as AB after two
    // bytes. Size 0 here means no length limit.
    QTest::newRow("end string only counts after the start string")
            << QByteArray("AB") << QByteArray("B") << 0 << QByteArrayList{"ABxB"}
            << QByteArrayList{"ABxB"};
    QTest::newRow("no start string: any character opens")
            << QByteArray() << QByteArray("#") << 0 << QByteArrayList{"12#34#"}
            << QByteArrayList{"12#", "34#"};
    QTest::newRow("no end condition: nothing completes")
            << QByteArray("ST") << QByteArray() << 0 << QByteArrayList{"ST 12.5kg\r\n"}
            << QByteArrayList{};
}

void TstScaleFraming::framing()
{
    QFETCH(QByteArray, start);
    QFETCH(QByteArray, end);
    QFETCH(int, size);
    QFETCH(QByteArrayList, chunks);
    QFETCH(QByteArrayList, telegrams);

    TelegramCollector c;
    c.setStartString(start);
    c.setEndString(end);
    c.setPacketSize(size);
    c.setAutoEnable(true);
    c.setEnabled(true);
    QByteArrayList got;
    // The comparison follows the last feed() without an event loop, so telegrams have to be
    // emitted while feed() runs.
    connect(&c, &TelegramCollector::stringPacket, this, [&](const QByteArray &t) { got << t; });
    for (const QByteArray &chunk : chunks)
        c.feed(chunk);
    QCOMPARE(got, telegrams);
}

// Without auto-enable one arming yields one telegram, and the collector then reports itself
// disabled.
void TstScaleFraming::disarmedWithoutAutoEnable()
{
    TelegramCollector c;
    c.setStartString("ST");
    c.setEndString("\r\n");
    c.setEnabled(true);
    QSignalSpy spy(&c, &TelegramCollector::stringPacket);
    // The second telegram is already in the same chunk and must still be dropped.
    c.feed("ST 1.0kg\r\nST 2.0kg\r\n");
    QCOMPARE(spy.count(), 1);
    QVERIFY(!c.isEnabled());
    c.setEnabled(true); // armed again, it waits for a new start string
    c.feed("2.0kg\r\nST 3.0kg\r\n");
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(1).at(0).toByteArray(), QByteArray("ST 3.0kg\r\n"));
}

// The text is the six characters that start ten from the end, or the first six when the telegram
// has fewer than ten. The demo telegram has 18 bytes, so the cut runs from index 8 to 13.
void TstScaleFraming::weightText_data()
{
    QTest::addColumn<QByteArray>("telegram");
    QTest::addColumn<QString>("text");
    QTest::newRow("demo scale") << QByteArray("ST,GS,+  123.4kg\r\n") << QString(" 123.4");
    QTest::newRow("exactly ten") << QByteArray("ST 12.5kg\n") << QString("ST 12.");
    QTest::newRow("eleven") << QByteArray("ST  12.5kg\n") << QString("T  12.");
    QTest::newRow("short: first six") << QByteArray("+12.50kg") << QString("+12.50");
    QTest::newRow("shorter than six") << QByteArray("ST\r\n") << QString("ST\r\n");
    // Each byte becomes one Latin-1 character; decoding these bytes as UTF-8 would not give the
    // same text.
    QTest::newRow("8-bit characters") << QByteArray("ST\xe8\xe6\xf0 xxkg\r\n")
                                      << QString::fromLatin1("\xe8\xe6\xf0 xx");
}

void TstScaleFraming::weightText()
{
    QFETCH(QByteArray, telegram);
    QFETCH(QString, text);
    QCOMPARE(pondix::weightText(telegram), text);
}

// One unit is 0.0001, so 123.4 becomes 1234000. Rows that fail carry 0 units, the value
// unitsOrZero() must return for them.
void TstScaleFraming::conversion_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<qint64>("units");
    QTest::newRow("point") << " 123.4" << "." << true << qint64(1234000);
    QTest::newRow("comma") << "12,5" << "," << true << qint64(125000);
    QTest::newRow("comma under point") << "12,5" << "." << false << qint64(0);
    QTest::newRow("point under comma") << "12.5" << "," << false << qint64(0);
    QTest::newRow("sign and blanks") << " -0.25 " << "." << true << qint64(-2500);
    QTest::newRow("plus sign") << "+  12.5" << "." << false << qint64(0);
    // This is 10000.5 units, and the half goes up to 10001.
    QTest::newRow("rounds to four decimals") << "1.00005" << "." << true << qint64(10001);
    QTest::newRow("trailing separator") << "12." << "." << true << qint64(120000);
    QTest::newRow("leading separator") << ".5" << "." << true << qint64(5000);
    QTest::newRow("exponent") << "1.5E2" << "." << true << qint64(1500000);
    QTest::newRow("empty") << "" << "," << false << qint64(0);
    QTest::newRow("blank") << "   " << "." << false << qint64(0);
    QTest::newRow("garbage") << "??????" << "." << false << qint64(0);
    QTest::newRow("unit left in") << "12.5kg" << "." << false << qint64(0);
    QTest::newRow("out of range") << "99999999999999999" << "." << false << qint64(0);
    // These 19 digits are exactly the qint64 maximum. A double has too few mantissa bits to hold
    // them, so a detour through one would miss the value.
    QTest::newRow("largest") << "922337203685477.5807" << "." << true
                             << std::numeric_limits<qint64>::max();
}

void TstScaleFraming::conversion()
{
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(bool, ok);
    QFETCH(qint64, units);
    // No row expects -1, so a conversion that reports success without storing a result fails the
    // comparison.
    qint64 got = -1;
    QCOMPARE(pondix::textToUnits(text, separator.at(0), &got), ok);
    if (ok)
        QCOMPARE(got, units);
    QCOMPARE(pondix::unitsOrZero(text, separator.at(0)), units);
}

QTEST_GUILESS_MAIN(TstScaleFraming)
#include "test_scaleframing.moc"
