/*
 * Takes bales into OD_OBRADA_TP by barcode and weight. A screen defines its row set, checks the
 * barcode and the weight, then appends and posts one row. Saving stays with the caller, so a
 * posted row can still wait in the set; the duplicate check therefore looks both there and in the
 * table. A second list shows the bales of a span of days.
 */
#include "TpIntakeRules.h"

#include "IntakeRules.h"
#include "dataset/reopen.h"

#include <cmath>

using dataset::DataSet;

void defineTpRows(DataSet &rows, dbaccess::Connection *con)
{
    rows.setConnection(con);
    rows.setSql("select * from OD_OBRADA_TP where ID = :id");
    rows.setKeyFields("ID");
    rows.setTableName("OD_OBRADA_TP");
    rows.setParam("id", -1);
}

void defineTpOverview(DataSet &list, dbaccess::Connection *con)
{
    list.setConnection(con);
    // A range over VREME rather than a cast, so the index on VREME serves it.
    list.setSql("select * from OD_OBRADA_TP where VREME >= :od_datuma and VREME < :do_sledeci "
                "order by VREME");
    list.setKeyFields("ID");
    list.setTableName("OD_OBRADA_TP");
}

// The last day is whole because the upper bound is the next midnight: 1 to 3 March reads from 1
// March 00:00 up to, but not including, 4 March 00:00.
void loadTpOverview(DataSet &list, const QDate &od, const QDate &doDatuma)
{
    reopen(list, {{"od_datuma", QDateTime(od, QTime(0, 0))},
                  {"do_sledeci", QDateTime(doDatuma.addDays(1), QTime(0, 0))}});
}

bool tpBaleTaken(dbaccess::Connection &con, const DataSet &rows, const QString &barkod)
{
    // A row whose save failed is not in the table yet; scanned again it would be written twice.
    if (rows.isActive()) {
        for (int r = 0; r < rows.recordCount(); ++r)
            if (rows.value(r, "BARKOD").toString() == barkod)
                return true;
    }
    dbaccess::Query q(con, "select count(*) as POSTOJI_BALA from OD_OBRADA_TP where BARKOD = :barkod");
    q.setParam("barkod", barkod);
    q.open();
    return q.next() && q.value("POSTOJI_BALA").toInt() > 0;
}

QString tpBaleTakenText(const QString &barkod)
{
    // The pop-up breaks its lines at "\n"; a carriage return would show as a space.
    return "Bala je vec usla u obradu!!\n\nBarkod: " + barkod;
}

std::optional<QString> tpUnreadWeightRefusal(bool externalWeights, double w)
{
    if (externalWeights || w != 0.0)
        return std::nullopt;
    return unreadWeightText();
}

QString tpSaveFailedText(const QString &barkod)
{
    return "Greska prilikom snimanja podatka o bali sa barkodom: " + barkod;
}

// Rounds by scaling: 12.34567 becomes 123456.7, then 123457, then 12.3457.
double tpWeight(double kilograms)
{
    return std::round(kilograms * 10000.0) / 10000.0;
}

void appendTpRow(DataSet &rows, dbaccess::Connection &con, const QString &barkod, double weight,
                 const QString &intKlasa, const QDateTime &now)
{
    // The key is drawn before the append, so a failing generator leaves no open row behind.
    const int id = con.generateId("SP_GEN_OD_OBRADA_TP_ID");
    rows.append();
    try {
        rows.field("ID").setValue(id);
        rows.field("BARKOD").setValue(barkod);
        rows.field("VREME").setValue(now);
        rows.field("TEZINA").setValue(tpWeight(weight));
        rows.field("TEZINA_VG").setValue(tpWeight(weight));
        rows.field("INT_KLASA").setValue(intKlasa);
        rows.post();
    } catch (...) {
        // The half-filled row is dropped before the error goes on; left in the set, it could make
        // tpBaleTaken report a bale that was never posted.
        rows.cancel();
        throw;
    }
}
