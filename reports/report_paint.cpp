// Drawing a prepared page: fonts as installed, memo text cut to its box, barcodes and frames.
#include "reports/report.h"
#include "reports/barcode.h"
#include "reports/expression.h"
#include "reports/limits.h"

#include <QFontDatabase>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace reports {

using namespace detail;

namespace {

// Draws one prepared page through a painter, taking each item's final text and 96-dpi rectangle as
// already laid out. Report::renderPage scales the painter to the device, draws lines, shapes and
// pictures itself, and passes memos and barcodes to helpers after applying their rotation. A
// memo's text goes through memoLayout first, which cuts it to what the box can show, so its box
// and pixel size must be the ones used for drawing. Painter state carries over between items, so
// each branch sets the pen, brush or font it relies on. Font lookups share one process-wide cache.
bool isSymbolFont(const QString &family)
{
    return family.startsWith(QLatin1String("Wingdings"), Qt::CaseInsensitive)
           || family.compare(QLatin1String("Webdings"), Qt::CaseInsensitive) == 0;
}

// A symbol font that is not installed: draw its arrows and marks with standard characters.
QString symbolFallback(const QString &text)
{
    // The mapping is one character for one, with spaces and line breaks kept, so the text keeps
    // its length and its lines. Example: "p q" becomes an up triangle, a space and a down
    // triangle, while an unmapped letter becomes a filled square.
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case 'p': out += QChar(0x25B2); break;   // up arrowhead
        case 'q': out += QChar(0x25BC); break;
        case 'r': out += QChar(0x25B3); break;
        case 's': out += QChar(0x25BD); break;
        case 't': out += QChar(0x25C0); break;
        case 'u': out += QChar(0x25B6); break;
        case ' ': case '\n': out += c; break;
        default: out += QChar(0x25A0); break;
        }
    }
    return out;
}

} // namespace

