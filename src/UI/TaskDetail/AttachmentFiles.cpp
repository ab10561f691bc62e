#include "UI/TaskDetail/AttachmentFiles.h"

#include "Core/FileSystemError.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool isOrInherits(const QMimeType& type, const char* name)
{
    return type.inherits(QString::fromLatin1(name));
}

} // namespace

QString AttachmentFiles::typeName(const QString& path)
{
    return QMimeDatabase().mimeTypeForFile(path).name();
}

AttachmentFiles::Route AttachmentFiles::routeFor(const QString& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    if (isOrInherits(type, "text/plain"))
        return Route::text;
    if (isOrInherits(type, "application/x-executable") || isOrInherits(type, "application/x-sharedlib") ||
        isOrInherits(type, "application/x-ms-dos-executable") || isOrInherits(type, "application/x-msi"))
        return Route::program;
    QImageReader reader(path);
    if (reader.canRead())
        return Route::image;
    return Route::desktop;
}

QString AttachmentFiles::sanitizedName(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        if (c == QLatin1Char('/'))
            out.append(QLatin1Char('_'));
        else if (c.category() != QChar::Other_Control)
            out.append(c);
    }
    if (out.isEmpty() || out == QLatin1String(".") || out == QLatin1String(".."))
        return QStringLiteral("attachment");
    return out;
}

void AttachmentFiles::move(const QString& source, const QString& target)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(target);
    if (std::rename(from.constData(), to.constData()) == 0)
        return;
    const int error = errno;
    if (error != EXDEV)
        throw FileSystemError(FileSystemError::Operation::write, target, QString::fromLocal8Bit(std::strerror(error)));

    // Another file system: a complete copy beside the target, renamed over it, then the source goes.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw FileSystemError(FileSystemError::Operation::read, source, in.errorString());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw FileSystemError(FileSystemError::Operation::write, target, out.errorString());
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw FileSystemError(FileSystemError::Operation::read, source, in.errorString());
        if (out.write(chunk) != chunk.size())
            throw FileSystemError(FileSystemError::Operation::write, target, out.errorString());
    }
    if (!out.commit())
        throw FileSystemError(FileSystemError::Operation::write, target, out.errorString());
    QFile::remove(source);
}
