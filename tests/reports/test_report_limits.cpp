// Hostile templates, expressions and data files: each gives output or a clear warning, never a crash,
// a trap or a machine out of memory. The tables stay: a new way in that once hurt goes in as a row.

#include "reports/expression.h"
#include "reports/limits.h"
#include "reports/report.h"
#include "pdfcheck.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <limits>

#include <sys/stat.h>

using reports::JsonDataSource;
using reports::Report;
namespace detail = reports::detail;
namespace limits = reports::limits;

namespace {

// Lets test rows write expressions such as <ds."A"> as they read in a report; unescaped, their
// first quote would end the attribute and the XML would be refused for the wrong reason.
QString xmlEscaped(const QString &s)
{
    return s.toHtmlEscaped();   // & < > " as entities, which is what the attribute needs
}

// One page, a data band over "ds" (or RowCount times without it) and one memo.
QByteArray memoTemplate(const QString &text, const QString &memoAttrs = QString(),
                        const QString &bandAttrs = QStringLiteral("DataSetName=\"ds\""))
{
    // The three values go in through one arg() call, which replaces the markers in a single pass.
    // With chained calls a "%2.999999999f" inside the attributes or the text would itself be taken
    // for a marker and be overwritten.
    return QStringLiteral(R"(<TfrxReport>
  <TfrxReportPage Name="P" PaperWidth="210" PaperHeight="297">
    <TfrxMasterData Name="MasterData1" Top="0" Height="20" Width="700" %1>
      <TfrxMemoView Name="Memo1" Left="0" Top="0" Width="700" Height="20" Text="%2" %3/>
    </TfrxMasterData>
  </TfrxReportPage>
</TfrxReport>)")
        .arg(bandAttrs, xmlEscaped(text), memoAttrs)
        .toUtf8();
}

QString repeated(const QString &s, int n)
{
    return s.repeated(n);
}

// The text of every placed object of the prepared report, one per line.
QString preparedText(const Report &r)
{
    // The newline after each text lets a row pin where a text ends: "B 1\n" does not match "B
    // 10\n", and "Red 10000\n" does not match a longer number.
    QString out;
    for (const auto &page : r.preparedPages())
        for (const auto &item : page.items)
            out += item.text + QLatin1Char('\n');
    return out;
}

// Waits at most 120 seconds. If the program does not start or does not finish, the result is empty
// and exitCode and err keep the values they had, so a caller must set its code beforehand to
// something other than the one it expects.
QString run(const QString &program, const QStringList &args, int *exitCode = nullptr,
            QString *err = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return QString();
    // A crash is reported as -1, so it cannot pass for an ordinary exit code such as the 1 of a
    // refused file.
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    if (err)
        *err = QString::fromUtf8(p.readAllStandardError());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Values for expressions evaluated alone: <t."NAME"> reads them.
class Values : public detail::EvalContext
{
public:
    QHash<QString, QVariant> values;
    // The data set's name is ignored, so <t."MAX"> and <x."MAX"> read the same value. A name that
    // is not in the hash, such as NONE, gives an invalid QVariant, which stands for a missing
    // field.
    QVariant field(const QString &, const QString &f) override { return values.value(f); }
    // Variables such as <Page#> have no report behind them here and read as null.
    QVariant variable(const QString &) override { return QVariant(); }
    // There are no rows to aggregate over, so the answer is null; the random expressions can still
    // contain SUM and COUNT.
    QVariant aggregate(const QString &, const detail::Node *, const QString &) override
    {
        return QVariant();
    }
};

// Operands at the edges of qint64 and double. MIN has no positive counterpart, since
// 9223372036854775808 is one more than MAX; BIG times BIG is 1.6e19, above the 9.22e18 a qint64
// holds; D times 10 passes the largest double, about 1.8e308. The whole numbers must stay qint64
// here, or the tests would exercise double arithmetic instead.
Values edgeValues()
{
    Values v;
    v.values = {{QStringLiteral("MAX"), std::numeric_limits<qint64>::max()},
                {QStringLiteral("MIN"), std::numeric_limits<qint64>::min()},
                {QStringLiteral("ONE"), qint64(1)},
                {QStringLiteral("NEG"), qint64(-1)},
                {QStringLiteral("BIG"), qint64(4000000000)},
                {QStringLiteral("D"), 1e308},
                {QStringLiteral("NAN"), std::numeric_limits<double>::quiet_NaN()}};
    return v;
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name with _data adds. The tests
// go from the whole path (load, bind, prepare, export) through the memo layout and the bare
// expression evaluator to the finished vesk-report program run as a process of its own.
class TestReportLimits : public QObject
{
    Q_OBJECT

private:
    // One folder for the whole run, shared by the tests and their rows, so a fixed file name in it
    // is overwritten by the next row. It is also the folder handed to loadFromData. The test that
    // compares folder listings makes its own instead.
    QTemporaryDir m_dir;

private slots:
    void hostileInputs_data();
    void hostileInputs();
    void aggregateWork_data();
    void aggregateWork();
    void memoDrawing_data();
    void memoDrawing();
    void barcodeTypes_data();
    void barcodeTypes();
    void arithmetic_data();
    void arithmetic();
    void evaluationSteps();
    void randomExpressions();
    void mutatedTemplates();
    void commandLineData();
    void commandLineFiles_data();
    void commandLineFiles();
};

// An empty "text" or "absent" switches that check off, but an empty "warning" demands that there
// be no warning whatever. For a row that must not load only the presence of an error message is
// checked, so its remaining columns have no effect. Several refusals have a neighbour just inside
// the limit, which keeps a limit from being tightened unnoticed.
void TestReportLimits::hostileInputs_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QByteArray>("json");        // rows of "ds"
    QTest::addColumn<bool>("loads");             // false: refused with a message
    QTest::addColumn<QString>("text");           // in the prepared report, or empty
    QTest::addColumn<QString>("warning");        // in a warning, or empty for none expected
    QTest::addColumn<bool>("pdf");               // also written as PDF (the small ones)
    QTest::addColumn<QString>("absent");         // not in the prepared report, or empty

    const QByteArray one = R"([{"A": 1}])";
    // Matched as part of the engine's own message, so a change to that wording, or to the limit of
    // 256 it names, has to be made here as well.
    const QString deep = QStringLiteral("ugnežđen dublje od 256 nivoa");
    const QString intOverflow = QStringLiteral("Prekoračenje opsega celog broja");
    // The fixed label in front shows that a failed expression costs only its own brackets: the
    // memo then reads "Vrednost: #GREŠKA" and not nothing.
    const auto value = [](const QString &expr) { return QStringLiteral("Vrednost: [%1]").arg(expr); };

    QTest::newRow("10,000 nested parentheses")
        << memoTemplate(value(repeated("(", 10000) + "1" + repeated(")", 10000))) << one << true
        << "" << deep << true << "";
    QTest::newRow("100,000 unary minus")
        << memoTemplate(value(repeated("-", 100000) + "1")) << one << true << "" << deep << true << "";
    QTest::newRow("50,000 nested IIF")
        << memoTemplate(value(repeated("IIF(1=1, ", 50000) + "1" + repeated(")", 50000))) << one
        << true << "" << deep << true << "";
    // There is no parenthesis here, yet each + puts the sum so far one level further down, so the
    // tree would be about as deep as the chain is long. The depth limit therefore has to count
    // operators as well as brackets.
    QTest::newRow("100,000 chained additions")
        << memoTemplate(value("1" + repeated("+1", 100000))) << one << true << "" << deep << true << "";
    // 200 levels stay under the limit of 256, so the expression is evaluated as usual and gives no
    // warning.
    QTest::newRow("200 parentheses are fine")
        << memoTemplate(value(repeated("(", 200) + "7" + repeated(")", 200))) << one << true
        << "Vrednost: 7" << "" << true << "";
    // The condition is refused, but the group's rows are still printed: the row expects both "Red
    // 1" and the warning about the depth.
    QTest::newRow("group condition nested too deep")
        << QStringLiteral(R"(<TfrxReport><TfrxReportPage Name="P">
             <TfrxGroupHeader Name="G" Top="0" Height="20" Condition="%1"/>
             <TfrxMasterData Name="M" Top="30" Height="20" DataSetName="ds">
               <TfrxMemoView Name="Memo1" Width="300" Height="20" Text="Red [ds.&#34;A&#34;]"/>
             </TfrxMasterData></TfrxReportPage></TfrxReport>)")
               .arg(xmlEscaped(repeated("(", 5000) + "ds.\"A\"" + repeated(")", 5000))).toUtf8()
        << one << true << "Red 1" << deep << true << "";

    // The quotient would be 9223372036854775808, one more than a qint64 holds. On common
    // processors the machine division traps on this pair, so it must be caught before dividing.
    QTest::newRow("smallest integer div -1 from data")
        << memoTemplate(value("<ds.\"A\"> div -1")) << QByteArray(R"([{"A": -9223372036854775808}])")
        << true << "Vrednost: #GREŠKA" << intOverflow << true << "";
    // Without their sign these digits are already one above the largest qint64, so the number
    // exists as an integer only with the minus applied. The outcome must be the same as when the
    // value comes from data.
    QTest::newRow("smallest integer div -1 written out")
        << memoTemplate(value("-9223372036854775808 div -1")) << one << true << "Vrednost: #GREŠKA"
        << intOverflow << true << "";
    // The remainder is simply 0, so no error is expected, unlike div. The C++ % operator is
    // undefined for this pair because the quotient overflows, so the case needs handling of its
    // own.
    QTest::newRow("smallest integer mod -1")
        << memoTemplate(value("<ds.\"A\"> mod -1")) << QByteArray(R"([{"A": -9223372036854775808}])")
        << true << "Vrednost: 0" << "" << true << "";
    // 4000000000 squared is 1.6e19, beyond the qint64 maximum of about 9.22e18; wrapped around it
    // would print a believable but wrong number.
    QTest::newRow("<A>*<A> overflows")
        << memoTemplate(value("<ds.\"A\">*<ds.\"A\">")) << QByteArray(R"([{"A": 4000000000}])")
        << true << "Vrednost: #GREŠKA" << intOverflow << true << "";
    // 3000000000 squared is 9e18, just under the maximum. The result must be printed with its
    // digits in full, without an exponent, which shows that the product stayed an integer.
    QTest::newRow("<A>*<A> that fits")
        << memoTemplate(value("<ds.\"A\">*<ds.\"A\">")) << QByteArray(R"([{"A": 3000000000}])")
        << true << "Vrednost: 9000000000000000000" << "" << true << "";
    // div works on whole numbers, and 1e300 cannot become one. The message differs from that of an
    // overflow because here the operand, not the result, is out of range.
    QTest::newRow("a number too large for div")
        << memoTemplate(value("<ds.\"A\"> div 7")) << QByteArray(R"([{"A": 1e300}])") << true
        << "Vrednost: #GREŠKA" << "izvan opsega celih brojeva" << true << "";
    // 1e309 is above the largest double, so the plain product would be infinity.
    QTest::newRow("a double overflows")
        << memoTemplate(value("<ds.\"A\"> * 10")) << QByteArray(R"([{"A": 1e308}])") << true
        << "Vrednost: #GREŠKA" << "Prekoračenje opsega broja" << true << "";
    // The field is multiplied by itself inside the barcode's own Expression, without brackets or a
    // memo. The warning must carry the name of the object, as it does for memos, so that the user
    // can find it in the template.
    QTest::newRow("a barcode of an overflow")
        << QByteArray(R"(<TfrxReport><TfrxReportPage Name="P">
             <TfrxMasterData Name="M" Height="60" DataSetName="ds">
             <TfrxBarCodeView Name="BarCode1" Width="200" Height="50" BarType="bcCode128"
               Expression="&lt;ds.&#34;A&#34;&gt; * &lt;ds.&#34;A&#34;&gt;"/>
             </TfrxMasterData></TfrxReportPage></TfrxReport>)")
        << QByteArray(R"([{"A": 4000000000}])") << true << "" << "BarCode1: " + intOverflow << true << "";

    // The template loads and prepares all the same; the memo shows the error value in place of the
    // sum, and the warning names the cause.
    QTest::newRow("nested aggregates")
        << QByteArray(R"(<TfrxReport><TfrxReportPage Name="P">
             <TfrxMasterData Name="MasterData1" Top="0" Height="20" DataSetName="ds"/>
             <TfrxReportSummary Name="S" Top="40" Height="20">
               <TfrxMemoView Name="Memo1" Width="300" Height="20"
                 Text="Zbir: [SUM(SUM(&lt;ds.&#34;A&#34;&gt;, MasterData1), MasterData1)]"/>
             </TfrxReportSummary></TfrxReportPage></TfrxReport>)")
        << QByteArray(R"([{"A": 1}, {"A": 2}, {"A": 3}])") << true << "Zbir: #GREŠKA"
        << "Agregatna funkcija unutar agregatne funkcije" << true << "";

    const QString pi = QStringLiteral("[<ds.\"A\">]");
    // 3.25 is exact in binary, so further decimals are zeros and the expected texts do not depend
    // on rounding.
    const QByteArray piRow = R"([{"A": 3.25}])";
    const QString numeric = QStringLiteral(R"(DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%1")");
    QTest::newRow("%2.999999999f display format")
        << memoTemplate(pi, numeric.arg("%2.999999999f"))
        << piRow << true << "3.25000000000000000000\n" << "" << true << "";
    // A precision of this many digits does not fit a 32-bit int, so it has to be bounded while it
    // is being read and not only afterwards. The result must be cut to the same length as in the
    // row above.
    QTest::newRow("%2.99999999999999n display format")
        << memoTemplate(pi, numeric.arg("%2.99999999999999n"))
        << piRow << true << "3.25000000000000000000\n" << "" << true << "";
    // A format can also come after # inside the brackets, and in the next row as an argument of
    // FormatFloat. Each of these ways in needs the same cap on decimals as the attribute has.
    QTest::newRow("inline %2.999999999n")
        << memoTemplate(QStringLiteral("[<ds.\"A\"> #n%2.999999999n]")) << piRow << true
        << "3.25000000000000000000\n" << "" << true << "";
    QTest::newRow("FormatFloat with a huge precision")
        << memoTemplate(QStringLiteral("[FormatFloat('%2.999999999e', <ds.\"A\">)]")) << piRow << true
        << "3.25000000000000000000e+00\n" << "" << true << "";
    // A mask states its precision by its length and not by a number, so it needs the cap too;
    // uncapped, a single value would print 100,000 decimals.
    QTest::newRow("a mask of 100,000 zeros")
        << memoTemplate(pi, numeric.arg("0." + repeated("0", 100000)))
        << piRow << true << "3.25000000000000000000\n" << "" << true << "";

    // The band has no DataSetName here, so RowCount alone decides how many rows there are. The
    // last allowed row must be printed and the one after it must not, which pins the cut at
    // exactly 10000.
    QTest::newRow("RowCount 2147483647 without data")
        << memoTemplate(QStringLiteral("Red [Line#]"), QString(), QStringLiteral("RowCount=\"2147483647\""))
        << QByteArray("[]") << true << "Red 10000\n"
        << "MasterData1: RowCount 2147483647 je veći od dozvoljenih 10000; štampa se 10000 redova"
        << false << "Red 10001\n";
    // Each band keeps to the allowed 10000 rows, so only the page limit can stop this report. With
    // a new page for every row, band A uses up the 10000 pages and band B never prints its first
    // row.
    QTest::newRow("20,000 pages")
        << QByteArray(R"(<TfrxReport><TfrxReportPage Name="P" PaperHeight="50">
             <TfrxMasterData Name="A" Top="0" Height="100" RowCount="10000" StartNewPage="True">
               <TfrxMemoView Name="Memo1" Width="100" Height="20" Text="A [Line#]"/></TfrxMasterData>
             <TfrxMasterData Name="B" Top="200" Height="100" RowCount="10000" StartNewPage="True">
               <TfrxMemoView Name="Memo2" Width="100" Height="20" Text="B [Line#]"/></TfrxMasterData>
           </TfrxReportPage></TfrxReport>)")
        << QByteArray("[]") << true << "A 10000\n"
        << "Izveštaj ima više od 10000 strana; izveštaj je skraćen na 10000 strana" << false << "B 1\n";
    // 30 rows of 5242880 characters make 157286400, over the limit of 67108864. Twelve rows
    // (62914560) fit and the thirteenth passes it, so the report is cut short while it is being
    // prepared.
    QTest::newRow("5 MB of text a row")
        << memoTemplate(QStringLiteral("[<ds.\"A\">]")) << QByteArray("big 30 5242880") << true << "" 
        << "znakova teksta; izveštaj je skraćen" << false << "";

    // Converting NaN, infinity or 1e300 to an int is undefined in C++, so such sizes have to be
    // brought into range before layout and painting use them. The text must still come out,
    // without a warning, and the PDF must be written.
    QTest::newRow("geometry beyond any page")
        << QByteArray(R"(<TfrxReport><TfrxReportPage Name="P" PaperWidth="1e300" PaperHeight="-5"
               LeftMargin="nan" TopMargin="inf" BottomMargin="-1e308">
             <TfrxMasterData Name="M" Top="nan" Height="1e308" Width="inf" DataSetName="ds">
               <TfrxMemoView Name="Memo1" Left="-1e308" Top="inf" Width="1e308" Height="nan"
                 Font.Height="-1e300" Frame.Typ="15" Frame.Width="1e300" Rotation="2147483647"
                 Text="Daleko [ds.&#34;A&#34;]"/>
               <TfrxBarCodeView Name="B" Left="1e300" Width="-1e300" Height="1e300" Zoom="1e300"
                 Expression="&lt;ds.&#34;A&#34;&gt;"/>
             </TfrxMasterData></TfrxReportPage></TfrxReport>)")
        << one << true << "Daleko 1" << "" << true << "";
    // Each entity holds ten of the one before it, so &lol9; stands for 100 million copies of the
    // first text, from a template of about a kilobyte. The template has to be refused while
    // loading, before the attribute is expanded.
    QTest::newRow("billion laughs")
        << QByteArray(R"(<?xml version="1.0"?>
<!DOCTYPE lolz [<!ENTITY lol "lollollollollollollollollollol">
 <!ENTITY lol2 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
 <!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">
 <!ENTITY lol4 "&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;">
 <!ENTITY lol5 "&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;">
 <!ENTITY lol6 "&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;">
 <!ENTITY lol7 "&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;">
 <!ENTITY lol8 "&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;">
 <!ENTITY lol9 "&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;">]>
<TfrxReport><TfrxReportPage Name="P"><TfrxReportTitle Name="T" Height="20">
<TfrxMemoView Name="Memo1" Width="100" Height="20" Text="&lol9;"/>
</TfrxReportTitle></TfrxReportPage></TfrxReport>)")
        << one << false << "" << "" << false << "";
    // The unknown elements inside the memo must be skipped without a function call per level, or
    // the stack would go 100,000 deep. The memo's own text has to survive them.
    QTest::newRow("100,000 nested elements in a memo")
        << QStringLiteral(R"(<TfrxReport><TfrxReportPage Name="P">
             <TfrxMasterData Name="M" Height="20" DataSetName="ds">
             <TfrxMemoView Name="Memo1" Width="300" Height="20" Text="Posle [ds.&#34;A&#34;]">
             %1%2</TfrxMemoView>
             </TfrxMasterData></TfrxReportPage></TfrxReport>)")
               .arg(repeated("<x>", 100000), repeated("</x>", 100000)).toUtf8()
        << one << true << "Posle 1" << "" << true << "";
    // Brackets that never close are printed as they were typed, so the user sees the mistake on
    // paper, and the warning starts with the memo's name.
    QTest::newRow("unterminated brackets and quotes")
        << memoTemplate(QStringLiteral("a [<ds.\"A\" + ] b [IIF(1, 2] c ['x"))
        << one << true << "a [<ds.\"A\" + ] b [IIF(1, 2] c ['x" << "Memo1: " << true << "";

    // a memo or an expression that would outgrow the text a report may hold stops while it grows:
    // the text is never built (25 M characters a value, three of them)
    const QByteArray long25 = "big 1 25000000";
    // Two values, 50,000,000 characters, still fit under 67108864 and the third does not. That
    // "xxx" must be absent shows that the memo is given up as a whole and not cut after the second
    // value.
    QTest::newRow("one long value three times in a memo")
        << memoTemplate(QStringLiteral("[<ds.\"A\">][<ds.\"A\">][<ds.\"A\">]")) << long25 << true << ""
        << "Izveštaj ima više od 67108864 znakova teksta" << false << "xxx";
    // The same 75,000,000 characters, built by + inside one expression. Only that expression turns
    // into an error value, so the label before it stays.
    QTest::newRow("one long value added to itself")
        << memoTemplate(value("<ds.\"A\">+<ds.\"A\">+<ds.\"A\">")) << long25 << true
        << "Vrednost: #GREŠKA" << "Memo1: Tekst je duži od 67108864 znakova" << false << "xxx";
    // Each value is small here and only the sum is large: 33 values make 66,000,000 characters and
    // fit, the 34th passes the limit. Forty terms are far below the depth limit, so it is the
    // length that stops this one.
    QTest::newRow("one long value added to itself forty times")
        << memoTemplate(value(QStringList(40, QStringLiteral("<ds.\"A\">")).join(QLatin1Char('+'))))
        << QByteArray("big 1 2000000") << true << "Vrednost: #GREŠKA"
        << "Memo1: Tekst je duži od 67108864 znakova" << false << "xxx";

    // what the XML reader would pay for beyond the file's size
    const auto attributes = [](int n) {
        // The names are numbered because an attribute repeated on one element is not well-formed
        // XML and would be refused for that reason instead.
        QString a;
        for (int i = 0; i < n; ++i)
            a += QStringLiteral(" a%1=\"1\"").arg(i);
        return a;
    };
    QTest::newRow("1,001 attributes on one element")
        << memoTemplate(QStringLiteral("Posle"), attributes(1001)) << one << false << "" << "" << false
        << "";
    // The memo of memoTemplate has six attributes of its own, so this row makes 996 and the row
    // above 1007; the limit lies between them.
    QTest::newRow("1,000 attributes are fine")
        << memoTemplate(QStringLiteral("Posle"), attributes(990)) << one << true << "Posle" << "" << true
        << "";
    // The declaration has to stand before the root element, so the rows put this text in front of
    // the finished template.
    const QByteArray entity = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY e \"" + QByteArray(4000, 'y')
                              + "\">]>\n";
    // The references are put in after the template is built, because xmlEscaped would turn their &
    // into &amp;. 8400 references of 4000 characters stand for 33,600,000, while the template
    // itself takes about 30,000 bytes.
    QTest::newRow("an entity referenced beyond the template's size")
        << entity + memoTemplate(QStringLiteral("x"))
                        .replace("Text=\"x\"", "Text=\"" + QByteArray("&e;").repeated(8400) + "\"")
        << one << false << "" << "" << false << "";
    // Entities as such are not refused: two references, 8000 characters, load and print.
    QTest::newRow("an entity referenced within it")
        << entity + memoTemplate(QStringLiteral("x")).replace("Text=\"x\"", "Text=\"&e;&e;\"") << one << true
        << "yyyy" << "" << true << "";

    // data files
    QByteArray sparse = "[";
    // Every row brings a key that no other row has, so there are 50,000 fields over 50,000 rows.
    // Kept as a full table, that would be 2.5 billion cells. Only the last row has k49999, which
    // shows that its value is still found.
    for (int i = 0; i < 50000; ++i)
        sparse += QStringLiteral("%1{\"k%2\": %2}").arg(i ? "," : "").arg(i).toUtf8();
    sparse += "]";
    QTest::newRow("50,000 rows of a key each")
        << memoTemplate(QStringLiteral("k=[<ds.\"k49999\">]")) << sparse << true << "k=49999\n" << ""
        << false << "";
    // An array is no printable value, so the field comes out as empty text and the memo shows just
    // its label.
    QTest::newRow("values nested 500 deep")
        << memoTemplate(QStringLiteral("v=[<ds.\"A\">]"))
        << QByteArray("[{\"A\": ") + QByteArray(500, '[') + QByteArray(500, ']') + "}]" << true << "v=\n"
        << "" << true << "";
    // If the JSON reader refuses this depth, the table is bound without rows and nothing of the
    // band is printed; that is why no text is expected here.
    QTest::newRow("values nested 100,000 deep")
        << memoTemplate(QStringLiteral("v=[<ds.\"A\">]"))
        << QByteArray("[{\"A\": ") + QByteArray(100000, '[') + QByteArray(100000, ']') + "}]" << true
        << "" << "" << true << "";
    // These stay doubles, so adding 1 is no overflow and no error. The third number has 30 digits
    // and is printed with 15 significant ones.
    QTest::newRow("numbers beyond every integer")
        << memoTemplate(QStringLiteral("[<ds.\"A\">] [<ds.\"B\">] [<ds.\"C\"> + 1]"))
        << QByteArray(R"([{"A": 1e300, "B": -1e300, "C": 123456789012345678901234567890}])") << true
        << "1e+300 -1e+300 1.23456789012346e+29" << "" << true << "";
    // Letter case does not matter when a field is looked up: "B" finds the key b and its 4, and of
    // the pair a and A the report shows 2. The items that are not objects must cause neither a
    // failure nor a warning.
    QTest::newRow("keys empty, repeated and in other letters")
        << memoTemplate(QStringLiteral("[<ds.\"a\">]/[<ds.\"B\">]"))
        << QByteArray(R"([{"a": 1, "A": 2, "": 3, "b": 4}, "not a row", 7, null, {"B": "x"}])") << true
        << "2/4\n" << "" << true << "";
}

// Takes one template and its data through load, bind, prepare and, for the small ones, the PDF.
// The limits on pages, text and warnings are checked for every row that loads, whichever of them
// the row was written for.
void TestReportLimits::hostileInputs()
{
    QFETCH(QByteArray, xml);
    QFETCH(QByteArray, json);
    QFETCH(bool, loads);
    QFETCH(QString, text);
    QFETCH(QString, warning);
    QFETCH(bool, pdf);
    QFETCH(QString, absent);
    Report r;
    QString err;
    const bool loaded = r.loadFromData(xml, m_dir.path(), &err);
    QCOMPARE(loaded, loads);
    // A refused template ends the test here: it must say why, and there is nothing to prepare.
    if (!loaded) {
        QVERIFY(!err.isEmpty());
        return;
    }
    std::shared_ptr<JsonDataSource> rows;
    if (json.startsWith("big ")) {   // "big ROWS CHARS": rows of one long text, built in place
        const QList<QByteArray> spec = json.split(' ');
        auto big = std::make_shared<JsonDataSource>();
        big->setFields({QStringLiteral("A")});
        // QString shares its buffer between copies, so handing this one to 30 rows does not by
        // itself make 30 copies of 5242880 characters.
        const QString chunk(spec.at(2).toInt(), QLatin1Char('x'));
        for (int i = 0; i < spec.at(1).toInt(); ++i)
            big->addRow({chunk});
        rows = big;
    } else {
        QJsonParseError perr;
        const QJsonDocument doc = QJsonDocument::fromJson(json, &perr);
        // the JSON reader has limits of its own: a refused file is a message, not a crash
        if (doc.isNull())
            QVERIFY(!perr.errorString().isEmpty());
        // A refused document gives an empty array, so the report is still bound and prepared, with
        // no rows.
        rows = JsonDataSource::fromJson(doc.array());
    }
    r.bind(QStringLiteral("ds"), rows);
    // Preparing must succeed for every template that loaded: what goes wrong in an expression, a
    // size or a count belongs in the warnings. The report then has at least one page, even without
    // data.
    QVERIFY2(r.prepare(&err), qPrintable(err));
    QVERIFY(r.pageCount() >= 1);
    QVERIFY(r.pageCount() <= limits::kMaxPages);
    const QString all = preparedText(r);
    // The allowance covers the newlines that preparedText adds and one more text of 5242880
    // characters, since the limit may be noticed only with the text that passes it.
    QVERIFY(all.size() <= limits::kMaxTextChars + 6 * 1024 * 1024);
    if (!text.isEmpty())
        QVERIFY2(all.contains(text), qPrintable(all.left(300)));
    if (!absent.isEmpty())
        QVERIFY(!all.contains(absent));
    const QString warnings = r.warnings().join(QLatin1Char('\n'));
    if (warning.isEmpty())
        QVERIFY2(r.warnings().isEmpty(), qPrintable(warnings.left(300)));
    else
        QVERIFY2(warnings.contains(warning), qPrintable(warnings.left(300)));
    // The same fault can come back in thousands of rows, so the list of warnings needs a bound of
    // its own beside those on pages and text.
    QVERIFY(r.warnings().size() <= limits::kMaxWarnings);
    for (const QString &w : r.warnings())
        QVERIFY2(w.size() < 400, qPrintable(w.left(100)));   // a message, not the template back
    if (pdf) {
        const QString file = m_dir.filePath(QStringLiteral("hostile.pdf"));
        QVERIFY2(r.exportPdf(file, &err), qPrintable(err));
        QVERIFY(QFileInfo(file).size() > 0);
    }
}

// Work grows with the rows, not with rows times pages or rows times rows: an aggregate over the same
// rows is counted once (the engine's own count of expression steps shows it).
void TestReportLimits::aggregateWork_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("text");   // in the prepared report
    // This text goes into the XML below as it stands, so it is already written with entities and
    // must not go through xmlEscaped again.
    const QString sum = QStringLiteral("Zbir: [SUM(&lt;ds.&#34;A&#34;&gt;, MasterData1)]");
    const QString band = QStringLiteral(R"(<TfrxMasterData Name="MasterData1" Top="0" Height="20"
        DataSetName="ds"><TfrxMemoView Name="Memo1" Width="300" Height="20" Text="Red [ds.&#34;A&#34;] %1"/>
        </TfrxMasterData>)");
    const QString page =
        QStringLiteral(R"(<TfrxReport><TfrxReportPage Name="P">%1</TfrxReportPage></TfrxReport>)");
    // The footer is printed on every page, so an aggregate counted anew each time would cost rows
    // times pages. The values run from 0 to 1999, and 1999 * 2000 / 2 is 1999000.
    QTest::newRow("SUM in a page footer")
        << page.arg(band.arg(QString()) + QStringLiteral(R"(<TfrxPageFooter Name="PF" Top="500" Height="20">
             <TfrxMemoView Name="Memo2" Width="300" Height="20" Text="%1"/></TfrxPageFooter>)").arg(sum))
               .toUtf8()
        << "Zbir: 1999000";
    // Counted anew for every row, this sum would read 2000 * 2000 = 4,000,000 values.
    QTest::newRow("SUM in every row")
        << page.arg(band.arg(sum)).toUtf8() << "Red 1999 Zbir: 1999000";
    // The argument is a formula and no band is named, so remembering results must not depend on a
    // bare field or on the band's name. The largest row gives 1999 * 2 + 1 = 3999.
    QTest::newRow("MAX of a formula in a page header")
        << page.arg(band.arg(QString()) + QStringLiteral(R"(<TfrxPageHeader Name="PH" Top="-40" Height="20">
             <TfrxMemoView Name="Memo2" Width="300" Height="20"
               Text="Najviše: [MAX(&lt;ds.&#34;A&#34;&gt; * 2 + 1)]"/></TfrxPageHeader>)")).toUtf8()
        << "Najviše: 3999";
}

void TestReportLimits::aggregateWork()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, text);
    const int rows = 2000;
    QJsonArray data;
    for (int i = 0; i < rows; ++i)
        data.append(QJsonObject{{QStringLiteral("A"), i}});
    Report r;
    QString err;
    QVERIFY2(r.loadFromData(xml, m_dir.path(), &err), qPrintable(err));
    r.bind(QStringLiteral("ds"), JsonDataSource::fromJson(data));
    QVERIFY2(r.prepare(&err), qPrintable(err));
    // More than ten pages make sure that the header and the footer really ask for their aggregate
    // again and again; on a single page the count of steps would prove nothing.
    QVERIFY(r.pageCount() > 10);
    QVERIFY2(preparedText(r).contains(text), qPrintable(preparedText(r).left(200)));
    QVERIFY(r.warnings().isEmpty());
    // 20 steps a row allow 40,000 in all. That is enough for one pass of the aggregate and the
    // printing of the rows, and a hundredth of what a sum over the rows in every row would need.
    QVERIFY2(r.evaluationSteps() < 20 * rows, qPrintable(QString::number(r.evaluationSteps())));
}

// A memo draws what its box can show, however long its text, and the part it draws is the part its
// alignment shows; a justified one whose word is wider than its line is drawn from the left (the
// line breaker would split the word and justifying the pieces costs the square of the word).
void TestReportLimits::memoDrawing_data()
{
    QTest::addColumn<QString>("attrs");
    QTest::addColumn<QString>("shown");     // in what is drawn and in the PDF's text
    // The left, centred and right rows expect 0, 1 and 2. The justified row expects 0 as well,
    // because its one word is wider than the line.
    QTest::addColumn<int>("hAlign");        // the alignment it is drawn with
    QTest::newRow("left, top, wrapped") << "" << "Napomena:" << 0;
    // Aligned to the right on one line, the box shows the end of the text, so the last word must
    // be among what is drawn; a cut that kept only the beginning would lose it.
    QTest::newRow("right, bottom, one line") << R"(HAlign="haRight" VAlign="vaBottom" WordWrap="False")"
                                             << "xxxxxxxxxx kraj" << 2;
    QTest::newRow("justified, wrapped") << R"(HAlign="haBlock")" << "Napomena:" << 0;
    // The middle of the text is nothing but x, so neither the first nor the last word can be
    // looked for here.
    QTest::newRow("centred, one line") << R"(HAlign="haCenter" VAlign="vaCenter" WordWrap="False")"
                                       << "xxxxxxxxxx" << 1;
}

void TestReportLimits::memoDrawing()
{
    QFETCH(QString, attrs);
    QFETCH(QString, shown);
    QFETCH(int, hAlign);
    const QByteArray xml = QStringLiteral(R"(<TfrxReport><TfrxReportPage Name="P">
      <TfrxMasterData Name="M" Height="40" DataSetName="ds">
        <TfrxMemoView Name="Memo1" Width="700" Height="40" Text="Napomena: [ds.&#34;A&#34;] kraj" %1/>
      </TfrxMasterData></TfrxReportPage></TfrxReport>)").arg(attrs).toUtf8();
    Report r;
    QString err;
    QVERIFY2(r.loadFromData(xml, m_dir.path(), &err), qPrintable(err));
    auto rows = std::make_shared<JsonDataSource>();
    rows->setFields({QStringLiteral("A")});
    rows->addRow({QString(1000000, QLatin1Char('x'))});   // a million letters without a space
    r.bind(QStringLiteral("ds"), rows);
    QVERIFY2(r.prepare(&err), qPrintable(err));
    const QString text = r.preparedPages().at(0).items.at(0).text;
    // "Napomena: " has 10 characters and " kraj" has 5, hence the 15. The prepared text stays
    // whole; it is only cut when it is drawn.
    QCOMPARE(text.size(), 1000000 + 15);
    const reports::ReportObject *memo = r.findObject(QStringLiteral("Memo1"));
    // The box is the memo's size less 4 across and 2 down, so 700 by 40 becomes 696 by 38. The
    // layout is asked for directly because the PDF alone would not tell how much text was handed
    // to the painter.
    const reports::MemoLayout drawn = reports::detail::memoLayout(
        text, QRectF(0, 0, memo->width - 4, memo->height - 2), memo->fontHeight, memo->hAlign,
        memo->vAlign, memo->wordWrap);
    // Of 1,000,015 characters fewer than 10,000 may reach the painter. The bound is loose on
    // purpose of fonts that differ in width.
    QVERIFY2(drawn.text.size() < 10000, qPrintable(QString::number(drawn.text.size())));
    QVERIFY2(drawn.text.contains(shown), qPrintable(drawn.text.left(100) + " ... " + drawn.text.right(100)));
    QCOMPARE(drawn.hAlign, hAlign);
    const QString pdf = m_dir.filePath(QStringLiteral("drawn.pdf"));
    QVERIFY2(r.exportPdf(pdf, &err), qPrintable(err));
    const QString onPaper = testsupport::pdfText(pdf);
    // Ten characters are enough: they hold the whole of "Napomena:", and of the other texts only
    // the run of x, so a break or a space that the PDF reader puts before "kraj" does not matter.
    QVERIFY2(onPaper.contains(shown.left(10)), qPrintable(onPaper.left(200)));
}

// Each barcode type prints as itself, and the text under the bars is what the bars hold (zbarimg
// reads them back); what a type cannot hold is a warning and no barcode.
void TestReportLimits::barcodeTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("data");
    QTest::addColumn<QString>("decoded");   // what the bars hold and the text shows; empty: no barcode
    QTest::addColumn<QString>("warning");
    QTest::newRow("EAN-8") << "bcCodeEAN8" << "96385074" << "96385074" << "";
    // The missing digit is worked out: with weights 3 and 1 in turn the seven digits add up to 86,
    // and 4 brings that to 90.
    QTest::newRow("EAN-8 without its check digit") << "bcCodeEAN8" << "9638507" << "96385074" << "";
    // A wrong check digit is refused and not put right without a word, since it may mean that
    // another digit was mistyped.
    QTest::newRow("EAN-8 with a wrong check digit")
        << "bcCodeEAN8" << "96385075" << ""
        << "BarCode1: EAN-8 \"96385075\": pogrešna kontrolna cifra 5, treba 4";
    QTest::newRow("EAN-8 of nine digits") << "bcCodeEAN8" << "963850741" << ""
                                          << "BarCode1: EAN-8 \"963850741\": treba 7 cifara";
    QTest::newRow("EAN-13") << "bcCodeEAN13" << "4006381333931" << "4006381333931" << "";
    // With weights 1 and 3 in turn the twelve digits add up to 89, so the check digit is 1.
    QTest::newRow("EAN-13 without its check digit") << "bcCodeEAN13" << "400638133393" << "4006381333931"
                                                    << "";
    QTest::newRow("EAN-13 with a wrong check digit") << "bcCodeEAN13" << "4006381333932" << ""
                                                     << "pogrešna kontrolna cifra 2, treba 1";
    // The same seven digits that make a valid EAN-8 are too few here; they must not be padded or
    // printed as the shorter code.
    QTest::newRow("EAN-13 of seven digits") << "bcCodeEAN13" << "9638507" << ""
                                            << "BarCode1: EAN-13 \"9638507\": treba 12 cifara";
    QTest::newRow("EAN-13 with a letter") << "bcCodeEAN13" << "40063813339A1" << ""
                                          << "dozvoljene su samo cifre";
    // Code 39 has capital letters only, so the data is raised to capitals, and the text under the
    // bars must show the capitals too.
    QTest::newRow("Code 39 in lower case") << "bcCode39" << "12b00005" << "12B00005" << "";
    QTest::newRow("Code 128 outside ASCII") << "bcCode128" << "Kragujevač 12" << ""
                                            << "BarCode1: znak \"č\" ne može da se kodira u barkodu";
    // é fits in one Latin-1 byte but is outside ASCII, so a check that only asks whether a
    // character fits in a byte would let it through.
    QTest::newRow("Code 128 B with a Latin-1 letter") << "bcCode128B" << "Mélange" << ""
                                                      << "znak \"é\" ne može";
    QTest::newRow("Code 128 with letters") << "bcCode128" << "26A00003" << "26A00003" << "";
    // This code writes digits in pairs, so a number of odd length gets a zero in front: 12345
    // becomes 012345, in the bars and in the text alike.
    QTest::newRow("interleaved 2 of 5 of odd length") << "bcCode_2_5_interleaved" << "12345" << "012345"
                                                      << "";
}

