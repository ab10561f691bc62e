/*
 * Turns the server's JSON into users, labels, projects, tasks and their parts, and turns these and
 * the write requests back into JSON. A record that is read has one field table, used by both
 * `fromJSON` and `writeJSON`, so its keys are the same in both directions; the write requests only
 * spell out their keys by hand. Codecs named in a table handle the special cases: dates that mean
 * "none", users shared between records, and related tasks, which lead back into the task table.
 * The hash functions pass the result of one step on as the seed of the next.
 */
#include "Model/VikunjaModels.h"

#include <array>

// Users, labels, projects

namespace {
const JsonFieldTable<VikunjaUser>& vikunjaUserFields()
{
    // Built on the first call and kept for the life of the program; the language makes this first
    // initialization safe when several threads arrive together. The other field tables work the
    // same way.
    static const JsonFieldTable<VikunjaUser> table{
        JsonFields::orDefault<&VikunjaUser::id>("id"),
        JsonFields::orDefault<&VikunjaUser::name>("name"),
        JsonFields::orDefault<&VikunjaUser::username>("username"),
    };
    return table;
}
} // namespace

VikunjaUser VikunjaUser::fromJSON(const JsonValue& value)
{
    return vikunjaUserFields().read(value);
}

void VikunjaUser::writeJSON(JsonWriter& w) const
{
    vikunjaUserFields().write(*this, w);
}

size_t qHash(const VikunjaUser& user, size_t seed)
{
    return qHashMulti(seed, user.id, user.name, user.username);
}

namespace {
const JsonFieldTable<VikunjaLabel>& vikunjaLabelFields()
{
    static const JsonFieldTable<VikunjaLabel> table{
        JsonFields::orDefault<&VikunjaLabel::id>("id"),
        JsonFields::orDefault<&VikunjaLabel::title>("title"),
        JsonFields::orDefault<&VikunjaLabel::hexColor>("hex_color"),
    };
    return table;
}
} // namespace

VikunjaLabel VikunjaLabel::fromJSON(const JsonValue& value)
{
    return vikunjaLabelFields().read(value);
}

void VikunjaLabel::writeJSON(JsonWriter& w) const
{
    vikunjaLabelFields().write(*this, w);
}

size_t qHash(const VikunjaLabel& label, size_t seed)
{
    return qHashMulti(seed, label.id, label.title, label.hexColor);
}

namespace {
// The id is required here, while users and labels take a default for theirs. The remaining project
// fields may be missing.
const JsonFieldTable<Project>& projectFields()
{
    static const JsonFieldTable<Project> table{
        JsonFields::required<&Project::id>("id"),
        JsonFields::orDefault<&Project::title>("title"),
        JsonFields::orDefault<&Project::description>("description"),
        JsonFields::orDefault<&Project::identifier>("identifier"),
        JsonFields::orDefault<&Project::hexColor>("hex_color"),
        JsonFields::orDefault<&Project::parentProjectID>("parent_project_id"),
        JsonFields::orDefault<&Project::isArchived>("is_archived"),
        JsonFields::orDefault<&Project::isFavorite>("is_favorite"),
        JsonFields::orDefault<&Project::position>("position"),
        JsonFields::orDefault<&Project::maxPermission>("max_permission"),
    };
    return table;
}
} // namespace

Project Project::fromJSON(const JsonValue& value)
{
    return projectFields().read(value);
}

void Project::writeJSON(JsonWriter& w) const
{
    projectFields().write(*this, w);
}

size_t qHash(const Project& p, size_t seed)
{
    return qHashMulti(seed, p.id, p.title, p.description, p.identifier, p.hexColor, p.parentProjectID, p.isArchived,
                      p.isFavorite, p.position, p.maxPermission);
}

