// Tasks, and the labels and assignees of a task.

#include "Server/APIClient.h"
#include "Server/APIClientRoutes.h"

using namespace APIRoutes;

namespace {

QString taskPath(qint64 id)
{
    return QStringLiteral("tasks/") + idText(id);
}

// Open tasks only; done ones are read a page at a time where they are shown.
ServerConnection::QueryBuilder openTasksQuery()
{
    return [](APIVersion) {
        return QueryItems{
            {QStringLiteral("filter"), QStringLiteral("done = false")},
            {QStringLiteral("filter_include_nulls"), QStringLiteral("true")},
            {QStringLiteral("sort_by"), QStringLiteral("due_date")},
            {QStringLiteral("order_by"), QStringLiteral("asc")},
        };
    };
}

} // namespace

TaskDescriptionFormat APIClient::descriptionFormat() const
{
    return apiVersion() == APIVersion::v2 ? TaskDescriptionFormat::markdown : TaskDescriptionFormat::html;
}

QCoro::Task<QList<VikunjaTask>> APIClient::listTasks(std::optional<qint64> projectID, CancellationToken token)
{
    co_await discoverSpeaksV2(m_connection, token);
    const QString path = projectID ? QStringLiteral("projects/") + idText(*projectID) + QStringLiteral("/tasks")
                                   : QStringLiteral("tasks");
    co_return co_await m_connection->fetchAll<VikunjaTask>(path, openTasksQuery(), token);
}

QCoro::Task<RankedTasks> APIClient::listAllTasksRanked(CancellationToken token)
{
    co_await discoverSpeaksV2(m_connection, token);
    const std::shared_ptr<SerialExecutor> worker = m_worker;
    QList<QList<VikunjaTask>> pages =
        co_await m_connection->fetchAllPages<VikunjaTask>(QStringLiteral("tasks"), openTasksQuery(), token, worker);
    // The ranks are made in the locale the caller will check them against.
    auto rank = [pages = std::move(pages), locale = QLocale()]() mutable {
        return RankedTasks::ordered(ServerPaging::joined(std::move(pages)), locale);
    };
    co_return co_await worker->run(std::move(rank), std::move(token));
}

QCoro::Task<VikunjaTask> APIClient::readTask(qint64 id, CancellationToken token)
{
    co_await discoverSpeaksV2(m_connection, token);
    const HTTPResult result = co_await m_connection->request(call(QStringLiteral("GET"), taskPath(id)), token);
    co_return JSONCoding::decode<VikunjaTask>(result.body);
}

QCoro::Task<VikunjaTask> APIClient::createTask(QString title, QString description, std::optional<Instant> dueDate,
                                               qint64 projectID, CancellationToken token)
{
    const bool v2 = co_await discoverSpeaksV2(m_connection, token);
    TaskCreateRequest body;
    body.title = std::move(title);
    body.description = v2 ? std::move(description) : escapedForHTML(std::move(description));
    body.dueDate = dueDate;
    const QString path = QStringLiteral("projects/") + idText(projectID) + QStringLiteral("/tasks");
    const HTTPResult result = co_await m_connection->request(creation(call(createMethod(v2), path, body)), token);
    co_return JSONCoding::decode<VikunjaTask>(result.body);
}

QCoro::Task<std::optional<VikunjaTask>> APIClient::readBack(qint64 id, CancellationToken token)
{
    try {
        co_return co_await readTask(id, std::move(token));
    } catch (const APIError& error) {
        // A token may be allowed to change a task and not to read one: the change is stored all the same.
        if (!isHTTPStatus(error, {401}))
            throw;
    }
    co_return std::nullopt;
}

QCoro::Task<VikunjaTask> APIClient::updateTask(VikunjaTask task, bool descriptionChanged, CancellationToken token)
{
    VikunjaTask known = task;
    co_return co_await updateTaskFrom(std::move(known), std::move(task), TaskFieldSet::all(descriptionChanged),
                                      std::move(token));
}

