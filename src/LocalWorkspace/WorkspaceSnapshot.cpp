/*
 * Encodes and decodes the workspace snapshot through field tables, hands out numbers for new
 * records and searches the lists by id. A plain decode parses the bytes directly. A decode with a
 * text source first starts a walk over the same bytes and publishes it in a per-thread pointer;
 * the codecs of the task and comment lists pick it up there and wait for its result before they
 * read their list. Numbering and searching both scan the lists from the front, so their cost grows
 * with the number of records.
 */
#include "LocalWorkspace/WorkspaceSnapshot.h"

#include <QCoreApplication>
#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <future>
#include <limits>
#include <optional>
#include <system_error>

namespace {

[[noreturn]] void throwOutOfIDs()
{
    throw KovraError(
        QCoreApplication::translate("WorkspaceSnapshot", "This workspace has no numbers left for new items."));
}

// The bound is tested before the addition because signed overflow is undefined in C++.
qint64 successor(qint64 value)
{
    if (value == std::numeric_limits<qint64>::max())
        throwOutOfIDs();
    return value + 1;
}

// The id to hand out and the counter's next value; `largestPresent` is absent for an empty list.
qint64 takeID(qint64& counter, std::optional<qint64> largestPresent)
{
    // With the counter at 3 and 7 as the largest id present, the id becomes 8 and the counter 9.
    // With the counter at 12 and the same list, the id is 12, so numbers of deleted records are
    // not given out again. A counter of 0 or below counts as 1.
    qint64 id = std::max<qint64>(counter, 1);
    if (largestPresent)
        id = std::max(id, successor(*largestPresent));
    // Computed before anything is assigned: if it throws, the counter keeps its value. It also
    // means that the largest 64-bit value itself is not handed out, since the counter could not
    // move past it.
    counter = successor(id);
    return id;
}

template <class T, class IDOf> std::optional<qint64> largestID(const QList<SharedRecord<T>>& records, IDOf idOf)
{
    // Starts absent rather than at 0, so that an empty list is told apart from one whose ids are
    // zero or negative.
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

} // namespace

// StoredTask

namespace {
const JsonFieldTable<StoredTask>& storedTaskFields()
{
    // Built on the first call and shared by reading and writing, so a key's spelling cannot differ
    // between the two directions.
    static const JsonFieldTable<StoredTask> table{
        JsonFields::required<&StoredTask::task>("task"),
        JsonFields::required<&StoredTask::labelIDs>("labelIDs"),
    };
    return table;
}
} // namespace

StoredTask StoredTask::fromJSON(const JsonValue& value)
{
    return storedTaskFields().read(value);
}

void StoredTask::writeJSON(JsonWriter& writer) const
{
    storedTaskFields().write(*this, writer);
}

// StoredRelation

namespace {
const JsonFieldTable<StoredRelation>& storedRelationFields()
{
    static const JsonFieldTable<StoredRelation> table{
        JsonFields::required<&StoredRelation::taskID>("taskID"),
        JsonFields::required<&StoredRelation::otherTaskID>("otherTaskID"),
        JsonFields::required<&StoredRelation::kind>("kind"),
        JsonFields::ifPresent<&StoredRelation::created>("created"),
    };
    return table;
}
} // namespace

StoredRelation StoredRelation::fromJSON(const JsonValue& value)
{
    return storedRelationFields().read(value);
}

void StoredRelation::writeJSON(JsonWriter& writer) const
{
    storedRelationFields().write(*this, writer);
}

// WorkspaceSnapshot

namespace {

// Where the tasks' descriptions and the comments' texts lie in the document being decoded on this thread, when
// they are to be deferred: found by a walk that runs beside the parse, and waited for when the first list needs it.
class WorkspaceTextPlaces
{
public:
    enum List { descriptions, comments };

    // Starts the walk at once, so that it can overlap the parse. The walk holds `bytes` by
    // reference and the places found are views into it, so both `bytes` and `source` must outlive
    // this object. A future from std::async waits in its destructor, so a walk on its own thread
    // has ended before the object is gone, even when the parse throws.
    WorkspaceTextPlaces(const QByteArray& bytes, const Utf8Text::Source& source)
        : m_source(source)
        , m_origin(bytes.constData())
    {
        const auto walk = [&bytes] {
            // The order of these two paths must match the enum List, whose values index the
            // result.
            return JSONCoding::locateTexts(bytes, {{"tasks", "task", "description"}, {"comments", {}, "comment"}});
        };
        try {
            m_walk = std::async(std::launch::async, walk);
        } catch (const std::system_error&) {
            // No thread could be started. The walk then runs inside get(), on the thread that
            // first asks for the places.
            m_walk = std::async(std::launch::deferred, walk);
        }
    }

    // Null when the walk found no text for that list. The pointer leads into this object and is
    // valid only as long as it lives.
    const DeferredTextPlaces* places(List list)
    {
        if (!m_places) {
            // A future gives its result only once, so the first call, for whichever list comes
            // first, stores the places of both lists and later calls read m_places.
            std::vector<std::vector<std::string_view>> found = m_walk.get();
            m_places.emplace();
            for (size_t i = 0; i < found.size(); ++i)
                (*m_places)[i] = DeferredTextPlaces{&m_source, m_origin, std::move(found[i])};
        }
        const DeferredTextPlaces& places = (*m_places)[list];
        return places.stored.empty() ? nullptr : &places;
    }

