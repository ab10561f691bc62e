/*
 * Passes Qt's reachability to a handler as usable or not usable. Starting drops the previous
 * connection first, so one source serves one handler at a time.
 */
#include "Session/SystemNetworkPathSource.h"

#include <QNetworkInformation>

#include <optional>

namespace {

std::optional<bool> isUsable(QNetworkInformation::Reachability reachability)
{
    switch (reachability) {
    case QNetworkInformation::Reachability::Unknown:
        return std::nullopt;
    case QNetworkInformation::Reachability::Disconnected:
        return false;
    case QNetworkInformation::Reachability::Local:
    case QNetworkInformation::Reachability::Site:
    case QNetworkInformation::Reachability::Online:
        return true;
    }
    return std::nullopt;
}

} // namespace

SystemNetworkPathSource::~SystemNetworkPathSource()
{
    cancel();
}

void SystemNetworkPathSource::start(Handler handler)
{
    cancel();
    // Without a backend nothing is connected and the handler is never called.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation* information = QNetworkInformation::instance();
    if (!information)
        return;
    const auto deliver = [handler](QNetworkInformation::Reachability reachability) {
        if (const std::optional<bool> usable = isUsable(reachability))
            handler(*usable);
    };
    // The context object is Qt's shared instance, not this source, so the connection outlives the
    // source unless the destructor cancels it. The lambda holds its own copy of the handler.
    m_connection = QObject::connect(information, &QNetworkInformation::reachabilityChanged, information, deliver);
    deliver(information->reachability());
}

void SystemNetworkPathSource::cancel()
{
    QObject::disconnect(m_connection);
    m_connection = {};
}
