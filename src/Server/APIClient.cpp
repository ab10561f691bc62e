#include "Server/APIClient.h"

#include "Diagnostics/ErrorReporting.h"
#include "Backend/TransportError.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringList>
#include <QTimer>

#include <climits>
#include <cmath>

// Qt keeps the jar's list protected and says nothing when a reply changes it.
class APIClientCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    std::function<void()> onChange;

    QList<QNetworkCookie> cookies() const { return allCookies(); }

    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookieList, const QUrl& url) override
    {
        const bool accepted = QNetworkCookieJar::setCookiesFromUrl(cookieList, url);
        // A reply that expires a cookie changes the jar too, so any Set-Cookie counts.
        if (!cookieList.isEmpty() && onChange)
            onChange();
        return accepted;
    }
};

namespace {

// What one finished QNetworkReply left behind, read while the reply still exists.
struct ExchangeOutcome
{
    std::optional<qint64> status;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QString errorString;
    QList<QSslError> sslErrors;
    bool timedOut = false;
    bool cancelled = false;
    // The reply was destroyed before it finished (its manager went away).
    bool lost = false;
};

struct ExchangeState
{
    ExchangeOutcome outcome;
    bool finished = false;
    std::coroutine_handle<> waiter;

    void complete()
    {
        finished = true;
        if (waiter)
            AsyncHelpers::resumeLater(std::exchange(waiter, {}));
    }
};

struct WaitForExchange
{
    ExchangeState* state;
    bool await_ready() const noexcept { return state->finished; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter = handle; }
    void await_resume() const noexcept {}
};

// Waits for `reply` with an inactivity timer that every sign of progress restarts, so a slow upload that keeps
// moving is never cut. Qt's own transfer timeout is not used: it reports like a cancellation.
QCoro::Task<ExchangeOutcome> awaitReply(QNetworkReply* reply, int idleMilliseconds, CancellationToken token)
{
    auto state = std::make_shared<ExchangeState>();
    const QPointer<QNetworkReply> guard(reply);

    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [state](const QList<QSslError>& errors) { state->outcome.sslErrors += errors; });

    auto* idle = new QTimer(reply);
    idle->setSingleShot(true);
    idle->setInterval(idleMilliseconds);
    QObject::connect(idle, &QTimer::timeout, reply, [state, reply] {
        state->outcome.timedOut = true;
        reply->abort();
    });
    // Qt throttles the progress signals to one per 100 ms; readyRead comes with every piece of the body.
    const auto restart = [idle] { idle->start(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, idle, restart);
    QObject::connect(reply, &QNetworkReply::readyRead, idle, restart);
    QObject::connect(reply, &QNetworkReply::downloadProgress, idle, restart);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, idle, restart);

    const auto onFinished = [state, reply, idle] {
        if (state->finished)
            return;
        idle->stop();
        ExchangeOutcome& outcome = state->outcome;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            outcome.status = status.toLongLong();
        outcome.headers = reply->rawHeaderPairs();
        if (reply->isOpen())
            outcome.body = reply->readAll();
        outcome.error = reply->error();
        outcome.errorString = reply->errorString();
        reply->deleteLater();
        state->complete();
    };
    QObject::connect(reply, &QNetworkReply::finished, reply, onFinished);
    QObject::connect(reply, &QObject::destroyed, [state] {
        if (state->finished)
            return;
        state->outcome.lost = true;
        state->complete();
    });
    if (reply->isFinished())
        onFinished();
    else
        idle->start();

    // Aborting from the event loop keeps the canceller's stack out of the reply's signals.
    const CancellationCallback onCancel(token, [state, guard] {
        AsyncHelpers::postToEventLoop([state, guard] {
            if (!guard || state->finished)
                return;
            state->outcome.cancelled = true;
            guard->abort();
        });
    });
    co_await WaitForExchange{state.get()};
    co_return std::move(state->outcome);
}

// Errors below the HTTP layer. Qt also flags 4xx and 5xx answers with errors of its own, and those still carry
// a status and a body that the status check reads.
bool isTransportLevel(QNetworkReply::NetworkError error)
{
    const int code = int(error);
    if (error == QNetworkReply::ProxyAuthenticationRequiredError)
        return false;
    return (code >= 1 && code <= 199) || error == QNetworkReply::ProtocolUnknownError ||
           error == QNetworkReply::ProtocolFailure;
}

bool domainNamesHost(QString domain, const QString& host)
{
    if (domain.startsWith(QLatin1Char('.')))
        domain.remove(0, 1);
    return domain.compare(host, Qt::CaseInsensitive) == 0;
}

// The cookie would be sent to `host`: its domain is the host, or a parent domain of it.
bool cookieAppliesTo(const QNetworkCookie& cookie, const QString& host)
{
    if (domainNamesHost(cookie.domain(), host))
        return true;
    const QString domain = cookie.domain();
    return domain.startsWith(QLatin1Char('.')) && host.endsWith(domain, Qt::CaseInsensitive);
}

} // namespace

