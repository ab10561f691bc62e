#include "Core/PrivateFiles.h"

#include "Core/FileSystemError.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path nativePath(const QString& path)
{
    return fs::path(path.toStdU16String());
}

QString reasonOf(const std::error_code& error)
{
    return QString::fromLocal8Bit(error.message());
}

constexpr QFile::Permissions kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;

constexpr fs::perms kOthersAccess = fs::perms::group_all | fs::perms::others_all;

// QSaveFile's temporary file is the target's name with QTemporaryFile's template ".XXXXXX" added, the six
// places filled with ASCII letters.
constexpr qsizetype kTemporarySuffixLength = 7;

bool isTemporarySuffix(QStringView suffix)
{
    if (suffix.size() != kTemporarySuffixLength || suffix.front() != u'.')
        return false;
    for (const QChar c : suffix.sliced(1)) {
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')))
            return false;
    }
    return true;
}

// Taken when the program is loaded, before main().
const qint64 kProcessStartMSecs = QDateTime::currentMSecsSinceEpoch();

} // namespace

PrivateFiles::Presence PrivateFiles::presence(const QString& path)
{
    std::error_code error;
    const fs::file_status status = fs::symlink_status(nativePath(path), error);
    if (status.type() == fs::file_type::not_found)
        return Presence::missing;
    if (error || status.type() == fs::file_type::none)
        return Presence::unknown;
    return Presence::present;
}

void PrivateFiles::createFolder(const QString& path)
{
    const fs::path folder = nativePath(path).lexically_normal();
    // "a/b/" normalises to "a/b/" with an empty last part; the folder is its parent then.
    const fs::path leaf = folder.has_filename() ? folder : folder.parent_path();
    std::error_code error;
    if (fs::is_directory(leaf, error)) {
        // One made by an earlier version, or by hand: ours all the same.
        restrictToOwner(path);
        return;
    }
    if (leaf.has_parent_path()) {
        fs::create_directories(leaf.parent_path(), error);
        if (error)
            throw FileSystemError(FileSystemError::Operation::createFolder, path, reasonOf(error));
    }
    const bool created = fs::create_directory(leaf, error);
    if (error)
        throw FileSystemError(FileSystemError::Operation::createFolder, path, reasonOf(error));
    if (created) {
        fs::permissions(leaf, fs::perms::owner_all, fs::perm_options::replace, error);
        if (error)
            throw FileSystemError(FileSystemError::Operation::createFolder, path, reasonOf(error));
    }
}

bool PrivateFiles::restrictToOwner(const QString& path)
{
    std::error_code error;
    const fs::file_status status = fs::status(nativePath(path), error);
    if (error)
        return status.type() == fs::file_type::not_found;
    if ((status.permissions() & kOthersAccess) == fs::perms::none)
        return true;
    fs::permissions(nativePath(path), kOthersAccess, fs::perm_options::remove, error);
    return !error;
}

namespace {

// Opens the temporary file of `file`, private. Unbuffered: a buffered QSaveFile flushes inside commit() and ignores a
// failure there (a full disk), then renames the cut-short file over the good one. Unbuffered, write() itself
// reports it.
void openPrivately(QSaveFile& file, const QString& path)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw FileSystemError(FileSystemError::Operation::write, path, file.errorString());
    // QSaveFile creates 0644 under the usual umask and otherwise keeps the old file's mode.
    if (!file.setPermissions(kPrivateFile)) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileSystemError(FileSystemError::Operation::write, path, reason);
    }
}

} // namespace

void PrivateFiles::writeAtomically(const QString& path, const QByteArray& bytes)
{
    writeAtomically(path, QList<QByteArrayView>{bytes});
}

void PrivateFiles::writeAtomically(const QString& path, const QList<QByteArrayView>& pieces)
{
    QSaveFile file(path);
    openPrivately(file, path);
    for (const QByteArrayView piece : pieces) {
        if (file.write(piece.data(), piece.size()) != piece.size()) {
            const QString reason = file.errorString();
            file.cancelWriting();
            throw FileSystemError(FileSystemError::Operation::write, path, reason);
        }
    }
    if (!file.commit())
        throw FileSystemError(FileSystemError::Operation::write, path, file.errorString());
}

