// 1,000 case labels through the template engine into one PDF, against drawing the same texts and
// barcodes straight onto a PDF with QPainter in the same run.

#include "reports/barcode.h"
#include "reports/report.h"

#include <QDate>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kLabels = 1000;
// An odd count, so the median is a run that was really measured: of three sorted times, the middle
// one.
constexpr int kRuns = 3;

struct Case
{
    QString intBarkod, grade, mopi, sapBatch, dealer, origin, barcode1, barcode2;
    int crop, caseNo;
    double neto, tara;
    QDate datum;
};

// The rows depend on the index alone, so each start of the program draws the same labels, and main
// hands this one list to both sides of the comparison.
std::vector<Case> makeCases()
{
    std::vector<Case> cases;
    for (int i = 0; i < kLabels; ++i) {
        Case c;
        c.crop = 2012;
        c.caseNo = i + 1;
        c.intBarkod = QStringLiteral("12K%1").arg(i + 1, 5, 10, QLatin1Char('0'));
        c.grade = QStringLiteral("XCSFCD");
        c.mopi = QStringLiteral("MP-2012-%1").arg(i % 7);
        c.sapBatch = QStringLiteral("45%1").arg(i % 100, 5, 10, QLatin1Char('0'));
        c.dealer = QStringLiteral("Duvanska industrija d.o.o.");
        c.origin = QStringLiteral("Serbia");
        c.neto = 200 + (i % 5);
        c.tara = 12.5;
        // The date moves on a day per hundred labels, from 3 May 2012 for the first to 12 May for
        // the last.
        c.datum = QDate(2012, 5, 3).addDays(i / 100);
        // QString::arg takes up to two digits as a marker number, so the second marker here is %20
        // and two literal zeros follow it. With crop 2012 and net 200 the tail after the fixed
        // digits is 2012, 2000, 00. That makes 20 digits; interleaved 2 of 5 encodes digits in
        // pairs and needs an even count.
        c.barcode1 = QStringLiteral("2022138052%1%2000").arg(c.crop).arg(qRound(c.neto) * 10);
        // The two-string arg fills %1 and %2 and leaves %3 for the padded case number. Case 1
        // gives 31234, 20120503, 00000, 000001 and 00, which is 26 digits and again even.
        c.barcode2 = QStringLiteral("31234%1%2%3").arg(c.datum.toString(QStringLiteral("yyyyMMdd")),
                                                        QStringLiteral("00000"))
                         .arg(c.caseNo, 6, 10, QLatin1Char('0')) + QStringLiteral("00");
        cases.push_back(c);
    }
    return cases;
}

std::shared_ptr<reports::JsonDataSource> source(const std::vector<Case> &cases)
{
    auto src = std::make_shared<reports::JsonDataSource>();
    src->setFields({"INT_BARKOD", "CASE_NO", "GRADE", "MOPI", "SAP_BATCH", "NETO", "TARA", "BRUTO",
                    "DATUM_ETIKETE", "DEALER", "ORIGIN", "CROP", "barcode1", "barcode2"});
    // Values are given by position, so their order must follow the field list above. Gross is not
    // kept in Case but summed here, 200 + 12.5 = 212.5 for the first row.
    for (const Case &c : cases)
        src->addRow({c.intBarkod, c.caseNo, c.grade, c.mopi, c.sapBatch, c.neto, c.tara, c.neto + c.tara,
                     QDateTime(c.datum, QTime(7, 0)), c.dealer, c.origin, c.crop, c.barcode1, c.barcode2});
    return src;
}

// The time covers loading the template, preparing and exporting; the data source is built
// beforehand and shared by the runs. A failure ends the program, so a broken run cannot enter the
// median.
double engineRun(const QString &templ, const std::shared_ptr<reports::JsonDataSource> &src, const QString &pdf)
{
    QElapsedTimer t;
    t.start();
    reports::Report r;
    QString err;
    if (!r.load(templ, &err)) {
        std::fprintf(stderr, "bench_labels: %s\n", qPrintable(err));
        std::exit(1);
    }
    r.bind(QStringLiteral("frxDBObradaStampa"), src);
    // Exactly one page per label is required, otherwise the two sides would be compared on
    // different amounts of work.
    if (!r.prepare(&err) || !r.exportPdf(pdf, &err) || r.pageCount() != kLabels) {
        std::fprintf(stderr, "bench_labels: %s (%d pages)\n", qPrintable(err), r.pageCount());
        std::exit(1);
    }
    return t.nsecsElapsed() / 1e9;
}

