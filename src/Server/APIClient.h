#pragma once

#include "Core/JSONCoding.h"
#include "Model/ServerModels.h"
#include "Model/VikunjaModels.h"
#include "Backend/APIError.h"
#include "Backend/TaskBackend.h"
#include "Core/AsyncHelpers.h"
#include "Core/CancellationToken.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslCertificate>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <QCoroTask>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class APIClientCookieJar;

// The status and header fields of one HTTP answer.
struct HTTPResponse
{
    qint64 statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;

    // The first field of that name, compared without regard to case.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// What the request core hands back: the body and the answer it came with.
struct HTTPResult
{
    QByteArray body;
    HTTPResponse response;
};

struct QueryItem
{
    QString name;
    QString value;

    bool operator==(const QueryItem&) const = default;
};
using QueryItems = QList<QueryItem>;

// One exchange through the request core. Routes fill a named local and set the fields that differ from the
// defaults: g++ 12 warns about designated initialisers that leave fields out, and destroys an aggregate temporary
// twice when it is the argument of a coroutine called inside co_await.
struct APIRequest
{
    QString method;
    // Relative to the versioned API root ("tasks/12/labels"), without a query.
    QString path;
    QueryItems query;
    // Absent: the discovered generation.
    std::optional<APIVersion> version;
    std::optional<QByteArray> body;
    bool authenticated = true;
    // Sent only with a body.
    QString contentType = QStringLiteral("application/json");
    // Seconds of inactivity after which the exchange fails as timed out.
    double timeout = 30;
    bool mayRefresh = true;
    bool reportsFailures = true;
    // v2 only: "X-Vikunja-Format: markdown", so that texts travel as Markdown both ways. A change that carries no
    // rich text leaves it out, as the server would otherwise rewrite the stored HTML through Markdown.
    bool sendsFormatHeader = true;
};

// The client of one Vikunja server (API generation 1 or 2). It lives on the GUI thread; its operations are
// coroutines that interleave only where they wait for the network or for the shared token refresh. Every
// asynchronous operation takes a trailing CancellationToken: when it stops, the running exchange is aborted
// and the operation fails with CancellationError.
//
// Failures: APIError for what the client detects itself (status, address, no API), TransportError when no HTTP
// answer arrived (unreachable, timed out, TLS refused), CancellationError when cancelled or invalidated, and the
// JSON decoder's DecodingError for a body that does not read.
class APIClient : public QObject, public AttachmentDownloading, public CommentingBackend, public CompletedTasksBackend
{
    Q_OBJECT
public:
    using TokenRotated = std::function<void(const QString& token)>;

    // `serverURL` is the base address as the session normalised it. `onTokenRotated` is told the new token after
    // every refresh, before the requests waiting on it go on.
    explicit APIClient(QUrl serverURL, TokenRotated onTokenRotated = {}, QObject* parent = nullptr);
    ~APIClient() override;

    QUrl serverURL() const { return m_serverURL; }

    void setToken(std::optional<QString> token, AuthMethod method);
    std::optional<QString> currentToken() const { return m_token; }
    AuthMethod authMethod() const { return m_authMethod; }
    std::optional<APIVersion> apiVersion() const override { return m_apiVersion; }
    std::optional<InstanceInfo> instanceInfo() const { return m_instanceInfo; }
    bool isInvalidated() const { return m_isInvalidated; }

    // serverURL + "api" + "v1"/"v2" + path, joined by single slashes; a trailing slash of `path` stays.
    QUrl endpointURL(APIVersion version, const QString& path) const;

    // Discovery and sign-in

    // The server's self-description and API generation: "info" on v2, then on v1. Cached once it succeeds.
    QCoro::Task<InstanceInfo> discover(CancellationToken token = {});
    // Password sign-in; an empty passcode when the user gave none. Returns the new token, which it also keeps.
    QCoro::Task<QString> login(QString username, QString password, QString totpPasscode, CancellationToken token = {});
    // False only when the server answers 401: an unreachable server does not prove the token dead.
    QCoro::Task<bool> validateToken(CancellationToken token = {});
    // Never fails; clears the token once a generation is known.
    QCoro::Task<void> logout(CancellationToken token = {});
    QCoro::Task<VikunjaUser> currentUser(CancellationToken token = {});

    // Cookies
    // The refresh cookie is what keeps a password session alive beyond the access token's few minutes, and Qt
    // keeps cookies in memory only: the owner restores them before the first request and stores them again on
    // every cookiesChanged().

    // The cookies that apply to the server's host.
    QList<QNetworkCookie> exportCookies() const;
    // Cookies for other hosts are skipped; a cookie without domain is taken as the server's.
    void restoreCookies(const QList<QNetworkCookie>& cookies);
    // Deletes the cookies whose domain, without one leading ".", is the server's host (letter case ignored).
    void clearCookies();

