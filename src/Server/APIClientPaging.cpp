/*
 * Works out the page size from the discovered server limit, and the page count from a response
 * header.
 */
#include "Server/APIClient.h"

#include "Core/IntegerParsing.h"

qint64 APIClient::pageSize() const
{
    if (m_instanceInfo && m_instanceInfo->maxItemsPerPage > 0)
        return std::min(m_instanceInfo->maxItemsPerPage, largestPageSize);
    return defaultPageSize;
}

qint64 APIClient::totalPagesFromHeader(const HTTPResponse& response)
{
    const QByteArray text = response.header("x-pagination-total-pages").value_or(QByteArrayLiteral("1"));
    const std::optional<qint64> count = parseInteger<qint64>(QByteArrayView(text));
    // A header that is absent, unparsable or below 2 means one page.
    return count && *count > 1 ? *count : 1;
}
