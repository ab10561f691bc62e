#include "Server/StreamedBody.h"

#include <algorithm>
#include <cstring>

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

void StreamedBody::appendFile(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly))
        throw FileSystemError(FileSystemError::Operation::read, path, file->errorString());
    Piece piece;
    piece.size = file->size();
    piece.file = std::move(file);
    m_size += piece.size;
    m_pieces.push_back(std::move(piece));
}

bool StreamedBody::seek(qint64 position)
{
    if (position < 0 || position > m_size || !QIODevice::seek(position))
        return false;
    m_position = position;
    return true;
}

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
        if (m_position >= end) {
            start = end;
            continue;
        }
        const qint64 offset = m_position - start;
        const qint64 wanted = std::min(maxSize - done, piece.size - offset);
        if (piece.file) {
            const qint64 got = piece.file->seek(offset) ? piece.file->read(data + done, wanted) : -1;
            if (got != wanted) {
                const QString reason = got < 0 ? piece.file->errorString() : tr("The file became shorter.");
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