    // Later requests fail with CancellationError without being sent; exchanges already running finish.
    void invalidate() override;

    // Backend operations
    // Every network operation first awaits discover() and fails with its error.

    // Markdown on v2, HTML otherwise (also before discovery).
    TaskDescriptionFormat descriptionFormat() const override;

    QCoro::Task<QList<Project>> listProjects(CancellationToken token = {}) override;
    QCoro::Task<QList<VikunjaLabel>> listLabels(CancellationToken token = {}) override;
    QCoro::Task<QList<VikunjaTask>> listTasks(std::optional<qint64> projectID, CancellationToken token = {}) override;
    QCoro::Task<VikunjaTask> readTask(qint64 id, CancellationToken token = {}) override;

    QCoro::Task<Project> createProject(ProjectDraft draft, CancellationToken token = {}) override;
    QCoro::Task<Project> updateProject(qint64 id, ProjectDraft draft, CancellationToken token = {}) override;
    QCoro::Task<void> deleteProject(qint64 id, CancellationToken token = {}) override;

    QCoro::Task<VikunjaLabel> createLabel(LabelDraft draft, CancellationToken token = {}) override;
    QCoro::Task<VikunjaLabel> updateLabel(qint64 id, LabelDraft draft, CancellationToken token = {}) override;
    QCoro::Task<void> deleteLabel(qint64 id, CancellationToken token = {}) override;

    // `description` as the user wrote it: sent as Markdown to v2, escaped here into the HTML that v1 stores.
    QCoro::Task<VikunjaTask> createTask(QString title, QString description, std::optional<Instant> dueDate,
                                        qint64 projectID, CancellationToken token = {}) override;
    QCoro::Task<VikunjaTask> updateTask(VikunjaTask task, bool descriptionChanged,
                                        CancellationToken token = {}) override;
    QCoro::Task<void> deleteTask(qint64 id, CancellationToken token = {}) override;
    QCoro::Task<VikunjaTask> duplicateTask(qint64 id, CancellationToken token = {}) override;

    QCoro::Task<QList<VikunjaLabel>> replaceTaskLabels(qint64 taskID, QList<VikunjaLabel> labels,
                                                       CancellationToken token = {}) override;
    QCoro::Task<void> addTaskLabel(qint64 taskID, qint64 labelID, CancellationToken token = {}) override;
    QCoro::Task<void> removeTaskLabel(qint64 taskID, qint64 labelID, CancellationToken token = {}) override;
    QCoro::Task<QList<VikunjaUser>> replaceTaskAssignees(qint64 taskID, QList<VikunjaUser> assignees,
                                                         CancellationToken token = {}) override;
    QCoro::Task<QList<VikunjaUser>> listAssignableUsers(qint64 projectID, QString query,
                                                        CancellationToken token = {}) override;

    QCoro::Task<QList<TaskAttachment>> listTaskAttachments(qint64 taskID, CancellationToken token = {}) override;
    QCoro::Task<TaskAttachmentUploadResult> uploadTaskAttachments(qint64 taskID, QList<TaskUploadFile> files,
                                                                  CancellationToken token = {}) override;
    QCoro::Task<void> deleteTaskAttachment(qint64 taskID, qint64 attachmentID, CancellationToken token = {}) override;
    QCoro::Task<QByteArray> downloadTaskAttachment(qint64 taskID, qint64 attachmentID,
                                                   CancellationToken token = {}) override;

    QCoro::Task<TaskRelation> addTaskRelation(qint64 taskID, qint64 otherTaskID, TaskRelationKind kind,
                                              CancellationToken token = {}) override;
    QCoro::Task<void> deleteTaskRelation(qint64 taskID, qint64 otherTaskID, TaskRelationKind kind,
                                         CancellationToken token = {}) override;

    QCoro::Task<QList<ProjectView>> listProjectViews(qint64 projectID, CancellationToken token = {}) override;
    QCoro::Task<QList<Bucket>> listBuckets(qint64 projectID, qint64 viewID, CancellationToken token = {}) override;
    QCoro::Task<ConstellationSystemLoad> loadConstellationSystem(qint64 projectID,
                                                                 CancellationToken token = {}) override;
    QCoro::Task<TaskBucketMove> moveTaskToBucket(qint64 taskID, qint64 projectID, qint64 viewID, qint64 bucketID,
                                                 CancellationToken token = {}) override;
    QCoro::Task<std::optional<ConstellationSummary>> constellationSummary(qint64 projectID, QTimeZone timeZone,
                                                                          CancellationToken token = {}) override;

