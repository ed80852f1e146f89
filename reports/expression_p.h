#pragma once
// What the evaluator and the formatting of expressions share besides the public expression API.

#include "reports/expression.h"

namespace reports::detail {

bool isNumeric(const QVariant &v);
bool isTemporal(const QVariant &v);
// An expression's value as a condition: a boolean, a number other than 0, or the text "true".
bool truth(const QVariant &v);

} // namespace reports::detail
