/*
 * Checks that the scheduler keeps the centre's pending requests in line with the task list. A list
 * comes in through `tasksDidChange` or `taskListEdited`, which lead to a reconcile after the
 * debounce, or through `reconcileNow`, which queues one directly. A reconcile reads what is
 * pending, compares it with the plan and changes only the scheduler's own requests that differ.
 * The in-memory centre records additions and removals, and `rows()` shows what the scheduler plans
 * from, so that a followed edit can be compared with a list taken whole. Tests that count
 * reconciles or compare rows use a long debounce where no timed reconcile may interfere.
 */
#include "NotificationTesting.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

class NotificationSchedulerTest : public QObject
{
    Q_OBJECT

private slots:
    void aBurstOfChangesLeadsToOneReconcileWithTheLastList()
    {
        SchedulerRig rig;
        NotificationScheduler scheduler(rig.centre, rig.settings, rig.options(100ms));
        for (int i = 1; i <= 3; ++i) {
            // The three lists come about 30 ms apart, within the debounce of 100 ms, and each
            // takes the place of the one before, so only task 3 is planned.
            scheduler.tasksDidChange({reminderTask(i, {rig.now.addSecs(600)})});
            QTest::qWait(30);
        }
        QTRY_COMPARE(scheduler.performedReconciles(), 1);
        // Longer than two more debounce periods, in which a second reconcile would show.
        QTest::qWait(250);
        QCOMPARE(scheduler.performedReconciles(), 1);
        QCOMPARE(rig.centre->pendingIdentifiers(), QStringList{"kovra.task.3.reminder.0"});
    }

    void onlyTheNewestQueuedReconcileWorks()
    {
        SchedulerRig rig;
        NotificationScheduler scheduler(rig.centre, rig.settings, rig.options());
        // All three are started before one is waited for, so they stand in line together. The
        // second gives way to the third and does no work, yet its task still finishes; a caller
        // waiting for a reconcile that was passed over does not hang.
        auto first = watch(scheduler.reconcileNow({reminderTask(1, {rig.now.addSecs(60)})}));
        auto second = watch(scheduler.reconcileNow({reminderTask(2, {rig.now.addSecs(60)})}));
        auto third = watch(scheduler.reconcileNow({reminderTask(3, {rig.now.addSecs(60)})}));
        QVERIFY(waitUntilFinished(first) && waitUntilFinished(second) && waitUntilFinished(third));
        // The first was already at the front; of the two behind it only the newest ran.
        QCOMPARE(scheduler.performedReconciles(), 2);
        QCOMPARE(rig.centre->pendingIdentifiers(), QStringList{"kovra.task.3.reminder.0"});
    }

