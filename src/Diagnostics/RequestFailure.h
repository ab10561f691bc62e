#pragma once

#include <QString>

#include <optional>

// One failed server request as error reporting sees it. The route keeps the method and the shape of the path
// but no record identifiers: every numeric segment becomes "{id}".
struct RequestFailure
{
    // `path` is relative to the versioned API root and carries no query.
    RequestFailure(const QString& method, const QString& path, qint64 statusCode,
                   std::optional<qint64> vikunjaCode = std::nullopt);

    QString route;
    qint64 statusCode = 0;
    std::optional<qint64> vikunjaCode;

    // "GET tasks/{id} failed: HTTP 500 (vikunja 1234)"
    QString summary() const;

    bool operator==(const RequestFailure&) const = default;
};
