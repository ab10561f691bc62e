/*
 * Keeps the outbox short by merging a new operation into what is already queued for the same task.
 * Matching goes by the task id as queued, so changes of an unconfirmed task find each other by its
 * local id.
 */
#include "Offline/OutboxQueue.h"

void OutboxQueue::enqueue(OutboxFile& outbox, OutboxOperation operation, std::optional<QUuid> inFlight,
                          const std::function<QUuid()>& newID)
{
    const auto isCandidate = [&](const OutboxEntry& entry) { return !inFlight || entry.id != *inFlight; };
    const qint64 taskID = operation.taskID();
    bool append = true;

    if (auto* update = operation.edit<OutboxOperation::UpdateTask>()) {
        outbox.entries.removeIf([&](const OutboxEntry& entry) {
            const auto* queued = entry.operation.as<OutboxOperation::UpdateTask>();
            if (!queued || queued->task.id != taskID || !isCandidate(entry))
                return false;
            // What the earlier change set still goes out, with the later values.
            update->fields |= queued->fields;
            return true;
        });
    } else if (operation.as<OutboxOperation::SetLabels>()) {
        outbox.entries.removeIf([&](const OutboxEntry& entry) {
            return entry.operation.as<OutboxOperation::SetLabels>() && entry.operation.taskID() == taskID &&
                   isCandidate(entry);
        });
    } else if (operation.as<OutboxOperation::DeleteTask>()) {
        // Looked for before the removal below, which would take the creation away unseen. With a
        // creation and an update of -3 queued, deleting -3 leaves nothing; if that creation is in
        // flight, it stays and the deletion is appended behind it.
        for (const OutboxEntry& entry : std::as_const(outbox.entries)) {
            const auto* create = entry.operation.as<OutboxOperation::CreateTask>();
            if (create && create->localID == taskID && isCandidate(entry))
                append = false;
        }
        outbox.entries.removeIf(
            [&](const OutboxEntry& entry) { return entry.operation.taskID() == taskID && isCandidate(entry); });
    }
    if (append)
        outbox.entries.append(OutboxEntry{newID ? newID() : QUuid::createUuid(), std::move(operation)});
}

QSet<qint64> OutboxQueue::queuedTaskIDs(const OutboxFile& outbox)
{
    // Several entries of one task give one id, and an unconfirmed task appears under its negative
    // id.
    QSet<qint64> ids;
    for (const OutboxEntry& entry : outbox.entries)
        ids.insert(outbox.serverID(entry.operation.taskID()));
    return ids;
}
