/*
 * Traces a typed number through the plant in both directions. trace asks find which records the
 * number could mean and builds one tree per hit: a case leads back to its batch and bales, a batch
 * shows both sides, a bale or a grower leads on to batches and their cases. The tree methods share
 * the node makers and sections below and the cached statements in m_q, where asking for a name
 * again closes the earlier rows of that statement. flatten and printedRows turn the finished trees
 * into levelled lines.
 */
#include "TraceRules.h"

#include "BatchRules.h"
#include "CaseRules.h"
#include "ProcessingCodes.h"
#include "dataset/numberformat.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <map>
#include <optional>

using dbaccess::Query;
using dbaccess::Value;

namespace trace {

// The laboratory's records, their items and the oven tests of a grade list over the days its cases
// were made (DATUM is a date in both tables).
const char *const kLabItemsSql
    = "select m.IDPROCESA, m.PARAMETAR1, pm.NAZIV, m.KOLICINA, m.PROCENAT from OD_LAB_MERENJA m "
      "join OD_PROCESSING p on p.ID = m.IDPROCESA "
      "left join OD_PARAMETRI_MER pm on pm.ID = m.PARAMETAR1 "
      "where p.IDLIST = cast(:list as varchar(10)) and p.DATUM between :od and :do "
      "and coalesce(p.STATUS, 'N') <> 'D' order by m.IDPROCESA, m.ID";
// A null STATUS counts as live, since coalesce turns it into 'N'. The left join keeps a record
// whose transaction type has no text.
const char *const kLabRecordsSql
    = "select p.ID, p.DATUM, p.VREME, t.OPIS, p.IDSMENE, p.MESTO_UZORKA, p.VRSTA_TRANSAKCIJE, "
      "p.VLAGA, p.TEMPERATURA, p.NICOTIN, p.SUGAR, p.KOLICINA, p.BATCH_NO, p.CASE_NO "
      "from OD_PROCESSING p left join OD_TRANSAKCIJE t on t.ID = p.VRSTA_TRANSAKCIJE "
      "where p.IDLIST = cast(:list as varchar(10)) and p.DATUM between :od and :do "
      "and coalesce(p.STATUS, 'N') <> 'D' order by p.DATUM, p.VREME, p.ID";
// Oven tests name the grade by its LIST text, while the two laboratory statements take the OD_LIST
// key, so addLab binds g.list here and g.id there.
const char *const kOvenTestsSql
    = "select s.ID, h.DATUM, s.BROJ_TACNE, s.BROJ_KUTIJE, s.VLAGA_H, s.VLAGA_M, s.VLAGA_TARGET, s.UCL, "
      "s.LCL, s.IDSMENE, vm.NAZIV from OD_HEARSON h join OD_HEARSON_STAVKE s on s.IDZ = h.ID "
      "left join OD_VRSTA_MERENJA vm on vm.ID = h.ID_VRSTE_MER "
      "where h.DATUM between :od and :do and s.GRADE = cast(:grade as varchar(20)) "
      "order by h.DATUM, h.ID, s.BROJ_TACNE, s.ID";

QStringList periodStatements()
{
    return {kLabItemsSql, kLabRecordsSql, kOvenTestsSql};
}

QString kgText(double kg)
{
    return dataset::formatNumberMask(kg, kKgMask, dataset::plantNumberStyle());
}

// A null reads as "-", so a value that was not measured stays apart from a measured zero.
QString valueText(const Value &v)
{
    return v.isNull() ? QStringLiteral("-")
                      : dataset::formatNumberMask(v.toDouble(), kValueMask, dataset::plantNumberStyle());
}

namespace {

QString dateText(const Value &v)
{
    return v.isNull() ? QString() : v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
}

QString timeText(const Value &v)
{
    return v.isNull() ? QString() : v.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// "blend %1" with the value, or nothing for a null value.
QString opt(const char *pattern, const Value &v)
{
    return v.isNull() ? QString() : QString::fromUtf8(pattern).arg(v.toString());
}

// Parts joined by " | ", empty ones left out.
QString joined(const QStringList &parts)
{
    // Text made of blanks counts as empty too: "A", "  " and " B " become "A | B".
    QStringList out;
    for (const QString &p : parts)
        if (!p.trimmed().isEmpty())
            out << p.trimmed();
    return out.join(QStringLiteral(" | "));
}

// A section starts with count 0 rather than a negative one, so flattenInto shows the number even
// when nothing is added to it.
Node section(const QString &title)
{
    Node n;
    n.kind = NodeKind::Section;
    n.text = title;
    n.count = 0;
    return n;
}

// Accepts 0 up to the largest int and gives nothing for other text: "0123" becomes 123, while
// "12A" and "2147483648" are refused, so find skips the lookups that compare with a number.
std::optional<qint64> wholeNumber(const QString &text)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < 0 || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return v;
}

// Walks depth first, a parent ahead of its children and the start node included. The pointers lead
// into the tree itself and hold as long as it is neither changed nor destroyed.
void collect(const Node &n, NodeKind k, std::vector<const Node *> &out)
{
    if (n.kind == k)
        out.push_back(&n);
    for (const Node &c : n.children)
        collect(c, k, out);
}

// Writes the node, then its children one level deeper, so the rows come out in reading order. A
// negative maxLevel means no limit; 0 gives the roots alone, 1 the roots and their direct
// children.
void flattenInto(const Node &n, int level, int maxLevel, std::vector<FlatRow> &out)
{
    FlatRow r;
    r.level = level;
    r.text = n.text;
    // A negative count is the sign for "no count", so the row keeps its default instead of showing
    // a number.
    if (n.count >= 0)
        r.count = n.count;
    if (n.hasWeight)
        r.weight = n.weight;
    r.note = n.note;
    out.push_back(r);
    if (maxLevel >= 0 && level >= maxLevel)
        return;
    for (const Node &c : n.children)
        flattenInto(c, level + 1, maxLevel, out);
}

} // namespace

const Node *Node::child(NodeKind k) const
{
    for (const Node &c : children)
        if (c.kind == k)
            return &c;
    return nullptr;
}

// Matches the start of the title because addLab appends the grade to it: "Laboratorija" finds
// "Laboratorija: ...", and with several grades the first of them. nullptr when no direct child
// fits.
const Node *Node::section(const QString &title) const
{
    for (const Node &c : children)
        if (c.kind == NodeKind::Section && c.text.startsWith(title))
            return &c;
    return nullptr;
}

std::vector<const Node *> Node::all(NodeKind k) const
{
    std::vector<const Node *> out;
    collect(*this, k, out);
    return out;
}

QString notFoundText(const QString &number)
{
    return QStringLiteral("Broj %1 nije pronađen.").arg(number);
}

QString reportTitle()
{
    return QStringLiteral("Izveštaj o sledljivosti");
}

std::vector<FlatRow> flatten(const TraceResult &r, int maxLevel)
{
    std::vector<FlatRow> out;
    for (const Node &root : r.roots)
        flattenInto(root, 0, maxLevel, out);
    return out;
}

QString indented(const FlatRow &row)
{
    return QString(row.level * 4, QLatin1Char(' ')) + row.text;
}

std::vector<FlatRow> printedRows(const TraceResult &r, int maxLevel, int maxRows)
{
    std::vector<FlatRow> rows = flatten(r, maxLevel);
    const int all = int(rows.size());
    if (all <= maxRows)
        return rows;
    // The last place goes to the note: with 120 rows and maxRows 50, 49 stay and the note reports
    // 120 - 49 = 71 left out. The floor of 0 keeps a negative size from becoming a huge size_t.
    rows.resize(size_t(std::max(0, maxRows - 1)));
    FlatRow more;
    more.text = QStringLiteral("... još %1 redova: ceo pregled u izvozu").arg(all - int(rows.size()));
    rows.push_back(more);
    return rows;
}

// Every statement of a lookup, prepared at its first use and run again with new parameters.
struct TraceRules::Statements
{
    explicit Statements(dbaccess::Connection &c) : con(c) {}
    dbaccess::Connection &con;
    std::map<QString, std::unique_ptr<Query>> byName;

