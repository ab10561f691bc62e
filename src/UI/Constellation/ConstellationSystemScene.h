#pragma once

#include "Constellation/BodyState.h"
#include "Constellation/ConstellationBucketMembership.h"
#include "Constellation/SystemLayout.h"
#include "Model/KanbanModels.h"
#include "Model/VikunjaModels.h"
#include "UI/Constellation/SystemCanvas.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// One loaded star system as the chart holds it: the project's tasks, buckets and memberships as loaded and kept in
// step since, with the layout, bodies, visuals and states derived from them. A plain value: an operation works on
// a copy and the screen stores it back.
struct ConstellationSystemScene
{
    // New for every applied load; answers of task actions are applied only to the scene they were made for.
    QUuid loadID;
    // When the load was applied: a cut scene takes in only tasks created since.
    Instant loadedAt;
    Project project;
    QList<ProjectView> kanbanViews;
    // The kanban view whose buckets are the orbit bands.
    qint64 viewID = 0;
    QList<Bucket> buckets;
    QList<VikunjaTask> tasks;
    QHash<qint64, QList<ConstellationBucketMembership>> memberships;
    // Only the first tasks of the project were delivered.
    bool truncated = false;
    // The project's star colour, "#rrggbb".
    QString tint;

    // Derived from the fields above by `relayOut`.
    SystemModel model;
    QList<SystemBody> bodies;
    QHash<qint64, BodyState> states;
    QHash<qint64, SystemBodyVisual> visuals;

    // Lays the system out again from its inputs: model, bodies, visuals, then states for `now`. When only tasks
    // changed, and none of them in what places a body (its bucket, title length, subtask relations), the layout is
    // the same: those bodies are patched where they stand, with the same result as a full layout.
    void relayOut(Instant now);
    // The full layout, whatever changed.
    void relayOutFully(Instant now);
    // The states of every body for `now`; the first body of an id wins.
    void rederiveStates(Instant now);
    // The task now lies in `bucketID` of the scene's view; its memberships of other views stay. Lays out again.
    void place(qint64 taskID, qint64 bucketID, Instant now);
    // Band index to title; the band without a bucket gets `unsorted`. The first band of an index wins.
    QHash<int, QString> bandTitles(const QString& unsorted) const;

    // The inputs the derived fields were last laid out from.
    struct LayoutBasis
    {
        Project project;
        QList<VikunjaTask> tasks;
        QList<Bucket> buckets;
        qint64 viewID = 0;
        QHash<qint64, QList<ConstellationBucketMembership>> memberships;
        bool truncated = false;
    };
    std::optional<LayoutBasis> layoutBasis;

    // The scene's copy of a task; null when it holds none.
    const VikunjaTask* task(qint64 id) const;
    // The bucket of the task in the scene's view; none without a membership there.
    std::optional<qint64> currentBucketID(qint64 taskID) const;

private:
    // The ids of the tasks patched into the layout in place; none when the layout must be built again.
    std::optional<QSet<qint64>> patchLayout();
    // The states for `now` when only the tasks in `changed` differ from those the states were derived from.
    void refreshStates(Instant now, const QSet<qint64>& changed);
    void rememberLayoutBasis();
};
