/*
 * Checks what an answer to a notification does to the session, the scheduler and the screen. Each
 * test feeds `receive` with responses made by `answer` and then looks at the session's tasks and
 * selection, at what the in-memory centre recorded and at the count of raised windows. Answers
 * that come before the handler is attached, or while the session is restoring, wait in a queue
 * that `flushPending` carries out once the session is signed in. Which workspace an answer belongs
 * to and which task it names are tested from tables.
 */
#include "BackendSession.h"
#include "NotificationTesting.h"
#include "SessionTesting.h"

#include "Notifications/NotificationActionHandler.h"

#include <QTest>

namespace {

// Without an `identifier` the response gets that of the task's first reminder, so task 2 gives
// "kovra.task.2.reminder.0", the string the tests later expect among the removed notifications.
// Without a `stamp` the workspace key is absent, which is another case than a stamp that does not
// match.
NotificationResponse answer(const QString& action, qint64 taskID, std::optional<QString> stamp = {},
                            const QString& identifier = QString())
{
    NotificationResponse response;
    response.actionIdentifier = action;
    response.requestIdentifier =
        identifier.isEmpty() ? QStringLiteral("kovra.task.%1.reminder.0").arg(taskID) : identifier;
    response.title = QStringLiteral("Shown title");
    response.userInfo.insert(NotificationIdentifiers::taskIDKey, QVariant::fromValue<qint64>(taskID));
    if (stamp)
        response.userInfo.insert(NotificationIdentifiers::workspaceKey, *stamp);
    return response;
}

// A session with tasks 1 to 3, the scheduler beside it and a handler that counts the window being brought forward.
struct HandlerRig : BackendSession
{
    SchedulerRig reminders;
    std::shared_ptr<NotificationScheduler> scheduler =
        std::make_shared<NotificationScheduler>(reminders.centre, reminders.settings, reminders.options());
    int windowRaises = 0;
    NotificationActionHandler handler{reminders.centre, [this] { ++windowRaises; }};

    HandlerRig()
    {
        SessionTesting::of(session).setServerAddress(QStringLiteral("https://tasks.example.com"));
        withTasks({taskNamed(1, "One"), taskNamed(2, "Two"), taskNamed(3, "Three")});
        session->attach(scheduler);
        // A snooze depends on the permission held in the settings, so it is read from the centre
        // before a test begins.
        runToEnd(scheduler->refreshAuthorizationStatus());
    }
    // A task no longer in the session's list counts as done, because completing one may take it
    // out. An ID that never existed reads as done too, so ask only for tasks 1 to 3.
    bool isDone(qint64 id) const
    {
        for (const VikunjaTask& t : session->tasks())
            if (t.id == id)
                return t.done;
        return true; // left the open list
    }
};

} // namespace

class NotificationActionHandlerTest : public QObject
{
    Q_OBJECT

private slots:
    void answersWaitForTheSessionAndRunInOrder()
    {
        HandlerRig rig;
        rig.handler.becomeNotificationCenterDelegate();
        QCOMPARE(rig.reminders.centre->delegate, &rig.handler);
        SessionTesting::of(rig.session).setPhase(SessionPhase::restoring);
        // This answer comes in through the delegate and the next two through `receive`; all three
        // end up in one queue.
        rig.reminders.centre->delegate->didReceive(answer(NotificationIdentifiers::completeAction, 1));
        QVERIFY(runToEnd(rig.handler.receive(answer(NotificationIdentifiers::defaultAction, 3))).finished);
        QVERIFY(runToEnd(rig.handler.receive(answer(NotificationIdentifiers::completeAction, 2))).finished);
        QCOMPARE(rig.handler.pendingCount(), 3);

        // Attached but still restoring: nothing runs yet.
        rig.handler.attach(rig.session.get(), rig.scheduler);
        QVERIFY(runToEnd(rig.handler.flushPending()).finished);
        QCOMPARE(rig.handler.pendingCount(), 3);

        SessionTesting::of(rig.session).setPhase(SessionPhase::signedIn);
        QVERIFY(runToEnd(rig.handler.flushPending()).finished);
        QCOMPARE(rig.handler.pendingCount(), 0);
        QTRY_VERIFY(rig.isDone(1) && rig.isDone(2));
        const QList<FakeCall> updates = rig.backend->callsOf(QStringLiteral("updateTask"));
        QCOMPARE(updates.size(), 2);
        // Only the answer for task 3 selects a task and raises the window; the two completions do
        // neither.
        QCOMPARE(rig.session->selectedTaskID(), std::optional<qint64>(3));
        QCOMPARE(rig.windowRaises, 1);
    }

