#include "Migration/MigrationJournal.h"

#include "Core/PrivateFiles.h"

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

namespace {
const JsonFieldTable<MigrationJournal>& migrationJournalFields()
{
    static const JsonFieldTable<MigrationJournal> table{
        JsonFields::required<&MigrationJournal::destination>("destination"),
        JsonFields::required<&MigrationJournal::projectIDs>("projectIDs"),
        JsonFields::required<&MigrationJournal::labelIDs>("labelIDs"),
        JsonFields::required<&MigrationJournal::taskIDs>("taskIDs"),
        JsonFields::required<&MigrationJournal::relationsDone>("relationsDone"),
        JsonFields::required<&MigrationJournal::attachmentsDone>("attachmentsDone"),
        JsonFields::required<&MigrationJournal::commentsDone>("commentsDone"),
        JsonFields::required<&MigrationJournal::archivedProjectsDone>("archivedProjectsDone"),
        JsonFields::required<&MigrationJournal::isFinished>("isFinished"),
    };
    return table;
}
} // namespace

MigrationJournal MigrationJournal::fromJSON(const JsonValue& value)
{
    return migrationJournalFields().read(value);
}

void MigrationJournal::writeJSON(JsonWriter& writer) const
{
    migrationJournalFields().write(*this, writer);
}
