#pragma once
// A database shaped like a plant's, written over the lists of the demo database: its bales are
// replaced by a year of the plant's history with the shapes an older database has.
//
//  - bale numbers (BRBARKODA) run per sub-grade, so every number is carried by three bales (A, B, C),
//    and the barcode text (YY + mark + five digits) differs from the number;
//  - every 25th bale has a deleted row beside its live one with the same barcode, BALAID and number,
//    written before it (a lower ID) and of another internal class;
//  - OBRISANO (TBALA_MG, TBALA) and DELETED are null on some live rows and 0 on the others;
//  - every 10th bale has no purchase row (TBALA);
//  - batches of two designations alternate; every 20th batch shares its BROJ_BATCHA with the one
//    before it of the same designation (a legacy duplicate);
//  - batch items and cases are spread over `days` days ending on `lastDay`; every 13th item was taken
//    off its batch at RS1 (DELETED 1), every 11th has DELETED null;
//  - every 17th case is deleted and has a live replacement with the same BARKOD and INT_BARKOD made
//    after it; every 5th live case has DELETED null;
//  - a grade list row and an inactive label set-up with letters in their barcode codes;
//  - vacuuming (by number and internal class) of every 30th fed bale and of bales 26, 76, ... (whose
//    class is that of the deleted row beside bale 25, 75, ...), reclassification of every 40th.
// Keys lie in ranges of their own (see firstId), so a test can add rows of its own below them.
#include "dbaccess/dbaccess.h"

#include <QDate>
#include <QString>

namespace plantdata {

struct Shape
{
    int bales = 3000;          // live bales; about 80% of them are fed to batches
    int balesPerBatch = 60;    // items of one batch
    int casesPerBatch = 6;     // cases packed from one batch
    int days = 365;            // the history's length
    QDate lastDay = QDate(2026, 3, 12);
    qint64 firstId = 1000000;  // keys of bales, batches, items, cases start above this
};

// What was written, for tests that pick rows of a kind.
struct Plant
{
    Shape shape;
    int fedBales = 0;
    int batches = 0;
    int cases = 0;          // case rows, the deleted ones and their replacements included
    QDate firstDay;
};

// The key of the n-th (1-based) bale, of batch k (0-based) and of the c-th (1-based) case row; the
// item of fed bale n has the key firstId + n, the replacement of deleted case c firstId + cases + c.
// A bale's deleted twin (every 25th bale) has the key just below the live row's.
inline qint64 baleId(const Shape &s, qint64 n) { return s.firstId + 2 * n; }
inline qint64 batchId(const Shape &s, qint64 k) { return s.firstId + k; }
inline qint64 itemId(const Shape &s, qint64 n) { return s.firstId + n; }
inline qint64 caseId(const Shape &s, qint64 c) { return s.firstId + c; }

// Writes the plant over the demo database's lists (its bales and batches removed first), all in one
// transaction of the connection's own. Throws dbaccess::Error on a failure.
Plant fill(dbaccess::Connection &con, const Shape &shape = Shape());

} // namespace plantdata