// Writes each field whatever its value, so the request has to be filled with the project's full
// state, not only with what changed. There is no id in the body.
void ProjectWriteRequest::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("title", title);
    w.field("description", description);
    w.field("identifier", identifier);
    w.field("hex_color", hexColor);
    w.field("parent_project_id", parentProjectID);
    w.field("is_archived", isArchived);
    w.field("is_favorite", isFavorite);
    w.endObject();
}

void LabelWriteRequest::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("title", title);
    w.field("hex_color", hexColor);
    w.endObject();
}

namespace {
// The list is required, so a body without "labels" is not mistaken for a task that has none. The
// assignees payload further down follows the same rule.
const JsonFieldTable<TaskLabelsPayload>& taskLabelsPayloadFields()
{
    static const JsonFieldTable<TaskLabelsPayload> table{
        JsonFields::required<&TaskLabelsPayload::labels>("labels"),
    };
    return table;
}
} // namespace

TaskLabelsPayload TaskLabelsPayload::fromJSON(const JsonValue& value)
{
    return taskLabelsPayloadFields().read(value);
}

void TaskLabelsPayload::writeJSON(JsonWriter& w) const
{
    taskLabelsPayloadFields().write(*this, w);
}

void LabelTaskRequest::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("label_id", labelID);
    w.endObject();
}

namespace {
const JsonFieldTable<TaskAssigneesPayload>& taskAssigneesPayloadFields()
{
    static const JsonFieldTable<TaskAssigneesPayload> table{
        JsonFields::required<&TaskAssigneesPayload::assignees>("assignees"),
    };
    return table;
}
} // namespace

TaskAssigneesPayload TaskAssigneesPayload::fromJSON(const JsonValue& value)
{
    return taskAssigneesPayloadFields().read(value);
}

void TaskAssigneesPayload::writeJSON(JsonWriter& w) const
{
    taskAssigneesPayloadFields().write(*this, w);
}

// Reminders

QString TaskReminderRelationWire::rawValue(TaskReminderRelation relation)
{
    // `none` shares the empty result with values outside the enum. `fromRawValue` turns empty text
    // back into `none`, so the relation survives being written and read.
    switch (relation) {
    case TaskReminderRelation::none:
        break;
    case TaskReminderRelation::dueDate:
        return QStringLiteral("due_date");
    case TaskReminderRelation::startDate:
        return QStringLiteral("start_date");
    case TaskReminderRelation::endDate:
        return QStringLiteral("end_date");
    }
    return QString();
}

// An empty result means unknown text, which is different from the valid answer `none`. The
// comparison is exact and case-sensitive.
std::optional<TaskReminderRelation> TaskReminderRelationWire::fromRawValue(QStringView text)
{
    if (text.isEmpty())
        return TaskReminderRelation::none;
    if (text == u"due_date")
        return TaskReminderRelation::dueDate;
    if (text == u"start_date")
        return TaskReminderRelation::startDate;
    if (text == u"end_date")
        return TaskReminderRelation::endDate;
    return std::nullopt;
}

QList<TaskReminderRelation> TaskReminderRelationWire::allCases()
{
    // `none` is left out: the list holds only the relations that name a date.
    return {TaskReminderRelation::dueDate, TaskReminderRelation::startDate, TaskReminderRelation::endDate};
}

void JsonCodec<TaskReminderRelation>::read(const JsonValue& value, TaskReminderRelation& out)
{
    const QString relation = value.toString();
    const auto parsed = TaskReminderRelationWire::fromRawValue(relation);
    // Unknown text is an error rather than `none`, since a reminder would otherwise lose its link
    // to a date without notice. `out` is assigned only after this check, so a failed read leaves
    // it as it was.
    if (!parsed) {
        throw DecodingError(DecodingError::Kind::DataCorrupted,
                            QStringLiteral("Cannot initialize TaskReminderRelation from invalid String value ") +
                                relation);
    }
    out = *parsed;
}

void JsonCodec<TaskReminderRelation>::write(JsonWriter& writer, TaskReminderRelation relation)
{
    writer.value(TaskReminderRelationWire::rawValue(relation));
}

