/*
 * Defines the list of batches whose status belongs to the RS2 workplace, and moves the ticked ones
 * to the next status, which the list's own join supplies as NOVO_STANJE.
 */
#include "SiloRules.h"

#include "ProcessingCodes.h"

using dataset::DataSet;
using dbaccess::Value;

void defineSiloBatches(DataSet &list, dbaccess::Connection *con)
{
    list.setConnection(con);
    list.setSql("select z.*, b.OPIS as OPIS_BLENDA, b.BROJ_BLENDA, b.NAPOMENA, b.BROJ_BL_KOOPERANTA, "
                "b.UKUPNO_BALA, b.VAZI_OD, s.OPIS as OPIS_STATUSA, s.NOVO_STANJE "
                "from MG_ZG z inner join OD_BLEND b on b.ID = z.IDBLEND "
                "inner join OD_OBRADA_STATUS s on s.ID = z.STATUS and s.TIP = :tip "
                "where z.SIFRA_MAGACINA = :mg and z.SIFRA_DOKUMENTA = :doc and s.RAD_MESTO = :rad_mesto "
                "order by z.BROJ_BATCHA desc");
    list.setKeyFields("ID");
    list.setTableName("MG_ZG");
    list.setParam("tip", kTipStatusaBatchaRS2);
    list.setParam("rad_mesto", kRadnoMestoRS2);
    list.setParam("mg", SifraMagacinaObrade);
    list.setParam("doc", SifraDokumentaBatcha);
}

// Returns how many batches were moved; each row is posted on its own.
int moveTickedBatches(DataSet &list)
{
    int moved = 0;
    // A tick still being edited is posted first, so the loop sees it.
    if (list.isEditing())
        list.post();
    for (int row = 0; row < list.recordCount(); ++row) {
        list.moveTo(row);
        if (list.field("AKTIVAN").asInt() != 1)
            continue;
        const Value next = list.field("NOVO_STANJE").value();
        list.edit();
        // A status without a successor leaves the batch's STATUS null, and the batch still counts
        // as moved.
        list.field("STATUS").setValue(next.isNull() ? Value() : Value(next.toInt()));
        list.post();
        ++moved;
    }
    return moved;
}
