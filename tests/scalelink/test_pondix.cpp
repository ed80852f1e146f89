// The scale library as the program uses it: linked at load time, its C entry points called against a
// copy of the demo database and a pseudo-terminal playing the scale.
#include "pondix.h"
#include "scaledriver.h"
#include "testsupport.h"

#include <QDir>
#include <QStandardPaths>
#include <QThreadPool>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QSerialPort>
#include <QSet>
#include <QTemporaryDir>

#include <memory>

namespace {

// The text expected when the port cannot be opened. Tests put the port number in for %1, or an
// empty string when no number is known, and compare with startsWith, because the library adds the
// reason after this text.
const QString kPortMessage = QStringLiteral(
        "Greska, ne postoji CommPort: %1 ili neki drugi program koristi definisani port !! \n\n"
        " Pritisnite tastere Ctrl+F10 za definisanje parametara porta.\n\n");

// The demo scale's telegram around a six-character weight text.
QByteArray telegram(const QByteArray &weight6)
{
    // Padding on the left fills the weight to six characters, so "12.5" becomes "  12.5" and the
    // telegram reads "ST,GS,+  12.5kg" plus CR LF. Longer text would not be cut, so callers keep
    // to six characters at most.
    return "ST,GS,+" + weight6.rightJustified(6, ' ') + "kg\r\n";
}

// What this process has open, by file descriptor target.
QStringList openFiles()
{
    QStringList targets;
    // Many descriptors point to sockets, pipes or eventfds, whose links lead to no real path. QDir
    // lists such links only with the System flag, and without it a leaked socket would go
    // unnoticed.
    const QDir fd("/proc/self/fd");
    for (const QString &n : fd.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        targets << QFileInfo(fd.filePath(n)).symLinkTarget();
    // Descriptor numbers are reused in varying order, so sorting lets two lists be compared with
    // ==. Duplicates stay in, so a second handle on the same file still shows as a difference.
    targets.sort();
    return targets;
}

// A demo database whose scale "VAGA_OD" (PORT 1) is pseudo-terminal `a`, plus a scale "VAGA_TEST"
// (PORT 2) on `b`. Port 9 names a device that does not exist.
struct Rig
{
    // Members are built in this order and destroyed in reverse, so the constructor body can use
    // all three, and both pseudo-terminals close before the database object goes.
    testsupport::TestDb db;
    Pty a;
    Pty b;

    Rig()
    {
        // The map must be saved before a library call that is to use it. The row added below has
        // limits 1 and 2000, telegrams that start with "ST" and end with CR LF, and a packet size
        // of 30.
        mapPorts({{1, a.device()}, {2, b.device()}, {9, QStringLiteral("/nonexistent/ttyVESK9")}});
        db.exec("insert into MER_DEF_PORT (ID, VAGA, PORT, DATA_BITS, BRZINA, STOP_BIT, PARITET, "
                "START_STR, END_STR, PACKET_SIZE, MIN_VALUE, MAX_VALUE) values (2, 'VAGA_TEST', 2, 8, "
                "9600, 1, 'None', 'ST', ascii_char(13) || ascii_char(10), 30, 1, 2000)");
    }
    // Replaces the whole port map instead of adding to it: after mapPorts({{1, link}}) ports 2 and
    // 9 are no longer mapped. The other settings are taken over from the test database's
    // configuration.
    void mapPorts(const QHash<int, QString> &ports)
    {
        dbaccess::ConnectionConfig cfg = db.config();
        cfg.serialPorts = ports;
        dbaccess::ConnectionConfig::save(cfg, db.connectionsFile());
    }
};

// Has the shape that ScaleDriver::run expects of a blocking call. The argument values do not
// matter to the result, which anyArgumentsReadVagaOd checks.
double readVagaOd() { return MerenjeTezine(1, nullptr); }

void click(QDialog *w)
{
    QTest::mouseClick(w->findChild<QPushButton *>("cxButton1"), Qt::LeftButton);
}

// Set in the copy of this executable that runs a first call in a locale of its own.
const char kFreshProcess[] = "TST_PONDIX_FRESH_PROCESS";

// Replaces the box's text by `typed`, key by key, and stops the reading with the button.
void typeAndStop(QDialog *w, const QString &typed)
{
    // The Backspace is needed for an empty `typed`: keyClicks then sends nothing, and the selected
    // old text would otherwise stay in the box and be read as the weight.
    QLineEdit *e = ScaleDriver::edit(w);
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, typed);
    click(w);
}

// Sends `t` and waits until the window shows `shown`; the window must still be open then.
void sendAndSee(Pty &pty, QDialog *w, const QByteArray &t, const QString &shown)
{
    // The wait keeps the event loop running, so the library can read the port meanwhile. A failed
    // check returns from this helper only; the caller's lambda goes on, and ScaleDriver closes the
    // window once it sees that the test has failed.
    pty.send(t);
    QTRY_COMPARE_WITH_TIMEOUT(ScaleDriver::edit(w)->text(), shown, 3000);
    QVERIFY(w->isVisible());
}

} // namespace