// The memo "Kraj" gives the page something to print even when the barcode is refused. It is taken
// out of the PDF's text before the comparison, so what remains can only come from the barcode.
void TestReportLimits::barcodeTypes()
{
    QFETCH(QString, type);
    QFETCH(QString, data);
    QFETCH(QString, decoded);
    QFETCH(QString, warning);
    const QByteArray xml = QStringLiteral(R"(<TfrxReport><TfrxReportPage Name="P">
      <TfrxMasterData Name="M" Height="200" DataSetName="ds">
        <TfrxMemoView Name="Memo1" Top="150" Width="300" Height="20" Text="Kraj"/>
        <TfrxBarCodeView Name="BarCode1" Left="40" Width="600" Height="120" BarType="%1" Zoom="2"
          ShowText="True" Expression="&lt;ds.&#34;A&#34;&gt;"/>
      </TfrxMasterData></TfrxReportPage></TfrxReport>)").arg(type).toUtf8();
    Report r;
    QString err;
    QVERIFY2(r.loadFromData(xml, m_dir.path(), &err), qPrintable(err));
    auto rows = std::make_shared<JsonDataSource>();
    rows->setFields({QStringLiteral("A")});
    rows->addRow({data});
    r.bind(QStringLiteral("ds"), rows);
    // Named after the row, so the file of one barcode is not overwritten by the next and can be
    // looked at after a failure while the test is still running.
    const QString pdf = m_dir.filePath(QStringLiteral("barcode-%1.pdf").arg(QTest::currentDataTag()));
    // exportPdf is called straight after bind, without prepare; the warnings are read only
    // afterwards, when the export has filled them.
    QVERIFY2(r.exportPdf(pdf, &err), qPrintable(err));
    const QStringList codes = testsupport::decodeBarcodes(pdf);
    const QString printed = testsupport::pdfText(pdf).remove(QStringLiteral("Kraj")).trimmed();
    const QString warnings = r.warnings().join(QLatin1Char('\n'));
    if (decoded.isEmpty()) {
        QVERIFY2(codes.isEmpty(), qPrintable(codes.join(QLatin1Char(' '))));
        // A refused barcode must leave no text either: digits without bars would look like a
        // finished label.
        QVERIFY2(printed.isEmpty(), qPrintable(printed));
        QVERIFY2(warnings.contains(warning), qPrintable(warnings));
        return;
    }
    QCOMPARE(codes, QStringList{decoded});
    QCOMPARE(printed, decoded);
    QVERIFY2(r.warnings().isEmpty(), qPrintable(warnings));
}

