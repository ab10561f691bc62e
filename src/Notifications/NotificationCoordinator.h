#pragma once

#include "Notifications/NotificationScheduler.h"
#include "Session/NotificationCoordinating.h"

#include <QObject>

#include <memory>

// The application's entry to reminders: owns the scheduler (shared, since the session and the handler hold it
// weakly), wires it and the action handler to the session at start, refreshes on each activation and follows the
// reminders switch. GUI thread.
class NotificationCoordinator : public QObject, public NotificationCoordinating
{
    Q_OBJECT
public:
    NotificationCoordinator(NotificationSettings& settings, std::shared_ptr<NotificationCenterClient> client,
                            NotificationScheduler::Options options = {}, QObject* parent = nullptr);
    ~NotificationCoordinator() override;

    QCoro::Task<void> start(AppSession& session, NotificationActionHandling* handler) override;
    QCoro::Task<void> refreshOnForeground(AppSession& session) override;
    NotificationSettings* settings() const override { return m_settings; }
    QCoro::Task<void> setEnabled(bool enabled, QPointer<AppSession> session) override;
    QCoro::Task<void> reconcileNow(QList<VikunjaTask> tasks) override;

    NotificationScheduler& scheduler() const { return *m_scheduler; }
    const std::shared_ptr<NotificationCenterClient>& client() const { return m_client; }
    bool didStart() const { return m_didStart; }

private:
    QPointer<NotificationSettings> m_settings;
    std::shared_ptr<NotificationCenterClient> m_client;
    std::shared_ptr<NotificationScheduler> m_scheduler;
    NotificationActionHandling* m_handler = nullptr;
    bool m_didStart = false;
};
