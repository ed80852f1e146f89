/*
 * Answers the program's dialogs from queues that a test fills beforehand, and records them in
 * m_calls. Requests take the front entry of their queue, so answers must be queued in the order
 * the dialogs come up. With an empty queue a question, a file dialog or a modal screen fails the
 * test and gets the refusing answer, so the program goes on instead of waiting for a user.
 * Progress runs are kept apart in m_progress, and without a queued entry they run to the end.
 */
#include "scriptedinteraction.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QTest>

ScriptedInteraction::ScriptedInteraction() { setInteraction(this); }
ScriptedInteraction::~ScriptedInteraction() { setInteraction(nullptr); }

void ScriptedInteraction::message(Icon icon, const QString &caption, const QString &text)
{
    const char *kind = icon == Icon::Information ? "information" : icon == Icon::Warning ? "warning" : "error";
    m_calls.push_back({kind, caption, text, {}});
}

bool ScriptedInteraction::question(const QString &caption, const QString &text)
{
    m_calls.push_back({"question", caption, text, {}});
    if (m_answers.empty()) {
        m_problems << "unexpected question: " + text;
        QTest::qFail(qPrintable("unexpected question: " + text), __FILE__, __LINE__);
        return false;
    }
    const bool a = m_answers.front();
    m_answers.pop_front();
    return a;
}

void ScriptedInteraction::popup(const QString &text, const QColor &colour)
{
    m_calls.push_back({"popup", {}, text, colour});
}

QString ScriptedInteraction::saveFileName(const QString &title, const QString &, const QString &)
{
    m_calls.push_back({"save", title, {}, {}});
    if (m_files.empty()) {
        m_problems << "unexpected save dialog: " + title;
        QTest::qFail(qPrintable("unexpected save dialog: " + title), __FILE__, __LINE__);
        return {};
    }
    const QString f = m_files.front();
    m_files.pop_front();
    return f;
}

namespace {
// Reaches its run by index, because a later progress() call may grow the vector and move its
// elements. It holds a reference to that vector, so it must not outlive the ScriptedInteraction.
class ScriptedProgress : public dataset::Progress
{
public:
    ScriptedProgress(std::vector<ScriptedInteraction::ProgressRun> &runs, size_t run, int cancelAt)
        : m_runs(runs), m_run(run), m_cancelAt(cancelAt)
    {
    }
    ~ScriptedProgress() override { m_runs[m_run].open = false; }

    bool step(qint64 done, qint64 total) override
    {
        ScriptedInteraction::ProgressRun &r = m_runs[m_run];
        r.steps.emplace_back(done, total);
        // With m_cancelAt 3 the first two steps return true. The third is recorded too but returns
        // false, and so does a later one, since cancelled stays set.
        if (m_cancelAt > 0 && int(r.steps.size()) >= m_cancelAt)
            r.cancelled = true;
        return !r.cancelled;
    }

private:
    std::vector<ScriptedInteraction::ProgressRun> &m_runs;
    size_t m_run;
    int m_cancelAt;
};
} // namespace

std::unique_ptr<dataset::Progress> ScriptedInteraction::progress(const QString &title)
{
    int cancelAt = 0;
    if (!m_cancelAt.empty()) {
        cancelAt = m_cancelAt.front();
        m_cancelAt.pop_front();
    }
    m_progress.push_back({title, {}, false, true});
    return std::make_unique<ScriptedProgress>(m_progress, m_progress.size() - 1, cancelAt);
}

void ScriptedInteraction::beep() { m_calls.push_back({"beep", {}, {}, {}}); }

int ScriptedInteraction::execModal(QDialog *dialog)
{
    m_calls.push_back({"modal", dialog->objectName(), dialog->windowTitle(), {}});
    if (m_modals.empty()) {
        m_problems << "unexpected modal screen: " + dialog->objectName();
        QTest::qFail(qPrintable("unexpected modal screen: " + dialog->objectName()), __FILE__, __LINE__);
        return QDialog::Rejected;
    }
    // Taken off the queue before the screen runs, so a second modal screen opened by the driver
    // gets the next entry.
    auto driver = std::move(m_modals.front());
    m_modals.pop_front();
    // The driver runs inside the screen's real modal loop, once exec() has shown it; a driver that
    // does not close the screen has its result given to done().
    QPointer<QDialog> d(dialog);
    // The dialog is the timer's context, so the driver is dropped if the dialog dies first. The
    // QPointer covers a driver that deletes the dialog itself.
    QTimer::singleShot(0, dialog, [d, driver = std::move(driver)] {
        const int r = driver(d.data());
        if (d && d->isVisible())
            d->done(r);
    });
    return dialog->exec();
}

QStringList ScriptedInteraction::texts() const
{
    QStringList out;
    for (const Call &c : m_calls)
        out << c.text;
    return out;
}

QStringList ScriptedInteraction::texts(const QString &kind) const
{
    QStringList out;
    for (const Call &c : m_calls)
        if (c.kind == kind)
            out << c.text;
    return out;
}
