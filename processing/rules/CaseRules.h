#pragma once
// The rules of a finished case at the RS2 press, apart from the screen that shows it: the lists the
// press reads, the new case in its fill order, the grade choice, grade, weight and internal barcode
// rules, the running numbers per crop and per grade with their re-take under a lock at the save, the
// two label barcodes, the batch being packed, the day's receipt of finished goods and the booking of a
// printed case into it. Everything here takes the connection and the lists; nothing builds a widget.

#include "BatchRules.h"
#include "dataset/dataset.h"
#include "dataset/provider.h"

#include <QDateTime>

#include <functional>

// The receipt of finished cases: warehouse 11, document 6002, one per calendar day.
inline constexpr int SifraMagacinaGotovihProizvoda = 11;
inline constexpr int SifraDokumentaPrijemniceGP = 6002;
// TIP_PROIZVODA of a case's warehouse item row.
inline constexpr int kTipProizvodaKutija = 1;

inline const QString kNoPackedBatchText
    = "Proverite sa SUPERVIZOROM da li postoje batch-evi u stanju U SILOSU ili NA PAKOVANJU!!";

// --- numbers and barcodes ---

// The next BARKOD of a crop: the highest of its live cases plus one (1 when there is none).
int nextCaseBarkod(dbaccess::Connection &con, const dbaccess::Value &crop);
// The next CASE_NO of a grade within a crop: the highest of its live cases plus one.
int nextCaseNo(dbaccess::Connection &con, const dbaccess::Value &grade, const dbaccess::Value &crop);
// The two year digits of the crop, "K" and the number padded to five digits (a longer one stays whole).
QString internalBarcode(const dbaccess::Value &crop, qint64 barkod);
// The label's barcodes (at most 30 characters each).
QString barcode1(const QString &bcType, const QString &bcOrigin, const QString &bcGrade,
                 const QString &bcPackType, const dbaccess::Value &crop, double neto);
QString barcode2(const QString &supplier, const QDate &datumEtikete, int caseNo);
// What the user is told before a label goes out, from the report engine's warnings after the label
// was prepared: a barcode of the case label that could not be drawn is named with its text and the
// reason in our words (interleaved 2 of 5 takes digits only); other warnings are passed on as given.
QStringList labelWarnings(const QStringList &engineWarnings, const QString &barcode1,
                          const QString &barcode2);
// NETO + TARA as fixed-point numbers with four decimals.
double grossWeight(double neto, double tara);
// The packing date as the label prints it: yyyy/mm/dd.
QString labelDateText(const QDateTime &datumEtikete);
// A new case that lost the label set-up's numbers to other savers on every try.
QString caseNumberingBusyText();
// "Broj stampanih kopija:": a whole number, else 1.
int copiesFromText(const QString &text);

// --- the lists ---

void defineGradeList(dataset::DataSet &list, dbaccess::Connection *con);      // OD_LIST
void defineLabelSetup(dataset::DataSet &setup, dbaccess::Connection *con);    // active OD_ETIKETE_GP
// The current case: one OD_OBRADA_GP row by :id (-1 for none).
void defineCaseRecord(dataset::DataSet &c, dbaccess::Connection *con);
void openCase(dataset::DataSet &c, const dbaccess::Value &id);
// The period list: live cases whose DATUM falls on the dates, the highest BARKOD first, with the
// case status text as STATUS_OPIS.
void defineCaseList(dataset::DataSet &list, dbaccess::Connection *con);
void loadCaseList(dataset::DataSet &list, const QDate &od, const QDate &doDatuma);
// The print row: the case joined to its grade list row, with the calculated BARCODE1 and BARCODE2
// (their parts of the label set-up are read from setup, the active label set-up).
void definePrintRow(dataset::DataSet &row, dbaccess::Connection *con, dataset::DataSet *setup);
void loadPrintRow(dataset::DataSet &row, const dbaccess::Value &id);
// The receipt header (with the warehouse's name as MAGACIN_U), its lines and one item row.
void defineReceiptHeader(dataset::DataSet &header, dbaccess::Connection *con);
void defineReceiptLines(dataset::DataSet &lines, dbaccess::Connection *con);
void defineItemRow(dataset::DataSet &item, dbaccess::Connection *con);

