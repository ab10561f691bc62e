#pragma once

// The connection to one Vikunja server that every route unit of APIClient goes through: the request core, the
// token and its shared refresh, discovery of the API generation, paged listing and the cookie jar.

#include "Backend/APIError.h"
#include "Core/AsyncHelpers.h"
#include "Core/CancellationToken.h"
#include "Core/JSONCoding.h"
#include "Core/SerialExecutor.h"
#include "Model/ServerModels.h"

#include <QByteArray>
#include <QList>
#include <QNetworkCookie>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class ServerCookieJar;
class StreamedBody;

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
    // The most a JSON reply may carry; a larger one is aborted as it arrives.
    static constexpr qint64 jsonBodyLimit = 64 * 1024 * 1024;
    // The most an attachment download may carry.
    static constexpr qint64 attachmentBodyLimit = 209715200;

    QString method;
    // Relative to the versioned API root ("tasks/12/labels"), without a query.
    QString path;
    QueryItems query;
    // Absent: the discovered generation.
    std::optional<APIVersion> version;
    std::optional<QByteArray> body;
    // Instead of `body`, a body too large to hold whole: made afresh for each send (a repeat after a token refresh
    // too), read as it goes out. It may throw, and nothing is sent then.
    std::function<std::unique_ptr<StreamedBody>()> streamedBody;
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
    // The exchange creates something on the server: a reply that completed just as the caller cancelled is still
    // handed back, so that the caller can record what now exists.
    bool createsRecord = false;
    // Every unexpired cookie of the server's host goes along, whatever its path or Secure flag (the token refresh).
    bool sendsServerCookies = false;
    qint64 bodyLimit = jsonBodyLimit;
};

// True when `error` is an HTTP refusal with one of `statuses`.
bool isHTTPStatus(const APIError& error, std::initializer_list<qint64> statuses);

// Lives on the thread that made it; every exchange runs there. Operations take a trailing CancellationToken: when
// it stops, the running exchange is aborted and the operation fails with CancellationError.
class ServerConnection : public QObject
{
    Q_OBJECT
public:
    using TokenRotated = std::function<void(const QString& token)>;

    ServerConnection(QUrl serverURL, TokenRotated onTokenRotated, QObject* parent = nullptr);
    ~ServerConnection() override;

    QUrl serverURL() const { return m_serverURL; }

    void setToken(std::optional<QString> token, AuthMethod method);
    std::optional<QString> currentToken() const { return m_token; }
    AuthMethod authMethod() const { return m_authMethod; }
    std::optional<APIVersion> apiVersion() const { return m_apiVersion; }
    std::optional<InstanceInfo> instanceInfo() const { return m_instanceInfo; }
    // Whether discover() has succeeded (and now answers at once).
    bool isDiscovered() const { return m_instanceInfo.has_value(); }
    bool isInvalidated() const { return m_isInvalidated; }
    void invalidate() { m_isInvalidated = true; }
    // How far the server's clock runs ahead of this machine's (negative: behind), as the "Date" headers of its
    // latest replies say; none before a reply carried one.
    std::optional<std::chrono::milliseconds> clockOffset() const;

    // serverURL + "api" + "v1"/"v2" + path, joined by single slashes; a trailing slash of `path` stays.
    QUrl endpointURL(APIVersion version, const QString& path) const;

    // The server's self-description and API generation: "info" on v2, then on v1. Cached once it succeeds.
    QCoro::Task<InstanceInfo> discover(CancellationToken token = {});

    // Request core (every exchange of every route passes here)

    QCoro::Task<HTTPResult> request(APIRequest request, CancellationToken token = {});

    // Accepts 200 to 299; otherwise throws APIError::http with the server's message, detail or reason phrase.
    static void validate(const HTTPResponse& response, const QByteArray& data);

    // The standard English reason phrase of an HTTP status (the server's own text is absent over HTTP/2).
    static QString reasonPhrase(qint64 statusCode);

    // An authenticated exchange with the connection's generation, 30 seconds, refresh allowed and failures
    // reported; the body decodes as T.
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
    // The same pages apart, each decoded by `decoder` (on the calling thread when null) as it arrives; the requests
    // stay on this connection's thread.
    template <class T>
    QCoro::Task<QList<QList<T>>> fetchAllPages(QString path, QueryBuilder query, CancellationToken token,
                                               std::shared_ptr<SerialExecutor> decoder);
    // The same for lists whose pages may repeat items (the server lists some entries on every page, or ignores
    // the paging): the first of each id is kept.
    template <class T>
    QCoro::Task<QList<T>> fetchAllDistinct(QString path, QueryBuilder query, CancellationToken token = {});
    // For a server that may ignore the paging: pages are read one after another, each id kept once, and paging
    // stops at a page that adds no new id.
    template <class T>
    QCoro::Task<QList<T>> fetchUntilNothingNew(QString path, QueryBuilder query, CancellationToken token = {});
    template <class T>
    QCoro::Task<PageResult<T>> page(QString path, QueryBuilder query, APIVersion version, qint64 number, qint64 perPage,
                                    CancellationToken token = {}, std::shared_ptr<SerialExecutor> decoder = {});
    template <class T>
    static QCoro::Task<QList<T>> pageItems(QPointer<ServerConnection> self, QString path, QueryBuilder query,
                                           APIVersion version, qint64 number, qint64 perPage, CancellationToken token,
                                           std::shared_ptr<SerialExecutor> decoder = {});
    // A page's body as a server of that generation sends it: thread-safe, as the JSON decoder is.
    template <class T> static PageResult<T> decodePage(APIVersion version, const HTTPResult& result);

