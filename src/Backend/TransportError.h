#pragma once

#include "Core/KovraError.h"

#include <QNetworkReply>
#include <QSslError>
#include <QString>

// An exchange that produced no HTTP answer at all: the server could not be reached, the connection broke,
// the request went idle for too long, or TLS refused the server. The session tells "offline" from
// "refused" by the condition; a cancelled request is never one of these (see CancellationError).
class TransportError : public KovraError
{
public:
    enum class Condition {
        timedOut,
        cannotConnectToHost,
        cannotFindHost,
        dnsLookupFailed,
        networkConnectionLost,
        notConnectedToInternet,
        resourceUnavailable,
        secureConnectionFailed,
        serverCertificateUntrusted,
        serverCertificateExpired,
        serverCertificateNotYetValid,
        unsupportedURL,
        tooManyRedirects,
        redirectRefused,
        badServerResponse,
        other,
    };

    explicit TransportError(Condition condition, QString detail = {});

    Condition condition() const { return m_condition; }
    // The network stack's own description, for logs; the user sees message().
    QString detail() const { return m_detail; }

    static QString defaultMessage(Condition condition);

    // Maps a finished reply that carried no HTTP status. `sslErrors` are those the reply reported:
    // they tell an untrusted or expired certificate from one that is not valid yet.
    static Condition conditionFor(QNetworkReply::NetworkError error, const QList<QSslError>& sslErrors);
    static Condition conditionFor(const QList<QSslError>& sslErrors);

private:
    Condition m_condition;
    QString m_detail;
};
