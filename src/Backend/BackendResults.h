#pragma once

#include "Constellation/ConstellationBucketMembership.h"
#include "Model/VikunjaModels.h"

#include <QHash>
#include <QList>

// One page of completed tasks, latest completion first.
struct CompletedTaskPage
{
    QList<VikunjaTask> tasks;
    // A further page exists after this one.
    bool hasMore = false;

    bool operator==(const CompletedTaskPage& other) const;
};

// The tasks of one project as the star chart draws them.
struct ConstellationSystemLoad
{
    // Ascending id order, at most 600.
    QList<VikunjaTask> tasks;
    // Task id to the buckets it sits in, in the backend's order; a task in no bucket has no entry.
    QHash<qint64, QList<ConstellationBucketMembership>> memberships;
    // The project has more tasks than were fetched or kept.
    bool truncated = false;

    bool operator==(const ConstellationSystemLoad& other) const;
};