// --- the batch being packed ---

struct PackedBatch
{
    bool found = false;
    dbaccess::Value brojBatcha;
    dbaccess::Value idBlend;
    dbaccess::Value idzg;
};
// The first batch of the processing line in the given status.
PackedBatch findPackedBatch(dbaccess::Connection &con, int status);

// --- the case ---

class CaseRules
{
public:
    // systemOd: the system row list whose START_RADNI_DAN starts the working day (nullptr: midnight).
    // tell: where a grade chosen while no batch is being packed says so (the pale yellow pop-up).
    CaseRules(dbaccess::Connection &con, dataset::DataSet &gradeList, dataset::DataSet &labelSetup,
              dataset::DataSet *systemOd, Tell tell);

    // Makes the rules follow the case's field changes (grade choice, grade, weight, internal barcode).
    void attach(dataset::DataSet &c);

    // Fills a new case (in insert) in order: ID, DATUM, DATUM_OBRADE, DATUM_ETIKETE, the label set-up,
    // SAP_BATCH from the grade list's current entry (with its rules), DELETED, BLOKIRAJ, the worker,
    // BARKOD (with the internal barcode). A failure throws with the fields filled so far kept.
    void fillNewCase(dataset::DataSet &c, const QDateTime &now, int sifraRadnika);
    // The batch being packed for the current grade entry written into the case (after the start of
    // packing), posted.
    void applyPackedBatch(dataset::DataSet &c);

    // Saves the case. A new case whose numbers came from the numbering takes them again inside the
    // save's transaction under the crop's lock (savers of one crop wait for each other there) and
    // gets DATUM = the saving time (with the add right); a changed case gets DATE_CHANGE and
    // RADNIKA_CHANGE (with the edit right). Not done: the error to show.
    RuleResult saveCase(dataset::Provider &provider, dataset::DataSet &c, const ScreenRights &rights,
                        int sifraRadnika);
    // Forgets the numbers of the numbering (a case loaded for correction keeps its own).
    void forgetNumbers() { m_autoBarkod = m_autoCaseNo = 0; }
    // The case's part of a save, inside its transaction before any row: the numbers re-taken under
    // the crop's lock (renumbered says so) and the stamps of saveCase.
    void stampCase(dbaccess::Connection &con, dataset::DataSet &c, const ScreenRights &rights,
                   int sifraRadnika, bool &renumbered);

private:
    void onFieldChange(dataset::Field &f);
    void gradeChoice(dataset::DataSet &c);
    void gradeRule(dataset::DataSet &c);
    void setBatch(dataset::DataSet &c, const PackedBatch &b);
    void retakeNumbers(dbaccess::Connection &con, dataset::DataSet &c);
    int gradeStatus();

    dbaccess::Connection &m_con;
    dataset::DataSet &m_gradeList;
    dataset::DataSet &m_labelSetup;
    dataset::DataSet *m_systemOd;
    Tell m_tell;
    int m_autoBarkod = 0;
    int m_autoCaseNo = 0;
    bool m_filling = false;
};

// Called inside the case's save once its numbers are re-taken, before the row is written (tests).
void setCaseNumberTakenHook(std::function<void(int barkod, int caseNo)> hook);

// --- the day's receipt and the booking ---

class CaseReceipt
{
public:
    // tell: where a save of the header after a post (the receipt panel's editors post it) says that
    // it failed.
    CaseReceipt(dbaccess::Connection &con, dataset::DataSet &header, dataset::Provider &headerProvider,
                dataset::DataSet &lines, dataset::Provider &linesProvider, dataset::DataSet &item,
                dataset::Provider &itemProvider, Tell tell);

