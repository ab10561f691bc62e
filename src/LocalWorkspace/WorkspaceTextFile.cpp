/*
 * Keeps a workspace file open under a lease so that texts left in it can be fetched later by their
 * place. A read takes its bytes from the whole document in memory while one is set, else from the
 * copy made when another program asked to change the file, else from the descriptor. The lease
 * callback may run while others read, so the copy and its flag are guarded by a mutex and the
 * document pointer is atomic.
 */
#include "LocalWorkspace/WorkspaceTextFile.h"

#include "Core/FileSystemError.h"
#include "Core/JSONCoding.h"
#include "Core/PrivateFiles.h"
#include "LocalWorkspace/LeaseWatch.h"

#include <QFile>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const WorkspaceTextFile* WorkspaceTextFile::open(const QString& path, const WorkspaceFile::Stamp& stamp)
{
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return nullptr;
    auto* file = new WorkspaceTextFile(path, descriptor);
    // This reference goes to the caller on success; on failure it is given back below.
    file->retain();
    // Leased first, then compared: a change before the lease shows in the file's stamp, none can follow it.
    const bool same = LeaseWatch::hold(descriptor, [file] { file->copyBeforeChange(); }) == LeaseWatch::Outcome::held &&
                      WorkspaceFile::stampOf(descriptor) == stamp;
    if (!same) {
        file->release();
        return nullptr;
    }
    return file;
}

WorkspaceTextFile::WorkspaceTextFile(QString path, int descriptor)
    : m_path(std::move(path))
    , m_descriptor(descriptor)
{}

WorkspaceTextFile::~WorkspaceTextFile()
{
    // The lease goes before the descriptor is closed, since a closed number can be reused at once
    // by another open. Its callback also holds a bare pointer to this object.
    LeaseWatch::drop(m_descriptor);
    ::close(m_descriptor);
}

// The document is not copied: it must stay alive and unchanged until another pointer, or null, is
// set here. Null sends reads back to the copy or the file.
void WorkspaceTextFile::readFrom(const QByteArray* document) const
{
    m_document.store(document, std::memory_order_release);
}

void WorkspaceTextFile::copyBeforeChange() const
{
    struct stat status = {};
    QByteArray copy;
    if (::fstat(m_descriptor, &status) == 0) {
        copy.resize(qsizetype(status.st_size));
        if (!PrivateFiles::readAt(m_descriptor, copy.data(), copy.size(), 0))
            copy.clear();
    }
    if (copy.isEmpty())
        qWarning("The workspace file could not be copied before another program changed it");
    // The file is read before the lock is taken, so readers are not held up by it. The flag is set
    // even when the copy failed: later reads then fail the bounds check against an empty copy
    // instead of reading a file that may have changed.
    const std::lock_guard lock(m_copyMutex);
    m_copy = std::move(copy);
    m_copied = true;
}

bool WorkspaceTextFile::isLeased() const
{
    const std::lock_guard lock(m_copyMutex);
    return !m_copied;
}

// Appends to `stored` and leaves it as it was on failure. In memory the place must fit whole:
// offset 100 with length 20 is refused in 110 bytes.
bool WorkspaceTextFile::readStored(const Utf8Text::Place& place, QByteArray& stored) const
{
    const qint64 length = place.storedLength;
    const auto fromMemory = [&](const QByteArray& bytes) {
        if (place.offset < 0 || place.offset + length > bytes.size())
            return false;
        stored.append(bytes.constData() + place.offset, length);
        return true;
    };
    if (const QByteArray* document = m_document.load(std::memory_order_acquire))
        return fromMemory(*document);
    {
        const std::lock_guard lock(m_copyMutex);
        if (m_copied)
            return fromMemory(m_copy);
    }
    const qsizetype start = stored.size();
    // The bytes are read straight into the grown buffer, which is cut back when the read fails.
    stored.resize(start + length);
    if (!PrivateFiles::readAt(m_descriptor, stored.data() + start, length, place.offset)) {
        stored.resize(start);
        return false;
    }
    return true;
}

// Reports failure with a warning and false, where appendStored throws.
bool WorkspaceTextFile::load(const Utf8Text::Place& place, std::string& text) const
{
    QByteArray stored;
    if (!readStored(place, stored) ||
        !JSONCoding::unescapeWritten(std::string_view(stored.constData(), size_t(stored.size())), text)) {
        qWarning("A task's description could not be read again from the workspace file");
        return false;
    }
    return true;
}

void WorkspaceTextFile::appendStored(const Utf8Text::Place& place, QByteArray& out) const
{
    const qsizetype start = out.size();
    bool read = readStored(place, out);
    // What was read from the document in memory was checked as it was decoded; from the file, it is checked here.
    if (read && !m_document.load(std::memory_order_acquire)) {
        // Kept per thread so that its memory is reused from one text to the next; the unescaped
        // text serves only the comparison.
        thread_local std::string text;
        const std::string_view stored(out.constData() + start, size_t(out.size() - start));
        read = JSONCoding::unescapeWritten(stored, text) && place.matches(text);
    }
    if (!read) {
        // Takes back the bytes already appended, so the caller's output holds no part of a text
        // that failed.
        out.resize(start);
        throw FileSystemError(FileSystemError::Operation::read, m_path,
                              QStringLiteral("A task's description is no longer as it was read"));
    }
}
