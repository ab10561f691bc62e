#pragma once

#include "Backend/TaskBackend.h"

#include <QString>

// The stamp that ties a reminder notification to the workspace that planned it.
namespace WorkspaceIdentity {

// "local" for a local workspace. For a server: the normalised server address (the address as passed in when the
// address rule refuses it), "|", and the user name trimmed; both lower-cased.
QString current(WorkspaceMode mode, const QString& serverAddress, const QString& username);

} // namespace WorkspaceIdentity
