#include "Migration/MigrationJournal.h"

#include "Core/PrivateFiles.h"

namespace {

QMap<QString, qint64> readIDMap(const JsonObject& object, std::string_view name)
{
    QMap<QString, qint64> map;
    const JsonObject members = object.read<JsonObject>(name, object.required(name));
    members.forEach([&](std::string_view key, const JsonValue& value) {
        const QString text = QString::fromUtf8(key.data(), qsizetype(key.size()));
        const qint64 id = object.read<qint64>(name, value);
        // A key written twice counts once, the first time, as a lookup of the document would find it.
        if (!map.contains(text))
            map.insert(text, id);
    });
    return map;
}

void writeIDMap(JsonWriter& writer, std::string_view name, const QMap<QString, qint64>& map)
{
    writer.key(name);
    writer.beginObject();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        writer.field(it.key().toStdString(), it.value());
    writer.endObject();
}

} // namespace

MigrationJournal MigrationJournal::fresh(const QString& destination)
{
    MigrationJournal journal;
    journal.destination = destination;
    return journal;
}

QString MigrationJournal::key(qint64 localID)
{
    return QString::number(localID);
}

MigrationJournal MigrationJournal::load(const QString& path, const QString& destination)
{
    if (PrivateFiles::presence(path) == PrivateFiles::Presence::missing)
        return fresh(destination);
    // A journal that is there but cannot be read is not replaced: the first save would overwrite its records, and
    // everything it records would be created on the server a second time.
    const QByteArray data = PrivateFiles::read(path);
    try {
        MigrationJournal journal = JSONCoding::decode<MigrationJournal>(data);
        // Exact text: another account's journal, even one differing only in case, is not continued.
        if (journal.destination == destination)
            return journal;
    } catch (const DecodingError&) {
        // Damaged: start afresh; the first save replaces the file.
    }
    return fresh(destination);
}

MigrationJournal MigrationJournal::fromJSON(const JsonValue& value)
{
    const JsonObject object = value.toObject();
    MigrationJournal journal;
    journal.destination = object.requiredString("destination");
    journal.projectIDs = readIDMap(object, "projectIDs");
    journal.labelIDs = readIDMap(object, "labelIDs");
    journal.taskIDs = readIDMap(object, "taskIDs");
    journal.relationsDone = object.read<QList<QString>>("relationsDone", object.required("relationsDone"));
    journal.attachmentsDone = object.read<QList<qint64>>("attachmentsDone", object.required("attachmentsDone"));
    journal.commentsDone = object.read<QList<qint64>>("commentsDone", object.required("commentsDone"));
    journal.archivedProjectsDone =
        object.read<QList<qint64>>("archivedProjectsDone", object.required("archivedProjectsDone"));
    journal.isFinished = object.read<bool>("isFinished", object.required("isFinished"));
    return journal;
}

void MigrationJournal::writeJSON(JsonWriter& writer) const
{
    writer.beginObject();
    writer.field("destination", destination);
    writeIDMap(writer, "projectIDs", projectIDs);
    writeIDMap(writer, "labelIDs", labelIDs);
    writeIDMap(writer, "taskIDs", taskIDs);
    writer.field("relationsDone", relationsDone);
    writer.field("attachmentsDone", attachmentsDone);
    writer.field("commentsDone", commentsDone);
    writer.field("archivedProjectsDone", archivedProjectsDone);
    writer.field("isFinished", isFinished);
    writer.endObject();
}
