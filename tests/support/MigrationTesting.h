/*
 * Starts a workspace move, turns each progress report into a line of text and gathers the lines
 * with the outcome in an Attempt. Both start() overloads return the Attempt at once for a test to
 * watch, while runToEnd() also waits for the outcome. The overloads that take a backend by
 * reference leave its lifetime to the test.
 */
#pragma once

// Helpers for the tests that run a workspace move against a backend and watch its reports.

#include "Core/KovraError.h"
#include "Migration/WorkspaceMigration.h"

#include "TaskOutcome.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace MigrationTesting {

inline QString stageName(MigrationProgress::Stage stage)
{
    using Stage = MigrationProgress::Stage;
    // No default case, so that a compiler can warn when a new stage has no name here.
    switch (stage) {
    case Stage::projects:
        return QStringLiteral("projects");
    case Stage::labels:
        return QStringLiteral("labels");
    case Stage::tasks:
        return QStringLiteral("tasks");
    case Stage::relations:
        return QStringLiteral("relations");
    case Stage::attachments:
        return QStringLiteral("attachments");
    case Stage::comments:
        return QStringLiteral("comments");
    case Stage::archiving:
        return QStringLiteral("archiving");
    case Stage::finishing:
        return QStringLiteral("finishing");
    }
    return {};
}

// "tasks 3/9": reports compare as readable text.
inline QString describe(const MigrationProgress& progress)
{
    return QStringLiteral("%1 %2/%3").arg(stageName(progress.stage)).arg(progress.completed).arg(progress.total);
}

// Empty for no error and for one that is not a KovraError, so an empty text alone does not prove
// success.
inline QString messageOf(const std::exception_ptr& error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const KovraError& e) {
        return e.message();
    } catch (...) {
    }
    return {};
}

// One attempt, watched from the outside.
struct Attempt
{
    std::shared_ptr<TaskOutcome<WorkspaceMigration::Outcome>> outcome;
    // Shared with the progress callback, which goes on appending after start() has returned;
    // copies of an Attempt see the same list.
    std::shared_ptr<QStringList> reports = std::make_shared<QStringList>();

    bool finished() const { return outcome->finished; }
    // A run that ended with an exception is finished but has no value, so it does not count as
    // succeeded.
    bool succeeded() const { return outcome->finished && outcome->value.has_value(); }
    QList<QString> notes() const { return outcome->value ? outcome->value->notes : QList<QString>{}; }
    // The reports of one stage only.
    QStringList reportsOf(MigrationProgress::Stage stage) const
    {
        QStringList result;
        // The space ends the stage name, so "tasks " matches "tasks 3/9" but no longer name that
        // merely begins with "tasks".
        const QString prefix = stageName(stage) + u' ';
        for (const QString& report : std::as_const(*reports)) {
            if (report.startsWith(prefix))
                result.append(report);
        }
        return result;
    }
};

// A backend the test keeps alive itself, handed to the run without ownership.
inline std::shared_ptr<TaskBackend> unowned(TaskBackend& backend)
{
    // The aliasing constructor with an empty owner: the pointer is usable but counts no references
    // and deletes nothing. The backend must therefore outlive the run.
    return std::shared_ptr<TaskBackend>(std::shared_ptr<TaskBackend>(), &backend);
}

inline Attempt start(const WorkspaceMigration& migration, std::shared_ptr<TaskBackend> backend,
                     CancellationToken token = {}, std::function<void(const MigrationProgress&)> also = {})
{
    Attempt attempt;
    // The callback captures this pointer, not the local attempt, which is gone once start()
    // returns.
    auto reports = attempt.reports;
    attempt.outcome = watch(migration.run(
        std::move(backend),
        [reports, also](const MigrationProgress& progress) {
            // Recorded before `also` runs, so a hook that cancels or inspects the run finds the
            // current report already in the list.
            reports->append(describe(progress));
            if (also)
                also(progress);
        },
        std::move(token)));
    return attempt;
}

inline Attempt start(const WorkspaceMigration& migration, TaskBackend& backend, CancellationToken token = {},
                     std::function<void(const MigrationProgress&)> also = {})
{
    return start(migration, unowned(backend), std::move(token), std::move(also));
}

inline Attempt runToEnd(const WorkspaceMigration& migration, TaskBackend& backend, CancellationToken token = {},
                        std::function<void(const MigrationProgress&)> also = {}, int timeoutMs = 20000)
{
    // The outcome is returned unopened, so an error of the run stays in it for the caller to
    // examine.
    Attempt attempt = start(migration, unowned(backend), std::move(token), std::move(also));
    waitUntilFinished(attempt.outcome, timeoutMs);
    return attempt;
}

} // namespace MigrationTesting
