#pragma once

// Small pieces shared by the client tests: an error reporter that keeps what it is handed, and the versioned API
// root of a server generation.

#include "Diagnostics/ErrorReporting.h"

#include <QList>
#include <QString>

namespace ClientTesting {

// Install with ErrorReporting::setClient; `errors` lists every captured error in order, `starts` and `closes`
// count what the reporting switch did.
class RecordingReporter : public ErrorReportingClient
{
public:
    void start(const ErrorReportingConfiguration& configuration) override
    {
        ++starts;
        lastConfiguration = configuration;
    }
    void close() override { ++closes; }
    void captureError(const ReportedError& error) override { errors.append(error); }
    QList<ReportedError> errors;
    int starts = 0;
    int closes = 0;
    ErrorReportingConfiguration lastConfiguration;
};

inline QString prefix(int generation)
{
    return generation == 2 ? QStringLiteral("/api/v2/") : QStringLiteral("/api/v1/");
}

} // namespace ClientTesting
