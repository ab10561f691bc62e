/*
 * Turns the outbox into JSON and back, and builds the operations it holds. Reading goes from the
 * outside in: the file decodes its entries, each entry its operation, and each operation picks one
 * of four payloads by its key. A DecodingError from inside a payload or the id map gets that
 * part's name put in front on its way out. Writing mirrors this, so a key changed in one direction
 * has to change in the other. The plain and the cached way of writing share writeTail, which keeps
 * their bytes the same.
 */
#include "Offline/OutboxFile.h"

#include <array>
#include <string_view>

namespace {

constexpr std::string_view kCreateTask = "createTask";
constexpr std::string_view kUpdateTask = "updateTask";
constexpr std::string_view kDeleteTask = "deleteTask";
constexpr std::string_view kSetLabels = "setLabels";
// The operation reader looks for these names alone. A case that is written but not listed here
// would count as no key at all, and the whole outbox would fail to decode.
constexpr std::array<std::string_view, 4> kCaseNames = {kCreateTask, kUpdateTask, kDeleteTask, kSetLabels};

// Exactly 8-4-4-4-12 hexadecimal digits, in either case: no braces, no other spelling.
bool isHyphenatedUUID(const QString& text)
{
    // 32 digits and 4 hyphens make 36 characters, which puts the hyphens at 8, 13, 18 and 23. The
    // length has to be tested first, as the loop would pass a shorter text that is right as far as
    // it goes.
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

// Expects a name from kCaseNames, which its caller has made sure of. The last return therefore
// takes setLabels without a test, and a fifth case needs its own branch above it.
OutboxOperation readPayload(std::string_view name, const JsonObject& payload)
{
    if (name == kCreateTask) {
        return OutboxOperation::createTask(payload.requiredInt64("localID"), payload.requiredString("title"),
                                           payload.requiredString("description"), payload.optionalInstant("dueDate"),
                                           payload.requiredInt64("projectID"));
    }
    if (name == kUpdateTask) {
        const bool descriptionChanged = payload.requiredRecord<bool>("descriptionChanged");
        // The flag can only add to a stored field set: true puts the description in, while false
        // takes nothing out. Without a stored set, TaskFieldSet::all receives the flag and
        // supplies the fields.
        std::optional<TaskFieldSet> fields = payload.optionalRecord<TaskFieldSet>("fields");
        if (fields && descriptionChanged)
            *fields |= TaskFieldSet::description;
        return OutboxOperation::updateTask(payload.requiredRecord<VikunjaTask>("task"),
                                           fields.value_or(TaskFieldSet::all(descriptionChanged)));
    }
    if (name == kDeleteTask)
        return OutboxOperation::deleteTask(payload.requiredInt64("id"));
    return OutboxOperation::setLabels(payload.requiredInt64("taskID"),
                                      payload.requiredRecord<QList<VikunjaLabel>>("labels"));
}

} // namespace

OutboxOperation OutboxOperation::createTask(qint64 localID, QString title, QString description,
                                            std::optional<Instant> dueDate, qint64 projectID)
{
    return OutboxOperation(CreateTask{localID, std::move(title), std::move(description), dueDate, projectID});
}

OutboxOperation OutboxOperation::updateTask(VikunjaTask task, TaskFieldSet fields)
{
    return OutboxOperation(UpdateTask{std::move(task), fields});
}

OutboxOperation OutboxOperation::deleteTask(qint64 id)
{
    return OutboxOperation(DeleteTask{id});
}

OutboxOperation OutboxOperation::setLabels(qint64 taskID, QList<VikunjaLabel> labels)
{
    return OutboxOperation(SetLabels{taskID, std::move(labels)});
}

// A creation answers with its local id, the same number that later changes of that task carry
// while it is unconfirmed. This is what lets OutboxQueue::enqueue match them. After three failed
// tests the variant can only hold SetLabels, so the last pointer is not null.
qint64 OutboxOperation::taskID() const
{
    if (const auto* create = as<CreateTask>())
        return create->localID;
    if (const auto* update = as<UpdateTask>())
        return update->task.id;
    if (const auto* deletion = as<DeleteTask>())
        return deletion->id;
    return as<SetLabels>()->taskID;
}

OutboxOperation OutboxOperation::fromJSON(const JsonValue& value)
{
    const JsonObject object = value.toObject();
    std::string_view found;
    int count = 0;
    // Counts the known names among the keys. An object with "createTask" and "note" counts 1 and
    // is read; one with "createTask" and "deleteTask" counts 2, and one with "note" alone counts
    // 0, and both are rejected.
    object.forEach([&](std::string_view key, const JsonValue&) {
        for (const std::string_view name : kCaseNames) {
            if (key == name) {
                found = name;
                ++count;
            }
        }
    });
    if (count != 1) {
        throw DecodingError(DecodingError::Kind::TypeMismatch,
                            QStringLiteral("Invalid number of keys found, expected one."));
    }
    const JsonObject payload = object.requiredRecord<JsonObject>(found);
    try {
        return readPayload(found, payload);
    } catch (DecodingError& e) {
        // The error knows only the path inside the payload, so the case name goes in front. The
        // bare throw passes on this same, amended object.
        e.prependPath(found);
        throw;
    }
}

void OutboxOperation::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    if (const auto* create = as<CreateTask>()) {
        w.key(kCreateTask);
        w.beginObject();
        w.field("localID", create->localID);
        w.field("title", create->title);
        w.field("description", create->description);
        w.optionalField("dueDate", create->dueDate);
        w.field("projectID", create->projectID);
        w.endObject();
    } else if (const auto* update = as<UpdateTask>()) {
        w.key(kUpdateTask);
        w.beginObject();
        w.field("task", update->task);
        // Follows from the field set written next to it, but readPayload requires the key, so
        // leaving it out would make the entry unreadable.
        w.field("descriptionChanged", update->descriptionChanged());
        w.field("fields", update->fields);
        w.endObject();
    } else if (const auto* deletion = as<DeleteTask>()) {
        w.key(kDeleteTask);
        w.beginObject();
        w.field("id", deletion->id);
        w.endObject();
    } else if (const auto* labels = as<SetLabels>()) {
        w.key(kSetLabels);
        w.beginObject();
        w.field("taskID", labels->taskID);
        w.field("labels", labels->labels);
        w.endObject();
    }
    w.endObject();
}

