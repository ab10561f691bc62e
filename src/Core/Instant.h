/*
 * Gives times a type of their own around one integer; shifts return a new value, and QDateTime
 * enters only at the two conversions.
 */
#pragma once

#include <QDateTime>
#include <QHashFunctions>

// A point in time, kept as UTC milliseconds since 1970: exact after a round trip and cheap to compare and hash.
struct Instant
{
    qint64 msecsSinceEpoch = 0;

    static constexpr Instant fromMSecs(qint64 ms) { return Instant{ms}; }
    // Scaled without an overflow check: 2 s is held as 2000.
    static constexpr Instant fromSecs(qint64 s) { return Instant{s * 1000}; }
    constexpr qint64 msecs() const { return msecsSinceEpoch; }
    constexpr Instant addMSecs(qint64 ms) const { return Instant{msecsSinceEpoch + ms}; }
    constexpr Instant addSecs(qint64 s) const { return Instant{msecsSinceEpoch + s * 1000}; }
    QDateTime toDateTime() const { return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::UTC); }
    // The zone of `dt` is lost: 1970-01-01 01:00 at +01:00 becomes 0 and reads back as 00:00 UTC.
    static Instant fromDateTime(const QDateTime& dt) { return Instant{dt.toMSecsSinceEpoch()}; }

    constexpr auto operator<=>(const Instant&) const = default;
};

constexpr Instant instantFromMSecs(qint64 ms)
{
    return Instant::fromMSecs(ms);
}
constexpr qint64 msecsOf(Instant instant)
{
    return instant.msecs();
}

// Lets QHash find it by argument-dependent lookup; equal instants hash alike under one seed.
inline size_t qHash(Instant instant, size_t seed = 0)
{
    return qHash(instant.msecsSinceEpoch, seed);
}
