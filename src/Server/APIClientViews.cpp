// Project views and kanban buckets, the star-system load and the project summary.

#include "Server/APIClient.h"
#include "Server/APIClientRoutes.h"

#include "Constellation/SystemLayout.h"
#include "Diagnostics/ErrorReporting.h"

#include <QHash>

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
    QList<VikunjaTask> tasks;

    static BucketWithTasks fromJSON(const JsonValue& value)
    {
        BucketWithTasks result;
        result.bucket = Bucket::fromJSON(value);
        result.tasks = value.toObject().list<VikunjaTask>("tasks");
        return result;
    }
};

// The tasks of every bucket, bucket after bucket. A bucket met again on a later page goes on where it was first
// seen.
QList<VikunjaTask> tasksInBucketOrder(const QList<BucketWithTasks>& buckets)
{
    QList<qint64> order;
    QHash<qint64, QList<VikunjaTask>> tasksByBucket;
    for (const BucketWithTasks& entry : buckets) {
        if (!tasksByBucket.contains(entry.bucket.id))
            order.append(entry.bucket.id);
        tasksByBucket[entry.bucket.id].append(entry.tasks);
    }
    QList<VikunjaTask> tasks;
    for (const qint64 bucketID : std::as_const(order))
        tasks.append(tasksByBucket.value(bucketID));
    return tasks;
}

} // namespace

QCoro::Task<QList<ProjectView>> APIClient::listProjectViews(qint64 projectID, CancellationToken token)
{
    co_await discoverSpeaksV2(this, token);
    const QueryBuilder noItems = [](APIVersion) { return QueryItems{}; };
    co_return co_await fetchAll<ProjectView>(projectPath(projectID) + QStringLiteral("/views"), noItems,
                                             std::move(token));
}

QCoro::Task<QList<Bucket>> APIClient::listBuckets(qint64 projectID, qint64 viewID, CancellationToken token)
{
    co_await discoverSpeaksV2(this, token);
    const QueryBuilder noItems = [](APIVersion) { return QueryItems{}; };
    co_return co_await fetchAll<Bucket>(viewPath(projectID, viewID) + QStringLiteral("/buckets"), noItems,
                                        std::move(token));
}

QCoro::Task<QList<VikunjaTask>> APIClient::listViewTasks(qint64 projectID, qint64 viewID, CancellationToken token)
{
    const bool v2 = co_await discoverSpeaksV2(this, token);
    const QString path = viewPath(projectID, viewID) + QStringLiteral("/tasks");
    const QueryBuilder noItems = [](APIVersion) { return QueryItems{}; };
    if (v2)
        co_return co_await fetchAll<VikunjaTask>(path, noItems, std::move(token));

    // A v1 server answers a kanban view with its buckets, not tasks, and only the view's kind tells which.
    const QPointer<APIClient> self(this);
    const QList<ProjectView> views =
        co_await fetchAll<ProjectView>(projectPath(projectID) + QStringLiteral("/views"), noItems, token);
    if (!self)
        throw CancellationError();
    const bool isKanban = std::any_of(views.begin(), views.end(), [viewID](const ProjectView& view) {
        return view.id == viewID && view.viewKind == ProjectViewKind::kanban;
    });
    if (!isKanban)
        co_return co_await fetchAll<VikunjaTask>(path, noItems, std::move(token));
    const QList<BucketWithTasks> buckets = co_await fetchAll<BucketWithTasks>(path, noItems, std::move(token));
    co_return tasksInBucketOrder(buckets);
}

QCoro::Task<ConstellationSystemLoad> APIClient::loadConstellationSystem(qint64 projectID, CancellationToken token)
{
    co_await discoverSpeaksV2(this, token);
    if (!m_apiVersion)
        throw APIError::notVikunjaInstance();
    const QPointer<APIClient> self(this);
    const APIVersion version = *m_apiVersion;
    const qint64 perPage = pageSize();
    const QString path = projectPath(projectID) + QStringLiteral("/tasks");
    // Ascending ids, so that the tasks kept under the budget are the first ones. No "expand=subtasks": with it the
    // server pages only top-level tasks and appends their subtasks, from any project, after each page, so pages
    // overflow and other projects' tasks get in. Related tasks come without it.
    const QueryBuilder query = [](APIVersion) {
        return QueryItems{{QStringLiteral("sort_by"), QStringLiteral("id")},
                          {QStringLiteral("order_by"), QStringLiteral("asc")},
                          {QStringLiteral("expand"), QStringLiteral("buckets")}};
    };

    PageResult<ExpandedTask> first = co_await page<ExpandedTask>(path, query, version, 1, perPage, token);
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
            return pageItems<ExpandedTask>(self, path, query, version, index + 2, perPage, std::move(childToken));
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
    const bool v2 = co_await discoverSpeaksV2(this, token);
    TaskBucketMoveRequest body;
    body.taskID = taskID;
    body.bucketID = bucketID;
    body.projectViewID = viewID;
    const QString path =
        viewPath(projectID, viewID) + QStringLiteral("/buckets/") + idText(bucketID) + QStringLiteral("/tasks");
    const QString method = v2 ? QStringLiteral("PUT") : QStringLiteral("POST");
    const HTTPResult result = co_await request(call(method, path, body), std::move(token));
    co_return JSONCoding::decode<TaskBucketMove>(result.body);
}

QCoro::Task<std::optional<ConstellationSummary>> APIClient::constellationSummary(qint64 projectID, QTimeZone timeZone,
                                                                                 CancellationToken token)
{
    // Only v2 servers keep these figures; without them the session counts its own.
    if (!co_await discoverSpeaksV2(this, token))
        co_return std::nullopt;

    const QString path = projectPath(projectID) + QStringLiteral("/constellation/summary");
    APIRequest summary = call(QStringLiteral("GET"), path);
    // An invalid zone counts as UTC, as in the figures the session computes itself.
    const QByteArray zone = timeZone.isValid() ? timeZone.id() : QByteArrayLiteral("UTC");
    summary.query = {{QStringLiteral("filter_timezone"), QString::fromUtf8(zone)}};
    // Reported here instead: a 404 only means that the server has no summary to give.
    summary.reportsFailures = false;

    try {
        const HTTPResult result = co_await request(std::move(summary), std::move(token));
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
