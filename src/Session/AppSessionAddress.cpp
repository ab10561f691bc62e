#include "Session/AppSession.h"

#include "Backend/APIError.h"
#include "Core/ServerAddress.h"

QUrl AppSession::normalizedServerURL(const QString& address)
{
    const std::variant<QString, ServerAddress::Refusal> result = ServerAddress::normalized(address);
    if (const QString* text = std::get_if<QString>(&result))
        return QUrl(*text);
    switch (std::get<ServerAddress::Refusal>(result)) {
    case ServerAddress::Refusal::credentialsInServerAddress:
        throw APIError::credentialsInServerAddress();
    case ServerAddress::Refusal::insecureServerAddress:
        throw APIError::insecureServerAddress();
    case ServerAddress::Refusal::invalidURL:
        break;
    }
    throw APIError::invalidURL();
}
