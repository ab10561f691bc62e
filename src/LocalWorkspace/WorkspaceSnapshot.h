#pragma once

#include "Core/JSONCoding.h"
#include "Core/SharedRecord.h"
#include "Model/TaskComment.h"
#include "Model/TaskRelation.h"
#include "Model/VikunjaModels.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// A task as the local workspace keeps it: the record plus the ids of its labels. Its labels, attachments, related
// tasks and identifier are rebuilt from the rest of the workspace whenever it is handed out.
struct StoredTask
{
    VikunjaTask task;
    SmallIDList labelIDs;

    // Both members are required.
    static StoredTask fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const StoredTask&) const = default;
};

// One direction of a task relation; the workspace keeps the inverse beside it.
struct StoredRelation
{
    qint64 taskID = 0;
    qint64 otherTaskID = 0;
    TaskRelationKind kind = TaskRelationKind::related;
    std::optional<Instant> created;

    static StoredRelation fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const StoredRelation&) const = default;
};

// The whole local workspace, as "workspace.json" holds it. A default snapshot is the empty workspace.
//
// Records are held by SharedRecord, so copying a snapshot (the committed copy, the working copy of a change, an
// export) copies pointers; change a record through `edit()`. Relations are plain data and copied as they are.
struct WorkspaceSnapshot
{
    qint64 schemaVersion = 1;
    qint64 nextProjectID = 1;
    qint64 nextTaskID = 1;
    qint64 nextLabelID = 1;
    qint64 nextAttachmentID = 1;
    qint64 nextCommentID = 1;
    QList<SharedRecord<Project>> projects;
    QList<SharedRecord<VikunjaLabel>> labels;
    QList<SharedRecord<StoredTask>> tasks;
    QList<StoredRelation> relations;
    QList<SharedRecord<TaskAttachment>> attachments;
    QList<SharedRecord<TaskComment>> comments;
    // Project id in decimal to the number the next task created in that project receives.
    QMap<QString, qint64> taskIndexHighWater;

    // The newest format this build reads and writes.
    static constexpr qint64 currentSchemaVersion = 1;

    // Every member is optional (absent or null takes the default); members the format does not name are dropped.
    static WorkspaceSnapshot fromJSON(const JsonValue& value);
    // The workspace that `bytes` (a whole "workspace.json") hold. With `texts` (which keeps those bytes), the tasks'
    // descriptions and the comments' texts are left deferred there, each that is stored as the writer writes it.
    static WorkspaceSnapshot decode(const QByteArray& bytes, const Utf8Text::Source* texts = nullptr);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const WorkspaceSnapshot&) const = default;

    // New ids
    //
    // Each takes the next id and advances its counter. The id is the larger of the counter and one more than the
    // largest id in the list, and at least 1, so that a hand-edited or partly written file never makes a new record
    // share an id (or an attachment file) with an existing one. Throws KovraError when the id would pass the
    // largest 64-bit value; nothing changes then.
    qint64 takeProjectID();
    qint64 takeTaskID();
    qint64 takeLabelID();
    qint64 takeAttachmentID();
    qint64 takeCommentID();
    // The task number for a new task of the project (from 1), under the same rule against the numbers of the
    // project's tasks; advances the project's high-water mark.
    qint64 nextTaskIndex(qint64 projectID);

    // The key of a project in `taskIndexHighWater`.
    static QString highWaterKey(qint64 projectID) { return QString::number(projectID); }

    // Lookups
    //
    // The first record with the id in stored order, as every search of the store takes it; -1 or null when none.
    qsizetype indexOfProject(qint64 id) const;
    qsizetype indexOfLabel(qint64 id) const;
    qsizetype indexOfTask(qint64 id) const;
    qsizetype indexOfAttachment(qint64 id) const;
    qsizetype indexOfComment(qint64 id) const;
    const Project* findProject(qint64 id) const;
    const VikunjaLabel* findLabel(qint64 id) const;
    const StoredTask* findTask(qint64 id) const;

    // Projects whose own archived flag is set (a sub-project of an archived project is not among them).
    QSet<qint64> archivedProjectIDs() const;
};