// A weighing test sets up a Rig, lets ScaleDriver::run make the blocking call, acts on the open
// window in a lambda, and checks messages and result after the call has returned. The library's
// decimal separator is state that outlives a call within the process, so tests that depend on it
// first bring it to a known value or start a new process.
class TstPondix : public QObject
{
    Q_OBJECT
private slots:
    void exportsExactlyThreeSymbols();
    void acceptedReadingEndsTheWait_data();
    void acceptedReadingEndsTheWait();
    void readingOutsideRangeStaysShown_data();
    void readingOutsideRangeStaysShown();
    void stopBeforeAnyTelegram_data();
    void stopBeforeAnyTelegram();
    void shortTelegram();
    void typedWeightFollowsSeparator_data();
    void typedWeightFollowsSeparator();
    void readingsLeaveTypingAlone_data();
    void readingsLeaveTypingAlone();
    void firstCallKeepsTheRuleInAnyLocale_data();
    void firstCallKeepsTheRuleInAnyLocale();
    void closeBoxReturnsZero_data();
    void closeBoxReturnsZero();
    void anyArgumentsReadVagaOd_data();
    void anyArgumentsReadVagaOd();
    void otherScaleByName();
    void portMissing();
    void portBusy();
    void noRowForScale();
    void maxValueEmpty();
    void portDisappearsWhileWaiting();
    void settingsUnreadable();
    void setCommPort();
    void hundredCallsLeaveNothingOpen();
    void simulatorOnDemoRow();
    void simulatorOnSocatPair();
};

void TstPondix::exportsExactlyThreeSymbols()
{
    // Reads the dynamic symbol table, which is what a program linking to the library sees.
    // --defined-only drops the symbols that the library itself imports.
    QProcess nm;
    nm.start("nm", {"-D", "--defined-only", QStringLiteral(PONDIX_LIBRARY_FILE)});
    QVERIFY(nm.waitForFinished(10000));
    QCOMPARE(nm.exitCode(), 0);
    QSet<QString> names;
    for (const QByteArray &line : nm.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        // A defined symbol is printed as address, type and name, so the name is the last of at
        // least three fields. The empty piece after the final line break has fewer and is skipped.
        if (parts.size() >= 3)
            names << QString::fromLatin1(parts.last());
    }
    // Comparing sets makes both an extra and an absent export fail. The parentheses around the
    // expected set keep the preprocessor from splitting the macro's arguments at the commas inside
    // the braces.
    QCOMPARE(names, (QSet<QString>{"MerenjeTezine", "MerenjeTezineVaga", "SetCommPort"}));
}

void TstPondix::acceptedReadingEndsTheWait_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("weight");
    QTest::newRow("demo telegram") << telegram("123.4") << 123.4;
    // Both limits are exclusive. 1.0001 and 1999.9 lie just inside and end the wait, while 1.0 and
    // 2000 themselves are rows of readingOutsideRangeStaysShown.
    QTest::newRow("just above MIN_VALUE") << telegram("1.0001") << 1.0001;
    QTest::newRow("just below MAX_VALUE") << telegram("1999.9") << 1999.9;
    // The noise opens with CR LF, the telegram's end string, so an end seen before any start must
    // not count as a packet. "sT" checks that the start string is matched without regard to case.
    QTest::newRow("noise and start string in another case")
            << QByteArray("\r\n?x") + telegram("45.5").replace("ST", "sT") << 45.5;
    QTest::newRow("one byte less than a telegram, then the rest")
            << telegram("  12.5") << 12.5;
}

