#pragma once

#include <QHash>

// One kanban bucket a task sits in, and the view that bucket belongs to.
struct ConstellationBucketMembership
{
    qint64 bucketID = 0;
    qint64 projectViewID = 0;

    bool operator==(const ConstellationBucketMembership&) const = default;
};

inline size_t qHash(const ConstellationBucketMembership& m, size_t seed = 0)
{
    return qHashMulti(seed, m.bucketID, m.projectViewID);
}
