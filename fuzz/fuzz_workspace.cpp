// "workspace.json", as a hand edit or a partly written file may leave it.
#include "FuzzSupport.h"

#include "LocalWorkspace/LocalStoreReading.h"
#include "LocalWorkspace/WorkspaceSnapshot.h"
#include "Model/ProjectTree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<WorkspaceSnapshot> snapshot = Fuzz::read<WorkspaceSnapshot>(Fuzz::bytes(data, size));
    if (!snapshot)
        return 0;
    Fuzz::requireRoundTrip(*snapshot);

    // Every task handed out is rebuilt from the rest of the workspace.
    const LocalStoreReading::MaterializeIndex index = LocalStoreReading::makeMaterializeIndex(*snapshot);
    for (const SharedRecord<StoredTask>& task : snapshot->tasks)
        LocalStoreReading::materialize(*task, index);

    QList<Project> projects;
    for (const SharedRecord<Project>& project : snapshot->projects)
        projects.append(*project);
    ProjectTree::paths(ProjectTree::build(projects));

    // New ids never repeat one in the file; running out of ids is refused, not wrapped.
    WorkspaceSnapshot working = *snapshot;
    try {
        const qint64 id = working.takeTaskID();
        if (id < 1 || working.findTask(id))
            Fuzz::fail("A new task id repeats one in the file:", QByteArray::number(id));
    } catch (const KovraError&) {
    }
    return 0;
}