namespace {
// All three keys are required. A reminder that is not tied to a date of the task therefore still
// has to carry "relative_to", whose empty text reads as `none`.
const JsonFieldTable<TaskReminder>& taskReminderFields()
{
    static const JsonFieldTable<TaskReminder> table{
        JsonFields::required<&TaskReminder::reminder>("reminder"),
        JsonFields::required<&TaskReminder::relativePeriod>("relative_period"),
        JsonFields::required<&TaskReminder::relativeTo>("relative_to"),
    };
    return table;
}
} // namespace

TaskReminder TaskReminder::fromJSON(const JsonValue& value)
{
    return taskReminderFields().read(value);
}

void TaskReminder::writeJSON(JsonWriter& w) const
{
    taskReminderFields().write(*this, w);
}

size_t qHash(const TaskReminder& r, size_t seed)
{
    return qHashMulti(seed, r.reminder, r.relativePeriod, r.relativeTo);
}

// Attachments

namespace {
const JsonFieldTable<TaskAttachmentFile>& taskAttachmentFileFields()
{
    static const JsonFieldTable<TaskAttachmentFile> table{
        JsonFields::orDefault<&TaskAttachmentFile::id>("id"),
        JsonFields::orDefault<&TaskAttachmentFile::name>("name"),
        JsonFields::orDefault<&TaskAttachmentFile::mimeType>("mime"),
        JsonFields::orDefault<&TaskAttachmentFile::size>("size"),
    };
    return table;
}
} // namespace

TaskAttachmentFile TaskAttachmentFile::fromJSON(const JsonValue& value)
{
    return taskAttachmentFileFields().read(value);
}

void TaskAttachmentFile::writeJSON(JsonWriter& w) const
{
    taskAttachmentFileFields().write(*this, w);
}

size_t qHash(const TaskAttachmentFile& f, size_t seed)
{
    return qHashMulti(seed, f.id, f.name, f.mimeType, f.size);
}

namespace {
const JsonFieldTable<TaskAttachment>& taskAttachmentFields()
{
    // "created" does not name `ServerDateCodec` here, so the 1900 cutoff that task dates go
    // through is not asked for on an attachment's date.
    static const JsonFieldTable<TaskAttachment> table{
        JsonFields::orDefault<&TaskAttachment::id>("id"),
        JsonFields::orDefault<&TaskAttachment::taskID>("task_id"),
        JsonFields::ifPresent<&TaskAttachment::created>("created"),
        JsonFields::ifPresent<&TaskAttachment::createdBy>("created_by"),
        // A server whose stored file is gone sends "file": null; the attachment still reads.
        JsonFields::orDefault<&TaskAttachment::file>("file"),
    };
    return table;
}
} // namespace

TaskAttachment TaskAttachment::fromJSON(const JsonValue& value)
{
    return taskAttachmentFields().read(value);
}

void TaskAttachment::writeJSON(JsonWriter& w) const
{
    taskAttachmentFields().write(*this, w);
}

size_t qHash(const TaskAttachment& a, size_t seed)
{
    // The order of the steps is part of the hash: each result seeds the next. The two optional
    // fields go through `qHashOptional`, the rest through the ordinary hash.
    seed = qHashMulti(seed, a.id, a.taskID);
    seed = qHashOptional(a.created, seed);
    seed = qHashOptional(a.createdBy, seed);
    return qHash(a.file, seed);
}

size_t qHash(const TaskUploadFile& f, size_t seed)
{
    return qHashMulti(seed, f.name, f.mimeType, f.data, f.sourcePath);
}

namespace {
const JsonFieldTable<TaskAttachmentUploadError>& taskAttachmentUploadErrorFields()
{
    static const JsonFieldTable<TaskAttachmentUploadError> table{
        JsonFields::ifPresent<&TaskAttachmentUploadError::code>("code"),
        JsonFields::orDefault<&TaskAttachmentUploadError::message>("message"),
    };
    return table;
}
} // namespace