// Tries the exact family first, then the substitution table, then a generic family. The answer is
// cached under the lower-case name, so "Arial" and "ARIAL" share one entry. The cache and the list
// of installed families last as long as the process, so a font installed later is not noticed.
QString resolveFontFamily(const QString &family)
{
    static QHash<QString, QString> cache;
    const QString key = family.toLower();
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    static const QStringList installed = QFontDatabase::families();
    QString result;
    for (const QString &f : installed)
        if (f.compare(family, Qt::CaseInsensitive) == 0) {
            result = f;
            break;
        }
    if (result.isEmpty()) {
        static const QHash<QString, QString> map = {
            {QStringLiteral("arial"), QStringLiteral("Liberation Sans")},
            {QStringLiteral("arial narrow"), QStringLiteral("Liberation Sans Narrow")},
            {QStringLiteral("helvetica"), QStringLiteral("Liberation Sans")},
            {QStringLiteral("ms sans serif"), QStringLiteral("Liberation Sans")},
            {QStringLiteral("tahoma"), QStringLiteral("DejaVu Sans Condensed")},
            {QStringLiteral("verdana"), QStringLiteral("DejaVu Sans")},
            {QStringLiteral("times new roman"), QStringLiteral("Liberation Serif")},
            {QStringLiteral("courier new"), QStringLiteral("Liberation Mono")},
        };
        // A family missing from the table falls back to the sans face. Symbol fonts are then moved
        // to another face, because symbolFallback replaces their letters with geometric shapes
        // that the drawing font has to contain.
        result = map.value(key, QStringLiteral("Liberation Sans"));
        if (isSymbolFont(family))
            result = QStringLiteral("DejaVu Sans");
        bool present = false;
        for (const QString &f : installed)
            if (f.compare(result, Qt::CaseInsensitive) == 0)
                present = true;
        // The substitute may be absent as well; the generic name leaves the choice to the
        // toolkit's font matching.
        if (!present)
            result = QStringLiteral("Sans Serif");
    }
    cache.insert(key, result);
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Drawing

namespace {

// The part of a text that a box can show: as many lines as its height holds, each with as many
// characters as its width holds at a tenth of the font size (no glyph of a text font is narrower).
// A longer text is cut to the part its alignment shows, so that drawing costs what the box holds
// and not what the text holds.
struct BoxCapacity
{
    qint64 perLine = 0, lines = 0;
};

// Estimates generously, so a cut never removes something that would have been visible. Example: a
// box of 100 by 50 at 13 pixels gives 76 + 2 = 78 characters per line and 3 + 3 = 6 lines. A pixel
// size below 1 counts as 1, which avoids dividing by zero, and a negative side counts as 0.
BoxCapacity capacityOf(const QRectF &box, double pixelSize)
{
    const double f = qMax(1.0, pixelSize);
    BoxCapacity c;
    c.perLine = qint64(qMax(0.0, box.width()) / (0.1 * f)) + 2;
    c.lines = qint64(qMax(0.0, box.height()) / f) + 3;
    return c;
}

// Text within the limit comes back whole. Example for the middle: 10 characters with a limit of 4
// start at index 3 and keep indexes 3 to 6.
QString cutToSide(QStringView s, qint64 most, int side)   // side: 0 start, 1 middle, 2 end
{
    if (s.size() <= most)
        return s.toString();
    const qsizetype n = qsizetype(most);
    return (side == 0 ? s.first(n) : side == 2 ? s.last(n) : s.sliced((s.size() - n) / 2, n)).toString();
}

QString visiblePart(const QString &text, const BoxCapacity &c, int hAlign, int vAlign, bool wrap)
{
    // The product of both capacities, capped by the global limit, decides whether any cutting is
    // needed; the box above would pass up to 78 * 6 = 468 characters untouched unless the cap is
    // lower.
    const qint64 most = qMin(c.perLine * c.lines, limits::kMaxDrawnChars);
    if (text.size() <= most)
        return text;
    const int vSide = vAlign == 1 ? 1 : vAlign == 2 ? 2 : 0;
    // With wrapping, the line ends are known only after layout, so the cut goes by character count
    // alone and follows the vertical alignment: the start for top, the middle for center, the end
    // for bottom.
    if (wrap)
        return cutToSide(text, most, vSide);
    // lines on their own: those the box shows, each cut where its alignment shows it
    const QStringView all(text);
    qsizetype from = 0, to = all.size();
    const qint64 keep = qMin(c.lines, most);
    if (vSide == 0) {
        // Starting at -1 makes the first search begin at index 0. Each pass moves to the next line
        // break, or to the end of the text for the last line, so "to" ends up just past the last
        // kept line's characters.
        qsizetype end = -1;
        for (qint64 l = 0; l < keep && end < all.size(); ++l) {
            end = all.indexOf(QLatin1Char('\n'), end + 1);
            if (end < 0)
                end = all.size();
        }
        to = end;
    } else {
        const qint64 total = all.count(QLatin1Char('\n')) + 1;
        // Bottom alignment drops all surplus lines from the front, center drops half. Example: 10
        // lines with room for 4 skip 6 or 3. A text with fewer lines than fit gives a negative
        // count, and nothing is skipped.
        qint64 skip = vSide == 2 ? total - keep : (total - keep) / 2;
        for (; skip > 0; --skip)
            from = all.indexOf(QLatin1Char('\n'), from) + 1;
        qsizetype end = from - 1;
        for (qint64 l = 0; l < keep && end < all.size(); ++l) {
            end = all.indexOf(QLatin1Char('\n'), end + 1);
            if (end < 0)
                end = all.size();
        }
        to = end;
    }
    const int hSide = hAlign == 1 ? 1 : hAlign == 2 ? 2 : 0;
    QString out;
    for (qsizetype at = from; at <= to && at < all.size();) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), at);
        if (end < 0 || end > to)
            end = to;
        // The second test keeps leading empty lines: "out" is still empty after one, yet its line
        // break must be written or the following lines would move up.
        if (!out.isEmpty() || at > from)
            out += QLatin1Char('\n');
        out += cutToSide(all.sliced(at, end - at), qMin(c.perLine, most), hSide);
        at = end + 1;
    }
    return out;
}

// Whether a text has a word longer than a line can hold: the line breaker splits it anywhere, and
// justifying the pieces costs the square of the word.
bool hasOverlongWord(const QString &text, qint64 perLine)
{
    // Counts the current run of non-space characters; any whitespace, line breaks included, resets
    // it.
    qint64 run = 0;
    for (const QChar ch : text) {
        run = ch.isSpace() ? 0 : run + 1;
        if (run > perLine)
            return true;
    }
    return false;
}

} // namespace