    QCoro::Task<QList<TaskComment>> listComments(qint64 taskID, CancellationToken token = {}) override;
    // `comment` as the user wrote it: sent as Markdown to v2, escaped here into the HTML that v1 stores.
    QCoro::Task<TaskComment> createComment(qint64 taskID, QString comment, CancellationToken token = {}) override;
    QCoro::Task<TaskComment> updateComment(qint64 taskID, qint64 commentID, QString comment,
                                           CancellationToken token = {}) override;
    QCoro::Task<void> deleteComment(qint64 taskID, qint64 commentID, CancellationToken token = {}) override;

    QCoro::Task<CompletedTaskPage> listCompletedTasks(std::optional<qint64> projectID, qint64 page, qint64 perPage,
                                                      CancellationToken token = {}) override;

    // Seams

    // Multiplies every timeout, so that timeout tests run in milliseconds.
    void setTimeoutScale(double scale) { m_timeoutScale = scale; }
    // Adds CA certificates to the system's trusted set (TLS errors are never ignored).
    void addTrustedCertificates(const QList<QSslCertificate>& certificates);
    // Exchanges under way now, and the most there have been at once.
    int requestsInFlight() const { return m_requestsInFlight; }
    int peakRequestsInFlight() const { return m_peakRequestsInFlight; }

    // The standard English reason phrase of an HTTP status (the server's own text is absent over HTTP/2).
    static QString reasonPhrase(qint64 statusCode);

    // View tasks and upload seam

    // The tasks of one view of a project or saved filter, whatever the view's kind.
    QCoro::Task<QList<VikunjaTask>> listViewTasks(qint64 projectID, qint64 viewID, CancellationToken token = {});
    // Where upload boundaries take their UUID (default: a fresh random one), so that tests can pin the body's bytes.
    void setUUIDSource(std::function<QUuid()> source) { m_makeUUID = std::move(source); }

protected:
    // The multipart form of an upload: one "files" part per file, then the closing delimiter.
    static QByteArray multipartBody(const QList<TaskUploadFile>& files, const QString& boundary);
    // Page requests of the star-system load in flight at once, after its first page.
    static constexpr qint64 systemPagesInFlight = 3;

private:
    std::function<QUuid()> m_makeUUID;

signals:
    // A reply set or removed a cookie, or clearCookies() removed one.
    void cookiesChanged();

protected:
    // Request core (every exchange of every route passes here)

    QCoro::Task<HTTPResult> request(APIRequest request, CancellationToken token = {});

    // Accepts 200 to 299; otherwise throws APIError::http with the server's message, detail or reason phrase.
    static void validate(const HTTPResponse& response, const QByteArray& data);

    // An authenticated exchange with the client's generation, 30 seconds, refresh allowed and failures reported;
    // the body decodes as T.
    template <class T>
    QCoro::Task<T> send(QString method, QString path, QueryItems query = {}, CancellationToken token = {});
    template <class T, class Body>
    QCoro::Task<T> send(QString method, QString path, QueryItems query, Body body, bool authenticated,
                        QString contentType, CancellationToken token = {});

    // Paged listing

    // A route's query items for a generation; called once per page, from pages running at the same time.
    using QueryBuilder = std::function<QueryItems(APIVersion)>;

    template <class T> struct PageResult
    {
        QList<T> items;
        // Never below 1.
        qint64 totalPages = 1;
    };

    static constexpr qint64 defaultPageSize = 50;
    static constexpr qint64 largestPageSize = 250;
    static constexpr qint64 pagesInFlight = 6;
    static constexpr qint64 largestPageCount = 1000;

    // Every page of a list, in page order: page 1 first, then pages 2 to N with at most six in flight.
    template <class T> QCoro::Task<QList<T>> fetchAll(QString path, QueryBuilder query, CancellationToken token = {});
    template <class T>
    QCoro::Task<PageResult<T>> page(QString path, QueryBuilder query, APIVersion version, qint64 number, qint64 perPage,
                                    CancellationToken token = {});

    // The page size this server allows: its maxItemsPerPage up to 250, or 50 without one.
    qint64 pageSize() const;
    // v1 carries the page count in "x-pagination-total-pages"; missing or unreadable means 1.
    static qint64 totalPagesFromHeader(const HTTPResponse& response);

private:
    QCoro::Task<bool> refreshToken(CancellationToken token);
    QCoro::Task<bool> performRefresh();
    QCoro::Task<bool> runSharedRefresh();

    template <class T>
    static QCoro::Task<QList<T>> pageItems(QPointer<APIClient> self, QString path, QueryBuilder query,
                                           APIVersion version, qint64 number, qint64 perPage, CancellationToken token);

