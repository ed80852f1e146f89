/*
 * Turns an accumulated Acc into the one number a summary kind asks for, so the same accumulator
 * serves whichever kind is chosen.
 */
#include "pivot_acc_p.h"

namespace dataset::pivot {

bool Acc::value(SummaryKind k, double *out) const
{
    if (k == SummaryKind::Count) {
        *out = double(count);
        return true;
    }
    // Without values min and max are still infinities and the average would divide by zero.
    if (count == 0)
        return false;
    switch (k) {
    case SummaryKind::Sum:
        *out = sum;
        return true;
    case SummaryKind::Avg:
        *out = sum / double(count);
        return true;
    case SummaryKind::Min:
        *out = min;
        return true;
    case SummaryKind::Max:
        *out = max;
        return true;
    case SummaryKind::Count:
        break;
    }
    return false;
}

} // namespace dataset::pivot
