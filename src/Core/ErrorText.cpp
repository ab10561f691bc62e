/*
 * Rethrows the stored exception to sort it by type; a null pointer or an exception of another type
 * gives the fallback.
 */
#include "Core/ErrorText.h"

#include "Core/KovraError.h"

QString messageOf(const std::exception_ptr& error, const QString& fallback)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const KovraError& failure) {
        return failure.message();
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
    }
    return fallback;
}
