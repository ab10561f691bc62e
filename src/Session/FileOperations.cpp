/*
 * Does file and folder steps through Qt and one direct mkdir call, reporting success or failure by
 * return value.
 */
#include "Session/FileOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

bool FileOperations::exists(const QString& path) const
{
    // QFileInfo follows links, so a link whose target is gone needs the second test to count as
    // taken.
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

bool FileOperations::createDirectory(const QString& path)
{
    QDir dir;
    // A taken path counts as success only for a folder, whose permissions stay as they are.
    if (dir.exists(path))
        return QFileInfo(path).isDir();
    return dir.mkpath(path) &&
           QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

FileOperations::Creation FileOperations::createNewDirectory(const QString& path)
{
    // mkdir itself, since only its error tells a taken name from a refusal.
    if (::mkdir(QFile::encodeName(path).constData(), S_IRWXU) == 0)
        return Creation::created;
    return errno == EEXIST ? Creation::alreadyExists : Creation::failed;
}

bool FileOperations::moveItem(const QString& from, const QString& to)
{
    if (exists(to))
        return false;
    return QDir().rename(from, to);
}

bool FileOperations::removeItem(const QString& path)
{
    const QFileInfo info(path);
    // A link to a folder is removed as a link; recursing would delete the contents of its target.
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

bool FileOperations::isEmptyDirectory(const QString& path) const
{
    const QDir dir(path);
    // An unreadable folder would list no entries and look empty.
    return dir.exists() && dir.isReadable() &&
           dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}
