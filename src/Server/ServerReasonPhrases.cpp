/*
 * Turns a numeric HTTP status into a short English phrase, first by an exact match in a constant
 * table, then by the hundred the number falls in. The answer is never empty, and the lookup reads
 * nothing of the connection's state, so it doesn't depend on what was called before.
 */
#include "Server/ServerConnection.h"

namespace {

// Standard English reason phrases (RFC 9110 and the registered extensions).
struct ReasonPhrase
{
    // Same type as the `statusCode` parameter, so the comparison narrows nothing.
    qint64 status;
    // Points at a string literal, so nothing has to free it; the conversion reads up to its
    // terminating null and takes each byte as Latin-1.
    const char* text;
};
// Rows may stand in any order, but a code listed twice would only ever give its first text. Gaps
// are fine: 306 has no row and comes out as "Redirection".
constexpr ReasonPhrase reasonPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {425, "Too Early"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

} // namespace

QString ServerConnection::reasonPhrase(qint64 statusCode)
{
    // The loop takes its bounds from the array, so a new row needs no other change.
    for (const ReasonPhrase& phrase : reasonPhrases) {
        if (phrase.status == statusCode)
            return QString::fromLatin1(phrase.text);
    }
    // A code without a standard phrase is named by its class.
    if (statusCode >= 100 && statusCode < 200)
        return QStringLiteral("Informational");
    if (statusCode >= 200 && statusCode < 300)
        return QStringLiteral("Success");
    if (statusCode >= 300 && statusCode < 400)
        return QStringLiteral("Redirection");
    // 404 has already returned "Not Found" from the table; 418 has no row and gets this phrase.
    if (statusCode >= 400 && statusCode < 500)
        return QStringLiteral("Client Error");
    if (statusCode >= 500 && statusCode < 600)
        return QStringLiteral("Server Error");
    // Reached by whatever lies outside 100 to 599, such as 0, a negative number or 600.
    return QStringLiteral("Unknown Status");
}
