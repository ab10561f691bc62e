#pragma once

#include "Core/FileSystemError.h"

#include <QByteArray>
#include <QFile>
#include <QIODevice>

#include <memory>
#include <optional>
#include <vector>

// A request body made of bytes in memory and of files read piece by piece as it goes out, so that a large file is
// never held whole. Random access: the network stack can rewind it (a redirect) and knows its size up front.
class StreamedBody : public QIODevice
{
    Q_OBJECT
public:
    explicit StreamedBody(QObject* parent = nullptr);
    ~StreamedBody() override;

    // Before open() only.
    void appendBytes(const QByteArray& bytes);
    // Opens the file now and takes its present size and modification time; throws FileSystemError (reading) naming
    // it when it can't.
    void appendFile(const QString& path);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 position) override;

    // The file that could not be read as it was when appended (it shrank, grew, was changed or failed meanwhile):
    // the body was cut short before its end, so that the server takes none of it, and the exchange's outcome is this,
    // not the server's.
    std::optional<FileSystemError> failure() const { return m_failure; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    struct Piece
    {
        QByteArray bytes;
        std::unique_ptr<QFile> file;
        qint64 size = 0;
        // The file's modification time when appended.
        qint64 modifiedSeconds = 0;
        qint64 modifiedNanoseconds = 0;
    };

    // Whether the piece's file is still as long and as last modified as when it was appended.
    static bool isUnchanged(const Piece& piece);

    std::vector<Piece> m_pieces;
    qint64 m_size = 0;
    qint64 m_position = 0;
    std::optional<FileSystemError> m_failure;
};
