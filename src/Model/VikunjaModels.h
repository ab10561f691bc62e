#pragma once

#include "Core/JSONCoding.h"
#include "Core/OptionalInstant.h"
#include "Core/SharedOptional.h"
#include "Model/TaskFieldSet.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// Hash helpers shared by the records: an optional hashes as its presence, then its value.
template <class T> size_t qHashOptional(const std::optional<T>& value, size_t seed)
{
    return value ? qHashMulti(seed, true, *value) : qHash(false, seed);
}
inline size_t qHashOptional(OptionalInstant value, size_t seed)
{
    return qHash(value, seed);
}
template <class T> size_t qHashOptional(const SharedOptional<T>& value, size_t seed)
{
    return value ? qHashMulti(seed, true, *value) : qHash(false, seed);
}

struct VikunjaUser
{
    qint64 id = 0;
    QString name;
    QString username;

    static VikunjaUser fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const VikunjaUser&) const = default;
};
size_t qHash(const VikunjaUser& user, size_t seed = 0);

struct VikunjaLabel
{
    qint64 id = 0;
    QString title;
    QString hexColor;

    static VikunjaLabel fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const VikunjaLabel&) const = default;
};
size_t qHash(const VikunjaLabel& label, size_t seed = 0);

struct Project
{
    qint64 id = 0;
    QString title;
    QString description;
    QString identifier;
    QString hexColor;
    qint64 parentProjectID = 0;
    bool isArchived = false;
    bool isFavorite = false;
    double position = 0.0;
    // -1 when the reply carried none.
    qint64 maxPermission = -1;

    static Project fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const Project&) const = default;
};
size_t qHash(const Project& project, size_t seed = 0);

struct ProjectWriteRequest
{
    QString title;
    QString description;
    QString identifier;
    QString hexColor;
    qint64 parentProjectID = 0;
    bool isArchived = false;
    bool isFavorite = false;

    void writeJSON(JsonWriter& writer) const;
    bool operator==(const ProjectWriteRequest&) const = default;
};

struct LabelWriteRequest
{
    QString title;
    QString hexColor;

    void writeJSON(JsonWriter& writer) const;
    bool operator==(const LabelWriteRequest&) const = default;
};

struct TaskLabelsPayload
{
    QList<VikunjaLabel> labels;

    static TaskLabelsPayload fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const TaskLabelsPayload&) const = default;
};

struct LabelTaskRequest
{
    qint64 labelID = 0;

    void writeJSON(JsonWriter& writer) const;
    bool operator==(const LabelTaskRequest&) const = default;
};

struct TaskAssigneesPayload
{
    QList<VikunjaUser> assignees;

    static TaskAssigneesPayload fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const TaskAssigneesPayload&) const = default;
};

// Reminders

enum class TaskReminderRelation { none, dueDate, startDate, endDate };

namespace TaskReminderRelationWire {
QString rawValue(TaskReminderRelation relation);
std::optional<TaskReminderRelation> fromRawValue(QStringView text);
// The relative cases, in order; `none` is not among them.
QList<TaskReminderRelation> allCases();
} // namespace TaskReminderRelationWire

template <> struct JsonCodec<TaskReminderRelation>
{
    static void read(const JsonValue& value, TaskReminderRelation& out);
    static void write(JsonWriter& writer, TaskReminderRelation relation);
};

inline size_t qHash(TaskReminderRelation relation, size_t seed = 0)
{
    return qHash(TaskReminderRelationWire::rawValue(relation), seed);
}

struct TaskReminder
{
    Instant reminder;
    // Seconds from the date named by `relativeTo`: negative before it, positive after.
    qint64 relativePeriod = 0;
    TaskReminderRelation relativeTo = TaskReminderRelation::none;

    bool isRelative() const { return relativePeriod != 0 && relativeTo != TaskReminderRelation::none; }

    static TaskReminder fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const TaskReminder&) const = default;
};
size_t qHash(const TaskReminder& reminder, size_t seed = 0);

// Attachments

struct TaskAttachmentFile
{
    qint64 id = 0;
    QString name;
    QString mimeType = QStringLiteral("application/octet-stream");
    qint64 size = 0;

