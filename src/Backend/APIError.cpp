/*
 * Builds the client's errors through named factories, each pairing a kind with its user-facing
 * text. The constructor is private, so a kind's extra values are set only in its own factory and
 * keep their defaults elsewhere. The status accessor and the comparison both rely on that.
 */
#include "Backend/APIError.h"

APIError::APIError(Kind kind, QString message)
    : KovraError(std::move(message))
    , m_kind(kind)
{}

// The count goes into the text as plain digits: 1200 reads "The server reported 1200 pages of
// results".
APIError APIError::responseTooLarge(qint64 pages)
{
    APIError error(Kind::responseTooLarge,
                   QStringLiteral("The server reported ") + QString::number(pages) +
                       QStringLiteral(" pages of results, which is more than this app can load."));
    error.m_pages = pages;
    return error;
}

// The caller supplies the text here, unlike in the other factories. `code` may be absent, which
// stays distinct from a code of 0.
APIError APIError::http(qint64 statusCode, std::optional<qint64> code, QString message)
{
    APIError error(Kind::http, std::move(message));
    error.m_status = statusCode;
    error.m_code = code;
    return error;
}

APIError APIError::invalidURL()
{
    return APIError(Kind::invalidURL, QStringLiteral("The server address is invalid."));
}

APIError APIError::invalidResponse()
{
    return APIError(Kind::invalidResponse, QStringLiteral("The server returned an invalid response."));
}

APIError APIError::notVikunjaInstance()
{
    return APIError(Kind::notVikunjaInstance, QStringLiteral("No supported Vikunja API was found at this address."));
}

APIError APIError::notSignedIn()
{
    return APIError(Kind::notSignedIn, QStringLiteral("You are not signed in. Please sign in again."));
}

APIError APIError::insecureServerAddress()
{
    return APIError(
        Kind::insecureServerAddress,
        QString::fromUtf8("Kovra requires an HTTPS address. Use \u201Chttps://\u201D, or, for a self-hosted "
                          "instance with no certificate, a loopback, \u201C.local\u201D, or private-network "
                          "address (for example \u201Clocalhost\u201D or \u201C192.168.1.10\u201D)."));
}

APIError APIError::credentialsInServerAddress()
{
    return APIError(Kind::credentialsInServerAddress,
                    QString::fromUtf8("The server address can\u2019t include a username or password. Remove the "
                                      "\u201Cuser:password@\u201D part and sign in from Kovra\u2019s own screen "
                                      "instead."));
}

// The two sizes are not part of the text; a caller that wants them reads the accessors.
APIError APIError::responseBodyTooLarge(qint64 limitBytes, qint64 replyBytes)
{
    APIError error(Kind::responseBodyTooLarge,
                   QStringLiteral("The server\u2019s reply is larger than this app accepts."));
    error.m_limitBytes = limitBytes;
    error.m_replyBytes = replyBytes;
    return error;
}

// Checks the kind because `m_status` is 0 for the others: a 404 built by `http` gives 404, while
// `notSignedIn` gives no value instead of 0.
std::optional<qint64> APIError::statusCode() const
{
    if (m_kind == Kind::http)
        return m_status;
    return std::nullopt;
}

// The text counts too, so two `http` errors with the same status and code but different messages
// are unequal.
bool APIError::operator==(const APIError& other) const
{
    // Values not used by a kind stay at their defaults, so comparing all of them compares the kind's own.
    return m_kind == other.m_kind && m_pages == other.m_pages && m_limitBytes == other.m_limitBytes &&
           m_replyBytes == other.m_replyBytes && m_status == other.m_status && m_code == other.m_code &&
           m_message == other.m_message;
}
