#pragma once
// The shell's save routines: the save core's writes with their messages shown. Also brings in, for
// the screens that include only this header, the pieces it once held itself: the save core, the
// screen rights and guard, the current user, the scale and the list helpers.

#include "SaveGuard.h"
#include "Scale.h"
#include "Session.h"
#include "dataset/reopen.h"
#include "savecore/conflict.h"
#include "savecore/rights.h"
#include "savecore/save.h"

#include <utility>
#include <vector>

// Writes one list's cached changes in one repeatable-read transaction. 0 = saved, 1 = not saved
// (the message is shown here and every change stays pending).
// A hook runs inside the save's transaction before the rows (see saveLists).
int SnimiPodatke(dataset::Provider &provider, dataset::DataSet &list, const SaveHook &beforeApply = {});
// Writes a header list and its items list in one transaction. 0 = both saved, 1 = not saved.
int SnimiZaglavljeIStavke(dataset::Provider &headerProvider, dataset::DataSet &header,
                          dataset::Provider &itemsProvider, dataset::DataSet &items);

// Writes the cached changes of several lists (a header first, then what hangs on it) in one
// repeatable-read transaction: all or nothing. 0 = saved, every change log merged; 1 = not saved (the
// message is shown here, nothing is written and every change stays pending for the next try).
int SnimiListe(const std::vector<std::pair<dataset::Provider *, dataset::DataSet *>> &lists);