// Integer arithmetic never overflows silently nor traps: an overflow is an error value; doubles that
// cannot be integers are one as well.
void TestReportLimits::arithmetic_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("error");   // part of the error value's message
    const QString ovf = QStringLiteral("Prekoračenje opsega celog broja");
    const QString range = QStringLiteral("Broj je izvan opsega celih brojeva");
    QTest::newRow("max + 1") << "<t.\"MAX\"> + <t.\"ONE\">" << "#GREŠKA" << ovf;
    QTest::newRow("min - 1") << "<t.\"MIN\"> - <t.\"ONE\">" << "#GREŠKA" << ovf;
    QTest::newRow("min * -1") << "<t.\"MIN\"> * <t.\"NEG\">" << "#GREŠKA" << ovf;
    QTest::newRow("min div -1") << "<t.\"MIN\"> div <t.\"NEG\">" << "#GREŠKA" << ovf;
    QTest::newRow("min mod -1") << "<t.\"MIN\"> mod <t.\"NEG\">" << "0" << "";
    QTest::newRow("big * big") << "<t.\"BIG\"> * <t.\"BIG\">" << "#GREŠKA" << ovf;
    QTest::newRow("big * 1") << "<t.\"BIG\"> * <t.\"ONE\">" << "4000000000" << "";
    // A double cannot tell this value from its neighbours, so the exact last digit shows that the
    // subtraction was done on integers.
    QTest::newRow("max - 1") << "<t.\"MAX\"> - <t.\"ONE\">" << "9223372036854775806" << "";
    QTest::newRow("7 div 2") << "7 div 2" << "3" << "";
    // -1 comes out whether the minus is applied to 7 first, with a quotient cut towards zero, or
    // to the result of 7 mod 3.
    QTest::newRow("-7 mod 3") << "-7 mod 3" << "-1" << "";
    // Dividing by zero gives a plain 0 and no error, unlike an overflow. A change here would turn
    // zeros on printed reports into #GREŠKA.
    QTest::newRow("div by zero stays 0") << "7 div 0" << "0" << "";
    QTest::newRow("mod by zero stays 0") << "<t.\"MIN\"> mod 0" << "0" << "";
    QTest::newRow("1e308 * 10") << "<t.\"D\"> * 10" << "#GREŠKA" << "Prekoračenje opsega broja";
    // The inner division gives about 1e-308, which is still a valid double; the outer one would be
    // about 1e616, so only the last step overflows.
    QTest::newRow("1e308 / 1e-308") << "<t.\"D\"> / (1 / <t.\"D\">)" << "#GREŠKA"
                                    << "Prekoračenje opsega broja";
    QTest::newRow("1e308 div 1") << "<t.\"D\"> div 1" << "#GREŠKA" << range;
    QTest::newRow("NaN mod 2") << "<t.\"NAN\"> mod 2" << "#GREŠKA" << range;
    QTest::newRow("ROUND(1e308)") << "ROUND(<t.\"D\">)" << "#GREŠKA" << range;
    QTest::newRow("TRUNC(NaN)") << "TRUNC(<t.\"NAN\">)" << "#GREŠKA" << range;
    // 2.5 is an exact half, so this pins the rule: halves go up to 3 and not to the even 2.
    QTest::newRow("ROUND(2.5)") << "ROUND(2.5)" << "3" << "";
    // The fraction is cut off towards zero; rounding down would give -3.
    QTest::newRow("TRUNC(-2.7)") << "TRUNC(-2.7)" << "-2" << "";
    // Positions count from 1, so 2 starts at "b". The huge length is cut to what is left of the
    // text before it is used as an integer.
    QTest::newRow("Copy far beyond") << "Copy('abcdef', 2, <t.\"D\">)" << "bcdef" << "";
    // A start before the text counts as its first character, and the length of 2 still applies
    // from there.
    QTest::newRow("Copy from far before") << "Copy('abcdef', -<t.\"D\">, 2)" << "ab" << "";
    // Copy takes NaN as nothing to copy and gives an empty text, while ROUND and TRUNC report it
    // as an error.
    QTest::newRow("Copy of NaN") << "Copy('abcdef', <t.\"NAN\">, <t.\"NAN\">)" << "" << "";
    // A condition that is an error must not count as false and quietly choose 'b'.
    QTest::newRow("error through IIF") << "IIF(<t.\"MAX\"> + <t.\"ONE\"> > 0, 'a', 'b')" << "#GREŠKA"
                                       << ovf;
    QTest::newRow("error through a function") << "Trim(<t.\"MAX\"> + <t.\"ONE\">)" << "#GREŠKA" << ovf;
    QTest::newRow("error through not and minus") << "-(not (<t.\"MIN\"> div <t.\"NEG\">))"
                                                 << "#GREŠKA" << ovf;
    // The error takes over the whole sum; it must not be joined on as text, which would give
    // "x#GREŠKA".
    QTest::newRow("error beside text") << "'x' + (<t.\"BIG\"> * <t.\"BIG\">)" << "#GREŠKA" << ovf;
    // The branch that is not chosen would overflow, yet its error must not reach the result.
    QTest::newRow("unused IIF branch") << "IIF(1 = 1, 5, <t.\"MIN\"> div <t.\"NEG\">)" << "5" << "";
}