    // The page size this server allows: its maxItemsPerPage up to 250, or 50 without one.
    qint64 pageSize() const;
    // v1 carries the page count in "x-pagination-total-pages"; missing or unreadable means 1.
    static qint64 totalPagesFromHeader(const HTTPResponse& response);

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
    // Whether the token refresh has a cookie of this server to send.
    bool holdsRefreshCookie() const;

signals:
    // A reply set or removed a cookie, or clearCookies() removed one.
    void cookiesChanged();

private:
    friend struct ServerTesting;

    void setUpCookieJar();
    // The Cookie field of a request to `url` that carries every cookie of the server: first those the jar would
    // send, then the others by name. Empty when there are none.
    QByteArray serverCookieHeader(const QUrl& url) const;
    QCoro::Task<bool> refreshToken(CancellationToken token);
    QCoro::Task<bool> performRefresh();
    QCoro::Task<bool> runSharedRefresh();

    // The address must be usable before anything, the token above all, is sent to it.
    static void checkAddress(const QUrl& url);
    // What makes `url` unusable as a server address (checkAddress, a relative one or one without host); none.
    static std::optional<APIError> addressError(const QUrl& url);
    QUrl requestURL(APIVersion version, const QString& path, const QueryItems& query) const;
    int idleMilliseconds(const APIRequest& call) const;
    // Keeps the offset of a reply's "Date" header from this machine's clock when it arrived.
    void noteServerDate(const QList<QPair<QByteArray, QByteArray>>& headers, qint64 receivedAtMSecs);

    const QUrl m_serverURL;
    // The server address's path without its trailing slashes, which every endpoint's path starts with.
    const QString m_basePath;
    // Why the server address cannot be used; every request fails with it.
    const std::optional<APIError> m_addressError;
    QNetworkAccessManager* m_manager = nullptr;
    ServerCookieJar* m_cookieJar = nullptr;
    std::optional<QString> m_token;
    AuthMethod m_authMethod = AuthMethod::password;
    std::optional<APIVersion> m_apiVersion;
    std::optional<InstanceInfo> m_instanceInfo;
    const TokenRotated m_onTokenRotated;
    bool m_isInvalidated = false;
    std::optional<SharedOutcome<bool>> m_refreshTask;
    // Milliseconds, the latest replies' last.
    QList<qint64> m_clockOffsets;
    // The last "Date" header read and its time.
    QByteArray m_lastServerDate;
    std::optional<qint64> m_lastServerDateMSecs;

    // Test seams
    double m_timeoutScale = 1.0;
    // Scales only the requests whose method and path match these (every request when both are empty).
    QString m_timeoutScaleMethod;
    QRegularExpression m_timeoutScalePath;
    QList<QSslCertificate> m_trustedCertificates;
    // The unscaled timeout of the latest exchange, in seconds.
    double m_lastTimeout = 0;
    int m_requestsInFlight = 0;
    int m_peakRequestsInFlight = 0;
};

// Templates

namespace ServerPaging {

// The items of `pages` (at least one) in page order.
template <class T> QList<T> joined(QList<QList<T>> pages)
{
    QList<T> items = std::move(pages.first());
    for (qsizetype i = 1; i < pages.size(); ++i)
        items.append(std::move(pages[i]));
    return items;
}

// Appends the items of `page` whose id `seen` does not hold yet; returns how many it appended.
template <class T> qsizetype appendNew(QList<T>& items, QSet<qint64>& seen, const QList<T>& page)
{
    qsizetype added = 0;
    for (const T& item : page) {
        if (seen.contains(item.id))
            continue;
        seen.insert(item.id);
        items.append(item);
        ++added;
    }
    return added;
}

} // namespace ServerPaging

template <class T>
QCoro::Task<T> ServerConnection::send(QString method, QString path, QueryItems query, CancellationToken token)
{
    APIRequest call;
    call.method = std::move(method);
    call.path = std::move(path);
    call.query = std::move(query);
    const HTTPResult result = co_await request(std::move(call), std::move(token));
    co_return JSONCoding::decode<T>(result.body);
}

