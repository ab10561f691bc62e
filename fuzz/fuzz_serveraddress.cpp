// The rules a typed server address goes through before anything talks to a server.
#include "FuzzSupport.h"

#include "Core/ServerAddress.h"

#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString typed = QString::fromUtf8(Fuzz::bytes(data, size));
    if (const std::optional<ServerAddress::Components> parts = ServerAddress::parse(typed)) {
        // Every part stands as typed, so writing them back gives the address again.
        if (parts->text() != typed)
            Fuzz::fail("Parts do not write back as the address:", typed.toUtf8());
    }
    const auto result = ServerAddress::normalized(typed);
    const QString* address = std::get_if<QString>(&result);
    if (!address)
        return 0;
    // A normalised address reads back with a host and without the parts it must drop. (Normalising it again may
    // drop one more API suffix: only one goes at a time.)
    const std::optional<ServerAddress::Components> parts = ServerAddress::parse(*address);
    if (!parts || !parts->host || parts->user || parts->password || parts->query || parts->fragment ||
        parts->path.endsWith(u'/') || (!parts->path.isEmpty() && !parts->path.startsWith(u'/')))
        Fuzz::fail("Normalised address keeps a part it must drop:", address->toUtf8());
    return 0;
}
