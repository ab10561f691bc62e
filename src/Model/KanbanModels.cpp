/*
 * Reads and writes the kanban types as JSON and answers two questions about views. The enums are
 * matched against fixed words, while buckets, views and moves each go through one field table that
 * serves both directions, so a field name is spelled once. A done bucket is known only to its
 * view, so buckets have to pass through resolvingDoneBucket() after reading before their mark
 * means anything.
 */
#include "Model/KanbanModels.h"

#include <algorithm>

// The match is exact and case-sensitive; other text reads as `unknown` rather than failing the
// whole view.
ProjectViewKind JsonReader<ProjectViewKind>::read(const JsonValue& value)
{
    const std::string_view text = value.toStringView();
    if (text == "list")
        return ProjectViewKind::list;
    if (text == "gantt")
        return ProjectViewKind::gantt;
    if (text == "table")
        return ProjectViewKind::table;
    if (text == "kanban")
        return ProjectViewKind::kanban;
    return ProjectViewKind::unknown;
}

BucketConfigurationMode JsonReader<BucketConfigurationMode>::read(const JsonValue& value)
{
    const std::string_view text = value.toStringView();
    if (text == "none")
        return BucketConfigurationMode::none;
    if (text == "manual")
        return BucketConfigurationMode::manual;
    if (text == "filter")
        return BucketConfigurationMode::filter;
    return BucketConfigurationMode::unknown;
}

void JsonCodec<ProjectViewKind>::write(JsonWriter& writer, ProjectViewKind kind)
{
    switch (kind) {
    case ProjectViewKind::list:
        return writer.value("list");
    case ProjectViewKind::gantt:
        return writer.value("gantt");
    case ProjectViewKind::table:
        return writer.value("table");
    case ProjectViewKind::kanban:
        return writer.value("kanban");
    case ProjectViewKind::unknown:
        break;
    }
    // The server's own word is not kept, so an unrecognised kind is written as "unknown", which
    // reads back as `unknown` through the fallback of the reader.
    writer.value("unknown");
}

// Has to use the same words as the reader above, or a written mode would come back as `unknown`.
void JsonCodec<BucketConfigurationMode>::write(JsonWriter& writer, BucketConfigurationMode mode)
{
    switch (mode) {
    case BucketConfigurationMode::none:
        return writer.value("none");
    case BucketConfigurationMode::manual:
        return writer.value("manual");
    case BucketConfigurationMode::filter:
        return writer.value("filter");
    case BucketConfigurationMode::unknown:
        break;
    }
    writer.value("unknown");
}

namespace {
const JsonFieldTable<Bucket>& bucketFields()
{
    // Built on the first call and shared from then on; initialisation of a local static is
    // thread-safe.
    static const JsonFieldTable<Bucket> table{
        JsonFields::required<&Bucket::id>("id"),
        JsonFields::orDefault<&Bucket::title>("title"),
        JsonFields::orDefault<&Bucket::limit>("limit"),
        JsonFields::orDefault<&Bucket::position>("position"),
        JsonFields::orDefault<&Bucket::projectViewID>("project_view_id"),
    };
    return table;
}
} // namespace

Bucket Bucket::fromJSON(const JsonValue& value)
{
    return bucketFields().read(value);
}

void Bucket::writeJSON(JsonWriter& writer) const
{
    bucketFields().write(*this, writer);
}

size_t qHash(const Bucket& b, size_t seed)
{
    // Covers the same fields as the defaulted operator==; a field hashed but not compared would
    // let equal buckets get different hashes.
    return qHashMulti(seed, b.id, b.title, b.limit, b.position, b.projectViewID, b.isDoneBucket);
}

