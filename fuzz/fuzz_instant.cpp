// The ISO-8601 reader that every date of a reply, a cache and a workspace goes through.
#include "FuzzSupport.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<Instant> instant = JSONCoding::parseInstant(text);
    if (!instant)
        return 0;
    // Whatever is read must be written in a form that reads back as the same instant.
    const std::string written = JSONCoding::formatInstantUtf8(*instant);
    const std::optional<Instant> again = JSONCoding::parseInstant(written);
    if (!again)
        Fuzz::fail("Written instant is unreadable:", QByteArray::fromStdString(written));
    if (*again != *instant)
        Fuzz::fail("Written instant reads back as another instant:", QByteArray::fromStdString(written));
    if (JSONCoding::formatInstant(*instant) != QString::fromStdString(written))
        Fuzz::fail("The two written forms differ:", QByteArray::fromStdString(written));
    return 0;
}