    // Opens the receipt of warehouse 11, document 6002 dated day, with its lines and the empty item
    // buffer. When there is none it is made and saved, under the day's receipt lock: of stations that
    // open the day at once one makes it and the others open that one. A failure comes back as the
    // information to show.
    RuleResult open(const QDate &day, const QDateTime &now, int sifraRadnika);
    bool isOpen() const;
    // Saves the header after a post (the receipt panel's editors post it); false when it failed (told
    // through tell).
    bool saveHeader();

    // Saves the case and books it, all in one transaction: the case, the day's receipt header when
    // none is open on the screen (taken under the lock, as open does), the case's item row unless one
    // has its internal barcode, and a receipt line unless a receipt names it already. All or nothing:
    // after a failure nothing of it is on the server, one message says why, the case keeps its
    // changes and the next try books it. A case that is not live or is on a receipt already is said
    // after the save (a beep and the information). Done when the case was saved.
    RuleResult saveAndBook(CaseRules &rules, dataset::Provider &caseProvider, dataset::DataSet &c,
                           const ScreenRights &rights, const QDateTime &now, int sifraRadnika);

private:
    // Inside a transaction: takes the day's receipt lock, then the day's header, appending one to the
    // header list when there is none; the header and its lines are shown.
    void takeDayReceipt(dbaccess::Connection &con, const QDate &day, const QDateTime &now, int sifraRadnika);
    // The ID of the day's receipt header, null when there is none.
    dbaccess::Value dayReceipt(dbaccess::Connection &con, const QDate &day);
    // Inside the booking's transaction: the item row and the receipt line the case still lacks are
    // appended to their lists; what the user is to be told afterwards comes back.
    QString prepareBooking(dbaccess::Connection &con, dataset::DataSet &c, const QDateTime &now,
                           int sifraRadnika);
    // Drops what a failed save appended to the header, item and line lists.
    void dropUnsaved();
    // A generator's ID: the spare one taken before (which is then used up), else a new one.
    dbaccess::Value takeId(dbaccess::Connection &con, const QString &procedure, dbaccess::Value &spare);

    dbaccess::Connection &m_con;
    dataset::DataSet &m_header;
    dataset::Provider &m_headerProvider;
    dataset::DataSet &m_lines;
    dataset::Provider &m_linesProvider;
    dataset::DataSet &m_item;
    dataset::Provider &m_itemProvider;
    Tell m_tell;
    bool m_taking = false; // a header appended inside a save is written by that save
    dbaccess::Value m_spareItemId, m_spareLineId; // taken ahead of a booking, not yet used
};

// Called inside the booking's transaction once its rows are in their lists, before any is written
// (tests stop a station there).
void setCaseBookingHook(std::function<void(const QString &intBarkod)> hook);

// The case's part of its delete, inside the delete's transaction: its warehouse item rows are marked
// removed (OBRISANO = 1, with the time and the worker) and its lines on the receipts of finished cases
// marked deleted (DELETED = 1); nothing is removed. A case with the same internal barcode made after
// it then books like any other. A line that names the barcode but not the case's item row is taken
// off only when no other live case has that barcode. Returns the receipt lines taken off.
int unbookDeletedCase(dbaccess::Connection &con, const dbaccess::Value &caseId, const QString &intBarkod,
                      const QDateTime &now, int sifraRadnika);

// The message when the case is on a receipt already.
QString alreadyReceivedText(const QString &magacin, const QDate &datum, const QString &broj);

// --- the maintenance commands of the period list ---

// DATUM_OBRADE = DATUM minus the working-day start for every listed case, written by ID.
void updateProcessingTimes(dbaccess::Connection &con, dataset::DataSet &list, const QTime &dayStart);
// Renumbers the listed cases from the highest BARKOD of the live XCSFCD cases of crop 2012, with
// their item rows.
void renumberListedCases(dbaccess::Connection &con, dataset::DataSet &list);
