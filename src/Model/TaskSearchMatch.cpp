/*
 * Reduces the search text and the task's identifier to plain integers and compares those; text
 * that yields no number means no match, not an error.
 */
#include "Model/TaskSearchMatch.h"

#include "Core/IntegerParsing.h"

namespace {

QStringView droppingOneHash(QStringView text)
{
    return text.startsWith(u'#') ? text.sliced(1) : text;
}

} // namespace

std::optional<qint64> TaskSearchMatch::numericValue(QStringView text)
{
    const QStringView rest = droppingOneHash(text.trimmed());
    if (rest.isEmpty())
        return std::nullopt;
    return parseInteger<qint64>(rest);
}

std::optional<qint64> TaskSearchMatch::identifierNumber(QStringView identifier)
{
    // Empty parts are skipped, so "42-" gives the piece "42", and an identifier made only of
    // dashes gives no piece at all.
    const auto pieces = identifier.split(u'-', Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    const QStringView last = droppingOneHash(pieces.last());
    if (last.isEmpty())
        return std::nullopt;
    return parseInteger<qint64>(last);
}

bool TaskSearchMatch::matchesHashID(QStringView search, const VikunjaTask& task)
{
    const QStringView trimmed = search.trimmed();
    if (!trimmed.startsWith(u'#'))
        return false;
    const std::optional<qint64> number = numericValue(trimmed);
    if (!number)
        return false;
    if (*number == task.id)
        return true;
    // The temporary string lasts until the call returns, and a number comes back, so no view into
    // it is kept.
    const std::optional<qint64> fromIdentifier = identifierNumber(task.identifier.toString());
    return fromIdentifier && *fromIdentifier == *number;
}