    // The SQL counts at the first call for a name and is ignored afterwards, so each name must
    // stand for one text. Inserting into a std::map does not move its other entries, so references
    // to differently named statements can be held side by side, as find does.
    Query &q(const char *name, const char *sql)
    {
        auto &slot = byName[QString::fromLatin1(name)];
        if (!slot)
            slot = std::make_unique<Query>(con, QString::fromUtf8(sql));
        // Ends the previous run before new parameters are set. Rows still being read under the
        // same name are lost here, so a reading loop must not call something that asks for its own
        // name again.
        slot->close();
        return *slot;
    }
};

// A copy of the batch row, which leaves the statement free for the next batch. Nulls are kept,
// since batchNode decides by them which parts to show.
struct TraceRules::BatchHead
{
    bool found = false;
    qint64 id = 0;
    Value brojBatcha, batchNo, status, statusOpis, datumObrade, datumOd, receptura, oznakaBlenda;
};

// The statement cache holds a reference to con, so the connection must outlive this object.
TraceRules::TraceRules(dbaccess::Connection &con) : m_con(con), m_q(std::make_unique<Statements>(con)) {}

// Defaulted here because unique_ptr needs the full Statements type to destroy it, and that type is
// defined in this source.
TraceRules::~TraceRules() = default;

// Collects the meanings of the number, one lookup per kind, without stopping at the first hit:
// 1234 can be a case, a batch and a grower at once. The order of the lookups becomes the order of
// the roots in trace. Numeric columns are asked when the text is a whole number. An empty vector
// means that nothing matched, or that the input was empty or too long.
std::vector<Found> TraceRules::find(const QString &typed)
{
    std::vector<Found> out;
    const QString t = typed.trimmed();
    // Nothing the numbers are kept in is longer than 20 characters.
    if (t.isEmpty() || t.size() > 20)
        return out;
    const std::optional<qint64> n = wholeNumber(t);
    // Text parameters are cast to the widest of those columns, so that any text up to it compares.
    {
        Query &q = m_q->q("caseInt", "select ID from OD_OBRADA_GP where INT_BARKOD = cast(:t as varchar(20)) "
                                     "order by ID");
        q.setParam("t", t);
        q.open();
        while (q.next())
            out.push_back({Match::CaseIntBarkod, q.value(0).toInt64(), {}});
    }
    if (n) {
        Query &q = m_q->q("caseBarkod", "select ID from OD_OBRADA_GP where BARKOD = :n order by ID");
        q.setParam("n", Value(qint64(*n)));
        q.open();
        while (q.next())
            out.push_back({Match::CaseBarkod, q.value(0).toInt64(), {}});
        Query &c = m_q->q("caseNo", "select ID from OD_OBRADA_GP where CASE_NO = :n order by ID");
        c.setParam("n", Value(qint64(*n)));
        c.open();
        while (c.next()) {
            const qint64 id = c.value(0).toInt64();
            // A case already found by a barcode is not listed again under its Case No. At this
            // point out holds case hits alone, so comparing ids is enough; after the batch lookup,
            // ids of two tables would mix.
            const bool seen = std::any_of(out.begin(), out.end(), [&](const Found &f) { return f.id == id; });
            if (!seen)
                out.push_back({Match::CaseNo, id, {}});
        }
    }
    {
        // The warehouse and document codes narrow MG_ZG to processing batches. Ids are gathered
        // first because BATCH_NO as text and BROJ_BATCHA as a number can name the same batch,
        // which should give one root.
        Query &q = m_q->q("batchNo",
            "select ID from MG_ZG where BATCH_NO = cast(:t as varchar(20)) and SIFRA_MAGACINA = :mg "
            "and SIFRA_DOKUMENTA = :doc order by ID");
        q.setParam("t", t);
        q.setParam("mg", SifraMagacinaObrade);
        q.setParam("doc", SifraDokumentaBatcha);
        q.open();
        std::vector<qint64> ids;
        while (q.next())
            ids.push_back(q.value(0).toInt64());
        if (n) {
            Query &b = m_q->q("batchBroj",
                "select ID from MG_ZG where BROJ_BATCHA = :n and SIFRA_MAGACINA = :mg "
                "and SIFRA_DOKUMENTA = :doc order by ID");
            b.setParam("n", Value(qint64(*n)));
            b.setParam("mg", SifraMagacinaObrade);
            b.setParam("doc", SifraDokumentaBatcha);
            b.open();
            while (b.next()) {
                const qint64 id = b.value(0).toInt64();
                if (std::find(ids.begin(), ids.end(), id) == ids.end())
                    ids.push_back(id);
            }
        }
        for (qint64 id : ids)
            out.push_back({Match::Batch, id, {}});
    }
    {
        // A case's warehouse row carries the case's internal barcode: that is the case, not a bale.
        Query &q = m_q->q("bale",
            "select first 1 ID from TBALA_MG where BARKOD = cast(:t as varchar(20)) "
            "and coalesce(TIP_PROIZVODA, 0) <> :kutija order by coalesce(OBRISANO, 0), ID");
        q.setParam("t", t);
        q.setParam("kutija", kTipProizvodaKutija);
        q.open();
        // The ordering puts a live row ahead of deleted ones. A barcode without a warehouse row
        // still counts as a bale if a batch item carries it; baleId then stays 0, and trace builds
        // the bale tree from the code, not from the id.
        qint64 baleId = 0;
        bool bale = false;
        if (q.next()) {
            bale = true;
            baleId = q.value(0).toInt64();
        } else {
            Query &s = m_q->q("baleItem",
                "select first 1 s.ID from MG_STAV s join MG_ZG z on z.ID = s.IDZG "
                "where s.BARKOD = cast(:t as varchar(20)) and z.SIFRA_MAGACINA = :mg "
                "and z.SIFRA_DOKUMENTA = :doc");
            s.setParam("t", t);
            s.setParam("mg", SifraMagacinaObrade);
            s.setParam("doc", SifraDokumentaBatcha);
            s.open();
            bale = s.next();
        }
        if (bale)
            out.push_back({Match::Bale, baleId, t});
    }
    if (n) {
        // Only growers whose bales are on record: every partner of the plant has a code.
        Query &q = m_q->q("grower",
            "select k.SIFRA_KOMITENTA from TBLKOMITENTI k where k.SIFRA_KOMITENTA = :n "
            "and exists (select 1 from TBALA_MG b where b.KOOPERANTID = k.SIFRA_KOMITENTA)");
        q.setParam("n", Value(qint64(*n)));
        q.open();
        if (q.next())
            out.push_back({Match::Grower, q.value(0).toInt64(), {}});
    }
    return out;
}

// An unknown number leaves roots empty. A case hit passes on its match kind, so that caseTree can
// say which column matched.
TraceResult TraceRules::trace(const QString &number)
{
    TraceResult r;
    r.number = number.trimmed();
    for (const Found &f : find(r.number)) {
        switch (f.match) {
        case Match::CaseBarkod:
        case Match::CaseNo:
        case Match::CaseIntBarkod: r.roots.push_back(caseTree(f.id, f.match)); break;
        case Match::Batch: r.roots.push_back(batchTree(f.id)); break;
        case Match::Bale: r.roots.push_back(baleTree(f.code)); break;
        case Match::Grower: r.roots.push_back(growerTree(f.id)); break;
        }
    }
    return r;
}

// Ends in a blank and without a where, because caseTree and casesSection each append their own
// condition. The column names are the ones caseNode reads.
static const char *const kCaseColumns =
    "select g.ID, g.BARKOD, g.CASE_NO, g.INT_BARKOD, g.GRADE, g.NETO, g.DATUM, g.DATUM_OBRADE, "
    "coalesce(g.DELETED, 0) as DELETED, g.IDZG, g.IDOZBLENDA, g.CROP from OD_OBRADA_GP g ";

Node TraceRules::caseNode(Query &q)
{
    Node n;
    n.kind = NodeKind::Case;
    n.id = q.value("ID").toInt64();
    n.code = q.value("INT_BARKOD").toString();
    n.deleted = q.value("DELETED").toInt() == 1;
    // A deleted case stays visible with its net weight in the text and a note, but adds 0 pieces
    // and 0 kg, so the totals above it cover live cases.
    n.count = n.deleted ? 0 : 1;
    n.hasWeight = true;
    n.weight = n.deleted ? 0 : q.value("NETO").toDouble();
    n.text = joined({QStringLiteral("Kutija %1").arg(n.code),
                     QStringLiteral("barkod %1").arg(q.value("BARKOD").toString()),
                     QStringLiteral("Case No. %1").arg(q.value("CASE_NO").toString()),
                     QStringLiteral("grade %1").arg(q.value("GRADE").toString()),
                     QStringLiteral("neto %1 kg").arg(kgText(q.value("NETO").toDouble())),
                     timeText(q.value("DATUM"))});
    if (n.deleted)
        n.note = kNoteObrisana;
    return n;
}

TraceRules::BatchHead TraceRules::batchHead(qint64 batchId)
{
    // TIP = 1 stands in the join and not in the where, so a batch whose status has no text is
    // still found, with STATUS_OPIS null.
    Query &q = m_q->q("batchHead",
        "select z.ID, z.BROJ_BATCHA, z.BATCH_NO, z.STATUS, st.OPIS as STATUS_OPIS, z.DATUM_OBRADE, "
        "z.DATUM_OD, b.OPIS as RECEPTURA, o.OZNAKA_BLENDA from MG_ZG z "
        "left join OD_BLEND b on b.ID = z.IDBLEND "
        "left join OD_OZNAKA_BLENDA o on o.ID = b.IDBLENDA "
        "left join OD_OBRADA_STATUS st on st.ID = z.STATUS and st.TIP = 1 "
        "where z.ID = :id");
    q.setParam("id", Value(batchId));
    q.open();
    BatchHead h;
    if (!q.next())
        return h;
    h.found = true;
    h.id = batchId;
    h.brojBatcha = q.value("BROJ_BATCHA");
    h.batchNo = q.value("BATCH_NO");
    h.status = q.value("STATUS");
    h.statusOpis = q.value("STATUS_OPIS");
    h.datumObrade = q.value("DATUM_OBRADE");
    h.datumOd = q.value("DATUM_OD");
    h.receptura = q.value("RECEPTURA");
    h.oznakaBlenda = q.value("OZNAKA_BLENDA");
    return h;
}

// Sets text and status; count and weight start at 0 and the tree methods fill them with what the
// batch means there: the bales fed, one bale, or one grower's share.
Node TraceRules::batchNode(const BatchHead &h)
{
    Node n;
    n.kind = NodeKind::Batch;
    n.id = h.id;
    n.hasWeight = true;
    n.count = 0;
    if (!h.found) {
        n.text = QStringLiteral("Batch nije pronađen");
        return n;
    }
    n.code = h.batchNo.toString();
    // BATCH_NO is added when it differs from BROJ_BATCHA: 17 and "17" give "Batch 17", 17 and
    // "17/A" give "Batch 17 | broj 17/A". A null date is passed on as a null Value, so opt drops
    // its label along with it.
    n.text = joined({QStringLiteral("Batch %1").arg(h.brojBatcha.toString()),
                     h.batchNo.toString() != h.brojBatcha.toString()
                         ? QStringLiteral("broj %1").arg(h.batchNo.toString()) : QString(),
                     opt("blend %1", h.oznakaBlenda), opt("receptura %1", h.receptura),
                     opt("otvoren %1", h.datumObrade.isNull() ? Value() : Value(dateText(h.datumObrade))),
                     opt("hranjenje od %1", h.datumOd.isNull() ? Value() : Value(timeText(h.datumOd)))});
    n.note = h.statusOpis.isNull() ? QStringLiteral("Status %1").arg(h.status.toString())
                                   : QStringLiteral("Status: %1").arg(h.statusOpis.toString().trimmed());
    return n;
}

namespace {

// The weight is the one recorded at this vacuuming. It stays on this node and is not added to the
// bale's or the batch's weight.
Node vacuumNode(const Value &vreme, const Value &tezina, const Value &intKlasa)
{
    Node h;
    h.kind = NodeKind::Vacuum;
    h.text = joined({QStringLiteral("Vakumiranje %1").arg(timeText(vreme)), intKlasa.toString()});
    h.hasWeight = true;
    h.weight = tezina.toDouble();
    return h;
}

Node reclassNode(const Value &vreme, const Value &oldClass, const Value &newClass)
{
    Node h;
    h.kind = NodeKind::Reclass;
    h.text = QStringLiteral("Reklasifikacija %1: %2 -> %3")
                 .arg(timeText(vreme), oldClass.isNull() ? QStringLiteral("-") : oldClass.toString(),
                      newClass.isNull() ? QStringLiteral("-") : newClass.toString());
    return h;
}

// Must run after the history is attached, since it reads the children; one reclassification among
// them is enough for the flag and the note.
void markReclassified(Node &bale)
{
    for (const Node &c : bale.children)
        if (c.kind == NodeKind::Reclass)
            bale.reclassified = true;
    if (bale.reclassified)
        bale.note = kNoteReklasirana;
}

} // namespace

// A vacuuming row names the bale by its barcode number, which repeats across sub-grades; the internal
// class it recorded tells those bales apart (the class at intake, or the bale's class now).
static const char *const kVacuumMatch =
    "(v.INT_KLASA is null or v.INT_KLASA = s.KOD or v.INT_KLASA = "
    "(select m.OZNAKA from TSISTEMMAGACIN m where m.MAGACINID = b.KLASAID))";

// Appends the vacuumings, then the reclassifications, each by time, to a bale whose id is already
// set. Without a barcode number there is nothing to match vacuumings by, but the reclassifications
// are found by the full barcode and still come.
void TraceRules::addHistory(Node &bale, const QString &barkod, const QVariant &brBarkoda)
{
    if (!brBarkoda.isNull() && brBarkoda.isValid()) {
        // The class is the one of the row the tree shows (a deleted row beside a live one holds a
        // class the bale no longer has, maybe that of another bale with the number), or of an item.
        Query &v = m_q->q("baleVacuum",
            "select v.VREME, v.TEZINA, v.INT_KLASA from OD_VAKUMIRANJE v where v.BRBARKODA = :br "
            "and coalesce(v.DELETED, 0) <> 1 and (v.INT_KLASA is null "
            "or exists (select 1 from TBALA_MG b join TSISTEMMAGACIN m on m.MAGACINID = b.KLASAID "
            "where b.ID = :id and m.OZNAKA = v.INT_KLASA) "
            "or exists (select 1 from MG_STAV s where s.BARKOD = cast(:t as varchar(20)) "
            "and s.KOD = v.INT_KLASA)) order by v.VREME, v.ID");
        v.setParam("br", Value(brBarkoda.toLongLong()));
        v.setParam("id", Value(bale.id));
        v.setParam("t", barkod);
        v.open();
        while (v.next())
            bale.children.push_back(vacuumNode(v.value(0), v.value(1), v.value(2)));
    }
    Query &r = m_q->q("baleReclass",
        "select r.VREME, m1.OZNAKA, m2.OZNAKA from TBALA_REKLAS r "
        "left join TSISTEMMAGACIN m1 on m1.MAGACINID = r.KLASAID_OLD "
        "left join TSISTEMMAGACIN m2 on m2.MAGACINID = r.KLASAID_NEW "
        "where r.BARKOD = cast(:t as varchar(20)) order by r.VREME, r.ID");
    r.setParam("t", barkod);
    r.open();
    while (r.next())
        bale.children.push_back(reclassNode(r.value(0), r.value(1), r.value(2)));
    markReclassified(bale);
}

// The counterpart of addHistory for a whole batch: two statements in all instead of two per bale.
// The result is keyed by barcode, and within a key the vacuumings stand before the
// reclassifications because they are read first.
QHash<QString, std::vector<Node>> TraceRules::batchHistory(qint64 batchId)
{
    QHash<QString, std::vector<Node>> out;
    // The inner join through IDBALAMG means that an item without a warehouse row gets no
    // vacuumings.
    Query &v = m_q->q("batchVacuum",
        (QByteArray("select s.BARKOD, v.VREME, v.TEZINA, v.INT_KLASA from MG_STAV s "
                    "join TBALA_MG b on b.ID = s.IDBALAMG "
                    "join OD_VAKUMIRANJE v on v.BRBARKODA = b.BRBARKODA "
                    "where s.IDZG = :id and coalesce(s.DELETED, 0) <> 1 and coalesce(v.DELETED, 0) <> 1 and ")
         + kVacuumMatch + " order by v.VREME, v.ID").constData());
    v.setParam("id", Value(batchId));
    v.open();
    while (v.next())
        out[v.value(0).toString()].push_back(vacuumNode(v.value(1), v.value(2), v.value(3)));
    // Joined by barcode alone, so an item without a warehouse row can still have
    // reclassifications.
    Query &r = m_q->q("batchReclass",
        "select s.BARKOD, r.VREME, m1.OZNAKA, m2.OZNAKA from MG_STAV s "
        "join TBALA_REKLAS r on r.BARKOD = s.BARKOD "
        "left join TSISTEMMAGACIN m1 on m1.MAGACINID = r.KLASAID_OLD "
        "left join TSISTEMMAGACIN m2 on m2.MAGACINID = r.KLASAID_NEW "
        "where s.IDZG = :id and coalesce(s.DELETED, 0) <> 1 order by r.VREME, r.ID");
    r.setParam("id", Value(batchId));
    r.open();
    while (r.next())
        out[r.value(0).toString()].push_back(reclassNode(r.value(1), r.value(2), r.value(3)));
    return out;
}

// Groups the batch's live items by grower and sums pieces and kilograms on both levels. kooperant
// 0 takes the whole batch, another value that grower's items. count and weight may be null;
// otherwise they receive the section's totals.
Node TraceRules::balesSection(qint64 batchId, qint64 kooperant, int *count, double *weight)
{
    static const char *const kItems =
        "select s.ID, s.BARKOD, s.KOD, p.OPIS as POREKLO, s.IZLAZ_KOL_ALT, s.VREME, s.KOOPERANTID, "
        "k.KOMITENT, s.GRUPA_FQI, b.BRBARKODA from MG_STAV s "
        "left join TSISTEM_POREKLO p on p.ID = s.IDPOREKLA "
        "left join TBLKOMITENTI k on k.SIFRA_KOMITENTA = s.KOOPERANTID "
        "left join TBALA_MG b on b.ID = s.IDBALAMG "
        "where s.IDZG = :id and coalesce(s.DELETED, 0) <> 1 ";
    static const QByteArray kOfGrower = QByteArray(kItems) + "and s.KOOPERANTID = :k order by s.VREME, s.ID";
    // KOOPERANTID leads the order because the loop below opens a new grower node whenever the id
    // changes; in time order alone one grower could appear several times.
    static const QByteArray kOfBatch = QByteArray(kItems) + "order by s.KOOPERANTID, s.VREME, s.ID";
    Query &q = kooperant ? m_q->q("itemsGrower", kOfGrower.constData())
                         : m_q->q("items", kOfBatch.constData());
    q.setParam("id", Value(batchId));
    if (kooperant)
        q.setParam("k", Value(kooperant));
    q.open();
    struct Item
    {
        QString barkod, kod, poreklo, grupa, komitent;
        Value vreme, brBarkoda;
        double tezina = 0;
        qint64 kooperantId = 0;
    };
    std::vector<Item> items;
    while (q.next()) {
        Item it;
        it.barkod = q.value("BARKOD").toString();
        it.kod = q.value("KOD").toString();
        it.poreklo = q.value("POREKLO").toString();
        it.tezina = q.value("IZLAZ_KOL_ALT").toDouble();
        it.vreme = q.value("VREME");
        it.kooperantId = q.value("KOOPERANTID").toInt64();
        it.komitent = q.value("KOMITENT").toString();
        it.grupa = q.value("GRUPA_FQI").toString();
        it.brBarkoda = q.value("BRBARKODA");
        items.push_back(it);
    }
    const QHash<QString, std::vector<Node>> history = batchHistory(batchId);
    QSet<QString> seen;
    Node s = section(QStringLiteral("Bale"));
    s.hasWeight = true;
    Node *grower = nullptr;
    for (const Item &it : items) {
        if (!grower || grower->id != it.kooperantId) {
            Node g;
            g.kind = NodeKind::Grower;
            g.id = it.kooperantId;
            g.text = joined({QStringLiteral("Kooperant %1").arg(it.kooperantId), it.komitent});
            g.count = 0;
            g.hasWeight = true;
            s.children.push_back(g);
            // push_back may move the section's children, so the pointer is taken again after each
            // new grower. Adding bales changes the grower's own list and leaves the pointer valid.
            grower = &s.children.back();
        }
        Node b;
        b.kind = NodeKind::Bale;
        b.code = it.barkod;
        b.count = 1;
        b.hasWeight = true;
        b.weight = it.tezina;
        b.text = joined({QStringLiteral("Bala %1").arg(it.barkod), it.kod, it.poreklo,
                         it.grupa.isEmpty() ? QString() : QStringLiteral("grupa %1").arg(it.grupa),
                         timeText(it.vreme)});
        // A barcode fed twice into one batch shows its history once.
        if (!it.barkod.isEmpty() && !seen.contains(it.barkod)) {
            seen.insert(it.barkod);
            b.children = history.value(it.barkod);
            markReclassified(b);
        }
        grower->children.push_back(b);
        grower->count += 1;
        grower->weight += it.tezina;
        s.count += 1;
        s.weight += it.tezina;
    }
    // Growers in the group they delivered under, when every bale of theirs here names the same one.
    for (Node &g : s.children) {
        // Empty groups are left out, so bales with A, none and A still give "grupa A", while B and
        // A give "grupe A, B".
        QSet<QString> groups;
        for (const Item &it : items)
            if (it.kooperantId == g.id && !it.grupa.isEmpty())
                groups.insert(it.grupa);
        if (groups.size() == 1)
            g.text += QStringLiteral(" | grupa %1").arg(*groups.begin());
        else if (groups.size() > 1) {
            QStringList l(groups.begin(), groups.end());
            // A QSet has no fixed order; sorting keeps the text the same from one run to the next.
            l.sort();
            g.text += QStringLiteral(" | grupe %1").arg(l.join(QStringLiteral(", ")));
        }
    }
    if (count)
        *count = s.count;
    if (weight)
        *weight = s.weight;
    return s;
}

// Lists the batch's cases, deleted ones included, and adds up what caseNode counted: two live
// cases of 200 kg and a deleted one give three children, count 2 and 400 kg.
Node TraceRules::casesSection(qint64 batchId)
{
    Query &q = m_q->q("casesOfBatch",
        (QByteArray(kCaseColumns) + "where g.IDZG = :id order by g.BARKOD, g.ID").constData());
    q.setParam("id", Value(batchId));
    q.open();
    Node s = section(QStringLiteral("Kutije"));
    s.hasWeight = true;
    while (q.next()) {
        Node c = caseNode(q);
        s.count += c.count;
        s.weight += c.weight;
        s.children.push_back(c);
    }
    return s;
}

// Adds a laboratory section and an oven section to the node for each grade. The days come from the
// batch even when caseId is given; caseId 0 takes the grades of the batch's live cases.
// Measurements are linked by grade and day, not by a batch key, so they show what was measured on
// those days and may concern another batch of the same grade.
void TraceRules::addLab(Node &into, qint64 batchId, qint64 caseId)
{
    // The batch's processing days: those of its items and of its live cases.
    QSet<QDate> days;
    {
        Query &q = m_q->q("itemDays",
            "select distinct cast(DATUM_OBRADE as date) from MG_STAV where IDZG = :id "
            "and coalesce(DELETED, 0) <> 1 and DATUM_OBRADE is not null");
        q.setParam("id", Value(batchId));
        q.open();
        while (q.next())
            days.insert(q.value(0).toDate());
        Query &c = m_q->q("caseDays",
            "select distinct cast(DATUM_OBRADE as date) from OD_OBRADA_GP where IDZG = :id "
            "and coalesce(DELETED, 0) <> 1 and DATUM_OBRADE is not null");
        c.setParam("id", Value(batchId));
        c.open();
        while (c.next())
            days.insert(c.value(0).toDate());
    }
    // The grades: the case's grade list row, or those of the batch's live cases.
    struct Grade
    {
        QString id, list, naziv;
    };
    std::vector<Grade> grades;
    // The single-case variant has no DELETED condition, so a deleted case still shows its grade.
    // The id parameter is a case key in one variant and a batch key in the other.
    Query &gq = caseId
        ? m_q->q("caseGrade",
              "select l.ID, l.LIST, l.NAZIV from OD_OBRADA_GP g join OD_LIST l "
              "on l.DOZNAKA = cast(g.IDOZBLENDA as varchar(10)) where g.ID = :id")
        : m_q->q("batchGrades",
              "select distinct l.ID, l.LIST, l.NAZIV from OD_OBRADA_GP g join OD_LIST l "
              "on l.DOZNAKA = cast(g.IDOZBLENDA as varchar(10)) where g.IDZG = :id "
              "and coalesce(g.DELETED, 0) <> 1 order by 1");
    gq.setParam("id", Value(caseId ? caseId : batchId));
    gq.open();
    while (gq.next()) {
        Grade g{gq.value(0).toString(), gq.value(1).toString(), gq.value(2).toString()};
        if (std::none_of(grades.begin(), grades.end(), [&](const Grade &x) { return x.id == g.id; }))
            grades.push_back(g);
    }
    // Without a day or a grade no section is added; the range below also relies on days having a
    // first element.
    if (days.isEmpty() || grades.empty())
        return;
    // The statements take a range, so the earliest and the latest day bound it, and the loops
    // below drop the days between on which the batch was not processed: with 3 and 7 March, a
    // record of 5 March is read and skipped.
    QDate od = *days.begin(), doDatuma = *days.begin();
    for (const QDate &d : days) {
        od = std::min(od, d);
        doDatuma = std::max(doDatuma, d);
    }
    for (const Grade &g : grades) {
        Node lab = section(QStringLiteral("Laboratorija: %1").arg(joined({g.id, g.naziv})));
        {
            // The items of the whole range are read first, by record id, so that the record loop
            // can attach them without a statement per record.
            QHash<qint64, std::vector<Node>> items;
            Query &m = m_q->q("labItems",
                kLabItemsSql);
            m.setParam("list", g.id);
            m.setParam("od", od);
            m.setParam("do", doDatuma);
            m.open();
            while (m.next()) {
                Node it = section(joined({m.value(1).toString(), m.value(2).toString(),
                                          QStringLiteral("količina %1").arg(valueText(m.value(3))),
                                          QStringLiteral("%1 %").arg(valueText(m.value(4)))}));
                // Built as a section for its text, then turned into a LabItem; count -1 keeps
                // flattenInto from showing a 0 beside it.
                it.kind = NodeKind::LabItem;
                it.count = -1;
                items[m.value(0).toInt64()].push_back(it);
            }
            Query &q = m_q->q("labRecords",
                kLabRecordsSql);
            q.setParam("list", g.id);
            q.setParam("od", od);
            q.setParam("do", doDatuma);
            q.open();
            while (q.next()) {
                if (!days.contains(q.value("DATUM").toDate()))
                    continue;
                QString values;
                // The transaction type decides which measurements are shown: 1 moisture, 2
                // moisture and temperature, 3 nicotine and sugar, others the quantity.
                switch (q.value("VRSTA_TRANSAKCIJE").toInt()) {
                case 1: values = QStringLiteral("vlaga %1 %").arg(valueText(q.value("VLAGA"))); break;
                case 2:
                    values = QStringLiteral("vlaga %1 %, temperatura %2")
                                 .arg(valueText(q.value("VLAGA")), valueText(q.value("TEMPERATURA")));
                    break;
                case 3:
                    values = QStringLiteral("nikotin %1, šećer %2")
                                 .arg(valueText(q.value("NICOTIN")), valueText(q.value("SUGAR")));
                    break;
                default: values = QStringLiteral("količina %1").arg(valueText(q.value("KOLICINA"))); break;
                }
                Node r;
                r.kind = NodeKind::LabRecord;
                r.id = q.value("ID").toInt64();
                const Value vreme = q.value("VREME");
                const QString when = dateText(q.value("DATUM"))
                    + (vreme.isNull() ? QString() : QLatin1Char(' ') + vreme.toTime().toString("HH:mm"));
                r.text = joined({when, q.value("OPIS").toString(), opt("smena %1", q.value("IDSMENE")),
                                 q.value("MESTO_UZORKA").toString(), values});
                r.children = items.value(r.id);
                lab.children.push_back(r);
                lab.count += 1;
            }
        }
        // Added even when it stayed empty, so a grade without records shows up with count 0; the
        // oven section is treated the same way.
        into.children.push_back(lab);

        Node oven = section(QStringLiteral("Hearson-Mettler: %1").arg(g.list));
        Query &h = m_q->q("ovenTests",
            kOvenTestsSql);
        h.setParam("od", od);
        h.setParam("do", doDatuma);
        h.setParam("grade", g.list);
        h.open();
        while (h.next()) {
            if (!days.contains(h.value("DATUM").toDate()))
                continue;
            Node t;
            t.kind = NodeKind::OvenTest;
            t.id = h.value("ID").toInt64();
            t.text = joined({dateText(h.value("DATUM")), h.value("NAZIV").toString(),
                             QStringLiteral("tacna %1").arg(h.value("BROJ_TACNE").toString()),
                             opt("kutija %1", h.value("BROJ_KUTIJE")),
                             QStringLiteral("vlaga H %1 %, M %2 %")
                                 .arg(valueText(h.value("VLAGA_H")), valueText(h.value("VLAGA_M"))),
                             QStringLiteral("target %1 (%2 - %3)")
                                 .arg(valueText(h.value("VLAGA_TARGET")), valueText(h.value("LCL")), valueText(h.value("UCL"))),
                             opt("smena %1", h.value("IDSMENE"))});
            oven.children.push_back(t);
            oven.count += 1;
        }
        into.children.push_back(oven);
    }
}

// Leads back from a case to its batch and that batch's bales by grower, then adds the measurements
// of its grade. An id without a row gives a single node with a message, so the hit still has a
// root.
Node TraceRules::caseTree(qint64 caseId, Match how)
{
    Query &q = m_q->q("case", (QByteArray(kCaseColumns) + "where g.ID = :id").constData());
    q.setParam("id", Value(caseId));
    q.open();
    if (!q.next()) {
        Node n;
        n.kind = NodeKind::Case;
        n.text = QStringLiteral("Kutija nije pronađena");
        return n;
    }
    Node root = caseNode(q);
    const qint64 batchId = q.value("IDZG").toInt64();
    // A case without a batch stays a lone node: there are no bales to show, and addLab takes its
    // days from the batch.
    const bool hasBatch = !q.value("IDZG").isNull();
    // A hit by internal barcode needs no remark, as that number already leads the text. The other
    // two are named, so it is clear why a case with a different leading number came up.
    switch (how) {
    case Match::CaseBarkod: root.text += QStringLiteral(" (po barkodu kutije)"); break;
    case Match::CaseNo: root.text += QStringLiteral(" (po Case No.)"); break;
    default: break;
    }
    if (hasBatch) {
        Node batch = batchNode(batchHead(batchId));
        // The batch's totals are those of the bales fed into it, not of its cases.
        int count = 0;
        double weight = 0;
        batch.children.push_back(balesSection(batchId, 0, &count, &weight));
        batch.count = count;
        batch.weight = weight;
        root.children.push_back(batch);
        addLab(root, batchId, caseId);
    }
    return root;
}

// Shows both sides of the batch, bales in and cases out. The root carries the bale totals, while
// the weight of the cases stands on their own section, so input and output can be compared.
Node TraceRules::batchTree(qint64 batchId)
{
    Node root = batchNode(batchHead(batchId));
    int count = 0;
    double weight = 0;
    root.children.push_back(balesSection(batchId, 0, &count, &weight));
    root.count = count;
    root.weight = weight;
    root.children.push_back(casesSection(batchId));
    addLab(root, batchId, 0);
    return root;
}

// Leads from a bale to the batches it was fed into and their cases. The warehouse row is picked by
// the same condition and order as in find, live before deleted. A barcode known from batch items
// alone gets a short text and no vacuumings, since brBarkoda stays invalid.
Node TraceRules::baleTree(const QString &barkod)
{
    Node root;
    root.kind = NodeKind::Bale;
    root.code = barkod;
    root.count = 0;
    root.hasWeight = true;
    Query &b = m_q->q("baleRow",
        "select first 1 m.ID, m.BRBARKODA, m.NETOMASA, m.KOOPERANTID, k.KOMITENT, s.OZNAKA as INT_KLASA, "
        "coalesce(m.OBRISANO, 0) from TBALA_MG m "
        "left join TBLKOMITENTI k on k.SIFRA_KOMITENTA = m.KOOPERANTID "
        "left join TSISTEMMAGACIN s on s.MAGACINID = m.KLASAID "
        "where m.BARKOD = cast(:t as varchar(20)) and coalesce(m.TIP_PROIZVODA, 0) <> :kutija "
        "order by coalesce(m.OBRISANO, 0), m.ID");
    b.setParam("t", barkod);
    b.setParam("kutija", kTipProizvodaKutija);
    b.open();
    QVariant brBarkoda;
    if (b.next()) {
        root.id = b.value(0).toInt64();
        if (!b.value(1).isNull())
            brBarkoda = b.value(1).toInt64();
        root.text = joined({QStringLiteral("Bala %1").arg(barkod), b.value(5).toString(),
                            b.value(3).isNull() ? QString()
                                                : QStringLiteral("kooperant %1").arg(b.value(3).toString()),
                            b.value(4).toString(),
                            QStringLiteral("neto %1 kg")
                                .arg(kgText(b.value(2).toDouble()))});
    } else {
        root.text = QStringLiteral("Bala %1").arg(barkod);
    }
    addHistory(root, barkod, brBarkoda);
    Query &q = m_q->q("baleBatches",
        "select s.IDZG, s.IZLAZ_KOL_ALT, s.VREME, s.KOD from MG_STAV s join MG_ZG z on z.ID = s.IDZG "
        "where s.BARKOD = cast(:t as varchar(20)) and coalesce(s.DELETED, 0) <> 1 "
        "and z.SIFRA_MAGACINA = :mg and z.SIFRA_DOKUMENTA = :doc order by s.VREME, s.ID");
    q.setParam("t", barkod);
    q.setParam("mg", SifraMagacinaObrade);
    q.setParam("doc", SifraDokumentaBatcha);
    q.open();
    struct Taken
    {
        qint64 idzg;
        double tezina;
        Value vreme;
        QString kod;
    };
    std::vector<Taken> taken;
    while (q.next())
        taken.push_back({q.value(0).toInt64(), q.value(1).toDouble(), q.value(2), q.value(3).toString()});
    // One batch node per live item, with this bale's part as its totals. Fed at 48 kg and again at
    // 47.5 kg, the bale's root shows count 2 and 95.5 kg.
    for (const Taken &t : taken) {
        Node batch = batchNode(batchHead(t.idzg));
        batch.count = 1;
        batch.weight = t.tezina;
        batch.text += QStringLiteral(" | ulaz %1 %2").arg(timeText(t.vreme), t.kod).trimmed();
        // The cases are those of the whole batch, as the link runs through the batch and not from
        // bale to case.
        batch.children.push_back(casesSection(t.idzg));
        root.count += 1;
        root.weight += t.tezina;
        root.children.push_back(batch);
    }
    return root;
}

// Leads from a grower to the batches that took its bales. A batch carries the grower's share and
// the root sums these shares, while the cases below a batch are the whole batch's.
Node TraceRules::growerTree(qint64 sifraKomitenta)
{
    Node root;
    root.kind = NodeKind::Grower;
    root.id = sifraKomitenta;
    root.count = 0;
    root.hasWeight = true;
    {
        Query &k = m_q->q("growerRow", "select KOMITENT, MESTO from TBLKOMITENTI where SIFRA_KOMITENTA = :k");
        k.setParam("k", Value(sifraKomitenta));
        k.open();
        root.text = QStringLiteral("Kooperant %1").arg(sifraKomitenta);
        if (k.next())
            root.text = joined({root.text, k.value(0).toString(), k.value(1).toString()});
    }
    // Grouping gives each batch once, however many of the grower's bales it holds; a plain list of
    // items would build the same batch node repeatedly.
    Query &q = m_q->q("growerBatches",
        "select s.IDZG, count(*), sum(s.IZLAZ_KOL_ALT) from MG_STAV s join MG_ZG z on z.ID = s.IDZG "
        "where s.KOOPERANTID = :k and coalesce(s.DELETED, 0) <> 1 and z.SIFRA_MAGACINA = :mg "
        "and z.SIFRA_DOKUMENTA = :doc group by s.IDZG order by s.IDZG");
    q.setParam("k", Value(sifraKomitenta));
    q.setParam("mg", SifraMagacinaObrade);
    q.setParam("doc", SifraDokumentaBatcha);
    q.open();
    std::vector<qint64> batches;
    while (q.next())
        batches.push_back(q.value(0).toInt64());
    for (qint64 id : batches) {
        Node batch = batchNode(batchHead(id));
        int count = 0;
        double weight = 0;
        Node bales = balesSection(id, sifraKomitenta, &count, &weight);
        // The grower's own level is the root: its bales hang straight under the section.
        if (bales.children.size() == 1) {
            // Moved out to a local first: the source lies inside bales.children, and assigning it
            // there directly could destroy the vector being moved from.
            std::vector<Node> own = std::move(bales.children.front().children);
            bales.children = std::move(own);
        }
        bales.text = QStringLiteral("Bale kooperanta");
        batch.count = count;
        batch.weight = weight;
        batch.children.push_back(std::move(bales));
        batch.children.push_back(casesSection(id));
        root.count += count;
        root.weight += weight;
        root.children.push_back(std::move(batch));
    }
    return root;
}

} // namespace trace
