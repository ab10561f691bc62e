#include "Model/VikunjaModels.h"

// Users, labels, projects

VikunjaUser VikunjaUser::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    VikunjaUser user;
    user.id = o.int64("id");
    user.name = o.string("name");
    user.username = o.string("username");
    return user;
}

void VikunjaUser::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("id", id);
    w.field("name", name);
    w.field("username", username);
    w.endObject();
}

size_t qHash(const VikunjaUser& user, size_t seed)
{
    return qHashMulti(seed, user.id, user.name, user.username);
}

VikunjaLabel VikunjaLabel::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    VikunjaLabel label;
    label.id = o.int64("id");
    label.title = o.string("title");
    label.hexColor = o.string("hex_color");
    return label;
}

void VikunjaLabel::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("id", id);
    w.field("title", title);
    w.field("hex_color", hexColor);
    w.endObject();
}

size_t qHash(const VikunjaLabel& label, size_t seed)
{
    return qHashMulti(seed, label.id, label.title, label.hexColor);
}

Project Project::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    Project p;
    p.id = o.requiredInt64("id");
    p.title = o.string("title");
    p.description = o.string("description");
    p.identifier = o.string("identifier");
    p.hexColor = o.string("hex_color");
    p.parentProjectID = o.int64("parent_project_id");
    p.isArchived = o.boolean("is_archived");
    p.isFavorite = o.boolean("is_favorite");
    p.position = o.number("position");
    p.maxPermission = o.int64("max_permission", -1);
    return p;
}

void Project::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("id", id);
    w.field("title", title);
    w.field("description", description);
    w.field("identifier", identifier);
    w.field("hex_color", hexColor);
    w.field("parent_project_id", parentProjectID);
    w.field("is_archived", isArchived);
    w.field("is_favorite", isFavorite);
    w.field("position", position);
    w.field("max_permission", maxPermission);
    w.endObject();
}

size_t qHash(const Project& p, size_t seed)
{
    return qHashMulti(seed, p.id, p.title, p.description, p.identifier, p.hexColor, p.parentProjectID, p.isArchived,
                      p.isFavorite, p.position, p.maxPermission);
}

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

TaskLabelsPayload TaskLabelsPayload::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    return {o.requiredRecord<QList<VikunjaLabel>>("labels")};
}

void TaskLabelsPayload::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("labels", labels);
    w.endObject();
}

void LabelTaskRequest::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("label_id", labelID);
    w.endObject();
}

TaskAssigneesPayload TaskAssigneesPayload::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    return {o.requiredRecord<QList<VikunjaUser>>("assignees")};
}

void TaskAssigneesPayload::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("assignees", assignees);
    w.endObject();
}

// Reminders

QString TaskReminderRelationWire::rawValue(TaskReminderRelation relation)
{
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
    return {TaskReminderRelation::dueDate, TaskReminderRelation::startDate, TaskReminderRelation::endDate};
}

TaskReminder TaskReminder::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    TaskReminder r;
    r.reminder = o.requiredInstant("reminder");
    r.relativePeriod = o.requiredInt64("relative_period");
    const QString relation = o.requiredString("relative_to");
    const auto parsed = TaskReminderRelationWire::fromRawValue(relation);
    if (!parsed) {
        throw DecodingError(DecodingError::Kind::DataCorrupted,
                            QStringLiteral("Cannot initialize TaskReminderRelation from invalid String value ") +
                                relation,
                            QStringLiteral("relative_to"));
    }
    r.relativeTo = *parsed;
    return r;
}

void TaskReminder::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("reminder", reminder);
    w.field("relative_period", relativePeriod);
    w.field("relative_to", TaskReminderRelationWire::rawValue(relativeTo));
    w.endObject();
}

size_t qHash(const TaskReminder& r, size_t seed)
{
    return qHashMulti(seed, r.reminder, r.relativePeriod, r.relativeTo);
}

// Attachments

TaskAttachmentFile TaskAttachmentFile::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    TaskAttachmentFile f;
    f.id = o.int64("id");
    f.name = o.string("name");
    f.mimeType = o.string("mime", QStringLiteral("application/octet-stream"));
    f.size = o.int64("size");
    return f;
}

void TaskAttachmentFile::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("id", id);
    w.field("name", name);
    w.field("mime", mimeType);
    w.field("size", size);
    w.endObject();
}

