/*
 * Splits a typed address into parts, writes parts back as text, and turns user input into a base
 * address or a refusal. normalized() ties this together: it has parse() split the text, checks
 * host, credentials and scheme, rewrites the path and joins the parts again with text(). A scheme
 * other than https passes only if isLocalOrPrivateHost() accepts the host. parse() moves views
 * over the caller's text and copies each part out, so the result doesn't depend on that text
 * staying alive.
 */
#include "Core/ServerAddress.h"

#include <QString>
#include <QUrl>

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>

bool isLocalOrPrivateHost(QStringView host)
{
    QString name = host.toString().toLower();
    // inet_pton takes an IPv6 address without its brackets.
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".local")))
        return true;

    // inet_pton reads only the strict forms: four decimal parts for IPv4, no shortened "127.1".
    const QByteArray text = name.toLatin1();
    // Room for either family. IPv4 fills just the first four bytes, in written order, so bytes[0]
    // is the leftmost number.
    std::array<std::uint8_t, 16> bytes{};
    if (inet_pton(AF_INET, text.constData(), bytes.data()) == 1) {
        return bytes[0] == 10 || bytes[0] == 127 || (bytes[0] == 169 && bytes[1] == 254) ||
               (bytes[0] == 172 && bytes[1] >= 16 && bytes[1] <= 31) || (bytes[0] == 192 && bytes[1] == 168);
    }
    if (inet_pton(AF_INET6, text.constData(), bytes.data()) == 1) {
        bool loopback = bytes[15] == 1;
        for (int i = 0; i < 15; ++i)
            loopback = loopback && bytes[size_t(i)] == 0;
        // The mask keeps the top two bits of the second byte, which lets fe80 to febf through:
        // 0xBF & 0xC0 is 0x80, but 0xC0 & 0xC0 is not.
        return loopback || (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80) || bytes[0] == 0xFC || bytes[0] == 0xFD;
    }
    return false;
}

namespace {

bool isSchemeChar(QChar c, bool first)
{
    const char16_t u = c.unicode();
    const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    if (first)
        return letter;
    return letter || (u >= '0' && u <= '9') || u == '+' || u == '-' || u == '.';
}

// Blanks and control characters never stand in an address; everything else is left to the server's reading.
bool hasForbiddenCharacter(QStringView text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; });
}

// True for empty text too, so "host:" parses with a port that is present and empty.
bool isDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The host of an authority: a bracketed literal, or a name without "[", "]", "@" or ":".
bool isValidHost(QStringView host)
{
    if (host.startsWith(u'['))
        return host.endsWith(u']') && host.size() >= 2 && !host.sliced(1, host.size() - 2).contains(u'[') &&
               !host.sliced(1, host.size() - 2).contains(u']');
    return !host.contains(u'[') && !host.contains(u']') && !host.contains(u'@');
}

} // namespace

QString ServerAddress::Components::text() const
{
    QString result;
    // Presence is tested here, not emptiness, so a bare "?" or "#" that was typed is written back.
    if (scheme)
        result += *scheme + QLatin1Char(':');
    if (host) {
        result += QStringLiteral("//");
        if (user || password) {
            result += user.value_or(QString());
            if (password)
                result += QLatin1Char(':') + *password;
            result += QLatin1Char('@');
        }
        result += *host;
        if (port)
            result += QLatin1Char(':') + *port;
    }
    result += path;
    if (query)
        result += QLatin1Char('?') + *query;
    if (fragment)
        result += QLatin1Char('#') + *fragment;
    return result;
}

