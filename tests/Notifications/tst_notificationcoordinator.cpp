/*
 * Checks that the coordinator brings session, scheduler and action handler together in the right
 * order. `start` hands the scheduler to the session, settles the permission, carries out the
 * answers that were waiting and reconciles; while the session is restoring, the reconcile is left
 * out. `refreshOnForeground` looks at the permission again for a session already started, and
 * `setEnabled` switches the reminders in each phase. The results are read from the in-memory
 * centre and from the scheduler's count of reconciles.
 */
#include "BackendSession.h"
#include "NotificationTesting.h"
#include "SessionTesting.h"

#include "Notifications/NotificationActionHandler.h"
#include "Notifications/NotificationCoordinator.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

struct CoordinatorRig : BackendSession
{
    SchedulerRig reminders;
    // Long enough that only the coordinator's own reconciles run during a test.
    NotificationCoordinator coordinator{reminders.settings, reminders.centre, reminders.options(60s)};
    // There is no window to bring forward here; the tests send only snooze answers through this
    // handler.
    NotificationActionHandler handler{reminders.centre, {}};

    CoordinatorRig()
    {
        withTasks({reminderTask(1, {now.addSecs(600)}), reminderTask(2, {now.addSecs(900)})});
        for (VikunjaTask& t : backend->tasks)
            t.projectID = 5;
        // Puts the scheduler's clock on the instant the reminders were counted from, so that they
        // lie 600 and 900 seconds ahead. This works after the coordinator was built because its
        // options read the clock at each call.
        reminders.now = now;
    }
    NotificationScheduler& scheduler() { return coordinator.scheduler(); }
    NotificationSettings& settings() { return reminders.settings; }
};

// Has neither user info nor a stamp, so the task ID has to come from the request identifier, and
// no workspace is ruled out.
NotificationResponse snoozeOf(qint64 taskID)
{
    NotificationResponse response;
    response.actionIdentifier = NotificationIdentifiers::snoozeAction;
    response.requestIdentifier = QStringLiteral("kovra.task.%1.reminder.0").arg(taskID);
    response.title = QStringLiteral("Task %1").arg(taskID);
    return response;
}

} // namespace

class NotificationCoordinatorTest : public QObject
{
    Q_OBJECT

private slots:
    void startRunsOnce()
    {
        CoordinatorRig rig;
        rig.reminders.centre->status = NotificationAuthorizationStatus::notDetermined;
        QVERIFY(runToEnd(rig.coordinator.start(*rig.session, &rig.handler)).finished);
        QVERIFY(runToEnd(rig.coordinator.start(*rig.session, &rig.handler)).finished);
        // The counts are taken after both calls; a second `start` that did the work again would
        // raise them.
        QCOMPARE(rig.reminders.centre->authorizationRequests, 1);
        QCOMPARE(rig.scheduler().performedReconciles(), 1);
        QCOMPARE(rig.reminders.centre->categorySets.size(), 2); // at start, and with the permission request
        QCOMPARE(SessionTesting::d(*rig.session).notificationScheduler().get(), &rig.scheduler());
        QCOMPARE(rig.reminders.centre->pendingIdentifiers(),
                 (QStringList{"kovra.task.1.reminder.0", "kovra.task.2.reminder.0"}));
    }

    // The scheduler keeps what it plans from, not the session's list: a change of one task is made in the list
    // as it is, not in a copy of every record, and the reminders follow it.
    void aChangeOfOneTaskCopiesNoOtherRecord()
    {
        CoordinatorRig rig;
        QVERIFY(runToEnd(rig.coordinator.start(*rig.session, &rig.handler)).finished);
        // QList shares its storage until it is written to while someone else holds it. If the
        // scheduler kept a copy of the list, the edit would detach and this address would change.
        const VikunjaTask* const records = rig.session->tasks().constData();
        auto change = watch(rig.session->reschedule(2, RescheduleTarget::tomorrow));
        QCOMPARE(rig.session->tasks().constData(), records);
        QVERIFY(waitUntilFinished(change));
        // A new scheduler that takes the whole list gives the rows to compare with.
        NotificationScheduler taking(rig.reminders.centre, rig.settings(), rig.reminders.options());
        taking.tasksDidChange(rig.session->tasks());
        QVERIFY(rig.scheduler().rows() == taking.rows());
    }