void TstPondix::acceptedReadingEndsTheWait()
{
    QFETCH(QByteArray, bytes);
    QFETCH(double, weight);
    Rig rig;
    ScaleDriver d;
    const double got = d.run(readVagaOd, [&](QDialog *) {
        // Only the row with this tag is sent in two parts. The first part lacks just the final LF,
        // and the 30 ms wait runs the event loop so that the library can meet the incomplete
        // telegram before the last byte comes.
        if (QByteArray(QTest::currentDataTag()).startsWith("one byte less")) {
            rig.a.send(bytes.left(bytes.size() - 1));
            QTest::qWait(30);
            rig.a.send(bytes.right(1));
        } else {
            rig.a.send(bytes);
        }
    });
    QVERIFY(d.windowSeen);
    // Nobody presses the button here, so the window has to close by itself. `lingered` would show
    // that the driver had to close it after three seconds.
    QVERIFY(!d.lingered);
    QCOMPARE(d.messages, QStringList());
    QCOMPARE(got, weight);
}

void TstPondix::readingOutsideRangeStaysShown_data()
{
    // `shown` is the six-character weight field with its padding, as the box displays it, and
    // `weight` is what the call returns once the button is pressed on that text.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<double>("weight");
    QTest::newRow("equal to MIN_VALUE") << telegram("1.0") << "   1.0" << 1.0;
    QTest::newRow("equal to MAX_VALUE") << telegram("2000") << "  2000" << 2000.0;
    QTest::newRow("below") << telegram("0.5") << "   0.5" << 0.5;
    QTest::newRow("above") << telegram("2500.5") << "2500.5" << 2500.5;
    QTest::newRow("negative") << telegram("-12.5") << " -12.5" << -12.5;
    // The six characters after the sign are shown even when they are no number, and the result is
    // then 0. The next row's telegram is too short to hold a weight field, so the whole packet
    // appears, CR LF included.
    QTest::newRow("garbage") << QByteArray("ST,GS,+??#!xykg\r\n") << "??#!xy" << 0.0;
    QTest::newRow("empty telegram") << QByteArray("ST\r\n") << "ST\r\n" << 0.0;
}

void TstPondix::readingOutsideRangeStaysShown()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    QFETCH(double, weight);
    Rig rig;
    ScaleDriver d;
    const double got = d.run(readVagaOd, [&](QDialog *w) {
        // sendAndSee also checks that the window is still open, which proves that the reading was
        // not accepted. The click then returns the displayed value, so 2500.5 comes back although
        // it is above the maximum.
        sendAndSee(rig.a, w, bytes, shown);
        click(w);
    });
    QCOMPARE(d.messages, QStringList());
    QCOMPARE(got, weight);
}

void TstPondix::stopBeforeAnyTelegram_data()
{
    QTest::addColumn<bool>("enterKey");
    QTest::newRow("button") << false;
    QTest::newRow("Enter in the box") << true;
}

