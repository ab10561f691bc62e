#include "Diagnostics/ErrorReporting.h"

#include <QMutex>
#include <QMutexLocker>

namespace {

// Captures come from any thread; the client pointer is swapped under this lock and used outside it.
QMutex clientLock;
std::shared_ptr<ErrorReportingClient> currentClient;

} // namespace

namespace ErrorReporting {

void setClient(std::shared_ptr<ErrorReportingClient> client)
{
    const QMutexLocker locker(&clientLock);
    currentClient = std::move(client);
}

std::shared_ptr<ErrorReportingClient> client()
{
    const QMutexLocker locker(&clientLock);
    return currentClient;
}

ReportedError errorFor(const RequestFailure& failure)
{
    return ReportedError{QStringLiteral("kovra.request.") + failure.route, failure.statusCode, failure.summary()};
}

void capture(const RequestFailure& failure)
{
    if (const auto target = client()) {
        try {
            target->captureError(errorFor(failure));
        } catch (...) {
            // Reporting a failure must never become a failure of its own.
        }
    }
}

} // namespace ErrorReporting
