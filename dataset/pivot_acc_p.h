#pragma once
// The running summary of one data field in one pivot cell.

#include "summary.h"

#include <QtGlobal>

#include <algorithm>
#include <limits>

namespace dataset::pivot {

// add() runs for every source row and data field: kept inline.
struct Acc
{
    double sum = 0;
    qint64 count = 0;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();

    void add(double v)
    {
        sum += v;
        ++count;
        min = std::min(min, v);
        max = std::max(max, v);
    }
    void merge(const Acc &o)
    {
        sum += o.sum;
        count += o.count;
        min = std::min(min, o.min);
        max = std::max(max, o.max);
    }
    // The summary as a number; false when the cell shows nothing (no value met, except a count).
    bool value(SummaryKind k, double *out) const;
};

} // namespace dataset::pivot