void TstPondix::stopBeforeAnyTelegram()
{
    QFETCH(bool, enterKey);
    Rig rig;
    ScaleDriver d;
    const double got = d.run(readVagaOd, [&](QDialog *w) {
        QCOMPARE(w->windowTitle(), QString("Merenje tezine"));
        QCOMPARE(w->size(), QSize(386, 160));
        auto label = w->findChild<QLabel *>("Label1");
        QVERIFY(label);
        QCOMPARE(label->text(), QString("Ocitavanje tezine sa vage ...."));
        QCOMPARE(label->palette().color(QPalette::Window), QColor(0xFF, 0x80, 0x40));
        QCOMPARE(label->font().pixelSize(), 19);
        QCOMPARE(ScaleDriver::edit(w)->font().pixelSize(), 64);
        // The alignment value also carries a vertical flag, so the mask limits the comparison to
        // the horizontal part.
        QCOMPARE(ScaleDriver::edit(w)->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        auto button = w->findChild<QPushButton *>("cxButton1");
        QCOMPARE(button->text(), QString("Prekini ocitavanje"));
        QCOMPARE(button->height(), 49);
        QCOMPARE(button->font().pixelSize(), 29);
        QCOMPARE(ScaleDriver::edit(w)->text(), QString("0"));
        // Escape does not end the reading.
        QTest::keyClick(ScaleDriver::edit(w), Qt::Key_Escape);
        // A plain QDialog rejects itself on Escape. keyClick delivers the key before it returns,
        // so a window that reacted would already be hidden here.
        QVERIFY(w->isVisible());
        if (enterKey)
            QTest::keyClick(ScaleDriver::edit(w), Qt::Key_Return);
        else
            click(w);
    });
    QVERIFY(d.windowSeen);
    QCOMPARE(d.messages, QStringList());
    QCOMPARE(got, 0.0);
}

void TstPondix::shortTelegram()
{
    Rig rig;
    // A scale whose telegram is eight characters: a sign opens it, the size closes it.
    rig.db.exec("update MER_DEF_PORT set START_STR = '+', END_STR = null, PACKET_SIZE = 8 "
                "where VAGA = 'VAGA_TEST'");
    ScaleDriver d;
    // With '+' as start and a size of 8, the packet cut from "xx+12.50kg+99" is "+12.50kg". The
    // "xx" before it is skipped, and the trailing "+99" is an unfinished next packet that must not
    // affect the 12.5.
    const double got = d.run([] { return MerenjeTezineVaga(0, "VAGA_TEST", nullptr); },
                             [&](QDialog *) { rig.b.send("xx+12.50kg+99"); });
    QVERIFY(!d.lingered);
    QCOMPARE(d.messages, QStringList());
    QCOMPARE(got, 12.5);
}

void TstPondix::typedWeightFollowsSeparator_data()
{
    QTest::addColumn<bool>("telegramFirst");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("weight");
    // A typed comma is the decimal sign until a telegram arrives in the current call, and the
    // point is from then on. Text with the other sign is no number and gives 0, not 12 or 125.
    QTest::newRow("comma, no telegram") << false << "12,5" << 12.5;
    QTest::newRow("point, no telegram") << false << "12.5" << 0.0;
    QTest::newRow("point after a telegram") << true << "12.5" << 12.5;
    QTest::newRow("comma after a telegram") << true << "12,5" << 0.0;
    QTest::newRow("not a number") << false << "abc" << 0.0;
    QTest::newRow("empty box") << false << "" << 0.0;
}

void TstPondix::typedWeightFollowsSeparator()
{
    QFETCH(bool, telegramFirst);
    QFETCH(QString, typed);
    QFETCH(double, weight);
    Rig rig;
    ScaleDriver d;
    // An earlier call that accepted a telegram: '.' was in force during it, ',' after it.
    QCOMPARE(d.run(readVagaOd, [&](QDialog *) { rig.a.send(telegram("5.5")); }), 5.5);
    const double got = d.run(readVagaOd, [&](QDialog *w) {
        // 0.0 lies below the minimum, so this telegram brings the point into force without ending
        // the wait, and there is still a window to type in.
        if (telegramFirst)
            sendAndSee(rig.a, w, telegram("0.0"), "   0.0");
        typeAndStop(w, typed);
    });
    QCOMPARE(d.messages, QStringList());
    QCOMPARE(got, weight);
}

// The scale keeps sending while the operator types (or a scanner types a barcode into the box): a
// reading outside the range must not be written into the typed text; one inside still ends the wait.
void TstPondix::readingsLeaveTypingAlone_data()
{
    // `first` is typed, `between` arrives from the scale, then `rest` is typed. "4", a reading of
    // 2500.5 and "7.25" must leave "47.25". In the last row 52.3 is within the range, so it
    // replaces the typed text and ends the wait.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QByteArray>("between");
    QTest::addColumn<QString>("rest");
    QTest::addColumn<double>("weight");
    QTest::addColumn<QString>("shown");
    QTest::newRow("barcode, zero readings") << "26A0" << telegram("0.0") << "0009" << 0.0 << "26A00009";
    QTest::newRow("weight, readings below") << "12" << telegram("0.5") << ".5" << 12.5 << "12.5";
    QTest::newRow("weight, reading above") << "4" << telegram("2500.5") << "7.25" << 47.25 << "47.25";
    QTest::newRow("a settled reading wins") << "26A0" << telegram("52.3") << "" << 52.3 << "  52.3";
}

void TstPondix::readingsLeaveTypingAlone()
{
    QFETCH(QString, first);
    QFETCH(QByteArray, between);
    QFETCH(QString, rest);
    QFETCH(double, weight);
    QFETCH(QString, shown);
    Rig rig;
    ScaleDriver d;
    QString seen;
    const double got = d.run(readVagaOd, [&](QDialog *w) {
        sendAndSee(rig.a, w, telegram("0.0"), "   0.0");
        QLineEdit *e = ScaleDriver::edit(w);
        e->selectAll();
        QTest::keyClicks(e, first);
        // A reading that leaves the typed text alone changes nothing visible in the box, so the
        // test waits for the window's "readings" property to grow. Without that wait `rest` could
        // be typed before the telegram was handled.
        const int before = w->property("readings").toInt();
        rig.a.send(between);
        QTRY_VERIFY_WITH_TIMEOUT(w->property("readings").toInt() > before, 3000);
        // Taken before the visibility check, because the row with the accepted reading leaves
        // right below and this is then its only record of the box's text.
        seen = e->text();
        if (!w->isVisible())
            return;
        QTest::keyClicks(e, rest);
        seen = e->text();
        QTest::keyClick(e, Qt::Key_Return);
    });
    QCOMPARE(d.messages, QStringList());
    QCOMPARE(seen, shown);
    QCOMPARE(got, weight);
}

void TstPondix::firstCallKeepsTheRuleInAnyLocale_data()
{
    // `systemPoint` is the decimal sign that Qt must report in the child process. It is checked
    // before the weighing, so a row cannot pass when its locale did not take effect.
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("systemPoint");
    QTest::addColumn<bool>("telegramFirst");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("weight");
    QTest::newRow("C.UTF-8, comma") << "C.UTF-8" << "." << false << "12,5" << 12.5;
    QTest::newRow("C.UTF-8, point") << "C.UTF-8" << "." << false << "12.5" << 0.0;
    QTest::newRow("C.UTF-8, point after a telegram") << "C.UTF-8" << "." << true << "12.5" << 12.5;
    QTest::newRow("en_US.UTF-8, comma") << "en_US.UTF-8" << "." << false << "12,5" << 12.5;
    QTest::newRow("sr_RS.UTF-8@latin, comma") << "sr_RS.UTF-8@latin" << "," << false << "12,5" << 12.5;
}

// The first call of a process, when the library's separator was never set, so each row runs in a
// fresh copy of this test executable whose environment names the locale.
void TstPondix::firstCallKeepsTheRuleInAnyLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, systemPoint);
    QFETCH(bool, telegramFirst);
    QFETCH(QString, typed);
    QFETCH(double, weight);
    // This slot plays both roles. With the variable set it is the child and does the weighing;
    // otherwise it starts the child and judges its output. Without this test each copy would start
    // another one.
    if (qEnvironmentVariableIsSet(kFreshProcess)) {
        QCOMPARE(QLocale::system().decimalPoint(), systemPoint);
        Rig rig;
        ScaleDriver d;
        const double got = d.run(readVagaOd, [&](QDialog *w) {
            if (telegramFirst)
                sendAndSee(rig.a, w, telegram("0.0"), "   0.0");
            typeAndStop(w, typed);
        });
        QCOMPARE(d.messages, QStringList());
        QCOMPARE(got, weight);
        return;
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kFreshProcess, "1");
    // LC_ALL outranks the other locale variables. LANG is set to match and LC_NUMERIC is removed,
    // so none of the three names a different number format.
    env.insert("LC_ALL", locale);
    env.insert("LANG", locale);
    env.remove("LC_NUMERIC");
    // Under the sanitizer build the leak checker's own tracer can crash at this short child's exit
    // (it reports "Tracer caught signal 11", not a leak); the child's leaks are not what it checks.
    if (env.contains("ASAN_OPTIONS"))
        env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    child.setProcessEnvironment(env);
    // Error output is merged into standard output, so the child's complete report can be shown
    // when one of the checks below fails.
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("firstCallKeepsTheRuleInAnyLocale:") + QTest::currentDataTag()});
    QVERIFY(child.waitForFinished(120000));
    const QByteArray out = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, out.constData());
    // The exit code alone is not enough, since a skipped test also ends with 0. The PASS line
    // proves that the child really ran this function.
    QVERIFY2(out.contains("PASS   : TstPondix::firstCallKeepsTheRuleInAnyLocale("), out.constData());
}

