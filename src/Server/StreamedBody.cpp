/*
 * Presents byte arrays and files, joined in the order they were appended, as one readable device,
 * so that a large body need not be held in memory. Each append fixes its piece's size and adds it
 * to the total that bounds seeking. Reads walk the pieces from the current position and check each
 * file against the state noted when it was appended. The first mismatch or read error is kept and
 * ends all further reading.
 */
#include "Server/StreamedBody.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

StreamedBody::StreamedBody(QObject* parent)
    : QIODevice(parent)
{}

StreamedBody::~StreamedBody() = default;

void StreamedBody::appendBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    Piece piece;
    piece.bytes = bytes;
    piece.size = bytes.size();
    m_size += piece.size;
    m_pieces.push_back(std::move(piece));
}

// Throws before the piece list or the total size is touched, so a failed append leaves the body as
// it was.
void StreamedBody::appendFile(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw FileSystemError(FileSystemError::Operation::read, path, file->errorString());
    struct stat status = {};
    if (::fstat(file->handle(), &status) != 0)
        throw FileSystemError(FileSystemError::Operation::read, path, QString::fromLocal8Bit(std::strerror(errno)));
    Piece piece;
    piece.size = qint64(status.st_size);
    piece.modifiedSeconds = qint64(status.st_mtim.tv_sec);
    piece.modifiedNanoseconds = qint64(status.st_mtim.tv_nsec);
    piece.file = std::move(file);
    m_size += piece.size;
    m_pieces.push_back(std::move(piece));
}

// Compares through the open handle, not the path; the modification time also reveals a rewrite
// that kept the size.
bool StreamedBody::isUnchanged(const Piece& piece)
{
    struct stat status = {};
    return ::fstat(piece.file->handle(), &status) == 0 && qint64(status.st_size) == piece.size &&
           qint64(status.st_mtim.tv_sec) == piece.modifiedSeconds &&
           qint64(status.st_mtim.tv_nsec) == piece.modifiedNanoseconds;
}

// The end position itself is allowed. A stored failure survives seeking, so rewinding does not
// make the body readable again.
bool StreamedBody::seek(qint64 position)
{
    if (position < 0 || position > m_size || !QIODevice::seek(position))
        return false;
    m_position = position;
    return true;
}

// With 10 bytes in memory before a 100-byte file, position 4 and maxSize 50, it copies 6 bytes,
// then 44 from the file's start.
qint64 StreamedBody::readData(char* data, qint64 maxSize)
{
    if (m_failure)
        return -1;
    qint64 done = 0;
    qint64 start = 0;
    for (Piece& piece : m_pieces) {
        const qint64 end = start + piece.size;
        if (done == maxSize)
            break;
        // Also passes over empty files, whose end equals their start.
        if (m_position >= end) {
            start = end;
            continue;
        }
        const qint64 offset = m_position - start;
        const qint64 wanted = std::min(maxSize - done, piece.size - offset);
        if (piece.file) {
            const qint64 got = piece.file->seek(offset) ? piece.file->read(data + done, wanted) : -1;
            // Checked after each read: a file still being written (a download, a recording) would otherwise go out
            // cut at the size it had when the request was made, or mixing old and new bytes, and be taken.
            QString reason;
            if (got < 0)
                reason = piece.file->errorString();
            else if (got != wanted)
                reason = tr("The file became shorter.");
            else if (!isUnchanged(piece))
                reason = tr("The file changed while it was being sent.");
            if (!reason.isEmpty()) {
                m_failure = FileSystemError(FileSystemError::Operation::read, piece.file->fileName(), reason);
                setErrorString(m_failure->message());
                return -1;
            }
        } else {
            std::memcpy(data + done, piece.bytes.constData() + offset, size_t(wanted));
        }
        done += wanted;
        m_position += wanted;
        start = end;
    }
    return done;
}
