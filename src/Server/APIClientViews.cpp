// Project views and kanban buckets, the star-system load and the project summary.

#include "Server/APIClient.h"
#include "Server/APIClientRoutes.h"

#include "Constellation/SystemLayout.h"
#include "Diagnostics/ErrorReporting.h"

#include <QHash>
#include <QSet>

#include <algorithm>

using namespace APIRoutes;

namespace {

QString projectPath(qint64 projectID)
{
    return QStringLiteral("projects/") + idText(projectID);
}

QString viewPath(qint64 projectID, qint64 viewID)
{
    return projectPath(projectID) + QStringLiteral("/views/") + idText(viewID);
}

// A kanban view's tasks as a v1 server sends them: inside the view's buckets.
struct BucketWithTasks
{
    Bucket bucket;
    // How many tasks the bucket holds in all.
    qint64 count = 0;
    QList<VikunjaTask> tasks;

    static BucketWithTasks fromJSON(const JsonValue& value)
    {
        BucketWithTasks result;
        result.bucket = Bucket::fromJSON(value);
        const JsonObject object = value.toObject();
        result.count = object.int64("count");
        result.tasks = object.list<VikunjaTask>("tasks");
        return result;
    }
};

// The tasks of every bucket as pages bring them, bucket after bucket. A bucket met again on a later page goes on
// where it was first seen; a task it already holds is not added again.
struct BucketCollection
{
    QList<qint64> order;
    QHash<qint64, QList<VikunjaTask>> tasks;
    QHash<qint64, QSet<qint64>> taskIDs;
    QHash<qint64, qint64> counts;

    // Returns how many tasks the page added.
    qsizetype add(const QList<BucketWithTasks>& page)
    {
        qsizetype added = 0;
        for (const BucketWithTasks& entry : page) {
            const qint64 id = entry.bucket.id;
            if (!tasks.contains(id)) {
                order.append(id);
                tasks.insert(id, {});
            }
            counts[id] = entry.count;
            QSet<qint64>& seen = taskIDs[id];
            for (const VikunjaTask& task : entry.tasks) {
                if (seen.contains(task.id))
                    continue;
                seen.insert(task.id);
                tasks[id].append(task);
                ++added;
            }
        }
        return added;
    }

    bool anyBucketShort() const
    {
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (tasks.value(it.key()).size() < it.value())
                return true;
        }
        return false;
    }

    QList<VikunjaTask> inBucketOrder() const
    {
        QList<VikunjaTask> all;
        for (const qint64 bucketID : order)
            all.append(tasks.value(bucketID));
        return all;
    }
};

} // namespace

QCoro::Task<QList<ProjectView>> APIClient::listProjectViews(qint64 projectID, CancellationToken token)
{
    co_await discoverSpeaksV2(m_connection, token);
    const ServerConnection::QueryBuilder noItems = [](APIVersion) { return QueryItems{}; };
    // The server ignores the paging of views and buckets and sends the whole list every time.
    co_return co_await m_connection->fetchUntilNothingNew<ProjectView>(
        projectPath(projectID) + QStringLiteral("/views"), noItems, std::move(token));
}

QCoro::Task<QList<Bucket>> APIClient::listBuckets(qint64 projectID, qint64 viewID, CancellationToken token)
{
    co_await discoverSpeaksV2(m_connection, token);
    const ServerConnection::QueryBuilder noItems = [](APIVersion) { return QueryItems{}; };
    co_return co_await m_connection->fetchUntilNothingNew<Bucket>(
        viewPath(projectID, viewID) + QStringLiteral("/buckets"), noItems, std::move(token));
}

QCoro::Task<QList<VikunjaTask>> APIClient::listViewTasks(qint64 projectID, qint64 viewID, CancellationToken token)
{
    const bool v2 = co_await discoverSpeaksV2(m_connection, token);
    const QString path = viewPath(projectID, viewID) + QStringLiteral("/tasks");
    const ServerConnection::QueryBuilder noItems = [](APIVersion) { return QueryItems{}; };
    if (v2)
        co_return co_await m_connection->fetchAll<VikunjaTask>(path, noItems, std::move(token));

    // A v1 server answers a kanban view with its buckets, not tasks, and only the view's kind tells which.
    const QPointer<APIClient> self(this);
    const QList<ProjectView> views = co_await m_connection->fetchUntilNothingNew<ProjectView>(
        projectPath(projectID) + QStringLiteral("/views"), noItems, token);
    if (!self)
        throw CancellationError();
    const bool isKanban = std::any_of(views.begin(), views.end(), [viewID](const ProjectView& view) {
        return view.id == viewID && view.viewKind == ProjectViewKind::kanban;
    });
    if (!isKanban)
        co_return co_await m_connection->fetchAll<VikunjaTask>(path, noItems, std::move(token));
    // Generation 1 pages inside every bucket, while its page count counts buckets: pages go on while a bucket
    // still lacks tasks of its count and the last page brought any.
    const QPointer<ServerConnection> connection(m_connection);
    const APIVersion version = versionOf(*m_connection);
    const qint64 perPage = m_connection->pageSize();
    BucketCollection collection;
    for (qint64 number = 1; number <= ServerConnection::largestPageCount; ++number) {
        if (!connection)
            throw CancellationError();
        const ServerConnection::PageResult<BucketWithTasks> next =
            co_await connection->page<BucketWithTasks>(path, noItems, version, number, perPage, token);
        if (collection.add(next.items) == 0 || !collection.anyBucketShort())
            break;
    }
    co_return collection.inBucketOrder();
}

