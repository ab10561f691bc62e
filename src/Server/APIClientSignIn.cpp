// Sign-in, the token check, sign-out and the signed-in user.

#include "Server/APIClient.h"
#include "Server/APIClientRoutes.h"

using namespace APIRoutes;

QCoro::Task<QString> APIClient::login(QString username, QString password, QString totpPasscode, CancellationToken token)
{
    const QPointer<ServerConnection> connection(m_connection);
    co_await discoverSpeaksV2(connection, token);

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
    const HTTPResult result = co_await connection->request(std::move(call), std::move(token));
    if (!connection)
        throw CancellationError();

    const AuthToken issued = JSONCoding::decode<AuthToken>(result.body);
    // The session saves the token itself; onTokenRotated is for refreshes only.
    connection->setToken(issued.token, connection->authMethod());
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
        co_await m_connection->request(std::move(call), token);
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

QCoro::Task<void> APIClient::logout(CancellationToken token)
{
    const std::optional<APIVersion> version = m_connection->apiVersion();
    if (!version)
        co_return;
    const QPointer<ServerConnection> connection(m_connection);
    APIRequest call;
    call.method = QStringLiteral("POST");
    call.path = *version == APIVersion::v2 ? QStringLiteral("logout") : QStringLiteral("user/logout");
    try {
        co_await connection->request(std::move(call), std::move(token));
    } catch (...) {
        // Signing out goes on whatever the server says.
    }
    if (connection)
        connection->setToken(std::nullopt, connection->authMethod());
}

QCoro::Task<VikunjaUser> APIClient::currentUser(CancellationToken token)
{
    return m_connection->send<VikunjaUser>(QStringLiteral("GET"), QStringLiteral("user"), {}, std::move(token));
}