    // A request that is right stays; one that changed is removed and added again; other programs' requests are
    // never touched.
    void theDiffTouchesOnlyWhatChanged_data()
    {
        QTest::addColumn<qint64>("fireOffsetMs");
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("stamp");
        QTest::addColumn<bool>("replaced");
        const std::optional<QString> ours(QStringLiteral("local"));
        QTest::newRow("same") << qint64(0) << "Task 1" << ours << false;
        // A request 400 ms off still counts as right, while one a whole second early or late is
        // replaced. Where between the two the limit lies is not fixed by these rows.
        QTest::newRow("0.4 s off") << qint64(400) << "Task 1" << ours << false;
        QTest::newRow("1.0 s off") << qint64(1000) << "Task 1" << ours << true;
        QTest::newRow("-1.0 s off") << qint64(-1000) << "Task 1" << ours << true;
        QTest::newRow("title") << qint64(0) << "Old" << ours << true;
        // Time and title fit here, but the stamp is missing or names another workspace. Such a
        // request is replaced, so that what stays pending carries the present identity.
        QTest::newRow("no stamp") << qint64(0) << "Task 1" << std::optional<QString>() << true;
        QTest::newRow("other workspace") << qint64(0) << "Task 1" << std::optional<QString>("x|y") << true;
    }
    void theDiffTouchesOnlyWhatChanged()
    {
        QFETCH(qint64, fireOffsetMs);
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, stamp);
        QFETCH(bool, replaced);
        SchedulerRig rig;
        NotificationScheduler scheduler(rig.centre, rig.settings, rig.options());
        scheduler.setWorkspaceIdentityProvider([] { return QStringLiteral("local"); });
        const Instant fire = rig.now.addSecs(600);
        // Only the first request is the scheduler's own. The second has a foreign prefix; the
        // third has the snooze prefix but no number after it, and so it has to stay as well. The
        // prefix alone does not decide.
        rig.centre->pending = {
            {"kovra.task.1.reminder.0", fire.addMSecs(fireOffsetMs), title, "Reminder", stamp},
            {"other.program.1", fire, "Theirs", "", std::nullopt},
            {"kovra.snooze.abc", fire, "Odd", "", std::nullopt},
        };
        QVERIFY(runToEnd(scheduler.reconcileNow({reminderTask(1, {fire})})).finished);
        QCOMPARE(rig.centre->added.size(), replaced ? 1 : 0);
        QCOMPARE(rig.centre->removedPending,
                 replaced ? QList<QStringList>{{"kovra.task.1.reminder.0"}} : QList<QStringList>{});
        QCOMPARE(rig.centre->pendingIdentifiers(),
                 (QStringList{"kovra.snooze.abc", "kovra.task.1.reminder.0", "other.program.1"}));
        if (replaced)
            QCOMPARE(rig.centre->added.first().workspaceIdentity, QStringLiteral("local"));
    }

    void staleRequestsAndSnoozesGo()
    {
        SchedulerRig rig;
        NotificationScheduler scheduler(rig.centre, rig.settings, rig.options());
        const Instant fire = rig.now.addSecs(600);
        // Task 1 is open but has no reminders, and task 2 is done. So the request for reminder 3
        // of task 1 goes, the snooze of task 1 stays because its task is open, and the snooze of
        // task 2 goes.
        rig.centre->pending = {
            {"kovra.task.1.reminder.3", fire, "Gone", "", QStringLiteral("unknown")},
            {"kovra.snooze.1", fire, "Task 1", "Snoozed reminder", QStringLiteral("unknown")},
            {"kovra.snooze.2", fire, "Task 2", "Snoozed reminder", QStringLiteral("unknown")},
        };
        // Delivered notifications follow the task and not the plan: that of the finished task 2 is
        // taken off the screen, while both of task 1 stay, although its list of reminders is now
        // empty.
        rig.centre->delivered = {
            {"kovra.task.2.due", std::nullopt, "Task 2", "", std::nullopt},
            {"kovra.snooze.1", std::nullopt, "Task 1", "", std::nullopt},
            {"kovra.task.1.reminder.0", std::nullopt, "Task 1", "", std::nullopt},
        };
        VikunjaTask done = reminderTask(2, {});
        done.done = true;
        QVERIFY(runToEnd(scheduler.reconcileNow({reminderTask(1, {}), done})).finished);
        QCOMPARE(rig.centre->pendingIdentifiers(), QStringList{"kovra.snooze.1"});
        QCOMPARE(rig.centre->removedDelivered, QList<QStringList>{{"kovra.task.2.due"}});
    }

    void nothingDeliverableRemovesEverythingOfOurs_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("status");
        // Either condition is enough by itself: the switch is off while the permission is given,
        // or it is on while the permission is denied.
        QTest::newRow("switched off") << false << int(NotificationAuthorizationStatus::authorized);
        QTest::newRow("denied") << true << int(NotificationAuthorizationStatus::denied);
    }
    void nothingDeliverableRemovesEverythingOfOurs()
    {
        QFETCH(bool, enabled);
        QFETCH(int, status);
        SchedulerRig rig;
        rig.settings.setEnabled(enabled);
        rig.centre->status = NotificationAuthorizationStatus(status);
        NotificationScheduler scheduler(rig.centre, rig.settings, rig.options());
        const Instant fire = rig.now.addSecs(600);
        // The first request is exactly what the task below calls for, so its removal comes from
        // the settings and not from a difference to the plan. The other program's request stays
        // even now.
        rig.centre->pending = {
            {"kovra.task.1.reminder.0", fire, "Task 1", "Reminder", QStringLiteral("unknown")},
            {"kovra.snooze.1", fire, "Task 1", "", QStringLiteral("unknown")},
            {"other.program.1", fire, "Theirs", "", std::nullopt},
        };
        QVERIFY(runToEnd(scheduler.reconcileNow({reminderTask(1, {fire})})).finished);
        QCOMPARE(rig.centre->pendingIdentifiers(), QStringList{"other.program.1"});
        QVERIFY(rig.centre->added.isEmpty());
    }

    void theSixtyEarliestArePlanned()
    {
        SchedulerRig rig;
        NotificationScheduler scheduler(rig.centre, rig.settings, rig.options());
        QList<VikunjaTask> tasks;
        // Task IDs and times rise together: task 1 is due after 60 seconds, task 60 after 3600 and
        // task 70 after 4200. The plan takes 60 requests, so ten of the tasks get none.
        for (qint64 id = 1; id <= 70; ++id)
            tasks.append(reminderTask(id, {rig.now.addSecs(60 * id)}));
        QVERIFY(runToEnd(scheduler.reconcileNow(tasks)).finished);
        QCOMPARE(rig.centre->pending.size(), 60);
        QCOMPARE(rig.centre->added.first().identifier, QStringLiteral("kovra.task.1.reminder.0"));
        // Already right: a second reconcile changes nothing.
        rig.centre->added.clear();
        QVERIFY(runToEnd(scheduler.reconcileNow(tasks)).finished);
        QVERIFY(rig.centre->added.isEmpty());
        // Unlike `added`, this was not cleared between the runs, so it covers both of them.
        QVERIFY(rig.centre->removedPending.isEmpty());
    }

    void snoozeAddsOneRequestAnHourAhead_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("added");
        QTest::newRow("open") << "open" << true;
        QTest::newRow("done") << "done" << false;
        QTest::newRow("missing") << "missing" << false;
        QTest::newRow("denied") << "denied" << false;
    }
    void snoozeAddsOneRequestAnHourAhead()
    {
        QFETCH(QString, state);
        QFETCH(bool, added);
        SchedulerRig rig;
        NotificationScheduler scheduler(rig.centre, rig.settings, rig.options(10s));
        scheduler.setWorkspaceIdentityProvider([] { return QStringLiteral("local"); });
        VikunjaTask task = reminderTask(12, {});
        task.done = state == QLatin1String("done");
        // A snooze is checked against the tasks the scheduler holds. Without this call task 12 is
        // unknown to it and the snooze adds nothing. The debounce of 10 s keeps the reconcile this
        // call leads to out of the test.
        if (state != QLatin1String("missing"))
            scheduler.tasksDidChange({task});
        // Written straight into the settings: a refresh would put the centre's status, which
        // permits notifications, in its place.
        if (state == QLatin1String("denied"))
            rig.settings.setAuthorizationStatus(NotificationAuthorizationStatus::denied);
        else
            QVERIFY(runToEnd(scheduler.refreshAuthorizationStatus()).finished);
        QVERIFY(runToEnd(scheduler.snooze(12, QStringLiteral("As shown"))).finished);
        QCOMPARE(rig.centre->added.size(), added ? 1 : 0);
        if (!added)
            return;
        const PlannedTaskNotification snooze = rig.centre->added.first();
        QCOMPARE(snooze.identifier, QStringLiteral("kovra.snooze.12"));
        QCOMPARE(snooze.title, QStringLiteral("As shown"));
        QCOMPARE(snooze.body, QStringLiteral("Snoozed reminder"));
        // The hour counts from the pinned clock at the time of the answer; the task itself has no
        // reminder to count from.
        QCOMPARE(snooze.fireDate, rig.now.addSecs(3600));
        QCOMPARE(snooze.workspaceIdentity, QStringLiteral("local"));
        // The thread is named after the task and not after the snooze.
        QCOMPARE(snooze.threadIdentifier(), QStringLiteral("kovra.task.12"));
        // It stays through reconciles while the task is open.
        QVERIFY(runToEnd(scheduler.reconcileNow({task})).finished);
        QCOMPARE(rig.centre->pendingIdentifiers(), QStringList{"kovra.snooze.12"});
    }

    // Tasks that get new ids take their snooze along: the move waits for the reconcile under way and goes before
    // the one asked for after it.
    void aMoveTakesItsPlaceBetweenReconciles()
    {
        SchedulerRig rig;
        NotificationScheduler scheduler(rig.centre, rig.settings, rig.options(10s));
        QString stamp = QStringLiteral("local");
        // Captured by reference, so the assignment further down changes the identity the scheduler
        // sees from then on.
        scheduler.setWorkspaceIdentityProvider([&stamp] { return stamp; });
        const VikunjaTask local = reminderTask(1, {rig.now.addSecs(600)});
        QVERIFY(runToEnd(scheduler.reconcileNow({local})).finished);
        QVERIFY(runToEnd(scheduler.snooze(1, QStringLiteral("As shown"))).finished);

        auto before = watch(scheduler.reconcileNow({local}));
        // Maps the old ID 1 to the new ID 100. The new stamp is passed along because the provider
        // still returns the old one at this point. The move has to find the snooze under ID 1
        // before a list without task 1 is reconciled.
        auto move = watch(scheduler.tasksMoved({{1, 100}}, QStringLiteral("server|ada")));
        stamp = QStringLiteral("server|ada");
        auto after = watch(scheduler.reconcileNow({reminderTask(100, {rig.now.addSecs(600)})}));
        QVERIFY(waitUntilFinished(before) && waitUntilFinished(move) && waitUntilFinished(after));
        // The one at the top, `before` and `after`; the move is not counted. `before` was already
        // under way, so the newer request behind it did not make it give way.
        QCOMPARE(scheduler.performedReconciles(), 3);
        QCOMPARE(rig.centre->pendingIdentifiers(), (QStringList{"kovra.snooze.100", "kovra.task.100.reminder.0"}));
        for (const PendingNotification& request : rig.centre->pending)
            QCOMPARE(request.workspaceIdentity, std::optional<QString>("server|ada"));
    }

    // A list made from the last one by one logged edit is followed by that edit alone, and what the scheduler
    // keeps is what it would take from the whole list; an edit that does not fit what it holds takes the list.
    void oneEditIsFollowedLikeTheWholeList_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("to");
        QTest::addColumn<qint64>("taskID");
        using Kind = TaskListEdit::Kind;
        // `to` matters for moves only. For a change, `taskID` is the ID the task has afterwards,
        // as in the row that turns 3 into 30.
        QTest::newRow("change at the front") << int(Kind::change) << 0 << 0 << qint64(1);
        QTest::newRow("change at the end, done") << int(Kind::change) << 4 << 0 << qint64(5);
        QTest::newRow("change of id") << int(Kind::change) << 2 << 0 << qint64(30);
        QTest::newRow("move forward") << int(Kind::move) << 0 << 3 << qint64(1);
        QTest::newRow("move back") << int(Kind::move) << 4 << 1 << qint64(5);
        QTest::newRow("move onto itself") << int(Kind::move) << 2 << 2 << qint64(3);
        QTest::newRow("removal at the front") << int(Kind::removal) << 0 << 0 << qint64(1);
        QTest::newRow("removal at the end") << int(Kind::removal) << 4 << 0 << qint64(5);
        QTest::newRow("insertion at the front") << int(Kind::insertion) << 0 << 0 << qint64(9);
        QTest::newRow("insertion at the end") << int(Kind::insertion) << 5 << 0 << qint64(9);
        // Index 1 holds task 2 but the edit names task 4. The two do not fit together, so the
        // scheduler has to take the whole list.
        QTest::newRow("removal of another task") << int(Kind::removal) << 1 << 0 << qint64(4);
        // The list has five tasks, so index 7 fits nowhere. The task is put at the end of the list
        // while the edit still says 7.
        QTest::newRow("insertion past the end") << int(Kind::insertion) << 7 << 0 << qint64(9);
    }
    void oneEditIsFollowedLikeTheWholeList()
    {
        QFETCH(int, kind);
        QFETCH(int, index);
        QFETCH(int, to);
        QFETCH(qint64, taskID);
        SchedulerRig rig;
        const Instant soon = rig.now.addSecs(600);
        // The five bring different things to the plan: one reminder, a due date alone, nothing,
        // two reminders, and one again.
        QList<VikunjaTask> tasks{reminderTask(1, {soon}), reminderTask(2, {}, soon), reminderTask(3, {}),
                                 reminderTask(4, {soon, soon.addSecs(60)}), reminderTask(5, {soon})};
        tasks[2].done = true;
        NotificationScheduler following(rig.centre, rig.settings, rig.options(10s));
        following.tasksDidChange(tasks);

        const TaskListEdit edit{0, TaskListEdit::Kind(kind), index, to, taskID, false};
        // Only the row with index 7 is clamped, to 5; in the other rows this equals `index`.
        const qsizetype at = qMin<qsizetype>(index, tasks.size());
        switch (edit.kind) {
        case TaskListEdit::Kind::change:
            tasks[index].id = taskID;
            tasks[index].title = QStringLiteral("Changed");
            tasks[index].reminders.append(TaskReminder{soon.addSecs(5), 0, TaskReminderRelation::none});
            // Finishes the task at index 4. At index 2 it does the opposite and opens task 3
            // again, which was done until now.
            tasks[index].done = index == 4;
            break;
        case TaskListEdit::Kind::move:
            tasks.move(index, to);
            break;
        case TaskListEdit::Kind::removal:
            tasks.removeAt(index);
            break;
        case TaskListEdit::Kind::insertion:
            tasks.insert(at, reminderTask(taskID, {soon.addSecs(30)}));
            break;
        }
        // The edit is reported after the list was changed, together with the list as it is now.
        following.taskListEdited(tasks, edit);
        // Sees no edit, only the finished list, so its rows are the measure. Both schedulers share
        // one centre, but neither reaches its reconcile within the debounce of 10 s.
        NotificationScheduler taking(rig.centre, rig.settings, rig.options(10s));
        taking.tasksDidChange(tasks);
        QVERIFY(following.rows() == taking.rows());
    }

    // A reconcile waiting for the centre plans from the list it was asked for, whatever edit is followed meanwhile.
    void aReconcileUnderWayPlansFromItsList_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("index");
        using Kind = TaskListEdit::Kind;
        QTest::newRow("reminder moved") << int(Kind::change) << 0;
        QTest::newRow("task done") << int(Kind::change) << 1;
        QTest::newRow("task removed") << int(Kind::removal) << 0;
        QTest::newRow("task inserted") << int(Kind::insertion) << 1;
    }
    void aReconcileUnderWayPlansFromItsList()
    {
        QFETCH(int, kind);
        QFETCH(int, index);
        SchedulerRig rig;
        const Instant soon = rig.now.addSecs(600);
        QList<VikunjaTask> tasks{reminderTask(1, {soon}), reminderTask(2, {soon.addSecs(10), soon.addSecs(20)})};
        NotificationScheduler scheduler(rig.centre, rig.settings, rig.options(10s));
        auto reconcile = watch(scheduler.reconcileNow(tasks));
        // The reconcile has asked the centre what is pending and waits for the reply; nothing has
        // been added yet. The edit below falls into this gap.
        QCOMPARE(rig.centre->pendingReads, 1);
        QVERIFY(rig.centre->added.isEmpty());

        // Taken before the list changes, because after a removal the index names another task.
        const qint64 taskID = tasks[index].id;
        switch (TaskListEdit::Kind(kind)) {
        case TaskListEdit::Kind::change:
            // At index 0 the reminder of task 1 moves from +0 to +300 seconds; at index 1 the
            // first of task 2 moves from +10 to +300 and the task is done as well. Neither may
            // show in the result.
            tasks[index].reminders[0].reminder = soon.addSecs(300);
            tasks[index].done = index == 1;
            break;
        case TaskListEdit::Kind::removal:
            tasks.removeAt(index);
            break;
        default:
            tasks.insert(index, reminderTask(3, {soon.addSecs(5)}));
            break;
        }
        scheduler.taskListEdited(tasks, TaskListEdit{0, TaskListEdit::Kind(kind), index, 0, taskID, false});
        QVERIFY(waitUntilFinished(reconcile));
        QCOMPARE(scheduler.performedReconciles(), 1);
        QStringList added;
        // Each entry joins the identifier and the distance from `soon` in seconds, such as "+10".
        // The expected list is the same for all rows, since the edit must not reach this plan.
        for (const PlannedTaskNotification& notification : rig.centre->added)
            added << notification.identifier + QStringLiteral(" +") +
                         QString::number((notification.fireDate.msecs() - soon.msecs()) / 1000);
        QCOMPARE(added, (QStringList{"kovra.task.1.reminder.0 +0", "kovra.task.2.reminder.0 +10",
                                     "kovra.task.2.reminder.1 +20"}));
    }

    // Edits in turn that drop what some tasks plan from and give it to others: each list followed is kept as it
    // would be taken whole, and the reconcile after them plans from the last one.
    void editsInTurnAreFollowedLikeTheWholeList()
    {
        SchedulerRig rig;
        const Instant soon = rig.now.addSecs(600);
        QList<VikunjaTask> tasks{reminderTask(1, {soon}), reminderTask(2, {}), reminderTask(3, {soon.addSecs(10)}),
                                 reminderTask(4, {})};
        NotificationScheduler following(rig.centre, rig.settings, rig.options(100ms));
        following.tasksDidChange(tasks);
        using Kind = TaskListEdit::Kind;
        // Applies `change` to the list, reports it as one edit and compares the rows with those of
        // a new scheduler that takes the list whole. Index and ID have to describe what `change`
        // does, or the edit would not be followed as such.
        const auto edit = [&](Kind kind, int index, qint64 taskID, auto change) {
            change();
            following.taskListEdited(tasks, TaskListEdit{0, kind, index, 0, taskID, false});
            NotificationScheduler taking(rig.centre, rig.settings, rig.options(10s));
            taking.tasksDidChange(tasks);
            return following.rows() == taking.rows();
        };
        // The order of IDs goes from 1 2 3 4 to 2 3 4, then 2 5 3 4, then 2 5 3 4 6 and last 2 3 4
        // 6. On the way task 2 gains a reminder, task 3 loses its own and task 4 is done, so in
        // the end only 2 and 6 have something to plan.
        QVERIFY(edit(Kind::removal, 0, 1, [&] { tasks.removeAt(0); }));
        QVERIFY(edit(Kind::insertion, 1, 5, [&] { tasks.insert(1, reminderTask(5, {soon.addSecs(20)})); }));
        QVERIFY(edit(Kind::change, 0, 2, [&] { tasks[0].reminders = {TaskReminder{soon.addSecs(30), 0, {}}}; }));
        QVERIFY(edit(Kind::change, 2, 3, [&] { tasks[2].reminders.clear(); }));
        QVERIFY(edit(Kind::change, 3, 4, [&] { tasks[3].done = true; }));
        QVERIFY(edit(Kind::insertion, 4, 6, [&] { tasks.append(reminderTask(6, {soon.addSecs(40)})); }));
        QVERIFY(edit(Kind::removal, 1, 5, [&] { tasks.removeAt(1); }));

        // The edits above run without returning to the event loop, so the debounce cannot end
        // between them and one reconcile serves them all.
        QTRY_COMPARE(following.performedReconciles(), 1);
        QTRY_COMPARE(rig.centre->pendingIdentifiers(),
                     (QStringList{"kovra.task.2.reminder.0", "kovra.task.6.reminder.0"}));
    }

    void permissionIsAskedOnceWhenNeverAsked()
    {
        SchedulerRig rig;
        rig.centre->status = NotificationAuthorizationStatus::notDetermined;
        NotificationScheduler scheduler(rig.centre, rig.settings, rig.options());
        QSignalSpy changes(&rig.settings, &NotificationSettings::authorizationStatusChanged);
        // The first call asks and stores the answer in the settings. The second finds the question
        // settled, so it neither asks again nor causes another change signal.
        QVERIFY(runToEnd(scheduler.requestAuthorizationIfNeeded()).finished);
        QVERIFY(runToEnd(scheduler.requestAuthorizationIfNeeded()).finished);
        QCOMPARE(rig.centre->authorizationRequests, 1);
        QCOMPARE(rig.settings.authorizationStatus(), NotificationAuthorizationStatus::authorized);
        QCOMPARE(changes.size(), 1);
        // The categories with their actions are registered along with the request, so they too are
        // set just once.
        QCOMPARE(rig.centre->categorySets.size(), 1);
        QCOMPARE(rig.centre->categorySets.first().first().actions.size(), 2);
    }
};

QTEST_GUILESS_MAIN(NotificationSchedulerTest)
#include "tst_notificationscheduler.moc"