size_t qHash(const TaskAttachmentFile& f, size_t seed)
{
    return qHashMulti(seed, f.id, f.name, f.mimeType, f.size);
}

TaskAttachment TaskAttachment::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    TaskAttachment a;
    a.id = o.int64("id");
    a.taskID = o.int64("task_id");
    a.created = o.optionalInstant("created");
    a.createdBy = o.optionalRecord<VikunjaUser>("created_by");
    // A stored file that went missing comes as null: the attachment stays readable with the defaults an empty file
    // object reads as.
    a.file = o.optionalRecord<TaskAttachmentFile>("file").value_or(TaskAttachmentFile{});
    return a;
}

void TaskAttachment::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("id", id);
    w.field("task_id", taskID);
    w.optionalField("created", created);
    w.optionalField("created_by", createdBy);
    w.field("file", file);
    w.endObject();
}

size_t qHash(const TaskAttachment& a, size_t seed)
{
    seed = qHashMulti(seed, a.id, a.taskID);
    seed = qHashOptional(a.created, seed);
    seed = qHashOptional(a.createdBy, seed);
    return qHash(a.file, seed);
}

size_t qHash(const TaskUploadFile& f, size_t seed)
{
    return qHashMulti(seed, f.name, f.mimeType, f.data);
}

TaskAttachmentUploadError TaskAttachmentUploadError::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    return {o.optionalInt64("code"), o.string("message")};
}

void TaskAttachmentUploadError::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.optionalField("code", code);
    w.field("message", message);
    w.endObject();
}

size_t qHash(const TaskAttachmentUploadError& e, size_t seed)
{
    return qHash(e.message, qHashOptional(e.code, seed));
}

TaskAttachmentUploadResult TaskAttachmentUploadResult::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    return {o.list<TaskAttachment>("success"), o.list<TaskAttachmentUploadError>("errors")};
}

// Tasks

std::optional<Instant> VikunjaTask::applyDateCutoff(std::optional<Instant> instant)
{
    // 1900-01-01T00:00:00Z
    constexpr qint64 cutoffMSecs = -2208988800LL * 1000;
    if (instant && msecsOf(*instant) > cutoffMSecs)
        return instant;
    return std::nullopt;
}

bool VikunjaTask::operator==(const VikunjaTask& other) const = default;

