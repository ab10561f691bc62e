#include "Session/FileOperations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

bool FileOperations::exists(const QString& path) const
{
    return QFileInfo(path).exists() || QFileInfo(path).isSymLink();
}

bool FileOperations::createDirectory(const QString& path)
{
    QDir dir;
    if (dir.exists(path))
        return QFileInfo(path).isDir();
    return dir.mkpath(path) &&
           QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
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
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}
