#pragma once

// What the benchmarks build realistic tasks from: a fixed-seed random source of our own (the same data on every
// machine and standard library), text made of words, and instants.

#include "Core/JSONCoding.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>

namespace TaskGenerator {

class Random
{
public:
    explicit Random(std::uint64_t seed)
        : m_state(seed)
    {}

    std::uint64_t next()
    {
        // splitmix64
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    int below(int bound) { return int(next() % std::uint64_t(bound)); }
    int between(int low, int high) { return low + below(high - low + 1); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T, std::size_t N> const T& pick(const T (&items)[N]) { return items[below(int(N))]; }

private:
    std::uint64_t m_state;
};

// `count` words of `vocabulary`, separated by spaces.
template <std::size_t N> QString words(Random& g, int count, const char* const (&vocabulary)[N])
{
    QString text;
    for (int i = 0; i < count; ++i) {
        if (i)
            text += u' ';
        text += QString::fromUtf8(g.pick(vocabulary));
    }
    return text;
}

// Some instant in 2026, on the millisecond.
inline Instant someInstant(Random& g)
{
    return instantFromMSecs(1767225600000LL + qint64(g.next() % (365ULL * 86400 * 1000)));
}

// A date as the server writes it: the zero date "0001-01-01T00:00:00Z" for unset (one in `zeroPercent`), else an
// instant in 2026 in a zone with an offset, with 0 to 9 fraction digits.
inline std::string serverDate(Random& g, int zeroPercent)
{
    if (g.chance(zeroPercent))
        return "\"0001-01-01T00:00:00Z\"";
    static const int offsets[] = {0, 60, 120, -300, 330};
    const int offsetMinutes = g.pick(offsets);
    const QDateTime local =
        QDateTime::fromMSecsSinceEpoch(someInstant(g).msecs(), Qt::OffsetFromUTC, offsetMinutes * 60);
    std::string text = "\"" + local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
    const int digits = g.between(0, 9);
    if (digits > 0) {
        const std::string fraction =
            QStringLiteral("%1").arg(local.time().msec(), 3, 10, QLatin1Char('0')).toStdString() +
            std::to_string(100000 + g.below(900000)).substr(0, 6);
        text += "." + fraction.substr(0, size_t(digits));
    }
    if (offsetMinutes == 0 && g.chance(50))
        return text + "Z\"";
    const int a = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    return text +
           QStringLiteral("%1%2:%3")
               .arg(QChar(offsetMinutes < 0 ? u'-' : u'+'))
               .arg(a / 60, 2, 10, QLatin1Char('0'))
               .arg(a % 60, 2, 10, QLatin1Char('0'))
               .toStdString() +
           "\"";
}

// A JSON string literal of `text` (the generated texts hold quotes and backslashes only as the callers put them).
inline std::string quoted(const QString& text)
{
    std::string out = "\"";
    for (const char c : text.toStdString()) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

} // namespace TaskGenerator