VikunjaTask::VikunjaTask(qint64 id, QString title, QString description, bool done, std::optional<Instant> doneAt,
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
    , doneAt(doneAt)
    , dueDate(dueDate)
    , reminders(std::move(reminders))
    , projectID(projectID)
    , repeatAfter(repeatAfter)
    , repeatMode(repeatMode)
    , priority(priority)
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
    , isFavorite(isFavorite)
    , coverImageAttachmentID(coverImageAttachmentID)
    , bucketID(bucketID)
    , createdBy(std::move(createdBy))
    , created(created)
    , updated(updated)
{}

VikunjaTask& VikunjaTask::operator=(const VikunjaTask& other)
{
    VikunjaTask copy(other);
    swap(copy);
    return *this;
}

VikunjaTask& VikunjaTask::operator=(VikunjaTask&& other) noexcept
{
    VikunjaTask taken(std::move(other));
    swap(taken);
    return *this;
}

void VikunjaTask::swap(VikunjaTask& other) noexcept
{
    using std::swap;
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

VikunjaTask VikunjaTask::withID(qint64 newID) const
{
    VikunjaTask copy = *this;
    copy.id = newID;
    return copy;
}

VikunjaTask VikunjaTask::fromJSON(const JsonValue& value)
{
    const JsonObject o = value.toObject();
    VikunjaTask t;
    t.id = o.requiredInt64("id");
    t.title = o.string("title");
    t.description = o.string("description");
    t.done = o.boolean("done");
    t.doneAt = applyDateCutoff(o.optionalInstant("done_at"));
    t.dueDate = applyDateCutoff(o.optionalInstant("due_date"));
    t.reminders = o.list<TaskReminder>("reminders");
    t.projectID = o.int64("project_id");
    t.repeatAfter = o.int64("repeat_after");
    t.repeatMode = o.int64("repeat_mode");
    t.priority = o.int64("priority");
    t.startDate = applyDateCutoff(o.optionalInstant("start_date"));
    t.endDate = applyDateCutoff(o.optionalInstant("end_date"));
    t.assignees = o.list<VikunjaUser>("assignees");
    t.attachments = o.list<TaskAttachment>("attachments");
    t.labels = o.list<VikunjaLabel>("labels");
    if (const auto related = o.nonNull("related_tasks")) {
        const JsonObject map = o.read<JsonObject>("related_tasks", *related);
        map.forEach([&](std::string_view kind, const JsonValue& tasks) {
            // A kind given twice keeps its first list, as every other key of the reader does.
            const QString key = QString::fromUtf8(kind.data(), qsizetype(kind.size()));
            if (t.relatedTasks.contains(key))
                return;
            try {
                t.relatedTasks.insert(key, JsonReader<QList<VikunjaTask>>::read(tasks));
            } catch (DecodingError& e) {
                e.prependPath(kind);
                e.prependPath("related_tasks");
                throw;
            }
        });
    }
    t.hexColor = o.string("hex_color");
    t.percentDone = o.number("percent_done");
    t.identifier = o.string("identifier");
    t.index = o.int64("index");
    t.isFavorite = o.boolean("is_favorite");
    t.coverImageAttachmentID = o.int64("cover_image_attachment_id");
    t.bucketID = o.int64("bucket_id");
    t.createdBy = o.optionalRecord<VikunjaUser>("created_by");
    t.created = applyDateCutoff(o.optionalInstant("created"));
    t.updated = applyDateCutoff(o.optionalInstant("updated"));
    return t;
}

void VikunjaTask::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("id", id);
    w.field("title", title);
    w.field("description", description);
    w.field("done", done);
    w.optionalField("done_at", doneAt);
    w.optionalField("due_date", dueDate);
    w.field("reminders", reminders);
    w.field("project_id", projectID);
    w.field("repeat_after", repeatAfter);
    w.field("repeat_mode", repeatMode);
    w.field("priority", priority);
    w.optionalField("start_date", startDate);
    w.optionalField("end_date", endDate);
    w.field("assignees", assignees);
    w.field("attachments", attachments);
    w.field("labels", labels);
    w.key("related_tasks");
    w.beginObject();
    for (auto it = relatedTasks.cbegin(); it != relatedTasks.cend(); ++it) {
        const QByteArray kind = it.key().toUtf8();
        w.field(std::string_view(kind.constData(), size_t(kind.size())), it.value());
    }
    w.endObject();
    w.field("hex_color", hexColor);
    w.field("percent_done", percentDone);
    w.field("identifier", identifier);
    w.field("index", index);
    w.field("is_favorite", isFavorite);
    w.field("cover_image_attachment_id", coverImageAttachmentID);
    w.field("bucket_id", bucketID);
    w.optionalField("created_by", createdBy);
    w.optionalField("created", created);
    w.optionalField("updated", updated);
    w.endObject();
}

size_t qHash(const VikunjaTask& t, size_t seed)
{
    seed = qHashMulti(seed, t.id, t.title, t.description, t.done);
    seed = qHashOptional(t.doneAt, seed);
    seed = qHashOptional(t.dueDate, seed);
    seed = qHashMulti(seed, t.reminders, t.projectID, t.repeatAfter, t.repeatMode, t.priority);
    seed = qHashOptional(t.startDate, seed);
    seed = qHashOptional(t.endDate, seed);
    seed = qHashMulti(seed, t.assignees, t.attachments, t.labels);
    // The map contributes independently of entry order.
    size_t related = 0;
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
    w.optionalField("due_date", dueDate);
    w.endObject();
}

TaskPatchRequest::TaskPatchRequest(const VikunjaTask& task, bool descriptionChanged)
    : title(task.title)
    , description(descriptionChanged ? std::optional<QString>(task.description) : std::nullopt)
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
    w.beginObject();
    w.field("title", title);
    w.optionalField("description", description);
    w.field("done", done);
    w.field("due_date", dueDate);
    w.field("start_date", startDate);
    w.field("end_date", endDate);
    w.field("reminders", reminders);
    w.field("repeat_after", repeatAfter);
    w.field("repeat_mode", repeatMode);
    w.field("hex_color", hexColor);
    w.field("project_id", projectID);
    w.field("priority", priority);
    w.field("percent_done", percentDone);
    w.field("is_favorite", isFavorite);
    w.endObject();
}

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
