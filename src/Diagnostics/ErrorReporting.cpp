/*
 * Holds the process's one reporting client, passes failed requests to it, and starts or closes it
 * through applyEnabled. A capture takes its own reference to the client under the lock and then
 * works without it, while the running flag and the endpoint override have no lock and rely on
 * staying on the UI thread. The configuration built for a start carries the hooks that drop each
 * breadcrumb and scrub each event.
 */
#include "Diagnostics/ErrorReporting.h"

#include "Core/TestHost.h"
#include "Diagnostics/NetworkErrorReportingClient.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

#ifndef KOVRA_ERROR_REPORT_ENDPOINT
#define KOVRA_ERROR_REPORT_ENDPOINT ""
#endif

namespace {

// Captures come from any thread; the client pointer is swapped under this lock and used outside it.
QMutex clientLock;
std::shared_ptr<ErrorReportingClient> currentClient;

// UI thread only.
bool running = false;
std::optional<QString> endpointOverride;

} // namespace

namespace ErrorReporting {

void setClient(std::shared_ptr<ErrorReportingClient> client)
{
    // The replaced client can be destroyed while this lock is held, so a client's destructor must
    // not call client() or setClient(): the mutex is not recursive.
    const QMutexLocker locker(&clientLock);
    currentClient = std::move(client);
}

std::shared_ptr<ErrorReportingClient> client()
{
    // The returned copy keeps the client alive for its user even if another thread replaces it
    // meanwhile.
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

QString endpoint()
{
    // An override wins even when it is an empty text, and applyEnabled then starts nothing.
    return endpointOverride.value_or(QStringLiteral(KOVRA_ERROR_REPORT_ENDPOINT));
}

ErrorReportingConfiguration configuration()
{
    ErrorReportingConfiguration configuration;
    configuration.endpoint = endpoint();
    const QString version = QCoreApplication::applicationVersion();
    configuration.releaseName = QStringLiteral("kovra@") + (version.isEmpty() ? QStringLiteral("0.0.0") : version);
    configuration.environment = QStringLiteral("production");
    configuration.sendDefaultPersonalData = false;
    configuration.networkBreadcrumbs = false;
    configuration.trackNetworkRequests = false;
    configuration.automaticBreadcrumbs = false;
    configuration.beforeBreadcrumb = [](const ErrorEventBreadcrumb&) -> std::optional<ErrorEventBreadcrumb> {
        return std::nullopt;
    };
    configuration.beforeSend = [](ErrorEvent event) { return scrub(std::move(event)); };
    return configuration;
}

namespace {

void start()
{
    std::shared_ptr<ErrorReportingClient> target = client();
    if (!target) {
        target = std::make_shared<NetworkErrorReportingClient>();
        setClient(target);
        // The network client must go before the application object does.
        static const bool releasedAtExit = [] {
            qAddPostRoutine([] {
                running = false;
                setClient(nullptr);
            });
            return true;
        }();
        (void)releasedAtExit;
    }
    target->start(configuration());
}

} // namespace

void applyEnabled(bool enabled)
{
    if (enabled) {
        if (running || endpoint().isEmpty() || isRunningUnderTestHost())
            return;
        start();
        // Set only after start() has returned: if it throws, the flag stays false and a later call
        // can try again.
        running = true;
    } else if (running) {
        if (const auto target = client())
            target->close();
        running = false;
    }
}

bool isRunning()
{
    return running;
}

namespace Testing {

void setEndpoint(std::optional<QString> endpoint)
{
    // Has no effect on a client that already runs, since applyEnabled does not start it again; the
    // next start reads it.
    endpointOverride = std::move(endpoint);
}

} // namespace Testing

} // namespace ErrorReporting
