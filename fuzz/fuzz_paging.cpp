// The page count a version 1 server sends in its headers. Input: header lines "name: value".
#include "FuzzSupport.h"

#include "Core/IntegerParsing.h"
#include "Server/ServerConnection.h"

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
    const qint64 pages = ServerConnection::totalPagesFromHeader(response);
    if (pages < 1)
        Fuzz::fail("Page count below one:", input);
    parseInteger<qint64>(QByteArrayView(input));
    parseInteger<int>(QByteArrayView(input));
    return 0;
}
