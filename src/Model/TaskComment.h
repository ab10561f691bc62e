#pragma once

#include "Model/VikunjaModels.h"

#include <QString>

#include <optional>

struct TaskComment
{
    qint64 id = 0;
    qint64 taskID = 0;
    Utf8Text comment;
    // Comments of a task come from a few authors: equal ones decoded near each other share one copy.
    SharedOptional<VikunjaUser> author;
    // Server dates at or before 1900 mean "unset" and read as absent.
    OptionalInstant created;
    OptionalInstant updated;

    static TaskComment fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const TaskComment&) const = default;
};
size_t qHash(const TaskComment& comment, size_t seed = 0);

// The body that creates or changes a comment; the text goes as the caller made it.
struct TaskCommentWriteRequest
{
    QString comment;

    void writeJSON(JsonWriter& writer) const;
    bool operator==(const TaskCommentWriteRequest&) const = default;
};
