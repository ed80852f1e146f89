#include "reports/report.h"
#include "reports/barcode.h"
#include "reports/expression.h"
#include "reports/files.h"
#include "reports/limits.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QDate>
#include <QDateTime>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QSet>
#include <QTime>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace reports {

using namespace detail;

namespace {

constexpr double kPxPerMm = 96.0 / 25.4;
const QString kTotalPagesMark = QStringLiteral("\x01TOTALPAGES\x01");

Report::Hook &previewHook()
{
    static Report::Hook hook;
    return hook;
}

Report::Hook &printHook()
{
    static Report::Hook hook;
    return hook;
}

Report::WarningHandler &warningHandler()
{
    static Report::WarningHandler handler;
    return handler;
}

PrinterSystem *&installedPrinterSystem()
{
    static PrinterSystem *system = nullptr;
    return system;
}

bool isSymbolFont(const QString &family)
{
    return family.startsWith(QLatin1String("Wingdings"), Qt::CaseInsensitive)
           || family.compare(QLatin1String("Webdings"), Qt::CaseInsensitive) == 0;
}

// A symbol font that is not installed: draw its arrows and marks with standard characters.
QString symbolFallback(const QString &text)
{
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
        result = map.value(key, QStringLiteral("Liberation Sans"));
        if (isSymbolFont(family))
            result = QStringLiteral("DejaVu Sans");
        bool present = false;
        for (const QString &f : installed)
            if (f.compare(result, Qt::CaseInsensitive) == 0)
                present = true;
        if (!present)
            result = QStringLiteral("Sans Serif");
    }
    cache.insert(key, result);
    return result;
}

// ---------------------------------------------------------------------------------------------------
// Preparing: bands over rows, groups, aggregates, pages.

class Engine : public EvalContext
{
public:
    explicit Engine(Report &r) : m_r(r), m_now(QDateTime::currentDateTime()) {}
    void run();
    bool cancelled() const { return m_cancelled; }

