#pragma once

#include "Core/JSONCoding.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace Fuzz {

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

[[noreturn]] inline void fail(const char* what, const QByteArray& detail = {})
{
    std::fprintf(stderr, "%s\n%s\n", what, detail.constData());
    std::abort();
}

// The record read from `json`, or nothing when the input is refused as a decoding error (any other exception
// escapes and ends the run).
template <class T> std::optional<T> read(const QByteArray& json)
{
    try {
        return JSONCoding::decode<T>(json);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// What the program writes it must read back as the same value: a cache or a workspace file that cannot be read
// again is lost data.
template <class T> void requireRoundTrip(const T& value)
{
    QByteArray written;
    try {
        written = JSONCoding::encode(value);
    } catch (const EncodingError&) {
        return; // refused before anything is written
    }
    std::optional<T> again;
    try {
        again = JSONCoding::decode<T>(written);
    } catch (const DecodingError& e) {
        fail("Written form is unreadable:", written + "\n" + e.message().toUtf8());
    }
    if (!(*again == value))
        fail("Written form reads back as another value:", written + "\n" + JSONCoding::encode(*again));
}

template <class T> void readAndRoundTrip(const QByteArray& json)
{
    if (const std::optional<T> value = read<T>(json))
        requireRoundTrip(*value);
}

} // namespace Fuzz