QCoro::Task<ConstellationSystemLoad> APIClient::loadConstellationSystem(qint64 projectID, CancellationToken token)
{
    co_await discoverSpeaksV2(m_connection, token);
    const APIVersion version = versionOf(*m_connection);
    const QPointer<ServerConnection> self(m_connection);
    const qint64 perPage = m_connection->pageSize();
    const QString path = projectPath(projectID) + QStringLiteral("/tasks");
    // Ascending ids, so that the tasks kept under the budget are the first ones. No "expand=subtasks": with it the
    // server pages only top-level tasks and appends their subtasks, from any project, after each page, so pages
    // overflow and other projects' tasks get in. Related tasks come without it.
    const ServerConnection::QueryBuilder query = [](APIVersion) {
        return QueryItems{{QStringLiteral("sort_by"), QStringLiteral("id")},
                          {QStringLiteral("order_by"), QStringLiteral("asc")},
                          {QStringLiteral("expand"), QStringLiteral("buckets")}};
    };

    ServerConnection::PageResult<ExpandedTask> first =
        co_await m_connection->page<ExpandedTask>(path, query, version, 1, perPage, token);
    if (!self)
        throw CancellationError();
    const qint64 totalPages = first.totalPages;
    const qint64 budgetPages = (perPage + SystemLayout::taskBudget - 1) / perPage;
    const qint64 lastPage = std::max<qint64>(1, std::min(budgetPages, totalPages));

    QList<ExpandedTask> items = std::move(first.items);
    if (lastPage > 1) {
        // A named local: g++ 12 destroys a closure temporary twice when it is an argument of a coroutine called
        // inside a co_await.
        auto startPage = [self, path, query, version, perPage](qsizetype index, CancellationToken childToken) {
            return ServerConnection::pageItems<ExpandedTask>(self, path, query, version, index + 2, perPage,
                                                             std::move(childToken));
        };
        const QList<QList<ExpandedTask>> rest =
            co_await AsyncHelpers::boundedFanOut(lastPage - 1, systemPagesInFlight, token, std::move(startPage));
        for (const QList<ExpandedTask>& later : rest)
            items.append(later);
    }

    ConstellationSystemLoad load;
    load.truncated = totalPages > budgetPages || items.size() > SystemLayout::taskBudget;
    if (items.size() > SystemLayout::taskBudget)
        items.resize(SystemLayout::taskBudget);
    load.tasks.reserve(items.size());
    for (ExpandedTask& item : items) {
        // A task listed twice keeps the buckets of its last listing that names any.
        if (!item.buckets.isEmpty()) {
            QList<ConstellationBucketMembership> memberships;
            memberships.reserve(item.buckets.size());
            for (const Bucket& bucket : std::as_const(item.buckets))
                memberships.append({bucket.id, bucket.projectViewID});
            load.memberships.insert(item.task.id, std::move(memberships));
        }
        load.tasks.append(std::move(item.task));
    }
    co_return load;
}

QCoro::Task<TaskBucketMove> APIClient::moveTaskToBucket(qint64 taskID, qint64 projectID, qint64 viewID, qint64 bucketID,
                                                        CancellationToken token)
{
    const bool v2 = co_await discoverSpeaksV2(m_connection, token);
    TaskBucketMoveRequest body;
    body.taskID = taskID;
    body.bucketID = bucketID;
    body.projectViewID = viewID;
    const QString path =
        viewPath(projectID, viewID) + QStringLiteral("/buckets/") + idText(bucketID) + QStringLiteral("/tasks");
    const QString method = v2 ? QStringLiteral("PUT") : QStringLiteral("POST");
    const HTTPResult result = co_await m_connection->request(call(method, path, body), std::move(token));
    co_return JSONCoding::decode<TaskBucketMove>(result.body);
}

QCoro::Task<std::optional<ConstellationSummary>> APIClient::constellationSummary(qint64 projectID, QTimeZone timeZone,
                                                                                 CancellationToken token)
{
    // Only v2 servers keep these figures; without them the session counts its own.
    if (!co_await discoverSpeaksV2(m_connection, token))
        co_return std::nullopt;

    const QString path = projectPath(projectID) + QStringLiteral("/constellation/summary");
    APIRequest summary = call(QStringLiteral("GET"), path);
    // An invalid zone counts as UTC, as in the figures the session computes itself.
    const QByteArray zone = timeZone.isValid() ? timeZone.id() : QByteArrayLiteral("UTC");
    summary.query = {{QStringLiteral("filter_timezone"), QString::fromUtf8(zone)}};
    // Reported here instead: a 404 only means that the server has no summary to give.
    summary.reportsFailures = false;

    try {
        const HTTPResult result = co_await m_connection->request(std::move(summary), std::move(token));
        co_return JSONCoding::decode<ConstellationSummary>(result.body);
    } catch (const APIError& error) {
        const std::optional<qint64> status = error.statusCode();
        if (status != 404) {
            if (status && *status != 401)
                ErrorReporting::capture(RequestFailure(QStringLiteral("GET"), path, *status, error.code()));
            throw;
        }
    }
    co_return std::nullopt;
}
