#pragma once

#include "Core/KovraError.h"

#include <QString>

#include <optional>

// A failure the server client detects itself, or one the session detects around it (not signed in, an unusable
// server address). `message()` is the text the user is shown.
class APIError : public KovraError, public StatusCarryingError
{
public:
    enum class Kind {
        responseTooLarge,
        http,
        invalidURL,
        invalidResponse,
        notVikunjaInstance,
        notSignedIn,
        insecureServerAddress,
        credentialsInServerAddress,
        responseBodyTooLarge,
    };

    // The server announced more pages than the client loads.
    static APIError responseTooLarge(qint64 pages);
    // A status outside 200 to 299; `code` is the server's own error number, passed through unchanged because the
    // session acts on some of them.
    static APIError http(qint64 statusCode, std::optional<qint64> code, QString message);
    static APIError invalidURL();
    static APIError invalidResponse();
    static APIError notVikunjaInstance();
    static APIError notSignedIn();
    static APIError insecureServerAddress();
    static APIError credentialsInServerAddress();
    // A reply body grew past `limitBytes` and was abandoned. A refusal of its own kind, never a transport failure:
    // asking again gets the same answer, so nothing is queued to retry it. `replyBytes` is the size the server
    // declared, or without a declaration the bytes that had arrived when the reply was stopped.
    static APIError responseBodyTooLarge(qint64 limitBytes, qint64 replyBytes = 0);

    Kind kind() const { return m_kind; }
    // `responseTooLarge` only; 0 otherwise.
    qint64 pages() const { return m_pages; }
    // `responseBodyTooLarge` only; 0 otherwise.
    qint64 limitBytes() const { return m_limitBytes; }
    // `responseBodyTooLarge` only; 0 otherwise.
    qint64 replyBytes() const { return m_replyBytes; }
    // `http` only; absent otherwise.
    std::optional<qint64> code() const { return m_code; }
    // The same text as `message()`.
    QString errorDescription() const { return message(); }

    // The HTTP status of `http`; absent for every other kind, so that none of them reads as an expired credential.
    std::optional<qint64> statusCode() const override;

    bool operator==(const APIError& other) const;

private:
    APIError(Kind kind, QString message);

    Kind m_kind;
    qint64 m_pages = 0;
    qint64 m_limitBytes = 0;
    qint64 m_replyBytes = 0;
    qint64 m_status = 0;
    std::optional<qint64> m_code;
};