qint64 PrivateFiles::copyAtomically(const QString& source, const QString& path)
{
    QFile input(source);
    if (!input.open(QIODevice::ReadOnly))
        throw FileSystemError(FileSystemError::Operation::read, source, input.errorString());
    QSaveFile file(path);
    openPrivately(file, path);
    const auto fail = [&file](FileSystemError error) {
        file.cancelWriting();
        throw error;
    };
    // A piece at a time: the file may be far larger than what memory should hold.
    QByteArray piece(qsizetype(1) << 20, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const qint64 got = input.read(piece.data(), piece.size());
        if (got < 0)
            fail(FileSystemError(FileSystemError::Operation::read, source, input.errorString()));
        if (got == 0)
            break;
        if (file.write(piece.constData(), got) != got)
            fail(FileSystemError(FileSystemError::Operation::write, path, file.errorString()));
        copied += got;
    }
    if (!file.commit())
        throw FileSystemError(FileSystemError::Operation::write, path, file.errorString());
    return copied;
}

QByteArray PrivateFiles::read(const QString& path, qsizetype spareRoom)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(FileSystemError::Operation::read, path, file.errorString());
    QByteArray bytes;
    const qint64 expected = file.size();
    if (spareRoom > 0 && expected > 0 && expected < std::numeric_limits<qsizetype>::max() / 2) {
        bytes.reserve(qsizetype(expected) + spareRoom);
        bytes.resize(qsizetype(expected));
        const qint64 got = file.read(bytes.data(), expected);
        bytes.resize(qsizetype(std::max<qint64>(got, 0)));
    }
    // The rest (all of it when the size was not known): a file that grew while it was read is read to its end.
    if (file.error() == QFileDevice::NoError) {
        if (bytes.isEmpty())
            bytes = file.readAll();
        else if (const QByteArray rest = file.readAll(); !rest.isEmpty())
            bytes.append(rest);
    }
    if (file.error() != QFileDevice::NoError)
        throw FileSystemError(FileSystemError::Operation::read, path, file.errorString());
    return bytes;
}

bool PrivateFiles::readAt(int descriptor, char* into, qint64 length, qint64 offset)
{
    while (length > 0) {
        const ssize_t got = ::pread(descriptor, into, size_t(length), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        length -= got;
        offset += got;
    }
    return true;
}

bool PrivateFiles::remove(const QString& path)
{
    std::error_code error;
    fs::remove(nativePath(path), error);
    return !error;
}

bool PrivateFiles::moveWithoutReplacing(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // A file system without the flag: a hard link fails on an existing name just the same.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    ::unlink(source.constData());
    return true;
}

QString PrivateFiles::numberedName(const QString& stem, int number, const QString& extension)
{
    return number == 0 ? stem + extension : stem + u'-' + QString::number(number) + extension;
}

QString PrivateFiles::setAsideStamp(const QDateTime& instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")).replace(u':', u'-');
}

std::optional<QString> PrivateFiles::setAside(const QString& path, const QString& stem, const QString& extension)
{
    const QDir folder = QFileInfo(path).dir();
    for (int number = 0; number < kSetAsideNames; ++number) {
        const QString target = folder.filePath(numberedName(stem, number, extension));
        if (presence(target) != Presence::missing)
            continue;
        // Taken meanwhile: the move refuses, and the file stays.
        if (moveWithoutReplacing(path, target))
            return target;
        return std::nullopt;
    }
    return std::nullopt;
}

QDateTime PrivateFiles::processStart()
{
    return QDateTime::fromMSecsSinceEpoch(kProcessStartMSecs, Qt::UTC);
}

void PrivateFiles::removeLeftoverTemporaries(const QString& folder,
                                             const std::function<bool(QStringView name)>& isOurFile,
                                             const QDateTime& changedBefore)
{
    // Regular files only: a folder or a link of that name is nothing a write left.
    QDirIterator entries(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    while (entries.hasNext()) {
        entries.next();
        const QString name = entries.fileName();
        if (name.size() <= kTemporarySuffixLength)
            continue;
        const QStringView view(name);
        if (!isTemporarySuffix(view.last(kTemporarySuffixLength)) ||
            !isOurFile(view.first(name.size() - kTemporarySuffixLength)))
            continue;
        // A write of this process may be under way (or of another process, if the caller holds no lock).
        const QFileInfo info = entries.fileInfo();
        if (!info.isFile() || info.lastModified() >= changedBefore)
            continue;
        remove(entries.filePath());
    }
}
