#pragma once
// The TP line's bale intake: a bale is its barcode and its weight, one row of OD_OBRADA_TP, and a
// barcode is taken once for ever.

#include "dataset/dataset.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

// The rows taken on one screen: empty when opened, each new bale appended and saved at once.
void defineTpRows(dataset::DataSet &rows, dbaccess::Connection *con);
// All bales taken between two days, both whole.
void defineTpOverview(dataset::DataSet &list, dbaccess::Connection *con);
void loadTpOverview(dataset::DataSet &list, const QDate &od, const QDate &doDatuma);

// True when the barcode is already taken: any row of the table, deleted or not, or a row of this
// screen still waiting for its save (it reaches the table with the next save).
bool tpBaleTaken(dbaccess::Connection &con, const dataset::DataSet &rows, const QString &barkod);
// "Bala je vec usla u obradu!!", two carriage returns, "Barkod: " and the barcode.
QString tpBaleTakenText(const QString &barkod);
QString tpSaveFailedText(const QString &barkod);

// A weight asked of the scale that comes back 0 was not read (the reading window closed empty, or a
// barcode scanned into its weight box): the bale is refused with this text instead of written at 0 kg.
// Weights from outside (EXT_MR_TEZINE 1) and -1 after a failed call are written as they are.
std::optional<QString> tpUnreadWeightRefusal(bool externalWeights, double w);

// The weight as it is written: kilograms in fixed point with four decimals.
double tpWeight(double kilograms);

// Appends and posts the bale's row (key from the table's generator); nothing is saved here.
void appendTpRow(dataset::DataSet &rows, dbaccess::Connection &con, const QString &barkod, double weight,
                 const QString &intKlasa, const QDateTime &now);
