// A task's comments: loading them, adding, editing and deleting, and whose comments the user may change.
//
// Nothing here is optimistic: only the backend's reply is written into `commentsByTaskID`. Each task's request
// number keeps a load that was overtaken by a newer load or by a change from overwriting the newer list.

#include "Session/AppSessionPrivate.h"
#include "Session/TaskChangeSupport.h"

#include "Server/APIClient.h"

#include <QScopeGuard>

// All three must hold: signed in, no move to a server under way, and a writable project.
// addComment and editComment both test this before they send.
bool AppSession::canComment(const VikunjaTask& task) const
{
    return phase() == SessionPhase::signedIn && !isConnectingServer() && writableProjectIDs().contains(task.projectID);
}

bool AppSession::canModifyComment(const TaskComment& comment) const
{
    // A local workspace keeps no authors: every comment there is the user's.
    if (!comment.author)
        return true;
    // A known user id decides alone, and 0 counts as unknown. With user id 7, a comment by author
    // 9 is refused even if both carry the same user name; names are compared only while the id is
    // unknown.
    if (currentUserID() && *currentUserID() != 0)
        return comment.author->id == *currentUserID();
    // Without this test an unknown user name would match an author whose name is empty too.
    if (username().isEmpty())
        return false;
    return comment.author->username == username();
}

// Reports nothing and returns nothing: success shows only in the stored user id. Only an APIClient
// is asked; other backends leave the id as it is.
QCoro::Task<void> AppSession::Private::resolveCurrentUserID(std::shared_ptr<TaskBackend> backend)
{
    auto* server = dynamic_cast<APIClient*>(backend.get());
    if (!server)
        co_return;
    const QPointer<AppSession> self(q);
    // On failure ownership goes by the user name, and the next load asks again.
    if ((co_await settle(server->discover())).failure)
        co_return;
    const Settled<VikunjaUser> user = co_await settle(server->currentUser());
    // Stored only while the same backend is in use, or the id of one server's account would decide
    // ownership on another.
    if (user.value && self && client() == backend)
        setCurrentUserID(user.value->id);
}

QCoro::Task<QList<TaskComment>> AppSession::loadComments(qint64 taskID)
{
    const std::shared_ptr<TaskBackend> backend = client();
    auto* commenting = dynamic_cast<CommentingBackend*>(backend.get());
    if (!commenting || taskID < 1)
        co_return QList<TaskComment>{};

    const QPointer<AppSession> self(this);
    // Asked for before the list, so that canModifyComment can compare ids by the time the comments
    // arrive. This is a suspension point, hence the new test of session and backend.
    if (!currentUserID() && dynamic_cast<APIClient*>(backend.get())) {
        co_await d->resolveCurrentUserID(backend);
        if (!self || client() != backend)
            co_return QList<TaskComment>{};
    }

    // Taken after the await above, with no suspension before the request, so numbers follow the
    // order of sending. Two overlapping loads get 1 and 2; when the first reply arrives the stored
    // number is 2, and that reply is dropped.
    const qint64 request = d->m_commentsRequestSeq.value(taskID) + 1;
    d->m_commentsRequestSeq.insert(taskID, request);
    d->modifyLoadingCommentTaskIDs([taskID](IDSet& ids) { ids.insert(taskID); });
    const auto loaded = qScopeGuard([self, taskID] {
        if (self)
            AppSession::Private::of(*self).modifyLoadingCommentTaskIDs([taskID](IDSet& ids) { ids.remove(taskID); });
    });

    const Settled<QList<TaskComment>> list = co_await settle(commenting->listComments(taskID));
    if (!self)
        co_return QList<TaskComment>{};
    const bool current = client() == backend && d->commentsRequestSeq().value(taskID) == request;
    // An overtaken load returns what is stored now and stays silent even if it failed, as its
    // error concerns a request that no longer matters.
    if (!current)
        co_return commentsByTaskID().value(taskID);
    if (list.failure) {
        co_await d->handle(list.failure);
        co_return QList<TaskComment>{};
    }
    d->modifyCommentsByTaskID([&](CommentsByTaskID& byTask) { byTask.insert(taskID, *list.value); });
    co_return *list.value;
}

// The text is trimmed only to test for emptiness and is sent as typed. Nothing is shown until the
// backend replies with the created comment.
QCoro::Task<bool> AppSession::addComment(VikunjaTask task, QString text)
{
    const std::shared_ptr<TaskBackend> backend = client();
    auto* commenting = dynamic_cast<CommentingBackend*>(backend.get());
    // A task created offline has no comments anywhere until the server has it.
    if (task.id < 1 || text.trimmed().isEmpty() || !canComment(task) || !commenting)
        co_return false;

    const QPointer<AppSession> self(this);
    const Settled<TaskComment> created = co_await settle(commenting->createComment(task.id, text));
    if (!self || !client() || client() != backend)
        co_return false;
    if (created.failure) {
        co_await reportServerFeatureFailure(self, backend, created.failure);
        co_return false;
    }
    // A load still running for this task would not know the new comment: its reply is dropped.
    d->m_commentsRequestSeq.insert(task.id, d->m_commentsRequestSeq.value(task.id) + 1);
    // operator[] creates the task's list when no load has stored one yet, so the new comment
    // appears in either case.
    d->modifyCommentsByTaskID([&](CommentsByTaskID& byTask) { byTask[task.id].append(*created.value); });
    co_return true;
}

