#pragma once
// The rules of the set-up screens, reachable without a window: the key of a new row, the values a new
// row starts with, and carrying a grade's label data onto the cases already made.

#include "dataset/dataset.h"
#include "dbaccess/dbaccess.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace setup {

// The key a new row of a numbered list takes: the rows the list held when the row was started, plus
// one. Call it from the list's new-record handler (the new row is already among the list's rows).
// Nothing checks that the number is free: a taken one is refused by the server when saved.
int nextRowKey(const dataset::DataSet &list);

// The values a new row starts with, on the list's current (new) row.
void newGradeRow(dataset::DataSet &list, int sifraRadnika, const QDateTime &now);
void newLabelRow(dataset::DataSet &list, int sifraRadnika, const QDateTime &now);
void newDesignationRow(dataset::DataSet &list, int sifraRadnika, const QDateTime &now);

// The codes that the case label draws as part of an interleaved 2 of 5 barcode (the grade's BC_TYPE,
// BC_GRADE, BC_PACK_TYPE, the label set-up's BC_ORIGIN and SUPPLIER) take digits only; empty is allowed.
struct BarcodeCode
{
    QString field;
    QString caption; // the editor's caption, named in the refusal
};
bool isBarcodeCode(const QString &code);
QString barcodeCodeRefusal(const QString &caption, const QString &code);
// Guards the list's codes: a typed value that is not digits only is refused with our message and the
// field gets back the value it was read with; a row posted with a changed code that is not digits
// only (from anywhere) is refused with the same message.
void guardBarcodeCodes(dataset::DataSet &list, const QList<BarcodeCode> &codes);

// "Azuriraj podatke u obradi": the cases that refer to a grade by its additional mark get the grade's
// SAP batch, production order and mark.
struct GradeLabel
{
    QString doznaka;  // OD_LIST.DOZNAKA; cases keep it as the integer IDOZBLENDA
    QString sapBatch;
    QString moPi;
    QString oznaka;
};
inline const QString kAzuriranjeCaption = QStringLiteral("Azuriranje podataka ");
inline const QString kAzuriranjeText =
    QStringLiteral("Svi podaci u obradi biće promenjeni!!\n\nDa li ste sigurni da zelite da nastavite?");

// Runs inside the caller's transaction and returns the cases changed. A mark that is not a whole
// number (or none at all) is carried by no case: nothing changes.
int updateCasesOfGrade(dbaccess::Connection &con, const GradeLabel &grade);

} // namespace setup
