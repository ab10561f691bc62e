#include "Session/TaskAttachmentFileCache.h"

#include "Core/FileSystemError.h"
#include "Core/PrivateFiles.h"
#include "Core/SerialExecutor.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

namespace {

// The longest name most file systems take is 255 bytes; the atomic write first writes a temporary file named
// after the target with ".XXXXXX" added, which must fit as well.
constexpr qsizetype kMaxNameBytes = 255 - 7;

SerialExecutor& executor()
{
    // Never destroyed: a job may still be queued when the program ends, and the cache is only a cache.
    static SerialExecutor* const shared = new SerialExecutor;
    return *shared;
}

qsizetype encodedSize(const QString& text)
{
    return QFile::encodeName(text).size();
}

// Drops characters from the end until the text fits, never splitting a surrogate pair.
QString shortenedTo(QString text, qsizetype maxBytes)
{
    while (!text.isEmpty() && encodedSize(text) > maxBytes) {
        text.chop(1);
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

void writeFile(const QString& folder, const QString& file, const QByteArray& data)
{
    PrivateFiles::createFolder(TaskAttachmentFileCache::root());
    PrivateFiles::createFolder(folder);
    PrivateFiles::writeAtomically(file, data);
}

} // namespace

QString TaskAttachmentFileCache::root()
{
    static const QString path = [] {
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("KovraAttachments"));
    }();
    return path;
}

QString TaskAttachmentFileCache::storedFileName(qint64 attachmentID, const QString& fileName)
{
    QString name = fileName;
    for (QChar& c : name) {
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    if (name.isEmpty())
        name = QStringLiteral("attachment");

    const QString prefix = QString::number(attachmentID) + QLatin1Char('-');
    const qsizetype room = kMaxNameBytes - encodedSize(prefix);
    if (encodedSize(name) > room) {
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot > 0 ? name.mid(dot) : QString();
        // An extension that leaves no room for the name itself is cut like the rest.
        if (!extension.isEmpty() && encodedSize(extension) < room)
            name = shortenedTo(name.left(dot), room - encodedSize(extension)) + extension;
        else
            name = shortenedTo(name, room);
    }
    return prefix + name;
}

QCoro::Task<QString> TaskAttachmentFileCache::write(QByteArray data, qint64 taskID, qint64 attachmentID,
                                                    QString fileName)
{
    if (root().isEmpty())
        throw FileSystemError(FileSystemError::Operation::createFolder, QStringLiteral("KovraAttachments"),
                              QStringLiteral("No cache folder is known for this user."));
    const QString folder = QDir(root()).filePath(QString::number(taskID));
    const QString file = QDir(folder).filePath(storedFileName(attachmentID, fileName));
    auto work = [folder, file, data = std::move(data)] {
        writeFile(folder, file, data);
        return file;
    };
    co_return co_await executor().run(std::move(work));
}

QCoro::Task<void> TaskAttachmentFileCache::removeAll()
{
    const QString folder = root();
    if (folder.isEmpty())
        co_return;
    auto work = [folder] {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::path(folder.toStdU16String()), ignored);
    };
    co_await executor().run(std::move(work));
}
