// The report engine: preparing bands over rows, groups, aggregates and pages into placed items.
// Drawing them is in report_paint.cpp, printers and PDF in report_print.cpp, the preview window
// in report_preview.cpp.
#include "reports/report.h"
#include "reports/barcode.h"
#include "reports/expression.h"
#include "reports/files.h"
#include "reports/limits.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace reports {

using namespace detail;

namespace {

constexpr double kPxPerMm = 96.0 / 25.4;
// Stands in the text for the page count, which is known only after the last page; Engine::run puts
// the number in its place.
const QString kTotalPagesMark = QStringLiteral("\x01TOTALPAGES\x01");

// One handler for all reports, created on first use.
Report::WarningHandler &warningHandler()
{
    static Report::WarningHandler handler;
    return handler;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Preparing: bands over rows, groups, aggregates, pages.

class Engine : public EvalContext
{
public:
    // The time is taken once, so date and time read the same on the first and last page.
    explicit Engine(Report &r) : m_r(r), m_now(QDateTime::currentDateTime()) {}
    void run();
    bool cancelled() const { return m_cancelled; }

    QVariant field(const QString &dataSet, const QString &field) override;
    QVariant variable(const QString &name) override;
    QVariant aggregate(const QString &func, const Node *arg, const QString &band) override;

private:
    // One data band with the bands that belong to it. The pointers are borrowed from the template
    // page, which must outlive the run.
    struct Section
    {
        ReportObject *header = nullptr;
        std::vector<ReportObject *> groupHeaders;
        ReportObject *master = nullptr;
        std::vector<ReportObject *> groupFooters;   // in the order of Top: innermost first
        ReportObject *footer = nullptr;
    };

    void compile(const ReportObject *o);
    void runPage(const ReportPage &page);
    void runSection(const Section &s);
    void startPage(const ReportObject *title = nullptr);
    void finishPage();
    void printBand(const ReportObject *band, bool isPageBand = false);
    void layBand(const ReportObject *band);
    void place(const ReportObject *o, double bandTop);
    bool memoText(const ReportObject *o, QString *out);
    int rowsOf(const ReportObject *master) const;
    void setRow(const ReportObject *master, int row);
    QString groupKey(const ReportObject *header);
    void warn(const QString &text);
    void reportError(const ReportObject *o, const QVariant &error);
    bool stopped();
    void stop(const QString &why);

    Report &m_r;
    QDateTime m_now;
    // Expressions are parsed once by compile and looked up here by object whenever a band is
    // printed.
    QHash<const ReportObject *, std::vector<TextPart>> m_texts;
    QHash<const ReportObject *, std::shared_ptr<Node>> m_exprs;
    QHash<QString, int> m_rows;                 // current row per data set (lower-case name)
    QHash<QString, BarcodeBars> m_barcodeCache;
    std::vector<PreparedPage> m_pages;
    const ReportPage *m_page = nullptr;
    const ReportObject *m_pageHeader = nullptr, *m_pageFooter = nullptr;
    // In pixels: the next free position, the lowest edge a band may reach, and where the content
    // starts below the title and page header. m_y above m_contentTop in value means the page
    // already holds content.
    double m_y = 0, m_limit = 0, m_contentTop = 0;
    bool m_pageOpen = false;
    // m_line starts again when a group opens, m_lineAll only with a new section.
    int m_line = 0, m_lineAll = 0;
    const ReportObject *m_master = nullptr;     // the data band whose rows aggregates run over
    // The range is half-open, and an end of -1 stands for all rows of m_master.
    int m_aggFrom = 0, m_aggTo = -1;            // row range of the footer being printed
    bool m_inAggregate = false;
    // Aggregates whose expression reads only the rows they run over give the same value for the
    // same rows: a page footer's or a data band's SUM is counted once, not once a page or a row.
    struct AggregateKey
    {
        // The node's address identifies the expression; the compiled trees stay alive as long as
        // the engine, so an address is not reused.
        const Node *arg;
        const ReportObject *master;
        QString func;
        int from, to;
        bool operator<(const AggregateKey &o) const
        {
            return std::tie(arg, master, func, from, to) < std::tie(o.arg, o.master, o.func, o.from, o.to);
        }
    };
    std::map<AggregateKey, QVariant> m_aggregates;
    QHash<const Node *, bool> m_rowsOnly;
    bool readsOnlyRows(const Node *n, const QString &dataSet);
    QVariant aggregateRows(const QString &func, const Node *arg, const QString &ds, int from, int to);
    // what the prepared report holds so far, against the limits; m_stop ends the preparing
    qint64 m_items = 0, m_chars = 0;
    bool m_stop = false;
    bool m_cancelled = false;   // the user stopped the run: nothing prepared is kept
    QSet<QString> m_warned;
};

// m_warned remembers seen texts, also those no longer shown. With a limit of 200, the first 199
// different texts are kept, the 200th adds the notice that there are more, and later ones add
// nothing.
void Engine::warn(const QString &text)
{
    if (m_warned.contains(text))
        return;
    m_warned.insert(text);
    if (m_warned.size() < limits::kMaxWarnings)
        m_r.m_warnings << text;
    else if (m_warned.size() == limits::kMaxWarnings)
        m_r.m_warnings << QStringLiteral("Ima još upozorenja; prikazano je prvih %1")
                              .arg(limits::kMaxWarnings - 1);
}

// Passing through warn means an error that repeats on a thousand rows is listed once.
void Engine::reportError(const ReportObject *o, const QVariant &error)
{
    warn(QStringLiteral("%1: %2").arg(o->name(), errorMessage(error)));
}

// The report is cut where a limit is reached; what is prepared so far is still printed.
void Engine::stop(const QString &why)
{
    // The first reason is the one reported; limits hit afterwards add no second message.
    if (m_stop)
        return;
    m_stop = true;
    warn(QStringLiteral("%1; izveštaj je skraćen na %2 strana").arg(why).arg(m_pages.size()));
}

// Asked between bands and rows. This is where running out of evaluation steps turns into a stop,
// while a cancelled run answers true without adding a warning.
bool Engine::stopped()
{
    if (m_cancelled)
        return true;
    if (!m_stop && exhausted())
        stop(QStringLiteral("Previše izračunavanja (više od %1 koraka)").arg(stepLimit));
    return m_stop;
}

// Parses what an object and its children hold, before anything is printed. A bar code or band
// condition that fails to parse leaves no entry in m_exprs, and the code that looks it up treats
// that as having no expression.
void Engine::compile(const ReportObject *o)
{
    if (o->kind() == ReportObject::Memo) {
        QString text = o->text();
        // A memo with no text but a bound field gets an expression made for it, such as
        // [Orders."Name"].
        if (text.isEmpty() && !o->dataField.isEmpty() && !o->dataSetName.isEmpty())
            text = QStringLiteral("[%1.\"%2\"]").arg(o->dataSetName, o->dataField);
        QString err;
        m_texts.insert(o, compileText(text, &err));
        if (!err.isEmpty())
            warn(QStringLiteral("%1: %2").arg(o->name(), err));
    } else if (o->kind() == ReportObject::BarCode) {
        const QString expr = o->text();
        QString err;
        if (!expr.isEmpty()) {
            std::shared_ptr<Node> n(parseExpression(expr, &err));
            if (n)
                m_exprs.insert(o, n);
            else
                warn(QStringLiteral("%1: %2").arg(o->name(), err));
        }
    } else if (o->kind() == ReportObject::Band && !o->condition.isEmpty()) {
        QString err;
        std::shared_ptr<Node> n(parseExpression(o->condition, &err));
        if (n)
            m_exprs.insert(o, n);
        else
            warn(QStringLiteral("%1: %2").arg(o->name(), err));
    }
    for (const auto &c : o->children)
        compile(c.get());
}

QVariant Engine::field(const QString &dataSet, const QString &field)
{
    DataSource *src = m_r.dataSource(dataSet);
    if (!src)
        return QVariant();
    // A data set no band has moved yet is read at row 0; after its section it stays on its last
    // row.
    return src->value(m_rows.value(dataSet.toLower(), 0), field);
}

QVariant Engine::variable(const QString &name)
{
    const QString n = name.toLower();
    // startPage adds the page before its bands are laid, so the first page reads 1.
    if (n == QLatin1String("page") || n == QLatin1String("page#"))
        return qint64(m_pages.size());
    if (n == QLatin1String("totalpages") || n == QLatin1String("totalpages#"))
        return kTotalPagesMark;
    if (n == QLatin1String("date"))
        return m_now.date();
    if (n == QLatin1String("time"))
        return m_now.time();
    if (n == QLatin1String("now"))
        return m_now;
    if (n == QLatin1String("line"))
        return qint64(m_line);
    if (n == QLatin1String("line#"))
        return qint64(m_lineAll);
    return QVariant();
}

// Works out which rows count, then answers from the cache or through aggregateRows. Without a band
// name the rows are those of the current range, so one SUM gives a group total in a group footer
// and a full total in the footer after it.
QVariant Engine::aggregate(const QString &func, const Node *arg, const QString &bandName)
{
    const ReportObject *master = m_master;
    int from = m_aggFrom, to = m_aggTo;
    if (!bandName.isEmpty()) {
        const ReportObject *named = m_r.findObject(bandName);
        // Naming another data band takes all its rows. Naming the current one keeps the current
        // range, so a group footer still gets its group's rows.
        if (named && named->bandType == BandType::MasterData && named != m_master) {
            master = named;
            from = 0;
            to = rowsOf(named);
        }
    }
    if (!master)
        return QVariant();
    if (to < 0)
        to = rowsOf(master);
    // COUNT is the length of the range and does not evaluate its argument, so rows with null count
    // too. It is answered before the nesting test, which leaves it usable inside another
    // aggregate.
    if (func == QLatin1String("COUNT"))
        return qint64(qMax(0, to - from));
    // an aggregate over rows inside another would cost rows times rows
    if (m_inAggregate)
        return errorValue(QStringLiteral("Agregatna funkcija unutar agregatne funkcije nije dozvoljena"));
    // In lower case, as the keys of m_rows are.
    const QString ds = master->dataSetName.toLower();
    const bool cacheable = readsOnlyRows(arg, ds);
    const AggregateKey key{arg, master, func, from, to};
    if (cacheable) {
        const auto known = m_aggregates.find(key);
        if (known != m_aggregates.end())
            return known->second;
    }
    const QVariant result = aggregateRows(func, arg, ds, from, to);
    if (cacheable)
        m_aggregates.emplace(key, result);
    return result;
}

// Whether an expression reads nothing but constants and the fields of one data set (whose row the
// aggregate sets): no variables, no other data set, no aggregate.
bool Engine::readsOnlyRows(const Node *n, const QString &dataSet)
{
    const auto known = m_rowsOnly.constFind(n);
    if (known != m_rowsOnly.constEnd())
        return *known;
    bool only = true;
    switch (n->op) {
    case Node::Const: break;
    // A band without a data set has no fields of its own, so a field read under it rules out
    // caching.
    case Node::Field: only = !dataSet.isEmpty() && n->a.toLower() == dataSet; break;
    case Node::Var: only = false; break;
    case Node::Call:
        if (n->a == QLatin1String("SUM") || n->a == QLatin1String("AVG") || n->a == QLatin1String("MIN")
            || n->a == QLatin1String("MAX") || n->a == QLatin1String("COUNT"))
            only = false;
        [[fallthrough]];
    default:
        // After a false the && skips the remaining arguments; one part that fails is enough to
        // refuse the whole expression.
        for (const auto &c : n->args)
            only = only && readsOnlyRows(c.get(), dataSet);
        break;
    }
    m_rowsOnly.insert(n, only);
    return only;
}

// Moves the data set's current row through the half-open range and evaluates the argument on it.
// It borrows the row that field() reads, so the row and m_inAggregate have to be put back before
// any return.
QVariant Engine::aggregateRows(const QString &func, const Node *arg, const QString &ds, int from, int to)
{
    const int saved = m_rows.value(ds, 0);
    double sum = 0;
    int count = 0;
    QVariant best, error;
    m_inAggregate = true;
    for (int i = from; i < to; ++i) {
        m_rows.insert(ds, i);
        const QVariant v = evaluate(arg, *this);
        if (isError(v)) {
            // Leaves the loop instead of returning, so the row and the flag below are still
            // restored.
            error = v;
            break;
        }
        // Empty values take no part, not even in the count: AVG of 10, null and 20 is 15.
        if (!v.isValid() || v.isNull())
            continue;
        double d = 0;
        if (func == QLatin1String("SUM") || func == QLatin1String("AVG")) {
            // A value that gives no number is left out of both the sum and the count.
            if (toNumber(v, &d)) {
                sum += d;
                ++count;
            }
            continue;
        }
        const bool temporal = v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime
                              || v.typeId() == QMetaType::QTime;
        if (!best.isValid()) {
            best = v;
            continue;
        }
        bool less;
        // A bare time has no date to make a QDateTime from, so times are compared as QTime.
        if (temporal) {
            less = v.toDateTime() < best.toDateTime() || (v.typeId() == QMetaType::QTime
                                                          && v.toTime() < best.toTime());
        } else {
            double b = 0;
            toNumber(v, &d);
            toNumber(best, &b);
            less = d < b;
        }
        // One test serves both functions. With best 5 and v 3, less is true: MIN takes the 3 and
        // MAX keeps the 5.
        if ((func == QLatin1String("MIN")) == less)
            best = v;
    }
    m_inAggregate = false;
    m_rows.insert(ds, saved);
    if (isError(error))
        return error;
    // Large values can add up to infinity, which is turned into an error value here. For MIN and
    // MAX sum is still 0 and passes.
    if (!std::isfinite(sum))
        return errorValue(QStringLiteral("Prekoračenje opsega broja"));
    if (func == QLatin1String("SUM"))
        return sum;
    // With no countable rows AVG gives 0, as SUM does, which also avoids dividing by zero; MIN and
    // MAX give an invalid value.
    if (func == QLatin1String("AVG"))
        return count ? QVariant(sum / count) : QVariant(0.0);
    return best;
}

// A negative RowCount gives 0, and so does a data set that is not bound; runSection then prints
// nothing for the band.
int Engine::rowsOf(const ReportObject *master) const
{
    if (master->dataSetName.isEmpty())
        return qBound(0, master->rowCount, limits::kMaxGeneratedRows);
    DataSource *src = m_r.dataSource(master->dataSetName);
    return src ? src->rowCount() : 0;
}

void Engine::setRow(const ReportObject *master, int row)
{
    if (!master->dataSetName.isEmpty())
        m_rows.insert(master->dataSetName.toLower(), row);
}

// Two neighbouring rows are in one group when these texts are equal. The type number in front
// keeps the text "1" apart from the number 1. A header without a usable condition gives an empty
// key, so its group does not break by itself.
QString Engine::groupKey(const ReportObject *header)
{
    const auto it = m_exprs.constFind(header);
    if (it == m_exprs.constEnd())
        return QString();
    const QVariant v = evaluate(it->get(), *this);
    if (isError(v))
        reportError(header, v);
    return QString::number(v.typeId()) + QLatin1Char(':') + plainText(v);
}

// The memo's text, built against what the report may still hold: a text that would pass the limit
// stops the report before it is built (false), so no memo ever holds more than the limit.
bool Engine::memoText(const ReportObject *o, QString *out)
{
    out->clear();
    const auto it = m_texts.constFind(o);
    if (it == m_texts.constEnd())
        return true;
    DisplayFormat fmt;
    fmt.kind = o->formatKind;
    fmt.format = o->formatStr;
    fmt.decimalSeparator = o->decimalSeparator;
    fmt.thousandSeparator = o->thousandSeparator;
    const auto append = [&](const QString &piece) {
        // m_chars covers the items already placed and out the memo under way, so both count with
        // the new piece. The half-built text is cleared because the caller drops this memo.
        if (m_chars + out->size() + piece.size() > limits::kMaxTextChars) {
            out->clear();
            stop(QStringLiteral("Izveštaj ima više od %1 znakova teksta").arg(limits::kMaxTextChars));
            return false;
        }
        *out += piece;
        return true;
    };
    for (const TextPart &p : *it) {
        if (!p.expr) {
            if (!append(p.literal))
                return false;
            continue;
        }
        const QVariant v = evaluate(p.expr.get(), *this);
        QString piece;
        if (isError(v)) {
            reportError(o, v);
            // Only the failing expression is replaced; the rest of the memo is still built.
            piece = kErrorText;
        } else if (p.formatKind.isNull()) {
            piece = formatValue(v, fmt);
        } else {
            // An inline format replaces the memo's kind and format but keeps its separators.
            DisplayFormat inl = fmt;
            inl.kind = p.formatKind == QLatin1Char('n') ? 1 : p.formatKind == QLatin1Char('d') ? 2 : 3;
            inl.format = p.format;
            piece = formatValue(v, inl);
        }
        if (!append(piece))
            return false;
    }
    return true;
}

// Turns one template object into a placed item on the last page. Visibility and m_stop are tested
// here as well as in printBand, because a limit can be reached halfway through a band.
void Engine::place(const ReportObject *o, double bandTop)
{
    if (!o->isVisible() || m_stop)
        return;
    PreparedItem item;
    item.source = o;
    // Margins are in mm and objects in pixels: a left margin of 10 mm adds about 37.8 pixels at 96
    // dpi. The object's top counts from the band's top.
    item.rect = QRectF(m_page->leftMargin * kPxPerMm + o->left, bandTop + o->top, o->width, o->height);
    if (o->kind() == ReportObject::Memo) {
        if (!memoText(o, &item.text))
            return;
    } else if (o->kind() == ReportObject::BarCode) {
        QString data;
        const auto it = m_exprs.constFind(o);
        if (it != m_exprs.constEnd()) {
            const QVariant v = evaluate(it->get(), *this);
            if (isError(v))
                reportError(o, v);
            else
                data = plainText(v);
        }
        // The separator keeps type "A" with data "BC" from sharing a key with type "AB" and data
        // "C".
        const QString key = o->barType + QLatin1Char('\x1f') + data;
        auto cached = m_barcodeCache.constFind(key);
        if (cached == m_barcodeCache.constEnd()) {
            // Emptied as a whole to bound its memory. This comes before the insert, so the
            // iterator used below stays valid.
            if (m_barcodeCache.size() > 4096)
                m_barcodeCache.clear();
            cached = m_barcodeCache.insert(key, encodeBarcode(o->barType, data));
        }
        if (cached->ok) {
            item.bars = cached->bars;
            item.humanText = cached->text;
            // For a bar code, text carries the module count in digits, while the readable text
            // goes into humanText.
            item.text = QString::number(cached->modules);
        } else if (!data.isEmpty()) {
            // Empty data gives no warning; either way the item is placed, only without bars.
            warn(QStringLiteral("%1: %2").arg(o->name(), cached->error));
        }
    }
    m_chars += item.text.size() + item.humanText.size();
    m_pages.back().items.push_back(std::move(item));
    // The object that reaches a limit is already on the page and stays; the ones after it are
    // refused through m_stop.
    if (++m_items >= limits::kMaxItems)
        stop(QStringLiteral("Izveštaj ima više od %1 objekata").arg(limits::kMaxItems));
    else if (m_chars >= limits::kMaxTextChars)
        stop(QStringLiteral("Izveštaj ima više od %1 znakova teksta").arg(limits::kMaxTextChars));
}

// Finds room for a band and lays it, opening or changing pages as needed. Page bands skip that
// part: they are printed from within startPage and finishPage, and a page break there would call
// those again. A null band is accepted, so callers can pass optional bands straight in.
void Engine::printBand(const ReportObject *band, bool isPageBand)
{
    if (!band || !band->isVisible() || stopped())
        return;
    if (!isPageBand) {
        if (!m_pageOpen)
            startPage();
        // Breaks only when something already stands below the page header, which avoids an empty
        // page. The 0.01 absorbs rounding in the added heights.
        if (band->startNewPage && m_y > m_contentTop + 0.01) {
            finishPage();
            startPage();
        }
        // With m_limit 1000, a band of height 30 at m_y 980 would end at 1010 and moves to a new
        // page. A band taller than a whole page is laid on an empty one and runs past the limit,
        // since another break would gain no room.
        if (m_y + band->height > m_limit + 0.01 && m_y > m_contentTop + 0.01) {
            finishPage();
            startPage();
        }
        // startPage may have hit the page limit and opened nothing; laying the band would then add
        // it to the old page.
        if (m_stop)
            return;
    }
    // A page footer is laid at the position finishPage has set, and m_y does not move on.
    if (isPageBand && band->bandType != BandType::PageHeader) {
        const double top = m_y;
        for (const auto &c : band->children)
            place(c.get(), top);
        return;
    }
    layBand(band);
}

// The children share the top read before m_y moves. The step down is the band's height in the
// template, whatever its memos hold.
void Engine::layBand(const ReportObject *band)
{
    const double top = m_y;
    for (const auto &c : band->children)
        place(c.get(), top);
    m_y += band->height;
}

// A new page: the report title first when it is the report's first page, then the page header.
void Engine::startPage(const ReportObject *title)
{
    // m_pageOpen stays false here, and callers learn of the refusal through m_stop.
    if (int(m_pages.size()) >= limits::kMaxPages) {
        stop(QStringLiteral("Izveštaj ima više od %1 strana").arg(limits::kMaxPages));
        return;
    }
    PreparedPage p;
    p.widthMm = m_page->paperWidth;
    p.heightMm = m_page->paperHeight;
    p.landscape = m_page->landscape;
    m_pages.push_back(std::move(p));
    m_pageOpen = true;
    m_y = m_page->topMargin * kPxPerMm;
    const double bottom = m_page->paperHeight * kPxPerMm - m_page->bottomMargin * kPxPerMm;
    // Room for a visible page footer is set aside from the start. A page 297 mm high with 10 mm
    // margins ends at about 1084.7 pixels, and a footer of 40 puts the limit at about 1044.7.
    m_limit = bottom - ((m_pageFooter && m_pageFooter->isVisible()) ? m_pageFooter->height : 0);
    if (title && title->isVisible())
        layBand(title);
    if (m_pageHeader)
        printBand(m_pageHeader, true);
    // Set after the title and page header, so these alone do not count as content when printBand
    // decides on a break.
    m_contentTop = m_y;
}

// Closes the page and prints its footer. The flag is cleared first, so a second call does nothing
// until a page is opened again. A report that was stopped gets no footer here.
void Engine::finishPage()
{
    if (!m_pageOpen)
        return;
    m_pageOpen = false;
    if (m_pageFooter && m_pageFooter->isVisible() && !m_stop) {
        // The footer starts where the content had to end, in the room startPage kept free.
        m_y = m_limit;
        printBand(m_pageFooter, true);
    }
}

// Prints one data band row by row with its groups. The group keys of a row are compared with those
// of the row before; at a difference the old groups' footers are printed, then the new headers,
// then the row itself. runPage must have set m_page and the page bands beforehand.
void Engine::runSection(const Section &s)
{
    const int rows = rowsOf(s.master);
    if (s.master->dataSetName.isEmpty() && s.master->rowCount > limits::kMaxGeneratedRows)
        warn(QStringLiteral("%1: RowCount %2 je veći od dozvoljenih %3; štampa se %3 redova")
                 .arg(s.master->name()).arg(s.master->rowCount).arg(limits::kMaxGeneratedRows));
    // Without rows the header and footer are left out too.
    if (rows <= 0)
        return;
    const int levels = int(s.groupHeaders.size());
    // Headers are stored outermost first and footers innermost first. With three levels, level 0
    // takes footer 2 and level 2 takes footer 0; a level without a footer gives null, which
    // printBand ignores.
    const auto footerOf = [&](int level) -> const ReportObject * {
        const int idx = levels - 1 - level;
        return idx >= 0 && idx < int(s.groupFooters.size()) ? s.groupFooters[idx] : nullptr;
    };
    m_master = s.master;
    m_aggFrom = 0;
    m_aggTo = rows;
    // The header is printed with the first row current, so its fields have something to read.
    setRow(s.master, 0);
    printBand(s.header);
    std::vector<QString> prev(levels);
    std::vector<int> start(levels, 0);
    m_lineAll = 0;
    dataset::ProgressTicker tick(m_r.m_progress, rows);
    for (int i = 0; i < rows; ++i) {
        // The ticker answers false when the run is to end; stopped() then leaves the loop.
        if (!tick.next())
            m_cancelled = true;
        if (stopped())
            return;
        setRow(s.master, i);
        std::vector<QString> keys(levels);
        for (int l = 0; l < levels; ++l)
            keys[l] = groupKey(s.groupHeaders[l]);
        // The outermost level that opens a new group at this row. It is 0 for the first row, where
        // all groups open, and equals levels when no key changed.
        int open = 0;
        if (i > 0) {
            open = levels;
            for (int l = 0; l < levels; ++l)
                if (keys[l] != prev[l]) {
                    // A change at an outer level also restarts the groups within it, even when
                    // their own keys are the same.
                    open = l;
                    break;
                }
            if (open < levels) {
                // Footers describe the group that just ended, so its last row is made current for
                // them. If rows 0 to 2 have one key and row 3 another, the footer reads row 2 and
                // sums the range 0 to 3, end excluded.
                setRow(s.master, i - 1);
                for (int l = levels - 1; l >= open; --l) {
                    m_aggFrom = start[l];
                    m_aggTo = i;
                    printBand(footerOf(l));
                }
                // Back to the new row before its headers and data are printed.
                setRow(s.master, i);
            }
        }
        if (i == 0 || open < levels) {
            m_aggFrom = i;
            m_aggTo = rows;
            for (int l = open; l < levels; ++l) {
                // Kept for this level's footer, whose range starts here.
                start[l] = i;
                printBand(s.groupHeaders[l]);
            }
            m_line = 0;
        }
        // Counted before printing, so the first row reads 1.
        ++m_line;
        ++m_lineAll;
        printBand(s.master);
        prev = keys;
    }
    // No further row comes to show a break, so the groups still open are closed here, innermost
    // first, with the last row current.
    setRow(s.master, rows - 1);
    for (int l = levels - 1; l >= 0; --l) {
        m_aggFrom = start[l];
        m_aggTo = rows;
        printBand(footerOf(l));
    }
    // The last group footer narrowed the range; the section's footer takes all rows again.
    m_aggFrom = 0;
    m_aggTo = rows;
    printBand(s.footer);
    if (!tick.finish())
        m_cancelled = true;
}

// Sorts the bands of a template page into sections by their vertical order, then prints title,
// sections and summary. Bands hold no link to their data band, so their position alone decides
// which one they belong to.
void Engine::runPage(const ReportPage &page)
{
    m_page = &page;
    std::vector<ReportObject *> bands;
    for (const auto &b : page.bands)
        bands.push_back(b.get());
    // Stable, so bands with equal tops keep their order in the template. The sort works on a list
    // of pointers and leaves the page as it is.
    std::stable_sort(bands.begin(), bands.end(),
                     [](const ReportObject *a, const ReportObject *b) { return a->top < b->top; });
    const ReportObject *title = nullptr, *summary = nullptr;
    m_pageHeader = m_pageFooter = nullptr;
    std::vector<Section> sections;
    Section pending;
    bool afterMaster = false;
    for (ReportObject *b : bands) {
        switch (b->bandType) {
        // Of several titles, the topmost is used; the same holds for the summary, page header and
        // page footer.
        case BandType::ReportTitle: if (!title) title = b; break;
        case BandType::ReportSummary: if (!summary) summary = b; break;
        case BandType::PageHeader: if (!m_pageHeader) m_pageHeader = b; break;
        case BandType::PageFooter: if (!m_pageFooter) m_pageFooter = b; break;
        case BandType::Header:
            // The first header after a data band begins a new section; those before the data band
            // gather in pending.
            if (afterMaster) { pending = Section(); afterMaster = false; }
            pending.header = b;
            break;
        case BandType::GroupHeader:
            if (afterMaster) { pending = Section(); afterMaster = false; }
            pending.groupHeaders.push_back(b);
            break;
        case BandType::MasterData:
            // A data band directly after another does not inherit the earlier one's headers.
            if (afterMaster)
                pending = Section();
            pending.master = b;
            // Pushed as a copy, so the footers that follow are added to sections.back() and not to
            // pending.
            sections.push_back(pending);
            afterMaster = true;
            break;
        case BandType::GroupFooter:
            // A footer above the first data band has no section to join and is left out.
            if (afterMaster)
                sections.back().groupFooters.push_back(b);
            break;
        case BandType::Footer:
            if (afterMaster)
                sections.back().footer = b;
            break;
        case BandType::None:
            break;
        }
    }
    // The title and the first page header are printed before any section runs; their aggregates
    // take all rows of the first data band.
    m_master = sections.empty() ? nullptr : sections.front().master;
    m_aggFrom = 0;
    m_aggTo = -1;
    startPage(title);
    for (const Section &s : sections)
        runSection(s);
    // The summary comes after the sections and takes all rows of the last data band.
    m_master = sections.empty() ? nullptr : sections.back().master;
    m_aggFrom = 0;
    m_aggTo = -1;
    // Printed as an ordinary band, so it may move to a new page; the page is closed only
    // afterwards.
    printBand(summary);
    finishPage();
}

void Engine::run()
{
    // warnings of an earlier prepare go; those of loading (pictures) stay
    m_r.m_warnings = m_r.m_loadWarnings;
    // Loading warnings are marked as seen, so they are not repeated, and they count towards the
    // limit.
    for (const QString &w : m_r.m_warnings)
        m_warned.insert(w);
    // All pages are compiled before the first is printed, hidden ones too, so their parse errors
    // are also reported.
    for (const ReportPage &p : m_r.m_pages)
        for (const auto &b : p.bands)
            compile(b.get());
    for (const ReportPage &p : m_r.m_pages)
        if (p.visible && !stopped())
            runPage(p);
    // Only now is the number of pages final, counted over all template pages together.
    const QString total = QString::number(m_pages.size());
    for (PreparedPage &p : m_pages)
        for (PreparedItem &it : p.items)
            if (it.text.contains(kTotalPagesMark))
                it.text.replace(kTotalPagesMark, total);
    // Also done after a cancelled run; prepare then throws the pages away.
    m_r.m_prepared = std::move(m_pages);
    m_r.m_steps = steps;
}

// ---------------------------------------------------------------------------------------------------

Report::Report() = default;
Report::~Report() = default;

// Drops the template and what was prepared from it. Bound data sources stay.
void Report::clear()
{
    m_pages.clear();
    m_byName.clear();
    m_prepared.clear();
    m_preparedValid = false;
    m_fileName.clear();
    m_baseDir.clear();
    m_warnings.clear();
    m_loadWarnings.clear();
}

// Names are matched without regard to case, and binding one again replaces its source. The
// prepared report was made from the old data, so it no longer counts as valid.
void Report::bind(const QString &dataSetName, std::shared_ptr<DataSource> source)
{
    m_sources.insert(dataSetName.toLower(), std::move(source));
    m_preparedValid = false;
}

// The pointer is borrowed: the report holds a share of the source until the name is bound again.
DataSource *Report::dataSource(const QString &dataSetName) const
{
    const auto it = m_sources.constFind(dataSetName.toLower());
    return it == m_sources.constEnd() ? nullptr : it->get();
}

ReportObject *Report::findObject(const QString &name) const
{
    return m_byName.value(name.toLower(), nullptr);
}

// Returns false only when no template is loaded or the run was cancelled. A report cut at a limit
// still counts as prepared, and its warnings tell of the cut.
bool Report::prepare(QString *error)
{
    if (!isLoaded()) {
        if (error)
            *error = QStringLiteral("no template loaded");
        return false;
    }
    // A new engine for each run, so caches, counters and the step count start afresh.
    Engine engine(*this);
    engine.run();
    if (engine.cancelled()) {
        // Pages from a cancelled run are incomplete, so none are kept.
        m_prepared.clear();
        m_preparedValid = false;
        if (error)
            *error = QStringLiteral("Štampa je prekinuta.");
        return false;
    }
    m_preparedValid = true;
    return true;
}

void Report::setWarningHandler(WarningHandler handler)
{
    warningHandler() = std::move(handler);
}

// The text joins m_warnings but not the loading warnings, so the next prepare removes it from the
// list. Without a handler it goes to the Qt log, passed as an argument so that a percent sign in
// it is not read as a format.
void Report::warnUser(const QString &text)
{
    m_warnings << text;
    if (warningHandler())
        warningHandler()(text);
    else
        qWarning("%s", qPrintable(text));
}

} // namespace reports