void TstPondix::closeBoxReturnsZero_data()
{
    QTest::addColumn<int>("before");
    QTest::newRow("untouched") << 0;
    QTest::newRow("after a reading outside the range") << 1;
    QTest::newRow("after typing a weight") << 2;
}

void TstPondix::closeBoxReturnsZero()
{
    QFETCH(int, before);
    Rig rig;
    ScaleDriver d;
    const double got = d.run(readVagaOd, [&](QDialog *w) {
        if (before == 1)
            sendAndSee(rig.a, w, telegram("0.5"), "   0.5");
        // The box starts with "0", so the key makes it "07", which the button would return as 7.
        // Closing the window must drop it.
        if (before == 2)
            QTest::keyClicks(ScaleDriver::edit(w), "7");
        w->close();
    });
    QVERIFY(d.windowSeen);
    QCOMPARE(d.messages, QStringList());
    QCOMPARE(got, 0.0);
}

void TstPondix::anyArgumentsReadVagaOd_data()
{
    // The number and the pointer are passed on as they are. 0xdeadbeef is no valid address, so a
    // library that followed the pointer would most likely crash here.
    QTest::addColumn<int>("sifra");
    QTest::addColumn<quintptr>("connection");
    QTest::newRow("as the program calls it") << 1 << quintptr(0);
    QTest::newRow("other number, bogus pointer") << 42 << quintptr(0xdeadbeef);
    QTest::newRow("negative") << -7 << quintptr(1);
}

