/*
 * Maps relation kinds to their wire strings, inverses and display names, and reads and writes the
 * JSON of relations. The lookups all go through one constant table: `entry` finds a row by kind,
 * `fromRawValue` finds one by wire string. The JSON reader of a kind builds on `fromRawValue` and
 * turns a failed match into a `DecodingError`. Relations and duplicate responses each have one
 * field table that serves both reading and writing, so the two directions use the same keys.
 */
#include "Model/TaskRelation.h"

#include <QCoreApplication>

#include <string>

namespace {

struct KindEntry
{
    TaskRelationKind kind;
    // Must stay a literal or other static storage, because `rawValue` hands out strings that point
    // straight at it.
    const char16_t* wire;
    TaskRelationKind inverse;
    // The untranslated source text; `displayName` translates it under the context
    // "TaskRelationKind", which must match the one in the table's `QT_TRANSLATE_NOOP` marks.
    const char* displayName;
};

// One table, in declared order, so that the wire strings, inverses and names cannot drift apart.
constexpr KindEntry kKinds[] = {
    {TaskRelationKind::subtask, u"subtask", TaskRelationKind::parentTask,
     QT_TRANSLATE_NOOP("TaskRelationKind", "Subtask")},
    {TaskRelationKind::parentTask, u"parenttask", TaskRelationKind::subtask,
     QT_TRANSLATE_NOOP("TaskRelationKind", "Parent Task")},
    {TaskRelationKind::related, u"related", TaskRelationKind::related,
     QT_TRANSLATE_NOOP("TaskRelationKind", "Related")},
    {TaskRelationKind::duplicateOf, u"duplicateof", TaskRelationKind::duplicates,
     QT_TRANSLATE_NOOP("TaskRelationKind", "Duplicate Of")},
    {TaskRelationKind::duplicates, u"duplicates", TaskRelationKind::duplicateOf,
     QT_TRANSLATE_NOOP("TaskRelationKind", "Duplicates")},
    {TaskRelationKind::blocking, u"blocking", TaskRelationKind::blocked,
     QT_TRANSLATE_NOOP("TaskRelationKind", "Blocking")},
    {TaskRelationKind::blocked, u"blocked", TaskRelationKind::blocking,
     QT_TRANSLATE_NOOP("TaskRelationKind", "Blocked By")},
    {TaskRelationKind::precedes, u"precedes", TaskRelationKind::follows,
     QT_TRANSLATE_NOOP("TaskRelationKind", "Precedes")},
    {TaskRelationKind::follows, u"follows", TaskRelationKind::precedes,
     QT_TRANSLATE_NOOP("TaskRelationKind", "Follows")},
    {TaskRelationKind::copiedFrom, u"copiedfrom", TaskRelationKind::copiedTo,
     QT_TRANSLATE_NOOP("TaskRelationKind", "Copied From")},
    {TaskRelationKind::copiedTo, u"copiedto", TaskRelationKind::copiedFrom,
     QT_TRANSLATE_NOOP("TaskRelationKind", "Copied To")},
};

// Searches by kind instead of indexing by the enum's number, so a lookup doesn't depend on the row
// order. A value without a row falls back to `kKinds[2]`, the `related` row; that index does
// depend on the order, so a row inserted above it must change it.
const KindEntry& entry(TaskRelationKind kind)
{
    for (const KindEntry& e : kKinds) {
        if (e.kind == kind)
            return e;
    }
    return kKinds[2];
}

} // namespace

QString TaskRelationKindWire::rawValue(TaskRelationKind kind)
{
    // The table's own characters, which live as long as the program: a listing names a kind for every related task.
    const char16_t* wire = entry(kind).wire;
    // No characters are copied: the string refers to the literal, and Qt makes its own copy only
    // once someone modifies it. The length is counted without the terminating zero, 7 for
    // "subtask".
    return QString::fromRawData(reinterpret_cast<const QChar*>(wire),
                                qsizetype(std::char_traits<char16_t>::length(wire)));
}

std::optional<TaskRelationKind> TaskRelationKindWire::fromRawValue(QStringView text)
{
    for (const KindEntry& e : kKinds) {
        if (text == QStringView(e.wire))
            return e.kind;
    }
    return std::nullopt;
}

QList<TaskRelationKind> TaskRelationKindWire::allCases()
{
    QList<TaskRelationKind> kinds;
    for (const KindEntry& e : kKinds)
        kinds.append(e.kind);
    return kinds;
}

TaskRelationKind inverse(TaskRelationKind kind)
{
    return entry(kind).inverse;
}

QString displayName(TaskRelationKind kind)
{
    return QCoreApplication::translate("TaskRelationKind", entry(kind).displayName);
}

TaskRelationKind JsonReader<TaskRelationKind>::read(const JsonValue& value)
{
    const QString text = value.toString();
    if (const auto kind = TaskRelationKindWire::fromRawValue(text))
        return *kind;
    // An unknown kind is an error here rather than a fallback to `related`, and the message
    // carries the text that was received.
    throw DecodingError(DecodingError::Kind::DataCorrupted,
                        QStringLiteral("Cannot initialize TaskRelationKind from invalid String value ") + text);
}

namespace {
const JsonFieldTable<TaskRelation>& taskRelationFields()
{
    // A local static is built on the first call and then shared; C++ makes that first construction
    // happen once even with several threads.
    static const JsonFieldTable<TaskRelation> table{
        JsonFields::orDefault<&TaskRelation::taskID>("task_id"),
        JsonFields::orDefault<&TaskRelation::otherTaskID>("other_task_id"),
        JsonFields::required<&TaskRelation::relationKind>("relation_kind"),
        JsonFields::ifPresent<&TaskRelation::created>("created"),
        JsonFields::ifPresent<&TaskRelation::createdBy>("created_by"),
    };
    return table;
}
} // namespace

TaskRelation TaskRelation::fromJSON(const JsonValue& value)
{
    return taskRelationFields().read(value);
}

void TaskRelation::writeJSON(JsonWriter& writer) const
{
    taskRelationFields().write(*this, writer);
}

// Covers the same five fields that the defaulted `operator==` compares, so equal relations hash
// alike. A field left out of the comparison must be left out here too.
size_t qHash(const TaskRelation& r, size_t seed)
{
    seed = qHashMulti(seed, r.taskID, r.otherTaskID, r.relationKind);
    seed = qHashOptional(r.created, seed);
    return qHashOptional(r.createdBy, seed);
}

// Writes the two keys by hand instead of through a field table, since a request is only sent and
// has no `fromJSON`.
void TaskRelationRequest::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("other_task_id", otherTaskID);
    w.field("relation_kind", TaskRelationKindWire::rawValue(relationKind));
    w.endObject();
}

namespace {
const JsonFieldTable<TaskDuplicateResponse>& taskDuplicateResponseFields()
{
    static const JsonFieldTable<TaskDuplicateResponse> table{
        JsonFields::required<&TaskDuplicateResponse::duplicatedTask>("duplicated_task"),
    };
    return table;
}
} // namespace

TaskDuplicateResponse TaskDuplicateResponse::fromJSON(const JsonValue& value)
{
    return taskDuplicateResponseFields().read(value);
}

void TaskDuplicateResponse::writeJSON(JsonWriter& writer) const
{
    taskDuplicateResponseFields().write(*this, writer);
}
