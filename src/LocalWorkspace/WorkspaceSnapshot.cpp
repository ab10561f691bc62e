#include "LocalWorkspace/WorkspaceSnapshot.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace {

[[noreturn]] void throwOutOfIDs()
{
    throw KovraError(
        QCoreApplication::translate("WorkspaceSnapshot", "This workspace has no numbers left for new items."));
}

qint64 successor(qint64 value)
{
    if (value == std::numeric_limits<qint64>::max())
        throwOutOfIDs();
    return value + 1;
}

// The id to hand out and the counter's next value; `largestPresent` is absent for an empty list.
qint64 takeID(qint64& counter, std::optional<qint64> largestPresent)
{
    qint64 id = std::max<qint64>(counter, 1);
    if (largestPresent)
        id = std::max(id, successor(*largestPresent));
    counter = successor(id);
    return id;
}

template <class T, class IDOf> std::optional<qint64> largestID(const QList<SharedRecord<T>>& records, IDOf idOf)
{
    std::optional<qint64> largest;
    for (const auto& record : records) {
        const qint64 id = idOf(*record);
        if (!largest || id > *largest)
            largest = id;
    }
    return largest;
}

template <class T, class IDOf> qsizetype indexOf(const QList<SharedRecord<T>>& records, qint64 id, IDOf idOf)
{
    for (qsizetype i = 0; i < records.size(); ++i) {
        if (idOf(*records[i]) == id)
            return i;
    }
    return -1;
}

const auto idOfProject = [](const Project& p) { return p.id; };
const auto idOfLabel = [](const VikunjaLabel& l) { return l.id; };
const auto idOfTask = [](const StoredTask& t) { return t.task.id; };
const auto idOfAttachment = [](const TaskAttachment& a) { return a.id; };
const auto idOfComment = [](const TaskComment& c) { return c.id; };

QMap<QString, qint64> readHighWater(const JsonObject& object)
{
    QMap<QString, qint64> map;
    const auto member = object.nonNull("taskIndexHighWater");
    if (!member)
        return map;
    const JsonObject members = object.read<JsonObject>("taskIndexHighWater", *member);
    members.forEach([&](std::string_view key, const JsonValue& value) {
        const QString text = QString::fromUtf8(key.data(), qsizetype(key.size()));
        const qint64 number = object.read<qint64>("taskIndexHighWater", value);
        // A key written twice counts once, the first time, as a lookup in the document would find it.
        if (!map.contains(text))
            map.insert(text, number);
    });
    return map;
}

} // namespace

// StoredTask

StoredTask StoredTask::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    StoredTask stored;
    stored.task = o.requiredRecord<VikunjaTask>("task");
    stored.labelIDs = o.read<QList<qint64>>("labelIDs", o.required("labelIDs"));
    return stored;
}

void StoredTask::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("task", task);
    w.field("labelIDs", labelIDs);
    w.endObject();
}

// StoredRelation

StoredRelation StoredRelation::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    StoredRelation relation;
    relation.taskID = o.requiredInt64("taskID");
    relation.otherTaskID = o.requiredInt64("otherTaskID");
    relation.kind = o.requiredRecord<TaskRelationKind>("kind");
    relation.created = o.optionalInstant("created");
    return relation;
}

void StoredRelation::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("taskID", taskID);
    w.field("otherTaskID", otherTaskID);
    w.field("kind", TaskRelationKindWire::rawValue(kind));
    w.optionalField("created", created);
    w.endObject();
}

// WorkspaceSnapshot

WorkspaceSnapshot WorkspaceSnapshot::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    WorkspaceSnapshot s;
    s.schemaVersion = o.int64("schemaVersion", 1);
    s.nextProjectID = o.int64("nextProjectID", 1);
    s.nextTaskID = o.int64("nextTaskID", 1);
    s.nextLabelID = o.int64("nextLabelID", 1);
    s.nextAttachmentID = o.int64("nextAttachmentID", 1);
    s.nextCommentID = o.int64("nextCommentID", 1);
    s.projects = o.list<SharedRecord<Project>>("projects");
    s.labels = o.list<SharedRecord<VikunjaLabel>>("labels");
    s.tasks = o.list<SharedRecord<StoredTask>>("tasks");
    s.relations = o.list<StoredRelation>("relations");
    s.attachments = o.list<SharedRecord<TaskAttachment>>("attachments");
    s.comments = o.list<SharedRecord<TaskComment>>("comments");
    s.taskIndexHighWater = readHighWater(o);
    return s;
}

