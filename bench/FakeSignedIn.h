#pragma once

// A session signed in to a server whose backend answers inside the call, so that a change's figure includes the
// backend's reply: the benches that drive real screens over generated workspaces share it.

#include "FakeBackend.h"
#include "SessionTesting.h"

#include "Session/AppSession.h"

namespace FakeSignedIn {

// Signs `session` in as "ada" over `backend`, which serves the same projects, labels and tasks: every project
// writable.
inline void signIn(const std::unique_ptr<AppSession>& session, const std::shared_ptr<FakeBackend>& backend,
                   const QList<Project>& projects, const QList<VikunjaLabel>& labels, QList<VikunjaTask> tasks)
{
    AppSession::IDSet writable;
    for (const Project& project : projects)
        writable.insert(project.id);
    SessionTesting::of(session).setMode(WorkspaceMode::server);
    SessionTesting::of(session).setUsername(QStringLiteral("ada"));
    backend->resumption = FakeResumption::immediate;
    SessionTesting::of(session).setClient(backend);
    session->applyProjectSnapshot(projects);
    SessionTesting::of(session).setWritableProjectIDs(writable);
    SessionTesting::of(session).setLabelCatalog(labels);
    backend->projects = projects;
    backend->labels = labels;
    backend->tasks = tasks;
    SessionTesting::of(session).setTasks(std::move(tasks));
    SessionTesting::of(session).setPhase(SessionPhase::signedIn);
}

} // namespace FakeSignedIn