void TstPondix::anyArgumentsReadVagaOd()
{
    QFETCH(int, sifra);
    QFETCH(quintptr, connection);
    Rig rig;
    ScaleDriver d;
    const double got = d.run([&] { return MerenjeTezine(sifra, reinterpret_cast<void *>(connection)); },
                             [&](QDialog *) {
                                 // 99.9 is within the limits and is sent first, so if the library
                                 // listened to this port the call would end with the wrong weight.
                                 rig.b.send(telegram("99.9")); // the other scale: not listened to
                                 rig.a.send(telegram("12.5"));
                             });
    QCOMPARE(d.messages, QStringList());
    QCOMPARE(got, 12.5);
}

void TstPondix::otherScaleByName()
{
    Rig rig;
    ScaleDriver d;
    const double got = d.run([] { return MerenjeTezineVaga(0, "VAGA_TEST", nullptr); },
                             [&](QDialog *) {
                                 rig.a.send(telegram("12.5"));
                                 rig.b.send(telegram("77.7"));
                             });
    QCOMPARE(d.messages, QStringList());
    QCOMPARE(got, 77.7);
}

void TstPondix::portMissing()
{
    Rig rig;
    // Port 9 is mapped to a device path that does not exist, so opening it fails while the row
    // itself is found. The message therefore carries the number 9.
    rig.db.exec("update MER_DEF_PORT set PORT = 9 where VAGA = 'VAGA_OD'");
    ScaleDriver d;
    const double got = d.run(readVagaOd, [&](QDialog *w) {
        QTest::keyClicks(ScaleDriver::edit(w), ",25"); // "0,25": manual entry still works
        click(w);
    });
    QCOMPARE(d.messages.size(), 1);
    QVERIFY2(d.messages[0].startsWith(kPortMessage.arg(9)), qPrintable(d.messages[0]));
    QVERIFY(d.messages[0].size() > kPortMessage.arg(9).size()); // the reason follows
    QVERIFY(d.windowSeen);
    QCOMPARE(got, 0.25);
}

void TstPondix::portBusy()
{
    Rig rig;
    QSerialPort other;
    other.setPortName(rig.a.device());
    // QSerialPort opens a port exclusively, so while `other` holds it the library's own attempt
    // fails.
    QVERIFY(other.open(QIODevice::ReadOnly));
    ScaleDriver d;
    const double got = d.run(readVagaOd, [&](QDialog *w) {
        rig.a.send(telegram("12.5")); // goes to the program that holds the port
        QTest::keyClicks(ScaleDriver::edit(w), "9");
        // Key_Enter is the keypad key, distinct from the Key_Return used in stopBeforeAnyTelegram.
        // Both must end the reading.
        QTest::keyClick(ScaleDriver::edit(w), Qt::Key_Enter);
    });
    QCOMPARE(d.messages.size(), 1);
    QVERIFY2(d.messages[0].startsWith(kPortMessage.arg(1)), qPrintable(d.messages[0]));
    QCOMPARE(got, 9.0); // "09"
}

void TstPondix::noRowForScale()
{
    Rig rig;
    ScaleDriver d;
    const double got = d.run([] { return MerenjeTezineVaga(0, "NEMA_VAGE", nullptr); },
                             [&](QDialog *w) {
                                 QTest::keyClicks(ScaleDriver::edit(w), "3");
                                 click(w);
                             });
    QCOMPARE(d.messages.size(), 1);
    // Without a row there is no port number either, so the message is expected with nothing in its
    // place. Typing still works: "03" gives 3.
    QVERIFY2(d.messages[0].startsWith(kPortMessage.arg(QString())), qPrintable(d.messages[0]));
    QCOMPARE(got, 3.0);
}

