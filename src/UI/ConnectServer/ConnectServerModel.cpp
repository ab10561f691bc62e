#include "UI/ConnectServer/ConnectServerModel.h"

#include "Session/AppSession.h"

ConnectServerModel::ConnectServerModel(AppSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
    if (!session)
        return;
    connect(session, &AppSession::serverAddressChanged, this, &ConnectServerModel::changed);
    connect(session, &AppSession::usernameChanged, this, &ConnectServerModel::changed);
    connect(session, &AppSession::isConnectingServerChanged, this, &ConnectServerModel::changed);
    connect(session, &AppSession::migrationChanged, this, &ConnectServerModel::changed);
}

QString ConnectServerModel::serverAddress() const
{
    return m_session ? m_session->serverAddress() : QString();
}

QString ConnectServerModel::username() const
{
    return m_session ? m_session->username() : QString();
}

bool ConnectServerModel::isConnectingServer() const
{
    return m_session && m_session->isConnectingServer();
}

std::optional<MigrationProgress> ConnectServerModel::migration() const
{
    return m_session ? m_session->migration() : std::nullopt;
}

void ConnectServerModel::enterServerAddress(const QString& address)
{
    if (m_session)
        m_session->enterServerAddress(address);
}

void ConnectServerModel::enterUsername(const QString& username)
{
    if (m_session)
        m_session->enterUsername(username);
}

QCoro::Task<bool> ConnectServerModel::connectServer(ServerCredential credential, CancellationToken stop)
{
    // Held apart from this model, which may go with its sheet while the connect runs.
    const QPointer<AppSession> session = m_session;
    if (!session)
        co_return false;
    co_return co_await session->connectServer(std::move(credential), std::move(stop));
}
