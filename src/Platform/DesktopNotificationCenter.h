#pragma once

#include "Core/SerialExecutor.h"
#include "Notifications/NotificationCenterClient.h"
#include "Platform/WallClockAlarm.h"
#include "Session/SessionClock.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class QDBusServiceWatcher;

// The notification centre on Linux. It keeps the pending requests itself (in memory and, with the categories, in
// "notifications.json" in the data folder), times them with one wall-clock alarm for the earliest, and hands each
// one that falls due to the desktop's notification service over D-Bus; the answers and closes of what it delivered
// come back from there, taken only from the connection that owns the service's name (anyone on the bus can emit
// them). Requests that fell due while Kovra was not running are delivered once the event loop runs after launch.
// Permission: granted while the service runs or can be started. Every D-Bus call is asynchronous. GUI thread.
class DesktopNotificationCenter : public QObject, public NotificationCenterClient
{
    Q_OBJECT
public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString fileName = QStringLiteral("notifications.json");

    struct Options
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        // Where "notifications.json" lives; none keeps the requests in memory only.
        std::optional<QString> folder;
        // The system clock when empty.
        SessionClock now;
        // The real-time alarm when null.
        std::shared_ptr<WallClockAlarm> alarm;
    };

    explicit DesktopNotificationCenter(Options options, QObject* parent = nullptr);
    ~DesktopNotificationCenter() override;

    QCoro::Task<NotificationAuthorizationStatus> authorizationStatus() override;
    QCoro::Task<void> requestAuthorization() override;
    QCoro::Task<QList<PendingNotification>> pendingNotifications() override;
    QCoro::Task<QList<PendingNotification>> deliveredNotifications() override;
    QCoro::Task<void> add(PlannedTaskNotification notification) override;
    QCoro::Task<void> removePending(QStringList identifiers) override;
    QCoro::Task<void> removeDelivered(QStringList identifiers) override;
    void setCategories(QList<NotificationCategory> categories) override;
    void setDelegate(NotificationCenterDelegate* delegate) override;
    QCoro::Task<void> moveTasks(QHash<qint64, qint64> taskIDs, QString workspace) override;

    // Returns once the file holds the newest state, or its last write failed (quit waits for this).
    QCoro::Task<void> waitForWrites();
    int fileWrites() const { return m_fileWrites; }
    int busCalls() const { return m_busCalls; }
    QList<NotificationCategory> categories() const { return m_categories; }
    QString filePath() const;

    // One request as the centre keeps it: the request format of the reminder notifications.
    struct Request
    {
        QString identifier;
        QString title;
        QString body;
        QString categoryIdentifier;
        QString threadIdentifier;
        std::optional<qint64> taskID;
        std::optional<QString> workspace;
        // Whole seconds, UTC.
        Instant fireDate;
    };

signals:
    // A request went to the service and was shown (`identifier`), or the service refused it.
    void delivered(const QString& identifier);
    void deliveryRefused(const QString& identifier);
    void writeFinished();

private slots:
    void actionInvoked(uint id, const QString& action, const QDBusMessage& message);
    void notificationClosed(uint id, uint reason, const QDBusMessage& message);

private:
    void load();
    void changed();
    void flushToFile();
    QCoro::Task<void> writeFile();
    void rearm();
    void deliverDue();
    QCoro::Task<void> deliverQueue();
    QCoro::Task<void> deliver(Request request);
    QCoro::Task<QStringList> capabilities();
    void serviceOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    QCoro::Task<void> readOwner();
    bool isFromOwner(const QDBusMessage& message) const;

    Options m_options;
    QList<Request> m_pending;
    QList<NotificationCategory> m_categories;
    // What the service shows, by its id and by our identifier.
    QHash<uint, Request> m_delivered;
    QHash<QString, uint> m_deliveredIDs;
    QList<Request> m_deliveryQueue;
    bool m_delivering = false;
    NotificationCenterDelegate* m_delegate = nullptr;

    QDBusServiceWatcher* m_watcher = nullptr;
    // The unique name owning the service's name, empty while nobody does; none until known.
    std::optional<QString> m_owner;
    std::optional<QStringList> m_capabilities;

    std::unique_ptr<SerialExecutor> m_files;
    bool m_flushQueued = false;
    bool m_writing = false;
    bool m_changedWhileWriting = false;
    int m_fileWrites = 0;
    int m_busCalls = 0;
};
