#include "Offline/CachedWorkspace.h"

namespace {

void writeFields(JsonWriter& w, const CachedWorkspace& workspace, TaskEncodingCache* encodings)
{
    w.beginObject();
    w.field("projects", workspace.projects);
    w.field("labels", workspace.labels);
    w.key("tasks");
    if (encodings)
        encodings->writeTasks(w, workspace.tasks);
    else
        w.value(workspace.tasks);
    if (workspace.apiVersion)
        w.field("apiVersion", APIVersionWire::rawValue(*workspace.apiVersion));
    w.field("descriptionFormat", TaskDescriptionFormatWire::rawValue(workspace.descriptionFormat));
    w.field("username", workspace.username);
    w.field("cachedAt", workspace.cachedAt);
    w.endObject();
}

} // namespace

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

void CachedWorkspace::writeJSON(JsonWriter& w) const
{
    writeFields(w, *this, nullptr);
}

void TaskEncodingCache::writeTasks(JsonWriter& w, const QList<VikunjaTask>& tasks)
{
    QHash<qint64, Encoded> next;
    next.reserve(tasks.size());
    w.beginArray();
    for (const VikunjaTask& task : tasks) {
        const auto previous = m_byID.constFind(task.id);
        QByteArray json =
            previous != m_byID.cend() && previous->task == task ? previous->json : JSONCoding::encode(task);
        w.rawValue(json);
        next.insert(task.id, Encoded{task, std::move(json)});
    }
    w.endArray();
    m_byID = std::move(next);
}

QByteArray encodeCachedWorkspace(const CachedWorkspace& workspace, TaskEncodingCache& encodings)
{
    JsonWriter writer;
    writeFields(writer, workspace, &encodings);
    return writer.take();
}
