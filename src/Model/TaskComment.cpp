/*
 * Reads and writes task comments as JSON through one field table, so both directions share the
 * same keys and codecs. The hash chains the same fields that equality compares. A write request
 * bypasses the table and sends the text alone.
 */
#include "Model/TaskComment.h"

namespace {
const JsonFieldTable<TaskComment>& taskCommentFields()
{
    // Built on the first call and shared by every later read and write.
    static const JsonFieldTable<TaskComment> table{
        JsonFields::orDefault<&TaskComment::id>("id"),
        JsonFields::orDefault<&TaskComment::taskID>("task_id"),
        JsonFields::orDefault<&TaskComment::comment, DeferredTextCodec>("comment"),
        JsonFields::ifPresent<&TaskComment::author, SharedUserCodec>("author"),
        JsonFields::ifPresent<&TaskComment::created, ServerDateCodec>("created"),
        JsonFields::ifPresent<&TaskComment::updated, ServerDateCodec>("updated"),
    };
    return table;
}
} // namespace

TaskComment TaskComment::fromJSON(const JsonValue& value)
{
    return taskCommentFields().read(value);
}

void TaskComment::writeJSON(JsonWriter& writer) const
{
    taskCommentFields().write(*this, writer);
}

size_t qHash(const TaskComment& c, size_t seed)
{
    // Each step's result seeds the next, so equal comments hash equally.
    seed = qHashMulti(seed, c.id, c.taskID, c.comment);
    seed = qHashOptional(c.author, seed);
    seed = qHashOptional(c.created, seed);
    return qHashOptional(c.updated, seed);
}

void TaskCommentWriteRequest::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("comment", comment);
    w.endObject();
}
