#pragma once

#include "Backend/TaskBackend.h"
#include "Model/ServerModels.h"
#include "Model/VikunjaModels.h"

#include <QCoroTask>
#include <QStringList>

#include <memory>
#include <optional>

class SerialExecutor;

// Checks picked files for upload, off the UI thread, one after another in the order given. The files are not read
// here: each goes to the backend by its path and is read as it is sent.
namespace TaskAttachmentLoader {

// The largest file an upload may carry.
struct SizeLimit
{
    qint64 bytes = 0;
    // The server's own "max_file_size" rather than Kovra's.
    bool fromServer = false;
};

// The server's limit when it states a readable one, otherwise the one downloads keep to.
SizeLimit limitFor(WorkspaceMode mode, const std::optional<InstanceInfo>& server);

struct Result
{
    QList<TaskUploadFile> files;
    // The first failure, naming the file; nothing is checked after it.
    std::optional<QString> error;
};

// Checks on the calling thread: for the executor's job and for tests.
Result read(const QStringList& paths, SizeLimit limit);
// The MIME type by extension; "application/octet-stream" when none is known.
QString mimeType(const QString& fileName);

// Never fails: whatever goes wrong becomes the result's error.
QCoro::Task<Result> files(QStringList paths, SizeLimit limit, std::shared_ptr<SerialExecutor> executor);

} // namespace TaskAttachmentLoader
