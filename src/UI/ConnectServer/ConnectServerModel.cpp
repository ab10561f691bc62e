/*
 * Passes the sheet's reads and its connect command on to the session, and turns two of the
 * session's signals into changed(). The session may be null, so each function here checks it
 * first.
 */
#include "UI/ConnectServer/ConnectServerModel.h"

#include "Session/AppSession.h"

ConnectServerModel::ConnectServerModel(AppSession* session, QObject* parent)
    : AccountFormModel(session, parent)
{
    if (!session)
        return;
    connect(session, &AppSession::isConnectingServerChanged, this, &ConnectServerModel::changed);
    connect(session, &AppSession::migrationChanged, this, &ConnectServerModel::changed);
}

bool ConnectServerModel::isConnectingServer() const
{
    return session() && session()->isConnectingServer();
}

std::optional<MigrationProgress> ConnectServerModel::migration() const
{
    return session() ? session()->migration() : std::nullopt;
}

// Credential and token are taken by value, so the coroutine owns them while it is suspended.
QCoro::Task<bool> ConnectServerModel::connectServer(ServerCredential credential, CancellationToken stop)
{
    // Held apart from this model, which may go with its sheet while the connect runs.
    const QPointer<AppSession> held = session();
    if (!held)
        co_return false;
    co_return co_await held->connectServer(std::move(credential), std::move(stop));
}
