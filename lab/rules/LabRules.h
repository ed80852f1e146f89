#pragma once
// The rules of the lab entry screens that need no widgets: the record kinds, the defaults of a new
// record and the values carried from one record to the next, the item percentage, the shares of
// "Izracunaj", the bale check and the delete of a record with its items.

#include "dataset/dataset.h"
#include "dbaccess/dbaccess.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace lab {

// Record kinds (VRSTA_TRANSAKCIJE); each entry screen writes and lists one.
enum Kind {
    DustMoisture = 1,
    DailyMoisture = 2,
    NicotineSugar = 3,
    StemInStrips = 4,
    ForeignMatter = 5,
    Degradation = 6,
};

// One record, joined to its kind's description (TRANSAKCIJA); parameter `id`.
extern const QString kRecordSql;
// The live records of one kind in a period (`od_datuma`, `do_datuma`, `id_transakcije`), by date and time.
extern const QString kOverviewSql;
// The items of one record (`idp`) with the parameter's name as OPIS_PARAMETRA1.
extern const QString kItemsSql;
// The measuring parameters of one type (`tip`) in their display order.
extern const QString kParametersSql;

// The values a screen keeps from the last posted record for the next new one.
struct Carried
{
    QDate datum = QDate::currentDate();
    int runday = 1;
    int idblend = 0;
    QString idsmene = "I";
    QString smena;
    QString idgrade, grade;
    QString idlist, list;
    QString iduzorka, mesto;
    int idlaboranta = 0;
    QString laborant;
};

// Fills a new record of the given kind: its key, the defaults and the carried values.
void fillNewRecord(dataset::DataSet &rec, int kind, const Carried &carried, int id, int sifraRadnika);
// Takes the carried values of the given kind from the posted record.
void carryFrom(dataset::DataSet &rec, int kind, Carried &carried);

// Rounded to two decimals, halves away from zero.
double round2(double v);
// An item's share of the sample: item quantity × 100 ÷ sample quantity, 0 without a sample.
double itemShare(double itemQuantity, double sampleQuantity);
// The shares of "Izracunaj": each quantity × 100 ÷ their sum (to four places, shown to two);
// nothing when the sum rounds to 0.
std::optional<std::vector<double>> degradationShares(const std::vector<double> &quantities);

// Whether a live bale (OBRISANO 0) has this barcode.
bool baleExists(dbaccess::Connection &con, const QString &barkod);
// Deletes a record and, when asked, its items first, in one transaction.
void deleteRecord(dbaccess::Connection &con, int id, bool withItems);
// Marks a record deleted (STATUS "D"), as the dust moisture screen deletes.
void markDeleted(dbaccess::Connection &con, int id);

} // namespace lab
