// The comments of a task.

#include "Server/APIClient.h"
#include "Server/APIClientRoutes.h"

using namespace APIRoutes;

namespace {

// For task 12 this gives tasks/12/comments, relative to the API generation's base address; update
// and delete append the comment's id, as in tasks/12/comments/5.
QString commentsPath(qint64 taskID)
{
    return QStringLiteral("tasks/") + idText(taskID) + QStringLiteral("/comments");
}

} // namespace

// Every comment returned belongs to the task asked for, whatever task id the answer carried (the server's comment
// answers usually carry none).
QCoro::Task<QList<TaskComment>> APIClient::listComments(qint64 taskID, CancellationToken token)
{
    co_await discoverSpeaksV2(m_connection, token);
    // The listing needs no query items of its own on either generation.
    const ServerConnection::QueryBuilder noItems = [](APIVersion) { return QueryItems{}; };
    QList<TaskComment> comments = co_await m_connection->fetchAll<TaskComment>(commentsPath(taskID), noItems, token);
    for (TaskComment& comment : comments)
        comment.taskID = taskID;
    co_return comments;
}

// The generation has to be known before the body is built, as it decides both the text format and
// the method. The result is the server's stored comment, not the text passed in, so a caller sees
// what the server made of it.
QCoro::Task<TaskComment> APIClient::createComment(qint64 taskID, QString comment, CancellationToken token)
{
    const bool v2 = co_await discoverSpeaksV2(m_connection, token);
    // Only one branch of the choice runs, so the text is moved once; it is spent after this line.
    const TaskCommentWriteRequest body{v2 ? std::move(comment) : escapedForHTML(std::move(comment))};
    const HTTPResult result =
        co_await m_connection->request(creation(call(createMethod(v2), commentsPath(taskID), body)), token);
    TaskComment created = JSONCoding::decode<TaskComment>(result.body);
    // Stamped after decoding, as in listComments, so that a caller can match the comment to its
    // task without relying on the reply.
    created.taskID = taskID;
    co_return created;
}

QCoro::Task<TaskComment> APIClient::updateComment(qint64 taskID, qint64 commentID, QString comment,
                                                  CancellationToken token)
{
    const bool v2 = co_await discoverSpeaksV2(m_connection, token);
    const TaskCommentWriteRequest body{v2 ? std::move(comment) : escapedForHTML(std::move(comment))};
    // A comment is replaced whole on both generations, never merge-patched.
    const QString method = v2 ? QStringLiteral("PUT") : QStringLiteral("POST");
    const QString path = commentsPath(taskID) + QLatin1Char('/') + idText(commentID);
    const HTTPResult result = co_await m_connection->request(call(method, path, body), token);
    TaskComment updated = JSONCoding::decode<TaskComment>(result.body);
    updated.taskID = taskID;
    co_return updated;
}

QCoro::Task<void> APIClient::deleteComment(qint64 taskID, qint64 commentID, CancellationToken token)
{
    // Path and method are the same on both generations, so the answer is dropped; the await still
    // makes a failed discovery end the call before anything is deleted.
    co_await discoverSpeaksV2(m_connection, token);
    co_await m_connection->request(
        call(QStringLiteral("DELETE"), commentsPath(taskID) + QLatin1Char('/') + idText(commentID)), token);
}
