/*
 * Sorts a downloaded file into a route by its MIME type, makes an offered file name usable, and
 * moves a file into place. routeFor asks a fixed series of questions (text, program, picture,
 * document) and the first match decides, so their order is part of the result. Whatever matches
 * none is kept back. move tries a plain rename and falls back to copying only when source and
 * target lie on different file systems; its failures leave as FileSystemError.
 */
#include "UI/TaskDetail/AttachmentFiles.h"

#include "Core/FileSystemError.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

bool isOrInherits(const QMimeType& type, const char* name)
{
    return type.inherits(QString::fromLatin1(name));
}

bool isExecutable(const QMimeType& type)
{
    return isOrInherits(type, "application/x-executable") || isOrInherits(type, "application/x-sharedlib") ||
           isOrInherits(type, "application/x-ms-dos-executable") || isOrInherits(type, "application/x-msi");
}

// Named exactly, not by what they inherit: a Java archive, an Android or Debian package and an office document are
// all zip or ar archives underneath.
bool isNamedDocument(const QString& name)
{
    static const QSet<QString> documents = {
        QStringLiteral("application/pdf"),
        QStringLiteral("application/rtf"),
        QStringLiteral("application/msword"),
        QStringLiteral("application/vnd.ms-excel"),
        QStringLiteral("application/vnd.ms-powerpoint"),
        QStringLiteral("application/zip"),
        QStringLiteral("application/x-tar"),
        QStringLiteral("application/gzip"),
        QStringLiteral("application/x-compressed-tar"),
        QStringLiteral("application/x-bzip"),
        QStringLiteral("application/x-bzip2"),
        QStringLiteral("application/x-bzip-compressed-tar"),
        QStringLiteral("application/x-bzip2-compressed-tar"),
        QStringLiteral("application/x-xz"),
        QStringLiteral("application/x-xz-compressed-tar"),
        QStringLiteral("application/zstd"),
        QStringLiteral("application/x-zstd-compressed-tar"),
        QStringLiteral("application/x-7z-compressed"),
        QStringLiteral("application/vnd.rar"),
    };
    // Prefixes matched against the start of the name, so image/png and each OpenDocument format
    // need no entry of their own.
    static const QStringList families = {
        QStringLiteral("text/"),
        QStringLiteral("image/"),
        QStringLiteral("audio/"),
        QStringLiteral("video/"),
        QStringLiteral("application/vnd.oasis.opendocument."),
        QStringLiteral("application/vnd.openxmlformats-officedocument."),
    };
    return documents.contains(name) ||
           std::any_of(families.begin(), families.end(), [&](const QString& f) { return name.startsWith(f); });
}

// Text, PDF, images, sound, video, office documents and archives: what the desktop may open for us.
bool isDocument(const QMimeType& type)
{
    if (isNamedDocument(type.name()))
        return true;
    // The database may report a type under one name and list another as its alias, so the same
    // test runs on the aliases too.
    const QStringList aliases = type.aliases();
    return std::any_of(aliases.begin(), aliases.end(), isNamedDocument);
}

} // namespace

QString AttachmentFiles::typeName(const QString& path)
{
    return QMimeDatabase().mimeTypeForFile(path).name();
}

AttachmentFiles::Route AttachmentFiles::routeFor(const QString& path)
{
    const QMimeDatabase types;
    const QMimeType type = types.mimeTypeForFile(path);
    // Comes before the program test: a shell script inherits both text/plain and an executable
    // type, and showing it as text never runs it.
    if (isOrInherits(type, "text/plain"))
        return Route::text;
    // A program under a document's name is still a program.
    if (isExecutable(type) || isExecutable(types.mimeTypeForFile(path, QMimeDatabase::MatchContent)))
        return Route::keptBack;
    // Only a picture: the reader also claims gzip data, as a compressed drawing.
    QImageReader reader(path);
    if (type.name().startsWith(QLatin1String("image/")) && reader.canRead())
        return Route::image;
    // A picture the reader can't decode still has an image/ name, so it goes to the desktop rather
    // than being kept back.
    return isDocument(type) ? Route::desktop : Route::keptBack;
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
    // Tested after the filter, since dropping control characters can itself leave an empty name or
    // "..". For example "a/b" plus a newline gives "a_b", while a lone newline gives "attachment".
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
    // Saved at once, because later library calls may overwrite errno.
    const int error = errno;
    if (error != EXDEV)
        throw FileSystemError(FileSystemError::Operation::write, target, QString::fromLocal8Bit(std::strerror(error)));

    // Another file system: a complete copy beside the target, renamed over it, then the source goes.
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw FileSystemError(FileSystemError::Operation::read, source, in.errorString());
    // Writes go to a temporary file until commit, so a throw on the way leaves an existing target
    // untouched.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw FileSystemError(FileSystemError::Operation::write, target, out.errorString());
    while (!in.atEnd()) {
        // Up to 1 MiB per read, so a 2.5 MiB file normally comes in chunks of 1, 1 and 0.5 MiB and
        // memory use stays bounded.
        const QByteArray chunk = in.read(1 << 20);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
            throw FileSystemError(FileSystemError::Operation::read, source, in.errorString());
        if (out.write(chunk) != chunk.size())
            throw FileSystemError(FileSystemError::Operation::write, target, out.errorString());
    }
    if (!out.commit())
        throw FileSystemError(FileSystemError::Operation::write, target, out.errorString());
    // Last, after commit has put the whole copy in place; any earlier, a failed write would lose
    // the only copy.
    QFile::remove(source);
}
