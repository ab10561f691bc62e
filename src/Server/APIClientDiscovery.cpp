#include "Server/APIClient.h"

namespace {

bool isHTTPStatus(const APIError& error, std::initializer_list<qint64> statuses)
{
    if (error.kind() != APIError::Kind::http)
        return false;
    const std::optional<qint64> status = error.statusCode();
    return status && std::find(statuses.begin(), statuses.end(), *status) != statuses.end();
}

} // namespace

QCoro::Task<InstanceInfo> APIClient::discover(CancellationToken token)
{
    if (m_instanceInfo)
        co_return *m_instanceInfo;

    const QPointer<APIClient> self(this);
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

QCoro::Task<QString> APIClient::login(QString username, QString password, QString totpPasscode, CancellationToken token)
{
    const QPointer<APIClient> self(this);
    co_await discover(token);
    if (!self)
        throw CancellationError();

    LoginRequest body;
    body.username = std::move(username);
    body.password = std::move(password);
    body.totpPasscode = std::move(totpPasscode);
    body.longToken = true;

    APIRequest call;
    call.method = QStringLiteral("POST");
    call.path = QStringLiteral("login");
    call.body = JSONCoding::encode(body);
    call.authenticated = false;
    const HTTPResult result = co_await request(std::move(call), std::move(token));
    if (!self)
        throw CancellationError();

    const AuthToken issued = JSONCoding::decode<AuthToken>(result.body);
    // The session saves the token itself; onTokenRotated is for refreshes only.
    m_token = issued.token;
    co_return issued.token;
}

QCoro::Task<bool> APIClient::validateToken(CancellationToken token)
{
    APIRequest call;
    call.method = QStringLiteral("GET");
    call.path = QStringLiteral("token/test");
    call.version = APIVersion::v1;
    call.mayRefresh = false;
    try {
        co_await request(std::move(call), token);
    } catch (const APIError& error) {
        co_return !isHTTPStatus(error, {401});
    } catch (const CancellationError&) {
        // The caller's own cancellation is reported as such; an invalidated client proves nothing.
        if (token.isCancelled())
            throw;
        co_return true;
    } catch (const std::exception&) {
        // Unreachable, timed out, TLS refused: none of them proves the token dead.
        co_return true;
    }
    co_return true;
}

QCoro::Task<bool> APIClient::performRefresh()
{
    const QPointer<APIClient> self(this);
    APIRequest call;
    call.method = QStringLiteral("POST");
    call.path = QStringLiteral("user/token/refresh");
    call.version = APIVersion::v1;
    // Only the refresh cookie authenticates this exchange.
    call.authenticated = false;
    call.mayRefresh = false;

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

QCoro::Task<void> APIClient::logout(CancellationToken token)
{
    if (!m_apiVersion)
        co_return;
    const QPointer<APIClient> self(this);
    APIRequest call;
    call.method = QStringLiteral("POST");
    call.path = *m_apiVersion == APIVersion::v2 ? QStringLiteral("logout") : QStringLiteral("user/logout");
    try {
        co_await request(std::move(call), std::move(token));
    } catch (...) {
        // Signing out goes on whatever the server says.
    }
    if (self)
        self->m_token.reset();
}

QCoro::Task<VikunjaUser> APIClient::currentUser(CancellationToken token)
{
    return send<VikunjaUser>(QStringLiteral("GET"), QStringLiteral("user"), {}, std::move(token));
}
