/*
 * Fills new set-up rows and updates finished cases from a grade, working on the data set or
 * connection passed in. The three row functions take their key from nextRowKey and stamp worker
 * and time.
 */
#include "SetupRules.h"

using dbaccess::Value;

namespace setup {

int nextRowKey(const dataset::DataSet &list)
{
    // The row being inserted is already counted: with 12 old rows recordCount is 13, and 13 - 1 +
    // 1 gives key 13.
    const bool newRowCounted = list.state() == dataset::State::Insert;
    return list.recordCount() - (newRowCounted ? 1 : 0) + 1;
}

void newGradeRow(dataset::DataSet &list, int sifraRadnika, const QDateTime &now)
{
    // OD_LIST keeps its key as text.
    list.field("ID").setValue(QString::number(nextRowKey(list)));
    list.field("VREME").setValue(now);
    list.field("SIFRA_RADNIKA").setValue(sifraRadnika);
}

void newLabelRow(dataset::DataSet &list, int sifraRadnika, const QDateTime &now)
{
    list.field("ID").setValue(nextRowKey(list));
    list.field("IZMENA").setValue(now);
    list.field("SIFRA_RADNIKA").setValue(sifraRadnika);
    list.field("BERBA").setValue(now.date().year());
    list.field("AKTIVAN").setValue(1);
    list.field("STAND_NETO").setValue(0.0);
    list.field("STAND_TARA").setValue(0.0);
}

void newDesignationRow(dataset::DataSet &list, int sifraRadnika, const QDateTime &now)
{
    list.field("ID").setValue(nextRowKey(list));
    list.field("SIFRA_RADNIKA").setValue(sifraRadnika);
    list.field("VREME").setValue(now);
}

int updateCasesOfGrade(dbaccess::Connection &con, const GradeLabel &grade)
{
    bool whole = false;
    // Blanks are trimmed first: " 7 " selects the cases with IDOZBLENDA 7, while "7a" or an empty
    // mark returns 0 without touching the table.
    const int mark = grade.doznaka.trimmed().toInt(&whole);
    if (!whole)
        return 0;
    dbaccess::Query q(con, "update OD_OBRADA_GP set SAP_BATCH = :sap_batch, MOPI = :mopi, GRADE = :grade "
                           "where IDOZBLENDA = :doznaka");
    // A null string is passed on as an empty Value, a string of length zero as text.
    auto text = [](const QString &s) { return s.isNull() ? Value() : Value(s); };
    q.setParam("sap_batch", text(grade.sapBatch));
    q.setParam("mopi", text(grade.moPi));
    q.setParam("grade", text(grade.oznaka));
    q.setParam("doznaka", mark);
    q.exec();
    return q.rowsAffected();
}

} // namespace setup
