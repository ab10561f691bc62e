/*
 * Builds a route for error reports from a failed request, with numeric path segments masked, and
 * formats it with its status codes.
 */
#include "Diagnostics/RequestFailure.h"

#include "Core/IntegerParsing.h"

#include <QStringList>

RequestFailure::RequestFailure(const QString& method, const QString& path, qint64 statusCode,
                               std::optional<qint64> vikunjaCode)
    : statusCode(statusCode)
    , vikunjaCode(vikunjaCode)
{
    // GET with "/tasks/42/comments/" gives "GET tasks/{id}/comments": empty pieces vanish, so
    // outer and doubled slashes leave no trace.
    QStringList pieces = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (QString& piece : pieces) {
        if (parseInteger<qint64>(piece))
            piece = QStringLiteral("{id}");
    }
    route = method + QLatin1Char(' ') + pieces.join(QLatin1Char('/'));
}

QString RequestFailure::summary() const
{
    QString text = route + QStringLiteral(" failed: HTTP ") + QString::number(statusCode);
    if (vikunjaCode)
        text += QStringLiteral(" (vikunja ") + QString::number(*vikunjaCode) + QLatin1Char(')');
    return text;
}