void WorkspaceSnapshot::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("schemaVersion", schemaVersion);
    w.field("nextProjectID", nextProjectID);
    w.field("nextTaskID", nextTaskID);
    w.field("nextLabelID", nextLabelID);
    w.field("nextAttachmentID", nextAttachmentID);
    w.field("nextCommentID", nextCommentID);
    w.field("projects", projects);
    w.field("labels", labels);
    w.field("tasks", tasks);
    w.field("relations", relations);
    w.field("attachments", attachments);
    w.field("comments", comments);
    w.key("taskIndexHighWater");
    w.beginObject();
    for (auto it = taskIndexHighWater.cbegin(); it != taskIndexHighWater.cend(); ++it)
        w.field(it.key().toStdString(), it.value());
    w.endObject();
    w.endObject();
}

qint64 WorkspaceSnapshot::takeProjectID()
{
    return takeID(nextProjectID, largestID(projects, idOfProject));
}

qint64 WorkspaceSnapshot::takeTaskID()
{
    return takeID(nextTaskID, largestID(tasks, idOfTask));
}

qint64 WorkspaceSnapshot::takeLabelID()
{
    return takeID(nextLabelID, largestID(labels, idOfLabel));
}

qint64 WorkspaceSnapshot::takeAttachmentID()
{
    return takeID(nextAttachmentID, largestID(attachments, idOfAttachment));
}

qint64 WorkspaceSnapshot::takeCommentID()
{
    return takeID(nextCommentID, largestID(comments, idOfComment));
}

qint64 WorkspaceSnapshot::nextTaskIndex(qint64 projectID)
{
    const QString key = highWaterKey(projectID);
    std::optional<qint64> largest;
    for (const auto& stored : tasks) {
        if (stored->task.projectID == projectID && (!largest || stored->task.index > *largest))
            largest = stored->task.index;
    }
    qint64 counter = taskIndexHighWater.value(key, 1);
    const qint64 index = takeID(counter, largest);
    taskIndexHighWater.insert(key, counter);
    return index;
}

qsizetype WorkspaceSnapshot::indexOfProject(qint64 id) const
{
    return indexOf(projects, id, idOfProject);
}

qsizetype WorkspaceSnapshot::indexOfLabel(qint64 id) const
{
    return indexOf(labels, id, idOfLabel);
}

qsizetype WorkspaceSnapshot::indexOfTask(qint64 id) const
{
    return indexOf(tasks, id, idOfTask);
}

qsizetype WorkspaceSnapshot::indexOfAttachment(qint64 id) const
{
    return indexOf(attachments, id, idOfAttachment);
}

qsizetype WorkspaceSnapshot::indexOfComment(qint64 id) const
{
    return indexOf(comments, id, idOfComment);
}

const Project* WorkspaceSnapshot::findProject(qint64 id) const
{
    const qsizetype i = indexOfProject(id);
    return i < 0 ? nullptr : &projects[i].get();
}

const VikunjaLabel* WorkspaceSnapshot::findLabel(qint64 id) const
{
    const qsizetype i = indexOfLabel(id);
    return i < 0 ? nullptr : &labels[i].get();
}

const StoredTask* WorkspaceSnapshot::findTask(qint64 id) const
{
    const qsizetype i = indexOfTask(id);
    return i < 0 ? nullptr : &tasks[i].get();
}

QSet<qint64> WorkspaceSnapshot::archivedProjectIDs() const
{
    QSet<qint64> ids;
    for (const auto& project : projects) {
        if (project->isArchived)
            ids.insert(project->id);
    }
    return ids;
}
