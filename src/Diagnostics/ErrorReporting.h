#pragma once

#include "Diagnostics/ErrorEvent.h"
#include "Diagnostics/RequestFailure.h"

#include <QString>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

// The error value handed to the reporting client: a domain, a code and a debug description.
struct ReportedError
{
    QString domain;
    qint64 code = 0;
    QString debugDescription;

    bool operator==(const ReportedError&) const = default;
};

// What the reporting client is started with.
struct ErrorReportingConfiguration
{
    QString endpoint;
    QString releaseName;
    QString environment;
    bool sendDefaultPersonalData = false;
    bool networkBreadcrumbs = false;
    bool trackNetworkRequests = false;
    bool automaticBreadcrumbs = false;
    // Called with every breadcrumb before it is recorded; nothing returned drops it.
    std::function<std::optional<ErrorEventBreadcrumb>(ErrorEventBreadcrumb)> beforeBreadcrumb;
    // Called with every event before it is sent; returns the event to send.
    std::function<ErrorEvent(ErrorEvent)> beforeSend;
};

// The crash and error reporting client. It decides by itself whether anything is sent: while it is not
// started (the user has not opted in, or the build names no endpoint) a capture does nothing.
class ErrorReportingClient
{
public:
    virtual ~ErrorReportingClient() = default;
    // UI thread. A client that only records captures needs neither.
    virtual void start(const ErrorReportingConfiguration& configuration) { (void)configuration; }
    virtual void close() {}
    // Called from any thread; must not block on the network.
    virtual void captureError(const ReportedError& error) = 0;
};

namespace ErrorReporting {

// Installs the client that captures go to (none: captures are dropped). The application shell installs the
// real one at start-up; tests install a recording one.
void setClient(std::shared_ptr<ErrorReportingClient> client);
std::shared_ptr<ErrorReportingClient> client();

// The error value for one failed request: domain "kovra.request." plus the route, the status as code and the
// summary as debug description.
ReportedError errorFor(const RequestFailure& failure);

// Hands one failed request to the client. Never fails and never waits.
void capture(const RequestFailure& failure);

// Starts or closes the client (UI thread). Starting needs an endpoint in the build and a process that is not a
// test run; a client that runs is not started again. Without an installed client the network client is made.
void applyEnabled(bool enabled);
// True from a start by applyEnabled until the next close.
bool isRunning();

// The endpoint that reports go to: the build's, empty when it names none.
QString endpoint();
// What applyEnabled starts the client with.
ErrorReportingConfiguration configuration();

// The send hook: takes addresses, host names, e-mail addresses and paths out of every text of the event and
// drops the parts that may hold personal data. Never drops the event.
ErrorEvent scrub(ErrorEvent event);
// The five replacements by "<redacted>" (addresses with a scheme, e-mail addresses, IP addresses, host names,
// names with a port), then at most 300 user-perceived characters followed by "…".
QString redactAndTruncate(const QString& text);
QString redactIPAddresses(const QString& text);
// The length of the longest address at the start of `candidate`, giving up only trailing dots and colons.
std::optional<qsizetype> addressPrefixLength(QStringView candidate);
// An IPv4 or IPv6 address, bracketed or not, with or without a port or a zone.
bool isIPAddress(QStringView text);

namespace Testing {
// Replaces the build's endpoint (none: the build's again), so that tests can send to a receiver of their own.
void setEndpoint(std::optional<QString> endpoint);
} // namespace Testing

} // namespace ErrorReporting
