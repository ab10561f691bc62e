#pragma once

#include "Backend/TaskBackend.h"
#include "Core/OncePerTurn.h"
#include "Model/ServerModels.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class AppSession;

// What the Connection section shows of the session, as one value.
struct SettingsConnection
{
    QString serverAddress;
    std::optional<APIVersion> apiVersion;
    // None without the server's information.
    std::optional<QString> serverVersion;
    AuthMethod authMethod = AuthMethod::password;
    QString username;
    bool isOffline = false;
    qsizetype waitingToSync = 0;
    // The account was signed out (or never signed in): nothing of it is shown, and there is nothing to sign out of.
    bool isSignedOut = false;
};

// Between the session and the settings form: the workspace mode, which chooses the account sections (announced at
// once, since the sections are built anew with it), and the connection, signed out included, announced once per
// event-loop turn.
class SettingsModel : public QObject
{
    Q_OBJECT

public:
    explicit SettingsModel(AppSession* session, QObject* parent = nullptr);

    AppSession* session() const;
    WorkspaceMode mode() const;
    SettingsConnection connection() const;

signals:
    void modeChanged();
    void connectionChanged();

private:
    QPointer<AppSession> m_session;
    OncePerTurn m_connection;
};