MemoLayout detail::memoLayout(const QString &text, const QRectF &box, double pixelSize, int hAlign,
                              int vAlign, bool wrap)
{
    const BoxCapacity capacity = capacityOf(box, pixelSize);
    MemoLayout out;
    out.text = visiblePart(text, capacity, hAlign, vAlign, wrap);
    out.hAlign = hAlign;
    // Checks the text after the cut, so the scan is bounded by the box and not by the full text.
    // Other alignments skip the scan.
    if (hAlign == 3 && hasOverlongWord(out.text, capacity.perLine))
        out.hAlign = 0;   // a word wider than the line has no spaces to stretch: left as it would be
    return out;
}

namespace {

void drawMemo(QPainter &p, const PreparedItem &it, const QRectF &r)
{
    const ReportObject *o = it.source;
    if (o->fillColor.isValid())
        p.fillRect(r, o->fillColor);
    QString text = it.text;
    QFont font(resolveFontFamily(o->fontName));
    // Letters are replaced only when a different family was resolved; an installed symbol font
    // needs the original character codes to show its own glyphs.
    if (isSymbolFont(o->fontName) && font.family().compare(o->fontName, Qt::CaseInsensitive) != 0)
        text = symbolFallback(text);
    font.setPixelSize(qMax(1, qRound(o->fontHeight)));
    font.setBold(o->fontStyle & 1);
    font.setItalic(o->fontStyle & 2);
    font.setUnderline(o->fontStyle & 4);
    font.setStrikeOut(o->fontStyle & 8);
    font.setHintingPreference(QFont::PreferNoHinting);
    p.setFont(font);
    p.setPen(o->fontColor);
    // The text is inset by 2 pixels at the sides and 1 at top and bottom, while the background
    // above fills the whole rectangle.
    const QRectF box = r.adjusted(2, 1, -2, -1);
    const MemoLayout layout = detail::memoLayout(text, box, font.pixelSize(), o->hAlign, o->vAlign,
                                                 o->wordWrap);
    text = layout.text;
    const int hAlign = layout.hAlign;
    int flags = 0;
    flags |= hAlign == 1 ? Qt::AlignHCenter : hAlign == 2 ? Qt::AlignRight
           : hAlign == 3 ? Qt::AlignJustify : Qt::AlignLeft;
    flags |= o->vAlign == 1 ? Qt::AlignVCenter : o->vAlign == 2 ? Qt::AlignBottom : Qt::AlignTop;
    // Without this flag only the line breaks already in the text start new lines.
    if (o->wordWrap)
        flags |= Qt::TextWordWrap;
    if (!text.isEmpty())
        p.drawText(box, flags, text);
}

void drawBarcode(QPainter &p, const PreparedItem &it, const QRectF &r)
{
    const ReportObject *o = it.source;
    if (it.bars.isEmpty())
        return;
    // For a barcode the item's text carries the number of modules, and the readable text is in
    // humanText. Example: 95 modules at zoom 1.5 want 142.5 pixels; a box 120 wide squeezes them
    // to 120. Text that is not a number reads as 0 and the bars take the full width.
    const double modules = it.text.toDouble();
    double width = modules * o->zoom;            // one 96-dpi pixel per module at zoom 1
    if (width <= 0 || width > r.width())
        width = r.width();
    // Room for the caption comes off the bar height: a 13-pixel font takes 16.25 pixels. The bars
    // keep at least 1 pixel even when the box is lower than that.
    const double textH = o->showText ? o->fontHeight * 1.25 : 0;
    const QRectF bars(r.left(), r.top(), width, qMax(1.0, r.height() - textH));
    // An outline would widen every bar and narrow the gaps, so the bars are filled only.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (const QRectF &b : it.bars)
        p.drawRect(QRectF(bars.left() + b.left() * bars.width(), bars.top() + b.top() * bars.height(),
                          b.width() * bars.width(), b.height() * bars.height()));
    if (o->showText) {
        QFont font(resolveFontFamily(o->fontName));
        font.setPixelSize(qMax(1, qRound(o->fontHeight)));
        font.setHintingPreference(QFont::PreferNoHinting);
        p.setFont(font);
        p.setPen(Qt::black);
        // Centered under the bars, which can be narrower than the object's box.
        p.drawText(QRectF(bars.left(), bars.bottom(), width, textH), Qt::AlignCenter, it.humanText);
    }
}

void drawFrame(QPainter &p, const ReportObject *o, const QRectF &r)
{
    // The sides are bits that combine: 15 draws all four, 12 only top and bottom.
    if (!o->frameTyp)
        return;
    p.setPen(QPen(o->frameColor.isValid() ? o->frameColor : QColor(Qt::black), o->frameWidth));
    if (o->frameTyp & 1) p.drawLine(r.topLeft(), r.bottomLeft());
    if (o->frameTyp & 2) p.drawLine(r.topRight(), r.bottomRight());
    if (o->frameTyp & 4) p.drawLine(r.topLeft(), r.topRight());
    if (o->frameTyp & 8) p.drawLine(r.bottomLeft(), r.bottomRight());
}

} // namespace