    static TaskAttachmentFile fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const TaskAttachmentFile&) const = default;
};
size_t qHash(const TaskAttachmentFile& file, size_t seed = 0);

struct TaskAttachment
{
    qint64 id = 0;
    qint64 taskID = 0;
    std::optional<Instant> created;
    std::optional<VikunjaUser> createdBy;
    TaskAttachmentFile file;

    static TaskAttachment fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const TaskAttachment&) const = default;
};
size_t qHash(const TaskAttachment& attachment, size_t seed = 0);

// One file picked for upload; it has no JSON form.
struct TaskUploadFile
{
    QString name;
    QString mimeType;
    QByteArray data;
    // When set, the bytes are this file's, read as they are sent instead of held whole; `data` stays empty then.
    QString sourcePath = {};

    bool operator==(const TaskUploadFile&) const = default;
};
size_t qHash(const TaskUploadFile& file, size_t seed = 0);

struct TaskAttachmentUploadError
{
    std::optional<qint64> code;
    QString message;

    static TaskAttachmentUploadError fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const TaskAttachmentUploadError&) const = default;
};
size_t qHash(const TaskAttachmentUploadError& error, size_t seed = 0);

struct TaskAttachmentUploadResult
{
    QList<TaskAttachment> success;
    QList<TaskAttachmentUploadError> errors;

    static TaskAttachmentUploadResult fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const TaskAttachmentUploadResult&) const = default;
};

// Tasks

struct VikunjaTask
{
    qint64 id = 0;
    QString title;
    Utf8Text description;
    bool done = false;
    // These three beside `done` share its word: the kinds of repeat and the priorities a server knows are few (a
    // number past their range is read as the nearest one within it).
    bool isFavorite = false;
    // 0 every `repeatAfter`, 1 monthly, 2 every `repeatAfter` from the completion date.
    qint16 repeatMode = 0;
    qint32 priority = 0;
    OptionalInstant doneAt;
    OptionalInstant dueDate;
    // The four lists are mostly empty: one pointer each.
    SharedList<TaskReminder> reminders;
    qint64 projectID = 0;
    qint64 repeatAfter = 0;
    OptionalInstant startDate;
    OptionalInstant endDate;
    SharedList<VikunjaUser> assignees;
    SharedList<TaskAttachment> attachments;
    SharedList<VikunjaLabel> labels;
    // Keyed by relation-kind wire string; unknown kinds are kept.
    QMap<QString, QList<VikunjaTask>> relatedTasks;
    Utf8Text hexColor;
    double percentDone = 0.0;
    Utf8Text identifier;
    qint64 index = 0;
    qint64 coverImageAttachmentID = 0;
    qint64 bucketID = 0;
    // Mostly absent, or one of a few users: held apart and shared.
    SharedOptional<VikunjaUser> createdBy;
    OptionalInstant created;
    OptionalInstant updated;

    VikunjaTask() = default;
    // Every field in order, as a record is built memberwise; fields may be left out from the end.
    explicit VikunjaTask(qint64 id, QString title = {}, Utf8Text description = {}, bool done = false,
                         std::optional<Instant> doneAt = {}, std::optional<Instant> dueDate = {},
                         QList<TaskReminder> reminders = {}, qint64 projectID = 0, qint64 repeatAfter = 0,
                         qint64 repeatMode = 0, qint64 priority = 0, std::optional<Instant> startDate = {},
                         std::optional<Instant> endDate = {}, QList<VikunjaUser> assignees = {},
                         QList<TaskAttachment> attachments = {}, QList<VikunjaLabel> labels = {},
                         QMap<QString, QList<VikunjaTask>> relatedTasks = {}, QString hexColor = {},
                         double percentDone = 0.0, QString identifier = {}, qint64 index = 0, bool isFavorite = false,
                         qint64 coverImageAttachmentID = 0, qint64 bucketID = 0,
                         std::optional<VikunjaUser> createdBy = {}, std::optional<Instant> created = {},
                         std::optional<Instant> updated = {});
    VikunjaTask(const VikunjaTask&) = default;
    VikunjaTask(VikunjaTask&&) noexcept = default;
    ~VikunjaTask() = default;
    // The source may live inside this task's own related tasks (walking a subtask chain assigns a task its own
    // subtask): both take the whole source before anything of this task is released.
    VikunjaTask& operator=(const VikunjaTask& other);
    VikunjaTask& operator=(VikunjaTask&& other) noexcept;
    void swap(VikunjaTask& other) noexcept;

