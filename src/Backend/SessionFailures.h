#pragma once

#include <QtGlobal>

#include <exception>
#include <optional>

// How the session sorts a failure before deciding anything else. Pure: no state, any thread.

namespace SessionFailures {

// The server cannot be reached right now (no network, lost connection, time-out, DNS or TLS handshake failure,
// or a gateway answering 502 to 504): work goes offline instead of being refused.
bool isTransportFailure(const std::exception& error);
bool isTransportFailure(const std::exception_ptr& error);

// A cancelled operation; dropped silently.
bool isCancellation(const std::exception& error);
bool isCancellation(const std::exception_ptr& error);

// For copying a workspace item by item: false when the failure should end the whole move (transport failure,
// cancellation, rejected credential), true when it only refuses the item at hand.
bool isPerItemRefusal(const std::exception& error);
// A failure that is not a std::exception refuses only the item.
bool isPerItemRefusal(const std::exception_ptr& error);

// A 404 that the server marks as "this task does not exist" (deleted, here or on another device).
bool isMissingTask(const std::exception_ptr& error);

// The HTTP-like status a failure carries (`statusCodeOf`), for a failure of any type.
std::optional<qint64> statusCode(const std::exception_ptr& error);

} // namespace SessionFailures
