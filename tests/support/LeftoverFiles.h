#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

// Files as a killed write leaves them, for the tests of what an open removes.
namespace LeftoverFiles {

// A partly written file, last changed an hour ago, before the test started (left by a killed process), or just
// now (a write of this process under way). False when it could not be made.
inline bool put(const QString& path, bool fromBeforeThisProcess = true)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("{\"partial") < 0 || !file.flush())
        return false;
    if (!fromBeforeThisProcess)
        return true;
    return file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime);
}

} // namespace LeftoverFiles
