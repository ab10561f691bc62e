#include "Session/AppSessionPrivate.h"

#include "Backend/APIError.h"
#include "Core/ServerAddress.h"
#include "Session/ServerAddressText.h"

QString normalizedServerAddress(const QString& address)
{
    const std::variant<QString, ServerAddress::Refusal> result = ServerAddress::normalized(address);
    if (const QString* text = std::get_if<QString>(&result))
        return *text;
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

// For requests and for the keys of the saved login and the offline files, which lower-case the address anyway.
QUrl AppSession::Private::normalizedServerURL(const QString& address)
{
    return QUrl(normalizedServerAddress(address));
}