void TstPondix::maxValueEmpty()
{
    Rig rig;
    rig.db.exec("update MER_DEF_PORT set MAX_VALUE = null where VAGA = 'VAGA_OD'");
    ScaleDriver d;
    const double got = d.run(readVagaOd, [&](QDialog *w) {
        // 12.5 is accepted at once when the maximum is set. With an empty maximum the reading is
        // only displayed, and the operator has to take it with the button.
        sendAndSee(rig.a, w, telegram("12.5"), "  12.5");
        click(w);
    });
    QCOMPARE(d.messages, QStringList());
    QCOMPARE(got, 12.5);
}

void TstPondix::portDisappearsWhileWaiting()
{
    Rig rig;
    ScaleDriver d;
    const double got = d.run(readVagaOd, [&](QDialog *w) {
        sendAndSee(rig.a, w, telegram("0.5"), "   0.5");
        rig.a.close();
        // The hang-up message box appears while this lambda is still running. The wait runs the
        // event loop, so the driver's message timer can record the box and close it, after which
        // the reading window must still be open.
        QTRY_COMPARE_WITH_TIMEOUT(d.messages.size(), 1, 3000);
        QVERIFY(w->isVisible());
        QLineEdit *e = ScaleDriver::edit(w);
        e->selectAll();
        QTest::keyClicks(e, "4.5"); // a telegram came: the point is in force
        click(w);
    });
    QCOMPARE(d.messages.size(), 1);
    QVERIFY2(d.messages[0].contains(rig.a.device()), qPrintable(d.messages[0]));
    QCOMPARE(got, 4.5);
}

void TstPondix::settingsUnreadable()
{
    Rig rig;
    const QByteArray saved = qgetenv("VESK_CONNECTIONS");
    qputenv("VESK_CONNECTIONS", (rig.db.connectionsFile() + ".missing").toLocal8Bit());
    ScaleDriver d;
    const double got = d.run(readVagaOd, [&](QDialog *w) {
        QTest::keyClicks(ScaleDriver::edit(w), ",5");
        click(w);
    });
    // Restored before the checks, because a failed check returns from the function and would leave
    // later tests with a path to a file that does not exist.
    qputenv("VESK_CONNECTIONS", saved);
    QCOMPARE(d.messages.size(), 2);
    // "Greska!! " is nine characters long, so a longer message means that a reason follows it. The
    // second message is the port message without a number, as no settings could be read.
    QVERIFY2(d.messages[0].startsWith("Greska!! ") && d.messages[0].size() > 9,
             qPrintable(d.messages[0]));
    QVERIFY2(d.messages[1].startsWith(kPortMessage.arg(QString())), qPrintable(d.messages[1]));
    QCOMPARE(got, 0.5);
}

void TstPondix::setCommPort()
{
    Rig rig;
    QThreadPool::globalInstance()->waitForDone();
    const QStringList fds = openFiles();
    // Ports 0 and -1 are not in the Rig's map, yet the call is expected to return true for them,
    // even with odd settings. Port 9 is mapped, but to a device that cannot be opened, and gives
    // false.
    QCOMPARE(SetCommPort(1, 9600, 0, 8), true);
    QCOMPARE(SetCommPort(0, 9600, 12345, 8), true);
    QCOMPARE(SetCommPort(-1, 0, 0, 0), true);
    QCOMPARE(SetCommPort(9, 9600, 0, 8), false); // no such device
    QThreadPool::globalInstance()->waitForDone();
    QCOMPARE(openFiles(), fds);
    // The port was closed again: another program can take it.
    QSerialPort other;
    other.setPortName(rig.a.device());
    QVERIFY(other.open(QIODevice::ReadOnly));
}

