#include "Core/ServerAddress.h"

#include <QString>

#include <arpa/inet.h>

#include <array>
#include <cstdint>

bool isLocalOrPrivateHost(QStringView host)
{
    QString name = host.toString().toLower();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".local")))
        return true;

    // inet_pton reads only the strict forms: four decimal parts for IPv4, no shortened "127.1".
    const QByteArray text = name.toLatin1();
    std::array<std::uint8_t, 16> bytes{};
    if (inet_pton(AF_INET, text.constData(), bytes.data()) == 1) {
        return bytes[0] == 10 || bytes[0] == 127 || (bytes[0] == 169 && bytes[1] == 254) ||
               (bytes[0] == 172 && bytes[1] >= 16 && bytes[1] <= 31) || (bytes[0] == 192 && bytes[1] == 168);
    }
    if (inet_pton(AF_INET6, text.constData(), bytes.data()) == 1) {
        bool loopback = bytes[15] == 1;
        for (int i = 0; i < 15; ++i)
            loopback = loopback && bytes[size_t(i)] == 0;
        return loopback || (bytes[0] == 0xFE && (bytes[1] & 0xC0) == 0x80) || bytes[0] == 0xFC || bytes[0] == 0xFD;
    }
    return false;
}
