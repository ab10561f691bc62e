/*
 * Takes an answered notification from raw response to finished action. `receive` reads the task id
 * and the workspace stamp, `handle` either goes on at once or queues the answer while the session
 * is absent or restoring, and `perform` acts on the session, the scheduler and the centre.
 * `flushPending` later sends the queued answers through the same `perform`. Nothing leaves the
 * queue until `attach` has supplied a session.
 */
#include "Notifications/NotificationActionHandler.h"

#include "Notifications/TaskNotificationPlanner.h"
#include "Session/AppSession.h"
#include "Session/WorkspaceIdentity.h"

NotificationActionHandler::NotificationActionHandler(std::shared_ptr<NotificationCenterClient> centre,
                                                     std::function<void()> openMainWindow, QObject* parent)
    : QObject(parent)
    , m_centre(std::move(centre))
    , m_openMainWindow(std::move(openMainWindow))
{}

NotificationActionHandler::~NotificationActionHandler()
{
    // The centre was given a plain pointer to this object, so it is cleared here; a handler that
    // never registered leaves the centre's delegate alone.
    if (m_isDelegate && m_centre)
        m_centre->setDelegate(nullptr);
}

void NotificationActionHandler::becomeNotificationCenterDelegate()
{
    if (!m_centre)
        return;
    m_centre->setDelegate(this);
    m_isDelegate = true;
}

void NotificationActionHandler::attach(QPointer<AppSession> session,
                                       std::weak_ptr<TaskNotificationScheduling> scheduler)
{
    m_session = std::move(session);
    m_scheduler = std::move(scheduler);
}

std::optional<qint64> NotificationActionHandler::taskID(const QVariantMap& userInfo, const QString& identifier)
{
    // A missing key gives an invalid variant, which lands in the default case and falls back to
    // the identifier.
    const QVariant value = userInfo.value(NotificationIdentifiers::taskIDKey);
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::Short:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::UShort:
        return value.toLongLong();
    case QMetaType::ULongLong:
        // A value above the signed maximum, such as 9223372036854775808, would turn negative when
        // converted, so it is passed over for the identifier.
        if (value.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
            return value.toLongLong();
        break;
    case QMetaType::Double: {
        // A boxed number: its integer value, as long as it has one.
        const double number = value.toDouble();
        // The range is tested before the cast, since casting a double outside the range of qint64
        // is undefined; NaN fails the test too. 42.0 gives 42, while 42.5 is cut to 42, differs
        // from itself and falls through to the identifier.
        if (number >= -9.2e18 && number <= 9.2e18 && number == double(qint64(number)))
            return qint64(number);
        break;
    }
    default:
        break;
    }
    return TaskNotificationPlanner::taskID(identifier);
}

void NotificationActionHandler::didReceive(NotificationResponse response)
{
    receive(std::move(response));
}

QCoro::Task<void> NotificationActionHandler::receive(NotificationResponse response)
{
    const std::optional<qint64> id = taskID(response.userInfo, response.requestIdentifier);
    if (!id)
        co_return;
    std::optional<QString> stamp;
    // A stamp that is missing or not a string stays empty, and `perform` then skips the workspace
    // check.
    const QVariant stored = response.userInfo.value(NotificationIdentifiers::workspaceKey);
    if (stored.typeId() == QMetaType::QString)
        stamp = stored.toString();
    PendingAction action{response.actionIdentifier, *id, response.title, stamp, response.requestIdentifier};
    co_await handle(std::move(action));
}

QCoro::Task<void> NotificationActionHandler::handle(PendingAction action)
{
    if (m_session && m_session->phase() != SessionPhase::restoring) {
        const QPointer<AppSession> session = m_session;
        co_await perform(std::move(action), session);
        co_return;
    }
    m_pendingActions.append(std::move(action));
}

QCoro::Task<void> NotificationActionHandler::flushPending()
{
    // This handler may be destroyed while an action is awaited, so it is watched from before the
    // first wait.
    const QPointer<NotificationActionHandler> self(this);
    const QPointer<AppSession> session = m_session;
    if (!session || session->phase() == SessionPhase::restoring || m_pendingActions.isEmpty())
        co_return;
    // Taken whole before the first wait, so that an overlapping flush finds nothing to repeat.
    const QList<PendingAction> actions = std::exchange(m_pendingActions, {});
    for (const PendingAction& action : actions) {
        if (!self)
            co_return;
        // Goes straight to `perform`, not through `handle`, so an answer taken from the queue is
        // never put back in it.
        co_await perform(action, session);
    }
}

QCoro::Task<void> NotificationActionHandler::perform(PendingAction action, QPointer<AppSession> session)
{
    if (!session)
        co_return;
    // The comparison is made when the action is carried out, so a queued answer is checked against
    // the workspace then current, not the one at the time it arrived.
    if (action.workspaceStamp &&
        *action.workspaceStamp !=
            WorkspaceIdentity::current(session->mode(), session->serverAddress(), session->username()))
        co_return;
    if (action.action == NotificationIdentifiers::completeAction) {
        co_await session->completeTaskFromNotification(action.taskID);
    } else if (action.action == NotificationIdentifiers::snoozeAction) {
        // The lock keeps the scheduler alive across the wait below. Without a scheduler the snooze
        // is dropped and the notification is not removed.
        const std::shared_ptr<TaskNotificationScheduling> scheduler = m_scheduler.lock();
        if (!scheduler)
            co_return;
        // Copied before the wait: the handler may be gone afterwards, and the rest of this branch
        // touches only locals and the by-value `action`.
        const std::shared_ptr<NotificationCenterClient> centre = m_centre;
        co_await scheduler->snooze(action.taskID, action.title);
        // Snoozed means out of sight until it comes back; the desktop would keep it on screen.
        if (centre) {
            QStringList answered{action.requestIdentifier};
            co_await centre->removeDelivered(std::move(answered));
        }
    } else if (action.action == NotificationIdentifiers::defaultAction) {
        const std::shared_ptr<NotificationCenterClient> centre = m_centre;
        session->revealTask(action.taskID);
        if (m_openMainWindow)
            m_openMainWindow();
        // The task is in front now; the desktop would keep the notification on screen.
        if (centre) {
            QStringList answered{action.requestIdentifier};
            co_await centre->removeDelivered(std::move(answered));
        }
    }
}