void TstPondix::hundredCallsLeaveNothingOpen()
{
    Rig rig;
    auto attachments = [&] {
        // The system flag leaves out the engine's own attachments. The test's connection is
        // counted too, so the number is compared with an earlier one and not with zero.
        return rig.db.scalar("select count(*) from MON$ATTACHMENTS where MON$SYSTEM_FLAG = 0")
                .toInt();
    };
    ScaleDriver d;
    auto oneCall = [&] { return d.run(readVagaOd, [&](QDialog *) { rig.a.send(telegram("12.5")); }); };
    QCOMPARE(oneCall(), 12.5); // the engine's own files are open from here on
    // Qt's shared worker threads (one eventfd each) come and go on their own: not ours to count.
    QThreadPool::globalInstance()->waitForDone();
    const QStringList fds = openFiles();
    const int cons = attachments();
    for (int i = 0; i < 100; ++i) {
        if (oneCall() != 12.5)
            QFAIL(qPrintable(QString("call %1 did not read the weight").arg(i + 1)));
    }
    QCOMPARE(d.messages, QStringList());
    QThreadPool::globalInstance()->waitForDone();
    const QStringList after = openFiles();
    // Removes one entry for each handle that was open before, so what remains is the surplus,
    // repeated targets included. It only serves the failure text; the comparison below decides.
    QStringList added = after;
    for (const QString &f : fds)
        added.removeOne(f);
    QVERIFY2(after == fds, qPrintable("left open: " + added.join(", ")));
    QCOMPARE(attachments(), cons);
    // Hidden windows count as top-level widgets as well, so this shows that the library destroyed
    // its windows and did not just close them.
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
}

void TstPondix::simulatorOnDemoRow()
{
#ifndef SCALE_SIM_FILE
    QSKIP("vesk-scale-sim is not built");
#else
    Rig rig;
    QTemporaryDir dir;
    const QString link = dir.path() + "/vaga";
    QProcess sim;
    sim.start(QStringLiteral(SCALE_SIM_FILE),
              {"--link", link, "--weight", "123.4,98.7", "--settle", "--interval", "20", "--quiet"});
    QVERIFY(sim.waitForStarted());
    // The simulator creates the link after it has started. Reading before the link exists would
    // only bring up the port message.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(link).isSymLink(), 3000);
    rig.mapPorts({{1, link}});
    QStringList shown;
    ScaleDriver d;
    const double got = d.run(readVagaOd, [&](QDialog *w) {
        // Collects each text the box shows, so the last entry can be compared with the accepted
        // weight. `shown` is declared outside the lambda because it is checked after the window is
        // gone.
        connect(ScaleDriver::edit(w), &QLineEdit::textChanged, w, [&](const QString &t) { shown << t; });
    });
    // The next weighing: the sequence starts over with the next weight of the list.
    const double next = d.run(readVagaOd);
    sim.terminate();
    QVERIFY(sim.waitForFinished(3000));
    QCOMPARE(d.messages, QStringList());
    QCOMPARE(got, 123.4);
    QCOMPARE(next, 98.7);
    // The settling readings were shown, then the stable one was taken.
    QCOMPARE(shown.value(shown.size() - 1), QString(" 123.4"));
#endif
}

void TstPondix::simulatorOnSocatPair()
{
#ifndef SCALE_SIM_FILE
    QSKIP("vesk-scale-sim is not built");
#else
    const QString socatExe = QStandardPaths::findExecutable("socat");
    if (socatExe.isEmpty())
        QSKIP("socat is not installed");
    Rig rig;
    QTemporaryDir dir;
    const QString scaleEnd = dir.path() + "/scale-end";
    const QString portEnd = dir.path() + "/port-end";
    QProcess socat;
    // socat joins two pseudo-terminals, so what the simulator writes to one end can be read at the
    // other. Raw mode without echo keeps CR LF unchanged and sends nothing back to the simulator.
    socat.start(socatExe, {"pty,raw,echo=0,link=" + scaleEnd, "pty,raw,echo=0,link=" + portEnd});
    QVERIFY(socat.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(scaleEnd) && QFileInfo::exists(portEnd), 3000);
    rig.mapPorts({{1, portEnd}});
    QProcess sim;
    sim.start(QStringLiteral(SCALE_SIM_FILE),
              {"--device", scaleEnd, "--weight", "456.7", "--interval", "20", "--quiet"});
    QVERIFY(sim.waitForStarted());
    ScaleDriver d;
    // No lambda is given, so the driver only watches. Its three-second limit then counts from the
    // start of the run, and the stable weight has to end the call within that time.
    const double got = d.run(readVagaOd);
    sim.terminate();
    socat.terminate();
    QVERIFY(sim.waitForFinished(3000));
    QVERIFY(socat.waitForFinished(3000));
    QCOMPARE(d.messages, QStringList());
    QCOMPARE(got, 456.7);
#endif
}

// Supplies main() with the QApplication that the library's windows need. The child started by
// firstCallKeepsTheRuleInAnyLocale enters here too and gets its function and row from the command
// line.
QTEST_MAIN(TstPondix)
#include "test_pondix.moc"
