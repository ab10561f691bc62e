#include "UI/Constellation/ConstellationSystemScene.h"

#include <vector>

namespace {

// Bodies turn "due soon" this many days ahead.
constexpr double dueSoonDays = 2.0;

QList<qint64> relatedIDs(const VikunjaTask& task, const QString& kind)
{
    QList<qint64> ids;
    const auto found = task.relatedTasks.constFind(kind);
    if (found == task.relatedTasks.cend())
        return ids;
    ids.reserve(found->size());
    for (const VikunjaTask& related : *found)
        ids.append(related.id);
    return ids;
}

// Whether the layout puts both copies of a task in the same place with the same size: the same band (its bucket
// counts only without a membership), the same box around its title, the same subtask relations.
bool placedAlike(const VikunjaTask& a, const VikunjaTask& b, bool bandFromMembership)
{
    if (!bandFromMembership && a.bucketID != b.bucketID)
        return false;
    if (a.title != b.title && !(SystemLayout::bodyBox(0.0, a.title) == SystemLayout::bodyBox(0.0, b.title)))
        return false;
    for (const QString& kind : {QStringLiteral("subtask"), QStringLiteral("parenttask")}) {
        if (relatedIDs(a, kind) != relatedIDs(b, kind))
            return false;
    }
    return true;
}

// Where the body of a task sits: the way from the roots down (root index, then moon indices), and for each body on
// that way its index in the flattened list, where each is a copy carrying its moons.
struct BodyPath
{
    std::vector<qsizetype> steps;
    std::vector<qsizetype> flatIndices;
};

QHash<qint64, BodyPath> pathsTo(const QList<SystemBody>& roots, const QSet<qint64>& ids)
{
    QHash<qint64, BodyPath> paths;
    struct Frame
    {
        const SystemBody* body;
        BodyPath path;
    };
    // Depth first, parents before their moons: the order of `SystemModel::allBodies`.
    std::vector<Frame> pending;
    for (qsizetype i = roots.size() - 1; i >= 0; --i)
        pending.push_back({&roots[i], {{i}, {}}});
    qsizetype flatIndex = 0;
    while (!pending.empty() && paths.size() < ids.size()) {
        Frame frame = std::move(pending.back());
        pending.pop_back();
        frame.path.flatIndices.push_back(flatIndex++);
        const qint64 id = frame.body->task.id;
        if (ids.contains(id) && !paths.contains(id))
            paths.insert(id, frame.path);
        for (qsizetype i = frame.body->moons.size() - 1; i >= 0; --i) {
            BodyPath path = frame.path;
            path.steps.push_back(i);
            pending.push_back({&frame.body->moons[i], std::move(path)});
        }
    }
    return paths;
}

// Gives the body at `steps[from..]` below `body` its new task.
void retask(SystemBody& body, const std::vector<qsizetype>& steps, size_t from, const VikunjaTask& task)
{
    SystemBody* at = &body;
    for (size_t k = from; k < steps.size(); ++k)
        at = &at->moons[steps[k]];
    at->task = task;
}

} // namespace

void ConstellationSystemScene::relayOut(Instant now)
{
    const std::optional<QSet<qint64>> patched = patchLayout();
    if (!patched) {
        relayOutFully(now);
        return;
    }
    refreshStates(now, *patched);
    rememberLayoutBasis();
}

void ConstellationSystemScene::relayOutFully(Instant now)
{
    model = SystemLayout::build(project, tasks, buckets, viewID, memberships, truncated);
    bodies = model.allBodies();
    visuals = SystemCanvas::resolveVisuals(bodies);
    rederiveStates(now);
    rememberLayoutBasis();
}

void ConstellationSystemScene::rememberLayoutBasis()
{
    layoutBasis = LayoutBasis{project, tasks, buckets, viewID, memberships, truncated};
}