void Report::renderPage(QPainter &p, int pageIndex, double deviceDpi) const
{
    if (pageIndex < 0 || pageIndex >= int(m_prepared.size()))
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // From here coordinates, font sizes and pen widths are all in 96-dpi pixels; a 600-dpi device
    // gets a factor of 6.25.
    p.scale(deviceDpi / 96.0, deviceDpi / 96.0);
    for (const PreparedItem &it : m_prepared[pageIndex].items) {
        const ReportObject *o = it.source;
        const QRectF full = it.rect;
        if (o->kind() == ReportObject::Line) {
            p.setPen(QPen(o->frameColor.isValid() ? o->frameColor : QColor(Qt::black), o->frameWidth));
            p.drawLine(full.topLeft(), full.topLeft() + QPointF(full.width(), full.height()));
            continue;
        }
        if (o->kind() == ReportObject::Shape) {
            p.setPen(QPen(o->frameColor.isValid() ? o->frameColor : QColor(Qt::black), o->frameWidth));
            // The empty brush has to be set explicitly, or an unfilled shape would take the fill
            // of an item drawn before it.
            p.setBrush(o->fillColor.isValid() ? QBrush(o->fillColor) : QBrush(Qt::NoBrush));
            switch (o->shape) {
            case 1: p.drawRoundedRect(full, 6, 6); break;
            case 2: p.drawEllipse(full); break;
            case 3: p.drawPolygon(QPolygonF({QPointF(full.center().x(), full.top()), full.bottomRight(),
                                             full.bottomLeft()})); break;
            case 4: p.drawPolygon(QPolygonF({QPointF(full.center().x(), full.top()),
                                             QPointF(full.right(), full.center().y()),
                                             QPointF(full.center().x(), full.bottom()),
                                             QPointF(full.left(), full.center().y())})); break;
            default: p.drawRect(full); break;
            }
            continue;
        }
        if (o->kind() == ReportObject::Picture) {
            if (!o->picture.isNull()) {
                QSizeF s = o->picture.size();
                // Fits the picture inside the box without distortion, and the target centers it.
                // Example: a 200 by 100 picture in a 50 by 50 box is drawn 50 by 25, starting 12.5
                // pixels below the top.
                s.scale(full.size(), Qt::KeepAspectRatio);
                const QRectF target(full.center().x() - s.width() / 2, full.center().y() - s.height() / 2,
                                    s.width(), s.height());
                p.drawImage(target, o->picture);
            }
            drawFrame(p, o, full);
            continue;
        }
        // memos and barcodes may be turned; the frame stays on the object's box
        p.save();
        QRectF local = full;
        if (o->rotation) {
            p.translate(full.center());
            p.rotate(-o->rotation);   // counter-clockwise, text reading upwards at 90
            local = (o->rotation % 180) ? QRectF(-full.height() / 2, -full.width() / 2, full.height(),
                                                 full.width())
                                        : QRectF(-full.width() / 2, -full.height() / 2, full.width(),
                                                 full.height());
        }
        if (o->kind() == ReportObject::Memo)
            drawMemo(p, it, local);
        else if (o->kind() == ReportObject::BarCode)
            drawBarcode(p, it, local);
        // Undoes the rotation and the helper's pen, brush and font before the frame is drawn in
        // page coordinates. An object that is neither memo nor barcode gets only its frame here.
        p.restore();
        drawFrame(p, o, full);
    }
    p.restore();
}

} // namespace reports