std::optional<ServerAddress::Components> ServerAddress::parse(QStringView address)
{
    if (hasForbiddenCharacter(address))
        return std::nullopt;
    Components parts;
    QStringView rest = address;

    // The fragment is cut before the query because a "?" after "#" belongs to the fragment:
    // "a?b#c?d" gives the query "b" and the fragment "c?d". With both gone, a ":", "/" or "@"
    // inside them can't be taken for a separator below.
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        parts.fragment = rest.sliced(hash + 1).toString();
        rest = rest.first(hash);
    }
    if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
        parts.query = rest.sliced(question + 1).toString();
        rest = rest.first(question);
    }

    // A scheme is a letter, then letters, digits, "+", "-" or ".", up to the first ":"; a ":" after a "/" is no
    // scheme's end.
    const qsizetype colon = rest.indexOf(u':');
    const qsizetype slash = rest.indexOf(u'/');
    if (colon >= 0 && (slash < 0 || colon < slash)) {
        const QStringView scheme = rest.first(colon);
        bool valid = !scheme.isEmpty();
        for (qsizetype i = 0; valid && i < scheme.size(); ++i)
            valid = isSchemeChar(scheme[i], i == 0);
        if (!valid)
            return std::nullopt;
        parts.scheme = scheme.toString();
        rest = rest.sliced(colon + 1);
    }

    if (rest.startsWith(u"//")) {
        rest = rest.sliced(2);
        const qsizetype end = rest.indexOf(u'/');
        QStringView authority = end >= 0 ? rest.first(end) : rest;
        rest = end >= 0 ? rest.sliced(end) : QStringView();
        // The last "@" ends the user info and the first ":" within it starts the password:
        // "a@b:c@h" gives user "a@b", password "c" and host "h".
        if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0) {
            const QStringView userInfo = authority.first(at);
            const qsizetype split = userInfo.indexOf(u':');
            parts.user = (split >= 0 ? userInfo.first(split) : userInfo).toString();
            if (split >= 0)
                parts.password = userInfo.sliced(split + 1).toString();
            authority = authority.sliced(at + 1);
        }
        // The port follows the last ":" that is not inside a bracketed literal.
        const qsizetype closing = authority.lastIndexOf(u']');
        const qsizetype portColon = authority.lastIndexOf(u':');
        QStringView host = authority;
        // In "[::1]:8080" the last ":" is at 5, after the "]" at 4, and starts a port. In "[::1]"
        // it is at 2, so there is none. Without a bracket `closing` is -1 and the last ":" counts.
        if (portColon >= 0 && portColon > closing) {
            const QStringView port = authority.sliced(portColon + 1);
            if (!isDigits(port))
                return std::nullopt;
            parts.port = port.toString();
            host = authority.first(portColon);
        }
        if (!isValidHost(host))
            return std::nullopt;
        parts.host = host.toString();
    }
    parts.path = rest.toString();
    return parts;
}

std::variant<QString, ServerAddress::Refusal> ServerAddress::normalized(QStringView address)
{
    QString text = address.trimmed().toString();
    // Done before parsing, since "localhost:8080" alone would be read as the scheme "localhost"
    // and the path "8080".
    if (!text.contains(QStringLiteral("://")))
        text.prepend(QStringLiteral("https://"));

    std::optional<Components> parts = parse(text);
    if (!parts || !parts->host)
        return Refusal::invalidURL;
    if (parts->user || parts->password)
        return Refusal::credentialsInServerAddress;
    if (parts->scheme.value_or(QString()).toLower() != QLatin1String("https") && !isLocalOrPrivateHost(*parts->host))
        return Refusal::insecureServerAddress;

    QString path = parts->path;
    // Trailing slashes go first, or "/api/v1/" would match no suffix.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    for (const QLatin1String suffix : {QLatin1String("/api/v1"), QLatin1String("/api/v2"), QLatin1String("/api")}) {
        if (path.endsWith(suffix)) {
            path.chop(suffix.size());
            // At most one suffix is dropped: "/api/api/v1" becomes "/api".
            break;
        }
    }
    qsizetype first = 0;
    while (first < path.size() && path[first] == QLatin1Char('/'))
        ++first;
    path = path.sliced(first);
    // Dropping the suffix can bare another slash: "//x//api/v1/" is by turns "//x//api/v1",
    // "//x/", "x/" and "x", and is stored as "/x".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    parts->path = path.isEmpty() ? QString() : QLatin1Char('/') + path;
    parts->query.reset();
    parts->fragment.reset();
    QString result = parts->text();
    // parse() accepts a port of any length and looks at few of the host's characters, so QUrl has
    // the last word; it turns down port 99999, for one.
    if (!QUrl(result).isValid())
        return Refusal::invalidURL;
    return result;
}