TaskAttachmentUploadError TaskAttachmentUploadError::fromJSON(const JsonValue& value)
{
    return taskAttachmentUploadErrorFields().read(value);
}

void TaskAttachmentUploadError::writeJSON(JsonWriter& w) const
{
    taskAttachmentUploadErrorFields().write(*this, w);
}

size_t qHash(const TaskAttachmentUploadError& e, size_t seed)
{
    // The inner call runs first, so the code is hashed before the message and seeds it.
    return qHash(e.message, qHashOptional(e.code, seed));
}

namespace {
const JsonFieldTable<TaskAttachmentUploadResult>& taskAttachmentUploadResultFields()
{
    static const JsonFieldTable<TaskAttachmentUploadResult> table{
        JsonFields::orDefault<&TaskAttachmentUploadResult::success>("success"),
        JsonFields::orDefault<&TaskAttachmentUploadResult::errors>("errors"),
    };
    return table;
}
} // namespace

TaskAttachmentUploadResult TaskAttachmentUploadResult::fromJSON(const JsonValue& value)
{
    return taskAttachmentUploadResultFields().read(value);
}

void TaskAttachmentUploadResult::writeJSON(JsonWriter& writer) const
{
    taskAttachmentUploadResultFields().write(*this, writer);
}

// Tasks

std::optional<Instant> VikunjaTask::applyDateCutoff(std::optional<Instant> instant)
{
    // 1900-01-01T00:00:00Z
    constexpr qint64 cutoffMSecs = -2208988800LL * 1000;
    // The comparison is strict: 1900-01-01T00:00:00Z itself and anything earlier become "no date".
    // A zero date such as 0001-01-01T00:00:00Z is dropped this way, while 1970-01-01 (0 ms) is
    // kept. An empty instant stays empty.
    if (instant && msecsOf(*instant) > cutoffMSecs)
        return instant;
    return std::nullopt;
}

// Compares member by member, so a new member joins the comparison by itself. The hash, `swap` and
// the long constructor list members by hand and have to be extended separately.
bool VikunjaTask::operator==(const VikunjaTask& other) const = default;

// The cutoff applies on reading only; the write overloads pass the date on as it is. The two read
// overloads differ just in the type of the member they fill.
void ServerDateCodec::read(const JsonValue& value, std::optional<Instant>& out)
{
    out = VikunjaTask::applyDateCutoff(value.toInstant());
}

void ServerDateCodec::read(const JsonValue& value, OptionalInstant& out)
{
    out = VikunjaTask::applyDateCutoff(value.toInstant());
}

void ServerDateCodec::write(JsonWriter& writer, const std::optional<Instant>& date)
{
    writer.value(date);
}

void ServerDateCodec::write(JsonWriter& writer, OptionalInstant date)
{
    writer.value(date.toOptional());
}

void SharedUserCodec::read(const JsonValue& value, SharedOptional<VikunjaUser>& out)
{
    // The user is decoded in full before the lookup, so sharing saves memory for the copies, not
    // the work of parsing.
    VikunjaUser user = VikunjaUser::fromJSON(value);
    // The records of a reply name the same few users again and again: equal ones share one copy.
    constexpr size_t kept = 4;
    // One small ring for each thread, so no lock is needed. Its entries stay alive between
    // replies, until they are overwritten or the thread ends.
    thread_local std::array<SharedOptional<VikunjaUser>, kept> recent;
    thread_local size_t next = 0;
    for (const SharedOptional<VikunjaUser>& known : recent) {
        if (known == user) {
            out = known;
            return;
        }
    }
    out = std::move(user);
    // New users fill slots 0, 1, 2, 3 and then 0 again, so the fifth different user replaces the
    // first. A hit returns earlier without moving its entry: the oldest insertion is replaced, not
    // the least recently used one.
    recent[next++ % kept] = out;
}

void SharedUserCodec::write(JsonWriter& writer, const SharedOptional<VikunjaUser>& user)
{
    writer.value(user.toOptional());
}