void TestReportLimits::arithmetic()
{
    QFETCH(QString, expr);
    QFETCH(QString, expected);
    QFETCH(QString, error);
    QString err;
    const auto node = detail::parseExpression(expr, &err);
    QVERIFY2(node, qPrintable(err));
    Values ctx = edgeValues();
    // The node keeps ownership of the tree, and the evaluator only borrows the pointer, so the
    // node has to outlive the call.
    const QVariant v = detail::evaluate(node.get(), ctx);
    QCOMPARE(detail::plainText(v), expected);
    // Checked apart from the text, because an ordinary string that reads "#GREŠKA" would satisfy
    // the comparison above.
    QCOMPARE(detail::isError(v), !error.isEmpty());
    if (!error.isEmpty())
        QVERIFY2(detail::errorMessage(v).contains(error), qPrintable(detail::errorMessage(v)));
}

// Work has a bound too: past the step limit every evaluation is an error value.
void TestReportLimits::evaluationSteps()
{
    QString err;
    const auto node = detail::parseExpression(QStringLiteral("1") + repeated("+1", 99), &err);
    QVERIFY2(node, qPrintable(err));
    Values ctx;
    ctx.stepLimit = 1000;
    // 99 additions over 100 ones fit within 1000 steps. The context keeps its count from call to
    // call, so the ten evaluations that follow go past the limit although each of them alone would
    // fit.
    QCOMPARE(detail::plainText(detail::evaluate(node.get(), ctx)), QStringLiteral("100"));
    QVariant v;
    for (int i = 0; i < 10; ++i)
        v = detail::evaluate(node.get(), ctx);
    QVERIFY(detail::isError(v));
    QVERIFY(detail::errorMessage(v).startsWith(QStringLiteral("Previše izračunavanja")));
    QVERIFY(ctx.exhausted());
}

