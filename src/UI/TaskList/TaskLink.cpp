#include "UI/TaskList/TaskLink.h"

#include "Session/AppSession.h"

#include <QClipboard>
#include <QGuiApplication>

std::optional<QUrl> TaskLink::make(WorkspaceMode mode, const std::optional<InstanceInfo>& info,
                                   const QString& serverAddress, qint64 taskID)
{
    if (mode != WorkspaceMode::server)
        return std::nullopt;
    const QString base = info && !info->frontendURL.isEmpty() ? info->frontendURL : serverAddress;
    if (base.isEmpty())
        return std::nullopt;
    QUrl url(base, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // A link is for a browser: a script or file address from the server's self-description is no task link.
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    // A link is shared and pasted: a user name or password in the server's address must never go with it.
    url.setUserInfo(QString());
    // Appended, not resolved: resolving would drop the last segment of a base installed below a path.
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    path += QStringLiteral("tasks/") + QString::number(taskID);
    url.setPath(path);
    return url;
}

std::optional<QUrl> TaskLink::make(const AppSession& session, qint64 taskID)
{
    return make(session.mode(), session.instanceInfo(), session.serverAddress(), taskID);
}

void TaskLink::copy(const QUrl& link)
{
    copyText(QString::fromUtf8(link.toEncoded()));
}

void TaskLink::copyText(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}
