/*
 * Turns the session's state into what the settings form reads. The session's change signals end in
 * either modeChanged or one combined connectionChanged; listeners then call mode() or connection()
 * to read the current values, since the signals carry none.
 */
#include "UI/Settings/SettingsModel.h"

#include "Session/AppSession.h"

SettingsModel::SettingsModel(AppSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_connection(this, [this] { emit connectionChanged(); })
{
    // Without a session nothing is connected, and the getters answer with defaults.
    if (!session)
        return;
    // The choice reads the mode alone, never the phase.
    connect(session, &AppSession::modeChanged, this, &SettingsModel::modeChanged);
    for (auto signal : {&AppSession::serverAddressChanged, &AppSession::usernameChanged, &AppSession::isOfflineChanged,
                        &AppSession::pendingSyncTaskIDsChanged, &AppSession::phaseChanged})
        connect(session, signal, this, [this] { m_connection.request(); });
    // The grouped signal covers other parts of the session too, so only the connection group
    // counts here.
    connect(session, &AppSession::changed, this, [this](AppSession::Group group) {
        if (group == AppSession::Group::connection)
            m_connection.request();
    });
}

AppSession* SettingsModel::session() const
{
    return m_session;
}

WorkspaceMode SettingsModel::mode() const
{
    return m_session ? m_session->mode() : WorkspaceMode::server;
}

SettingsConnection SettingsModel::connection() const
{
    SettingsConnection connection;
    // The default value: password method, zero waiting, not signed out.
    if (!m_session)
        return connection;
    const AppSession& session = *m_session;
    connection.serverAddress = session.serverAddress();
    connection.apiVersion = session.apiVersion();
    if (session.instanceInfo())
        connection.serverVersion = session.instanceInfo()->version;
    connection.authMethod = session.authMethod();
    connection.username = session.username();
    connection.isOffline = session.isOffline();
    connection.waitingToSync = session.pendingSyncTaskIDs().size();
    connection.isSignedOut = session.phase() == SessionPhase::signedOut;
    return connection;
}
