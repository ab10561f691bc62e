/*
 * Loads projects, labels and tasks into the session, tests its credential and ends it. Each loader
 * remembers the client before it suspends and stores the answer only if the session still holds
 * that client, so a late reply cannot overwrite another session's data.
 */
#pragma once

// TEMPORARY: stand-ins for members other areas are building (loading, errors, session end, address rules), so
// that sign-in and restore run end to end before those land. Removed at the merge.

#include "Backend/APIError.h"
#include "Core/ServerAddress.h"
#include "Server/APIClient.h"
#include "Session/AppSession.h"

#include <QCoreApplication>

#include <algorithm>

namespace Pending {

inline const QString signInFailedTitle = QStringLiteral("Couldn’t Sign In");
inline const QString workspaceFailedTitle = QStringLiteral("Couldn’t Open Workspace");
inline const QString keychainUnreadableTitle = QStringLiteral("Couldn’t Read the Saved Login");

inline QCoro::Task<void> removeAttachmentCache()
{
    co_return;
}

inline QCoro::Task<void> reloadProjects(AppSession& session)
{
    // The shared pointer also keeps the backend alive across the wait. A failure here reaches the
    // caller.
    const std::shared_ptr<TaskBackend> client = session.client();
    QList<Project> projects = co_await client->listProjects();
    if (session.client() == client)
        session.setProjects(projects);
}

inline QCoro::Task<void> reloadLabels(AppSession& session)
{
    const std::shared_ptr<TaskBackend> client = session.client();
    // A failed label load is swallowed and leaves the earlier catalog in place.
    try {
        QList<VikunjaLabel> labels = co_await client->listLabels();
        if (session.client() == client)
            session.setLabelCatalog(labels);
    } catch (...) {
    }
}

inline QCoro::Task<void> fetchTasks(AppSession& session, bool)
{
    const std::shared_ptr<TaskBackend> client = session.client();
    QList<VikunjaTask> tasks = co_await client->listTasks(std::nullopt);
    // Tasks that compare equal keep the order the backend returned.
    std::stable_sort(tasks.begin(), tasks.end(), &AppSession::precedes);
    if (session.client() == client)
        session.setTasks(tasks);
}

inline QCoro::Task<bool> credentialIsDead(AppSession& session, std::shared_ptr<TaskBackend> client)
{
    // Only an API token on a real API client is put to the server; every other combination counts
    // as dead without a request.
    auto* api = dynamic_cast<APIClient*>(client.get());
    if (session.authMethod() == AuthMethod::apiToken && api)
        co_return !(co_await api->validateToken());
    co_return true;
}

inline void clearSessionState(AppSession& session)
{
    // The phase changes last, once the session's data is already empty.
    session.setClient(nullptr);
    session.setOfflineStore(nullptr);
    session.setOutbox(nullptr);
    session.setPendingSyncTaskIDs({});
    session.setFailedOfflineCreateIDs({});
    session.setTasks({});
    session.setProjects({});
    session.setLabelCatalog({});
    session.setIsOffline(false);
    session.setPhase(SessionPhase::signedOut);
}

inline QCoro::Task<void> endSession(AppSession& session, std::optional<QString> message, bool removeToken)
{
    const std::shared_ptr<TaskBackend> client = session.client();
    if (removeToken) {
        try {
            // The token is looked up by server address. A failed removal must not keep the session
            // from ending.
            co_await session.tokenStore()->remove(AppSession::normalizedServerURL(session.serverAddress()));
        } catch (...) {
        }
    }
    if (client)
        client->invalidate();
    clearSessionState(session);
    // Set after the clearing, so the message belongs to the signed-out state.
    session.setErrorMessage(message);
    session.setErrorTitle(std::nullopt);
}

} // namespace Pending
