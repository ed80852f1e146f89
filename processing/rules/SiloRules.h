#pragma once
// The rules of emptying the silo into the press (work place RS2), apart from the dialog: the list of
// batches whose status belongs to the press, and the move of the ticked ones to the next status of
// their status. Nothing here builds a widget.

#include "dataset/dataset.h"

// The press work place and the batch statuses' type.
inline constexpr int kRadnoMestoRS2 = 2;
inline constexpr int kTipStatusaBatchaRS2 = 1;

// The batches of the processing line whose status belongs to the press, with their recipe's data and
// their status's text and next status (none written back), the highest batch number first; applied
// to MG_ZG by key.
void defineSiloBatches(dataset::DataSet &list, dbaccess::Connection *con);

// Every ticked row (AKTIVAN 1) of the list takes its NOVO_STANJE as its STATUS and is posted; nothing
// else is stamped. Returns how many rows moved.
int moveTickedBatches(dataset::DataSet &list);
