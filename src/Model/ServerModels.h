#pragma once

#include "Core/JSONCoding.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// API generation and sign-in method

enum class APIVersion { v1, v2 };

namespace APIVersionWire {
// "v1" / "v2": also the path segment of the versioned API root.
QString rawValue(APIVersion version);
std::optional<APIVersion> fromRawValue(QStringView text);
} // namespace APIVersionWire

inline size_t qHash(APIVersion version, size_t seed = 0)
{
    return qHash(int(version), seed);
}

template <> struct JsonReader<APIVersion>
{
    static APIVersion read(const JsonValue& value);
};

enum class AuthMethod { password, apiToken };

namespace AuthMethodWire {
QString rawValue(AuthMethod method);
std::optional<AuthMethod> fromRawValue(QStringView text);
} // namespace AuthMethodWire

inline size_t qHash(AuthMethod method, size_t seed = 0)
{
    return qHash(int(method), seed);
}

template <> struct JsonReader<AuthMethod>
{
    static AuthMethod read(const JsonValue& value);
};

// Server information

struct LocalAuth
{
    bool enabled = false;
    bool registrationEnabled = false;

    static LocalAuth fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const LocalAuth&) const = default;
};

// Servers accept user name and password for LDAP accounts too; older servers do not send it.
struct LDAPAuth
{
    bool enabled = false;

    static LDAPAuth fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const LDAPAuth&) const = default;
};

struct InstanceAuth
{
    LocalAuth local;
    LDAPAuth ldap;

    // Whether the "login" route can take a user name and password at all.
    bool acceptsPassword() const { return local.enabled || ldap.enabled; }

    static InstanceAuth fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const InstanceAuth&) const = default;
};

struct InstanceInfo
{
    QString version;
    QString motd;
    qint64 maxItemsPerPage = 0;
    InstanceAuth auth;
    QString frontendURL;
    // The largest file the server takes, as it wrote it ("20MB"); a number is kept as its decimal text, any other
    // value as empty.
    QString maxFileSize;

    // `maxFileSize` in bytes; none when it is empty, unreadable or not above zero.
    std::optional<qint64> maxFileSizeBytes() const;

    static InstanceInfo fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const InstanceInfo&) const = default;
};

// Sign-in

struct AuthToken
{
    QString token;

    static AuthToken fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const AuthToken&) const = default;
};

struct LoginRequest
{
    QString username;
    QString password;
    // Written as "" when the user gave no one-time code.
    QString totpPasscode;
    bool longToken = false;

    void writeJSON(JsonWriter& writer) const;
    bool operator==(const LoginRequest&) const = default;
};

// Error bodies and list pages

struct APIErrorPayload
{
    std::optional<QString> message;
    std::optional<QString> detail;
    std::optional<qint64> code;

    static APIErrorPayload fromJSON(const JsonValue& value);
    void writeJSON(JsonWriter& writer) const;
    bool operator==(const APIErrorPayload&) const = default;
};

// One page of a listing on API version 2.
template <class T> struct Paginated
{
    QList<T> items;
    qint64 total = 0;
    qint64 page = 0;
    qint64 perPage = 0;
    qint64 totalPages = 0;

    static Paginated fromJSON(const JsonValue& value) { return fields().read(value); }
    void writeJSON(JsonWriter& writer) const { fields().write(*this, writer); }
    bool operator==(const Paginated&) const = default;

private:
    static const JsonFieldTable<Paginated>& fields()
    {
        static const JsonFieldTable<Paginated> table{
            JsonFields::required<&Paginated::items>("items"),
            JsonFields::required<&Paginated::total>("total"),
            JsonFields::required<&Paginated::page>("page"),
            JsonFields::required<&Paginated::perPage>("per_page"),
            JsonFields::required<&Paginated::totalPages>("total_pages"),
        };
        return table;
    }
};