QCoro::Task<VikunjaTask> APIClient::updateTaskFrom(VikunjaTask known, VikunjaTask task, TaskFieldSet changed,
                                                   CancellationToken token)
{
    const bool v2 = co_await discoverSpeaksV2(m_connection, token);
    if (changed.isEmpty()) {
        // Nothing to write: the task as the server holds it.
        std::optional<VikunjaTask> read = co_await readBack(task.id, token);
        co_return read ? std::move(*read) : task;
    }
    const bool descriptionChanged = changed.contains(TaskFieldSet::description);
    if (!v2) {
        // Generation 1 replaces the whole row: the changed fields go onto the row as it stands now, so that what
        // another device changed meanwhile is written back as it is. A write of every field needs no read.
        VikunjaTask row = task;
        if ((changed | TaskFieldSet::description) != TaskFieldSet::all(true)) {
            if (std::optional<VikunjaTask> stored = co_await readBack(task.id, token)) {
                row = std::move(*stored);
                changed.apply(task, row);
            }
        }
        const HTTPResult result = co_await m_connection->request(
            call(QStringLiteral("POST"), taskPath(task.id), LegacyTaskUpdateRequest(row)), token);
        // Generation 1 answers with the stored row merged with the request: labels, attachments and relations come
        // back null. Only a read gives the whole task.
        if (std::optional<VikunjaTask> read = co_await readBack(task.id, token))
            co_return std::move(*read);
        VikunjaTask written = JSONCoding::decode<VikunjaTask>(result.body);
        written.description = row.description;
        written.labels = row.labels;
        written.attachments = row.attachments;
        written.relatedTasks = row.relatedTasks;
        written.identifier = row.identifier;
        written.createdBy = row.createdBy;
        co_return written;
    }

    APIRequest patch = call(QStringLiteral("PATCH"), taskPath(task.id), TaskPatchRequest(task, changed));
    patch.contentType = mergePatchType();
    // The server merges in the format the header names, and its HTML-to-Markdown round trip loses what other
    // clients wrote (underline, colours): the header goes only with an edited description.
    patch.sendsFormatHeader = descriptionChanged;
    const HTTPResult result = co_await m_connection->request(std::move(patch), token);
    // Nothing changed and nothing came back: read what the server holds.
    if (result.response.statusCode == 304) {
        std::optional<VikunjaTask> read = co_await readBack(task.id, token);
        co_return read ? std::move(*read) : task;
    }
    VikunjaTask updated = JSONCoding::decode<VikunjaTask>(result.body);
    // Without the header the reply carries the stored HTML; the Markdown the caller holds is the same text.
    if (!descriptionChanged)
        updated.description = task.description;
    // Completing a task whose stored settings repeat makes the server reopen it with new dates and its checklist
    // unticked in the stored description; only a read shows that, and keeping the sent description would write the
    // ticks back later. The server decides from what it had stored, so a save that also ends the repeat counts.
    const bool repeats = known.repeatAfter > 0 || known.repeatMode == 1;
    if (changed.contains(TaskFieldSet::done) && task.done && repeats) {
        if (std::optional<VikunjaTask> read = co_await readBack(task.id, token))
            co_return std::move(*read);
    }
    co_return updated;
}

QCoro::Task<void> APIClient::deleteTask(qint64 id, CancellationToken token)
{
    co_await discoverSpeaksV2(m_connection, token);
    co_await m_connection->request(call(QStringLiteral("DELETE"), taskPath(id)), token);
}

QCoro::Task<VikunjaTask> APIClient::duplicateTask(qint64 id, CancellationToken token)
{
    const bool v2 = co_await discoverSpeaksV2(m_connection, token);
    const HTTPResult result = co_await m_connection->request(
        creation(call(createMethod(v2), taskPath(id) + QStringLiteral("/duplicate"))), token);
    const TaskDuplicateResponse response = JSONCoding::decode<TaskDuplicateResponse>(result.body);
    // A caller that gave up as the copy was made still learns of it.
    if (!v2 || token.isCancelled())
        co_return response.duplicatedTask;
    // The copy comes back with its description unconverted (HTML); reading it again gives it in Markdown.
    co_return co_await readTask(response.duplicatedTask.id, token);
}

// Labels and assignees of a task

QCoro::Task<QList<VikunjaLabel>> APIClient::replaceTaskLabels(qint64 taskID, QList<VikunjaLabel> labels,
                                                              CancellationToken token)
{
    const bool v2 = co_await discoverSpeaksV2(m_connection, token);
    const TaskLabelsPayload body{std::move(labels)};
    const HTTPResult result = co_await m_connection->request(
        call(replaceListMethod(v2), taskPath(taskID) + QStringLiteral("/labels/bulk"), body), token);
    // The server's list, not the one sent.
    co_return JSONCoding::decode<TaskLabelsPayload>(result.body).labels;
}

QCoro::Task<void> APIClient::addTaskLabel(qint64 taskID, qint64 labelID, CancellationToken token)
{
    const bool v2 = co_await discoverSpeaksV2(m_connection, token);
    const LabelTaskRequest body{labelID};
    co_await m_connection->request(call(createMethod(v2), taskPath(taskID) + QStringLiteral("/labels"), body), token);
}

QCoro::Task<void> APIClient::removeTaskLabel(qint64 taskID, qint64 labelID, CancellationToken token)
{
    co_await discoverSpeaksV2(m_connection, token);
    co_await m_connection->request(
        call(QStringLiteral("DELETE"), taskPath(taskID) + QStringLiteral("/labels/") + idText(labelID)), token);
}

QCoro::Task<QList<VikunjaUser>> APIClient::replaceTaskAssignees(qint64 taskID, QList<VikunjaUser> assignees,
                                                                CancellationToken token)
{
    const bool v2 = co_await discoverSpeaksV2(m_connection, token);
    const TaskAssigneesPayload body{std::move(assignees)};
    const QString path = taskPath(taskID) + QStringLiteral("/assignees/bulk");
    const HTTPResult result = co_await m_connection->request(call(replaceListMethod(v2), path, body), token);
    if (v2)
        co_return JSONCoding::decode<TaskAssigneesPayload>(result.body).assignees;
    // On generation 1 the answer is not read: the task read back tells what the server stored.
    const VikunjaTask task = co_await readTask(taskID, token);
    co_return task.assignees;
}

QCoro::Task<QList<VikunjaUser>> APIClient::listAssignableUsers(qint64 projectID, QString query, CancellationToken token)
{
    const bool v2 = co_await discoverSpeaksV2(m_connection, token);
    if (!apiVersion())
        throw APIError::notVikunjaInstance();
    const QString path = QStringLiteral("projects/") + idText(projectID) +
                         (v2 ? QStringLiteral("/users/search") : QStringLiteral("/projectusers"));
    // The search item goes even when empty.
    const ServerConnection::QueryBuilder items = [query](APIVersion version) {
        return QueryItems{{version == APIVersion::v2 ? QStringLiteral("q") : QStringLiteral("s"), query}};
    };
    co_return co_await m_connection->fetchAll<VikunjaUser>(path, items, token);
}
