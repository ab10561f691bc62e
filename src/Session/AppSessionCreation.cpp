// Creating tasks and labels, the labels a quick-add line names, and switching one label on or off on a task.

#include "Session/AppSessionPrivate.h"
#include "Session/OfflineSync.h"
#include "Session/TaskChangeSupport.h"

#include "Backend/APIError.h"
#include "Core/LocalizedCompare.h"
#include "Model/Calendar.h"
#include "Model/Color.h"
#include "Offline/OutboxFile.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

// The server's answer to adding a label that the task already has.
constexpr qint64 labelAlreadyOnTaskCode = 8001;

// Rethrows the stored exception to get at its type; anything but an HTTP `APIError` with that code
// gives false. `error` must not be null, so `setLabel` tests for a failure first.
bool isLabelAlreadyOnTask(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        return apiError.kind() == APIError::Kind::http && apiError.code() == labelAlreadyOnTaskCode;
    } catch (...) {
    }
    return false;
}

} // namespace

// Leaves the selection alone when its list already shows `task`, and otherwise opens the task's
// project. With Today selected, a new task without a due date switches to its project; with
// nothing selected, All is assumed, which holds every task.
void AppSession::Private::showListHolding(const VikunjaTask& task)
{
    const TaskDateBounds bounds(q->now(), Calendar::system());
    if (!matchesSelection(task, selection().value_or(SidebarSelection::all()), bounds))
        setSelection(SidebarSelection::project(task.projectID));
}

QCoro::Task<std::optional<VikunjaTask>> AppSession::createTaskAndReturn(QString title, QString description,
                                                                        std::optional<Instant> dueDate,
                                                                        qint64 projectID, bool reveal)
{
    // The saving flag stays up across the awaits below, so a second call made meanwhile ends here
    // without a message.
    if (isSavingTask() || !client())
        co_return std::nullopt;
    if (isConnectingServer()) {
        d->reportMessage(TaskChangeTexts::movingWorkspace());
        co_return std::nullopt;
    }
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        co_return std::nullopt;
    if (!writableProjectIDs().contains(projectID)) {
        d->reportMessage(QCoreApplication::translate("AppSession", "The selected project is no longer writable."));
        co_return std::nullopt;
    }

    // The session may be destroyed while this coroutine is suspended, so both the guard below and
    // the code after the await test `self` before touching any member.
    const QPointer<AppSession> self(this);
    d->setIsSavingTask(true);
    d->setErrorMessage(std::nullopt);
    const auto saved = qScopeGuard([self] {
        if (self)
            AppSession::Private::of(*self).setIsSavingTask(false);
    });

    if (d->isQueueingOffline())
        co_return std::optional<VikunjaTask>(createTaskOffline(trimmed, description, dueDate, projectID, reveal));

    // Holding the pointer keeps the backend alive during the request and lets the check afterwards
    // notice that the session has since changed to another one.
    const std::shared_ptr<TaskBackend> backend = client();
    Settled<VikunjaTask> created;
    {
        // The inner block ends `sending` as soon as the reply is in, before the failure path may
        // record the same creation offline.
        const OfflineSync::Sending sending(offlineSync(),
                                           OutboxOperation::createTask(0, trimmed, description, dueDate, projectID));
        created = co_await settle(backend->createTask(trimmed, description, dueDate, projectID));
    }
    if (!self || client() != backend)
        co_return std::nullopt;

    if (const std::exception_ptr failure = created.failure) {
        // Only a transport failure in server mode, with a store to keep the task in, turns into an
        // offline creation. Other failures, such as a refusal by the server, are shown and create
        // nothing.
        if (mode() == WorkspaceMode::server && d->m_offlineSync->store() && Private::isTransportFailure(failure))
            co_return std::optional<VikunjaTask>(createTaskOffline(trimmed, description, dueDate, projectID, reveal));
        co_await d->handle(failure);
        co_return std::nullopt;
    }

    d->insertInOrder(*created.value);
    d->bumpTaskState();
    if (reveal) {
        // The task is listed and its list opened before it is selected, because
        // `reconcileSelectedTaskVisibility` clears a selection that the current list does not
        // show.
        d->showListHolding(*created.value);
        d->setSelectedTaskID(created.value->id);
    }
    co_return created.value;
}