namespace {

// Related tasks by kind: unknown kinds are kept, a kind given twice keeps its first list, and an error inside
// names the kind.
struct RelatedTasksCodec
{
    static void read(const JsonValue& value, QMap<QString, QList<VikunjaTask>>& out)
    {
        // Collected in a local map and moved to `out` at the end, so an error in one of the lists
        // leaves `out` unchanged.
        QMap<QString, QList<VikunjaTask>> related;
        value.toObject().forEach([&](std::string_view kind, const JsonValue& tasks) {
            const QString key = QString::fromUtf8(kind.data(), qsizetype(kind.size()));
            // Leaves only the lambda, so the walk goes on with the next kind. The repeated list is
            // not decoded at all, and an error inside it does not surface.
            if (related.contains(key))
                return;
            try {
                // Recursive: each related task is read through the task table again and may bring
                // related tasks of its own.
                related.insert(key, JsonReader<QList<VikunjaTask>>::read(tasks));
            } catch (DecodingError& e) {
                // Added while the error travels outward, so with nested tasks the outer kind ends
                // up in front of the inner one. The bare `throw` passes on the same exception
                // object, with the path just added.
                e.prependPath(kind);
                throw;
            }
        });
        out = std::move(related);
    }
    static void write(JsonWriter& writer, const QMap<QString, QList<VikunjaTask>>& related)
    {
        writer.beginObject();
        // `QMap` iterates in key order, so the kinds are written sorted, not in the order in which
        // they were read.
        for (auto it = related.cbegin(); it != related.cend(); ++it) {
            // Owns the bytes the `string_view` below points to, so it has to live until `field`
            // returns.
            const QByteArray kind = it.key().toUtf8();
            writer.field(std::string_view(kind.constData(), size_t(kind.size())), it.value());
        }
        writer.endObject();
    }
};

} // namespace

// `repeatMode` is narrowed to 16 bits and `priority` to 32, so callers have to pass values that
// fit: a mode of 65537 would be stored as 1. Dates are taken as given, without the cutoff used
// when reading JSON. Members are initialized in the order the class declares them, whatever the
// order of this list.
VikunjaTask::VikunjaTask(qint64 id, QString title, Utf8Text description, bool done, std::optional<Instant> doneAt,
                         std::optional<Instant> dueDate, QList<TaskReminder> reminders, qint64 projectID,
                         qint64 repeatAfter, qint64 repeatMode, qint64 priority, std::optional<Instant> startDate,
                         std::optional<Instant> endDate, QList<VikunjaUser> assignees,
                         QList<TaskAttachment> attachments, QList<VikunjaLabel> labels,
                         QMap<QString, QList<VikunjaTask>> relatedTasks, QString hexColor, double percentDone,
                         QString identifier, qint64 index, bool isFavorite, qint64 coverImageAttachmentID,
                         qint64 bucketID, std::optional<VikunjaUser> createdBy, std::optional<Instant> created,
                         std::optional<Instant> updated)
    : id(id)
    , title(std::move(title))
    , description(std::move(description))
    , done(done)
    , isFavorite(isFavorite)
    , repeatMode(qint16(repeatMode))
    , priority(qint32(priority))
    , doneAt(doneAt)
    , dueDate(dueDate)
    , reminders(std::move(reminders))
    , projectID(projectID)
    , repeatAfter(repeatAfter)
    , startDate(startDate)
    , endDate(endDate)
    , assignees(std::move(assignees))
    , attachments(std::move(attachments))
    , labels(std::move(labels))
    , relatedTasks(std::move(relatedTasks))
    , hexColor(std::move(hexColor))
    , percentDone(percentDone)
    , identifier(std::move(identifier))
    , index(index)
    , coverImageAttachmentID(coverImageAttachmentID)
    , bucketID(bucketID)
    , createdBy(std::move(createdBy))
    , created(created)
    , updated(updated)
{}

