#pragma once

#include "Core/KovraError.h"

#include <QString>

// A folder or file that the system refused to create, read or write, with the system's own reason. It carries no
// status: it is no answer of a backend but a fault of this device.
class FileSystemError : public KovraError
{
public:
    enum class Operation { createFolder, read, write };

    FileSystemError(Operation operation, QString path, QString reason);

    Operation operation() const { return m_operation; }
    QString path() const { return m_path; }
    // The system's description ("Is a directory", "No space left on device").
    QString reason() const { return m_reason; }

private:
    Operation m_operation;
    QString m_path;
    QString m_reason;
};
