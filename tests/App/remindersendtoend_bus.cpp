// Reminders end to end: the real program over a local workspace in a temporary folder, with its real notification
// centre, on a session bus of its own where a notification service of the tests answers. A reminder is delivered,
// "Complete" completes its task, "Snooze 1 Hour" adds a snooze; after a quit and a new start over the same folders
// the snooze is still pending and a reminder that fell due meanwhile is delivered; a click selects its task and
// brings the window forward.

#include "FakeNotificationService.h"
#include "LocalProgramRun.h"
#include "TaskOutcome.h"

#include "Notifications/NotificationRecords.h"
#include "Platform/DesktopNotificationCenter.h"
#include "Session/NotificationSettings.h"

#include <QTest>

namespace {

constexpr qint64 minute = 60;

// The program with its desktop notification centre, reminders on, its clock `offset` seconds ahead of the real one.
struct RemindingRun : LocalProgramRun
{
    RemindingRun(const QTemporaryDir& folder, qint64 offset)
        : LocalProgramRun(folder, [offset](KovraApplication::Parts& parts) {
            parts.clock = [offset] { return Instant::fromMSecs(QDateTime::currentMSecsSinceEpoch()).addSecs(offset); };
            parts.defaults->setValue(NotificationSettings::isEnabledKey, true);
            // The desktop's centre, as the program makes it.
            parts.makeNotificationCenter = nullptr;
        })
    {}

    DesktopNotificationCenter& centre() const
    {
        return *std::dynamic_pointer_cast<DesktopNotificationCenter>(app->notificationCenter());
    }
    QStringList pending() const
    {
        const auto requests = runToEnd(centre().pendingNotifications());
        QStringList identifiers;
        for (const PendingNotification& request : requests.value.value_or(QList<PendingNotification>()))
            identifiers.append(request.identifier);
        identifiers.sort();
        return identifiers;
    }
    std::optional<Instant> fireDate(const QString& identifier) const
    {
        const auto requests = runToEnd(centre().pendingNotifications());
        for (const PendingNotification& request : requests.value.value_or(QList<PendingNotification>())) {
            if (request.identifier == identifier)
                return request.fireDate;
        }
        return std::nullopt;
    }

    // A new open task with one reminder at `at` and a due date `dueAfter` seconds later.
    qint64 taskWithReminder(const QString& title, Instant at, qint64 dueAfter)
    {
        const qint64 inbox = *session().writableProjectIDs().cbegin();
        const auto created =
            runToEnd(session().createTaskAndReturn(title, QString(), at.addSecs(dueAfter), inbox, false));
        if (!created.value || !*created.value)
            return 0;
        VikunjaTask task = **created.value;
        task.reminders = {TaskReminder{at, 0, TaskReminderRelation::none}};
        if (!runToEnd(session().persistTask(task, false, std::nullopt)).value.value_or(false))
            return 0;
        return task.id;
    }
};

// Now in whole seconds, `ahead` seconds on.
Instant secondsAhead(qint64 ahead)
{
    return Instant::fromSecs(QDateTime::currentSecsSinceEpoch() + ahead);
}

const FakeNotificationService::Shown* shownTitled(const FakeNotificationService& service, const QString& title)
{
    for (const FakeNotificationService::Shown& shown : service.notified) {
        if (shown.summary == title)
            return &shown;
    }
    return nullptr;
}

QString reminderID(qint64 taskID)
{
    return QStringLiteral("kovra.task.%1.reminder.0").arg(taskID);
}

} // namespace

class RemindersEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void deliveredAnsweredAndKeptAcrossARestart()
    {
        FakeNotificationService service;
        QVERIFY(service.isRegistered());
        QTemporaryDir folder;
        qint64 plumber = 0;
        qint64 dentist = 0;
        qint64 later = 0;
        {
            RemindingRun run(folder, 0);
            QVERIFY(run.open());
            // Two reminders a few seconds ahead, one half an hour ahead.
            const Instant soon = secondsAhead(5);
            plumber = run.taskWithReminder(QStringLiteral("Call the plumber"), soon, 2 * 60 * minute);
            dentist = run.taskWithReminder(QStringLiteral("Book the dentist"), soon, 2 * 60 * minute);
            later = run.taskWithReminder(QStringLiteral("Water the plants"), secondsAhead(30 * minute), 60 * minute);
            QVERIFY(plumber && dentist && later);
            // The two near ones may already be on screen by now.
            QTRY_VERIFY(run.pending().contains(reminderID(later)));

            // 1. Delivered at its time with its title, body and actions.
            QTRY_VERIFY_WITH_TIMEOUT(shownTitled(service, QStringLiteral("Call the plumber")) &&
                                         shownTitled(service, QStringLiteral("Book the dentist")),
                                     30000);
            const FakeNotificationService::Shown shown = *shownTitled(service, QStringLiteral("Call the plumber"));
            QCOMPARE(shown.appName, QStringLiteral("Kovra"));
            QCOMPARE(shown.body, QStringLiteral("Due in 2 hours"));
            QCOMPARE(shown.actions, (QStringList{"default", "Show Task", NotificationIdentifiers::completeAction,
                                                 "Complete", NotificationIdentifiers::snoozeAction, "Snooze 1 Hour"}));
            QCOMPARE(run.pending(), QStringList{reminderID(later)});

            // 2. "Complete" completes the task in the workspace file; the next reconcile closes its notification.
            service.invokeAction(shown.id, NotificationIdentifiers::completeAction);
            QTRY_VERIFY(storedTask(run.workspace, plumber).value(QStringLiteral("done")).toBool());
            QTRY_VERIFY(service.closed.contains(shown.id));

            // 3. "Snooze 1 Hour" on the other one adds its snooze, an hour ahead.
            const uint dentistShown = shownTitled(service, QStringLiteral("Book the dentist"))->id;
            const Instant snoozed = secondsAhead(0);
            service.invokeAction(dentistShown, NotificationIdentifiers::snoozeAction);
            const QString snooze = NotificationIdentifiers::snoozePrefix + QString::number(dentist);
            QTRY_VERIFY(run.pending().contains(snooze));
            const Instant fires = *run.fireDate(snooze);
            QVERIFY(fires >= snoozed.addSecs(60 * minute - 1) && fires <= secondsAhead(60 * minute + 1));
            QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
        }
        service.notified.clear();

        // 4. Started again 31 minutes later by its clock: the snooze is still pending, and the reminder that fell due
        // while the program was closed is delivered.
        RemindingRun run(folder, 31 * minute);
        QVERIFY(run.open());
        QTRY_VERIFY(shownTitled(service, QStringLiteral("Water the plants")));
        const QString snooze = NotificationIdentifiers::snoozePrefix + QString::number(dentist);
        QTRY_COMPARE(run.pending(), QStringList{snooze});
        QVERIFY(!shownTitled(service, QStringLiteral("Book the dentist")));
        QVERIFY(!shownTitled(service, QStringLiteral("Call the plumber")));

        // 5. A click selects its task and brings the window forward.
        run.window().hide();
        service.invokeAction(shownTitled(service, QStringLiteral("Water the plants"))->id,
                             NotificationIdentifiers::defaultAction);
        QTRY_COMPARE(run.session().selectedTaskID(), std::optional<qint64>(later));
        QTRY_VERIFY(run.window().isVisible());
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    }
};

QTEST_MAIN(RemindersEndToEndTest)
#include "remindersendtoend_bus.moc"
