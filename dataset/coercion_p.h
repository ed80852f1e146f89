#pragma once
// Bringing a value to a field's type: texts read as numbers, dates, times and truth values, numbers
// converted between the numeric types. Shared by the dataset and its filter.

#include "dataset.h"

namespace dataset {

bool isNumeric(dbaccess::Type t);
bool isTemporal(dbaccess::Type t);
// Brings a value to a field's type; throws DataSetError when a text cannot be read as that type.
dbaccess::Value coerce(const dbaccess::Value &v, const FieldDef &f);

} // namespace dataset
