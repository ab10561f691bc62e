#pragma once

#include "Notifications/NotificationCenterClient.h"
#include "Session/NotificationActionHandling.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class AppSession;

// Turns the answers to delivered notifications into session operations: "Complete" completes the task, "Snooze
// 1 Hour" asks the scheduler for the snooze and closes the notification, a click ("Show Task") shows the task,
// brings the main window forward and closes the notification. Answers that come before the session can take them wait
// in a queue, in order; answers stamped for another workspace are dropped. GUI thread.
class NotificationActionHandler : public QObject, public NotificationActionHandling, public NotificationCenterDelegate
{
    Q_OBJECT
public:
    // Banner, sound and badge: what a notification shown while Kovra is in front would ask for. The desktop shows
    // every notification itself, so nothing asks.
    static constexpr int willPresentOptions = 19;

    NotificationActionHandler(std::shared_ptr<NotificationCenterClient> centre, std::function<void()> openMainWindow,
                              QObject* parent = nullptr);
    ~NotificationActionHandler() override;

    // NotificationActionHandling
    void becomeNotificationCenterDelegate() override;
    void attach(QPointer<AppSession> session, std::weak_ptr<TaskNotificationScheduling> scheduler) override;
    QCoro::Task<void> flushPending() override;

    // NotificationCenterDelegate
    void didReceive(NotificationResponse response) override;
    // The same, awaitable: returns once the answer was carried out or queued.
    QCoro::Task<void> receive(NotificationResponse response);

    // From "kovra.taskID" (any integer type), else from a "kovra.task." identifier.
    static std::optional<qint64> taskID(const QVariantMap& userInfo, const QString& identifier);

    qsizetype pendingCount() const { return m_pendingActions.size(); }

private:
    struct PendingAction
    {
        QString action;
        qint64 taskID = 0;
        QString title;
        std::optional<QString> workspaceStamp;
        // The notification answered, closed once snoozed or shown.
        QString requestIdentifier;
    };

    QCoro::Task<void> handle(PendingAction action);
    QCoro::Task<void> perform(PendingAction action, QPointer<AppSession> session);

    std::shared_ptr<NotificationCenterClient> m_centre;
    std::function<void()> m_openMainWindow;
    QPointer<AppSession> m_session;
    std::weak_ptr<TaskNotificationScheduling> m_scheduler;
    QList<PendingAction> m_pendingActions;
    bool m_isDelegate = false;
};
