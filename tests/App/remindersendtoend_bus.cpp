// Reminders end to end: the real program over a local workspace in a temporary folder, with its real notification
// centre, on a session bus of its own where a notification service of the tests answers. A reminder is delivered,
// "Complete" completes its task, "Snooze 1 Hour" adds a snooze; after a quit and a new start over the same folders
// the snooze is still pending and a reminder that fell due meanwhile is delivered; a click selects its task, brings
// the window forward and closes the notification. A snooze goes along when the workspace moves to the loopback server.

#include "FakeNotificationService.h"
#include "LocalProgramRun.h"
#include "SessionTesting.h"
#include "StatefulVikunja.h"
#include "TaskOutcome.h"
#include "VikunjaTestServer.h"

#include "Notifications/NotificationRecords.h"
#include "Platform/DesktopNotificationCenter.h"
#include "Session/NotificationSettings.h"
#include "Session/WorkspaceIdentity.h"

#include <QTest>

namespace {

constexpr qint64 minute = 60;

// The program with its desktop notification centre, reminders on, its clock `offset` seconds ahead of the real one;
// `adjust` changes the parts further.
struct RemindingRun : LocalProgramRun
{
    RemindingRun(const QTemporaryDir& folder, qint64 offset,
                 const std::function<void(KovraApplication::Parts&)>& adjust = {})
        : LocalProgramRun(folder, [offset, adjust](KovraApplication::Parts& parts) {
            parts.clock = [offset] { return Instant::fromMSecs(QDateTime::currentMSecsSinceEpoch()).addSecs(offset); };
            parts.defaults->setValue(NotificationSettings::isEnabledKey, true);
            // The desktop's centre, as the program makes it.
            parts.makeNotificationCenter = nullptr;
            if (adjust)
                adjust(parts);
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
    std::optional<PendingNotification> request(const QString& identifier) const
    {
        const auto requests = runToEnd(centre().pendingNotifications());
        for (const PendingNotification& request : requests.value.value_or(QList<PendingNotification>())) {
            if (request.identifier == identifier)
                return request;
        }
        return std::nullopt;
    }
    std::optional<Instant> fireDate(const QString& identifier) const
    {
        const std::optional<PendingNotification> found = request(identifier);
        return found ? found->fireDate : std::nullopt;
    }
    // A reconcile with the session's tasks as they are now.
    bool reconciled() const { return runToEnd(app->notifications()->reconcileNow(session().tasks())).finished; }
    qint64 taskTitled(const QString& title) const
    {
        for (const VikunjaTask& task : session().tasks()) {
            if (task.title == title)
                return task.id;
        }
        return 0;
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
        if (!runToEnd(session().persistTask(task, TaskFieldSet::all(false), std::nullopt)).value.value_or(false))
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
            // Snoozed, it leaves the screen until the snooze brings it back.
            QTRY_VERIFY(service.closed.contains(dentistShown));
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

        // 5. A click selects its task, brings the window forward and closes the notification.
        run.window().hide();
        const uint plantsShown = shownTitled(service, QStringLiteral("Water the plants"))->id;
        QVERIFY(!service.closed.contains(plantsShown));
        service.invokeAction(plantsShown, NotificationIdentifiers::defaultAction);
        QTRY_COMPARE(run.session().selectedTaskID(), std::optional<qint64>(later));
        QTRY_VERIFY(run.window().isVisible());
        QTRY_VERIFY(service.closed.contains(plantsShown));
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    }

    // A snooze pending when the local workspace moves to a server goes along to the task's new id, stamped for the
    // server's account, and is still pending after a restart of the program signed in there.
    void aSnoozeMovesWithTheWorkspaceToAServer()
    {
        FakeNotificationService service;
        QVERIFY(service.isRegistered());
        VikunjaTestServer server;
        StatefulVikunja vikunja(server, 2);
        auto keychain = std::make_shared<InMemoryKeychain>();
        const auto sameKeyring = [keychain](KovraApplication::Parts& parts) {
            parts.tokenStore = std::make_shared<KeychainTokenStore>(keychain);
        };
        const QString title = QStringLiteral("Renew the passport");
        QTemporaryDir folder;
        qint64 localID = 0;
        qint64 serverID = 0;
        QString serverSnooze;
        QString stamp;
        {
            RemindingRun run(folder, 0, sameKeyring);
            QVERIFY(run.open());
            localID = run.taskWithReminder(title, secondsAhead(5), 2 * 60 * minute);
            QVERIFY(localID);
            QTRY_VERIFY_WITH_TIMEOUT(shownTitled(service, title), 30000);
            service.invokeAction(shownTitled(service, title)->id, NotificationIdentifiers::snoozeAction);
            const QString localSnooze = NotificationIdentifiers::snoozePrefix + QString::number(localID);
            QTRY_VERIFY(run.pending().contains(localSnooze));
            const Instant fires = *run.fireDate(localSnooze);

            SessionTesting::of(run.session()).setServerAddress(server.baseUrl().toString());
            SessionTesting::of(run.session()).setUsername(QStringLiteral("ada"));
            const ServerCredential password{ServerCredential::Password{QStringLiteral("secret"), QString()}};
            QCOMPARE(runToEnd(run.session().connectServer(password), 30000).value, std::optional(true));
            QCOMPARE(run.session().mode(), WorkspaceMode::server);
            serverID = run.taskTitled(title);
            QVERIFY(serverID && serverID != localID);
            serverSnooze = NotificationIdentifiers::snoozePrefix + QString::number(serverID);
            stamp = WorkspaceIdentity::current(WorkspaceMode::server, run.session().serverAddress(),
                                               run.session().username());
            QVERIFY(run.reconciled());
            QCOMPARE(run.pending(), QStringList{serverSnooze});
            QCOMPARE(run.request(serverSnooze)->workspaceIdentity, std::optional(stamp));
            QCOMPARE(run.request(serverSnooze)->fireDate, std::optional(fires));
            QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
        }

        RemindingRun run(folder, 0, [&](KovraApplication::Parts& parts) {
            sameKeyring(parts);
            // As the move left the settings.
            parts.defaults->remove(QStringLiteral("workspaceMode"));
        });
        QVERIFY(run.open());
        QCOMPARE(run.session().mode(), WorkspaceMode::server);
        QTRY_COMPARE(run.taskTitled(title), serverID);
        QVERIFY(run.reconciled());
        QCOMPARE(run.pending(), QStringList{serverSnooze});
        QCOMPARE(run.request(serverSnooze)->workspaceIdentity, std::optional(stamp));
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    }
};

QTEST_MAIN(RemindersEndToEndTest)
#include "remindersendtoend_bus.moc"
