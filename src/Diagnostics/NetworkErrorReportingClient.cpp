/*
 * Turns reported errors into JSON posts to one configured endpoint. `captureError` may run on any
 * thread: it copies the configuration under the lock, builds and serializes the event there, and
 * queues `post` to the client's own thread, where the network objects live. Each `start` and
 * `close` raises a generation number that travels with the queued body, and `post` discards a body
 * whose number is no longer current. `m_lock` covers configuration, endpoint and generation;
 * `m_network` is used without it and so belongs to the client's thread.
 */
#include "Diagnostics/NetworkErrorReportingClient.h"

#include "Core/ServerAddress.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSysInfo>
#include <QUuid>

namespace {

constexpr int transferTimeoutMSecs = 30'000;

bool isAcceptableEndpoint(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLocalOrPrivateHost(url.host()));
}

} // namespace

NetworkErrorReportingClient::NetworkErrorReportingClient(QObject* parent)
    : QObject(parent)
{}

NetworkErrorReportingClient::~NetworkErrorReportingClient() = default;

void NetworkErrorReportingClient::start(const ErrorReportingConfiguration& configuration)
{
    const QUrl url(configuration.endpoint);
    const QMutexLocker locker(&m_lock);
    // Raised even when the endpoint is then refused, so events still queued under the previous
    // configuration are dropped either way.
    ++m_generation;
    if (!isAcceptableEndpoint(url)) {
        m_configuration.reset();
        return;
    }
    m_configuration = configuration;
    m_endpoint = url;
}

void NetworkErrorReportingClient::close()
{
    {
        const QMutexLocker locker(&m_lock);
        ++m_generation;
        m_configuration.reset();
    }
    // Outside the lock: `abort` emits `finished` synchronously, and a slot calling `isStarted`
    // would deadlock on the non-recursive mutex. The replies are only marked for later deletion,
    // so the list stays valid throughout.
    if (m_network) {
        const auto replies = m_network->findChildren<QNetworkReply*>();
        for (QNetworkReply* reply : replies)
            reply->abort();
    }
}

bool NetworkErrorReportingClient::isStarted() const
{
    const QMutexLocker locker(&m_lock);
    return m_configuration.has_value();
}

ErrorEvent NetworkErrorReportingClient::eventFor(const ReportedError& error,
                                                 const ErrorReportingConfiguration& configuration)
{
    ErrorEvent event;
    event.eventID = QUuid::createUuid().toString(QUuid::Id128);
    event.timestamp = Instant::fromDateTime(QDateTime::currentDateTimeUtc());
    event.release = configuration.releaseName;
    event.environment = configuration.environment;
    ErrorEventException exception;
    exception.type = error.domain;
    exception.value = error.debugDescription;
    exception.mechanism = ErrorEventMechanism{
        QStringLiteral("error"), QMap<QString, QString>{{QStringLiteral("code"), QString::number(error.code)}}};
    event.exceptions.append(exception);
    event.context = QMap<QString, ErrorEventSection>{
        {QStringLiteral("os"),
         {{QStringLiteral("name"), QSysInfo::productType()}, {QStringLiteral("version"), QSysInfo::productVersion()}}},
        {QStringLiteral("user info"), {{QStringLiteral("debug description"), error.debugDescription}}},
    };
    return event;
}

void NetworkErrorReportingClient::captureError(const ReportedError& error)
{
    std::optional<ErrorReportingConfiguration> configuration;
    quint64 generation = 0;
    {
        const QMutexLocker locker(&m_lock);
        configuration = m_configuration;
        generation = m_generation;
    }
    if (!configuration)
        return;
    ErrorEvent event = eventFor(error, *configuration);
    // The hook runs on the capturing thread without the lock, so several threads may be in it at
    // once.
    if (configuration->beforeSend)
        event = configuration->beforeSend(std::move(event));
    QByteArray body = event.toJSON();
    QMetaObject::invokeMethod(
        this, [this, body = std::move(body), generation]() mutable { post(std::move(body), generation); },
        Qt::QueuedConnection);
}

void NetworkErrorReportingClient::post(QByteArray body, quint64 generation)
{
    QUrl endpoint;
    {
        const QMutexLocker locker(&m_lock);
        // Captured at generation 1, then closed (2) and started again (3): a configuration is
        // present, but 1 != 3 drops the event.
        if (!m_configuration || generation != m_generation)
            return;
        endpoint = m_endpoint;
    }
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        // A redirect to another scheme, host or port is not followed, as that target never passed
        // `isAcceptableEndpoint`.
        m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    }
    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(transferTimeoutMSecs);
    QNetworkReply* reply = m_network->post(request, body);
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    emit eventPosted();
}