    // The codec's read is static and receives nothing but the value and the list, so the walk
    // reaches it through this pointer. Being per thread, it keeps decodes on different threads
    // apart.
    static WorkspaceTextPlaces*& current()
    {
        thread_local WorkspaceTextPlaces* places = nullptr;
        return places;
    }

private:
    const Utf8Text::Source& m_source;
    const char* m_origin;
    std::future<std::vector<std::vector<std::string_view>>> m_walk;
    std::optional<std::array<DeferredTextPlaces, 2>> m_places;
};

// Reads a list with the places of its texts when a decode on this thread has published them, and
// otherwise like an ordinary list. Writing takes no part in this.
template <class Record, WorkspaceTextPlaces::List List> struct DeferredTextsCodec
{
    static void read(const JsonValue& value, QList<SharedRecord<Record>>& out)
    {
        WorkspaceTextPlaces* places = WorkspaceTextPlaces::current();
        out = JsonReader<QList<SharedRecord<Record>>>::read(value, places ? places->places(List) : nullptr);
    }
    static void write(JsonWriter& writer, const QList<SharedRecord<Record>>& records) { writer.value(records); }
};

// The two lists with long texts go through DeferredTextsCodec; the other fields use their default
// codecs. A new list with deferred texts needs an entry here, a value in List, a path in the walk
// and a larger array in m_places.
const JsonFieldTable<WorkspaceSnapshot>& workspaceSnapshotFields()
{
    static const JsonFieldTable<WorkspaceSnapshot> table{
        JsonFields::orDefault<&WorkspaceSnapshot::schemaVersion>("schemaVersion"),
        JsonFields::orDefault<&WorkspaceSnapshot::nextProjectID>("nextProjectID"),
        JsonFields::orDefault<&WorkspaceSnapshot::nextTaskID>("nextTaskID"),
        JsonFields::orDefault<&WorkspaceSnapshot::nextLabelID>("nextLabelID"),
        JsonFields::orDefault<&WorkspaceSnapshot::nextAttachmentID>("nextAttachmentID"),
        JsonFields::orDefault<&WorkspaceSnapshot::nextCommentID>("nextCommentID"),
        JsonFields::orDefault<&WorkspaceSnapshot::projects>("projects"),
        JsonFields::orDefault<&WorkspaceSnapshot::labels>("labels"),
        JsonFields::orDefault<&WorkspaceSnapshot::tasks, DeferredTextsCodec<StoredTask, WorkspaceTextPlaces::descriptions>>(
            "tasks"),
        JsonFields::orDefault<&WorkspaceSnapshot::relations>("relations"),
        JsonFields::orDefault<&WorkspaceSnapshot::attachments>("attachments"),
        JsonFields::orDefault<&WorkspaceSnapshot::comments, DeferredTextsCodec<TaskComment, WorkspaceTextPlaces::comments>>(
            "comments"),
        JsonFields::orDefault<&WorkspaceSnapshot::taskIndexHighWater>("taskIndexHighWater"),
    };
    return table;
}
} // namespace

WorkspaceSnapshot WorkspaceSnapshot::decode(const QByteArray& bytes, const Utf8Text::Source* texts)
{
    if (!texts)
        return JSONCoding::decode<WorkspaceSnapshot>(bytes);
    WorkspaceTextPlaces places(bytes, *texts);
    // The previous pointer is kept and put back, so a decode nested in another on the same thread
    // leaves the outer one its places. The guard is declared after `places` and so runs first,
    // also on an exception: the pointer does not outlive the object it names.
    WorkspaceTextPlaces* const outer = std::exchange(WorkspaceTextPlaces::current(), &places);
    const auto restore = qScopeGuard([outer] { WorkspaceTextPlaces::current() = outer; });
    return JSONCoding::decode<WorkspaceSnapshot>(bytes);
}

WorkspaceSnapshot WorkspaceSnapshot::fromJSON(const JsonValue& value)
{
    return workspaceSnapshotFields().read(value);
}

void WorkspaceSnapshot::writeJSON(JsonWriter& writer) const
{
    workspaceSnapshotFields().write(*this, writer);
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

// Works like the id counters, but with one counter per project and only that project's tasks
// compared. A project without an entry whose tasks carry 1 and 4 gets 5, and 6 is stored for the
// next one.
qint64 WorkspaceSnapshot::nextTaskIndex(qint64 projectID)
{
    const QString key = highWaterKey(projectID);
    std::optional<qint64> largest;
    for (const auto& stored : tasks) {
        if (stored->task.projectID == projectID && (!largest || stored->task.index > *largest))
            largest = stored->task.index;
    }
    // A local copy is advanced and stored only after takeID returns, so the map is unchanged when
    // it throws.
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
    // Points at the record held by this snapshot, so it should not be kept across a change to the
    // list or the record.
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