QCoro::Task<bool> AppSession::editComment(TaskComment comment, VikunjaTask task, QString text)
{
    const std::shared_ptr<TaskBackend> backend = client();
    auto* commenting = dynamic_cast<CommentingBackend*>(backend.get());
    if (task.id < 1 || text.trimmed().isEmpty() || !canComment(task) || !canModifyComment(comment) || !commenting)
        co_return false;

    const QPointer<AppSession> self(this);
    const Settled<TaskComment> updated = co_await settle(commenting->updateComment(task.id, comment.id, text));
    if (!self || !client() || client() != backend)
        co_return false;
    if (updated.failure) {
        co_await reportServerFeatureFailure(self, backend, updated.failure);
        co_return false;
    }
    // A load sent before the edit may carry the old text; raising the number makes loadComments
    // drop it.
    d->m_commentsRequestSeq.insert(task.id, d->m_commentsRequestSeq.value(task.id) + 1);
    const auto stored = commentsByTaskID().constFind(task.id);
    // The backend has accepted the edit, so a list or comment that is no longer held here does not
    // make it a failure.
    if (stored == commentsByTaskID().cend())
        co_return true;
    const auto match =
        std::find_if(stored->cbegin(), stored->cend(), [&comment](const TaskComment& c) { return c.id == comment.id; });
    if (match == stored->cend())
        co_return true;
    // The position is kept rather than the iterator, because changing the map can detach its
    // shared data and leave iterators pointing at the old copy. It stays valid because nothing
    // suspends between the search and the change.
    const qsizetype index = match - stored->cbegin();
    // A reply without a change time gets the session's current time, so the comment still counts
    // as edited.
    const Instant stamp = updated.value->updated.value_or(now());
    d->modifyCommentsByTaskID([&](CommentsByTaskID& byTask) {
        TaskComment& edited = byTask[task.id][index];
        // Only the text and the time are taken from the reply; the author and the other stored
        // fields stay as they were loaded.
        edited.comment = updated.value->comment;
        edited.updated = stamp;
    });
    co_return true;
}

// Deletes nothing: it records which comment is meant, and deleteComment sends the request. A
// comment of someone else is ignored silently, while a read-only project is reported.
void AppSession::requestCommentDeletion(const TaskComment& comment, const VikunjaTask& task)
{
    if (!canModifyComment(comment))
        return;
    if (!writableProjectIDs().contains(task.projectID)) {
        d->reportMessage(TaskChangeTexts::readOnlyTask());
        return;
    }
    // The project id goes along so that deleteComment can test write access again without looking
    // up the task.
    d->setPendingCommentDeletion(PendingCommentDeletion{task.id, comment.id, task.projectID});
}

QCoro::Task<bool> AppSession::deleteComment(PendingCommentDeletion pending)
{
    // Cleared before any test, so the pending deletion is gone whatever the outcome. `pending` is
    // the coroutine's own copy and stays valid.
    d->setPendingCommentDeletion(std::nullopt);
    const std::shared_ptr<TaskBackend> backend = client();
    if (!backend || pending.taskID < 1)
        co_return false;
    // The project may have become read-only since the deletion was requested.
    if (!writableProjectIDs().contains(pending.projectID)) {
        d->reportMessage(TaskChangeTexts::readOnlyTask());
        co_return false;
    }
    auto* commenting = dynamic_cast<CommentingBackend*>(backend.get());
    if (!commenting)
        co_return false;

    const QPointer<AppSession> self(this);
    const std::exception_ptr failure =
        (co_await settle(commenting->deleteComment(pending.taskID, pending.commentID))).failure;
    if (!self || !client() || client() != backend)
        co_return false;
    // Already gone is as good as deleted.
    if (failure && SessionFailures::statusCode(failure) != 404) {
        co_await reportServerFeatureFailure(self, backend, failure);
        co_return false;
    }
    d->m_commentsRequestSeq.insert(pending.taskID, d->m_commentsRequestSeq.value(pending.taskID) + 1);
    // Without this test operator[] would add an empty list for a task whose comments were never
    // loaded.
    if (commentsByTaskID().contains(pending.taskID)) {
        d->modifyCommentsByTaskID([&pending](CommentsByTaskID& byTask) {
            byTask[pending.taskID].removeIf([&pending](const TaskComment& c) { return c.id == pending.commentID; });
        });
    }
    co_return true;
}
