#include "LocalWorkspace/LocalStoreReading.h"

#include "Constellation/SystemLayout.h"
#include "Core/LocalizedCompare.h"
#include "Model/CompletedTaskOrdering.h"
#include "Model/TaskRelation.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

// The first record of an id wins, as every lookup of the store takes the first match.
template <class T, class IDOf> QHash<qint64, SharedRecord<T>> tableOf(const QList<SharedRecord<T>>& records, IDOf idOf)
{
    QHash<qint64, SharedRecord<T>> table;
    table.reserve(records.size());
    for (const auto& record : records) {
        const qint64 id = idOf(*record);
        if (!table.contains(id))
            table.insert(id, record);
    }
    return table;
}

// The stored tasks that pass `keep`, in stored order; pointers into the snapshot, valid while it is read.
template <class Keep> QList<const StoredTask*> storedTasks(const WorkspaceSnapshot& snapshot, Keep keep)
{
    QList<const StoredTask*> kept;
    for (const auto& stored : snapshot.tasks) {
        if (keep(stored->task))
            kept.append(&stored.get());
    }
    return kept;
}

QList<VikunjaTask> materializeAll(const QList<const StoredTask*>& tasks,
                                  const LocalStoreReading::MaterializeIndex& index)
{
    QList<VikunjaTask> result;
    result.reserve(tasks.size());
    for (const StoredTask* stored : tasks)
        result.append(LocalStoreReading::materialize(*stored, index));
    return result;
}

} // namespace

// Materialisation

LocalStoreReading::LabelTable LocalStoreReading::makeLabelTable(const WorkspaceSnapshot& snapshot)
{
    return tableOf(snapshot.labels, [](const VikunjaLabel& label) { return label.id; });
}

LocalStoreReading::MaterializeIndex LocalStoreReading::makeMaterializeIndex(const WorkspaceSnapshot& snapshot)
{
    MaterializeIndex index;
    index.projectsByID = tableOf(snapshot.projects, [](const Project& project) { return project.id; });
    index.labelsByID = makeLabelTable(snapshot);
    for (const auto& attachment : snapshot.attachments)
        index.attachmentsByTaskID[attachment->taskID].append(*attachment);
    QSet<qint64> related;
    for (const StoredRelation& relation : snapshot.relations) {
        index.relationsByTaskID[relation.taskID].append(relation);
        related.insert(relation.otherTaskID);
    }
    // Every listing and every change makes an index: a table of all tasks would cost more than the rest of it.
    index.tasksByID.reserve(related.size());
    for (qsizetype i = 0; i < snapshot.tasks.size() && index.tasksByID.size() < related.size(); ++i) {
        const StoredTask& stored = snapshot.tasks[i].get();
        if (related.contains(stored.task.id) && !index.tasksByID.contains(stored.task.id))
            index.tasksByID.insert(stored.task.id, &stored);
    }
    return index;
}

Utf8Text LocalStoreReading::identifier(const Project& project, qint64 index)
{
    // Made as UTF-8 at once: the text is held that way.
    QByteArray text = project.identifier.isEmpty() ? QByteArray("#") : Utf8Text::utf8Of(project.identifier) + '-';
    text += QByteArray::number(index);
    return Utf8Text::fromUtf8(text);
}

QList<VikunjaLabel> LocalStoreReading::resolveLabels(const SmallIDList& labelIDs, const LabelTable& labels)
{
    QList<VikunjaLabel> resolved;
    resolved.reserve(labelIDs.size());
    for (const qint64 id : labelIDs) {
        const auto found = labels.constFind(id);
        if (found != labels.cend())
            resolved.append(*found.value());
    }
    return resolved;
}

VikunjaTask LocalStoreReading::materialize(const StoredTask& stored, const MaterializeIndex& index)
{
    VikunjaTask task = stored.task;

    const auto project = index.projectsByID.constFind(task.projectID);
    if (project != index.projectsByID.cend()) {
        // The one stored with the task is kept when it is the same text: the store's copy and this one then share it.
        Utf8Text made = identifier(*project.value(), task.index);
        if (!(made == task.identifier))
            task.identifier = std::move(made);
    }

    auto labels = index.labelLists.constFind(stored.labelIDs);
    if (labels == index.labelLists.cend()) {
        QList<VikunjaLabel> resolved = resolveLabels(stored.labelIDs, index.labelsByID);
        std::stable_sort(resolved.begin(), resolved.end(), [](const VikunjaLabel& a, const VikunjaLabel& b) {
            return LocalizedCompare::isBefore(a.title, b.title);
        });
        labels = index.labelLists.insert(stored.labelIDs, std::move(resolved));
    }
    task.labels = labels.value();

    task.attachments = index.attachmentsByTaskID.value(task.id);

    task.relatedTasks.clear();
    const auto relations = index.relationsByTaskID.constFind(task.id);
    if (relations != index.relationsByTaskID.cend()) {
        // Grouped by kind (in relation order within one), so that each kind's list is made at its size: grown one
        // task at a time, it would hold room for more.
        QVarLengthArray<std::pair<TaskRelationKind, const StoredTask*>, 8> found;
        for (const StoredRelation& relation : relations.value()) {
            const auto other = index.tasksByID.constFind(relation.otherTaskID);
            if (other != index.tasksByID.cend())
                found.append({relation.kind, other.value()});
        }
        std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto run = found.cbegin(); run != found.cend();) {
            const auto end = std::find_if(run, found.cend(), [&](const auto& f) { return f.first != run->first; });
            QList<VikunjaTask>& list = task.relatedTasks[TaskRelationKindWire::rawValue(run->first)];
            list.reserve(end - run);
            for (; run != end; ++run) {
                // The other task as stored, one level deep: its own related tasks are not filled in.
                const StoredTask& other = *run->second;
                VikunjaTask related = other.task;
                auto labels = index.idOrderLabelLists.constFind(other.labelIDs);
                if (labels == index.idOrderLabelLists.cend())
                    labels =
                        index.idOrderLabelLists.insert(other.labelIDs, resolveLabels(other.labelIDs, index.labelsByID));
                related.labels = labels.value();
                list.append(std::move(related));
            }
        }
    }
    return task;
}