    QUrl requestURL(APIVersion version, const QString& path, const QueryItems& query) const;
    void setPeakInFlight();

    const QUrl m_serverURL;
    QNetworkAccessManager* m_manager = nullptr;
    APIClientCookieJar* m_cookieJar = nullptr;
    std::optional<QString> m_token;
    AuthMethod m_authMethod = AuthMethod::password;
    std::optional<APIVersion> m_apiVersion;
    std::optional<InstanceInfo> m_instanceInfo;
    const TokenRotated m_onTokenRotated;
    bool m_isInvalidated = false;
    std::optional<SharedOutcome<bool>> m_refreshTask;

    double m_timeoutScale = 1.0;
    QList<QSslCertificate> m_trustedCertificates;
    int m_requestsInFlight = 0;
    int m_peakRequestsInFlight = 0;
};

// Templates

template <class T>
QCoro::Task<T> APIClient::send(QString method, QString path, QueryItems query, CancellationToken token)
{
    APIRequest call;
    call.method = std::move(method);
    call.path = std::move(path);
    call.query = std::move(query);
    const HTTPResult result = co_await request(std::move(call), std::move(token));
    co_return JSONCoding::decode<T>(result.body);
}

template <class T, class Body>
QCoro::Task<T> APIClient::send(QString method, QString path, QueryItems query, Body body, bool authenticated,
                               QString contentType, CancellationToken token)
{
    APIRequest call;
    call.method = std::move(method);
    call.path = std::move(path);
    call.query = std::move(query);
    call.body = JSONCoding::encode(body);
    call.authenticated = authenticated;
    call.contentType = std::move(contentType);
    const HTTPResult result = co_await request(std::move(call), std::move(token));
    co_return JSONCoding::decode<T>(result.body);
}

template <class T>
QCoro::Task<APIClient::PageResult<T>> APIClient::page(QString path, QueryBuilder query, APIVersion version,
                                                      qint64 number, qint64 perPage, CancellationToken token)
{
    APIRequest call;
    call.method = QStringLiteral("GET");
    call.path = std::move(path);
    call.query = query(version);
    call.query.append({QStringLiteral("page"), QString::number(number)});
    call.query.append({QStringLiteral("per_page"), QString::number(perPage)});
    const HTTPResult result = co_await request(std::move(call), std::move(token));

    PageResult<T> answer;
    qint64 count = 1;
    if (version == APIVersion::v2) {
        Paginated<T> envelope = JSONCoding::decode<Paginated<T>>(result.body);
        answer.items = std::move(envelope.items);
        count = envelope.totalPages;
    } else {
        // A v1 route outside the generic list handler answers an empty list as null.
        answer.items = JSONCoding::decode<std::optional<QList<T>>>(result.body).value_or(QList<T>());
        count = totalPagesFromHeader(result.response);
    }
    answer.totalPages = count > 1 ? count : 1;
    co_return answer;
}

template <class T>
QCoro::Task<QList<T>> APIClient::pageItems(QPointer<APIClient> self, QString path, QueryBuilder query,
                                           APIVersion version, qint64 number, qint64 perPage, CancellationToken token)
{
    if (!self)
        throw CancellationError();
    PageResult<T> result =
        co_await self->page<T>(std::move(path), std::move(query), version, number, perPage, std::move(token));
    co_return std::move(result.items);
}

template <class T> QCoro::Task<QList<T>> APIClient::fetchAll(QString path, QueryBuilder query, CancellationToken token)
{
    if (!m_apiVersion)
        throw APIError::notVikunjaInstance();
    const APIVersion version = *m_apiVersion;
    const qint64 perPage = pageSize();
    const QPointer<APIClient> self(this);

    PageResult<T> first = co_await page<T>(path, query, version, 1, perPage, token);
    const qint64 pageCount = first.totalPages;
    if (pageCount == 1)
        co_return std::move(first.items);
    if (pageCount > largestPageCount)
        throw APIError::responseTooLarge(pageCount);

    // Pages 2 to N; the page count of later pages is ignored. The closure is a named local: g++ 12 destroys a
    // closure temporary twice when it is an argument of a coroutine called inside a co_await.
    auto startPage = [self, path, query, version, perPage](qsizetype index, CancellationToken childToken) {
        return pageItems<T>(self, path, query, version, index + 2, perPage, std::move(childToken));
    };
    const QList<QList<T>> rest =
        co_await AsyncHelpers::boundedFanOut(pageCount - 1, pagesInFlight, token, std::move(startPage));

    QList<T> items = std::move(first.items);
    for (const QList<T>& later : rest)
        items.append(later);
    co_return items;
}
