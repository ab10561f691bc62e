#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

// The one base of every failure in Kovra: it carries the text the user is shown.
class KovraError : public std::exception
{
public:
    explicit KovraError(QString message = {}) : m_message(std::move(message)) {}

    // The user-facing description.
    virtual QString message() const { return m_message; }
    const char* what() const noexcept override;

protected:
    QString m_message;

private:
    mutable QByteArray m_what;
};

// Implemented by backend failures that carry an HTTP-like status, so that the session can tell an expired
// credential (401) apart without knowing which backend failed.
class StatusCarryingError
{
public:
    virtual ~StatusCarryingError() = default;
    virtual std::optional<qint64> statusCode() const = 0;
};

// The status of any failure: absent unless it carries one.
std::optional<qint64> statusCodeOf(const std::exception& error);

// The failure a cancelled operation ends with; callers ignore it silently.
class CancellationError : public KovraError
{
public:
    CancellationError() : KovraError(QStringLiteral("The operation was cancelled.")) {}
};