std::optional<QSet<qint64>> ConstellationSystemScene::patchLayout()
{
    if (!layoutBasis)
        return std::nullopt;
    const LayoutBasis& was = *layoutBasis;
    // Shared lists compare at once.
    if (viewID != was.viewID || truncated != was.truncated || tasks.size() != was.tasks.size() ||
        buckets != was.buckets || memberships != was.memberships || !(project == was.project))
        return std::nullopt;

    QHash<qint64, const VikunjaTask*> changed;
    if (tasks.constData() != was.tasks.constData()) {
        for (qsizetype i = 0; i < tasks.size(); ++i) {
            const VikunjaTask& task = tasks.at(i);
            const VikunjaTask& before = was.tasks.at(i);
            if (task.id != before.id)
                return std::nullopt;
            if (task == before)
                continue;
            const bool bandFromMembership = !memberships.isEmpty() && memberships.contains(task.id);
            if (!placedAlike(task, before, bandFromMembership) || changed.contains(task.id))
                return std::nullopt;
            changed.insert(task.id, &task);
        }
    }
    QSet<qint64> ids;
    if (changed.isEmpty())
        return ids;
    // A repeated id is laid out from its later copy: left to the full layout.
    QHash<qint64, int> seen;
    for (const VikunjaTask& task : std::as_const(tasks)) {
        if (changed.contains(task.id) && ++seen[task.id] > 1)
            return std::nullopt;
    }
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        ids.insert(it.key());
    const QHash<qint64, BodyPath> paths = pathsTo(model.bodies, ids);
    if (paths.size() != ids.size())
        return std::nullopt;
    // The flattened list must still be the tree's: each body on the way at its index.
    for (const BodyPath& path : paths) {
        const SystemBody* node = nullptr;
        for (size_t level = 0; level < path.steps.size(); ++level) {
            node = level == 0 ? &model.bodies.at(path.steps[0]) : &node->moons.at(path.steps[level]);
            const qsizetype index = path.flatIndices[level];
            if (index >= bodies.size() || bodies.at(index).task.id != node->task.id)
                return std::nullopt;
        }
    }

    // The same places: each changed body takes its new task where it stands, in the tree and in every flattened
    // copy that carries it (its own and its parents').
    for (auto it = paths.cbegin(); it != paths.cend(); ++it) {
        const BodyPath& path = it.value();
        const VikunjaTask& task = *changed.value(it.key());
        retask(model.bodies[path.steps.front()], path.steps, 1, task);
        for (size_t level = 0; level < path.flatIndices.size(); ++level)
            retask(bodies[path.flatIndices[level]], path.steps, level + 1, task);
        visuals.insert(it.key(), SystemCanvas::resolveVisual(bodies.at(path.flatIndices.back())));
    }
    return ids;
}

void ConstellationSystemScene::rederiveStates(Instant now)
{
    QHash<qint64, BodyState> derived;
    derived.reserve(bodies.size());
    for (const SystemBody& body : std::as_const(bodies)) {
        if (!derived.contains(body.task.id))
            derived.insert(body.task.id, BodyState::derive(body.task, now, dueSoonDays));
    }
    states = std::move(derived);
}

void ConstellationSystemScene::refreshStates(Instant now, const QSet<qint64>& changed)
{
    // An unchanged task keeps its state but for the pulse, the one mark that follows the clock.
    for (const SystemBody& body : std::as_const(bodies)) {
        const qint64 id = body.task.id;
        const auto found = std::as_const(states).constFind(id);
        if (changed.contains(id) || found == states.cend()) {
            states.insert(id, BodyState::derive(body.task, now, dueSoonDays));
            continue;
        }
        const TaskPulse pulse = BodyState::pulseAt(body.task, now, dueSoonDays);
        if (found->pulse != pulse)
            states[id].pulse = pulse;
    }
}

void ConstellationSystemScene::place(qint64 taskID, qint64 bucketID, Instant now)
{
    QList<ConstellationBucketMembership> kept;
    for (const ConstellationBucketMembership& membership : memberships.value(taskID)) {
        if (membership.projectViewID != viewID)
            kept.append(membership);
    }
    kept.append(ConstellationBucketMembership{bucketID, viewID});
    memberships.insert(taskID, kept);
    relayOut(now);
}

QHash<int, QString> ConstellationSystemScene::bandTitles(const QString& unsorted) const
{
    QHash<int, QString> titles;
    for (const OrbitBand& band : model.bands) {
        if (!titles.contains(band.index))
            titles.insert(band.index, band.isUnsorted() ? unsorted : band.title);
    }
    return titles;
}

const VikunjaTask* ConstellationSystemScene::task(qint64 id) const
{
    for (const VikunjaTask& candidate : tasks) {
        if (candidate.id == id)
            return &candidate;
    }
    return nullptr;
}

std::optional<qint64> ConstellationSystemScene::currentBucketID(qint64 taskID) const
{
    for (const ConstellationBucketMembership& membership : memberships.value(taskID)) {
        if (membership.projectViewID == viewID)
            return membership.bucketID;
    }
    return std::nullopt;
}
