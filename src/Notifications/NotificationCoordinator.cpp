/*
 * Leads the session, the scheduler and the answer handler through launch, return to the foreground
 * and a change of the notification setting. Answers already queued are flushed before the
 * scheduler reconciles its requests with the session's tasks. The coroutines hold the scheduler by
 * a shared pointer of their own and, where they go on to use this object or the session after a
 * wait, check guarded pointers first.
 */
#include "Notifications/NotificationCoordinator.h"

#include "Session/AppSession.h"
#include "Session/NotificationActionHandling.h"

// The scheduler is built from `m_client` because `client` has been moved from by then; `m_client`
// must therefore stay declared before `m_scheduler`.
NotificationCoordinator::NotificationCoordinator(NotificationSettings& settings,
                                                 std::shared_ptr<NotificationCenterClient> client,
                                                 NotificationScheduler::Options options, QObject* parent)
    : QObject(parent)
    , m_settings(&settings)
    , m_client(std::move(client))
    , m_scheduler(std::make_shared<NotificationScheduler>(m_client, settings, std::move(options)))
{}

NotificationCoordinator::~NotificationCoordinator() = default;

QCoro::Task<void> NotificationCoordinator::start(AppSession& sessionRef, NotificationActionHandling* handler)
{
    if (m_didStart)
        co_return;
    // Set before the first wait, so a second call made while this one is suspended returns at
    // once.
    m_didStart = true;
    const QPointer<NotificationCoordinator> self(this);
    const QPointer<AppSession> session(&sessionRef);
    const std::shared_ptr<NotificationScheduler> scheduler = m_scheduler;
    m_handler = handler;
    if (handler) {
        // Must come before `flushPending`, which leaves the queue untouched while the handler has
        // no session.
        handler->attach(session, scheduler);
        // Launch's answers meet a scheduler that knows the permission and the tasks, or a snooze among them would
        // be dropped; no reconcile starts here, and nobody is asked before they are carried out.
        QList<VikunjaTask> tasks = session ? session->tasks() : QList<VikunjaTask>();
        co_await scheduler->prepareForQueuedAnswers(std::move(tasks));
        if (!self || !session)
            co_return;
        co_await handler->flushPending();
        if (!self || !session)
            co_return;
    }
    m_client->setCategories({NotificationAction::reminderCategory()});
    session->attach(scheduler);
    co_await scheduler->requestAuthorizationIfNeeded();
    if (!self || !session)
        co_return;
    // While the session is restoring no reconcile is made here; a later `refreshOnForeground` can
    // do it.
    if (session->phase() != SessionPhase::restoring) {
        QList<VikunjaTask> tasks = session->tasks();
        co_await scheduler->reconcileNow(std::move(tasks));
    }
}

QCoro::Task<void> NotificationCoordinator::refreshOnForeground(AppSession& sessionRef)
{
    const QPointer<NotificationCoordinator> self(this);
    const QPointer<AppSession> session(&sessionRef);
    const std::shared_ptr<NotificationScheduler> scheduler = m_scheduler;
    if (m_handler) {
        co_await m_handler->flushPending();
        if (!self || !session)
            co_return;
    }
    if (session->phase() == SessionPhase::restoring)
        co_return;
    co_await scheduler->refreshAuthorizationStatus();
    if (!self || !session)
        co_return;
    // Read after the waits, so that changes made to the tasks meanwhile are included.
    QList<VikunjaTask> tasks = session->tasks();
    co_await scheduler->reconcileNow(std::move(tasks));
}

QCoro::Task<void> NotificationCoordinator::setEnabled(bool enabled, QPointer<AppSession> session)
{
    const QPointer<NotificationCoordinator> self(this);
    const std::shared_ptr<NotificationScheduler> scheduler = m_scheduler;
    // Stored before the scheduler is called, as the scheduler was built on the same settings
    // object.
    if (m_settings)
        m_settings->setEnabled(enabled);
    if (enabled) {
        co_await scheduler->requestAuthorizationIfNeeded();
        if (!self)
            co_return;
    }
    // Without a session the reconcile still runs, with an empty list.
    QList<VikunjaTask> tasks = session ? session->tasks() : QList<VikunjaTask>();
    co_await scheduler->reconcileNow(std::move(tasks));
}

QCoro::Task<void> NotificationCoordinator::reconcileNow(QList<VikunjaTask> tasks)
{
    const std::shared_ptr<NotificationScheduler> scheduler = m_scheduler;
    co_await scheduler->reconcileNow(std::move(tasks));
}
