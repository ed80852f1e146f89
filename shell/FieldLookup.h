#pragma once
// The field lookup of the entry screens: the user types part of a code or name and presses Enter; the
// text is searched in one search of the lookup module; no row is reported, one row is written into
// the screen's record, several rows open the pick list.
//
//   FieldLookup l = FieldLookup::codeAndName(&OD_DM_Pretraga->cdsSmene, &cdsProcessing,
//                                            "IDSMENE", "SMENA", cxM_uzorka);
//   l.owner = this;
//   runFieldLookup(l, cxSmena->text(), /*fromGrid=*/false);

#include "dataset/dataset.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class QWidget;

struct FieldLookup
{
    // The search (a cache of OD_DM_Pretraga) and the parameters that receive the text.
    dataset::DataSet *search = nullptr;
    QStringList params{"opis"};
    // Use only the first maxLength characters of the text (0: all of it).
    int maxLength = 0;
    // Sets the parameters instead of `params` (the worker search's integer code, for example); gets the
    // text already cut and upper-cased.
    std::function<void(dataset::Params &params, const QString &text)> setParams;

    // The record that receives the chosen row: target field ← search column, in this order.
    dataset::DataSet *target = nullptr;
    std::vector<std::pair<QString, QString>> assign;
    // Extra work on the record after the assignments, before posting (the chosen row is current in
    // `search`).
    std::function<void(dataset::DataSet &search)> onChosen;
    // Post the record to the cache once the values are in.
    bool post = true;
    // What the record's fields held before the user typed over them (the editor or grid cell has
    // already written the text). When no row is written (nothing found, the pick list cancelled) they
    // are put back, so the typed text never stays beside the code of another row.
    std::vector<std::pair<QString, dbaccess::Value>> keep;

    // The pick list: two names give the first form (display field, key field), three the second.
    QStringList pickFields{"NAZIV", "ID"};
    QWidget *owner = nullptr;

    // Where the focus goes after a row was written (not when the lookup ran from a grid).
    QWidget *nextFocus = nullptr;
    // Also move the focus when nothing was found or the pick list was cancelled.
    bool focusAlways = false;

    // How "not found" is told; a standard message box by default.
    std::function<void(const QString &message)> notFound;

    // The common case: code field ← ID, name field ← NAZIV.
    static FieldLookup codeAndName(dataset::DataSet *search, dataset::DataSet *target, const QString &codeField,
                                   const QString &nameField, QWidget *nextFocus = nullptr);
};

enum class LookupOutcome {
    NotFound,   // the message was shown, the record is unchanged
    Found,      // exactly one row, written
    Picked,     // chosen in the pick list, written
    Cancelled,  // the pick list was cancelled, the record is unchanged
    Failed,     // the search or the record refused (the error was shown)
};

// The message for a text that found nothing, with the text as typed.
QString lookupNotFoundText(const QString &typed);

LookupOutcome runFieldLookup(const FieldLookup &lookup, const QString &text, bool fromGrid = false);