// Random expressions from the grammar, now and then damaged, with a fixed seed so that a failure
// repeats: every string parses or is refused with a message, and whatever parses evaluates.
void TestReportLimits::randomExpressions()
{
    // 9223372036854775808 is one above the largest qint64, <t."NONE"> is a field that does not
    // exist and <Page#> a variable without a value, so nulls and numbers that are no integers get
    // mixed into the rest.
    static const char *const atoms[] = {
        "1", "0", "7", "2.5", "9223372036854775807", "9223372036854775808", "1.7976931348623157",
        "'text'", "'%2.999999999f'", "<t.\"MAX\">", "<t.\"MIN\">", "<t.\"NEG\">", "<t.\"BIG\">",
        "<t.\"D\">", "<t.\"NAN\">", "<t.\"NONE\">", "<Page#>", "true"};
    static const char *const binary[] = {"+", "-", "*", "/", " div ", " mod ", "=", "<>", "<", ">=",
                                         " and ", " or "};
    static const char *const calls[] = {"IIF", "Copy", "ROUND", "TRUNC", "FormatFloat", "Trim",
                                        "Length", "SUM", "COUNT", "UpperCase"};
    static const char *const damage[] = {"(", ")", "'", "\"", "<", ">", ",", "#", "[", "]", "-", "div"};
    // The list is taken by reference and stays an array, which is what lets sizeof count its
    // entries; passed as a pointer it would give a wrong count. The strings are literals, so the
    // returned view remains valid.
    const auto pick = [](QRandomGenerator &g, const auto &list) {
        return QLatin1String(list[g.bounded(int(sizeof(list) / sizeof(list[0])))]);
    };
    QRandomGenerator rng(20120503);
    // A std::function, because the lambda has to call itself by name.
    std::function<QString(int)> gen = [&](int depth) -> QString {
        // At depth 0 only an atom is left to choose, which is what ends the recursion.
        const int kind = depth <= 0 ? 0 : int(rng.bounded(5));
        switch (kind) {
        case 0: return pick(rng, atoms);
        case 1: return QStringLiteral("-") + gen(depth - 1);
        case 2: return QStringLiteral("(%1)").arg(gen(depth - 1));
        case 3: return gen(depth - 1) + pick(rng, binary) + gen(depth - 1);
        default: {
            QStringList args;
            // One to four arguments, since a runs down from 0 to 3 until it is below 0. The
            // function's real number of arguments is not looked at, so wrong counts are part of
            // the test.
            for (int a = int(rng.bounded(4)); a >= 0; --a)
                args << gen(depth - 1);
            return pick(rng, calls) + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
        }
        }
    };
    Values ctx = edgeValues();
    int parsed = 0, errors = 0;
    for (int i = 0; i < 20000; ++i) {
        QString expr = gen(int(rng.bounded(7)));
        // One expression in four gets a stray piece. The + 1 allows a position after the last
        // character as well.
        if (rng.bounded(4) == 0)
            expr.insert(int(rng.bounded(int(expr.size()) + 1)), pick(rng, damage));
        // 300 to 3299 levels, more than the nesting limit allows, and their parentheses are never
        // closed.
        if (rng.bounded(100) == 0)   // now and then one very deep
            expr = QStringLiteral("IIF(1, ").repeated(300 + int(rng.bounded(3000))) + expr;
        QString err;
        const auto node = detail::parseExpression(expr, &err);
        if (!node) {
            QVERIFY2(!err.isEmpty(), qPrintable(expr.left(200)));
            continue;
        }
        ++parsed;
        // The depth is bounded by the parser, so the evaluator, which walks the tree, can rely on
        // it.
        QVERIFY(node->depth <= limits::kMaxNesting);
        const QVariant v = detail::evaluate(node.get(), ctx);
        if (detail::isError(v)) {
            ++errors;
            QVERIFY(!detail::errorMessage(v).isEmpty());
        }
        // The context is shared by all 20,000 expressions. Without the reset their steps would add
        // up to the limit, and from then on every result would be the same error.
        ctx.steps = 0;
    }
    // Guards the test itself: if the generator produced mostly refused strings or hardly any
    // errors, the checks above would pass without having tried much.
    QVERIFY2(parsed > 10000 && errors > 100, qPrintable(QStringLiteral("%1 %2").arg(parsed).arg(errors)));
}