// The copy is made before anything here changes, so an exception while copying leaves this task
// intact. It also allows assigning a task from inside its own `relatedTasks`: the old contents,
// which hold the source, are destroyed only when `copy` goes out of scope.
VikunjaTask& VikunjaTask::operator=(const VikunjaTask& other)
{
    VikunjaTask copy(other);
    swap(copy);
    return *this;
}

VikunjaTask& VikunjaTask::operator=(VikunjaTask&& other) noexcept
{
    // Taking the contents into a local first makes self-move keep the value: it moves out and is
    // swapped back in. The old contents are released on return instead of being left in `other`.
    VikunjaTask taken(std::move(other));
    swap(taken);
    return *this;
}

// Both assignment operators rely on this list, so a member missing here would silently keep its
// old value on assignment.
void VikunjaTask::swap(VikunjaTask& other) noexcept
{
    using std::swap;
    // The unqualified call picks a type's own `swap` where it has one and falls back to
    // `std::swap`.
    swap(id, other.id);
    swap(title, other.title);
    swap(description, other.description);
    swap(done, other.done);
    swap(doneAt, other.doneAt);
    swap(dueDate, other.dueDate);
    swap(reminders, other.reminders);
    swap(projectID, other.projectID);
    swap(repeatAfter, other.repeatAfter);
    swap(repeatMode, other.repeatMode);
    swap(priority, other.priority);
    swap(startDate, other.startDate);
    swap(endDate, other.endDate);
    swap(assignees, other.assignees);
    swap(attachments, other.attachments);
    swap(labels, other.labels);
    swap(relatedTasks, other.relatedTasks);
    swap(hexColor, other.hexColor);
    swap(percentDone, other.percentDone);
    swap(identifier, other.identifier);
    swap(index, other.index);
    swap(isFavorite, other.isFavorite);
    swap(coverImageAttachmentID, other.coverImageAttachmentID);
    swap(bucketID, other.bucketID);
    swap(createdBy, other.createdBy);
    swap(created, other.created);
    swap(updated, other.updated);
}

// The other fields stay the same, including the ids inside related tasks, reminders and
// attachments; this task is not changed.
VikunjaTask VikunjaTask::withID(qint64 newID) const
{
    VikunjaTask copy = *this;
    copy.id = newID;
    return copy;
}

namespace {
// Only the id is required, so a sparse task, such as one nested under a relation, still reads. The
// six dates name `ServerDateCodec`, which turns the server's zero dates into missing ones. Related
// tasks come back to this function while a task is being read; by then the table is complete, so
// its initialization is not re-entered.
const JsonFieldTable<VikunjaTask>& vikunjaTaskFields()
{
    static const JsonFieldTable<VikunjaTask> table{
        JsonFields::required<&VikunjaTask::id>("id"),
        JsonFields::orDefault<&VikunjaTask::title>("title"),
        JsonFields::orDefault<&VikunjaTask::description, DeferredTextCodec>("description"),
        JsonFields::orDefault<&VikunjaTask::done>("done"),
        JsonFields::ifPresent<&VikunjaTask::doneAt, ServerDateCodec>("done_at"),
        JsonFields::ifPresent<&VikunjaTask::dueDate, ServerDateCodec>("due_date"),
        JsonFields::orDefault<&VikunjaTask::reminders>("reminders"),
        JsonFields::orDefault<&VikunjaTask::projectID>("project_id"),
        JsonFields::orDefault<&VikunjaTask::repeatAfter>("repeat_after"),
        JsonFields::orDefault<&VikunjaTask::repeatMode>("repeat_mode"),
        JsonFields::orDefault<&VikunjaTask::priority>("priority"),
        JsonFields::ifPresent<&VikunjaTask::startDate, ServerDateCodec>("start_date"),
        JsonFields::ifPresent<&VikunjaTask::endDate, ServerDateCodec>("end_date"),
        JsonFields::orDefault<&VikunjaTask::assignees>("assignees"),
        JsonFields::orDefault<&VikunjaTask::attachments>("attachments"),
        JsonFields::orDefault<&VikunjaTask::labels>("labels"),
        JsonFields::orDefault<&VikunjaTask::relatedTasks, RelatedTasksCodec>("related_tasks"),
        JsonFields::orDefault<&VikunjaTask::hexColor>("hex_color"),
        JsonFields::orDefault<&VikunjaTask::percentDone>("percent_done"),
        JsonFields::orDefault<&VikunjaTask::identifier>("identifier"),
        JsonFields::orDefault<&VikunjaTask::index>("index"),
        JsonFields::orDefault<&VikunjaTask::isFavorite>("is_favorite"),
        JsonFields::orDefault<&VikunjaTask::coverImageAttachmentID>("cover_image_attachment_id"),
        JsonFields::orDefault<&VikunjaTask::bucketID>("bucket_id"),
        JsonFields::ifPresent<&VikunjaTask::createdBy, SharedUserCodec>("created_by"),
        JsonFields::ifPresent<&VikunjaTask::created, ServerDateCodec>("created"),
        JsonFields::ifPresent<&VikunjaTask::updated, ServerDateCodec>("updated"),
    };
    return table;
}
} // namespace

