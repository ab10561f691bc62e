#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <variant>

// True for a host on this device or on a private network: "localhost", a name ending in ".local", the IPv4 ranges
// 10/8, 127/8, 169.254/16, 172.16/12 and 192.168/16, and the IPv6 addresses ::1, fe80::/10 and fc00::/7. Letter
// case is ignored and an IPv6 address may stand in brackets. Such a host may be spoken to without TLS.
bool isLocalOrPrivateHost(QStringView host);

namespace ServerAddress {

// An address split into its generic parts, each exactly as typed (no case or percent-encoding changed). A part
// that was not written is absent; one written empty ("https://@host", "https://") is present and empty.
struct Components
{
    std::optional<QString> scheme;
    std::optional<QString> user;
    std::optional<QString> password;
    // Present as soon as the address has an authority ("//" after the scheme), even an empty one.
    std::optional<QString> host;
    std::optional<QString> port;
    QString path;
    std::optional<QString> query;
    std::optional<QString> fragment;

    // The address written back from its parts.
    QString text() const;

    bool operator==(const Components&) const = default;
};

// Splits an address by the generic URI syntax; absent when it is not one (a bad scheme, a space or control
// character, a port that is not a number, an unclosed bracket).
std::optional<Components> parse(QStringView address);

enum class Refusal { invalidURL, credentialsInServerAddress, insecureServerAddress };

// The server's base address from what the user typed: trimmed, "https://" put in front when no "://" is there,
// no user or password, HTTPS unless the host is local or private, trailing slashes and one API suffix ("/api/v1",
// "/api/v2" or "/api") dropped from the path, no query or fragment. Scheme, host and port keep their case.
std::variant<QString, Refusal> normalized(QStringView address);

} // namespace ServerAddress