QFont font(int px, bool bold)
{
    QFont f(reports::resolveFontFamily(QStringLiteral("Arial")));
    // Pixels, not points: directRun scales the painter to 96 units per inch, and a point size
    // would be converted by the writer's 600 dpi and then scaled once more.
    f.setPixelSize(px);
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void drawCode(QPainter &p, const QString &type, const QString &data, const QRectF &box, double zoom, int textPx)
{
    const reports::BarcodeBars b = reports::encodeBarcode(type, data);
    if (!b.ok)
        return;
    // The natural width is modules times zoom, cut to the box: 200 modules at zoom 2 would want
    // 400 units but get 370 in a box that wide.
    const double w = std::min(box.width(), b.modules * zoom);
    const double textH = textPx * 1.25;
    const QRectF bars(box.left(), box.top(), w, box.height() - textH);
    // An outline would thicken the bars and narrow the gaps, so they are filled without a pen; the
    // text below needs the pen back.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Bar rectangles are fractions of the whole symbol, stretched here to the area above the text.
    for (const QRectF &r : b.bars)
        p.drawRect(QRectF(bars.left() + r.left() * w, bars.top() + r.top() * bars.height(), r.width() * w,
                          r.height() * bars.height()));
    p.setFont(font(textPx, false));
    p.setPen(Qt::black);
    p.drawText(QRectF(bars.left(), bars.bottom(), w, textH), Qt::AlignCenter, data);
}

// The same page drawn by hand: captions, values, three barcodes.
double directRun(const std::vector<Case> &cases, const QString &pdf)
{
    QElapsedTimer t;
    t.start();
    QPdfWriter writer(pdf);
    writer.setResolution(600);
    // The wide size is passed as portrait so that its sides are not swapped, and the exact match
    // keeps it from being taken for a turned A4.
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(297, 210), QPageSize::Millimeter, QString(),
                                               QPageSize::ExactMatch),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter p(&writer);
    // 600 / 96 = 6.25 device dots per unit, so all positions below are in 1/96 inch; the 5 mm
    // margin becomes about 18.9 units.
    const double scale = writer.resolution() / 96.0;
    const double left = 5 * 96 / 25.4, top = 5 * 96 / 25.4;
    const QStringList captions{"Dealer", "Origin", "Crop", "MoPI No.", "Case No.", "Packing date", "Gross kg",
                               "Tare kg", "Net kg", "Batch No.", "Grade"};
    bool first = true;
    for (const Case &c : cases) {
        // The writer opens with a page ready, so a new one is asked for only from the second label
        // on.
        if (!first)
            writer.newPage();
        first = false;
        // Saved and restored per label, because scale multiplies into the current transform:
        // without it the second page would be drawn at 6.25 times 6.25.
        p.save();
        p.scale(scale, scale);
        // Same order as captions, since the loop below pairs them by index; index 4, the case
        // number, is the one value set in bold.
        const QStringList values{c.dealer, c.origin, QString::number(c.crop), c.mopi, QString::number(c.caseNo),
                                 c.datum.toString(QStringLiteral("dd.MM.yyyy")),
                                 QString::number(c.neto + c.tara, 'f', 1).replace('.', ','),
                                 QString::number(c.tara, 'f', 1).replace('.', ','),
                                 QString::number(c.neto, 'f', 1).replace('.', ','), c.sapBatch, c.grade};
        double y = top + 8;
        for (int i = 0; i < captions.size(); ++i) {
            p.setPen(Qt::black);
            p.setFont(font(27, true));
            p.drawText(QRectF(left + 22, y + 1, 216, 38), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                       captions[i]);
            p.setFont(font(30, i == 4));
            p.drawText(QRectF(left + 252, y + 1, 416, 38), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                       values[i]);
            y += 46;
        }
        drawCode(p, QStringLiteral("bcCode39"), c.intBarkod, QRectF(left + 700, top + 60, 370, 150), 2.0, 20);
        drawCode(p, QStringLiteral("bcCode_2_5_interleaved"), c.barcode1, QRectF(left + 20, top + 560, 520, 150),
                 1.5, 16);
        drawCode(p, QStringLiteral("bcCode_2_5_interleaved"), c.barcode2, QRectF(left + 560, top + 560, 520, 150),
                 1.5, 16);
        p.restore();
    }
    // Ending the painter completes the PDF, so that work falls inside the measured time.
    p.end();
    return t.nsecsElapsed() / 1e9;
}

// Takes a copy, so the caller's order stays as it was. The vector must not be empty; an even count
// would give the upper of the two middle values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    // The platform is chosen when the application object is constructed, so this has to come
    // first.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QString src = qEnvironmentVariable("VESK_SOURCE_DIR");
    if (src.isEmpty())
        src = QStringLiteral(VESK_SOURCE_DIR_DEFAULT);
    const QString templ = src + QStringLiteral("/templates/StampaVesk/EtiketaGP.fr3");
    QTemporaryDir dir;
    const std::vector<Case> cases = makeCases();
    const auto data = source(cases);

    engineRun(templ, data, dir.filePath(QStringLiteral("warm.pdf")));   // fonts and caches
    std::vector<double> engine, direct;
    // The two sides alternate, so a slow spell of the machine tends to touch both and not just
    // one.
    for (int i = 0; i < kRuns; ++i) {
        engine.push_back(engineRun(templ, data, dir.filePath(QStringLiteral("engine.pdf"))));
        direct.push_back(directRun(cases, dir.filePath(QStringLiteral("direct.pdf"))));
    }
    const double e = median(engine), d = median(direct);
    std::printf("labels: %d, engine %.3f s (%.3f ms/label), direct %.3f s (%.3f ms/label)\n", kLabels, e,
                e * 1000 / kLabels, d, d * 1000 / kLabels);
    // Above 1 the engine is slower than drawing by hand: 0.6 s against 0.4 s prints 1.500.
    std::printf("RATIO labels_vs_direct %.3f\n", e / d);
    std::printf("RATE labels %.1f labels/s\n", kLabels / e);
    return 0;
}
