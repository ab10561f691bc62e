#include "UI/Constellation/ConstellationSystemScene.h"

namespace {

// Bodies turn "due soon" this many days ahead.
constexpr double dueSoonDays = 2.0;

} // namespace

void ConstellationSystemScene::relayOut(Instant now)
{
    model = SystemLayout::build(project, tasks, buckets, viewID, memberships, truncated);
    bodies = model.allBodies();
    visuals = SystemCanvas::resolveVisuals(bodies);
    rederiveStates(now);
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
