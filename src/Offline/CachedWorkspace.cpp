#include "Offline/CachedWorkspace.h"

CachedWorkspace CachedWorkspace::fromJSON(const JsonValue& value)
{
    const JsonObject object = value.toObject();
    CachedWorkspace workspace;
    workspace.projects = object.requiredRecord<QList<Project>>("projects");
    workspace.labels = object.requiredRecord<QList<VikunjaLabel>>("labels");
    workspace.tasks = object.requiredRecord<QList<VikunjaTask>>("tasks");
    workspace.apiVersion = object.optionalRecord<APIVersion>("apiVersion");
    workspace.descriptionFormat = object.requiredRecord<TaskDescriptionFormat>("descriptionFormat");
    workspace.username = object.requiredString("username");
    workspace.cachedAt = object.requiredInstant("cachedAt");
    return workspace;
}

namespace {

// Everything before the tasks' array, with its key.
void writeHead(JsonWriter& w, const CachedWorkspace& workspace)
{
    w.field("projects", workspace.projects);
    w.field("labels", workspace.labels);
    w.key("tasks");
}

// Everything after the tasks.
void writeTail(JsonWriter& w, const CachedWorkspace& workspace)
{
    if (workspace.apiVersion)
        w.field("apiVersion", APIVersionWire::rawValue(*workspace.apiVersion));
    w.field("descriptionFormat", TaskDescriptionFormatWire::rawValue(workspace.descriptionFormat));
    w.field("username", workspace.username);
    w.field("cachedAt", workspace.cachedAt);
}

} // namespace

void CachedWorkspace::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    writeHead(w, *this);
    w.value(tasks);
    writeTail(w, *this);
    w.endObject();
}

void TaskEncodingCache::appendTasks(QByteArray& out, const QList<VikunjaTask>& tasks)
{
    // Kept entries are updated in place: rebuilding ten thousand of them costs more than the comparisons.
    ++m_generation;
    out.append('[');
    for (qsizetype i = 0; i < tasks.size(); ++i) {
        const VikunjaTask& task = tasks[i];
        auto entry = m_byID.find(task.id);
        if (entry == m_byID.end()) {
            entry = m_byID.insert(task.id, Encoded{task, JSONCoding::encode(task), m_generation});
        } else if (!(entry->task == task)) {
            entry->task = task;
            entry->json = JSONCoding::encode(task);
        }
        entry->generation = m_generation;
        if (i > 0)
            out.append(',');
        out.append(entry->json);
    }
    out.append(']');
    m_byID.removeIf([this](const auto& entry) { return entry.value().generation != m_generation; });
}

void encodeCachedWorkspace(const CachedWorkspace& workspace, TaskEncodingCache& encodings, QByteArray& out)
{
    JsonWriter head;
    head.beginObject();
    writeHead(head, workspace);
    JsonWriter tail;
    tail.beginObject();
    writeTail(tail, workspace);
    tail.endObject();
    const QByteArray tailBytes = tail.take();

    out.truncate(0);
    out.append(head.take());
    encodings.appendTasks(out, workspace.tasks);
    // The tail's own object, without its opening brace, continues this one.
    out.append(',');
    out.append(QByteArrayView(tailBytes).sliced(1));
}
