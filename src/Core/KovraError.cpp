/*
 * Builds the text of what() from the virtual message(), and finds a failure's status by a
 * cross-cast to StatusCarryingError.
 */
#include "Core/KovraError.h"

const char* KovraError::what() const noexcept
{
    try {
        m_what = message().toUtf8();
    } catch (...) {
        // what() is noexcept, so an exception from building the text must end here.
        return "KovraError";
    }
    return m_what.constData();
}

std::optional<qint64> statusCodeOf(const std::exception& error)
{
    if (const auto* carrying = dynamic_cast<const StatusCarryingError*>(&error))
        return carrying->statusCode();
    return std::nullopt;
}