    void theStampDecides_data()
    {
        QTest::addColumn<std::optional<QString>>("stamp");
        QTest::addColumn<bool>("performed");
        // A missing stamp is accepted; one that is present has to match in both server and user.
        QTest::newRow("no stamp") << std::optional<QString>() << true;
        QTest::newRow("this workspace") << std::optional<QString>("https://tasks.example.com|ada") << true;
        QTest::newRow("other user") << std::optional<QString>("https://tasks.example.com|bob") << false;
        QTest::newRow("other server") << std::optional<QString>("https://other.example.com|ada") << false;
    }
    void theStampDecides()
    {
        QFETCH(std::optional<QString>, stamp);
        QFETCH(bool, performed);
        HandlerRig rig;
        // Address and name differ from the matching stamp in capitals, scheme, trailing slash and
        // spaces. The row "this workspace" passes only if they are normalised before they are
        // compared.
        SessionTesting::of(rig.session).setServerAddress(QStringLiteral("Tasks.Example.com/"));
        SessionTesting::of(rig.session).setUsername(QStringLiteral(" ADA "));
        rig.handler.attach(rig.session.get(), rig.scheduler);
        QVERIFY(runToEnd(rig.handler.receive(answer(NotificationIdentifiers::completeAction, 1, stamp))).finished);
        QTRY_COMPARE(rig.isDone(1), performed);
        // Where nothing may happen, the check above succeeds at once, as the task starts open. The
        // wait gives a completion started by mistake time to show.
        QTest::qWait(20);
        QCOMPARE(rig.isDone(1), performed);
    }

    void snoozeGoesToTheSchedulerWhileItLives()
    {
        HandlerRig rig;
        rig.handler.attach(rig.session.get(), rig.scheduler);
        QVERIFY(runToEnd(rig.handler.receive(answer(NotificationIdentifiers::snoozeAction, 2))).finished);
        QCOMPARE(rig.reminders.centre->pendingIdentifiers(), QStringList{"kovra.snooze.2"});
        QCOMPARE(rig.reminders.centre->added.first().title, QStringLiteral("Shown title"));
        QCOMPARE(rig.windowRaises, 0);
        // The snoozed notification leaves the screen until the snooze brings it back.
        QCOMPARE(rig.reminders.centre->removedDelivered, QList<QStringList>{{"kovra.task.2.reminder.0"}});

        // Session and rig both let go of the scheduler. The snooze of task 3 then adds nothing,
        // which holds only if the handler does not keep the scheduler alive itself.
        rig.session->attach(nullptr);
        rig.scheduler.reset();
        QVERIFY(runToEnd(rig.handler.receive(answer(NotificationIdentifiers::snoozeAction, 3))).finished);
        QVERIFY(runToEnd(rig.handler.receive(answer(QStringLiteral("dismissed"), 3))).finished);
        QCOMPARE(rig.reminders.centre->added.size(), 1);
        QCOMPARE(rig.reminders.centre->removedDelivered.size(), 1);
        QCOMPARE(rig.session->selectedTaskID(), std::nullopt);
    }

    // "Show Task" brings the task forward and takes its own notification off the screen, as Complete and Snooze do;
    // a dismissal or an answer for another workspace leaves the screen alone.
    void showTaskClosesItsNotification()
    {
        HandlerRig rig;
        rig.handler.attach(rig.session.get(), rig.scheduler);
        QVERIFY(runToEnd(rig.handler.receive(answer(NotificationIdentifiers::defaultAction, 3))).finished);
        QCOMPARE(rig.session->selectedTaskID(), std::optional<qint64>(3));
        QCOMPARE(rig.windowRaises, 1);
        QCOMPARE(rig.reminders.centre->removedDelivered, QList<QStringList>{{"kovra.task.3.reminder.0"}});

        QVERIFY(runToEnd(rig.handler.receive(answer(QStringLiteral("dismissed"), 2))).finished);
        QVERIFY(runToEnd(rig.handler.receive(answer(NotificationIdentifiers::defaultAction, 1,
                                                    QStringLiteral("https://other.example.com|ada"))))
                    .finished);
        QCOMPARE(rig.reminders.centre->removedDelivered.size(), 1);
        QCOMPARE(rig.windowRaises, 1);
    }

    void taskIDFromUserInfoOrIdentifier_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<std::optional<qint64>>("expected");
        // The snooze identifiers in the first three rows yield no ID by themselves, as the last
        // row shows, so there the result can only come from the stored number.
        QTest::newRow("64-bit") << QVariant::fromValue<qint64>(42) << "kovra.snooze.42" << std::optional<qint64>(42);
        QTest::newRow("int") << QVariant(7) << "kovra.snooze.7" << std::optional<qint64>(7);
        QTest::newRow("boxed number") << QVariant(42.0) << "kovra.snooze.42" << std::optional<qint64>(42);
        // Text is not converted, even if it reads as a number: 42 is ignored and the 9 of the
        // identifier counts.
        QTest::newRow("text falls back to the identifier")
            << QVariant(QStringLiteral("42")) << "kovra.task.9.due" << std::optional<qint64>(9);
        QTest::newRow("missing, reminder identifier")
            << QVariant() << "kovra.task.-3.reminder.1" << std::optional<qint64>(-3);
        QTest::newRow("missing, snooze identifier") << QVariant() << "kovra.snooze.42" << std::optional<qint64>();
    }
    void taskIDFromUserInfoOrIdentifier()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, identifier);
        QFETCH(std::optional<qint64>, expected);
        QVariantMap userInfo;
        // An invalid variant means that the key is absent, not that it holds an empty value.
        if (stored.isValid())
            userInfo.insert(NotificationIdentifiers::taskIDKey, stored);
        QCOMPARE(NotificationActionHandler::taskID(userInfo, identifier), expected);
    }
};

QTEST_GUILESS_MAIN(NotificationActionHandlerTest)
#include "tst_notificationactionhandler.moc"
