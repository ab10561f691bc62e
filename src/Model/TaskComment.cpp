#include "Model/TaskComment.h"

TaskComment TaskComment::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    TaskComment c;
    c.id = o.int64("id");
    c.taskID = o.int64("task_id");
    c.comment = o.string("comment");
    c.author = o.optionalRecord<VikunjaUser>("author");
    c.created = VikunjaTask::applyDateCutoff(o.optionalInstant("created"));
    c.updated = VikunjaTask::applyDateCutoff(o.optionalInstant("updated"));
    return c;
}

void TaskComment::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("id", id);
    w.field("task_id", taskID);
    w.field("comment", comment);
    w.optionalField("author", author);
    w.optionalField("created", created);
    w.optionalField("updated", updated);
    w.endObject();
}

size_t qHash(const TaskComment& c, size_t seed)
{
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
