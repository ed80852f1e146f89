#pragma once
// Opening a list again with new parameters, and the key of its current row.

#include "dataset/dataset.h"

#include <initializer_list>
#include <utility>

namespace dataset {

// Opens a list again with one parameter set to a new value.
void reopen(DataSet &ds, const QString &param, const dbaccess::Value &v);
// Opens a list again with several parameters set, e.g. a period:
//   reopen(cds, {{"od_datuma", period->od()}, {"do_datuma", period->doDatuma()}});
void reopen(DataSet &ds, std::initializer_list<std::pair<QString, dbaccess::Value>> params);
// The ID of the list's current row, or `none` when the list is closed or empty.
dbaccess::Value idOf(DataSet &ds, const dbaccess::Value &none = dbaccess::Value());

} // namespace dataset
