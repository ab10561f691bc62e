#pragma once

// Calendars in named zones and instants written the way the tests read them.

#include "Model/Calendar.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace CalendarTesting {

// The zones come from the system's tzdata.
inline Calendar zone(const QString& id)
{
    const QTimeZone timeZone(id.toUtf8());
    if (!timeZone.isValid())
        qFatal("time zone missing on this machine: %s", qPrintable(id));
    return Calendar(timeZone);
}

// An ISO-8601 instant with its offset: "2026-03-29T01:00:00Z".
inline Instant at(const char* text)
{
    const std::optional<Instant> instant = JSONCoding::parseInstant(text);
    if (!instant)
        qFatal("bad instant in test: %s", text);
    return *instant;
}

inline QString utc(std::optional<Instant> instant)
{
    return instant ? instant->toDateTime().toString(Qt::ISODate) : QStringLiteral("none");
}

// "2026-03-11 10:30" on the calendar's wall clock (a skipped time gives the instant of the jump).
inline Instant local(const Calendar& calendar, const QString& text)
{
    const QDateTime wall = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    const std::optional<Instant> instant = wall.isValid() ? calendar.instant(wall.date(), wall.time()) : std::nullopt;
    if (!instant)
        qFatal("bad local time in test: %s", qPrintable(text));
    return *instant;
}

inline QString localText(const Calendar& calendar, std::optional<Instant> instant)
{
    if (!instant)
        return QStringLiteral("none");
    return QDateTime::fromMSecsSinceEpoch(instant->msecs(), calendar.timeZone())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace CalendarTesting