// Shows the change at once, then sends it. On failure the change is queued if the server was
// unreachable, and otherwise undone and reported.
QCoro::Task<void> AppSession::setLabel(qint64 taskID, qint64 labelID, bool isEnabled)
{
    const qsizetype index = indexOfTask(taskID).value_or(-1);
    // The index test has to come first, since the last condition reads the task at that index.
    if (index < 0 || !client() || mutatingTaskIDs().contains(taskID) || d->refusesChangeIn(tasks().at(index).projectID))
        co_return;
    const VikunjaTask before = tasks().at(index);
    const auto known = labelsByID().constFind(labelID);
    if (known == labelsByID().cend())
        co_return;
    const VikunjaLabel label = *known;
    const bool hasLabel = std::any_of(before.labels.cbegin(), before.labels.cend(),
                                      [labelID](const VikunjaLabel& l) { return l.id == labelID; });
    if (hasLabel == isEnabled)
        co_return;

    const QPointer<AppSession> self(this);
    const Private::TaskMutationMark mark(*this, {taskID});
    VikunjaTask changed = before;
    if (isEnabled) {
        changed.labels.append(label);
        // The sort is stable, so titles equal but for case keep their order: adding "work" to a
        // task with "Work" puts it after "Work".
        std::stable_sort(changed.labels.begin(), changed.labels.end(),
                         [](const VikunjaLabel& a, const VikunjaLabel& b) {
                             return LocalizedCompare::compareIgnoringCase(a.title, b.title) < 0;
                         });
    } else {
        changed.labels.removeIf([labelID](const VikunjaLabel& l) { return l.id == labelID; });
    }
    // `index` is still valid here because nothing has been awaited since it was looked up.
    d->modifyTasks([&](QList<VikunjaTask>& list) { list[index] = changed; });
    d->bumpTaskState();
    // Taken after the local edit and before the request, so a difference later means that a list
    // was committed during the wait.
    const qint64 generation = d->listCommitGeneration();
    const std::shared_ptr<TaskBackend> backend = client();

    if (d->isQueueingOffline()) {
        d->m_offlineSync->queue(OutboxOperation::setLabels(taskID, changed.labels));
        co_return;
    }

    std::exception_ptr failure;
    {
        // The outbox operation carries the task's whole resulting label set, while the request
        // itself adds or removes just the one label.
        const OfflineSync::Sending sending(offlineSync(), OutboxOperation::setLabels(taskID, changed.labels));
        if (isEnabled)
            failure = (co_await settle(backend->addTaskLabel(taskID, labelID))).failure;
        else
            failure = (co_await settle(backend->removeTaskLabel(taskID, labelID))).failure;
    }
    if (!self || !client() || client() != backend)
        co_return;
    // A label the server already has on the task is the state asked for, so it counts as success.
    // Removing the label whose list is open can hide the task, hence the selection check, which
    // waits until the change can no longer be undone.
    if (!failure || (isEnabled && isLabelAlreadyOnTask(failure))) {
        d->reconcileSelectedTaskVisibility();
        co_return;
    }
    if (d->m_offlineSync->queueIfUnreachable(OutboxOperation::setLabels(taskID, changed.labels), failure))
        co_return;
    // A task list committed meanwhile is newer than the copy kept here: it stands.
    if (d->listCommitGeneration() == generation) {
        // Looked up again because tasks may have moved during the wait; if the task has gone there
        // is nothing to restore, but the failure is still reported.
        const qsizetype current = indexOfTask(taskID).value_or(-1);
        if (current >= 0)
            d->modifyTasks([&](QList<VikunjaTask>& list) { list[current] = before; });
    }
    co_await d->handle(failure);
}

QCoro::Task<std::optional<VikunjaLabel>> AppSession::createLabel(LabelDraft label)
{
    if (!client() || isSavingStructure())
        co_return std::nullopt;

    const QPointer<AppSession> self(this);
    d->setIsSavingStructure(true);
    const auto saved = qScopeGuard([self] {
        if (self)
            AppSession::Private::of(*self).setIsSavingStructure(false);
    });

    const LabelDraft draft{label.title.trimmed(), VikunjaHex::normalized(label.hexColor)};
    const std::shared_ptr<TaskBackend> backend = client();
    const Settled<VikunjaLabel> created = co_await settle(backend->createLabel(draft));
    if (!self || !client() || client() != backend)
        co_return std::nullopt;
    if (const std::exception_ptr failure = created.failure) {
        const QString offline = QCoreApplication::translate(
            "AppSession",
            "Kovra can’t reach the server right now. Projects and tags can only be changed while it can.");
        // `handle` runs only when the failure was not already reported as being offline, so the
        // user gets one message.
        if (!d->reportIfOffline(failure, offline))
            co_await d->handle(failure);
        co_return std::nullopt;
    }
    // Reloaded before returning so that the session's labels can include the new one, which no
    // task carries yet.
    co_await d->reloadLabels();
    co_return created.value;
}

// Returns the matched labels followed by the newly created ones. A name whose creation fails is
// left out: one match and two names, one of them failing, give two labels.
QCoro::Task<QList<VikunjaLabel>> AppSession::Private::resolvedLabels(ParsedQuickAdd parsed)
{
    const QPointer<AppSession> self(q);
    QList<VikunjaLabel> result = parsed.matchedLabels;
    for (const QString& name : std::as_const(parsed.labelsToCreate)) {
        if (!self)
            break;
        // A named draft: g++ 12 destroys an aggregate temporary argument of an awaited coroutine twice.
        const LabelDraft draft{name, QString()};
        // Awaited one at a time, because `createLabel` returns nothing while another structure
        // change is being saved.
        const std::optional<VikunjaLabel> created = co_await q->createLabel(draft);
        if (created)
            result.append(*created);
    }
    co_return result;
}