VikunjaTask VikunjaTask::fromJSON(const JsonValue& value)
{
    return vikunjaTaskFields().read(value);
}

void VikunjaTask::writeJSON(JsonWriter& w) const
{
    vikunjaTaskFields().write(*this, w);
}

size_t qHash(const VikunjaTask& t, size_t seed)
{
    // Fields that are equal between two tasks have to give equal hashes, so only values that
    // `operator==` compares may be mixed in. The order of the steps matters, because each result
    // seeds the next.
    seed = qHashMulti(seed, t.id, t.title, t.description, t.done);
    seed = qHashOptional(t.doneAt, seed);
    seed = qHashOptional(t.dueDate, seed);
    seed = qHashMulti(seed, t.reminders, t.projectID, t.repeatAfter, t.repeatMode, t.priority);
    seed = qHashOptional(t.startDate, seed);
    seed = qHashOptional(t.endDate, seed);
    seed = qHashMulti(seed, t.assignees, t.attachments, t.labels);
    // The map contributes independently of entry order.
    size_t related = 0;
    // Each entry is hashed from seed 0 and added up, so its share does not depend on its place;
    // unsigned overflow simply wraps. The sum is mixed with the running seed afterwards, and
    // nested tasks are hashed recursively through the lists.
    for (auto it = t.relatedTasks.cbegin(); it != t.relatedTasks.cend(); ++it)
        related += qHashMulti(0, it.key(), it.value());
    seed = qHashMulti(seed, related, t.hexColor, t.percentDone, t.identifier, t.index, t.isFavorite,
                      t.coverImageAttachmentID, t.bucketID);
    seed = qHashOptional(t.createdBy, seed);
    seed = qHashOptional(t.created, seed);
    return qHashOptional(t.updated, seed);
}

// Write payloads

void TaskCreateRequest::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("title", title);
    w.field("description", description);
    // The title and description are written each time, while the due date goes through the
    // optional form because a new task may have none.
    w.optionalField("due_date", dueDate);
    w.endObject();
}

// Hands the choice of fields to `TaskFieldSet::all`; the flag tells it whether the description
// belongs to the set.
TaskPatchRequest::TaskPatchRequest(const VikunjaTask& task, bool descriptionChanged)
    : TaskPatchRequest(task, TaskFieldSet::all(descriptionChanged))
{}

