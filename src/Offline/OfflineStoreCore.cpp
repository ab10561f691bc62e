#include "Offline/OfflineStoreCore.h"

#include "Core/FolderLock.h"
#include "Core/PrivateFiles.h"
#include "Offline/OfflineStoreError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>

namespace {

constexpr qsizetype kLegacyKeyLength = 80;

QString accountText(const QUrl& serverURL, const QString& username)
{
    return (serverURL.toString(QUrl::FullyEncoded) + u'|' + username).toLower();
}

} // namespace

OfflineStoreCore::OfflineStoreCore(QString directory, const QUrl& serverURL, const QString& username)
    : m_directory(std::move(directory))
    , m_key(key(serverURL, username))
    , m_legacyKey(legacyKey(serverURL, username))
{}

QString OfflineStoreCore::key(const QUrl& serverURL, const QString& username)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(accountText(serverURL, username).toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString OfflineStoreCore::legacyKey(const QUrl& serverURL, const QString& username)
{
    const QString text = accountText(serverURL, username);
    QString out;
    qsizetype characters = 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (characters < kLegacyKeyLength) {
        const qsizetype end = finder.toNextBoundary();
        if (end < 0 || end <= start)
            break;
        const QStringView character = QStringView(text).mid(start, end - start);
        // A character is a letter or a number by its first code point; its marks go with it.
        const char32_t first = character.toUcs4().value(0);
        if (QChar::isLetterOrNumber(first))
            out += character;
        else
            out += u'-';
        ++characters;
        start = end;
    }
    return out;
}

QString OfflineStoreCore::pathOf(const QString& name) const
{
    return QDir(m_directory).filePath(name);
}

QString OfflineStoreCore::outboxPath() const
{
    return pathOf(QStringLiteral("outbox-") + m_key + QStringLiteral(".json"));
}

QString OfflineStoreCore::cachePath() const
{
    return pathOf(QStringLiteral("cache-") + m_key + QStringLiteral(".json"));
}

QString OfflineStoreCore::setAsideStem() const
{
    return QStringLiteral("outbox-") + m_key + QStringLiteral(".unreadable");
}

QString OfflineStoreCore::setAsidePath(int suffix) const
{
    return pathOf(PrivateFiles::numberedName(setAsideStem(), suffix, QStringLiteral(".json")));
}

void OfflineStoreCore::migrateLegacyFiles()
{
    // Once per store, whatever happens.
    if (m_didMigrateLegacyFiles)
        return;
    m_didMigrateLegacyFiles = true;
    if (m_legacyKey == m_key)
        return;
    // Never over a current file: the move refuses a taken name, and a refused or failed move leaves the legacy
    // file where it is.
    const QString prefixes[] = {QStringLiteral("outbox-"), QStringLiteral("cache-")};
    for (const QString& prefix : prefixes) {
        const QString legacy = pathOf(prefix + m_legacyKey + QStringLiteral(".json"));
        if (PrivateFiles::presence(legacy) == PrivateFiles::Presence::missing)
            continue;
        PrivateFiles::moveWithoutReplacing(legacy, pathOf(prefix + m_key + QStringLiteral(".json")));
    }
}

OutboxFile OfflineStoreCore::loadOutbox()
{
    migrateLegacyFiles();
    const QString path = outboxPath();
    if (PrivateFiles::presence(path) == PrivateFiles::Presence::missing)
        return OutboxFile{};
    try {
        return JSONCoding::decode<OutboxFile>(PrivateFiles::read(path));
    } catch (const KovraError&) {
        // Why it failed does not matter: it is set aside either way.
    }
    // When every name is taken, or the move fails, the file stays.
    if (PrivateFiles::setAside(path, setAsideStem(), QStringLiteral(".json")))
        throw OfflineStoreError(OfflineStoreError::Kind::unreadableOutbox);
    throw OfflineStoreError(OfflineStoreError::Kind::unreadableOutboxNotSetAside);
}

void OfflineStoreCore::claim()
{
    if (m_lock)
        return;
    PrivateFiles::createFolder(m_directory);
    // Another window of the same account would overwrite these files unseen, and send their outbox a second time.
    try {
        m_lock.emplace(FolderLock::acquire(m_directory));
    } catch (const FolderInUseError&) {
        throw OfflineStoreError(OfflineStoreError::Kind::openElsewhere);
    }
    // Under the lock: what writes of this account's files killed before this process started left.
    removeLeftovers();
}

void OfflineStoreCore::write(const QString& path, const QByteArray& bytes)
{
    claim();
    PrivateFiles::writeAtomically(path, bytes);
}

void OfflineStoreCore::removeLeftovers() const
{
    const QString outbox = QFileInfo(outboxPath()).fileName();
    const QString cache = QFileInfo(cachePath()).fileName();
    PrivateFiles::removeLeftoverTemporaries(
        m_directory, [&](QStringView name) { return name == outbox || name == cache; }, PrivateFiles::processStart());
}

void OfflineStoreCore::saveOutbox(OutboxFile outbox)
{
    encodeOutbox(outbox, m_entryEncodings, m_outboxBytes);
    // A replay removes the entry it sent while this save runs: as long as the entries are shared with its outbox,
    // that removal copies all the others. The write takes far longer than the encoding.
    outbox = OutboxFile{};
    write(outboxPath(), m_outboxBytes);
}

std::optional<CachedWorkspace> OfflineStoreCore::loadCache()
{
    migrateLegacyFiles();
    const QString path = cachePath();
    if (PrivateFiles::presence(path) == PrivateFiles::Presence::missing)
        return std::nullopt;
    try {
        return JSONCoding::decode<CachedWorkspace>(PrivateFiles::read(path));
    } catch (const KovraError&) {
        return std::nullopt;
    }
}

void OfflineStoreCore::saveCache(const CachedWorkspace& workspace)
{
    encodeCachedWorkspace(workspace, m_taskEncodings, m_cacheBytes);
    write(cachePath(), m_cacheBytes);
}

void OfflineStoreCore::discard()
{
    PrivateFiles::remove(outboxPath());
    PrivateFiles::remove(cachePath());
    PrivateFiles::remove(pathOf(QStringLiteral("outbox-") + m_legacyKey + QStringLiteral(".json")));
    PrivateFiles::remove(pathOf(QStringLiteral("cache-") + m_legacyKey + QStringLiteral(".json")));
}

void OfflineStoreCore::discardCache()
{
    PrivateFiles::remove(cachePath());
}
