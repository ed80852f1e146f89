/*
 * Lists the undeleted cases of a period, checks whether one may be deleted and marks it in the
 * list, where the mark waits until the list is saved.
 */
#include "CaseReviewRules.h"

#include "savecore/notice.h"
#include "savecore/rights.h"

#include <QDateTime>

using dataset::DataSet;
using dbaccess::Value;

void defineCaseReview(DataSet &list, dbaccess::Connection *con)
{
    list.setConnection(con);
    // A range on DATUM itself, so that its index serves the period.
    list.setSql("select * from OD_OBRADA_GP where DATUM >= :od_datuma and DATUM < :do_sledeci "
                "and DELETED <> 1 order by BARKOD desc, CASE_NO desc");
    list.setKeyFields("ID");
    list.setTableName("OD_OBRADA_GP");
    list.setFetchInSlices(DataSet::kGridFirstRows);
}

void loadCaseReview(DataSet &list, const QDate &od, const QDate &doDatuma)
{
    list.close();
    // For 1 to 3 May the bounds are 1 May 00:00 and 4 May 00:00, so a case of 3 May 23:59 is
    // listed.
    list.setParam("od_datuma", QDateTime(od, QTime(0, 0)));
    // Up to the end of the last day: the whole day counts.
    list.setParam("do_sledeci", QDateTime(doDatuma.addDays(1), QTime(0, 0)));
    list.open();
}

std::optional<CaseDeleteRefusal> caseDeleteRefusal(const ScreenRights &rights, DataSet &list)
{
    if (!rights.PravoDelete)
        return CaseDeleteRefusal{"Nemate prava da brisete podatke!", std::nullopt};
    // Tested before isEmpty, so a list not yet loaded asks for loading instead of reporting no
    // data.
    if (!list.isActive())
        return CaseDeleteRefusal{"Kliknite na dugme pregled da pregledate podatke!!", kNoticeColour};
    if (list.isEmpty())
        return CaseDeleteRefusal{"Nema podataka u trazenom periodu!!", kNoticeColour};
    return std::nullopt;
}

void markCaseDeleted(DataSet &list)
{
    // Works on the current row; caseDeleteRefusal has to rule out a closed or empty list first.
    list.edit();
    list.field("DELETED").setValue(Value::smallInt(1));
    list.post();
}

bool isReviewedField(const QString &field)
{
    return field == QLatin1String("BLOKIRAJ") || field == QLatin1String("STATUS");
}
