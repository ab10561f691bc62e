#pragma once

#include "Core/JSONCoding.h"
#include "Model/ServerModels.h"
#include "Model/TaskDescription.h"
#include "Model/VikunjaModels.h"

#include <QList>
#include <QString>

#include <optional>

// The last projects, labels and tasks seen from one account's server, for working while it cannot be reached.
struct CachedWorkspace
{
    QList<Project> projects;
    QList<VikunjaLabel> labels;
    QList<VikunjaTask> tasks;
    std::optional<APIVersion> apiVersion;
    TaskDescriptionFormat descriptionFormat = TaskDescriptionFormat::html;
    QString username;
    Instant cachedAt;

    // Only "apiVersion" may be missing.
    static CachedWorkspace fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const CachedWorkspace&) const = default;
};

// Each task's JSON from the last save of a cache, so that saving mostly the same tasks again copies their bytes
// instead of encoding them: every queued change saves the whole cache.
class TaskEncodingCache
{
public:
    // Writes `tasks` as a JSON array and keeps their encodings for the next call.
    void writeTasks(JsonWriter& writer, const QList<VikunjaTask>& tasks);
    void clear() { m_byID.clear(); }

private:
    struct Encoded
    {
        VikunjaTask task;
        QByteArray json;
    };
    QHash<qint64, Encoded> m_byID;
};

// The cache file's JSON, with the tasks written through `encodings`.
QByteArray encodeCachedWorkspace(const CachedWorkspace& workspace, TaskEncodingCache& encodings);
