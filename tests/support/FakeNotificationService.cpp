/*
 * Plays the notification service on its own session-bus connection until unregister() or
 * destruction. Incoming calls reach the slots, which answer from fields the test sets and record
 * what they receive in public members. Signals go the other way, emitted by the test and exported
 * to the bus.
 */
#include "FakeNotificationService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

FakeNotificationService::FakeNotificationService(QStringList caps, const QString& connectionName)
    : capabilities(std::move(caps))
    , m_connectionName(connectionName)
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
    if (!m_connection.isConnected())
        return;
    m_registered = m_connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
                   m_connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
}

FakeNotificationService::~FakeNotificationService()
{
    unregister();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void FakeNotificationService::unregister()
{
    // A test may unregister early; the destructor's second call then stops here.
    if (!m_registered)
        return;
    m_registered = false;
    m_connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    m_connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
}

QStringList FakeNotificationService::GetCapabilities()
{
    ++capabilityReads;
    return capabilities;
}

uint FakeNotificationService::Notify(const QString& appName, uint replacesID, const QString& appIcon,
                                     const QString& summary, const QString& body, const QStringList& actions,
                                     const QVariantMap& hints, int expireTimeout)
{
    if (refuses) {
        // The error is the caller's reply, so the 0 below is not sent; nothing is recorded and no
        // id is used up.
        sendErrorReply(QStringLiteral("org.freedesktop.DBus.Error.Failed"), QStringLiteral("refused"));
        return 0;
    }
    // A replacement keeps its id: with replacesID 0, 1, 0 the calls return 1, 1, 2, and each adds
    // its own entry.
    const uint id = replacesID != 0 ? replacesID : m_nextID++;
    notified.append(Shown{id, appName, replacesID, appIcon, summary, body, actions, hints, expireTimeout});
    return id;
}

void FakeNotificationService::CloseNotification(uint id)
{
    // Emits no NotificationClosed; the test does that through closeNotification().
    closed.append(id);
}

QString FakeNotificationService::GetServerInformation(QString& vendor, QString& version, QString& specVersion)
{
    vendor = QStringLiteral("Kovra tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("fake");
}
