// Reading a template file: the .fr3 subset. Unknown elements and attributes are skipped; what the file
// leaves out keeps its default.

#include "reports/files.h"
#include "reports/limits.h"
#include "reports/report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace reports {

namespace {

using limits::kMaxTemplateBytes;

// A number of the file; "nan", "inf" and what is not a number give def.
double toDouble(const QString &s, double def = 0)
{
    // A decimal comma is accepted: "12,5" reads as 12.5. A number with both marks, such as
    // "1.234,5", becomes "1.234.5", fails to parse and gives def.
    QString t = s.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = t.toDouble(&ok);
    return ok && std::isfinite(d) ? d : def;
}

// Sizes and positions within what a page can hold, so that drawing never meets huge coordinates.
double toCoordinate(const QString &s)
{
    return std::clamp(toDouble(s), -limits::kMaxCoordinate, limits::kMaxCoordinate);
}

// Only the two words count, in any case. An absent attribute arrives as an empty string and so
// gives def, as does "1" or "yes".
bool toBool(const QString &s, bool def)
{
    if (s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (s.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return def;
}

// Colours are written as decimal BGR; 536870911 is "none"; negative values are system colours.
QColor toColor(const QString &s, const QColor &systemDefault)
{
    bool ok = false;
    const qint64 v = s.trimmed().toLongLong(&ok);
    // Text that is no number, the empty string included, gives the caller's default, while "none"
    // below gives an invalid QColor. Callers tell the two apart with isValid().
    if (!ok)
        return systemDefault;
    if (v == 536870911)
        return QColor();
    if (v < 0) {
        // The low byte is the system colour's index: -16777211 gives 5 and -16777201 gives 15.
        // Other indexes fall back to the caller's default.
        const qint64 sys = v & 0xff;
        if (sys == 5 || sys == 15)   // clWindow, clBtnFace
            return sys == 5 ? QColor(Qt::white) : QColor(240, 240, 240);
        return systemDefault;
    }
    // Red sits in the low byte: 255 is pure red and 16711680 (0xFF0000) is pure blue.
    return QColor(int(v & 0xff), int((v >> 8) & 0xff), int((v >> 16) & 0xff));
}

// A bit set written as a number or as "[ftLeft,ftTop]".
int toFrameTyp(const QString &s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    // A plain number is taken as the bits themselves, so "15" gives all four sides. Otherwise the
    // names are searched for: "[ftLeft,ftTop]" gives 1 + 4 = 5, and text with no known name gives
    // 0.
    if (ok)
        return v;
    int bits = 0;
    if (s.contains(QLatin1String("ftLeft"), Qt::CaseInsensitive)) bits |= 1;
    if (s.contains(QLatin1String("ftRight"), Qt::CaseInsensitive)) bits |= 2;
    if (s.contains(QLatin1String("ftTop"), Qt::CaseInsensitive)) bits |= 4;
    if (s.contains(QLatin1String("ftBottom"), Qt::CaseInsensitive)) bits |= 8;
    return bits;
}

// Works like toFrameTyp(): "3" and "[fsBold,fsItalic]" both give 3, and an empty string gives 0, a
// plain font.
int toFontStyle(const QString &s)
{
    bool ok = false;
    const int v = s.trimmed().toInt(&ok);
    if (ok)
        return v;
    int bits = 0;
    if (s.contains(QLatin1String("fsBold"), Qt::CaseInsensitive)) bits |= 1;
    if (s.contains(QLatin1String("fsItalic"), Qt::CaseInsensitive)) bits |= 2;
    if (s.contains(QLatin1String("fsUnderline"), Qt::CaseInsensitive)) bits |= 4;
    if (s.contains(QLatin1String("fsStrikeOut"), Qt::CaseInsensitive)) bits |= 8;
    return bits;
}

// The lookup is exact and case-sensitive. BandType::None makes readPage() skip the element with
// all it contains, so a new kind of band has to be entered here before it is read.
BandType bandTypeOf(const QString &cls)
{
    static const QHash<QString, BandType> types = {
        {QStringLiteral("TfrxReportTitle"), BandType::ReportTitle},
        {QStringLiteral("TfrxPageHeader"), BandType::PageHeader},
        {QStringLiteral("TfrxHeader"), BandType::Header},
        {QStringLiteral("TfrxGroupHeader"), BandType::GroupHeader},
        {QStringLiteral("TfrxMasterData"), BandType::MasterData},
        {QStringLiteral("TfrxGroupFooter"), BandType::GroupFooter},
        {QStringLiteral("TfrxFooter"), BandType::Footer},
        {QStringLiteral("TfrxReportSummary"), BandType::ReportSummary},
        {QStringLiteral("TfrxPageFooter"), BandType::PageFooter},
    };
    return types.value(cls, BandType::None);
}

// Other makes readBand() skip the element. The class name itself is kept apart in m_className, so
// the two memo classes can still be told from each other.
ReportObject::Kind objectKindOf(const QString &cls)
{
    if (cls == QLatin1String("TfrxMemoView") || cls == QLatin1String("TfrxSysMemoView"))
        return ReportObject::Memo;
    if (cls == QLatin1String("TfrxBarCodeView"))
        return ReportObject::BarCode;
    if (cls == QLatin1String("TfrxShapeView"))
        return ReportObject::Shape;
    if (cls == QLatin1String("TfrxLineView"))
        return ReportObject::Line;
    if (cls == QLatin1String("TfrxPictureView"))
        return ReportObject::Picture;
    return ReportObject::Other;
}

// The pair has to go first: replacing the lone '\r' before it would turn one "\r\n" into two line
// breaks.
QString normalizeText(QString s)
{
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

// What the XML reader would pay for beyond the file's size, checked on the bytes before it reads
// them: an element with too many attributes, and entities referenced so often that the template
// would grow past its limit. Comments, CDATA and processing instructions are skipped; the markup
// of a declaration only counts for its entities.
class MarkupCheck
{
public:
    explicit MarkupCheck(const QByteArray &d) : m_d(d) {}
    bool run(QString *error);

private:
    // Gives the position just past the end mark, or the end of the data when the mark is missing,
    // so an unterminated comment simply ends the scan and the XML reader reports it.
    qsizetype skipTo(qsizetype from, const char *end) const
    {
        const qsizetype at = m_d.indexOf(end, from);
        return at < 0 ? m_d.size() : at + qsizetype(qstrlen(end));
    }
    bool at(qsizetype i, const char *what) const
    {
        // The length is tested before the bytes are compared, so a mark cut off at the end of the
        // data is never read past.
        const qsizetype n = qsizetype(qstrlen(what));
        return i + n <= m_d.size() && std::memcmp(m_d.constData() + i, what, size_t(n)) == 0;
    }
    // The ';' that ends a reference starting at '&' (a name is short), or -1.
    qsizetype referenceEnd(qsizetype amp, qsizetype end) const
    {
        // The search stops 255 bytes after the '&', so a stray '&' in a long text does not cost a
        // scan of the rest of the file each time.
        for (qsizetype k = amp + 1; k < end && k < amp + 256; ++k)
            if (m_d.at(k) == ';')
                return k;
        return -1;
    }
    qint64 reference(qsizetype amp, qsizetype semi)
    {
        // The name lies between '&' and ';': for "&abc;" with amp at 10, semi is 14 and mid(11, 3)
        // gives "abc".
        return expandedSize(m_d.mid(amp + 1, semi - amp - 1), 0);
    }
    qsizetype skipDeclaration(qsizetype from);
    void declareEntity(qsizetype from, qsizetype to);
    qint64 expandedSize(const QByteArray &name, int depth);
    int lineAt(qsizetype pos) const { return int(m_d.left(pos).count('\n')) + 1; }

    // Held by reference: the bytes must outlive the check, which they do in read(), where it is a
    // temporary used within one statement.
    const QByteArray &m_d;
    QHash<QByteArray, QByteArray> m_entities;   // name -> replacement text as written
    // Keeps finished sizes, so an entity referenced a thousand times is expanded once and then
    // only looked up.
    QHash<QByteArray, qint64> m_sizes;          // name -> characters once expanded
};

// A <!...> declaration up to its '>', with the internal subset of a DOCTYPE and its quoted values.
qsizetype MarkupCheck::skipDeclaration(qsizetype i)
{
    // Counts the '[' still open: a '>' inside the internal subset ends an inner declaration, not
    // the DOCTYPE, so only one met outside brackets returns.
    int brackets = 0;
    while (i < m_d.size()) {
        const char c = m_d.at(i);
        // A quoted value is jumped over whole, since it may hold '>' or brackets that would
        // otherwise end the declaration early.
        if (c == '"' || c == '\'') {
            const qsizetype end = m_d.indexOf(c, i + 1);
            i = end < 0 ? m_d.size() : end + 1;
            continue;
        }
        // Comments come before the entity test, so an <!ENTITY written inside a comment is not
        // declared.
        if (brackets > 0 && at(i, "<!--")) {
            i = skipTo(i + 4, "-->");
            continue;
        }
        if (brackets > 0 && at(i, "<!ENTITY")) {
            // Starts after "<!", so the recursion works on the inner declaration with its own
            // bracket count and returns just past its '>'. declareEntity() relies on that end
            // position.
            const qsizetype end = skipDeclaration(i + 2);
            declareEntity(i, end);
            i = end;
            continue;
        }
        if (c == '[')
            ++brackets;
        else if (c == ']')
            --brackets;
        else if (c == '>' && brackets <= 0)
            return i + 1;
        ++i;
    }
    return i;
}

// <!ENTITY name "value">; parameter entities (%) are not expanded in content and stay out.
void MarkupCheck::declareEntity(qsizetype from, qsizetype to)
{
    // Drops the 8 bytes of "<!ENTITY" and the closing '>', hence 9 in all. For <!ENTITY a "xy">
    // what remains after trimming is: a "xy".
    const QByteArray decl = m_d.mid(from + 8, to - from - 9).trimmed();
    if (decl.startsWith('%'))
        return;
    qsizetype n = 0;
    while (n < decl.size() && !QChar::isSpace(uchar(decl.at(n))))
        ++n;
    const QByteArray name = decl.left(n);
    const QByteArray rest = decl.mid(n).trimmed();
    if (rest.isEmpty() || (rest.at(0) != '"' && rest.at(0) != '\''))
        return;   // external entities are not read
    // The value ends at the same kind of quote that opened it, so the other kind may stand inside.
    // With no closing quote the rest is taken.
    const qsizetype close = rest.indexOf(rest.at(0), 1);
    // The first declaration of a name is the binding one in XML; letting a later one replace it
    // would measure a different text than the reader expands.
    if (!m_entities.contains(name))
        m_entities.insert(name, rest.mid(1, close < 0 ? -1 : close - 1));
}

// The characters an entity gives: its text with the entities it names expanded (at most one past
// the limit, so that neither a chain nor a loop of entities costs more than counting).
qint64 MarkupCheck::expandedSize(const QByteArray &name, int depth)
{
    static const QList<QByteArray> predefined = {"amp", "lt", "gt", "quot", "apos"};
    // Character references such as &#65; and the five built-in names give one character each, and
    // are answered before the declared entities are searched.
    if (name.startsWith('#') || predefined.contains(name))
        return 1;
    // For example, with a = "xx" and b = "&a;&a;", b costs 2 + 2 = 4; the second &a; comes from
    // this cache.
    const auto known = m_sizes.constFind(name);
    if (known != m_sizes.constEnd())
        return *known;
    const auto it = m_entities.constFind(name);
    if (it == m_entities.constEnd())
        return 0;   // undeclared: the XML reader refuses it
    const qint64 past = limits::kMaxExpandedTemplateChars + 1;
    // Entities that name each other in a circle never reach a stored size, so the depth stops
    // them. The result is past the limit, which also ends the loops of the callers on the way
    // back.
    if (depth > 64)
        return past;
    const QByteArray &text = *it;
    qint64 size = 0;
    // Stops as soon as the size passes the limit; the rest of the text could not change the
    // verdict.
    for (qsizetype i = 0; i < text.size() && size < past; ++i) {
        qsizetype semi = -1;
        // The '&' test is in the loop's condition, so for an ordinary character the loop does not
        // run and semi stays -1. The same 255-byte reach applies as in referenceEnd().
        for (qsizetype k = i + 1; text.at(i) == '&' && k < text.size() && k < i + 256; ++k)
            if (text.at(k) == ';') {
                semi = k;
                break;
            }
        // An ordinary character, or an '&' without its ';', counts as itself.
        if (semi < 0) {
            ++size;
            continue;
        }
        size += expandedSize(text.mid(i + 1, semi - i - 1), depth + 1);
        // Resumes on the ';', and the loop's own ++i steps past it.
        i = semi;
    }
    // Capped before it is stored, so sums of cached sizes grow by at most one capped size per
    // reference and cannot overflow.
    size = qMin(size, past);
    m_sizes.insert(name, size);
    return size;
}

// One pass from front to back. Entities are known by the time content refers to them, because the
// DOCTYPE stands before the root element. True means only that the limits hold; whether the XML is
// well formed is left to the reader.
bool MarkupCheck::run(QString *error)
{
    qint64 expanded = 0;
    // Captures expanded by reference, so each call tests the current total. The line is counted
    // only on failure, since lineAt() goes through all the bytes before the position.
    const auto tooMuch = [&](qsizetype pos) {
        if (expanded <= limits::kMaxExpandedTemplateChars)
            return false;
        *error = QStringLiteral("template entities expand beyond %1 MB (line %2)")
                     .arg(limits::kMaxExpandedTemplateChars / (1024 * 1024)).arg(lineAt(pos));
        return true;
    };
    qsizetype i = 0;
    while (i < m_d.size()) {
        const char c = m_d.at(i);
        // With no declared entities nothing can grow, so references are then not even looked at.
        if (c == '&' && !m_entities.isEmpty()) {
            const qsizetype semi = referenceEnd(i, m_d.size());
            if (semi > i) {
                expanded += reference(i, semi);
                if (tooMuch(i))
                    return false;
                i = semi + 1;
                continue;
            }
        }
        if (c != '<') {
            ++i;
            continue;
        }
        if (at(i, "<!--")) {
            i = skipTo(i + 4, "-->");
        } else if (at(i, "<![CDATA[")) {
            // A '<' or '&' in a CDATA section is plain text, so jumping over it avoids counting
            // references that are never expanded.
            i = skipTo(i + 9, "]]>");
        } else if (at(i, "<?")) {
            i = skipTo(i + 2, "?>");
        } else if (at(i, "<!")) {
            i = skipDeclaration(i + 2);
        } else {
            // a tag: its attributes are its '=' outside quoted values
            const qsizetype start = i;
            int attributes = 0;
            // The '>' of the tag is searched for outside quotes only, as a value may contain one:
            // a="x>y" is still a single attribute.
            for (++i; i < m_d.size() && m_d.at(i) != '>'; ++i) {
                const char t = m_d.at(i);
                if (t == '"' || t == '\'') {
                    const qsizetype end = m_d.indexOf(t, i + 1);
                    if (end < 0)
                        return true;   // unterminated: the XML reader says where
                    // references in attribute values expand as well
                    for (qsizetype a = i + 1; a < end && !m_entities.isEmpty(); ++a) {
                        const qsizetype semi = m_d.at(a) == '&' ? referenceEnd(a, end) : -1;
                        if (semi > a) {
                            expanded += reference(a, semi);
                            // Moves to the ';', so the name just measured is not scanned again.
                            a = semi;
                        }
                    }
                    // Puts i on the closing quote; the loop's ++i then leaves the value.
                    i = end;
                } else if (t == '=' && ++attributes > limits::kMaxAttributes) {
                    *error = QStringLiteral("an element at line %1 has more than %2 attributes")
                                 .arg(lineAt(start)).arg(limits::kMaxAttributes);
                    return false;
                }
            }
            // Tested once per tag, so the message gives the line where the tag starts rather than
            // that of the attribute.
            if (tooMuch(start))
                return false;
            ++i;
        }
    }
    return true;
}

} // namespace

// Reads in one forward pass: read() handles the root, readPage() a page, readBand() a band and
// readObject() an object. Each of the last three is entered on a start element and leaves the
// reader on the matching end element, which its caller's loop needs to find the next sibling.
// Results go straight into the Report, so a failed read leaves it partly filled until
// loadFromData() clears it.
class TemplateReader
{
public:
    TemplateReader(Report &report) : m_report(report) {}
    bool read(const QByteArray &data, QString *error);

private:
    void readPage(QXmlStreamReader &xml);
    std::unique_ptr<ReportObject> readBand(QXmlStreamReader &xml, BandType type);
    std::unique_ptr<ReportObject> readObject(QXmlStreamReader &xml, ReportObject::Kind kind);
    void common(ReportObject &o, const QXmlStreamAttributes &a);
    void loadPicture(ReportObject &o);
    void registerName(ReportObject *o);
    Report &m_report;
};

// The map holds plain pointers to objects owned by their band. They stay valid when the unique_ptr
// is moved into its parent, since the object itself does not move.
void TemplateReader::registerName(ReportObject *o)
{
    if (o->name().isEmpty())
        return;
    const QString key = o->name().toLower();
    // The first object with a name keeps it, regardless of case: with "Memo1" and then "MEMO1",
    // the key "memo1" leads to the first.
    if (!m_report.m_byName.contains(key))
        m_report.m_byName.insert(key, o);
}

// Attributes that bands and objects share. A missing position or size reads as 0, and a missing
// Visible as true.
void TemplateReader::common(ReportObject &o, const QXmlStreamAttributes &a)
{
    o.m_name = a.value(QLatin1String("Name")).toString();
    o.left = toCoordinate(a.value(QLatin1String("Left")).toString());
    o.top = toCoordinate(a.value(QLatin1String("Top")).toString());
    o.width = toCoordinate(a.value(QLatin1String("Width")).toString());
    o.height = toCoordinate(a.value(QLatin1String("Height")).toString());
    o.m_visible = toBool(a.value(QLatin1String("Visible")).toString(), true);
    o.dataSetName = a.value(QLatin1String("DataSetName")).toString();
    // DataSet is only the fallback: when both attributes are written, DataSetName wins.
    if (o.dataSetName.isEmpty())
        o.dataSetName = a.value(QLatin1String("DataSet")).toString();
}

bool TemplateReader::read(const QByteArray &data, QString *error)
{
    QString markupError;
    // Must run before the reader gets the data, as the limits are meant to stop the expansion
    // before it is paid for.
    if (!MarkupCheck(data).run(&markupError)) {
        if (error)
            *error = markupError;
        return false;
    }
    QXmlStreamReader xml(data);
    bool sawRoot = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        // The first start element has to be the root. It is consumed by the continue, so the start
        // elements met after it are its direct children.
        if (!sawRoot) {
            if (xml.name() != QLatin1String("TfrxReport")) {
                if (error)
                    *error = QStringLiteral("not a report template (root element %1)").arg(xml.name());
                return false;
            }
            sawRoot = true;
            const QXmlStreamAttributes a = xml.attributes();
            const int copies = a.value(QLatin1String("PrintOptions.Copies")).toInt();
            // A missing or unreadable count parses as 0 and leaves the report's own default.
            if (copies > 0)
                m_report.setCopies(copies);
            // Set only when written, so an absent attribute keeps the report's default; a written
            // but unreadable value gives true.
            if (a.hasAttribute(QLatin1String("PrintOptions.ShowDialog")))
                m_report.setShowPrintDialog(
                    toBool(a.value(QLatin1String("PrintOptions.ShowDialog")).toString(), true));
            m_report.setPrinterName(a.value(QLatin1String("PrintOptions.Printer")).toString());
            continue;
        }
        if (xml.name() == QLatin1String("TfrxReportPage"))
            readPage(xml);
        else
            xml.skipCurrentElement();   // Datasets, TfrxDataPage, variables, styles...
    }
    // Checked after the loop because atEnd() is also true after an error. It comes before the two
    // tests below, so a broken file is reported as malformed rather than as empty or without
    // pages.
    if (xml.hasError()) {
        if (error)
            *error = QStringLiteral("malformed template, line %1: %2").arg(xml.lineNumber())
                         .arg(xml.errorString());
        return false;
    }
    if (!sawRoot) {
        if (error)
            *error = QStringLiteral("empty template");
        return false;
    }
    if (m_report.m_pages.empty()) {
        if (error)
            *error = QStringLiteral("the template has no report page");
        return false;
    }
    return true;
}

void TemplateReader::readPage(QXmlStreamReader &xml)
{
    ReportPage page;
    const QXmlStreamAttributes a = xml.attributes();
    page.name = a.value(QLatin1String("Name")).toString();
    page.paperWidth = toDouble(a.value(QLatin1String("PaperWidth")).toString(), 210);
    page.paperHeight = toDouble(a.value(QLatin1String("PaperHeight")).toString(), 297);
    page.landscape = a.value(QLatin1String("Orientation")) == QLatin1String("poLandscape");
    // The paper is written as laid out; an older file may give portrait sizes with landscape.
    if (page.landscape && page.paperWidth < page.paperHeight)
        std::swap(page.paperWidth, page.paperHeight);
    // Done after the swap and before the margins, which are limited by the final paper size.
    page.paperWidth = std::clamp(page.paperWidth, limits::kMinPaperMm, limits::kMaxPaperMm);
    page.paperHeight = std::clamp(page.paperHeight, limits::kMinPaperMm, limits::kMaxPaperMm);
    // A missing margin is 10 mm and a negative one 0. None can exceed the paper's side: on paper
    // 210 mm wide, a left margin of 500 becomes 210.
    const auto margin = [&](const char *name, double paper) {
        return std::clamp(toDouble(a.value(QLatin1String(name)).toString(), 10), 0.0, paper);
    };
    page.leftMargin = margin("LeftMargin", page.paperWidth);
    page.rightMargin = margin("RightMargin", page.paperWidth);
    page.topMargin = margin("TopMargin", page.paperHeight);
    page.bottomMargin = margin("BottomMargin", page.paperHeight);
    page.visible = toBool(a.value(QLatin1String("Visible")).toString(), true);
    while (xml.readNextStartElement()) {
        const BandType type = bandTypeOf(xml.name().toString());
        if (type == BandType::None) {
            xml.skipCurrentElement();
            continue;
        }
        // readBand() has consumed the whole band on return, so the loop goes on with the next one.
        // Bands keep the order of the file.
        page.bands.push_back(readBand(xml, type));
    }
    m_report.m_pages.push_back(std::move(page));
}

std::unique_ptr<ReportObject> TemplateReader::readBand(QXmlStreamReader &xml, BandType type)
{
    auto band = std::make_unique<ReportObject>();
    band->m_kind = ReportObject::Band;
    band->m_className = xml.name().toString();
    band->bandType = type;
    const QXmlStreamAttributes a = xml.attributes();
    common(*band, a);
    band->condition = a.value(QLatin1String("Condition")).toString();
    band->startNewPage = toBool(a.value(QLatin1String("StartNewPage")).toString(), false);
    // Missing or unreadable gives 0.
    band->rowCount = a.value(QLatin1String("RowCount")).toInt();
    // Registered before the children are read, so a band wins its name over an object inside it.
    registerName(band.get());
    while (xml.readNextStartElement()) {
        const ReportObject::Kind kind = objectKindOf(xml.name().toString());
        // Band classes are Other here too, so a band nested in a band is skipped with its
        // contents.
        if (kind == ReportObject::Other) {
            xml.skipCurrentElement();
            continue;
        }
        band->children.push_back(readObject(xml, kind));
    }
    return band;
}

std::unique_ptr<ReportObject> TemplateReader::readObject(QXmlStreamReader &xml, ReportObject::Kind kind)
{
    auto o = std::make_unique<ReportObject>();
    o->m_kind = kind;
    o->m_className = xml.name().toString();
    const QXmlStreamAttributes a = xml.attributes();
    common(*o, a);
    // A missing attribute gives an empty string; has() tells it from one written empty, which
    // matters where the default must survive.
    const auto str = [&](const char *n) { return a.value(QLatin1String(n)).toString(); };
    const auto has = [&](const char *n) { return a.hasAttribute(QLatin1String(n)); };

    o->m_text = normalizeText(str("Text"));
    o->dataField = str("DataField");
    if (has("Font.Name"))
        o->fontName = str("Font.Name");
    // The height may be negative in the file, so its size alone is used: -13 gives 13. Font.Size
    // is in points and turned into 96 dpi pixels: 10 gives 10 * 96 / 72 = 13.33. The height wins
    // when both are written.
    if (has("Font.Height"))
        o->fontHeight = qAbs(toDouble(str("Font.Height"), -13));
    else if (has("Font.Size"))
        o->fontHeight = toDouble(str("Font.Size"), 10) * 96.0 / 72.0;
    // Catches a height or size of zero or below before the upper limit is applied.
    if (o->fontHeight <= 0)
        o->fontHeight = 13;
    o->fontHeight = qMin(o->fontHeight, limits::kMaxFontHeight);
    o->fontStyle = toFontStyle(str("Font.Style"));
    if (has("Font.Color"))
        o->fontColor = toColor(str("Font.Color"), Qt::black);
    // A font colour of "none" would be an invalid QColor, so text falls back to black. The fill
    // colour has no such step: there, invalid stays as it is.
    if (!o->fontColor.isValid())
        o->fontColor = Qt::black;
    o->frameTyp = toFrameTyp(str("Frame.Typ"));
    o->frameWidth = std::clamp(toDouble(str("Frame.Width"), 1), 0.0, 100.0);
    if (has("Frame.Color"))
        o->frameColor = toColor(str("Frame.Color"), Qt::black);
    if (has("Color"))
        o->fillColor = toColor(str("Color"), QColor());
    // Read after Color, so it wins when both are written.
    if (has("Fill.BackColor"))
        o->fillColor = toColor(str("Fill.BackColor"), QColor());
    o->wordWrap = toBool(str("WordWrap"), true);
    // Brings any angle into 0..359: -90 gives -90 + 360 = 270, and 450 gives 90. The inner % keeps
    // the addition from overflowing.
    o->rotation = ((str("Rotation").toInt() % 360) + 360) % 360;

    const QString kindStr = str("DisplayFormat.Kind");
    if (kindStr == QLatin1String("fkNumeric"))
        o->formatKind = ReportObject::FormatNumeric;
    else if (kindStr == QLatin1String("fkDateTime"))
        o->formatKind = ReportObject::FormatDateTime;
    else if (kindStr == QLatin1String("fkBoolean"))
        o->formatKind = ReportObject::FormatBoolean;
    o->formatStr = str("DisplayFormat.FormatStr");
    o->decimalSeparator = str("DisplayFormat.DecimalSeparator");
    o->thousandSeparator = str("DisplayFormat.ThousandSeparator");
    // An absent separator is chosen to differ from the decimal one: "," for decimals gives "." for
    // thousands. One written empty stays empty, meaning no grouping mark. This runs before the
    // decimal default is filled in; with neither given, the result is "," and ".".
    if (!has("DisplayFormat.ThousandSeparator"))
        o->thousandSeparator = o->decimalSeparator == QLatin1String(",") ? QStringLiteral(".")
                                                                          : QStringLiteral(",");
    if (o->decimalSeparator.isEmpty())
        o->decimalSeparator = QStringLiteral(".");

    const QString h = str("HAlign");
    // 0 is left, 1 centre, 2 right and 3 block; an unknown or missing value is left.
    o->hAlign = h == QLatin1String("haCenter") ? 1 : h == QLatin1String("haRight") ? 2
              : h == QLatin1String("haBlock") ? 3 : 0;
    const QString v = str("VAlign");
    o->vAlign = v == QLatin1String("vaCenter") ? 1 : v == QLatin1String("vaBottom") ? 2 : 0;

    if (kind == ReportObject::BarCode) {
        if (has("BarType"))
            o->barType = str("BarType");
        o->m_expression = str("Expression");
        // Without an expression of its own the barcode is bound to its field: data set Items and
        // field Code give <Items."Code">. Both names are needed.
        if (o->m_expression.isEmpty() && !o->dataField.isEmpty() && !o->dataSetName.isEmpty())
            o->m_expression = QStringLiteral("<%1.\"%2\">").arg(o->dataSetName, o->dataField);
        o->showText = toBool(str("ShowText"), true);
        o->zoom = toDouble(str("Zoom"), 1);
        // Zero and negative zooms become 1, while a missing or unreadable one already is 1; the
        // upper limit follows.
        if (o->zoom <= 0)
            o->zoom = 1;
        o->zoom = qMin(o->zoom, limits::kMaxZoom);
        // A barcode without a font size uses 12 instead of the general default.
        if (!has("Font.Height") && !has("Font.Size"))
            o->fontHeight = 12;
    } else if (kind == ReportObject::Shape) {
        const QString s = str("Shape");
        o->shape = s == QLatin1String("skRoundRectangle") ? 1 : s == QLatin1String("skEllipse") ? 2
                 : s == QLatin1String("skTriangle") ? 3 : s == QLatin1String("skDiamond") ? 4 : 0;
    } else if (kind == ReportObject::Line) {
        o->diagonal = toBool(str("Diagonal"), false);
    } else if (kind == ReportObject::Picture) {
        o->fileLink = str("FileLink");
        loadPicture(*o);
    }
    xml.skipCurrentElement();   // sub-elements (formats, highlights, PropData...) are not used
    registerName(o.get());
    return o;
}

// Pictures come only from the template's own folder: a relative path that stays inside it.
void TemplateReader::loadPicture(ReportObject &o)
{
    QString link = o.fileLink.trimmed();
    if (link.isEmpty())
        return;
    // Done first, so the tests below see one kind of separator and "..\x.png" is split like
    // "../x.png".
    link.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool absolute = link.startsWith(QLatin1Char('/'))
                          || (link.size() > 1 && link.at(1) == QLatin1Char(':'))
                          || link.contains(QLatin1String("://"));
    const QStringList parts = link.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // A link with '[' is refused as well, and so is any link when the report was loaded without a
    // base folder. A refusal only adds a warning; the template still loads.
    if (absolute || parts.contains(QLatin1String("..")) || link.contains(QLatin1Char('['))
        || m_report.m_baseDir.isEmpty()) {
        m_report.m_loadWarnings << QStringLiteral("picture %1 refused: outside the template folder")
                                   .arg(o.fileLink);
        return;
    }
    const QString base = QFileInfo(m_report.m_baseDir).canonicalFilePath();
    const QFileInfo target(QDir(base).filePath(link));
    const QString canonical = target.canonicalFilePath();
    // Canonical paths have symbolic links resolved, so a link inside the folder that leads out of
    // it fails the prefix test. The added '/' matters: without it "/data/rep2/a.png" would pass
    // for the folder "/data/rep". A missing file has an empty canonical path.
    if (base.isEmpty() || canonical.isEmpty() || !canonical.startsWith(base + QLatin1Char('/'))
        || !target.isFile()) {
        m_report.m_loadWarnings << QStringLiteral("picture %1 refused or missing").arg(o.fileLink);
        return;
    }
    QImageReader reader(canonical);
    o.picture = reader.read();
    if (o.picture.isNull())
        m_report.m_loadWarnings << QStringLiteral("picture %1: %2").arg(o.fileLink, reader.errorString());
}

void ReportObject::setText(const QString &text)
{
    // A barcode draws on its expression, so its new text goes there and m_text stays as read.
    if (m_kind == BarCode)
        m_expression = text;
    else
        m_text = text;
}

bool Report::load(const QString &path, QString *error)
{
    // Done before the file is read, so a failed load leaves an empty report, not the previous one.
    clear();
    QByteArray data;
    QString why;
    const QString name = QDir::toNativeSeparators(path);
    QString message;
    switch (readRegularFile(path, kMaxTemplateBytes, &data, &why)) {
    case FileRead::Ok: break;
    case FileRead::Missing: message = QStringLiteral("template %1 does not exist").arg(name); break;
    case FileRead::NotAFile: message = QStringLiteral("template %1 is not a file").arg(name); break;
    case FileRead::TooLarge: message = QStringLiteral("template %1 is too large").arg(name); break;
    case FileRead::Unreadable: message = QStringLiteral("cannot read %1: %2").arg(name, why); break;
    }
    // The message doubles as the failure flag: only FileRead::Ok leaves it empty.
    if (!message.isEmpty()) {
        if (error)
            *error = message;
        return false;
    }
    if (!loadFromData(data, QFileInfo(path).absolutePath(), error))
        return false;
    // Set last because loadFromData() clears the report again. exportPdf() uses it to refuse
    // writing over the template.
    m_fileName = path;
    return true;
}

bool Report::loadFromData(const QByteArray &xml, const QString &baseDir, QString *error)
{
    clear();
    // Repeats the limit for callers that bring their own bytes and do not come through load().
    if (xml.size() > kMaxTemplateBytes) {
        if (error)
            *error = QStringLiteral("template is too large");
        return false;
    }
    // Must be set before reading starts, since loadPicture() resolves links against it during the
    // pass.
    m_baseDir = baseDir;
    TemplateReader reader(*this);
    if (!reader.read(xml, error)) {
        // Drops the pages and names read before the error, so that a half-read template cannot be
        // prepared.
        clear();
        return false;
    }
    m_warnings = m_loadWarnings;
    return true;
}

} // namespace reports
