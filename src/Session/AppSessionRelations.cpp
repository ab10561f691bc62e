// Relations between tasks, mirrored on both tasks once the backend made them, and duplicating a task.

#include "Session/AppSessionPrivate.h"
#include "Session/TaskChangeSupport.h"
#include "Session/TaskLookup.h"

#include "Model/TaskRelation.h"

#include <algorithm>
#include <array>

// Changes a relation or duplicates a task on the backend first, and touches the in-memory task
// list only after the backend has answered. Both coroutines refuse unsent or busy tasks early,
// hold a mutation mark over their awaits, and drop the answer if the session or its backend
// changed meanwhile. A relation is then written on both loaded tasks, and each is read again so
// that the backend's own version replaces the local guess.
QCoro::Task<bool> AppSession::changeRelation(VikunjaTask task, qint64 otherTaskID, TaskRelationKind kind,
                                             bool isDeleting)
{
    if (task.id < 1 || otherTaskID < 1) {
        d->reportMessage(TaskChangeTexts::needsServer(), TaskChangeTexts::notSentYetTitle());
        co_return false;
    }
    // Only the first task's project is checked for refusal. These refusals are silent, unlike the
    // one for unsent tasks above.
    if (task.id == otherTaskID || mutatingTaskIDs().contains(task.id) || mutatingTaskIDs().contains(otherTaskID) ||
        !client() || d->refusesChangeIn(task.projectID))
        co_return false;

    const QPointer<AppSession> self(this);
    const Private::TaskMutationMark mark(*this, {task.id, otherTaskID});
    // The shared pointer keeps this backend alive across the awaits and is what the later checks
    // compare the current client with.
    const std::shared_ptr<TaskBackend> backend = client();
    std::exception_ptr failure;
    if (isDeleting)
        failure = (co_await settle(backend->deleteTaskRelation(task.id, otherTaskID, kind))).failure;
    else
        failure = (co_await settle(backend->addTaskRelation(task.id, otherTaskID, kind))).failure;
    // The session pointer is tested first because the other checks read members. An answer from a
    // replaced backend is dropped, failure included.
    if (!self || !client() || client() != backend)
        co_return false;
    // A relation the backend no longer has is as good as removed.
    if (failure && !(isDeleting && SessionFailures::statusCode(failure) == 404)) {
        co_await reportServerFeatureFailure(self, backend, failure);
        co_return false;
    }

    d->installRelationChange(task.id, otherTaskID, kind, isDeleting);
    // Both tasks as the backend now holds them; a failed read leaves the local mirror.
    const std::array<qint64, 2> ids{task.id, otherTaskID};
    for (const qint64 id : ids) {
        if (!indexOfTask(id))
            continue;
        Settled<VikunjaTask> fresh = co_await settle(backend->readTask(id));
        // Still true, because the relation change itself has already succeeded and only the
        // refresh is lost.
        if (!self)
            co_return true;
        if (fresh.value && client() == backend)
            applyServerTask(std::move(*fresh.value));
    }
    co_return true;
}

// Does nothing when the first task is not loaded, even if the other one is; the caller's re-read
// then covers the other.
void AppSession::Private::installRelationChange(qint64 taskID, qint64 otherTaskID, TaskRelationKind kind,
                                                bool isDeleting)
{
    const qsizetype first = q->indexOfTask(taskID).value_or(-1);
    if (first < 0)
        return;
    const qsizetype otherBefore = q->indexOfTask(otherTaskID).value_or(-1);
    // Copied before the first edit, so the copy stored under the first task does not yet carry the
    // new reverse relation.
    const std::optional<VikunjaTask> otherCopy =
        otherBefore < 0 ? std::nullopt : std::optional<VikunjaTask>(tasks().at(otherBefore));

    // Removes `id` under `key` (an absent key stays absent, an emptied one stays), or appends `copy` unless listed.
    const auto change = [this, isDeleting](qsizetype index, const QString& key, qint64 id,
                                           const std::optional<VikunjaTask>& copy) {
        const VikunjaTask& current = tasks().at(index);
        if (isDeleting) {
            // Checked beforehand because operator[] on a missing key would insert an empty list.
            const bool keyed = current.relatedTasks.contains(key);
            modifyTasks([&](QList<VikunjaTask>& list) {
                if (keyed)
                    list[index].relatedTasks[key].removeIf(TaskLookup::hasID(id));
            });
            return;
        }
        // An add needs a loaded copy to append, whereas a delete works from the ID alone.
        if (!copy || TaskLookup::contains(current.relatedTasks.value(key), id))
            return;
        modifyTasks([&](QList<VikunjaTask>& list) { list[index].relatedTasks[key].append(*copy); });
    };

    change(first, TaskRelationKindWire::rawValue(kind), otherTaskID, otherCopy);

    const qsizetype other = q->indexOfTask(otherTaskID).value_or(-1);
    if (other < 0)
        return;
    const qsizetype firstNow = q->indexOfTask(taskID).value_or(-1);
    // Adding kind K from task 5 to task 9 lists 9 under K on task 5, then 5 under inverse(K) on
    // task 9.
    change(other, TaskRelationKindWire::rawValue(inverse(kind)), taskID, tasks().at(firstNow));
    bumpTaskState();
}

QCoro::Task<bool> AppSession::duplicateTask(VikunjaTask task)
{
    if (task.id < 1) {
        d->reportMessage(TaskChangeTexts::needsServer(), TaskChangeTexts::notSentYetTitle());
        co_return false;
    }
    if (mutatingTaskIDs().contains(task.id) || !client() || d->refusesChangeIn(task.projectID))
        co_return false;

    const QPointer<AppSession> self(this);
    const Private::TaskMutationMark mark(*this, {task.id});
    const std::shared_ptr<TaskBackend> backend = client();
    const Settled<VikunjaTask> copy = co_await settle(backend->duplicateTask(task.id));
    if (!self || !client() || client() != backend)
        co_return false;
    if (copy.failure) {
        co_await reportServerFeatureFailure(self, backend, copy.failure);
        co_return false;
    }

    // A finished copy is not put in the list, and the index check avoids a second entry if the
    // copy arrived during the await.
    if (!copy.value->done && !indexOfTask(copy.value->id)) {
        d->insertInOrder(*copy.value);
        d->bumpTaskState();
    }
    d->showListHolding(*copy.value);
    // A finished copy clears the selection, as it was not inserted above.
    d->setSelectedTaskID(copy.value->done ? std::nullopt : std::optional<qint64>(copy.value->id));
    co_return true;
}