// Copies the values whether or not their field is selected; `writeJSON` does the filtering. The
// description is the exception: it is converted to a `QString` only when selected, and stays empty
// otherwise.
TaskPatchRequest::TaskPatchRequest(const VikunjaTask& task, TaskFieldSet fields)
    : fields(fields)
    , title(task.title)
    , description(fields.contains(TaskFieldSet::description) ? std::optional<QString>(task.description) : std::nullopt)
    , done(task.done)
    , dueDate(task.dueDate)
    , startDate(task.startDate)
    , endDate(task.endDate)
    , reminders(task.reminders)
    , repeatAfter(task.repeatAfter)
    , repeatMode(task.repeatMode)
    , hexColor(task.hexColor)
    , projectID(task.projectID)
    , priority(task.priority)
    , percentDone(task.percentDone)
    , isFavorite(task.isFavorite)
{}

void TaskPatchRequest::writeJSON(JsonWriter& w) const
{
    // A field outside the set leaves no key in the body, and in a merge a missing key means the
    // stored value stays.
    const auto field = [&](TaskFieldSet::Field which, std::string_view key, const auto& value) {
        if (fields.contains(which))
            w.field(key, value);
    };
    // The merge removes a key given as null, and the server stores the empty value.
    const auto clearable = [&](TaskFieldSet::Field which, std::string_view key, const auto& value) {
        if (!fields.contains(which))
            return;
        w.key(key);
        if (value.isEmpty())
            w.null();
        else
            w.value(value);
    };
    w.beginObject();
    field(TaskFieldSet::title, "title", title);
    // No set test is needed: the constructor filled this optional only when the description was
    // selected. A description emptied by the user still counts as a value, so it is sent and not
    // skipped.
    w.optionalField("description", description);
    field(TaskFieldSet::done, "done", done);
    field(TaskFieldSet::dueDate, "due_date", dueDate);
    field(TaskFieldSet::startDate, "start_date", startDate);
    field(TaskFieldSet::endDate, "end_date", endDate);
    clearable(TaskFieldSet::reminders, "reminders", reminders);
    field(TaskFieldSet::repeatAfter, "repeat_after", repeatAfter);
    field(TaskFieldSet::repeatMode, "repeat_mode", repeatMode);
    clearable(TaskFieldSet::hexColor, "hex_color", hexColor);
    field(TaskFieldSet::projectID, "project_id", projectID);
    field(TaskFieldSet::priority, "priority", priority);
    field(TaskFieldSet::percentDone, "percent_done", percentDone);
    field(TaskFieldSet::isFavorite, "is_favorite", isFavorite);
    w.endObject();
}

// Takes the whole task without a field set, so the description is converted each time. Labels,
// attachments and related tasks are not carried over.
LegacyTaskUpdateRequest::LegacyTaskUpdateRequest(const VikunjaTask& task)
    : title(task.title)
    , description(task.description)
    , done(task.done)
    , dueDate(task.dueDate)
    , reminders(task.reminders)
    , projectID(task.projectID)
    , repeatAfter(task.repeatAfter)
    , repeatMode(task.repeatMode)
    , priority(task.priority)
    , startDate(task.startDate)
    , endDate(task.endDate)
    , assignees(task.assignees)
    , hexColor(task.hexColor)
    , percentDone(task.percentDone)
    , isFavorite(task.isFavorite)
    , coverImageAttachmentID(task.coverImageAttachmentID)
    , bucketID(task.bucketID)
{}

// Unlike the patch request, this writes all of its keys on each call, so the body cannot express
// "leave unchanged". The task it was built from should hold current values, since an outdated
// field is sent along with the edited one.
void LegacyTaskUpdateRequest::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("title", title);
    w.field("description", description);
    w.field("done", done);
    w.field("due_date", dueDate);
    w.field("reminders", reminders);
    w.field("project_id", projectID);
    w.field("repeat_after", repeatAfter);
    w.field("repeat_mode", repeatMode);
    w.field("priority", priority);
    w.field("start_date", startDate);
    w.field("end_date", endDate);
    w.field("assignees", assignees);
    w.field("hex_color", hexColor);
    w.field("percent_done", percentDone);
    w.field("is_favorite", isFavorite);
    w.field("cover_image_attachment_id", coverImageAttachmentID);
    w.field("bucket_id", bucketID);
    w.endObject();
}
