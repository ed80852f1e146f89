#pragma once
// How a set of values is summarised: a grid's footer and group rows, a pivot table's cells.

namespace dataset {

enum class SummaryKind { Sum, Count, Avg, Min, Max };

} // namespace dataset
