#pragma once
// A barcode as typed or scanned: what a scanner or a hand adds around it (spaces, tabs, the carriage
// return and line feed a scanner sends after it) is no part of it. The database's comparison ignores
// trailing blanks, so "26A00003 " would pass every check and be stored with the space; each screen
// that takes a barcode reads its box through this before any check.

#include <QString>

inline QString scannedCode(const QString &typed)
{
    return typed.trimmed();
}