// The plant's own templates with random damage: each loads or is refused with a message, and every
// one that loads prepares within the limits.
void TestReportLimits::mutatedTemplates()
{
    const QStringList files = QDir(testsupport::sourceDir() + QStringLiteral("/templates"))
                                  .entryList({QStringLiteral("*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    QStringList templates;
    for (const QString &sub : files)
        for (const QString &f : QDir(testsupport::sourceDir() + "/templates/" + sub)
                                    .entryList({QStringLiteral("*.fr3")}))
            templates << testsupport::sourceDir() + "/templates/" + sub + "/" + f;
    // Also keeps the modulo below from dividing by zero when the templates folder is not found.
    QVERIFY(templates.size() >= 8);
    // into attribute values (escaped, so the file stays XML), as attributes, and raw damage
    static const char *const values[] = {
        "(((((((((((", ")))))", "[", "]", "\"", "<", ">", "[IIF(", " div -1", " mod -1",
        "*<frxDBDataset1.\"BARKOD\">", "*<frxDBObradaStampa.\"NETO\">", "-9223372036854775808",
        "99999999999999999999", "%2.999999999n", "SUM(SUM(", "[Page#]", "[TotalPages#]", "1e308",
        "nan", "-1e308", "2147483647", "'"};
    // The spaces at both ends keep the attribute apart from its neighbours. If the element already
    // has one of that name, the XML is no longer well-formed, which leads to the refusal branch.
    static const char *const attributes[] = {
        " RowCount=\"2147483647\" ", " Height=\"-1e308\" ", " Top=\"nan\" ", " Width=\"inf\" ",
        " Font.Height=\"1e300\" ", " StartNewPage=\"True\" ", " Rotation=\"-2147483648\" ",
        " DisplayFormat.Kind=\"fkNumeric\" DisplayFormat.FormatStr=\"%2.999999999f\" ",
        " Zoom=\"1e300\" ", " PaperHeight=\"0\" ", " Condition=\"(((((((\" "};
    static const char *const raw[] = {"<", "&#0;", "\xff\xfe", "<![CDATA[", "<!--", "</TfrxMasterData>"};
    const auto pick = [](QRandomGenerator &g, const auto &list) {
        return QByteArray(list[g.bounded(int(sizeof(list) / sizeof(list[0])))]);
    };
    // The smallest integer and 1e308 are among the values so that an inserted " div -1" or a
    // product can meet them in a real template.
    const QByteArray bale = R"([{"BARKOD": "12B00005", "BAR_KOD": "0012345", "NETOMASA": 45.5,
      "DATUM": "2012-09-14", "VLAGA": -9223372036854775808, "PRASINA": 1e308}])";
    const QByteArray kase = R"([{"INT_BARKOD": "12K00045", "CASE_NO": 17, "NETO": 4000000000,
      "BRUTO": 1e308, "DATUM_ETIKETE": "2012-05-03T07:10:00", "barcode1": "x", "barcode2": "12"}])";
    QRandomGenerator rng(19960916);
    int loaded = 0;
    for (int i = 0; i < 400; ++i) {
        QFile f(templates.at(i % templates.size()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray xml = f.readAll();
        // a random occurrence of a pattern: where an edit goes
        const auto somewhere = [&](const QByteArray &pattern) {
            // Picks one of the matches at random and steps to it: with three matches and k = 2 the
            // loop runs three times and ends on the third. Without a match the answer is -1 and
            // the edit is left out.
            const int count = int(xml.count(pattern));
            if (count == 0)
                return -1;
            int at = -1;
            for (int k = int(rng.bounded(count)); k >= 0; --k)
                at = int(xml.indexOf(pattern, at + 1));
            return at;
        };
        const int edits = 1 + int(rng.bounded(4));
        // Removing and truncating can empty the template, and then there is no position left to
        // choose, so the edits stop.
        for (int e = 0; e < edits && !xml.isEmpty(); ++e) {
            const int at = int(rng.bounded(int(xml.size())));
            // Of 20 outcomes four damage the bytes without regard to XML, six add an attribute and
            // ten change a value. Most damage thus leaves the file readable as XML and gets past
            // the loader.
            const int kind = int(rng.bounded(20));
            if (kind == 0) {
                xml[at] = char(rng.bounded(256));
            } else if (kind == 1) {
                xml.remove(at, int(rng.bounded(40)));
            } else if (kind == 2) {
                xml.truncate(at + int(rng.bounded(int(xml.size()) - at)));
            } else if (kind == 3) {
                xml.insert(at, pick(rng, raw));
            } else if (kind < 10) {
                const int name = somewhere(" Name=\"");
                if (name >= 0)
                    xml.insert(name, pick(rng, attributes));
            } else {
                const int value = somewhere("=\"");
                // The + 2 steps over the equals sign and the quote, so the text lands inside the
                // value, before what was there.
                if (value >= 0)
                    xml.insert(value + 2, QString::fromLatin1(pick(rng, values)).toHtmlEscaped().toUtf8());
            }
        }
        Report r;
        QString err;
        if (!r.loadFromData(xml, m_dir.path(), &err)) {
            QVERIFY(!err.isEmpty());
            continue;
        }
        ++loaded;
        // Different templates ask for different data sets, so the names are bound for each of
        // them, whichever template this is.
        for (const char *ds : {"frxDBDataset1", "frxDBZaglavlje", "frxDBStampaHearson", "frxDBBlend"})
            r.bind(QLatin1String(ds), JsonDataSource::fromJson(QJsonDocument::fromJson(bale).array()));
        r.bind(QStringLiteral("frxDBObradaStampa"),
               JsonDataSource::fromJson(QJsonDocument::fromJson(kase).array()));
        QVERIFY(r.prepare(&err));
        QVERIFY(r.pageCount() <= limits::kMaxPages);
        // Exporting is slow, so at most one template in twenty is written, and only a short one.
        if (i % 20 == 0 && r.pageCount() > 0 && r.pageCount() < 50)
            QVERIFY(r.exportPdf(m_dir.filePath(QStringLiteral("mutated.pdf")), &err));
    }
    // If nearly every damaged template were refused, preparing would hardly be tested at all.
    QVERIFY2(loaded > 100, qPrintable(QString::number(loaded)));
}

// vesk-report reads a bounded data file and says why it refuses one.
void TestReportLimits::commandLineData()
{
#ifndef VESK_REPORT_TOOL
    QSKIP("vesk-report is not built");
#else
    const QString tool = QStringLiteral(VESK_REPORT_TOOL);
    const QString templ = m_dir.filePath(QStringLiteral("t.fr3"));
    QFile t(templ);
    QVERIFY(t.open(QIODevice::WriteOnly));
    t.write(memoTemplate(QStringLiteral("Vrednost: [<ds.\"A\">*<ds.\"A\">]")));
    t.close();

    const QString big = m_dir.filePath(QStringLiteral("big.json"));
    QFile b(big);
    QVERIFY(b.open(QIODevice::WriteOnly));
    b.write("{\"ds\": [{\"A\": \"");
    // The text alone has the allowed size, so the few bytes of JSON around it put the file just
    // over the limit.
    b.write(QByteArray(int(limits::kMaxDataBytes), 'x'));
    b.write("\"}]}");
    b.close();
    int code = 0;
    QString err;
    run(tool, {templ, big, m_dir.filePath(QStringLiteral("big.pdf"))}, &code, &err);
    QCOMPARE(code, 1);
    QVERIFY2(err.contains(QLatin1String("larger than 32 MB")), qPrintable(err));
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("big.pdf"))));

    const QString over = m_dir.filePath(QStringLiteral("over.json"));
    QFile o(over);
    QVERIFY(o.open(QIODevice::WriteOnly));
    o.write(R"({"ds": [{"A": 4000000000}]})");
    o.close();
    const QString pdf = m_dir.filePath(QStringLiteral("over.pdf"));
    run(tool, {templ, over, pdf}, &code, &err);
    // An error in an expression is a warning and not a failure: the program ends with 0 and writes
    // the PDF with the error value in it.
    QCOMPARE(code, 0);
    QVERIFY2(err.contains(QStringLiteral("warning: Memo1: Prekoračenje opsega celog broja")),
             qPrintable(err));
    // The dash makes pdftotext write to its standard output, where run() picks the text up.
    QVERIFY(run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
                .contains(QStringLiteral("Vrednost: #GREŠKA")));
