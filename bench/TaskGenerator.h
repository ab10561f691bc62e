#pragma once

// What the benchmarks build realistic tasks from: a fixed-seed random source of our own (the same data on every
// machine and standard library), text made of words, and instants.

#include "Core/JSONCoding.h"

#include <QString>

#include <cstddef>
#include <cstdint>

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

} // namespace TaskGenerator
