#include "Server/ServerConnection.h"

#include "Backend/TransportError.h"
#include "Core/IntegerParsing.h"
#include "Core/ServerAddress.h"
#include "Diagnostics/ErrorReporting.h"
#include "Server/StreamedBody.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>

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
    // The body passed the request's limit and the reply was aborted.
    bool tooLarge = false;
    // The refused body's size: as declared, else as much of it as had arrived.
    qint64 tooLargeBytes = 0;
    // The reply was destroyed before it finished (its manager went away).
    bool lost = false;
};

struct ExchangeState
{
    ExchangeOutcome outcome;
    bool finished = false;
    AsyncHelpers::ResumePoint waiter;

    void complete()
    {
        finished = true;
        waiter.resume();
    }
};

struct WaitForExchange
{
    ExchangeState* state;
    bool await_ready() const noexcept { return state->finished; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->waiter.capture(handle); }
    void await_resume() const noexcept {}
};

// Waits for `reply` with an inactivity timer that every sign of progress restarts, so a slow upload that keeps
// moving is never cut. Qt's own transfer timeout is not used: it reports like a cancellation. A body that passes
// `bodyLimit` (declared or as it arrives) is aborted there, before it can fill memory.
QCoro::Task<ExchangeOutcome> awaitReply(QNetworkReply* reply, int idleMilliseconds, qint64 bodyLimit,
                                        CancellationToken token)
{
    auto state = std::make_shared<ExchangeState>();
    const QPointer<QNetworkReply> guard(reply);

    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [state](const QList<QSslError>& errors) { state->outcome.sslErrors += errors; });

    // Progress only notes its time; the timer, when it fires, waits out what is left of the idle time since then.
    // Restarting the timer itself on every piece of a reply costs more than the small exchanges it watches.
    auto* idle = new QTimer(reply);
    idle->setSingleShot(true);
    idle->setInterval(idleMilliseconds);
    auto sinceProgress = std::make_shared<QElapsedTimer>();
    sinceProgress->start();
    QObject::connect(idle, &QTimer::timeout, reply, [state, reply, idle, sinceProgress, idleMilliseconds] {
        const qint64 quiet = sinceProgress->elapsed();
        if (quiet < idleMilliseconds) {
            idle->start(int(idleMilliseconds - quiet));
            return;
        }
        state->outcome.timedOut = true;
        reply->abort();
    });
    const auto refuseIfTooLarge = [state, reply, bodyLimit] {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        const bool over =
            reply->bytesAvailable() > bodyLimit || (declared.isValid() && declared.toLongLong() > bodyLimit);
        if (over && !state->outcome.tooLarge) {
            state->outcome.tooLarge = true;
            state->outcome.tooLargeBytes = declared.isValid() ? declared.toLongLong() : reply->bytesAvailable();
            reply->abort();
        }
    };
    // Qt throttles the progress signals to one per 100 ms; readyRead comes with every piece of the body.
    const auto progressed = [sinceProgress] { sinceProgress->restart(); };
    const auto arrived = [progressed, refuseIfTooLarge] {
        progressed();
        refuseIfTooLarge();
    };
    QObject::connect(reply, &QNetworkReply::uploadProgress, idle, progressed);
    QObject::connect(reply, &QNetworkReply::downloadProgress, idle, progressed);
    QObject::connect(reply, &QNetworkReply::readyRead, idle, arrived);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, idle, arrived);

    const auto onFinished = [state, reply, idle, bodyLimit] {
        if (state->finished)
            return;
        idle->stop();
        ExchangeOutcome& outcome = state->outcome;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid())
            outcome.status = status.toLongLong();
        outcome.headers = reply->rawHeaderPairs();
        if (reply->isOpen() && !outcome.tooLarge) {
            if (reply->bytesAvailable() > bodyLimit) {
                outcome.tooLarge = true;
                outcome.tooLargeBytes = reply->bytesAvailable();
            } else
                outcome.body = reply->readAll();
        }
        outcome.error = reply->error();
        // Only a failure is told; the text of none is looked up among the translations.
        if (outcome.error != QNetworkReply::NoError)
            outcome.errorString = reply->errorString();
        // Qt ends a reply whose connection closed mid-body as if it were complete; a body shorter than declared is
        // a lost connection (the server may have applied the request), never an answer. A compressed body is
        // measured after decoding, so only a plain one is checked; 204 and 304 carry none.
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        const bool bodyExpected = outcome.status != 204 && outcome.status != 304;
        if (outcome.error == QNetworkReply::NoError && bodyExpected && !outcome.tooLarge && declared.isValid() &&
            !reply->hasRawHeader("Content-Encoding") && reply->operation() != QNetworkAccessManager::HeadOperation &&
            outcome.body.size() < declared.toLongLong()) {
            outcome.error = QNetworkReply::RemoteHostClosedError;
            outcome.errorString = QStringLiteral("Connection closed before the whole reply arrived");
        }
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

    // Aborting from the event loop keeps the canceller's stack out of the reply's signals, and on the reply's
    // thread whichever thread cancels.
    const QPointer<QObject> context = AsyncHelpers::threadContext();
    const CancellationCallback onCancel(token, [state, guard, context] {
        AsyncHelpers::postTo(context, [state, guard] {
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

QString withoutTrailingSlashes(QString path)
{
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// What percent-encoding leaves as it is.
bool isUnreserved(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' || u == u'.' ||
           u == u'_' || u == u'~';
}

} // namespace

bool isHTTPStatus(const APIError& error, std::initializer_list<qint64> statuses)
{
    if (error.kind() != APIError::Kind::http)
        return false;
    const std::optional<qint64> status = error.statusCode();
    return status && std::find(statuses.begin(), statuses.end(), *status) != statuses.end();
}

namespace {

// How many replies the clock offset is taken from: one reply held up on its way would skew a single reading.
constexpr qsizetype kClockReadings = 5;

// An HTTP date in its one current form, "Sun, 06 Nov 1994 08:49:37 GMT".
std::optional<qint64> httpDateMSecs(const QByteArray& text)
{
    const QDateTime read =
        QLocale::c().toDateTime(QString::fromLatin1(text.trimmed()), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!read.isValid())
        return std::nullopt;
    return QDateTime(read.date(), read.time(), Qt::UTC).toMSecsSinceEpoch();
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

ServerConnection::ServerConnection(QUrl serverURL, TokenRotated onTokenRotated, QObject* parent)
    : QObject(parent)
    , m_serverURL(std::move(serverURL))
    , m_basePath(withoutTrailingSlashes(m_serverURL.path(QUrl::FullyEncoded)))
    , m_addressError(addressError(m_serverURL))
    , m_manager(new QNetworkAccessManager(this))
    , m_onTokenRotated(std::move(onTokenRotated))
{
    setUpCookieJar();
    // Replies are private, so there is no cache at all, and a redirect may not carry the bearer token to another
    // origin.
    m_manager->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
}

ServerConnection::~ServerConnection()
{
    // Their coroutines resume later, see the connection gone and fail with the cancellation error.
    const auto replies = m_manager->findChildren<QNetworkReply*>();
    for (QNetworkReply* reply : replies)
        reply->abort();
}

void ServerConnection::setToken(std::optional<QString> token, AuthMethod method)
{
    m_token = std::move(token);
    m_authMethod = method;
}

QUrl ServerConnection::endpointURL(APIVersion version, const QString& path) const
{
    QUrl url = m_serverURL;
    QStringView relative = path;
    while (relative.startsWith(QLatin1Char('/')))
        relative = relative.mid(1);

    QString joined = m_basePath + QStringLiteral("/api/") + APIVersionWire::rawValue(version);
    if (!relative.isEmpty()) {
        joined += QLatin1Char('/');
        // Most paths are names and numbers that encoding leaves as they are.
        if (std::all_of(relative.begin(), relative.end(), [](QChar c) { return c == u'/' || isUnreserved(c); })) {
            joined += relative;
        } else {
            QStringList segments = relative.toString().split(QLatin1Char('/'));
            for (QString& segment : segments)
                segment = QString::fromLatin1(QUrl::toPercentEncoding(segment));
            joined += segments.join(QLatin1Char('/'));
        }
    }
    url.setPath(joined, QUrl::StrictMode);
    return url;
}

std::optional<APIError> ServerConnection::addressError(const QUrl& url)
{
    if (url.isRelative() || url.host().isEmpty())
        return APIError::invalidURL();
    try {
        checkAddress(url);
    } catch (const APIError& error) {
        return error;
    }
    return std::nullopt;
}

void ServerConnection::checkAddress(const QUrl& url)
{
    // Qt would read a "file:" or other address as a place to send the request to.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        throw APIError::invalidURL();
    if (!url.userInfo().isEmpty() || url.authority().contains(QLatin1Char('@')))
        throw APIError::credentialsInServerAddress();
    if (scheme == QLatin1String("http") && !isLocalOrPrivateHost(url.host()))
        throw APIError::insecureServerAddress();
}

QUrl ServerConnection::requestURL(APIVersion version, const QString& path, const QueryItems& query) const
{
    QUrl url = endpointURL(version, path);
    if (!url.isValid())
        throw APIError::invalidURL();
    // Scheme, credentials and host are the server address's own, and were checked once.
    if (m_addressError)
        throw *m_addressError;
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

void ServerConnection::noteServerDate(const QList<QPair<QByteArray, QByteArray>>& headers, qint64 receivedAtMSecs)
{
    const auto date = std::find_if(headers.cbegin(), headers.cend(), [](const QPair<QByteArray, QByteArray>& field) {
        return field.first.compare("Date", Qt::CaseInsensitive) == 0;
    });
    if (date == headers.cend())
        return;
    // The header changes once a second and parsing it costs more than a small request's other work: replies of
    // the same second reuse its reading.
    if (date->second != m_lastServerDate) {
        m_lastServerDate = date->second;
        m_lastServerDateMSecs = httpDateMSecs(date->second);
    }
    const std::optional<qint64> sent = m_lastServerDateMSecs;
    if (!sent)
        return;
    // The header counts whole seconds: the middle of its second is the best guess.
    m_clockOffsets.append(*sent + 500 - receivedAtMSecs);
    if (m_clockOffsets.size() > kClockReadings)
        m_clockOffsets.removeFirst();
}

std::optional<std::chrono::milliseconds> ServerConnection::clockOffset() const
{
    if (m_clockOffsets.isEmpty())
        return std::nullopt;
    QList<qint64> sorted = m_clockOffsets;
    std::sort(sorted.begin(), sorted.end());
    return std::chrono::milliseconds(sorted.at(sorted.size() / 2));
}

int ServerConnection::idleMilliseconds(const APIRequest& call) const
{
    const bool scaled = (m_timeoutScaleMethod.isEmpty() || call.method == m_timeoutScaleMethod) &&
                        (m_timeoutScalePath.pattern().isEmpty() || m_timeoutScalePath.match(call.path).hasMatch());
    const double idle = std::ceil(call.timeout * 1000.0 * (scaled ? m_timeoutScale : 1.0));
    return idle >= double(INT_MAX) ? INT_MAX : std::max(1, int(idle));
}

QCoro::Task<HTTPResult> ServerConnection::request(APIRequest call, CancellationToken token)
{
    // The manager, the token and the refresh are this thread's; a caller elsewhere would race them.
    // Checked in every build: a call from elsewhere is a programming error that would otherwise corrupt state.
    if (QThread::currentThread() != thread())
        qFatal("ServerConnection::request called from a thread other than the connection's");
    if (m_isInvalidated)
        throw CancellationError();
    token.throwIfCancelled();
    const std::optional<APIVersion> version = call.version ? call.version : m_apiVersion;
    if (!version)
        throw APIError::notVikunjaInstance();

    // Kept until the reply has finished: the network stack reads it until then.
    const std::unique_ptr<StreamedBody> streamed = call.streamedBody ? call.streamedBody() : nullptr;
    if (streamed)
        streamed->open(QIODevice::ReadOnly | QIODevice::Unbuffered);

    QNetworkRequest outgoing(requestURL(*version, call.path, call.query));
    outgoing.setRawHeader("Accept", "application/json");
    if (*version == APIVersion::v2 && call.sendsFormatHeader)
        outgoing.setRawHeader("X-Vikunja-Format", "markdown");
    if (call.body || streamed)
        outgoing.setRawHeader("Content-Type", call.contentType.toUtf8());
    if (streamed)
        outgoing.setHeader(QNetworkRequest::ContentLengthHeader, streamed->size());
    const std::optional<QString> sentToken = call.authenticated ? m_token : std::nullopt;
    if (sentToken)
        outgoing.setRawHeader("Authorization", "Bearer " + sentToken->toUtf8());
    if (call.sendsServerCookies) {
        const QByteArray cookies = serverCookieHeader(outgoing.url());
        if (!cookies.isEmpty()) {
            outgoing.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
            outgoing.setRawHeader("Cookie", cookies);
        }
    }
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    outgoing.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (!m_trustedCertificates.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_trustedCertificates);
        outgoing.setSslConfiguration(tls);
    }

    const QByteArray verb = call.method.toLatin1();
    QNetworkReply* reply = streamed    ? m_manager->sendCustomRequest(outgoing, verb, streamed.get())
                           : call.body ? m_manager->sendCustomRequest(outgoing, verb, *call.body)
                                       : m_manager->sendCustomRequest(outgoing, verb);

    m_lastTimeout = call.timeout;
    ++m_requestsInFlight;
    m_peakRequestsInFlight = std::max(m_peakRequestsInFlight, m_requestsInFlight);
    const QPointer<ServerConnection> self(this);
    ExchangeOutcome outcome = co_await awaitReply(reply, idleMilliseconds(call), call.bodyLimit, token);
    if (!self)
        throw CancellationError();
    --m_requestsInFlight;
    noteServerDate(outcome.headers, QDateTime::currentMSecsSinceEpoch());

    // A file of the body that failed as it was read cut the exchange short: that is what went wrong.
    if (streamed && streamed->failure() && !outcome.cancelled)
        throw *streamed->failure();
    if (outcome.cancelled || outcome.lost)
        throw CancellationError();
    if (outcome.tooLarge)
        throw APIError::responseBodyTooLarge(call.bodyLimit, outcome.tooLargeBytes);
    // A creation the server completed is handed back even to a caller that has just given up, so that what now
    // exists is recorded.
    const bool completed = outcome.status && outcome.error == QNetworkReply::NoError;
    if (token.isCancelled() && !(call.createsRecord && completed))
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
        // Sent before a renewal that has ended since: the new token is tried, the login is not renewed again.
        const bool refreshed = m_token != sentToken || co_await refreshToken(token);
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

void ServerConnection::validate(const HTTPResponse& response, const QByteArray& data)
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

// Token refresh

QCoro::Task<bool> ServerConnection::refreshToken(CancellationToken token)
{
    // Tested and set before the first wait, so concurrent 401s share one refresh.
    if (!m_refreshTask || m_refreshTask->isFinished())
        m_refreshTask = SharedOutcome<bool>::start(runSharedRefresh());
    const SharedOutcome<bool> outcome = *m_refreshTask;
    co_return co_await outcome.wait(std::move(token));
}

QCoro::Task<bool> ServerConnection::runSharedRefresh()
{
    // Not tied to any caller: a waiter that gives up does not stop it.
    const QPointer<ServerConnection> self(this);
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

QCoro::Task<bool> ServerConnection::performRefresh()
{
    const QPointer<ServerConnection> self(this);
    APIRequest call;
    call.method = QStringLiteral("POST");
    call.path = QStringLiteral("user/token/refresh");
    call.version = APIVersion::v1;
    // Only the refresh cookie authenticates this exchange.
    call.authenticated = false;
    call.mayRefresh = false;
    call.sendsServerCookies = true;

    AuthToken issued;
    try {
        const HTTPResult result = co_await request(std::move(call));
        issued = JSONCoding::decode<AuthToken>(result.body);
    } catch (const APIError& error) {
        if (isHTTPStatus(error, {401}))
            co_return false;
        throw;
    }
    if (!self)
        throw CancellationError();
    m_token = issued.token;
    if (m_onTokenRotated)
        m_onTokenRotated(issued.token);
    co_return true;
}

// Discovery

QCoro::Task<InstanceInfo> ServerConnection::discover(CancellationToken token)
{
    if (m_instanceInfo)
        co_return *m_instanceInfo;

    const QPointer<ServerConnection> self(this);
    std::optional<APIError> remembered;
    for (const APIVersion version : {APIVersion::v2, APIVersion::v1}) {
        APIRequest call;
        call.method = QStringLiteral("GET");
        call.path = QStringLiteral("info");
        call.version = version;
        call.authenticated = false;
        call.timeout = 15;
        call.reportsFailures = false;

        HTTPResult result;
        try {
            result = co_await request(std::move(call), token);
        } catch (const APIError& error) {
            // 404 and 405: this generation is not served here. Another failing status is kept in case the
            // other generation is not served either. Anything else (unreachable, bad address) ends it now.
            if (isHTTPStatus(error, {404, 405}))
                continue;
            if (error.kind() != APIError::Kind::http)
                throw;
            remembered = error;
            continue;
        }
        if (!self)
            throw CancellationError();

        InstanceInfo info;
        try {
            info = JSONCoding::decode<InstanceInfo>(result.body);
        } catch (const DecodingError&) {
            // A web page or another service answering: not a Vikunja server of this generation.
            continue;
        }
        m_apiVersion = version;
        m_instanceInfo = info;
        co_return info;
    }
    if (remembered)
        throw *remembered;
    throw APIError::notVikunjaInstance();
}

// Paging

qint64 ServerConnection::pageSize() const
{
    if (m_instanceInfo && m_instanceInfo->maxItemsPerPage > 0)
        return std::min(m_instanceInfo->maxItemsPerPage, largestPageSize);
    return defaultPageSize;
}

qint64 ServerConnection::totalPagesFromHeader(const HTTPResponse& response)
{
    const QByteArray text = response.header("x-pagination-total-pages").value_or(QByteArrayLiteral("1"));
    const std::optional<qint64> count = parseInteger<qint64>(QByteArrayView(text));
    return count && *count > 1 ? *count : 1;
}
