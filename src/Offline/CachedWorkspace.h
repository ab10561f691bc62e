#pragma once

#include "Core/JSONCoding.h"
#include "Model/ServerModels.h"
#include "Model/TaskDescription.h"
#include "Model/VikunjaModels.h"

#include <QByteArray>
#include <QHash>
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
    // Appends `tasks` to `out` as a JSON array and keeps their encodings for the next call.
    void appendTasks(QByteArray& out, const QList<VikunjaTask>& tasks);

private:
    struct Encoded
    {
        VikunjaTask task;
        QByteArray json;
        // The call that last wrote the task; older entries are dropped.
        quint64 generation = 0;
    };
    QHash<qint64, Encoded> m_byID;
    quint64 m_generation = 0;
};

// Replaces `out` with the cache file's JSON (the same bytes as `JSONCoding::encode`), the tasks written through
// `encodings`. Reusing `out` from one save to the next spares the fresh memory of a document of megabytes.
void encodeCachedWorkspace(const CachedWorkspace& workspace, TaskEncodingCache& encodings, QByteArray& out);