namespace {
const JsonFieldTable<ProjectView>& projectViewFields()
{
    // A new field of ProjectView needs an entry here to be read and written, and belongs in qHash
    // below too.
    static const JsonFieldTable<ProjectView> table{
        JsonFields::required<&ProjectView::id>("id"),
        JsonFields::orDefault<&ProjectView::projectID>("project_id"),
        JsonFields::orDefault<&ProjectView::title>("title"),
        JsonFields::orDefault<&ProjectView::viewKind>("view_kind"),
        JsonFields::orDefault<&ProjectView::bucketConfigurationMode>("bucket_configuration_mode"),
        JsonFields::orDefault<&ProjectView::position>("position"),
        JsonFields::orDefault<&ProjectView::defaultBucketID>("default_bucket_id"),
        JsonFields::orDefault<&ProjectView::doneBucketID>("done_bucket_id"),
    };
    return table;
}
} // namespace

ProjectView ProjectView::fromJSON(const JsonValue& value)
{
    return projectViewFields().read(value);
}

void ProjectView::writeJSON(JsonWriter& writer) const
{
    projectViewFields().write(*this, writer);
}

size_t qHash(const ProjectView& v, size_t seed)
{
    return qHashMulti(seed, v.id, v.projectID, v.title, v.viewKind, v.bucketConfigurationMode, v.position,
                      v.defaultBucketID, v.doneBucketID);
}

QList<ProjectView> ProjectView::kanbanViews(const QList<ProjectView>& views)
{
    QList<ProjectView> kanban;
    std::copy_if(views.cbegin(), views.cend(), std::back_inserter(kanban),
                 [](const ProjectView& v) { return v.viewKind == ProjectViewKind::kanban; });
    // With positions 100, 50 and 100 and ids 5, 9 and 3 the order becomes 9, 3, 5. The sort is
    // stable, so views equal in both keep their places.
    std::stable_sort(kanban.begin(), kanban.end(), [](const ProjectView& a, const ProjectView& b) {
        if (a.position < b.position)
            return true;
        return a.position == b.position && a.id < b.id;
    });
    return kanban;
}

QList<Bucket> ProjectView::resolvingDoneBucket(const QList<Bucket>& buckets) const
{
    if (doneBucketID == 0)
        return buckets;
    // The copy detaches when the loop first writes to it, so the caller's list stays as it was.
    QList<Bucket> resolved = buckets;
    for (Bucket& bucket : resolved)
        bucket.isDoneBucket = bucket.id == doneBucketID;
    // Each mark is assigned, not just set, so one left from an earlier done bucket is cleared.
    return resolved;
}

ExpandedTask ExpandedTask::fromJSON(const JsonValue& value)
{
    ExpandedTask expanded;
    // The task and its buckets lie in the same JSON object, so the one value is read twice.
    expanded.task = VikunjaTask::fromJSON(value);
    expanded.buckets = value.toObject().list<Bucket>("buckets");
    return expanded;
}

namespace {
const JsonFieldTable<TaskBucketMove>& taskBucketMoveFields()
{
    // The task is optional: without "task" in the answer the member stays empty, which callers can
    // tell from a default task.
    static const JsonFieldTable<TaskBucketMove> table{
        JsonFields::orDefault<&TaskBucketMove::taskID>("task_id"),
        JsonFields::orDefault<&TaskBucketMove::bucketID>("bucket_id"),
        JsonFields::orDefault<&TaskBucketMove::projectViewID>("project_view_id"),
        JsonFields::ifPresent<&TaskBucketMove::task>("task"),
    };
    return table;
}
} // namespace

TaskBucketMove TaskBucketMove::fromJSON(const JsonValue& value)
{
    return taskBucketMoveFields().read(value);
}

void TaskBucketMove::writeJSON(JsonWriter& writer) const
{
    taskBucketMoveFields().write(*this, writer);
}

void TaskBucketMoveRequest::writeJSON(JsonWriter& w) const
{
    // Written by hand since a request is never read back; an id left at 0 is not filtered out
    // here.
    w.beginObject();
    w.field("task_id", taskID);
    w.field("bucket_id", bucketID);
    w.field("project_view_id", projectViewID);
    w.endObject();
}
