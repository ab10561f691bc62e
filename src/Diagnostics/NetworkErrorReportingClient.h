#pragma once

#include "Diagnostics/ErrorReporting.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

// The reporting client of the program: while started, every captured error becomes one event that passes the
// send hook and is posted as JSON to the configured endpoint. Lives on the GUI thread; captures may come from any
// thread and are posted from the client's own.
class NetworkErrorReportingClient : public QObject, public ErrorReportingClient
{
    Q_OBJECT

public:
    explicit NetworkErrorReportingClient(QObject* parent = nullptr);
    ~NetworkErrorReportingClient() override;

    // An endpoint that is not "https" (or "http" to this machine or a private network) is refused: reports would
    // cross the network readable by anyone on the way. The client then stays closed.
    void start(const ErrorReportingConfiguration& configuration) override;
    void close() override;
    void captureError(const ReportedError& error) override;

    bool isStarted() const;

    // The event a captured error becomes, before the send hook.
    static ErrorEvent eventFor(const ReportedError& error, const ErrorReportingConfiguration& configuration);

signals:
    // An event left for the endpoint (after the send hook), for tests and diagnostics.
    void eventPosted();

private:
    void post(QByteArray body, quint64 generation);

    mutable QMutex m_lock;
    std::optional<ErrorReportingConfiguration> m_configuration;
    QUrl m_endpoint;
    // Raised by every start and close, so that an event captured before a close is not sent after it.
    quint64 m_generation = 0;
    QNetworkAccessManager* m_network = nullptr;
};
