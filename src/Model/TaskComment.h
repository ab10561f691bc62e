#pragma once

#include "Model/VikunjaModels.h"

#include <QString>

#include <optional>

struct TaskComment
{
    qint64 id = 0;
    qint64 taskID = 0;
    QString comment;
    std::optional<VikunjaUser> author;
    // Server dates at or before 1900 mean "unset" and read as absent.
    std::optional<Instant> created;
    std::optional<Instant> updated;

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
