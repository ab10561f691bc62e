/*
 * Decides whether a batch of picked files may be uploaded and turns it into upload entries that
 * carry a path with empty contents. limitFor picks the size limit, files hands a ReadJob to the
 * executor and awaits it, and the job calls read, which puts the paths through refusalOf until one
 * is refused. The caller gets either the whole batch or one error sentence, because exceptions
 * from a check and from the job itself both end in failureText.
 */
#include "UI/TaskEditor/TaskAttachmentLoader.h"

#include "Core/LocalizedText.h"
#include "Core/SerialExecutor.h"
#include "Session/AppSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <new>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("TaskAttachmentLoader", text);
}

QString nameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Whatever a check threw, said of the file it was checking.
QString failureText(const QString& name, const std::exception_ptr& failure)
{
    // The pointer must not be null. Both callers pass what std::current_exception gave them inside
    // a handler.
    try {
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        return tr("“%1” couldn’t be read because there isn’t enough memory.").arg(name);
    } catch (...) {
    }
    return tr("“%1” couldn’t be read.").arg(name);
}

// A named job: g++ 12 mishandles a temporary closure inside co_await when the awaited call throws.
struct ReadJob
{
    QStringList paths;
    TaskAttachmentLoader::SizeLimit limit;
    TaskAttachmentLoader::Result operator()() const { return TaskAttachmentLoader::read(paths, limit); }
};

// The reason the file can't go, or none.
std::optional<QString> refusalOf(const QString& path, TaskAttachmentLoader::SizeLimit limit)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!info.exists())
        return tr("“%1” couldn’t be read because there is no such file.").arg(name);
    // A folder, a pipe or a device: a pipe or a device would never end.
    if (!info.isFile())
        return tr("“%1” couldn’t be read because it isn’t a regular file.").arg(name);
    // The limit itself is allowed: with a limit of 1000 bytes a file of 1000 passes and one of
    // 1001 is refused.
    if (info.size() > limit.bytes) {
        const QString text = limit.fromServer ? tr("“%1” is %2, larger than the %3 this server accepts.")
                                              : tr("“%1” is %2, larger than the %3 Kovra will upload at once.");
        // One call with three arguments fills the places in a single pass, so a file name that
        // contains "%2" is not expanded in its turn.
        return text.arg(name, LocalizedText::byteCount(info.size()), LocalizedText::byteCount(limit.bytes));
    }
    // Opening only tests that the file can be read. It closes again when the function returns.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return tr("“%1” couldn’t be read: %2").arg(name, file.errorString());
    return std::nullopt;
}

} // namespace

namespace TaskAttachmentLoader {

SizeLimit limitFor(WorkspaceMode mode, const std::optional<InstanceInfo>& server)
{
    if (mode == WorkspaceMode::server && server) {
        if (const std::optional<qint64> bytes = server->maxFileSizeBytes())
            return {*bytes, true};
    }
    return {AppSession::attachmentDownloadLimit, false};
}

QString mimeType(const QString& fileName)
{
    // Matching by extension goes by the name alone, so no file content is opened for it.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return QStringLiteral("application/octet-stream");
    return type.name();
}

// All or nothing: if the second of three paths is refused, the first is already in the list, the
// third is never checked, and the list is emptied before returning. No paths give an empty result
// without an error.
Result read(const QStringList& paths, SizeLimit limit)
{
    Result result;
    for (const QString& path : paths) {
        const QString name = nameOf(path);
        try {
            result.error = refusalOf(path, limit);
            if (!result.error)
                result.files.append(TaskUploadFile{name, mimeType(name), {}, path});
        } catch (...) {
            result.error = failureText(name, std::current_exception());
        }
        if (result.error)
            break;
    }
    if (result.error)
        result.files.clear();
    return result;
}

// The parameters are taken by value because a coroutine outlives the call that starts it, and
// references could dangle once it suspends.
QCoro::Task<Result> files(QStringList paths, SizeLimit limit, std::shared_ptr<SerialExecutor> executor)
{
    // Named in the message should the job itself fail (dropped, or not queued).
    const QString first = paths.isEmpty() ? QString() : nameOf(paths.first());
    std::exception_ptr failure;
    try {
        ReadJob job{std::move(paths), limit};
        QCoro::Task<Result> reading = executor->run(job);
        Result result = co_await reading;
        co_return result;
    } catch (...) {
        // Never null below: the try block either returns the result or lands here.
        failure = std::current_exception();
    }
    Result failed;
    failed.error = failureText(first, failure);
    co_return failed;
}

} // namespace TaskAttachmentLoader
