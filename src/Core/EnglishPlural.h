#pragma once

#include <QString>

// Counted English phrases ("1 day", "3 days"): the count in plain digits, one space, then the noun, plural for
// every count but exactly 1. Built here rather than with tr("%n ...") so the text is right without a loaded
// translation; the plural defaults to the singular plus "s".
inline QString countedPhrase(qint64 count, const QString& singular, const QString& plural = {})
{
    const QString noun = count == 1 ? singular : (plural.isEmpty() ? singular + QLatin1Char('s') : plural);
    return QString::number(count) + QLatin1Char(' ') + noun;
}

// The pronoun that stands for a counted phrase: "it" for exactly 1, "them" otherwise.
inline QString countedPronoun(qint64 count)
{
    return count == 1 ? QStringLiteral("it") : QStringLiteral("them");
}
