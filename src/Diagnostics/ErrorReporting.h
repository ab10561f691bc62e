#pragma once

#include "Diagnostics/RequestFailure.h"

#include <QString>

#include <memory>

// The error value handed to the reporting client: a domain, a code and a debug description.
struct ReportedError
{
    QString domain;
    qint64 code = 0;
    QString debugDescription;

    bool operator==(const ReportedError&) const = default;
};

// The crash and error reporting client. It decides by itself whether anything is sent: while it is not
// started (the user has not opted in, or the build names no endpoint) a capture does nothing.
class ErrorReportingClient
{
public:
    virtual ~ErrorReportingClient() = default;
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

} // namespace ErrorReporting
