#pragma once

#include "Backend/TaskBackend.h"
#include "Model/ServerModels.h"

#include <QString>
#include <QUrl>

#include <optional>

class AppSession;

// The web link of a task: the server's front-end address (else the server address) with "tasks" and the task's
// id appended as path components. Only a server session has links, and only a web address gives one.
namespace TaskLink {

std::optional<QUrl> make(WorkspaceMode mode, const std::optional<InstanceInfo>& info, const QString& serverAddress,
                         qint64 taskID);
std::optional<QUrl> make(const AppSession& session, qint64 taskID);
// Clears the clipboard, then puts the link's encoded text on it as plain text.
void copy(const QUrl& link);
// The one way texts are copied: the clipboard cleared, then the text as plain text.
void copyText(const QString& text);

} // namespace TaskLink
