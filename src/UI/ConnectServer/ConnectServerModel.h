#pragma once

#include "UI/Common/AccountFormModel.h"

#include "Core/CancellationToken.h"
#include "Migration/WorkspaceMigration.h"
#include "Session/SessionValues.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class AppSession;

// Between the session and the connect-a-server sheet: the server address and user name (edited keystroke by
// keystroke), whether a connect runs, the copy's progress, and the connect itself. `changed()` comes at once, not
// once per turn: the sheet's page, its progress and its buttons follow each step as it is announced, and a Connect
// button left enabled for a turn after a connect began would take a second press. Every read and command is
// virtual, so that a test can show the sheet over a stand-in; without a session the reads are empty and a connect
// fails.
class ConnectServerModel : public AccountFormModel
{
    Q_OBJECT

public:
    explicit ConnectServerModel(AppSession* session, QObject* parent = nullptr);

    virtual bool isConnectingServer() const;
    // Set once the copy has begun; from then on nothing stops it.
    virtual std::optional<MigrationProgress> migration() const;

    // True once the workspace lives on the server. `stop` ends a connect that has not begun copying.
    virtual QCoro::Task<bool> connectServer(ServerCredential credential, CancellationToken stop);
};
