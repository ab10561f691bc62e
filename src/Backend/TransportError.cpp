/*
 * Turns Qt's network and TLS error codes into a small set of conditions, and each condition into a
 * fixed English sentence for the user. The two-argument conditionFor is the entry point for a
 * finished reply: it hands over to the certificate overload whenever TLS errors were reported and
 * reads the network code only otherwise. The resulting condition goes to the constructor, which
 * looks up the sentence through defaultMessage and keeps the technical detail apart from it. The
 * mapping functions are static and depend on their arguments alone.
 */
#include "Backend/TransportError.h"

// The base is built before the members, so the sentence has to be looked up from the parameter;
// m_condition is not set yet at that point.
TransportError::TransportError(Condition condition, QString detail)
    : KovraError(defaultMessage(condition))
    , m_condition(condition)
    , m_detail(std::move(detail))
{}

QString TransportError::defaultMessage(Condition condition)
{
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a newly added condition. The general sentence after the switch serves `other`.
    switch (condition) {
    case Condition::timedOut:
        return QStringLiteral("The request timed out.");
    case Condition::cannotConnectToHost:
        return QStringLiteral("Could not connect to the server.");
    case Condition::cannotFindHost:
        return QStringLiteral("A server with the specified hostname could not be found.");
    case Condition::dnsLookupFailed:
        return QStringLiteral("The server’s name could not be looked up.");
    case Condition::networkConnectionLost:
        return QStringLiteral("The network connection was lost.");
    case Condition::notConnectedToInternet:
        return QStringLiteral("The Internet connection appears to be offline.");
    case Condition::resourceUnavailable:
        return QStringLiteral("The requested resource is not available right now.");
    case Condition::secureConnectionFailed:
        return QStringLiteral("A secure connection to the server could not be made.");
    case Condition::serverCertificateUntrusted:
        return QStringLiteral("The server’s certificate is not trusted.");
    case Condition::serverCertificateExpired:
        return QStringLiteral("The server’s certificate has expired.");
    case Condition::serverCertificateNotYetValid:
        return QStringLiteral("The server’s certificate is not yet valid.");
    case Condition::unsupportedURL:
        return QStringLiteral("The server address is not supported.");
    case Condition::tooManyRedirects:
        return QStringLiteral("The server redirected the request too many times.");
    case Condition::redirectRefused:
        return QStringLiteral("The server redirected the request to another address.");
    case Condition::badServerResponse:
        return QStringLiteral("The server sent a response that could not be read.");
    case Condition::other:
        break;
    }
    return QStringLiteral("The request could not be completed.");
}

TransportError::Condition TransportError::conditionFor(const QList<QSslError>& sslErrors)
{
    // A certificate that is also untrusted must never pass for a merely early one: trust decides first.
    bool expired = false;
    bool notYetValid = false;
    bool untrusted = false;
    // The whole list is read before anything is decided, so the order of the errors does not
    // matter: expired followed by self-signed still gives untrusted.
    for (const QSslError& error : sslErrors) {
        switch (error.error()) {
        case QSslError::CertificateExpired:
            expired = true;
            break;
        case QSslError::CertificateNotYetValid:
            notYetValid = true;
            break;
        // Sets no flag, so a list with nothing but these entries ends as secureConnectionFailed,
        // just like an empty list.
        case QSslError::NoError:
            break;
        // Whatever is not purely a matter of dates counts as untrusted, for example a host name
        // mismatch or a revoked certificate.
        default:
            untrusted = true;
            break;
        }
    }
    if (untrusted)
        return Condition::serverCertificateUntrusted;
    // When one certificate of a chain has expired and another is not valid yet, the expired one is
    // reported.
    if (expired)
        return Condition::serverCertificateExpired;
    if (notYetValid)
        return Condition::serverCertificateNotYetValid;
    return Condition::secureConnectionFailed;
}

TransportError::Condition TransportError::conditionFor(QNetworkReply::NetworkError error,
                                                       const QList<QSslError>& sslErrors)
{
    // TLS errors outrank the network code, since a handshake stopped by an expired certificate
    // would otherwise come out as the general secureConnectionFailed.
    if (!sslErrors.isEmpty())
        return conditionFor(sslErrors);
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return Condition::cannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionClosedError:
        return Condition::networkConnectionLost;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return Condition::cannotFindHost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return Condition::timedOut;
    // Reached only when the handshake failed without any listed TLS error.
    case QNetworkReply::SslHandshakeFailedError:
        return Condition::secureConnectionFailed;
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return Condition::notConnectedToInternet;
    case QNetworkReply::TooManyRedirectsError:
        return Condition::tooManyRedirects;
    case QNetworkReply::InsecureRedirectError:
        return Condition::redirectRefused;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return Condition::unsupportedURL;
    case QNetworkReply::ProtocolFailure:
        return Condition::badServerResponse;
    case QNetworkReply::ServiceUnavailableError:
        return Condition::resourceUnavailable;
    // Takes in NoError and OperationCanceledError too, so a caller has to sort out cancelled
    // requests before mapping.
    default:
        return Condition::other;
    }
}
