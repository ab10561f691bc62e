#pragma once

#include "Core/AsyncHelpers.h"
#include "Core/CancellationToken.h"

#include <QCoroTask>

#include <functional>
#include <memory>

// A long-lived piece of session work (a refresh, a drain, the retry timer, the chain of offline saves) that the
// session keeps in a named field: others may join it or stop it, and the field compares by identity.
class BackgroundTask
{
public:
    using Work = std::function<QCoro::Task<void>(CancellationToken)>;

    // Runs `work` at once with the task's own token. The handle keeps `work` (and so its captures) alive until it
    // ends, even when every other handle is dropped.
    static std::shared_ptr<BackgroundTask> start(Work work);

    // Asks the work to stop; it notices at its next check of the token.
    void cancel() { m_source.cancel(); }
    bool isCancelled() const { return m_source.isCancelled(); }
    bool isFinished() const { return m_outcome.isFinished(); }

    // Resumes when the work has ended (its failure is rethrown); a stopped `token` leaves early.
    QCoro::Task<void> wait(CancellationToken token = {}) const { return m_outcome.wait(std::move(token)); }

private:
    explicit BackgroundTask(Work work)
        : m_work(std::move(work))
    {}
    static QCoro::Task<void> run(std::shared_ptr<BackgroundTask> self);

    Work m_work;
    CancellationSource m_source;
    SharedOutcome<void> m_outcome;
};

using BackgroundTaskHandle = std::shared_ptr<BackgroundTask>;
