#include "Session/WorkspaceIdentity.h"

#include "Core/ServerAddress.h"

#include <QUrl>

QString WorkspaceIdentity::current(WorkspaceMode mode, const QString& serverAddress, const QString& username)
{
    if (mode == WorkspaceMode::local)
        return QStringLiteral("local");
    const std::variant<QString, ServerAddress::Refusal> normalized = ServerAddress::normalized(serverAddress);
    QString address = serverAddress;
    // An address without a host ("" normalises to "https://") is no server address: it is stamped as given.
    if (const QString* text = std::get_if<QString>(&normalized)) {
        const std::optional<ServerAddress::Components> parts = ServerAddress::parse(*text);
        if (parts && parts->host && !parts->host->isEmpty())
            address = QUrl(*text).toString(QUrl::FullyEncoded);
    }
    return address.toLower() + QLatin1Char('|') + username.trimmed().toLower();
}
