#pragma once

#include "Core/JSONCoding.h"
#include "Model/ServerModels.h"
#include "Model/TaskDescription.h"
#include "Model/VikunjaModels.h"
#include "Offline/EncodingCache.h"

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

namespace CachedWorkspaceDetail {
inline qint64 taskKey(const VikunjaTask& task)
{
    return task.id;
}
} // namespace CachedWorkspaceDetail

// Each task's JSON from the last save of a cache: every queued change saves the whole cache.
using TaskEncodingCache = EncodingCache<VikunjaTask, &CachedWorkspaceDetail::taskKey>;

// Replaces `out` with the cache file's JSON (the same bytes as `JSONCoding::encode`), the tasks written through
// `encodings`. Reusing `out` from one save to the next spares the fresh memory of a document of megabytes.
void encodeCachedWorkspace(const CachedWorkspace& workspace, TaskEncodingCache& encodings, QByteArray& out);
