/*
 * Turns a cached workspace into JSON and back. Writing has two paths, a plain writer and one that
 * reuses the task encodings of the last save; both take the fields around the tasks from the same
 * two helpers, so their documents agree. Reading asks for the same keys.
 */
#include "Offline/CachedWorkspace.h"

CachedWorkspace CachedWorkspace::fromJSON(const JsonValue& value)
{
    const JsonObject object = value.toObject();
    CachedWorkspace workspace;
    workspace.projects = object.requiredRecord<QList<Project>>("projects");
    workspace.labels = object.requiredRecord<QList<VikunjaLabel>>("labels");
    workspace.tasks = object.requiredRecord<QList<VikunjaTask>>("tasks");
    // Empty when the saved workspace had no version, since writeTail then leaves the key out.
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
    // Written unconditionally, like the two fields after it: encodeObject joins the tail on with a
    // comma, so a tail without fields would break the document.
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

void encodeCachedWorkspace(const CachedWorkspace& workspace, TaskEncodingCache& encodings, QByteArray& out)
{
    encodings.encodeObject(
        out, [&](JsonWriter& w) { writeHead(w, workspace); }, workspace.tasks,
        [&](JsonWriter& w) { writeTail(w, workspace); });
}
