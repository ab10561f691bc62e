#pragma once

#include "Core/KovraError.h"

#include <QString>

// Keeps other Kovra processes out of a folder whose files this process rewrites whole (the workspace and its
// journal, an account's outbox and cache), so that no process overwrites another's changes unseen.
//
// One lock file per folder and process: the first holder in this process takes it without waiting, later
// holders in this process share it, and it is released when the last of them goes. A lock left by a process
// that no longer runs is taken over. Safe to use from any thread.
class FolderLock
{
public:
    static inline const QString lockFileName = QStringLiteral("kovra.lock");

    // Takes or shares the lock of `folder`, which must exist. FolderInUseError when another process holds it;
    // FileSystemError when the lock file cannot be made.
    static FolderLock acquire(const QString& folder);

    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    ~FolderLock();

private:
    explicit FolderLock(QString key);
    void release();

    // The folder's canonical path; empty once moved from.
    QString m_key;
};

// Another process has the folder open.
class FolderInUseError : public KovraError
{
public:
    FolderInUseError();
};
