#pragma once

#include "Core/Instant.h"

#include <compare>
#include <limits>
#include <optional>

// A `std::optional<Instant>` in the room of one instant: absence is the smallest millisecond count, which no date
// reaches (dates are read with four-digit years). A task holds six dates and every task is held twice, so the
// flag and padding of six optionals counted. Reads, writes, comparisons and order are those of the optional: an
// absent date equals only an absent one and sorts before every date.
class OptionalInstant
{
public:
    constexpr OptionalInstant() noexcept = default;
    constexpr OptionalInstant(std::nullopt_t) noexcept {}
    constexpr OptionalInstant(Instant instant) noexcept
        : m_value(instant)
    {}
    constexpr OptionalInstant(const std::optional<Instant>& instant) noexcept
        : m_value(instant ? *instant : absent())
    {}

    constexpr OptionalInstant& operator=(std::nullopt_t) noexcept
    {
        m_value = absent();
        return *this;
    }

    constexpr bool has_value() const noexcept { return m_value.msecsSinceEpoch != absentMSecs; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    constexpr const Instant& operator*() const noexcept { return m_value; }
    constexpr const Instant* operator->() const noexcept { return &m_value; }
    constexpr const Instant& value() const
    {
        if (!has_value())
            throw std::bad_optional_access();
        return m_value;
    }
    constexpr Instant value_or(Instant fallback) const noexcept { return has_value() ? m_value : fallback; }
    constexpr void reset() noexcept { m_value = absent(); }
    constexpr Instant& emplace(Instant instant) noexcept { return m_value = instant; }

    constexpr operator std::optional<Instant>() const noexcept
    {
        return has_value() ? std::optional<Instant>(m_value) : std::nullopt;
    }
    constexpr std::optional<Instant> toOptional() const noexcept { return *this; }

    friend constexpr bool operator==(OptionalInstant, OptionalInstant) noexcept = default;
    friend constexpr bool operator==(OptionalInstant a, std::nullopt_t) noexcept { return !a.has_value(); }
    friend constexpr bool operator==(OptionalInstant a, Instant b) noexcept { return a.has_value() && *a == b; }
    friend constexpr bool operator==(OptionalInstant a, const std::optional<Instant>& b) noexcept
    {
        return a == OptionalInstant(b);
    }
    // Absence is the smallest count, so the counts order as optionals do.
    friend constexpr std::strong_ordering operator<=>(OptionalInstant a, OptionalInstant b) noexcept
    {
        return a.m_value <=> b.m_value;
    }
    friend constexpr std::strong_ordering operator<=>(OptionalInstant a, std::nullopt_t) noexcept
    {
        return a.has_value() ? std::strong_ordering::greater : std::strong_ordering::equal;
    }
    friend constexpr std::strong_ordering operator<=>(OptionalInstant a, Instant b) noexcept
    {
        return a.has_value() ? *a <=> b : std::strong_ordering::less;
    }
    friend constexpr std::strong_ordering operator<=>(OptionalInstant a, const std::optional<Instant>& b) noexcept
    {
        return a <=> OptionalInstant(b);
    }

private:
    static constexpr qint64 absentMSecs = std::numeric_limits<qint64>::min();
    static constexpr Instant absent() { return Instant{absentMSecs}; }

    Instant m_value = absent();
};

// Hashes as `qHashOptional` hashes a `std::optional<Instant>`: its presence, then its value.
inline size_t qHash(OptionalInstant instant, size_t seed = 0)
{
    return instant ? qHashMulti(seed, true, *instant) : qHash(false, seed);
}
