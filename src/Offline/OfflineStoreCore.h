#pragma once

#include "Core/FolderLock.h"
#include "Offline/CachedWorkspace.h"
#include "Offline/OutboxFile.h"

#include <QString>
#include <QUrl>

#include <optional>

// The offline files of one server account and their file work, synchronous and single-threaded: `OfflineStore`
// runs every call on its own executor, one at a time.
//
// Files, all directly in the folder: "outbox-<key>.json", "cache-<key>.json", and outboxes that could not be read,
// set aside as "outbox-<key>.unreadable<suffix>.json" (suffix empty, then "-1" to "-99"). Files under the key of
// earlier versions are moved to the current names once, at the first load.
class OfflineStoreCore
{
public:
    // Touches no file.
    OfflineStoreCore(QString directory, const QUrl& serverURL, const QString& username);

    // Lower-case hex SHA-256 of the lower-cased "<server URL>|<user name>".
    static QString key(const QUrl& serverURL, const QString& username);
    // The key of earlier versions: the same lower-cased text with every character that is neither a letter nor a
    // number replaced by "-", cut to 80 characters.
    static QString legacyKey(const QUrl& serverURL, const QString& username);

    const QString& directory() const { return m_directory; }
    const QString& key() const { return m_key; }

    // Creates the folder when missing (0700) and takes the folder's lock for as long as the store lives, unless
    // it already has it. `openElsewhere` when another process has the folder; FileSystemError when the lock file
    // cannot be made.
    void claim();
    // The empty outbox when there is no file. A file that cannot be read or decoded is moved aside and
    // `unreadableOutbox` thrown; when it cannot be moved it stays untouched and `unreadableOutboxNotSetAside` is
    // thrown.
    OutboxFile loadOutbox();
    // Claims the folder (removing then what writes of this account's files killed before this process started
    // left) and replaces the file whole (0600). FileSystemError, `openElsewhere` or EncodingError; an earlier file
    // then stays as it was. `outbox` is let go of once encoded, before the file is written.
    void saveOutbox(OutboxFile outbox);
    // None when the file is missing, unreadable or undecodable; nothing is moved or reported.
    std::optional<CachedWorkspace> loadCache();
    // As `saveOutbox`.
    void saveCache(const CachedWorkspace& workspace);
    // Removes the outbox and cache files under both keys; set-aside outboxes stay. Never fails.
    void discard();
    // Removes the cache file. Never fails.
    void discardCache();

    QString outboxPath() const;
    QString cachePath() const;
    // The set-aside name with `suffix` (0 for none, else "-<suffix>").
    QString setAsidePath(int suffix) const;

private:
    QString pathOf(const QString& name) const;
    QString setAsideStem() const;
    void migrateLegacyFiles();
    void write(const QString& path, const QByteArray& bytes);
    void removeLeftovers() const;

    QString m_directory;
    std::optional<FolderLock> m_lock;
    QString m_key;
    QString m_legacyKey;
    bool m_didMigrateLegacyFiles = false;
    TaskEncodingCache m_taskEncodings;
    OutboxEncodingCache m_entryEncodings;
    // The last outbox document, as m_cacheBytes.
    QByteArray m_outboxBytes;
    // The last cache document; its memory is reused by the next save.
    QByteArray m_cacheBytes;
};
