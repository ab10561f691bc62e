#pragma once

// The desktop's notification service, played by the tests on a connection of its own: it records Notify and
// CloseNotification, answers GetCapabilities as the test chooses, and emits ActionInvoked and NotificationClosed.
// Callers reach it only asynchronously (a call from its own thread would wait for itself).

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class FakeNotificationService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown
    {
        uint id = 0;
        QString appName;
        uint replacesID = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int timeout = 0;
    };

    explicit FakeNotificationService(QStringList capabilities = {QStringLiteral("actions"), QStringLiteral("body")},
                                     const QString& connectionName = QStringLiteral("fake-notification-service"));
    ~FakeNotificationService() override;

    // Registered on the session bus under "org.freedesktop.Notifications".
    bool isRegistered() const { return m_registered; }
    void unregister();

    QStringList capabilities;
    QList<Shown> notified;
    QList<uint> closed;
    int capabilityReads = 0;
    // Notify fails with an error while set.
    bool refuses = false;

    void invokeAction(uint id, const QString& action) { emit ActionInvoked(id, action); }
    void closeNotification(uint id, uint reason = 2) { emit NotificationClosed(id, reason); }

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString& appName, uint replacesID, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    void CloseNotification(uint id);
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    QString m_connectionName;
    QDBusConnection m_connection;
    bool m_registered = false;
    uint m_nextID = 1;
};
