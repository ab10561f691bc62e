#pragma once

#include "Model/VikunjaModels.h"

#include <QList>
#include <QString>

#include <optional>

// Read from the server only; a kind this client does not know reads as `unknown`.
enum class ProjectViewKind { list, gantt, table, kanban, unknown };
enum class BucketConfigurationMode { none, manual, filter, unknown };

template <> struct JsonReader<ProjectViewKind>
{
    static ProjectViewKind read(const JsonValue& value);
};
template <> struct JsonReader<BucketConfigurationMode>
{
    static BucketConfigurationMode read(const JsonValue& value);
};
template <> struct JsonCodec<ProjectViewKind>
{
    static void read(const JsonValue& value, ProjectViewKind& out) { out = JsonReader<ProjectViewKind>::read(value); }
    static void write(JsonWriter& writer, ProjectViewKind kind);
};
template <> struct JsonCodec<BucketConfigurationMode>
{
    static void read(const JsonValue& value, BucketConfigurationMode& out)
    {
        out = JsonReader<BucketConfigurationMode>::read(value);
    }
    static void write(JsonWriter& writer, BucketConfigurationMode mode);
};

inline size_t qHash(ProjectViewKind kind, size_t seed = 0)
{
    return qHash(int(kind), seed);
}
inline size_t qHash(BucketConfigurationMode mode, size_t seed = 0)
{
    return qHash(int(mode), seed);
}

struct Bucket
{
    qint64 id = 0;
    QString title;
    qint64 limit = 0;
    double position = 0.0;
    qint64 projectViewID = 0;
    // Never read from JSON: only `ProjectView::resolvingDoneBucket` sets it.
    bool isDoneBucket = false;

    static Bucket fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const Bucket&) const = default;
};
size_t qHash(const Bucket& bucket, size_t seed = 0);

struct ProjectView
{
    qint64 id = 0;
    qint64 projectID = 0;
    QString title;
    ProjectViewKind viewKind = ProjectViewKind::unknown;
    BucketConfigurationMode bucketConfigurationMode = BucketConfigurationMode::none;
    double position = 0.0;
    qint64 defaultBucketID = 0;
    // 0 when the view has no done bucket.
    qint64 doneBucketID = 0;

    // The kanban views among `views`, by position, then id; ties keep their input order.
    static QList<ProjectView> kanbanViews(const QList<ProjectView>& views);
    // `buckets` with the done bucket of this view marked; unchanged when the view names none.
    QList<Bucket> resolvingDoneBucket(const QList<Bucket>& buckets) const;

    static ProjectView fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const ProjectView&) const = default;
};
size_t qHash(const ProjectView& view, size_t seed = 0);

// A task read with its buckets expanded: the task object itself plus its "buckets".
struct ExpandedTask
{
    VikunjaTask task;
    QList<Bucket> buckets;

    static ExpandedTask fromJSON(const JsonValue& value);
    bool operator==(const ExpandedTask&) const = default;
};

struct TaskBucketMove
{
    qint64 taskID = 0;
    qint64 bucketID = 0;
    qint64 projectViewID = 0;
    // The moved task as the server now has it; its `done` is copied onto the session's task.
    std::optional<VikunjaTask> task;

    static TaskBucketMove fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const TaskBucketMove&) const = default;
};

struct TaskBucketMoveRequest
{
    qint64 taskID = 0;
    qint64 bucketID = 0;
    qint64 projectViewID = 0;

    void writeJSON(JsonWriter& writer) const;
    bool operator==(const TaskBucketMoveRequest&) const = default;
};
