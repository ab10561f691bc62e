// The page count a version 1 server sends in its headers. Input: header lines "name: value".
#include "FuzzSupport.h"

#include "Core/IntegerParsing.h"
#include "Server/APIClient.h"

namespace {
// The header reading is the client's own; only its access is widened here.
struct PagingProbe : APIClient
{
    using APIClient::totalPagesFromHeader;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HTTPResponse response;
    response.statusCode = 200;
    const QByteArray input = Fuzz::bytes(data, size);
    for (const QByteArray& line : input.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        response.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }
    const qint64 pages = PagingProbe::totalPagesFromHeader(response);
    if (pages < 1)
        Fuzz::fail("Page count below one:", input);
    parseInteger<qint64>(QByteArrayView(input));
    parseInteger<int>(QByteArrayView(input));
    return 0;
}
