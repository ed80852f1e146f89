/*
 * Turns one cell's running totals into the chosen summary. Count is answered even at zero; the
 * others give an invalid QVariant then, so Avg never divides by zero.
 */
#include "pivotgrid_acc_p.h"

namespace widgets::pivot {

QVariant Acc::result(SummaryKind k) const
{
    if (k == SummaryKind::Count)
        return QVariant(count);
    if (count == 0)
        return {};
    switch (k) {
    case SummaryKind::Sum:
        return sum;
    case SummaryKind::Avg:
        return sum / double(count);
    case SummaryKind::Min:
        return min;
    case SummaryKind::Max:
        return max;
    case SummaryKind::Count:
        break;
    }
    return {};
}

} // namespace widgets::pivot