std::optional<QByteArray> HTTPResponse::header(QByteArrayView name) const
{
    for (const auto& [key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

APIClient::APIClient(QUrl serverURL, TokenRotated onTokenRotated, QObject* parent)
    : QObject(parent)
    , m_serverURL(std::move(serverURL))
    , m_manager(new QNetworkAccessManager(this))
    , m_cookieJar(new APIClientCookieJar)
    , m_onTokenRotated(std::move(onTokenRotated))
{
    // The manager takes the jar; cookies are accepted and sent automatically. Replies are private, so there is
    // no cache at all, and a redirect may not carry the bearer token to another origin.
    m_manager->setCookieJar(m_cookieJar);
    m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    m_cookieJar->onChange = [this] { emit cookiesChanged(); };
}

APIClient::~APIClient()
{
    // Their coroutines resume later, see the client gone and fail with the cancellation error.
    const auto replies = m_manager->findChildren<QNetworkReply*>();
    for (QNetworkReply* reply : replies)
        reply->abort();
}

void APIClient::setToken(std::optional<QString> token, AuthMethod method)
{
    m_token = std::move(token);
    m_authMethod = method;
}

void APIClient::invalidate()
{
    m_isInvalidated = true;
}

void APIClient::addTrustedCertificates(const QList<QSslCertificate>& certificates)
{
    m_trustedCertificates += certificates;
}

QUrl APIClient::endpointURL(APIVersion version, const QString& path) const
{
    QUrl url = m_serverURL;
    QString base = url.path(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QString relative = path;
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);

    QString joined = base + QStringLiteral("/api/") + APIVersionWire::rawValue(version);
    if (!relative.isEmpty()) {
        QStringList segments = relative.split(QLatin1Char('/'));
        for (QString& segment : segments)
            segment = QString::fromLatin1(QUrl::toPercentEncoding(segment));
        joined += QLatin1Char('/') + segments.join(QLatin1Char('/'));
    }
    url.setPath(joined, QUrl::StrictMode);
    return url;
}

QUrl APIClient::requestURL(APIVersion version, const QString& path, const QueryItems& query) const
{
    QUrl url = endpointURL(version, path);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        throw APIError::invalidURL();
    // Every name and value is encoded outside the unreserved set: the server reads a literal "+" as a space.
    QByteArray encoded;
    for (const QueryItem& item : query) {
        if (!encoded.isEmpty())
            encoded += '&';
        encoded += QUrl::toPercentEncoding(item.name) + '=' + QUrl::toPercentEncoding(item.value);
    }
    url.setQuery(query.isEmpty() ? QString() : QString::fromLatin1(encoded), QUrl::StrictMode);
    if (!url.isValid())
        throw APIError::invalidURL();
    return url;
}

void APIClient::setPeakInFlight()
{
    m_peakRequestsInFlight = std::max(m_peakRequestsInFlight, m_requestsInFlight);
}

QCoro::Task<HTTPResult> APIClient::request(APIRequest call, CancellationToken token)
{
    if (m_isInvalidated)
        throw CancellationError();
    token.throwIfCancelled();
    const std::optional<APIVersion> version = call.version ? call.version : m_apiVersion;
    if (!version)
        throw APIError::notVikunjaInstance();

    QNetworkRequest outgoing(requestURL(*version, call.path, call.query));
    outgoing.setRawHeader("Accept", "application/json");
    if (*version == APIVersion::v2 && call.sendsFormatHeader)
        outgoing.setRawHeader("X-Vikunja-Format", "markdown");
    if (call.body)
        outgoing.setRawHeader("Content-Type", call.contentType.toUtf8());
    if (call.authenticated && m_token)
        outgoing.setRawHeader("Authorization", "Bearer " + m_token->toUtf8());
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    outgoing.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (!m_trustedCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_trustedCertificates);
        outgoing.setSslConfiguration(tls);
    }

    const QByteArray verb = call.method.toLatin1();
    QNetworkReply* reply = call.body ? m_manager->sendCustomRequest(outgoing, verb, *call.body)
                                     : m_manager->sendCustomRequest(outgoing, verb);
    const double idle = std::ceil(call.timeout * 1000.0 * m_timeoutScale);
    const int idleMilliseconds = idle >= double(INT_MAX) ? INT_MAX : std::max(1, int(idle));

    ++m_requestsInFlight;
    setPeakInFlight();
    const QPointer<APIClient> self(this);
    ExchangeOutcome outcome = co_await awaitReply(reply, idleMilliseconds, token);
    if (!self)
        throw CancellationError();
    --m_requestsInFlight;

    if (outcome.cancelled || outcome.lost || token.isCancelled())
        throw CancellationError();
    if (outcome.timedOut)
        throw TransportError(TransportError::Condition::timedOut);
    if (isTransportLevel(outcome.error) || (!outcome.status && outcome.error != QNetworkReply::NoError)) {
        if (outcome.error == QNetworkReply::OperationCanceledError)
            throw CancellationError();
        throw TransportError(TransportError::conditionFor(outcome.error, outcome.sslErrors), outcome.errorString);
    }
    if (!outcome.status)
        throw APIError::invalidResponse();

    HTTPResult result;
    result.body = std::move(outcome.body);
    result.response.statusCode = *outcome.status;
    result.response.headers = std::move(outcome.headers);
    const qint64 status = result.response.statusCode;

    if (status == 401 && call.authenticated && call.mayRefresh && m_authMethod == AuthMethod::password) {
        const bool refreshed = co_await refreshToken(token);
        if (!self)
            throw CancellationError();
        if (refreshed) {
            APIRequest repeat = std::move(call);
            repeat.version = version;
            repeat.authenticated = true;
            repeat.mayRefresh = false;
            co_return co_await request(std::move(repeat), std::move(token));
        }
    }

    // A PATCH that changed nothing may be answered 304 without a body: that is a success, and the caller reads
    // the resource again.
    if (status == 304 && call.method == QLatin1String("PATCH"))
        co_return result;

    try {
        validate(result.response, result.body);
    } catch (const APIError& error) {
        if (call.reportsFailures && error.kind() == APIError::Kind::http && status != 401)
            ErrorReporting::capture(RequestFailure(call.method, call.path, status, error.code()));
        throw;
    }
    co_return result;
}

void APIClient::validate(const HTTPResponse& response, const QByteArray& data)
{
    const qint64 status = response.statusCode;
    if (status >= 200 && status <= 299)
        return;
    std::optional<APIErrorPayload> payload;
    try {
        payload = JSONCoding::decode<APIErrorPayload>(data);
    } catch (const std::exception&) {
        // Not an error body (an HTML page, nothing at all): the reason phrase speaks instead.
    }
    QString message;
    if (payload && payload->message)
        message = *payload->message;
    else if (payload && payload->detail)
        message = *payload->detail;
    else
        message = reasonPhrase(status);
    throw APIError::http(status, payload ? payload->code : std::nullopt, message);
}

QCoro::Task<bool> APIClient::refreshToken(CancellationToken token)
{
    // Tested and set before the first wait, so concurrent 401s share one refresh.
    if (!m_refreshTask || m_refreshTask->isFinished())
        m_refreshTask = SharedOutcome<bool>::start(runSharedRefresh());
    const SharedOutcome<bool> outcome = *m_refreshTask;
    co_return co_await outcome.wait(std::move(token));
}

QCoro::Task<bool> APIClient::runSharedRefresh()
{
    // Not tied to any caller: a waiter that gives up does not stop it.
    const QPointer<APIClient> self(this);
    std::exception_ptr error;
    bool refreshed = false;
    try {
        refreshed = co_await performRefresh();
    } catch (...) {
        error = std::current_exception();
    }
    if (self)
        self->m_refreshTask.reset();
    if (error)
        std::rethrow_exception(error);
    co_return refreshed;
}

namespace {

// Standard English reason phrases (RFC 9110 and the registered extensions).
struct ReasonPhrase
{
    qint64 status;
    const char* text;
};
constexpr ReasonPhrase reasonPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

} // namespace

QString APIClient::reasonPhrase(qint64 statusCode)
{
    for (const ReasonPhrase& phrase : reasonPhrases) {
        if (phrase.status == statusCode)
            return QString::fromLatin1(phrase.text);
    }
    // A code without a standard phrase is named by its class.
    if (statusCode >= 100 && statusCode < 200)
        return QStringLiteral("Informational");
    if (statusCode >= 200 && statusCode < 300)
        return QStringLiteral("Success");
    if (statusCode >= 300 && statusCode < 400)
        return QStringLiteral("Redirection");
    if (statusCode >= 400 && statusCode < 500)
        return QStringLiteral("Client Error");
    if (statusCode >= 500 && statusCode < 600)
        return QStringLiteral("Server Error");
    return QStringLiteral("Unknown Status");
}

// Cookies

QList<QNetworkCookie> APIClient::exportCookies() const
{
    const QString host = m_serverURL.host();
    QList<QNetworkCookie> result;
    if (host.isEmpty())
        return result;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto cookies = m_cookieJar->cookies();
    for (const QNetworkCookie& cookie : cookies) {
        if (!cookie.isSessionCookie() && cookie.expirationDate() <= now)
            continue;
        if (cookieAppliesTo(cookie, host))
            result.append(cookie);
    }
    return result;
}

void APIClient::restoreCookies(const QList<QNetworkCookie>& cookies)
{
    const QString host = m_serverURL.host();
    if (host.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (QNetworkCookie cookie : cookies) {
        if (cookie.domain().isEmpty())
            cookie.setDomain(host);
        if (cookie.path().isEmpty())
            cookie.setPath(QStringLiteral("/"));
        if (!cookie.isSessionCookie() && cookie.expirationDate() <= now)
            continue;
        if (cookieAppliesTo(cookie, host))
            m_cookieJar->insertCookie(cookie);
    }
}

void APIClient::clearCookies()
{
    const QString host = m_serverURL.host();
    if (host.isEmpty())
        return;
    bool removed = false;
    const auto cookies = m_cookieJar->cookies();
    for (const QNetworkCookie& cookie : cookies) {
        if (domainNamesHost(cookie.domain(), host))
            removed = m_cookieJar->deleteCookie(cookie) || removed;
    }
    if (removed)
        emit cookiesChanged();
}