    VikunjaTask withID(qint64 newID) const;

    static VikunjaTask fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    // Defined out of line: a defaulted comparison here sends Qt's container traits into a cycle through
    // `relatedTasks`, and `QList<VikunjaTask> == QList<VikunjaTask>` then fails to compile.
    bool operator==(const VikunjaTask& other) const;

    // Dates at or before 1900-01-01T00:00:00Z read as absent (the server's "unset" dates).
    static std::optional<Instant> applyDateCutoff(std::optional<Instant> instant);
};
size_t qHash(const VikunjaTask& task, size_t seed = 0);
// Every member is a shared-data handle or a plain value that never points into the record itself, so a list may
// move records by their bytes: an insertion or removal among thousands of tasks then shifts memory instead of
// assigning each record after it in turn.
Q_DECLARE_TYPEINFO(VikunjaTask, Q_RELOCATABLE_TYPE);

// A user named by many records (a task's creator, a comment's author): equal users decoded near each other on one
// thread share one copy.
struct SharedUserCodec
{
    static void read(const JsonValue& value, SharedOptional<VikunjaUser>& out);
    static void write(JsonWriter& writer, const SharedOptional<VikunjaUser>& user);
};

// A date of a server record: at or before 1900 it reads as absent (`VikunjaTask::applyDateCutoff`).
struct ServerDateCodec
{
    static void read(const JsonValue& value, std::optional<Instant>& out);
    static void read(const JsonValue& value, OptionalInstant& out);
    static void write(JsonWriter& writer, const std::optional<Instant>& date);
    static void write(JsonWriter& writer, OptionalInstant date);
};

// Task write payloads

struct TaskCreateRequest
{
    QString title;
    QString description;
    std::optional<Instant> dueDate;

    void writeJSON(JsonWriter& writer) const;
    bool operator==(const TaskCreateRequest&) const = default;
};

// The body of a version 2 update, sent as a JSON merge patch: only the fields of `fields` are written, so the
// server keeps every other one as it stands. A field cleared (a date, the colour, the reminders) is written as null.
struct TaskPatchRequest
{
    TaskFieldSet fields;
    QString title;
    // Absent unless the description was changed, so the server keeps its own text.
    std::optional<QString> description;
    bool done = false;
    std::optional<Instant> dueDate;
    std::optional<Instant> startDate;
    std::optional<Instant> endDate;
    QList<TaskReminder> reminders;
    qint64 repeatAfter = 0;
    qint64 repeatMode = 0;
    QString hexColor;
    qint64 projectID = 0;
    qint64 priority = 0;
    double percentDone = 0.0;
    bool isFavorite = false;

    TaskPatchRequest() = default;
    // Every field; the description only when it was changed.
    TaskPatchRequest(const VikunjaTask& task, bool descriptionChanged);
    TaskPatchRequest(const VikunjaTask& task, TaskFieldSet fields);

    void writeJSON(JsonWriter& writer) const;
    bool operator==(const TaskPatchRequest&) const = default;
};

// The body of a version 1 update: the whole editable state of the task.
struct LegacyTaskUpdateRequest
{
    QString title;
    QString description;
    bool done = false;
    std::optional<Instant> dueDate;
    QList<TaskReminder> reminders;
    qint64 projectID = 0;
    qint64 repeatAfter = 0;
    qint64 repeatMode = 0;
    qint64 priority = 0;
    std::optional<Instant> startDate;
    std::optional<Instant> endDate;
    QList<VikunjaUser> assignees;
    QString hexColor;
    double percentDone = 0.0;
    bool isFavorite = false;
    qint64 coverImageAttachmentID = 0;
    qint64 bucketID = 0;

    LegacyTaskUpdateRequest() = default;
    explicit LegacyTaskUpdateRequest(const VikunjaTask& task);

    void writeJSON(JsonWriter& writer) const;
    bool operator==(const LegacyTaskUpdateRequest&) const = default;
};
