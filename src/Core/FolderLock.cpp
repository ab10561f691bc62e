#include "Core/FolderLock.h"

#include "Core/FileSystemError.h"
#include "Core/PrivateFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>

#include <map>
#include <memory>
#include <utility>

namespace {

struct Entry
{
    std::unique_ptr<QLockFile> file;
    int holders = 0;
};

// Counted by hand under one mutex, so that a lock being released and one being taken for the same folder never
// meet half way (a second QLockFile of this process would find our own lock file and fail).
QMutex& registryMutex()
{
    static QMutex mutex;
    return mutex;
}

std::map<QString, Entry>& registry()
{
    static std::map<QString, Entry> entries;
    return entries;
}

QString keyOf(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

// A takeover of a dead process's lock is guarded by a lock file of its own, named after the lock plus ".rmlock"
// (and so on, when that one was left by a dead process too). A process killed during a takeover leaves it
// behind; once the folder is ours, one from before this process started is such a leftover.
void removeTakeoverLeftovers(const QString& folder)
{
    const QString takeover = QStringLiteral(".rmlock");
    const QDateTime started = PrivateFiles::processStart();
    // Names are matched here rather than by a name filter, which would start a pattern engine for this alone.
    QDirIterator entries(folder, QDir::Files | QDir::NoSymLinks);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        if (!name.startsWith(FolderLock::lockFileName + takeover))
            continue;
        QStringView rest = QStringView(name).sliced(FolderLock::lockFileName.size());
        while (rest.startsWith(takeover))
            rest = rest.sliced(takeover.size());
        if (rest.isEmpty() && entries.fileInfo().lastModified() < started)
            PrivateFiles::remove(entries.filePath());
    }
}

} // namespace

FolderInUseError::FolderInUseError()
    : KovraError(QCoreApplication::translate("FolderLock", "This workspace is open in another Kovra window."))
{}

FolderLock::FolderLock(QString key)
    : m_key(std::move(key))
{}

FolderLock FolderLock::acquire(const QString& folder)
{
    const QString key = keyOf(folder);
    const QMutexLocker locker(&registryMutex());
    auto found = registry().find(key);
    if (found != registry().end()) {
        ++found->second.holders;
        return FolderLock(key);
    }

    auto file = std::make_unique<QLockFile>(QDir(key).filePath(lockFileName));
    // Only a dead holder makes a lock stale, however long a live one keeps it.
    file->setStaleLockTime(0);
    if (!file->tryLock(0)) {
        if (file->error() == QLockFile::LockFailedError)
            throw FolderInUseError();
        throw FileSystemError(FileSystemError::Operation::write, QDir(key).filePath(lockFileName),
                              QCoreApplication::translate("FolderLock", "The lock file cannot be created."));
    }
    QFile::setPermissions(QDir(key).filePath(lockFileName), QFile::ReadOwner | QFile::WriteOwner);
    removeTakeoverLeftovers(key);
    registry().emplace(key, Entry{std::move(file), 1});
    return FolderLock(key);
}

FolderLock::FolderLock(FolderLock&& other) noexcept
    : m_key(std::exchange(other.m_key, QString()))
{}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept
{
    if (this != &other) {
        release();
        m_key = std::exchange(other.m_key, QString());
    }
    return *this;
}

FolderLock::~FolderLock()
{
    release();
}

void FolderLock::release()
{
    if (m_key.isEmpty())
        return;
    const QMutexLocker locker(&registryMutex());
    auto found = registry().find(m_key);
    if (found != registry().end() && --found->second.holders == 0)
        registry().erase(found); // the QLockFile removes its file
    m_key.clear();
}