    void startWhileRestoringLeavesTheReconcileToTheDebounce()
    {
        CoordinatorRig rig;
        SessionTesting::of(rig.session).setPhase(SessionPhase::restoring);
        QVERIFY(runToEnd(rig.coordinator.start(*rig.session, &rig.handler)).finished);
        QCOMPARE(rig.scheduler().performedReconciles(), 0);
        // The permission is read and the scheduler attached in this phase too; only the reconcile
        // is missing.
        QCOMPARE(rig.settings().authorizationStatus(), NotificationAuthorizationStatus::authorized);
        QVERIFY(SessionTesting::d(*rig.session).notificationScheduler());
    }

    // A "Snooze 1 Hour" answered during launch is carried out at start, against the restored tasks and the
    // permission read just before, not dropped.
    void aSnoozeFromLaunchSurvivesStart()
    {
        CoordinatorRig rig;
        QVERIFY(runToEnd(rig.handler.receive(snoozeOf(2))).finished);
        QCOMPARE(rig.handler.pendingCount(), 1);
        QVERIFY(runToEnd(rig.coordinator.start(*rig.session, &rig.handler)).finished);
        QCOMPARE(rig.handler.pendingCount(), 0);
        // The snooze stands before the two task reminders, so the waiting answer ran ahead of the
        // reconcile, which then left it in place.
        QCOMPARE(rig.reminders.centre->added.first().identifier, QStringLiteral("kovra.snooze.2"));
        QVERIFY(rig.reminders.centre->pendingIdentifiers().contains(QStringLiteral("kovra.snooze.2")));
    }

    void foregroundWhileRestoringOnlyFlushes()
    {
        CoordinatorRig rig;
        QVERIFY(runToEnd(rig.coordinator.start(*rig.session, &rig.handler)).finished);
        SessionTesting::of(rig.session).setPhase(SessionPhase::restoring);
        QVERIFY(runToEnd(rig.handler.receive(snoozeOf(1))).finished);
        QVERIFY(runToEnd(rig.coordinator.refreshOnForeground(*rig.session)).finished);
        // This one reconcile is that of `start`; the refresh added none and the snooze still
        // waits.
        QCOMPARE(rig.scheduler().performedReconciles(), 1);
        QCOMPARE(rig.handler.pendingCount(), 1);

        // Back from the system settings with the permission withdrawn: the refresh removes the reminders.
        SessionTesting::of(rig.session).setPhase(SessionPhase::signedIn);
        rig.reminders.centre->status = NotificationAuthorizationStatus::denied;
        QVERIFY(runToEnd(rig.coordinator.refreshOnForeground(*rig.session)).finished);
        // The waiting snooze is used up although the permission is denied; it is not kept for
        // later and leaves no request.
        QCOMPARE(rig.handler.pendingCount(), 0);
        QCOMPARE(rig.reminders.centre->pendingIdentifiers(), QStringList{});
    }

    void theSwitchWorksInEveryPhase_data()
    {
        QTest::addColumn<int>("phase");
        QTest::newRow("restoring") << int(SessionPhase::restoring);
        QTest::newRow("signed in") << int(SessionPhase::signedIn);
        QTest::newRow("signed out") << int(SessionPhase::signedOut);
    }
    void theSwitchWorksInEveryPhase()
    {
        QFETCH(int, phase);
        CoordinatorRig rig;
        SessionTesting::of(rig.session).setPhase(SessionPhase(phase));
        // Switching off has to clear a waiting snooze too. Switching on again plans the two
        // reminders anew but does not bring the snooze back.
        rig.reminders.centre->pending.append({"kovra.snooze.1", rig.now.addSecs(3600), "Task 1", "", "unknown"});
        QVERIFY(runToEnd(rig.coordinator.setEnabled(false, rig.session.get())).finished);
        QVERIFY(!rig.reminders.defaults->value(NotificationSettings::isEnabledKey).toBool());
        QCOMPARE(rig.reminders.centre->pendingIdentifiers(), QStringList{});

        QVERIFY(runToEnd(rig.coordinator.setEnabled(true, rig.session.get())).finished);
        QCOMPARE(rig.reminders.centre->authorizationRequests, 0);
        QCOMPARE(rig.reminders.centre->pendingIdentifiers(),
                 (QStringList{"kovra.task.1.reminder.0", "kovra.task.2.reminder.0"}));
    }
};

QTEST_GUILESS_MAIN(NotificationCoordinatorTest)
#include "tst_notificationcoordinator.moc"