// Operations

QList<VikunjaTask> LocalStoreReading::listTasks(LocalStoreCore& core, std::optional<qint64> projectID)
{
    return core.readingSnapshot([&](const WorkspaceSnapshot& snapshot) {
        const QSet<qint64> archived = snapshot.archivedProjectIDs();
        const MaterializeIndex index = makeMaterializeIndex(snapshot);
        const auto open = storedTasks(snapshot, [&](const VikunjaTask& task) {
            return !task.done && !archived.contains(task.projectID) && (!projectID || task.projectID == *projectID);
        });
        return materializeAll(open, index);
    });
}

VikunjaTask LocalStoreReading::readTask(LocalStoreCore& core, qint64 id)
{
    return core.readingSnapshot([&](const WorkspaceSnapshot& snapshot) {
        const qsizetype position = LocalStoreCore::requireTask(snapshot, id);
        return materialize(*snapshot.tasks[position], makeMaterializeIndex(snapshot));
    });
}

CompletedTaskPage LocalStoreReading::listCompletedTasks(LocalStoreCore& core, std::optional<qint64> projectID,
                                                        qint64 page, qint64 perPage)
{
    return core.readingSnapshot([&](const WorkspaceSnapshot& snapshot) {
        if (page < 1 || perPage < 1)
            return CompletedTaskPage{};
        const QSet<qint64> archived = snapshot.archivedProjectIDs();
        auto done = storedTasks(snapshot, [&](const VikunjaTask& task) {
            return task.done && !archived.contains(task.projectID) && (!projectID || task.projectID == *projectID);
        });
        // The order reads only the done time and the id, which materialising leaves as stored: sort and cut the
        // stored tasks, and materialise only the page.
        std::stable_sort(done.begin(), done.end(), [](const StoredTask* a, const StoredTask* b) {
            return CompletedTaskOrdering::precedes(a->task, b->task);
        });
        const LocalStoreCore::PageSlice slice = LocalStoreCore::pageSlice(page, perPage, done.size());
        CompletedTaskPage result;
        result.hasMore = slice.hasMore;
        if (slice.start < slice.end) {
            const MaterializeIndex index = makeMaterializeIndex(snapshot);
            result.tasks = materializeAll(done.mid(slice.start, slice.end - slice.start), index);
        }
        return result;
    });
}

QList<TaskAttachment> LocalStoreReading::listTaskAttachments(LocalStoreCore& core, qint64 taskID)
{
    return core.readingSnapshot([&](const WorkspaceSnapshot& snapshot) {
        QList<TaskAttachment> attachments;
        for (const auto& attachment : snapshot.attachments) {
            if (attachment->taskID == taskID)
                attachments.append(*attachment);
        }
        return attachments;
    });
}

ConstellationSystemLoad LocalStoreReading::loadConstellationSystem(LocalStoreCore& core, qint64 projectID)
{
    return core.readingSnapshot([&](const WorkspaceSnapshot& snapshot) {
        auto tasks = storedTasks(snapshot, [&](const VikunjaTask& task) { return task.projectID == projectID; });
        std::stable_sort(tasks.begin(), tasks.end(),
                         [](const StoredTask* a, const StoredTask* b) { return a->task.id < b->task.id; });
        // One task beyond the budget is enough for the budget to cut and report the cut; the rest would only be
        // materialised to be dropped.
        if (tasks.size() > SystemLayout::taskBudget + 1)
            tasks.resize(SystemLayout::taskBudget + 1);
        SystemLayout::BudgetedTasks budgeted =
            SystemLayout::applyBudget(materializeAll(tasks, makeMaterializeIndex(snapshot)));
        ConstellationSystemLoad load;
        load.tasks = std::move(budgeted.tasks);
        load.truncated = budgeted.truncated;
        return load;
    });
}

std::optional<ConstellationSummary> LocalStoreReading::constellationSummary(LocalStoreCore& core, qint64 projectID,
                                                                            QTimeZone timeZone)
{
    return core.readingSnapshot([&](const WorkspaceSnapshot& snapshot) -> std::optional<ConstellationSummary> {
        // Only the done flags and due dates count, so the stored records serve as they are.
        QList<VikunjaTask> tasks;
        for (const auto& stored : snapshot.tasks) {
            if (stored->task.projectID == projectID)
                tasks.append(stored->task);
        }
        return ConstellationSummary::computed(tasks, core.now(), timeZone, true);
    });
}
