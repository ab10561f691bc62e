#pragma once

// Small pieces shared by the route files of APIClient (tasks, projects and labels, relations, comments).

#include "Model/TaskDescription.h"
#include "Server/APIClient.h"
#include "Server/ServerConnection.h"

#include <QPointer>
#include <QString>

namespace APIRoutes {

// A generation-1 server stores task descriptions and comments as HTML and shows what it gets verbatim, so plain
// text is escaped before it goes there (not idempotent: an "&amp;" already in the text becomes "&amp;amp;").
inline QString escapedForHTML(QString text)
{
    return TaskDescription::fromTypedText(text, TaskDescriptionFormat::html);
}

inline QString idText(qint64 id)
{
    return QString::number(id);
}

// The methods follow one pattern across the routes of both generations.
inline QString createMethod(bool v2)
{
    return v2 ? QStringLiteral("POST") : QStringLiteral("PUT");
}
inline QString replaceListMethod(bool v2)
{
    return v2 ? QStringLiteral("PUT") : QStringLiteral("POST");
}
inline QString changeMethod(bool v2)
{
    return v2 ? QStringLiteral("PATCH") : QStringLiteral("POST");
}

inline QString mergePatchType()
{
    return QStringLiteral("application/merge-patch+json");
}

inline APIRequest call(QString method, QString path)
{
    APIRequest request;
    request.method = std::move(method);
    request.path = std::move(path);
    return request;
}

template <class Body> APIRequest call(QString method, QString path, const Body& body)
{
    APIRequest request = call(std::move(method), std::move(path));
    request.body = JSONCoding::encode(body);
    return request;
}

// A request that creates something: its reply is handed back even when the caller cancels just as it arrives, so
// that what now exists on the server is recorded.
inline APIRequest creation(APIRequest request)
{
    request.createsRecord = true;
    return request;
}

// Awaits discovery and tells whether the server speaks generation 2 (anything else takes the generation-1 road).
// Fails with discovery's error, or with the cancellation error when the client went away meanwhile.
inline QCoro::Task<bool> discoverSpeaksV2(QPointer<ServerConnection> connection, CancellationToken token)
{
    if (!connection)
        throw CancellationError();
    // Once discovered, the server's description is not copied out for every request.
    if (connection->isDiscovered())
        co_return connection->apiVersion() == APIVersion::v2;
    co_await connection->discover(token);
    if (!connection)
        throw CancellationError();
    co_return connection->apiVersion() == APIVersion::v2;
}

// The discovered generation; fails as discover() does when there is none.
inline APIVersion versionOf(const ServerConnection& connection)
{
    const std::optional<APIVersion> version = connection.apiVersion();
    if (!version)
        throw APIError::notVikunjaInstance();
    return *version;
}

} // namespace APIRoutes