#endif
}

// vesk-report writes its PDF whole or not at all, never over what the report is made of, and reads
// only regular files: a FIFO would block it forever.
void TestReportLimits::commandLineFiles_data()
{
    QTest::addColumn<QString>("templ");   // "fifo": a FIFO; else the template of the case
    QTest::addColumn<QString>("data");    // "fifo" as well
    QTest::addColumn<QString>("out");     // "template", "data", or a file in a folder of its own
    QTest::addColumn<int>("fileBlocks");  // a limit on the size of the files written, or 0
    QTest::addColumn<QString>("message");
    // bash counts this limit in blocks of 1024 bytes, so a file may grow to 4096 bytes, less than
    // the PDF needs.
    QTest::newRow("the disk full while writing") << "" << "" << "" << 4 << "cannot write";
    QTest::newRow("the output is the template") << "" << "" << "template" << 0 << "is also an input";
    QTest::newRow("the output is the data file") << "" << "" << "data" << 0 << "is also an input";
    QTest::newRow("a FIFO as template") << "fifo" << "" << "" << 0 << "is not a file";
    QTest::newRow("a FIFO as data") << "" << "fifo" << "" << 0 << "not a regular file";
}

void TestReportLimits::commandLineFiles()
{
#ifndef VESK_REPORT_TOOL
    QSKIP("vesk-report is not built");
#else
    QFETCH(QString, templ);
    QFETCH(QString, data);
    QFETCH(QString, out);
    QFETCH(int, fileBlocks);
    QFETCH(QString, message);
    // A folder for this row alone, because the test compares its listing before and after;
    // leftovers of other rows would blur that.
    QTemporaryDir dir;
    const QByteArray templateXml = memoTemplate(QStringLiteral("Bala [<ds.\"A\">]"));
    const QByteArray json = R"({"ds": [{"A": "12B00005"}]})";
    // Makes either a FIFO, for which the content is ignored, or a regular file, and returns its
    // path; an empty path means that it could not be made.
    const auto file = [&](const QString &kind, const QString &name, const QByteArray &content) {
        const QString path = dir.filePath(name);
        if (kind == QLatin1String("fifo")) {
            if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0)
                return QString();
        } else {
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
                return QString();
        }
        return path;
    };
    const QString t = file(templ, QStringLiteral("t.fr3"), templateXml);
    const QString d = file(data, QStringLiteral("d.json"), json);
    QVERIFY(!t.isEmpty() && !d.isEmpty());
    // The PDF gets a folder of its own, so a partial file left beside it would show up there,
    // hidden ones included.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("out")));
    const QString o = out == QLatin1String("template") ? t
                    : out == QLatin1String("data")     ? d
                                                        : dir.filePath(QStringLiteral("out/label.pdf"));
    QStringList before = QDir(dir.path()).entryList(QDir::Files);
    // a full disk, as a process limit on the size of its files: a write past it fails (EFBIG), with
    // the signal that would end the process ignored
    QProcess p;
    // The tool becomes $0 and the paths the arguments, so no path has to be quoted by hand. exec
    // replaces the shell, which makes the exit code the tool's own, and both the size limit and
    // the ignored signal carry over to it.
    p.start(QStringLiteral("bash"),
            {QStringLiteral("-c"), QStringLiteral("trap '' XFSZ; %1 exec \"$0\" \"$@\"")
                                      .arg(fileBlocks ? QStringLiteral("ulimit -f %1;").arg(fileBlocks)
                                                      : QString()),
             QStringLiteral(VESK_REPORT_TOOL), t, d, o});
    // Opening a FIFO that nobody writes to blocks, so a tool that tried it would hang; the time
    // limit turns that into a failed test.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        QFAIL("vesk-report did not finish");
    }
    const QString err = QString::fromUtf8(p.readAllStandardError());
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 1);
    QVERIFY2(err.contains(message), qPrintable(err));
    QVERIFY(!QString::fromUtf8(p.readAllStandardOutput()).contains(QLatin1String("page(s)")));
    // nothing written: no PDF, no partial file beside it, the inputs as they were
    QCOMPARE(QDir(dir.filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
    // Only a regular file is read back: opening the FIFO would block the test itself.
    if (templ.isEmpty()) {
        QFile f(t);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), templateXml);
    }
    if (data.isEmpty()) {
        QFile f(d);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), json);
    }
#endif
}

// The class with Q_OBJECT is defined in a .cpp file, so the code that moc generates for it has to
// be included after it; without that the program would not link.
QTEST_MAIN(TestReportLimits)
#include "test_report_limits.moc"
