#pragma once
// The rules of a warehouse bale entered for picking, apart from the screen that shows it: the lists the
// screen reads, the new bale in its fill order, the type, sub-grade and weight rules, the barcode
// numbering per sub-grade with its re-take under the sub-grade's lock at the save, and the picking
// overview. Everything here takes the connection and the lists; nothing builds a widget.

#include "dataset/dataset.h"
#include "dataset/provider.h"
#include "savecore/notice.h"
#include "savecore/save.h"

#include <QDate>

#include <functional>

// --- fixed-point numbers with four decimals ---

// A number in units of 0.0001.
using Fixed4 = qint64;
inline constexpr Fixed4 kFixed4One = 10000;

// A stored number (at most four decimals meant) in units of 0.0001, the fifth decimal rounded
// halves to even.
Fixed4 toFixed4(double v);
double fromFixed4(Fixed4 v);

// --- the weight rule ---

struct BaleWeightInput
{
    double bruto = 0;     // BRUTOMASA, kg
    double ambalaza = 0;  // AMBALAZA, g
    int prasina = 0;      // PRASINA, whole percent
    double vlaga = 0;     // VLAGA, percent
    double normVlaga = 0; // PROCENAT_VLAGE of the type's norm (0 without a norm)
    double normPrasina = 0; // PRASINA of the type's norm (0 without a norm)
};

struct BaleWeight
{
    Fixed4 prasinaOdbitak = 0; // PRASINAODBITAK, kg
    Fixed4 faktorVlage = 0;    // F, 0 when moisture is not over the norm
    Fixed4 vlagaOdbitak = 0;   // VLAGAODBITAK, kg
    Fixed4 neto = 0;           // NETOMASA, kg
};

// Dust over the norm deducts its share of the weight without packaging, moisture over the norm the
// part the factor (100 - moisture) / (100 - norm) takes off what is left; the norms are compared
// strictly with four decimals, roundings go to the nearest value with halves to even. A deduction
// beyond what a number of four decimals holds (no bale's) is left out, never wrapped around.
BaleWeight baleWeight(const BaleWeightInput &in);

// --- numbers and barcodes ---

// The next BRBARKODA of a sub-grade: the highest of all its bales (deleted ones and all years
// included) plus one, 1 when there is none.
qint64 nextBaleNumber(dbaccess::Connection &con, const dbaccess::Value &podsortaId);
// OZNAKA of the sub-grade (empty when there is no such row).
QString subGradeMark(dbaccess::Connection &con, const dbaccess::Value &podsortaId);
// The last two digits of the year, the sub-grade's mark and the number padded with zeros to five
// digits (a longer number stands in full): 2012, "B", 5 give 12B00005.
QString baleBarcode(int year, const QString &mark, qint64 number);

// Today for the bale entry (the year of its barcodes); tests set their own clock, empty = the system's.
QDate baleToday();
void setBaleClock(std::function<QDate()> clock);

// --- the lists ---

// The bale: one TBALA_MG row by :id (-1 for none).
void defineBale(dataset::DataSet &bale, dbaccess::Connection *con);
void openBale(dataset::DataSet &bale, const dbaccess::Value &id);
// The lists of one tobacco type: its picking sub-grades (by PODSORTA), its picking internal classes
// (by OZNAKA), its price classes and its moisture norm.
void defineTypeLists(dataset::DataSet &podsorte, dataset::DataSet &klase, dataset::DataSet &klaseCena,
                     dataset::DataSet &norma, dbaccess::Connection *con);
void loadTypeLists(dataset::DataSet &podsorte, dataset::DataSet &klase, dataset::DataSet &klaseCena,
                   dataset::DataSet &norma, const dbaccess::Value &sortaId);
// The overview's sub-grades: every picking sub-grade, by name.
void defineOverviewSubGrades(dataset::DataSet &list, dbaccess::Connection *con);
// The picking overview: the sub-grade's bales received in the dates whose sub-grade and internal
// class are for picking, by bale id, with INT_KLASA, PODSORTA and IMESORTE.
void defineOverview(dataset::DataSet &list, dbaccess::Connection *con);
void loadOverview(dataset::DataSet &list, const dbaccess::Value &podsortaId, const QDate &od,
                  const QDate &doDatuma);

inline const QString kChooseSubGradeText = "Izaberite podsortu";
// A new bale that lost its sub-grade's number to other savers on every try.
QString baleNumberingBusyText();

// --- the bale ---

class BaleEntry
{
public:
    // norma is the moisture norm of the bale's type (loaded by the type rule).
    BaleEntry(dbaccess::Connection &con, std::function<void(const dbaccess::Value &sortaId)> typeRule,
              dataset::DataSet &norma);

    // Makes the rules follow the bale's field changes (type, sub-grade, weights).
    void attach(dataset::DataSet &bale);

    // Fills a new bale (in insert) in order, with today's date; a failure throws with the fields
    // filled so far kept.
    void fillNewBale(dataset::DataSet &bale, const QDate &today, const dbaccess::Value &sortaId);

    // Saves the bale. A new bale whose number came from the numbering takes it again inside the
    // save's transaction under its sub-grade's lock (savers of one sub-grade wait for each other
    // there), with the barcode made again. Not done: the error to show.
    RuleResult saveBale(dataset::Provider &provider, dataset::DataSet &bale);

    // The number of the numbering for the current bale (0 when none).
    qint64 autoNumber() const { return m_autoNumber; }

private:
    void onFieldChange(dataset::Field &f);
    void subGradeRule(dataset::DataSet &bale);
    void weightRule(dataset::DataSet &bale);
    void retakeNumber(dbaccess::Connection &con, dataset::DataSet &bale);

    dbaccess::Connection &m_con;
    std::function<void(const dbaccess::Value &)> m_typeRule;
    dataset::DataSet &m_norma;
    qint64 m_autoNumber = 0;
    QString m_autoBarkod;
    int m_weighing = 0;
};

// What a refused row shows: "Greska!! " with the server's text, its code and the dataset's name.
QString baleSaveRefusedText(const SaveResult &r, const QString &dataSetName);
// What the operator is told when the number shown was taken by another workstation meanwhile.
QString baleNumberTakenText(const QString &shown, const QString &saved);

// Called inside the bale's save once its number is re-taken, before the row is written (tests).
void setBaleNumberTakenHook(std::function<void(qint64 number)> hook);
