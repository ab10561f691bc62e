#pragma once

#include <QByteArrayView>
#include <QStringView>

#include <limits>
#include <optional>
#include <type_traits>

namespace IntegerParsingDetail {

template <class T, class Char> std::optional<T> parse(const Char* text, qsizetype size)
{
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    qsizetype i = 0;
    bool negative = false;
    if (size > 0 && (text[0] == Char('+') || text[0] == Char('-'))) {
        negative = text[0] == Char('-');
        i = 1;
    }
    if (i == size)
        return std::nullopt;
    if constexpr (std::is_unsigned_v<T>) {
        if (negative) {
            // "-0" (and "-000") is still zero; anything else is below the range.
            for (qsizetype j = i; j < size; ++j) {
                if (text[j] != Char('0'))
                    return std::nullopt;
            }
            return T(0);
        }
    }
    // Accumulate towards the sign's side, so that the most negative value parses without overflow.
    T value = 0;
    for (; i < size; ++i) {
        const auto c = text[i];
        if (c < Char('0') || c > Char('9'))
            return std::nullopt;
        const T digit = T(c - Char('0'));
        if (negative) {
            if (value < (std::numeric_limits<T>::min() + digit) / 10)
                return std::nullopt;
            value = T(value * 10 - digit);
        } else {
            if (value > (std::numeric_limits<T>::max() - digit) / 10)
                return std::nullopt;
            value = T(value * 10 + digit);
        }
    }
    return value;
}

} // namespace IntegerParsingDetail

// The one integer reader of the rules: an optional single leading "+" or "-", then one or more ASCII digits and
// nothing else (no spaces, no grouping), and a value that fits T. Anything else gives no value.
// QString::toLongLong accepts surrounding spaces and std::from_chars refuses "+", hence this.
template <class T> std::optional<T> parseInteger(QStringView text)
{
    return IntegerParsingDetail::parse<T>(text.utf16(), text.size());
}

template <class T> std::optional<T> parseInteger(QByteArrayView text)
{
    return IntegerParsingDetail::parse<T>(text.data(), text.size());
}
