/*
 * Sorts failures by their dynamic type and, for server replies, by status. The `exception_ptr`
 * overloads of the three general tests unwrap the pointer through one helper and pass on to the
 * `std::exception` overloads, so the rules themselves exist once. The per-item test is built on
 * the other two: it rules out transport failures and cancellations before it looks at the status.
 */
#include "Backend/SessionFailures.h"

#include "Backend/APIError.h"
#include "Backend/TransportError.h"
#include "Core/KovraError.h"

namespace {

// Lists each condition without a default branch. A certificate that is not yet valid counts as
// temporary, since time alone can make it valid, unlike an expired one.
bool isTransportCondition(TransportError::Condition condition)
{
    using C = TransportError::Condition;
    switch (condition) {
    case C::timedOut:
    case C::cannotConnectToHost:
    case C::cannotFindHost:
    case C::dnsLookupFailed:
    case C::networkConnectionLost:
    case C::notConnectedToInternet:
    case C::resourceUnavailable:
    case C::secureConnectionFailed:
    case C::serverCertificateNotYetValid:
        return true;
    // A certificate that is untrusted or expired, a bad address or a broken answer will not heal by waiting.
    case C::serverCertificateUntrusted:
    case C::serverCertificateExpired:
    case C::unsupportedURL:
    case C::tooManyRedirects:
    case C::redirectRefused:
    case C::badServerResponse:
    case C::other:
        return false;
    }
    return false;
}

// Rethrowing is how the held exception's type is recovered. `otherwise` is the answer for an empty
// pointer and for a thrown value that is not a `std::exception`; only the per-item test passes
// true.
template <class Predicate> bool classify(const std::exception_ptr& error, Predicate predicate, bool otherwise)
{
    if (!error)
        return otherwise;
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return predicate(e);
    } catch (...) {
        return otherwise;
    }
}

} // namespace

bool SessionFailures::isTransportFailure(const std::exception& error)
{
    if (const auto* transport = dynamic_cast<const TransportError*>(&error))
        return isTransportCondition(transport->condition());
    if (const auto* api = dynamic_cast<const APIError*>(&error)) {
        // The client's own refusals, such as an invalid address or an oversized reply, are answers
        // that going offline would not change.
        if (api->kind() != APIError::Kind::http)
            return false;
        const qint64 status = api->statusCode().value_or(0);
        // 503 counts as unreachable; 500 does not, since the server itself has answered.
        return status >= 502 && status <= 504;
    }
    return false;
}

bool SessionFailures::isTransportFailure(const std::exception_ptr& error)
{
    return classify(
        error, [](const std::exception& e) { return isTransportFailure(e); }, false);
}

bool SessionFailures::isCancellation(const std::exception& error)
{
    return dynamic_cast<const CancellationError*>(&error) != nullptr;
}

bool SessionFailures::isCancellation(const std::exception_ptr& error)
{
    return classify(
        error, [](const std::exception& e) { return isCancellation(e); }, false);
}

bool SessionFailures::isPerItemRefusal(const std::exception& error)
{
    if (SessionFailures::isTransportFailure(error))
        return false;
    if (isCancellation(error))
        return false;
    // A failure without a status also differs from 401, so it refuses just the item. A 404 does
    // the same, while a 401 ends the move.
    return statusCodeOf(error) != std::optional<qint64>(401);
}

bool SessionFailures::isPerItemRefusal(const std::exception_ptr& error)
{
    return classify(
        error, [](const std::exception& e) { return isPerItemRefusal(e); }, true);
}

bool SessionFailures::isMissingTask(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const APIError& failure) {
        // Both numbers must match: a 404 with another code, or with none, is not taken as a
        // deleted task.
        return failure.statusCode() == 404 && failure.code() == 4002;
    } catch (...) {
    }
    return false;
}

std::optional<qint64> SessionFailures::statusCode(const std::exception_ptr& error)
{
    try {
        // Caught by the status interface rather than by a concrete class, so any error type
        // implementing it is covered. The result can still be empty, as for an `APIError` of a
        // kind other than `http`.
        std::rethrow_exception(error);
    } catch (const StatusCarryingError& failure) {
        return failure.statusCode();
    } catch (...) {
    }
    return std::nullopt;
}