    QVariant field(const QString &dataSet, const QString &field) override;
    QVariant variable(const QString &name) override;
    QVariant aggregate(const QString &func, const Node *arg, const QString &band) override;

private:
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
    QHash<const ReportObject *, std::vector<TextPart>> m_texts;
    QHash<const ReportObject *, std::shared_ptr<Node>> m_exprs;
    QHash<QString, int> m_rows;                 // current row per data set (lower-case name)
    QHash<QString, BarcodeBars> m_barcodeCache;
    std::vector<PreparedPage> m_pages;
    const ReportPage *m_page = nullptr;
    const ReportObject *m_pageHeader = nullptr, *m_pageFooter = nullptr;
    double m_y = 0, m_limit = 0, m_contentTop = 0;
    bool m_pageOpen = false;
    int m_line = 0, m_lineAll = 0;
    const ReportObject *m_master = nullptr;     // the data band whose rows aggregates run over
    int m_aggFrom = 0, m_aggTo = -1;            // row range of the footer being printed
    bool m_inAggregate = false;
    // Aggregates whose expression reads only the rows they run over give the same value for the
    // same rows: a page footer's or a data band's SUM is counted once, not once a page or a row.
    struct AggregateKey
    {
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

void Engine::reportError(const ReportObject *o, const QVariant &error)
{
    warn(QStringLiteral("%1: %2").arg(o->name(), errorMessage(error)));
}

// The report is cut where a limit is reached; what is prepared so far is still printed.
void Engine::stop(const QString &why)
{
    if (m_stop)
        return;
    m_stop = true;
    warn(QStringLiteral("%1; izveštaj je skraćen na %2 strana").arg(why).arg(m_pages.size()));
}

bool Engine::stopped()
{
    if (m_cancelled)
        return true;
    if (!m_stop && exhausted())
        stop(QStringLiteral("Previše izračunavanja (više od %1 koraka)").arg(stepLimit));
    return m_stop;
}

void Engine::compile(const ReportObject *o)
{
    if (o->kind() == ReportObject::Memo) {
        QString text = o->text();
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
    return src->value(m_rows.value(dataSet.toLower(), 0), field);
}

QVariant Engine::variable(const QString &name)
{
    const QString n = name.toLower();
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

QVariant Engine::aggregate(const QString &func, const Node *arg, const QString &bandName)
{
    const ReportObject *master = m_master;
    int from = m_aggFrom, to = m_aggTo;
    if (!bandName.isEmpty()) {
        const ReportObject *named = m_r.findObject(bandName);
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
    if (func == QLatin1String("COUNT"))
        return qint64(qMax(0, to - from));
    // an aggregate over rows inside another would cost rows times rows
    if (m_inAggregate)
        return errorValue(QStringLiteral("Agregatna funkcija unutar agregatne funkcije nije dozvoljena"));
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
    case Node::Field: only = !dataSet.isEmpty() && n->a.toLower() == dataSet; break;
    case Node::Var: only = false; break;
    case Node::Call:
        if (n->a == QLatin1String("SUM") || n->a == QLatin1String("AVG") || n->a == QLatin1String("MIN")
            || n->a == QLatin1String("MAX") || n->a == QLatin1String("COUNT"))
            only = false;
        [[fallthrough]];
    default:
        for (const auto &c : n->args)
            only = only && readsOnlyRows(c.get(), dataSet);
        break;
    }
    m_rowsOnly.insert(n, only);
    return only;
}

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
            error = v;
            break;
        }
        if (!v.isValid() || v.isNull())
            continue;
        double d = 0;
        if (func == QLatin1String("SUM") || func == QLatin1String("AVG")) {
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
        if (temporal) {
            less = v.toDateTime() < best.toDateTime() || (v.typeId() == QMetaType::QTime
                                                          && v.toTime() < best.toTime());
        } else {
            double b = 0;
            toNumber(v, &d);
            toNumber(best, &b);
            less = d < b;
        }
        if ((func == QLatin1String("MIN")) == less)
            best = v;
    }
    m_inAggregate = false;
    m_rows.insert(ds, saved);
    if (isError(error))
        return error;
    if (!std::isfinite(sum))
        return errorValue(QStringLiteral("Prekoračenje opsega broja"));
    if (func == QLatin1String("SUM"))
        return sum;
    if (func == QLatin1String("AVG"))
        return count ? QVariant(sum / count) : QVariant(0.0);
    return best;
}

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
            piece = kErrorText;
        } else if (p.formatKind.isNull()) {
            piece = formatValue(v, fmt);
        } else {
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

void Engine::place(const ReportObject *o, double bandTop)
{
    if (!o->isVisible() || m_stop)
        return;
    PreparedItem item;
    item.source = o;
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
        const QString key = o->barType + QLatin1Char('\x1f') + data;
        auto cached = m_barcodeCache.constFind(key);
        if (cached == m_barcodeCache.constEnd()) {
            if (m_barcodeCache.size() > 4096)
                m_barcodeCache.clear();
            cached = m_barcodeCache.insert(key, encodeBarcode(o->barType, data));
        }
        if (cached->ok) {
            item.bars = cached->bars;
            item.humanText = cached->text;
            item.text = QString::number(cached->modules);
        } else if (!data.isEmpty()) {
            warn(QStringLiteral("%1: %2").arg(o->name(), cached->error));
        }
    }
    m_chars += item.text.size() + item.humanText.size();
    m_pages.back().items.push_back(std::move(item));
    if (++m_items >= limits::kMaxItems)
        stop(QStringLiteral("Izveštaj ima više od %1 objekata").arg(limits::kMaxItems));
    else if (m_chars >= limits::kMaxTextChars)
        stop(QStringLiteral("Izveštaj ima više od %1 znakova teksta").arg(limits::kMaxTextChars));
}

void Engine::printBand(const ReportObject *band, bool isPageBand)
{
    if (!band || !band->isVisible() || stopped())
        return;
    if (!isPageBand) {
        if (!m_pageOpen)
            startPage();
        if (band->startNewPage && m_y > m_contentTop + 0.01) {
            finishPage();
            startPage();
        }
        if (m_y + band->height > m_limit + 0.01 && m_y > m_contentTop + 0.01) {
            finishPage();
            startPage();
        }
        if (m_stop)
            return;
    }
    if (isPageBand && band->bandType != BandType::PageHeader) {
        const double top = m_y;
        for (const auto &c : band->children)
            place(c.get(), top);
        return;
    }
    layBand(band);
}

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
    m_limit = bottom - ((m_pageFooter && m_pageFooter->isVisible()) ? m_pageFooter->height : 0);
    if (title && title->isVisible())
        layBand(title);
    if (m_pageHeader)
        printBand(m_pageHeader, true);
    m_contentTop = m_y;
}

