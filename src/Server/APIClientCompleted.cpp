// Done tasks, a page at a time, latest completion first.

#include "Server/APIClient.h"
#include "Server/APIClientRoutes.h"

using namespace APIRoutes;

QCoro::Task<CompletedTaskPage> APIClient::listCompletedTasks(std::optional<qint64> projectID, qint64 pageNumber,
                                                             qint64 perPage, CancellationToken token)
{
    co_await discoverSpeaksV2(m_connection, token);
    const APIVersion version = versionOf(*m_connection);

    // The paths of the open-task list; only the query differs, and it is the same in both generations.
    const QString path = projectID ? QStringLiteral("projects/") + idText(*projectID) + QStringLiteral("/tasks")
                                   : QStringLiteral("tasks");
    const ServerConnection::QueryBuilder query = [](APIVersion) {
        return QueryItems{{QStringLiteral("filter"), QStringLiteral("done = true")},
                          {QStringLiteral("sort_by"), QStringLiteral("done_at")},
                          {QStringLiteral("order_by"), QStringLiteral("desc")}};
    };
    ServerConnection::PageResult<VikunjaTask> result =
        co_await m_connection->page<VikunjaTask>(path, query, version, pageNumber, perPage, std::move(token));

    CompletedTaskPage answer;
    answer.tasks = std::move(result.items);
    answer.hasMore = pageNumber < result.totalPages;
    co_return answer;
}
