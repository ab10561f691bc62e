#pragma once

#include "Model/VikunjaModels.h"

#include <QList>
#include <QString>

#include <optional>

// Declared order is the order of `allCases()` and of the task editor's choices.
enum class TaskRelationKind {
    subtask,
    parentTask,
    related,
    duplicateOf,
    duplicates,
    blocking,
    blocked,
    precedes,
    follows,
    copiedFrom,
    copiedTo,
};

namespace TaskRelationKindWire {
// The lower-case wire string: also the key of a task's "related_tasks" and a path segment of the delete route.
QString rawValue(TaskRelationKind kind);
// Exact, case-sensitive match; anything else is no kind.
std::optional<TaskRelationKind> fromRawValue(QStringView text);
QList<TaskRelationKind> allCases();
} // namespace TaskRelationKindWire

// The kind the other task has towards this one; applying it twice gives the kind back.
TaskRelationKind inverse(TaskRelationKind kind);
QString displayName(TaskRelationKind kind);

inline size_t qHash(TaskRelationKind kind, size_t seed = 0)
{
    return qHash(TaskRelationKindWire::rawValue(kind), seed);
}

template <> struct JsonReader<TaskRelationKind>
{
    static TaskRelationKind read(const JsonValue& value);
};
template <> struct JsonCodec<TaskRelationKind>
{
    static void read(const JsonValue& value, TaskRelationKind& out) { out = JsonReader<TaskRelationKind>::read(value); }
    static void write(JsonWriter& writer, TaskRelationKind kind) { writer.value(TaskRelationKindWire::rawValue(kind)); }
};

// Task `taskID` has `relationKind` towards task `otherTaskID`.
struct TaskRelation
{
    qint64 taskID = 0;
    qint64 otherTaskID = 0;
    TaskRelationKind relationKind = TaskRelationKind::related;
    std::optional<Instant> created;
    std::optional<VikunjaUser> createdBy;

    static TaskRelation fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const TaskRelation&) const = default;
};
size_t qHash(const TaskRelation& relation, size_t seed = 0);

// The task the relation is made for is named by the route's path.
struct TaskRelationRequest
{
    qint64 otherTaskID = 0;
    TaskRelationKind relationKind = TaskRelationKind::related;

    void writeJSON(JsonWriter& writer) const;
    bool operator==(const TaskRelationRequest&) const = default;
};

struct TaskDuplicateResponse
{
    VikunjaTask duplicatedTask;

    static TaskDuplicateResponse fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const TaskDuplicateResponse&) const = default;
};
