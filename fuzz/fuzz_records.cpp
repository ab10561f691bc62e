// Replies of the server: every record the client reads, and the ones it keeps written back.
#include "FuzzSupport.h"

#include "Model/KanbanModels.h"
#include "Model/ProjectTree.h"
#include "Model/ServerModels.h"
#include "Model/TaskComment.h"
#include "Model/TaskRelation.h"
#include "Model/VikunjaModels.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray json = Fuzz::bytes(data, size);

    // Records that are also written (cache, workspace, requests): read, write, read again.
    Fuzz::readAndRoundTrip<QList<VikunjaTask>>(json);
    Fuzz::readAndRoundTrip<VikunjaTask>(json);
    Fuzz::readAndRoundTrip<QList<VikunjaLabel>>(json);
    Fuzz::readAndRoundTrip<QList<VikunjaUser>>(json);
    Fuzz::readAndRoundTrip<QList<TaskComment>>(json);
    Fuzz::readAndRoundTrip<TaskComment>(json);
    Fuzz::readAndRoundTrip<QList<TaskAttachment>>(json);
    Fuzz::readAndRoundTrip<TaskRelation>(json);

    // Projects also become the sidebar's tree and the pickers' paths.
    if (const auto projects = Fuzz::read<QList<Project>>(json)) {
        Fuzz::requireRoundTrip(*projects);
        const QList<ProjectNode> tree = ProjectTree::build(*projects);
        ProjectTree::paths(tree);
        ProjectTree::filtered(tree, false);
    }

    // Read only.
    Fuzz::read<Paginated<VikunjaTask>>(json);
    Fuzz::read<Paginated<TaskComment>>(json);
    Fuzz::read<TaskAttachmentUploadResult>(json);
    Fuzz::read<TaskDuplicateResponse>(json);
    Fuzz::read<TaskLabelsPayload>(json);
    Fuzz::read<TaskAssigneesPayload>(json);
    Fuzz::read<InstanceInfo>(json);
    Fuzz::read<AuthToken>(json);
    Fuzz::read<APIErrorPayload>(json);
    Fuzz::read<ExpandedTask>(json);
    Fuzz::read<TaskBucketMove>(json);
    if (const auto views = Fuzz::read<QList<ProjectView>>(json)) {
        const QList<ProjectView> kanban = ProjectView::kanbanViews(*views);
        if (const auto buckets = Fuzz::read<QList<Bucket>>(json); buckets && !kanban.isEmpty())
            kanban.first().resolvingDoneBucket(*buckets);
    }
    Fuzz::read<QList<Bucket>>(json);
    return 0;
}
