#pragma once

// Small pieces shared by the client tests: an error reporter that keeps what it is handed, and the versioned API
// root of a server generation.

#include "Diagnostics/ErrorReporting.h"

#include <QList>
#include <QString>

namespace ClientTesting {

// Install with ErrorReporting::setClient; `errors` lists every captured error in order.
class RecordingReporter : public ErrorReportingClient
{
public:
    void captureError(const ReportedError& error) override { errors.append(error); }
    QList<ReportedError> errors;
};

inline QString prefix(int generation)
{
    return generation == 2 ? QStringLiteral("/api/v2/") : QStringLiteral("/api/v1/");
}

} // namespace ClientTesting