void Engine::finishPage()
{
    if (!m_pageOpen)
        return;
    m_pageOpen = false;
    if (m_pageFooter && m_pageFooter->isVisible() && !m_stop) {
        m_y = m_limit;
        printBand(m_pageFooter, true);
    }
}

void Engine::runSection(const Section &s)
{
    const int rows = rowsOf(s.master);
    if (s.master->dataSetName.isEmpty() && s.master->rowCount > limits::kMaxGeneratedRows)
        warn(QStringLiteral("%1: RowCount %2 je veći od dozvoljenih %3; štampa se %3 redova")
                 .arg(s.master->name()).arg(s.master->rowCount).arg(limits::kMaxGeneratedRows));
    if (rows <= 0)
        return;
    const int levels = int(s.groupHeaders.size());
    const auto footerOf = [&](int level) -> const ReportObject * {
        const int idx = levels - 1 - level;
        return idx >= 0 && idx < int(s.groupFooters.size()) ? s.groupFooters[idx] : nullptr;
    };
    m_master = s.master;
    m_aggFrom = 0;
    m_aggTo = rows;
    setRow(s.master, 0);
    printBand(s.header);
    std::vector<QString> prev(levels);
    std::vector<int> start(levels, 0);
    m_lineAll = 0;
    dataset::ProgressTicker tick(m_r.m_progress, rows);
    for (int i = 0; i < rows; ++i) {
        if (!tick.next())
            m_cancelled = true;
        if (stopped())
            return;
        setRow(s.master, i);
        std::vector<QString> keys(levels);
        for (int l = 0; l < levels; ++l)
            keys[l] = groupKey(s.groupHeaders[l]);
        int open = 0;
        if (i > 0) {
            open = levels;
            for (int l = 0; l < levels; ++l)
                if (keys[l] != prev[l]) {
                    open = l;
                    break;
                }
            if (open < levels) {
                setRow(s.master, i - 1);
                for (int l = levels - 1; l >= open; --l) {
                    m_aggFrom = start[l];
                    m_aggTo = i;
                    printBand(footerOf(l));
                }
                setRow(s.master, i);
            }
        }
        if (i == 0 || open < levels) {
            m_aggFrom = i;
            m_aggTo = rows;
            for (int l = open; l < levels; ++l) {
                start[l] = i;
                printBand(s.groupHeaders[l]);
            }
            m_line = 0;
        }
        ++m_line;
        ++m_lineAll;
        printBand(s.master);
        prev = keys;
    }
    setRow(s.master, rows - 1);
    for (int l = levels - 1; l >= 0; --l) {
        m_aggFrom = start[l];
        m_aggTo = rows;
        printBand(footerOf(l));
    }
    m_aggFrom = 0;
    m_aggTo = rows;
    printBand(s.footer);
    if (!tick.finish())
        m_cancelled = true;
}

