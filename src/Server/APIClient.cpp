/*
 * Sets up the client and passes its session calls straight to one ServerConnection: the token, the
 * discovered server description, the invalidated state and the cookies. The getters read the
 * connection's state at the moment of the call and no copy is kept here, so the two cannot
 * disagree. Cookie changes travel the other way, as a signal of the connection that the client
 * emits again as its own.
 */
#include "Server/APIClient.h"

#include "Server/ServerConnection.h"

// The connection gets the client as its QObject parent, so it is deleted in the QObject base
// destructor, after the client's own members, m_worker included, have been released. Code that
// runs while the connection is torn down must therefore not reach for them.
APIClient::APIClient(QUrl serverURL, TokenRotated onTokenRotated, QObject* parent)
    : QObject(parent)
    , m_connection(new ServerConnection(std::move(serverURL), std::move(onTokenRotated), this))
    , m_worker(std::make_shared<SerialExecutor>())
{
    connect(m_connection, &ServerConnection::cookiesChanged, this, &APIClient::cookiesChanged);
}

// The connection, a child, goes with the client and aborts what is still running.
APIClient::~APIClient() = default;

QUrl APIClient::serverURL() const
{
    return m_connection->serverURL();
}

void APIClient::setToken(std::optional<QString> token, AuthMethod method)
{
    m_connection->setToken(std::move(token), method);
}

std::optional<QString> APIClient::currentToken() const
{
    return m_connection->currentToken();
}

AuthMethod APIClient::authMethod() const
{
    return m_connection->authMethod();
}

std::optional<std::chrono::milliseconds> APIClient::serverClockOffset() const
{
    return m_connection->clockOffset();
}

std::optional<APIVersion> APIClient::apiVersion() const
{
    return m_connection->apiVersion();
}

std::optional<InstanceInfo> APIClient::instanceInfo() const
{
    return m_connection->instanceInfo();
}

bool APIClient::isInvalidated() const
{
    return m_connection->isInvalidated();
}

void APIClient::invalidate()
{
    m_connection->invalidate();
}

QUrl APIClient::endpointURL(APIVersion version, const QString& path) const
{
    return m_connection->endpointURL(version, path);
}

// Not a coroutine itself: it hands on the connection's task, so a failure reaches the caller when
// that task is awaited.
QCoro::Task<InstanceInfo> APIClient::discover(CancellationToken token)
{
    return m_connection->discover(std::move(token));
}

QString APIClient::reasonPhrase(qint64 statusCode)
{
    return ServerConnection::reasonPhrase(statusCode);
}

QList<QNetworkCookie> APIClient::exportCookies() const
{
    return m_connection->exportCookies();
}

void APIClient::restoreCookies(const QList<QNetworkCookie>& cookies)
{
    m_connection->restoreCookies(cookies);
}

void APIClient::clearCookies()
{
    m_connection->clearCookies();
}

bool APIClient::holdsRefreshCookie() const
{
    return m_connection->holdsRefreshCookie();
}
