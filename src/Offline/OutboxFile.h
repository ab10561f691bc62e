#pragma once

#include "Core/JSONCoding.h"
#include "Model/VikunjaModels.h"
#include "Offline/EncodingCache.h"

#include <QList>
#include <QMap>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>

// One change waiting to be sent. Task ids may be negative local ids of tasks created while offline; they are
// resolved through the outbox's id map when the change goes out.
class OutboxOperation
{
public:
    struct CreateTask
    {
        qint64 localID = 0;
        QString title;
        // As the user typed it: the backend converts it to its wire format when it is sent.
        QString description;
        std::optional<Instant> dueDate;
        qint64 projectID = 0;
        bool operator==(const CreateTask&) const = default;
    };
    struct UpdateTask
    {
        VikunjaTask task;
        // What the user changed: only these fields are sent, onto the task as the server holds it then. A change
        // queued by an earlier version, which kept no such record, reads as every field.
        TaskFieldSet fields;
        bool descriptionChanged() const { return fields.contains(TaskFieldSet::description); }
        bool operator==(const UpdateTask&) const = default;
    };
    struct DeleteTask
    {
        qint64 id = 0;
        bool operator==(const DeleteTask&) const = default;
    };
    struct SetLabels
    {
        qint64 taskID = 0;
        // The task's complete label set.
        QList<VikunjaLabel> labels;
        bool operator==(const SetLabels&) const = default;
    };
    using Payload = std::variant<CreateTask, UpdateTask, DeleteTask, SetLabels>;

    OutboxOperation(Payload payload)
        : m_shared(new Shared(std::move(payload)))
    {}

    static OutboxOperation createTask(qint64 localID, QString title, QString description,
                                      std::optional<Instant> dueDate, qint64 projectID);
    static OutboxOperation updateTask(VikunjaTask task, TaskFieldSet fields);
    static OutboxOperation deleteTask(qint64 id);
    static OutboxOperation setLabels(qint64 taskID, QList<VikunjaLabel> labels);

    const Payload& payload() const { return m_shared->payload; }
    template <class T> const T* as() const { return std::get_if<T>(&m_shared->payload); }
    // For a change of the payload: a copy shared with another operation is made this one's own first.
    template <class T> T* edit() { return std::get_if<T>(&m_shared->payload); }

    // The task the change is about, as queued (a local id stays local).
    qint64 taskID() const;

    // An object with exactly one of the four case names as key; other keys are ignored.
    static OutboxOperation fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const OutboxOperation& other) const
    {
        return m_shared.constData() == other.m_shared.constData() || payload() == other.payload();
    }

private:
    struct Shared : QSharedData
    {
        explicit Shared(Payload p)
            : payload(std::move(p))
        {}
        Payload payload;
    };
    // Shared between copies until one is changed: every save of the outbox snapshots its entries, and a replay
    // that removes the entry it sent would otherwise copy every task the others carry.
    QSharedDataPointer<Shared> m_shared;
};

struct OutboxEntry
{
    // Fixed when the entry is queued; the entry's identity. Written upper-case, read in either case.
    QUuid id;
    OutboxOperation operation = OutboxOperation::deleteTask(0);
    // When a creation's request went out unanswered: before creating it again, the replay looks for the task it
    // may have made. Left out of the file when absent.
    std::optional<Instant> sentAt = std::nullopt;
    // The time by which that request's answer was due: the task it made is looked for among those created no later.
    // Absent in files of older versions, which bound the search only from `sentAt`. Left out of the file when absent.
    std::optional<Instant> replyDueBy = std::nullopt;
    // The tasks of the creation's project and title that the list held when its request went out: none of them is
    // the one it made. Left out of the file when empty.
    QList<qint64> listedBeforeSend = {};
    // The title of the task a deletion or label change is about, as it was when queued, for naming the task should
    // the server refuse the change once the task is off the list. Left out of the file when absent.
    std::optional<QString> taskTitle = std::nullopt;

    static OutboxEntry fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const OutboxEntry&) const = default;
};

// The whole outbox of one account. Every key is required when read: a file that lacks one is unreadable, not
// empty.
struct OutboxFile
{
    // Oldest first.
    QList<OutboxEntry> entries;
    // Decimal text of a local id ("-3") to the server id its queued creation received.
    QMap<QString, qint64> idMap;
    // Counts down from -1 and is saved, so a local id is never handed out twice.
    qint64 nextLocalTaskID = -1;
    // Tasks created offline whose creation the server refused.
    QList<VikunjaTask> failedCreates;
    // The lines of changes the server refused, kept until an alert has shown them: a replay cut short (a quit, a
    // lost connection) must not lose them. Left out of the file when empty.
    QStringList unreportedFailures;

    // A non-negative id as it is; a local id mapped to its server id, or left as it is while unconfirmed.
    qint64 serverID(qint64 id) const;

    static OutboxFile fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const OutboxFile&) const = default;
};

namespace OutboxFileDetail {
inline QUuid entryKey(const OutboxEntry& entry)
{
    return entry.id;
}
} // namespace OutboxFileDetail

// Each entry's JSON from the last save of an outbox: a replay saves the outbox after every entry it sends.
using OutboxEncodingCache = EncodingCache<OutboxEntry, &OutboxFileDetail::entryKey>;

// Replaces `out` with the outbox file's JSON (the same bytes as `JSONCoding::encode`), the entries written through
// `encodings`.
void encodeOutbox(const OutboxFile& outbox, OutboxEncodingCache& encodings, QByteArray& out);
