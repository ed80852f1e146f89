#pragma once
// The rules of single bales handled beside the RS1 scale, apart from the screens that show them:
// bales sent to vacuuming (the scan's checks in their order, the new row, the re-read of a row whose
// weight another program writes, the list of a period) and bales given another internal class (the
// scan, the class list, the save that changes the bales' class in the save's own transaction, the
// list of reclassified bales). Everything here takes the connection and the lists; nothing builds a
// widget.

#include "BatchRules.h"
#include "dataset/dataset.h"
#include "dataset/provider.h"

#include <QColor>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// --- vacuuming ---

// The screen's rows: OD_VAKUMIRANJE by :id, opened with -1 so that it starts empty.
void defineVacuumRows(dataset::DataSet &rows, dbaccess::Connection *con);

// The number typed into the entry box; nullopt when it is not a whole number.
std::optional<int> parseBaleNumber(const QString &text);
QString invalidBaleNumberText(const QString &text);

// Batch items of the processing line's batches, not deleted and of this status, that carry the
// barcode of a bale with this number (the items keep the bale's barcode text, and the number repeats
// across sub-grades: every bale with it counts, deleted ones too).
int inProductionCount(dbaccess::Connection &con, int barkod, int status = kStatusStavkeUProizvodnji);

// What a scan of the vacuuming screen comes to, checked in this order: every live bale with the
// number is in production, it is already among the rows of the open screen, there is no live bale
// with that number, or several live bales with it are not in production (the number does not tell
// which one is meant, and none is taken). Otherwise the one live bale not in production is taken.
struct VacuumScan
{
    enum RuleResult { Accept, InProduction, AlreadyOpen, NotFound, Ambiguous };
    RuleResult outcome = Accept;
    QString message;      // the pop-up's text (empty for Accept)
    QColor colour;
    bool clearBox = true; // a bale not found keeps the typed text
    // Accept: what the new row takes from the bale.
    dbaccess::Value brBarkoda;
    dbaccess::Value intKlasa;
};
// The pop-up of a number that several live bales out of production carry: "barcode (class)" each.
QString ambiguousBaleText(const QString &boxText, const QStringList &bales);
// boxText is the entry box's text as typed (the messages name it), barkod its number.
VacuumScan checkVacuumScan(dbaccess::Connection &con, const dataset::DataSet &rows, int barkod,
                           const QString &boxText);
// Appends and posts the accepted bale's row: key from the generator, the worker, now, weight 0.
void appendVacuumRow(dataset::DataSet &rows, dbaccess::Connection &con, const VacuumScan &bale,
                     const QDateTime &now, int sifraRadnika);

// Reads the current row again from the server, so that the weight another program writes shows.
// Nothing happens without a current row, while a row is being edited or while rows are waiting to be
// saved (their changes must stay pending), or when the row is no longer stored. True when a value
// changed.
bool rereadCurrentRow(dataset::DataSet &rows, dbaccess::Connection &con);

// Every OD_VAKUMIRANJE row (deleted ones included) whose VREME date lies in the period, by VREME.
void defineVacuumList(dataset::DataSet &list, dbaccess::Connection *con);
void loadVacuumList(dataset::DataSet &list, const QDate &od, const QDate &doDatuma);

// --- reclassification ---

// The screen's rows: TBALA_REKLAS by :id, opened with -1 so that it starts empty; written by key.
void defineReclassRows(dataset::DataSet &rows, dbaccess::Connection *con);
// The classes of one tobacco type (MAGACINID, OZNAKA by OZNAKA).
void defineClassList(dataset::DataSet &classes, dbaccess::Connection *con);
void loadClassList(dataset::DataSet &classes, const dbaccess::Value &sortaId);

// The bale of a barcode text: the first live TBALA_MG row with it, else the first deleted one.
struct ReclassBale
{
    dbaccess::Value id;
    dbaccess::Value barkod;
    dbaccess::Value klasaId;
    dbaccess::Value sortaId;
};
std::optional<ReclassBale> findReclassBale(dbaccess::Connection &con, const QString &barkod);
QString reclassNotFoundText(const QString &boxText);
// Appends and posts a row for the bale: key from SP_GEN_TBALA_MG_ID, the old class, now, the worker;
// the new class stays empty until the operator chooses it.
void appendReclassRow(dataset::DataSet &rows, dbaccess::Connection &con, const ReclassBale &bale,
                      const QDateTime &now, int sifraRadnika);

// Installs the provider's per-row step: every row written as new first sets the class of every bale
// with its barcode to its new class, inside the save's transaction and in the order the rows were
// added (so of two rows for one bale the later one decides). Changed and deleted rows touch only
// TBALA_REKLAS.
void installReclassUpdate(dataset::Provider &provider, dbaccess::Connection &con);
// The barcode of the first row about to be written without a new class; nullopt when every row has
// one. Such a save is refused as a whole.
std::optional<QString> rowWithoutNewClass(const dataset::DataSet &rows);
QString missingNewClassText(const QString &barkod);

// The reclassified live bales with their classes, grower, moisture and dust, by grower name.
void defineReclassList(dataset::DataSet &list, dbaccess::Connection *con);
