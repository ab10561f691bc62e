// A task's attachments: the list the session knows, loading it, uploading and deleting files, and downloading one
// into the attachment file cache.

#include "Session/AppSessionPrivate.h"
#include "Session/TaskChangeSupport.h"

#include "Backend/APIError.h"
#include "Core/LocalizedText.h"
#include "Session/TaskAttachmentFileCache.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

// The size of a download that the server client stopped at the limit, when that is what failed.
std::optional<qint64> refusedDownloadSize(const std::exception_ptr& error)
{
    // An exception_ptr gives no access to what it holds, so the error is rethrown and sorted by
    // the catch clauses. Anything but a too-large reply, other APIError kinds included, falls
    // through to nullopt. The pointer must not be null; downloadAttachment tests that before it
    // calls.
    try {
        std::rethrow_exception(error);
    } catch (const APIError& apiError) {
        // The result is always at least one byte over the limit, so the message cannot name a size
        // that would have been allowed: with a limit of 100 and 60 bytes read it gives 101, with
        // 250 reported it gives 250.
        if (apiError.kind() == APIError::Kind::responseBodyTooLarge)
            return std::max(apiError.replyBytes(), apiError.limitBytes() + 1);
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

// A list held in attachmentsByTaskID wins over the one embedded in the task, even when it is
// empty: after the last attachment is deleted, the embedded copy may still name it.
QList<TaskAttachment> AppSession::attachments(qint64 taskID) const
{
    const auto loaded = attachmentsByTaskID().constFind(taskID);
    if (loaded != attachmentsByTaskID().cend())
        return *loaded;
    if (const std::optional<qsizetype> index = indexOfTask(taskID))
        return tasks().at(*index).attachments;
    return {};
}

// Takes the list by value so it can be sorted in place, then replaces the task's whole entry.
// Loading, uploading and deleting all store their result through here, which keeps one order
// everywhere.
void AppSession::Private::installAttachments(QList<TaskAttachment> list, qint64 taskID)
{
    // Newest first; an undated attachment counts as the oldest; equal dates by the higher id.
    std::sort(list.begin(), list.end(), [](const TaskAttachment& a, const TaskAttachment& b) {
        if (a.created != b.created)
            return a.created > b.created;
        // The id settles ties, so the result does not depend on std::sort, which may swap equal
        // elements: ids 4 and 9 with the same date always come out as 9, 4.
        return a.id > b.id;
    });
    modifyAttachmentsByTaskID([&](AttachmentsByTaskID& byTask) { byTask.insert(taskID, std::move(list)); });
}

QString AppSession::Private::attachmentTooLargeMessage(qint64 fileSize)
{
    // The two-argument arg() fills %1 and %2 in one pass, so a percent sign in the first text is
    // not taken for a placeholder.
    return QCoreApplication::translate("AppSession",
                                       "This attachment is %1, larger than the %2 Kovra will download at once.")
        .arg(LocalizedText::byteCount(fileSize), LocalizedText::byteCount(attachmentDownloadLimit));
}

QCoro::Task<QList<TaskAttachment>> AppSession::loadAttachments(qint64 taskID)
{
    if (!client() || taskID < 1)
        co_return QList<TaskAttachment>{};
    // A second call during a running load sends no request of its own and returns what is known at
    // that moment, which may be the older list.
    if (loadingAttachmentTaskIDs().contains(taskID))
        co_return attachments(taskID);

    // The session can be destroyed while the coroutine is suspended. The QPointer then turns null
    // and must be tested after each co_await, before any member is used.
    const QPointer<AppSession> self(this);
    d->modifyLoadingAttachmentTaskIDs([taskID](IDSet& ids) { ids.insert(taskID); });
    // Clears the loading mark on every way out, exceptions included; a mark left behind would make
    // the test above turn away all later loads of this task.
    const auto loaded = qScopeGuard([self, taskID] {
        if (self)
            AppSession::Private::of(*self).modifyLoadingAttachmentTaskIDs([taskID](IDSet& ids) { ids.remove(taskID); });
    });

    // The shared pointer keeps the backend alive during the request and later shows whether the
    // session still uses the same one. A reply from a replaced backend is dropped, as its task ids
    // belong to another workspace.
    const std::shared_ptr<TaskBackend> backend = client();
    Settled<QList<TaskAttachment>> list = co_await settle(backend->listTaskAttachments(taskID));
    if (!self || client() != backend)
        co_return QList<TaskAttachment>{};
    if (list.failure) {
        co_await d->handle(list.failure);
        co_return QList<TaskAttachment>{};
    }
    d->installAttachments(std::move(*list.value), taskID);
    // Read back from the store, since the sorting took place in installAttachments and the local
    // list has been moved from.
    co_return attachmentsByTaskID().value(taskID);
}

// True means that every file went up. When only some did, the list is still refreshed, the
// messages are reported and the result is false.
QCoro::Task<bool> AppSession::uploadAttachments(VikunjaTask task, QList<TaskUploadFile> files)
{
    if (task.id < 1) {
        d->reportMessage(TaskChangeTexts::needsServer(), TaskChangeTexts::notSentYetTitle());
        co_return false;
    }
    if (files.isEmpty() || mutatingTaskIDs().contains(task.id) || !client() || d->refusesChangeIn(task.projectID))
        co_return false;

    const QPointer<AppSession> self(this);
    const Private::TaskMutationMark mark(*this, {task.id});
    const std::shared_ptr<TaskBackend> backend = client();
    TaskAttachmentUploadResult result;
    QList<TaskAttachment> fresh;
    std::exception_ptr failure;
    // C++ allows no co_await inside a catch block, so the exception is kept in `failure` and
    // reported after the block.
    try {
        result = co_await backend->uploadTaskAttachments(task.id, std::move(files));
        if (!self || client() != backend)
            co_return false;
        fresh = co_await backend->listTaskAttachments(task.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || client() != backend)
        co_return false;
    if (failure) {
        co_await reportServerFeatureFailure(self, backend, failure);
        co_return false;
    }

    // Installed before the errors are looked at, so the files that did go up appear even when
    // others were refused.
    d->installAttachments(std::move(fresh), task.id);
    if (result.errors.isEmpty())
        co_return true;
    QStringList messages;
    for (const TaskAttachmentUploadError& error : std::as_const(result.errors)) {
        // Errors without a text are skipped here; if none has one, the general sentence below is
        // used, so the report is not blank.
        if (!error.message.isEmpty())
            messages.append(error.message);
    }
    const QString message =
        messages.isEmpty() ? QCoreApplication::translate("AppSession", "One or more attachments could not be uploaded.")
                           : LocalizedText::list(messages);
    d->reportMessage(message, QCoreApplication::translate("AppSession", "Some Attachments Failed"));
    co_return false;
}

QCoro::Task<bool> AppSession::deleteAttachment(VikunjaTask task, qint64 attachmentID)
{
    if (mutatingTaskIDs().contains(task.id) || !client() || d->refusesChangeIn(task.projectID))
        co_return false;

    const QPointer<AppSession> self(this);
    const Private::TaskMutationMark mark(*this, {task.id});
    const std::shared_ptr<TaskBackend> backend = client();
    QList<TaskAttachment> fresh;
    std::exception_ptr failure;
    try {
        co_await backend->deleteTaskAttachment(task.id, attachmentID);
        if (!self || client() != backend)
            co_return false;
        fresh = co_await backend->listTaskAttachments(task.id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !client() || client() != backend)
        co_return false;
    if (!failure) {
        d->installAttachments(std::move(fresh), task.id);
        co_return true;
    }
    // Gone already (another device deleted it): what the user asked for is done.
    if (SessionFailures::statusCode(failure) == 404) {
        // `fresh` was not filled on this path, so the list is built from the known one without
        // this id. attachments() returns a copy, and the stored list changes only through
        // installAttachments.
        QList<TaskAttachment> rest = attachments(task.id);
        rest.removeIf([attachmentID](const TaskAttachment& a) { return a.id == attachmentID; });
        d->installAttachments(std::move(rest), task.id);
        co_return true;
    }
    co_await reportServerFeatureFailure(self, backend, failure);
    co_return false;
}

QCoro::Task<std::optional<QString>> AppSession::downloadAttachment(qint64 taskID, TaskAttachment attachment)
{
    const std::shared_ptr<TaskBackend> backend = client();
    // A dynamic_cast of a null pointer gives null, so the one test below covers both a missing
    // backend and one that cannot download.
    auto* downloader = dynamic_cast<AttachmentDownloading*>(backend.get());
    if (!downloader)
        co_return std::nullopt;
    const QString tooLargeTitle = QCoreApplication::translate("AppSession", "Attachment Too Large");
    // Refuses by the recorded size before any request is made; a file of exactly the limit still
    // passes. The record may be wrong, which is why the failure path tests the size again.
    if (attachment.file.size > attachmentDownloadLimit) {
        d->reportMessage(Private::attachmentTooLargeMessage(attachment.file.size), tooLargeTitle);
        co_return std::nullopt;
    }

    const QPointer<AppSession> self(this);
    std::optional<QString> location;
    std::exception_ptr failure;
    try {
        const QByteArray bytes = co_await downloader->downloadTaskAttachment(taskID, attachment.id);
        // Tested before the write, so bytes from a backend that has been replaced do not reach the
        // cache.
        if (!self || client() != backend)
            co_return std::nullopt;
        location = co_await TaskAttachmentFileCache::write(bytes, taskID, attachment.id, attachment.file.name);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return std::nullopt;
    if (!failure)
        co_return location;
    // The record understated the file: the server client stopped the reply at the limit.
    if (const std::optional<qint64> size = refusedDownloadSize(failure); size && client() == backend) {
        d->reportMessage(Private::attachmentTooLargeMessage(*size), tooLargeTitle);
        co_return std::nullopt;
    }
    co_await reportServerFeatureFailure(self, backend, failure);
    co_return std::nullopt;
}
