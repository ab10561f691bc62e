#pragma once

// What only tests reach of the server client: its connection (the request core and paging driven directly), the
// timeout scale, extra trusted CAs, the count of exchanges in flight and the UUID of upload boundaries.

#include "Server/APIClient.h"
#include "Server/ServerConnection.h"
#include "Server/StreamedBody.h"

#include <QList>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QUuid>

#include <functional>
#include <memory>

struct ServerTesting
{
    static ServerConnection& connection(APIClient& client) { return *client.m_connection; }

    // Multiplies the timeouts of the requests with `method` whose path below the API root matches `path` (every
    // request when both are empty), so that a timeout test runs in milliseconds while every other request keeps
    // its own time.
    static void setTimeoutScale(APIClient& client, double scale, const QString& method = {},
                                const QRegularExpression& path = {})
    {
        client.m_connection->m_timeoutScale = scale;
        client.m_connection->m_timeoutScaleMethod = method;
        client.m_connection->m_timeoutScalePath = path;
    }
    // Adds CA certificates to the system's trusted set (TLS errors are never ignored).
    static void addTrustedCertificates(APIClient& client, const QList<QSslCertificate>& certificates)
    {
        client.m_connection->m_trustedCertificates += certificates;
    }
    // The unscaled timeout of the latest exchange, in seconds.
    static double lastTimeout(const APIClient& client) { return client.m_connection->m_lastTimeout; }
    // Exchanges under way now, and the most there have been at once.
    static int requestsInFlight(const APIClient& client) { return client.m_connection->m_requestsInFlight; }
    static int peakRequestsInFlight(const APIClient& client) { return client.m_connection->m_peakRequestsInFlight; }

    static void setUUIDSource(APIClient& client, std::function<QUuid()> source)
    {
        client.m_makeUUID = std::move(source);
    }
    static std::unique_ptr<StreamedBody> streamedMultipartBody(const QList<TaskUploadFile>& files,
                                                               const QString& boundary)
    {
        return APIClient::multipartBody(files, boundary);
    }
    // The whole body as it goes out.
    static QByteArray multipartBody(const QList<TaskUploadFile>& files, const QString& boundary)
    {
        const std::unique_ptr<StreamedBody> body = APIClient::multipartBody(files, boundary);
        body->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        return body->readAll();
    }
    // The network access manager of the connection, to watch replies finish.
    static QNetworkAccessManager* manager(APIClient& client) { return client.m_connection->m_manager; }
};
