/*
 * Holds the file manager's D-Bus name on a session-bus connection of its own while the object
 * lives, and keeps the URIs of each ShowItems call that arrives.
 */
#include "FakeFileManager.h"

FakeFileManager::FakeFileManager(const QString& connectionName)
    : m_connectionName(connectionName)
    , m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
    if (!m_connection.isConnected())
        return;
    // The object is exported before the name is claimed, so a caller that sees the name also finds
    // the object; a failed export leaves the name unclaimed.
    m_registered = m_connection.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), this,
                                               QDBusConnection::ExportAllSlots) &&
                   m_connection.registerService(QStringLiteral("org.freedesktop.FileManager1"));
}

FakeFileManager::~FakeFileManager()
{
    if (m_registered) {
        m_connection.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }
    QDBusConnection::disconnectFromBus(m_connectionName);
}

void FakeFileManager::ShowItems(const QStringList& uris, const QString& startupID)
{
    Q_UNUSED(startupID);
    shown.append(uris);
}