template <class T, class Body>
QCoro::Task<T> ServerConnection::send(QString method, QString path, QueryItems query, Body body, bool authenticated,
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
ServerConnection::PageResult<T> ServerConnection::decodePage(APIVersion version, const HTTPResult& result)
{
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
    return answer;
}

template <class T>
QCoro::Task<ServerConnection::PageResult<T>>
ServerConnection::page(QString path, QueryBuilder query, APIVersion version, qint64 number, qint64 perPage,
                       CancellationToken token, std::shared_ptr<SerialExecutor> decoder)
{
    APIRequest call;
    call.method = QStringLiteral("GET");
    call.path = std::move(path);
    call.query = query(version);
    call.query.append({QStringLiteral("page"), QString::number(number)});
    call.query.append({QStringLiteral("per_page"), QString::number(perPage)});
    HTTPResult result = co_await request(std::move(call), token);
    if (!decoder)
        co_return decodePage<T>(version, result);
    auto decode = [version, result = std::move(result)] { return decodePage<T>(version, result); };
    co_return co_await decoder->run(std::move(decode), std::move(token));
}

template <class T>
QCoro::Task<QList<T>> ServerConnection::pageItems(QPointer<ServerConnection> self, QString path, QueryBuilder query,
                                                  APIVersion version, qint64 number, qint64 perPage,
                                                  CancellationToken token, std::shared_ptr<SerialExecutor> decoder)
{
    if (!self)
        throw CancellationError();
    PageResult<T> result = co_await self->page<T>(std::move(path), std::move(query), version, number, perPage,
                                                  std::move(token), std::move(decoder));
    co_return std::move(result.items);
}

template <class T>
QCoro::Task<QList<T>> ServerConnection::fetchAll(QString path, QueryBuilder query, CancellationToken token)
{
    QList<QList<T>> pages = co_await fetchAllPages<T>(std::move(path), std::move(query), std::move(token), {});
    co_return ServerPaging::joined(std::move(pages));
}

template <class T>
QCoro::Task<QList<QList<T>>> ServerConnection::fetchAllPages(QString path, QueryBuilder query, CancellationToken token,
                                                             std::shared_ptr<SerialExecutor> decoder)
{
    if (!m_apiVersion)
        throw APIError::notVikunjaInstance();
    const APIVersion version = *m_apiVersion;
    const qint64 perPage = pageSize();
    const QPointer<ServerConnection> self(this);

    PageResult<T> first = co_await page<T>(path, query, version, 1, perPage, token, decoder);
    const qint64 pageCount = first.totalPages;
    QList<QList<T>> pages;
    pages.append(std::move(first.items));
    if (pageCount == 1)
        co_return pages;
    if (pageCount > largestPageCount)
        throw APIError::responseTooLarge(pageCount);

    // Pages 2 to N; the page count of later pages is ignored. The closure is a named local: g++ 12 destroys a
    // closure temporary twice when it is an argument of a coroutine called inside a co_await.
    auto startPage = [self, path, query, version, perPage, decoder](qsizetype index, CancellationToken childToken) {
        return pageItems<T>(self, path, query, version, index + 2, perPage, std::move(childToken), decoder);
    };
    QList<QList<T>> rest =
        co_await AsyncHelpers::boundedFanOut(pageCount - 1, pagesInFlight, token, std::move(startPage));
    pages.append(std::move(rest));
    co_return pages;
}

template <class T>
QCoro::Task<QList<T>> ServerConnection::fetchAllDistinct(QString path, QueryBuilder query, CancellationToken token)
{
    const QList<T> all = co_await fetchAll<T>(std::move(path), std::move(query), std::move(token));
    QList<T> items;
    QSet<qint64> seen;
    ServerPaging::appendNew(items, seen, all);
    co_return items;
}

template <class T>
QCoro::Task<QList<T>> ServerConnection::fetchUntilNothingNew(QString path, QueryBuilder query, CancellationToken token)
{
    if (!m_apiVersion)
        throw APIError::notVikunjaInstance();
    const APIVersion version = *m_apiVersion;
    const qint64 perPage = pageSize();
    const QPointer<ServerConnection> self(this);

    QList<T> items;
    QSet<qint64> seen;
    for (qint64 number = 1;; ++number) {
        if (!self)
            throw CancellationError();
        PageResult<T> next = co_await self->page<T>(path, query, version, number, perPage, token);
        if (next.totalPages > largestPageCount)
            throw APIError::responseTooLarge(next.totalPages);
        const qsizetype added = ServerPaging::appendNew(items, seen, next.items);
        if (number >= next.totalPages || added == 0)
            break;
    }
    co_return items;
}
