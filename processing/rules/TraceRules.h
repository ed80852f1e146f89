#pragma once
// Traceability both ways, apart from the screen that shows it. One typed or scanned number is matched
// against what it may be (a case by its barcode, case number or internal barcode; a batch by its
// number; a bale by its barcode; a grower by its code) and every match becomes the root of a tree:
//
//   case    -> its batch -> the batch's bales fed at RS1, per grower -> each bale's vacuuming and
//              reclassification; the lab records and oven tests of the case's grade on the batch's
//              processing days
//   bale    -> its vacuuming and reclassification, every batch it went into -> the cases packed from it
//   grower  -> every batch that took the grower's bales -> those bales and the cases packed from it
//   batch   -> both sides: its bales per grower, its cases, the lab records and oven tests
//
// A number that is several things at once (case number 5 and batch 5) gives one root for each, in the
// order case, batch, bale, grower; the root's text says what it was taken for. Every level carries the
// pieces and kilograms below it. A deleted case and a reclassified bale are marked in the note column;
// items taken off a batch at RS1 (DELETED 1) are not part of it and are not shown.
//
// The statements are prepared once per TraceRules and only read; nothing here builds a widget.

#include "dbaccess/dbaccess.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

namespace trace {

// The statements over a period of days the tracing runs.
QStringList periodStatements();

enum class NodeKind {
    Case,       // OD_OBRADA_GP row
    Batch,      // MG_ZG row of the processing line
    Bale,       // a bale, by barcode
    Grower,     // TBLKOMITENTI row
    Section,    // a heading that groups the nodes below it ("Bale", "Kutije", ...)
    Vacuum,     // OD_VAKUMIRANJE row
    Reclass,    // TBALA_REKLAS row
    LabRecord,  // OD_PROCESSING row
    LabItem,    // OD_LAB_MERENJA row of a lab record
    OvenTest    // OD_HEARSON_STAVKE row
};

struct Node
{
    NodeKind kind = NodeKind::Section;
    QString text;          // what the tree shows in its first column
    int count = -1;        // pieces (bales, cases, records) at and below this node; -1: none shown
    double weight = 0;     // kg of those pieces
    bool hasWeight = false;
    QString note;          // "Obrisana", "Reklasirana", a batch's status, ...
    bool deleted = false;  // a deleted case
    bool reclassified = false;
    qint64 id = 0;         // the row's key (batch, case, bale row, grower code); 0 for a section
    QString code;          // the bale's barcode, the case's internal barcode, the batch number
    std::vector<Node> children;

    // The first child of a kind, or nullptr.
    const Node *child(NodeKind k) const;
    // The section child with that text, or nullptr.
    const Node *section(const QString &title) const;
    // Every node of a kind at any depth below (this one included), in tree order.
    std::vector<const Node *> all(NodeKind k) const;
};

// What a number was taken for.
enum class Match { CaseBarkod, CaseNo, CaseIntBarkod, Batch, Bale, Grower };

struct Found
{
    Match match;
    qint64 id = 0;   // case ID, batch ID, bale row ID (0: only items name it), grower code
    QString code;    // bale barcode
};

struct TraceResult
{
    QString number;          // as typed, trimmed
    std::vector<Node> roots; // empty: nothing found
    bool found() const { return !roots.empty(); }
};

// "Broj X nije pronađen."
QString notFoundText(const QString &number);
// The report's title: "Izveštaj o sledljivosti".
QString reportTitle();

// Numbers in the nodes' texts, through the screens' masks with the plant's separators: kilograms as
// "###,###,##0.00" ("1.234,50"), measured values as "###,###,##0.00##" ("12,3457"), a null as "-".
inline const QString kKgMask = QStringLiteral("###,###,##0.00");
inline const QString kValueMask = QStringLiteral("###,###,##0.00##");
QString kgText(double kg);
QString valueText(const dbaccess::Value &v);

// Captions of the tree's columns, in order.
inline const char *const kColumnOpis = "Sledljivost";
inline const char *const kColumnKomada = "Komada";
inline const char *const kColumnTezina = "Težina (kg)";
inline const char *const kColumnNapomena = "Napomena";

// The notes.
inline const char *const kNoteObrisana = "Obrisana";
inline const char *const kNoteReklasirana = "Reklasirana";

// One line of the tree written out: for the export (indented rows) and the printed report.
struct FlatRow
{
    int level = 0;
    QString text;
    QVariant count;   // null when the node shows none
    QVariant weight;  // null when the node shows none
    QString note;
};
// The whole tree, depth first, at most maxLevel deep (-1: all).
std::vector<FlatRow> flatten(const TraceResult &r, int maxLevel = -1);
// The text indented by its level, as the export writes it.
QString indented(const FlatRow &row);
// What the one-page report prints: the tree down to maxLevel, at most maxRows lines, and when more
// were left out a last line saying how many ("... još N redova: ceo pregled u izvozu").
std::vector<FlatRow> printedRows(const TraceResult &r, int maxLevel, int maxRows);

class TraceRules
{
public:
    explicit TraceRules(dbaccess::Connection &con);
    ~TraceRules();
    TraceRules(const TraceRules &) = delete;
    TraceRules &operator=(const TraceRules &) = delete;

    // Everything the number may be, in the order case, batch, bale, grower.
    std::vector<Found> find(const QString &number);
    // find() and a tree for each match.
    TraceResult trace(const QString &number);

    Node caseTree(qint64 caseId, Match how = Match::CaseIntBarkod);
    Node batchTree(qint64 batchId);
    Node baleTree(const QString &barkod);
    Node growerTree(qint64 sifraKomitenta);

private:
    struct Statements;
    struct BatchHead;
    BatchHead batchHead(qint64 batchId);
    Node batchNode(const BatchHead &h);
    // The batch's bales per grower (only kooperant when it is not 0), with their history.
    Node balesSection(qint64 batchId, qint64 kooperant, int *count, double *weight);
    Node casesSection(qint64 batchId);
    // The lab records and oven tests of the grade of one case (caseId), or of the grades of the
    // batch's live cases (caseId 0), on the batch's processing days.
    void addLab(Node &into, qint64 batchId, qint64 caseId);
    void addHistory(Node &bale, const QString &barkod, const QVariant &brBarkoda);
    // The vacuuming and reclassification of a batch's bales, by barcode.
    QHash<QString, std::vector<Node>> batchHistory(qint64 batchId);
    Node caseNode(dbaccess::Query &q);

    dbaccess::Connection &m_con;
    std::unique_ptr<Statements> m_q;
};

} // namespace trace
