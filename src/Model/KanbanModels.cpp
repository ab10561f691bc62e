#include "Model/KanbanModels.h"

#include <algorithm>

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

Bucket Bucket::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    Bucket b;
    b.id = o.requiredInt64("id");
    b.title = o.string("title");
    b.limit = o.int64("limit");
    b.position = o.number("position");
    b.projectViewID = o.int64("project_view_id");
    return b;
}

size_t qHash(const Bucket& b, size_t seed)
{
    return qHashMulti(seed, b.id, b.title, b.limit, b.position, b.projectViewID, b.isDoneBucket);
}

ProjectView ProjectView::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    ProjectView v;
    v.id = o.requiredInt64("id");
    v.projectID = o.int64("project_id");
    v.title = o.string("title");
    if (const auto kind = o.nonNull("view_kind"))
        v.viewKind = o.read<ProjectViewKind>("view_kind", *kind);
    if (const auto mode = o.nonNull("bucket_configuration_mode"))
        v.bucketConfigurationMode = o.read<BucketConfigurationMode>("bucket_configuration_mode", *mode);
    v.position = o.number("position");
    v.defaultBucketID = o.int64("default_bucket_id");
    v.doneBucketID = o.int64("done_bucket_id");
    return v;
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
    QList<Bucket> resolved = buckets;
    for (Bucket& bucket : resolved)
        bucket.isDoneBucket = bucket.id == doneBucketID;
    return resolved;
}

ExpandedTask ExpandedTask::fromJSON(const JsonValue& value)
{
    ExpandedTask expanded;
    expanded.task = VikunjaTask::fromJSON(value);
    expanded.buckets = value.toObject().list<Bucket>("buckets");
    return expanded;
}

TaskBucketMove TaskBucketMove::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    TaskBucketMove move;
    move.taskID = o.int64("task_id");
    move.bucketID = o.int64("bucket_id");
    move.projectViewID = o.int64("project_view_id");
    move.task = o.optionalRecord<VikunjaTask>("task");
    return move;
}

void TaskBucketMoveRequest::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("task_id", taskID);
    w.field("bucket_id", bucketID);
    w.field("project_view_id", projectViewID);
    w.endObject();
}
