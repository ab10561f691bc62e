#pragma once

#include "Core/JSONCoding.h"

#include <QList>
#include <QMap>
#include <QString>

// What a move of a local workspace to a server has already done, so that an interrupted move resumes
// without creating anything twice. Entries are only ever added.
struct MigrationJournal
{
    // The destination account the journal belongs to.
    QString destination;
    // Local id in decimal (see `key`) to the id the server gave the record created from it.
    QMap<QString, qint64> projectIDs;
    QMap<QString, qint64> labelIDs;
    QMap<QString, qint64> taskIDs;
    // Items whose step is over, linked or uploaded or refused.
    QList<QString> relationsDone;
    QList<qint64> attachmentsDone;
    QList<qint64> commentsDone;
    QList<qint64> archivedProjectsDone;
    bool isFinished = false;

    static MigrationJournal fresh(const QString& destination);

    // The one form of a local id in the maps: shortest decimal, "-" for a negative id ("7", "-3").
    // A key in any other form never matches.
    static QString key(qint64 localID);

    // The journal of `path` when it belongs to `destination`, else a fresh one; nothing is written. A missing or
    // undecodable file is silently ignored; a file that is there but cannot be read throws FileSystemError.
    static MigrationJournal load(const QString& path, const QString& destination);

    // Every member is required: a journal missing one is not taken.
    static MigrationJournal fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const MigrationJournal&) const = default;
};