OutboxEntry OutboxEntry::fromJSON(const JsonValue& value)
{
    const JsonObject object = value.toObject();
    const QString idText = object.requiredString("id");
    // Has to come before the conversion: QUuid::fromString reports bad text only by returning a
    // null UUID, and it also takes the form with braces. Entries with null ids would all share one
    // identity.
    if (!isHyphenatedUUID(idText)) {
        throw DecodingError(DecodingError::Kind::DataCorrupted,
                            QStringLiteral("Attempted to decode UUID from invalid UUID string."), QStringLiteral("id"));
    }
    OutboxEntry entry;
    entry.id = QUuid::fromString(idText);
    entry.operation = object.requiredRecord<OutboxOperation>("operation");
    entry.sentAt = object.optionalInstant("sentAt");
    entry.replyDueBy = object.optionalInstant("replyDueBy");
    entry.listedBeforeSend = object.list<qint64>("listedBeforeSend");
    entry.taskTitle = object.optionalString("taskTitle");
    return entry;
}

void OutboxEntry::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    // Its text is ASCII: upper-cased as bytes, far cheaper than as a QString.
    const QByteArray text = id.toByteArray(QUuid::WithoutBraces).toUpper();
    // The view points into the local byte array, which has to stay alive until the field is
    // written.
    w.field("id", std::string_view(text.constData(), size_t(text.size())));
    w.field("operation", operation);
    w.optionalField("sentAt", sentAt);
    w.optionalField("replyDueBy", replyDueBy);
    if (!listedBeforeSend.isEmpty())
        w.field("listedBeforeSend", listedBeforeSend);
    w.optionalField("taskTitle", taskTitle);
    w.endObject();
}

qint64 OutboxFile::serverID(qint64 id) const
{
    if (id >= 0)
        return id;
    // The keys are text, so -3 is looked up as "-3". If that maps to 57, the result is 57; if it
    // is not there, the default hands -3 back.
    return idMap.value(QString::number(id), id);
}

OutboxFile OutboxFile::fromJSON(const JsonValue& value)
{
    const JsonObject object = value.toObject();
    OutboxFile file;
    file.entries = object.requiredRecord<QList<OutboxEntry>>("entries");
    const JsonObject idMap = object.requiredRecord<JsonObject>("idMap");
    try {
        // The read is given the key along with the value, and the catch below adds "idMap" as the
        // outer step of the path.
        idMap.forEach([&](std::string_view key, const JsonValue& mapped) {
            file.idMap.insert(QString::fromUtf8(key.data(), qsizetype(key.size())), idMap.read<qint64>(key, mapped));
        });
    } catch (DecodingError& e) {
        e.prependPath("idMap");
        throw;
    }
    file.nextLocalTaskID = object.requiredInt64("nextLocalTaskID");
    file.failedCreates = object.requiredRecord<QList<VikunjaTask>>("failedCreates");
    file.unreportedFailures = object.list<QString>("unreportedFailures");
    return file;
}

namespace {

// Everything after the entries.
void writeTail(JsonWriter& w, const OutboxFile& outbox)
{
    // Written even when it is empty, because the reader requires the key.
    w.key("idMap");
    w.beginObject();
    // QMap iterates in key order, so equal maps give equal bytes. The order is that of text, not
    // of numbers: "-1", "-10", "-2".
    for (auto it = outbox.idMap.cbegin(); it != outbox.idMap.cend(); ++it)
        w.field(it.key().toStdString(), it.value());
    w.endObject();
    w.field("nextLocalTaskID", outbox.nextLocalTaskID);
    w.field("failedCreates", outbox.failedCreates);
    if (!outbox.unreportedFailures.isEmpty())
        w.field("unreportedFailures", outbox.unreportedFailures);
}

} // namespace

void OutboxFile::writeJSON(JsonWriter& w) const
{
    w.beginObject();
    w.field("entries", entries);
    writeTail(w, *this);
    w.endObject();
}

// The cache gets the opening key, the entries and the tail as separate pieces. The id map, the
// counter and the failures are thus written afresh on each save, and only entries go through the
// cache. The order of the pieces has to stay that of OutboxFile::writeJSON.
void encodeOutbox(const OutboxFile& outbox, OutboxEncodingCache& encodings, QByteArray& out)
{
    encodings.encodeObject(
        out, [](JsonWriter& w) { w.key("entries"); }, outbox.entries, [&](JsonWriter& w) { writeTail(w, outbox); });
}
