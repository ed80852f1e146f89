#pragma once
// The scripted stand-in for dialogs: records every call and answers from a queue. A question or a
// file dialog without a queued answer fails the test.

#include "Interaction.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class ScriptedInteraction : public Interaction
{
public:
    struct Call
    {
        QString kind;    // "information", "warning", "error", "question", "popup", "save", "beep", "modal"
        QString caption;
        QString text;
        QColor colour;
    };

    ScriptedInteraction();  // installs itself
    ~ScriptedInteraction() override; // uninstalls itself

    void message(Icon icon, const QString &caption, const QString &text) override;
    bool question(const QString &caption, const QString &text) override;
    void popup(const QString &text, const QColor &colour) override;
    QString saveFileName(const QString &title, const QString &filter, const QString &defaultSuffix) override;
    void beep() override;
    int execModal(QDialog *dialog) override;
    // Records each step; the step named by cancelProgressAt() answers "stop".
    std::unique_ptr<dataset::Progress> progress(const QString &title) override;

    void answerYes() { m_answers.push_back(true); }
    void answerNo() { m_answers.push_back(false); }
    void answerFile(const QString &path) { m_files.push_back(path); }
    // Drives a modal screen; the callback closes it (accept/reject) or its result is returned as is.
    void onModal(std::function<int(QDialog *)> driver) { m_modals.push_back(std::move(driver)); }
    // The next progress run is cancelled at its step-th step (1-based); 0: it runs to the end.
    void cancelProgressAt(int step) { m_cancelAt.push_back(step); }

    // One progress window: its title and every (done, total) it was shown, the refused one last.
    struct ProgressRun
    {
        QString title;
        std::vector<std::pair<qint64, qint64>> steps;
        bool cancelled = false;
        bool open = true;   // false once the work let the window go
    };
    const std::vector<ProgressRun> &progressRuns() const { return m_progress; }

    const std::vector<Call> &calls() const { return m_calls; }
    QStringList texts() const;               // every recorded text, in order
    QStringList texts(const QString &kind) const;
    bool saw(const QString &text) const { return texts().contains(text); }
    void clear() { m_calls.clear(); }
    // Unanswered questions and unexpected dialogs, reported as failures by the test's check.
    QStringList problems() const { return m_problems; }

private:
    std::vector<Call> m_calls;
    std::deque<bool> m_answers;
    std::deque<QString> m_files;
    std::deque<std::function<int(QDialog *)>> m_modals;
    std::deque<int> m_cancelAt;
    std::vector<ProgressRun> m_progress;  // kept in place: a run's window refers to it by index
    QStringList m_problems;
};
