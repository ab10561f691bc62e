#pragma once

// Server-shaped JSON for the tests: the files under tests/fixtures, short texts written in place, and what decoding
// them gives. Header-only, so that every test reads the fixtures of its own KOVRA_FIXTURES_DIR.

#include "Core/JSONCoding.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace Fixtures {

// The bytes of tests/fixtures/<relativePath>; a file that cannot be read ends the run.
inline QByteArray read(const QString& relativePath)
{
    QFile file(QStringLiteral(KOVRA_FIXTURES_DIR "/") + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read fixture %s", qPrintable(file.fileName()));
    return file.readAll();
}

// A reply recorded from a server: tests/fixtures/vikunja/<name>.
inline QByteArray vikunja(const QString& name)
{
    return read(QStringLiteral("vikunja/") + name);
}

// JSON written with single quotes, to keep tables of cases readable.
inline QByteArray J(const char* text)
{
    QByteArray json(text);
    json.replace('\'', '"');
    return json;
}

// The instant an ISO-8601 text names; a text that names none ends the run.
inline Instant at(const char* iso)
{
    const auto instant = JSONCoding::parseInstant(iso);
    if (!instant)
        qFatal("not an instant: %s", iso);
    return *instant;
}

// The error decoding `json` as T fails with; absent when it decodes.
template <class T> std::optional<DecodingError> decodeError(const QByteArray& json)
{
    try {
        JSONCoding::decode<T>(json);
    } catch (const DecodingError& e) {
        return e;
    }
    return std::nullopt;
}

} // namespace Fixtures
