#pragma once

#include "Model/VikunjaModels.h"

#include <QCoroTask>
#include <QStringList>

#include <memory>
#include <optional>

class SerialExecutor;

// Reads picked files for upload, off the UI thread, one after another in the order given.
namespace TaskAttachmentLoader {

struct Result
{
    QList<TaskUploadFile> files;
    // The first failure, naming the file; nothing is read after it.
    std::optional<QString> error;
};

// Reads on the calling thread: for the executor's job and for tests.
Result read(const QStringList& paths);
// The MIME type by extension; "application/octet-stream" when none is known.
QString mimeType(const QString& fileName);

QCoro::Task<Result> files(QStringList paths, std::shared_ptr<SerialExecutor> executor);

} // namespace TaskAttachmentLoader
