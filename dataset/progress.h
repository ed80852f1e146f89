#pragma once
// Progress of long work (an export, a report run) and the user's way to stop it. The lower layers
// take a Progress*; the shell hands them one that shows a dialog with a cancel button, tests hand
// them one that cancels at a chosen step. nullptr: nobody watches, nothing can cancel.
//
//   dataset::ProgressTicker tick(progress, rows.size());
//   for (int row : rows) {
//       if (!tick.next())
//           return false;            // cancelled: the caller drops what it wrote
//       ...
//   }
//   return tick.finish();

#include <QtGlobal>

namespace dataset {

class Progress
{
public:
    virtual ~Progress() = default;
    // done out of total units (total 0: unknown). False once the user asked to stop; the caller
    // then leaves off and undoes what it started.
    virtual bool step(qint64 done, qint64 total) = 0;
};

// Calls step() at the start, every `every` units and at the end, so a loop over a million rows asks
// the dialog a thousand times and not a million.
class ProgressTicker
{
public:
    static constexpr qint64 kEvery = 1000;

    ProgressTicker(Progress *progress, qint64 total, qint64 every = kEvery)
        : m_progress(progress), m_total(total), m_every(every > 0 ? every : kEvery)
    {
    }

    // Before each unit: false when cancelled.
    bool next()
    {
        if (m_progress && m_done % m_every == 0 && !ask(m_done))
            return false;
        ++m_done;
        return true;
    }
    // After the last unit: false when cancelled at the very end.
    bool finish() { return !m_progress || ask(m_total); }
    bool cancelled() const { return m_cancelled; }

private:
    bool ask(qint64 done)
    {
        if (!m_cancelled && !m_progress->step(done, m_total))
            m_cancelled = true;
        return !m_cancelled;
    }

    Progress *m_progress;
    qint64 m_total;
    qint64 m_every;
    qint64 m_done = 0;
    bool m_cancelled = false;
};

} // namespace dataset
