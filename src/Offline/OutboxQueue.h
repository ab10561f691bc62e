#pragma once

#include "Offline/OutboxFile.h"

#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

// The queueing rules of the outbox, apart from the session that owns it.
namespace OutboxQueue {

// Adds `operation` as a new entry (id from `newID`, a random UUID by default) at the end, merging it with the
// queued entries of the same task:
// - a creation is always appended;
// - an update replaces the queued updates of the task, and sends the fields they changed too, with its values;
// - a label change replaces the queued label changes of the task;
// - a deletion removes every queued entry of the task and is appended, unless the task's creation was still
//   queued: then nothing of the task reaches the server.
// The entry `inFlight` (being sent) is never merged into, removed or looked at.
void enqueue(OutboxFile& outbox, OutboxOperation operation, std::optional<QUuid> inFlight,
             const std::function<QUuid()>& newID = {});

// Every task that a queued entry touches, local ids mapped to their server ids where known. The entry in flight
// counts like any other.
QSet<qint64> queuedTaskIDs(const OutboxFile& outbox);

} // namespace OutboxQueue
