/*
 * Holds the rules of the set-up lists that need no window: the values a new row starts with, the
 * check of codes printed as a barcode, and the passing of a grade's label data on to cases. The
 * row functions write into the list's current row, taking the worker and the time from the caller.
 * guardBarcodeCodes hooks the digit check into a list, at the change of a field and again before
 * posting.
 */
#include "SetupRules.h"

#include <algorithm>
#include <memory>

using dbaccess::Value;

namespace setup {

int nextRowKey(const dataset::DataSet &list)
{
    const bool newRowCounted = list.state() == dataset::State::Insert;
    // With four rows and a fifth being inserted, recordCount() is 5 and the result 5 - 1 + 1 = 5;
    // before the insert it is 4 + 1, also 5.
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

bool isBarcodeCode(const QString &code)
{
    // An empty code passes, so a field may be left blank. Only 0 to 9 count: "0123" passes, "12 "
    // with its blank does not.
    return std::all_of(code.begin(), code.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

QString barcodeCodeRefusal(const QString &caption, const QString &code)
{
    return QStringLiteral("Polje \"%1\" sme da sadrži samo cifre: barkod interleaved 2 of 5 na etiketi "
                          "kutije ne prima slova ni druge znake (uneto: \"%2\").")
        .arg(caption.trimmed(), code);
}

void guardBarcodeCodes(dataset::DataSet &list, const QList<BarcodeCode> &codes)
{
    // Putting the old value back can call the handler again. The flag makes that inner call return
    // at once, even if the old value is not made of digits itself. It is shared by the handlers
    // and lives as long as they do.
    auto restoring = std::make_shared<bool>(false);
    for (const BarcodeCode &code : codes) {
        const QString caption = code.caption;
        list.field(code.field).setOnChange([restoring, caption](dataset::Field &f) {
            if (*restoring)
                return;
            const QString typed = f.value().isNull() ? QString() : f.value().toString();
            if (isBarcodeCode(typed))
                return;
            *restoring = true;
            try {
                f.setValue(f.oldValue());
            } catch (...) {
                *restoring = false;
                // The flag is lowered before the error goes on; left raised, it would switch the
                // check off for all the codes.
                throw;
            }
            *restoring = false;
            throw dataset::DataSetError(barcodeCodeRefusal(caption, typed));
        });
    }
    list.setBeforePost([codes](dataset::DataSet &ds) {
        for (const BarcodeCode &code : codes) {
            const dataset::Field f = ds.field(code.field);
            const QString v = f.value().isNull() ? QString() : f.value().toString();
            const QString old = f.oldValue().isNull() ? QString() : f.oldValue().toString();
            // A code read from the database as it is stays; a new or changed one must be digits.
            if (v != old && !isBarcodeCode(v))
                throw dataset::DataSetError(barcodeCodeRefusal(code.caption, v));
        }
    });
}

int updateCasesOfGrade(dbaccess::Connection &con, const GradeLabel &grade)
{
    bool whole = false;
    const int mark = grade.doznaka.trimmed().toInt(&whole);
    // A mark that is empty, not a number or too large for an int updates nothing.
    if (!whole)
        return 0;
    dbaccess::Query q(con, "update OD_OBRADA_GP set SAP_BATCH = :sap_batch, MOPI = :mopi, GRADE = :grade "
                           "where IDOZBLENDA = :doznaka");
    // A null string is stored as a database null, while an empty one is passed on as text.
    auto text = [](const QString &s) { return s.isNull() ? Value() : Value(s); };
    q.setParam("sap_batch", text(grade.sapBatch));
    q.setParam("mopi", text(grade.moPi));
    q.setParam("grade", text(grade.oznaka));
    q.setParam("doznaka", mark);
    q.exec();
    return q.rowsAffected();
}

} // namespace setup