void Engine::runPage(const ReportPage &page)
{
    m_page = &page;
    std::vector<ReportObject *> bands;
    for (const auto &b : page.bands)
        bands.push_back(b.get());
    std::stable_sort(bands.begin(), bands.end(),
                     [](const ReportObject *a, const ReportObject *b) { return a->top < b->top; });
    const ReportObject *title = nullptr, *summary = nullptr;
    m_pageHeader = m_pageFooter = nullptr;
    std::vector<Section> sections;
    Section pending;
    bool afterMaster = false;
    for (ReportObject *b : bands) {
        switch (b->bandType) {
        case BandType::ReportTitle: if (!title) title = b; break;
        case BandType::ReportSummary: if (!summary) summary = b; break;
        case BandType::PageHeader: if (!m_pageHeader) m_pageHeader = b; break;
        case BandType::PageFooter: if (!m_pageFooter) m_pageFooter = b; break;
        case BandType::Header:
            if (afterMaster) { pending = Section(); afterMaster = false; }
            pending.header = b;
            break;
        case BandType::GroupHeader:
            if (afterMaster) { pending = Section(); afterMaster = false; }
            pending.groupHeaders.push_back(b);
            break;
        case BandType::MasterData:
            if (afterMaster)
                pending = Section();
            pending.master = b;
            sections.push_back(pending);
            afterMaster = true;
            break;
        case BandType::GroupFooter:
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
    m_master = sections.empty() ? nullptr : sections.front().master;
    m_aggFrom = 0;
    m_aggTo = -1;
    startPage(title);
    for (const Section &s : sections)
        runSection(s);
    m_master = sections.empty() ? nullptr : sections.back().master;
    m_aggFrom = 0;
    m_aggTo = -1;
    printBand(summary);
    finishPage();
}

void Engine::run()
{
    // warnings of an earlier prepare go; those of loading (pictures) stay
    m_r.m_warnings = m_r.m_loadWarnings;
    for (const QString &w : m_r.m_warnings)
        m_warned.insert(w);
    for (const ReportPage &p : m_r.m_pages)
        for (const auto &b : p.bands)
            compile(b.get());
    for (const ReportPage &p : m_r.m_pages)
        if (p.visible && !stopped())
            runPage(p);
    const QString total = QString::number(m_pages.size());
    for (PreparedPage &p : m_pages)
        for (PreparedItem &it : p.items)
            if (it.text.contains(kTotalPagesMark))
                it.text.replace(kTotalPagesMark, total);
    m_r.m_prepared = std::move(m_pages);
    m_r.m_steps = steps;
}

// ---------------------------------------------------------------------------------------------------

Report::Report() = default;
Report::~Report() = default;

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

void Report::bind(const QString &dataSetName, std::shared_ptr<DataSource> source)
{
    m_sources.insert(dataSetName.toLower(), std::move(source));
    m_preparedValid = false;
}

DataSource *Report::dataSource(const QString &dataSetName) const
{
    const auto it = m_sources.constFind(dataSetName.toLower());
    return it == m_sources.constEnd() ? nullptr : it->get();
}

ReportObject *Report::findObject(const QString &name) const
{
    return m_byName.value(name.toLower(), nullptr);
}

bool Report::prepare(QString *error)
{
    if (!isLoaded()) {
        if (error)
            *error = QStringLiteral("no template loaded");
        return false;
    }
    Engine engine(*this);
    engine.run();
    if (engine.cancelled()) {
        m_prepared.clear();
        m_preparedValid = false;
        if (error)
            *error = QStringLiteral("Štampa je prekinuta.");
        return false;
    }
    m_preparedValid = true;
    return true;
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

BoxCapacity capacityOf(const QRectF &box, double pixelSize)
{
    const double f = qMax(1.0, pixelSize);
    BoxCapacity c;
    c.perLine = qint64(qMax(0.0, box.width()) / (0.1 * f)) + 2;
    c.lines = qint64(qMax(0.0, box.height()) / f) + 3;
    return c;
}

QString cutToSide(QStringView s, qint64 most, int side)   // side: 0 start, 1 middle, 2 end
{
    if (s.size() <= most)
        return s.toString();
    const qsizetype n = qsizetype(most);
    return (side == 0 ? s.first(n) : side == 2 ? s.last(n) : s.sliced((s.size() - n) / 2, n)).toString();
}

QString visiblePart(const QString &text, const BoxCapacity &c, int hAlign, int vAlign, bool wrap)
{
    const qint64 most = qMin(c.perLine * c.lines, limits::kMaxDrawnChars);
    if (text.size() <= most)
        return text;
    const int vSide = vAlign == 1 ? 1 : vAlign == 2 ? 2 : 0;
    if (wrap)
        return cutToSide(text, most, vSide);
    // lines on their own: those the box shows, each cut where its alignment shows it
    const QStringView all(text);
    qsizetype from = 0, to = all.size();
    const qint64 keep = qMin(c.lines, most);
    if (vSide == 0) {
        qsizetype end = -1;
        for (qint64 l = 0; l < keep && end < all.size(); ++l) {
            end = all.indexOf(QLatin1Char('\n'), end + 1);
            if (end < 0)
                end = all.size();
        }
        to = end;
    } else {
        const qint64 total = all.count(QLatin1Char('\n')) + 1;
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
    const QRectF box = r.adjusted(2, 1, -2, -1);
    const MemoLayout layout = detail::memoLayout(text, box, font.pixelSize(), o->hAlign, o->vAlign,
                                                 o->wordWrap);
    text = layout.text;
    const int hAlign = layout.hAlign;
    int flags = 0;
    flags |= hAlign == 1 ? Qt::AlignHCenter : hAlign == 2 ? Qt::AlignRight
           : hAlign == 3 ? Qt::AlignJustify : Qt::AlignLeft;
    flags |= o->vAlign == 1 ? Qt::AlignVCenter : o->vAlign == 2 ? Qt::AlignBottom : Qt::AlignTop;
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
    const double modules = it.text.toDouble();
    double width = modules * o->zoom;            // one 96-dpi pixel per module at zoom 1
    if (width <= 0 || width > r.width())
        width = r.width();
    const double textH = o->showText ? o->fontHeight * 1.25 : 0;
    const QRectF bars(r.left(), r.top(), width, qMax(1.0, r.height() - textH));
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
        p.drawText(QRectF(bars.left(), bars.bottom(), width, textH), Qt::AlignCenter, it.humanText);
    }
}

void drawFrame(QPainter &p, const ReportObject *o, const QRectF &r)
{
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
        p.restore();
        drawFrame(p, o, full);
    }
    p.restore();
}

namespace {

QPageLayout layoutFor(const PreparedPage &page)
{
    // The page size is given as laid out (width across); the PDF page is exactly that box.
    const QPageSize size(QSizeF(page.widthMm, page.heightMm), QPageSize::Millimeter, QString(),
                         QPageSize::ExactMatch);
    return QPageLayout(size, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

QPageLayout printerLayoutFor(const PreparedPage &page)
{
    const bool landscape = page.widthMm > page.heightMm;
    const QSizeF portrait = landscape ? QSizeF(page.heightMm, page.widthMm)
                                      : QSizeF(page.widthMm, page.heightMm);
    const QPageSize size(portrait, QPageSize::Millimeter);
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

void paintOnPrinter(const Report &r, QPrinter *printer)
{
    const auto &pages = r.preparedPages();
    if (pages.empty())
        return;
    printer->setFullPage(true);
    printer->setPageLayout(printerLayoutFor(pages.front()));
    QPainter p;
    if (!p.begin(printer))
        return;
    for (int i = 0; i < int(pages.size()); ++i) {
        if (i > 0) {
            printer->setPageLayout(printerLayoutFor(pages[i]));
            printer->newPage();
        }
        r.renderPage(p, i, printer->resolution());
    }
    p.end();
}

} // namespace

// Written through a QSaveFile: a write that fails (a full disk) leaves no file half-written and an
// existing one as it was, and says so.
bool Report::exportPdf(const QString &fileName, QString *error)
{
    if (!m_preparedValid && !prepare(error))
        return false;
    if (m_prepared.empty()) {
        if (error)
            *error = QStringLiteral("nothing to write");
        return false;
    }
    const QString name = QDir::toNativeSeparators(fileName);
    if (!m_fileName.isEmpty() && sameFile(fileName, m_fileName)) {
        if (error)
            *error = QStringLiteral("%1 is the template itself; it is not overwritten").arg(name);
        return false;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(name, file.errorString());
        return false;
    }
    QPdfWriter writer(&file);
    writer.setResolution(600);
    writer.setCreator(QStringLiteral("Vesk"));
    writer.setTitle(QFileInfo(m_fileName).completeBaseName());
    writer.setPageLayout(layoutFor(m_prepared.front()));
    QPainter p;
    if (!p.begin(&writer)) {
        file.cancelWriting();
        if (error)
            *error = QStringLiteral("cannot write %1").arg(name);
        return false;
    }
    for (int i = 0; i < int(m_prepared.size()); ++i) {
        if (i > 0) {
            writer.setPageLayout(layoutFor(m_prepared[i]));
            writer.newPage();
        }
        renderPage(p, i, writer.resolution());
    }
    // the last buffered part is written by flush(): commit() alone would not see it fail
    const bool painted = p.end();
    const bool flushed = painted && file.flush() && file.error() == QFileDevice::NoError;
    const bool named = file.error() != QFileDevice::NoError
                       && file.errorString() != QLatin1String("Unknown error");
    const QString why = named ? file.errorString() : QStringLiteral("writing failed (is the disk full?)");
    if (!flushed)
        file.cancelWriting();
    if (!flushed || !file.commit()) {
        if (error)
            *error = QStringLiteral("cannot write %1: %2").arg(name, flushed ? file.errorString() : why);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Printers and the preview window

PrinterSystem &printerSystem()
{
    static PrinterSystem real;
    return installedPrinterSystem() ? *installedPrinterSystem() : real;
}

void setPrinterSystem(PrinterSystem *system)
{
    installedPrinterSystem() = system;
}

QStringList PrinterSystem::printerNames() const
{
    return QPrinterInfo::availablePrinterNames();
}

QString PrinterSystem::defaultPrinterName() const
{
    return QPrinterInfo::defaultPrinterName();
}

void PrinterSystem::select(QPrinter &printer, const QString &name)
{
    printer.setPrinterName(name);
}

bool PrinterSystem::askPrinter(QPrinter &printer, QWidget *parent)
{
    QPrintDialog dialog(&printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

void Report::setPrinterName(const QString &name)
{
    // the designer writes "Default" for the default printer
    const QString n = name.trimmed();
    m_printerName = n.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0 ? QString() : n;
}

void Report::setWarningHandler(WarningHandler handler)
{
    warningHandler() = std::move(handler);
}

void Report::warnUser(const QString &text)
{
    m_warnings << text;
    if (warningHandler())
        warningHandler()(text);
    else
        qWarning("%s", qPrintable(text));
}

bool Report::printPrepared(QWidget *dialogParent, QString *error)
{
    PrinterSystem &system = printerSystem();
    const QStringList installed = system.printerNames();
    if (installed.isEmpty()) {
        if (error)
            *error = QStringLiteral("Nijedan štampač nije instaliran");
        return false;
    }
    QString name;
    for (const QString &p : installed)
        if (!m_printerName.isEmpty() && p.compare(m_printerName, Qt::CaseInsensitive) == 0)
            name = p;
    if (name.isEmpty()) {
        name = system.defaultPrinterName();
        if (!installed.contains(name))
            name = installed.first();   // no default set: the first one, as the dialog would offer
        if (!m_printerName.isEmpty())
            warnUser(QStringLiteral("Štampač \"%1\" nije instaliran; štampa se na podrazumevanom "
                                    "štampaču \"%2\".").arg(m_printerName, name));
    }
    QPrinter printer(QPrinter::HighResolution);
    system.select(printer, name);
    printer.setCopyCount(m_copies);
    printer.setDocName(QFileInfo(m_fileName).completeBaseName());
    if (m_showPrintDialog && !system.askPrinter(printer, dialogParent)) {
        if (error)
            *error = QStringLiteral("Štampa je otkazana");
        return false;
    }
    paintOnPrinter(*this, &printer);
    return true;
}

bool Report::print(QString *error, QWidget *dialogParent)
{
    if (!m_preparedValid && !prepare(error))
        return false;
    if (printHook())
        return printHook()(*this);
    return printPrepared(dialogParent ? dialogParent : QApplication::activeWindow(), error);
}

// The preview window: the prepared pages, page and zoom buttons, and a Print button that prints the
// way the report asks (its printer, its copies, the dialog only when the report wants one).
class PreviewDialog : public QDialog
{
public:
    PreviewDialog(Report &report, QWidget *parent)
        : QDialog(parent), m_report(report), m_printer(QPrinter::HighResolution)
    {
        setObjectName(QStringLiteral("reportPreview"));
        setWindowTitle(QFileInfo(report.fileName()).fileName());
        m_printer.setDocName(QFileInfo(report.fileName()).completeBaseName());
        if (!report.preparedPages().empty())
            m_printer.setPageLayout(printerLayoutFor(report.preparedPages().front()));
        m_view = new QPrintPreviewWidget(&m_printer, this);
        m_view->setObjectName(QStringLiteral("previewPages"));
        QObject::connect(m_view, &QPrintPreviewWidget::paintRequested, this,
                         [this](QPrinter *pr) { paintOnPrinter(m_report, pr); });
        auto *bar = new QToolBar(this);
        const auto add = [&](const char *name, const QString &text, const QKeySequence &key,
                             auto slot) {
            QAction *a = bar->addAction(text);
            a->setObjectName(QLatin1String(name));
            if (!key.isEmpty())
                a->setShortcut(key);
            QObject::connect(a, &QAction::triggered, this, slot);
            return a;
        };
        add("actPrint", QStringLiteral("Štampaj"), QKeySequence::Print, [this] { printReport(); });
        bar->addSeparator();
        add("actFirst", QStringLiteral("Prva"), QKeySequence(Qt::Key_Home),
            [this] { m_view->setCurrentPage(1); });
        add("actPrevious", QStringLiteral("Prethodna"), QKeySequence(Qt::Key_PageUp),
            [this] { m_view->setCurrentPage(m_view->currentPage() - 1); });
        add("actNext", QStringLiteral("Sledeća"), QKeySequence(Qt::Key_PageDown),
            [this] { m_view->setCurrentPage(m_view->currentPage() + 1); });
        add("actLast", QStringLiteral("Poslednja"), QKeySequence(Qt::Key_End),
            [this] { m_view->setCurrentPage(m_view->pageCount()); });
        bar->addSeparator();
        add("actZoomIn", QStringLiteral("Uvećaj"), QKeySequence::ZoomIn, [this] { m_view->zoomIn(); });
        add("actZoomOut", QStringLiteral("Umanji"), QKeySequence::ZoomOut, [this] { m_view->zoomOut(); });
        add("actFitWidth", QStringLiteral("Širina strane"), QKeySequence(),
            [this] { m_view->fitToWidth(); });
        add("actFitPage", QStringLiteral("Cela strana"), QKeySequence(), [this] { m_view->fitInView(); });
        bar->addSeparator();
        add("actClose", QStringLiteral("Zatvori"), QKeySequence(), [this] { reject(); });
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(bar);
        layout->addWidget(m_view, 1);
        resize(900, 700);
    }

private:
    // A print that worked closes the preview; one that failed says why and leaves it open.
    void printReport()
    {
        QString err;
        if (m_report.printPrepared(this, &err)) {
            accept();
            return;
        }
        if (!m_report.showPrintDialog() || err != QLatin1String("Štampa je otkazana"))
            m_report.warnUser(QStringLiteral("Štampa nije uspela: %1").arg(err));
    }

    Report &m_report;
    QPrinter m_printer;
    QPrintPreviewWidget *m_view = nullptr;
};

void Report::showPreview(QWidget *parent)
{
    if (!m_preparedValid && !prepare())
        return;
    if (previewHook()) {
        previewHook()(*this);
        return;
    }
    PreviewDialog dialog(*this, parent);
    dialog.setWindowState(dialog.windowState() | Qt::WindowMaximized);
    dialog.exec();
    // The keyboard goes back to the window the preview came from: without a window manager nobody
    // else gives it back, and the operator's next keys would go nowhere.
    if (parent && parent->window()->isVisible())
        parent->window()->activateWindow();
}

void Report::setPreviewHook(Hook hook)
{
    previewHook() = std::move(hook);
}

void Report::setPrintHook(Hook hook)
{
    printHook() = std::move(hook);
}

} // namespace reports
