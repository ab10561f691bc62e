// Relations between tasks, mirrored on both tasks and re-read from the backend, and duplicating a task.
#include "BackendSession.h"
#include "SessionTesting.h"

#include <QTest>

namespace {

// These three texts are compared in full with what the session shows, so they have to follow its
// wording exactly.
const QString kNotSentYet = QStringLiteral("Not Sent Yet: Attachments, comments, linked tasks and duplication need "
                                           "the server. This will work again when Kovra can reach it.");
const QString kMoving = QStringLiteral("Kovra is moving this workspace to the server. Try again once that finishes.");
const QString kReadOnly = QStringLiteral("This task can’t be changed. Its project is read-only for your account.");

// Returns the ids in stored order. A missing kind and an empty one both give an empty list, so a
// test that cares about the difference has to check contains() itself.
QList<qint64> idsUnder(const VikunjaTask& task, const QString& key)
{
    QList<qint64> ids;
    for (const VikunjaTask& related : task.relatedTasks.value(key))
        ids.append(related.id);
    return ids;
}

} // namespace

// Covers the stages of changeRelation and duplicateTask: refusals that never reach the backend,
// the backend call, the local change, and for relations a re-read of the tasks concerned. The task
// state token is compared before and after to tell whether local tasks were changed, and
// mutatingTaskIDs() has to be empty again once an operation ends.
class TestSessionRelations : public QObject
{
    Q_OBJECT

private slots:
    void addedRelationIsMirroredOnBothTasksThenReRead()
    {
        BackendSession s;
        // The session gets its tasks before the backend's copies are edited below, so the
        // relations and the new title can only reach it through the change and its re-reads.
        s.withTasks({taskNamed(1, QStringLiteral("Pay rent")), taskNamed(2, QStringLiteral("Get paid"))});
        // What the server holds once it made the relation, for the re-reads.
        s.backend->tasks[0].relatedTasks.insert(QStringLiteral("blocking"), {s.backend->tasks[1]});
        s.backend->tasks[1].relatedTasks.insert(QStringLiteral("blocked"), {taskNamed(1, QStringLiteral("Pay rent"))});
        // The mirror alone would not touch a title, so finding this one in the session later
        // proves that the other task was re-read.
        s.backend->tasks[1].title = QStringLiteral("Get paid, as the server has it");
        const qint64 token = SessionTesting::d(*s.session).taskStateToken();
        // The last argument chooses between adding (false) and removing (true). The kind is seen
        // from the first task: 1 blocking 2 is stored on task 2 as "blocked" by 1.
        QVERIFY(runToEnd(s.session->changeRelation(s.openTask(1), 2, TaskRelationKind::blocking, false)).get());

        QCOMPARE(idsUnder(s.openTask(1), QStringLiteral("blocking")), QList<qint64>{2});
        QCOMPARE(idsUnder(s.openTask(2), QStringLiteral("blocked")), QList<qint64>{1});
        QVERIFY(SessionTesting::d(*s.session).taskStateToken() > token);
        // The order of the ids gives the direction of the relation, the changed task first.
        // value(0) yields a default call if none was made, so the comparison fails instead of
        // reading past the end.
        QCOMPARE(s.backend->callsOf(QStringLiteral("addTaskRelation")).value(0).ids, (QList<qint64>{1, 2}));
        QCOMPARE(s.backend->callsOf(QStringLiteral("addTaskRelation")).value(0).kind,
                 std::optional(TaskRelationKind::blocking));
        // One re-read for each of the two open tasks.
        QCOMPARE(s.backend->callsOf(QStringLiteral("readTask")).size(), 2);
        QCOMPARE(s.openTask(2).title, QStringLiteral("Get paid, as the server has it"));
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());

        // The same relation again appends nothing more.
        QVERIFY(runToEnd(s.session->changeRelation(s.openTask(1), 2, TaskRelationKind::blocking, false)).get());
        QCOMPARE(idsUnder(s.openTask(1), QStringLiteral("blocking")), QList<qint64>{2});
        QCOMPARE(idsUnder(s.openTask(2), QStringLiteral("blocked")), QList<qint64>{1});
    }

    // Removing is mirrored too, also when the backend no longer had the relation; the emptied kinds stay.
    void removedRelationLeavesEmptyKinds_data()
    {
        // A status of 0 leaves the fake's normal answer in place; any other value is scripted as a
        // refusal with that code.
        QTest::addColumn<int>("status");
        QTest::newRow("removed") << 0;
        QTest::newRow("already gone") << 404;
    }
    void removedRelationLeavesEmptyKinds()
    {
        QFETCH(int, status);
        BackendSession s;
        VikunjaTask parent = taskNamed(1, QStringLiteral("Move house"));
        VikunjaTask child = taskNamed(2, QStringLiteral("Pack books"));
        // Relations hold copies of tasks. The parent gets its subtask first, and the child then
        // stores a copy of the finished parent, so both sides start out consistent.
        parent.relatedTasks.insert(QStringLiteral("subtask"), {child});
        child.relatedTasks.insert(QStringLiteral("parenttask"), {parent});
        s.withTasks({parent, child});
        // The re-reads fail, which leaves the local mirror to be seen.
        s.backend->tasks.clear();
        if (status)
            s.backend->script(QStringLiteral("deleteTaskRelation"), {FakeBehaviour::refuse(status)});

        QVERIFY(runToEnd(s.session->changeRelation(parent, 2, TaskRelationKind::subtask, true)).get());
        // The kind has to stay as a key with an empty list. idsUnder alone could not show this, as
        // it gives the same result for a key that was removed.
        QVERIFY(s.openTask(1).relatedTasks.contains(QStringLiteral("subtask")));
        QVERIFY(idsUnder(s.openTask(1), QStringLiteral("subtask")).isEmpty());
        QVERIFY(idsUnder(s.openTask(2), QStringLiteral("parenttask")).isEmpty());
        QCOMPARE(s.backend->callsOf(QStringLiteral("readTask")).size(), 2);
        // Neither the 404 nor the two failed re-reads is shown to the user, because the removal
        // counts as done.
        QCOMPARE(s.shown(), QString());
    }

    // Only what the open list holds is mirrored and re-read; without the other task there is no token change.
    void relationWithTasksOutsideTheOpenList_data()
    {
        QTest::addColumn<bool>("firstOpen");
        QTest::newRow("first task not open") << false;
        QTest::newRow("other task not open") << true;
    }
    void relationWithTasksOutsideTheOpenList()
    {
        QFETCH(bool, firstOpen);
        BackendSession s;
        const VikunjaTask first = taskNamed(1, QStringLiteral("Pay rent"));
        const VikunjaTask other = taskNamed(2, QStringLiteral("Get paid"));
        // Only the session's list is filled, not the backend's store, which is why the re-read
        // finds nothing.
        SessionTesting::of(s.session).setTasks({firstOpen ? first : other});
        // The re-read fails, so that only the local mirror could have moved the token.
        const qint64 token = SessionTesting::d(*s.session).taskStateToken();

        QVERIFY(runToEnd(s.session->changeRelation(first, 2, TaskRelationKind::related, false)).get());
        // Neither side gets an entry, not even the task that is open: with one of the two missing
        // from the list, nothing is mirrored. The backend was still asked and the change still
        // succeeds.
        QVERIFY(s.openTask(1).relatedTasks.value(QStringLiteral("related")).isEmpty());
        QVERIFY(s.openTask(2).relatedTasks.value(QStringLiteral("related")).isEmpty());
        QCOMPARE(SessionTesting::d(*s.session).taskStateToken(), token);
        // The re-read goes to whichever task is open: 1 when the first is, otherwise 2. The size
        // check below rules out a request for the missing one.
        QCOMPARE(s.backend->callsOf(QStringLiteral("readTask")).value(0).ids, QList<qint64>{firstOpen ? 1 : 2});
        QCOMPARE(s.backend->callsOf(QStringLiteral("readTask")).size(), 1);
    }

    void refusedRelationChanges_data()
    {
        QTest::addColumn<qint64>("taskID");
        QTest::addColumn<qint64>("otherID");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        // Rows with an empty message are refused silently; the others have to show their text.
        // Negative ids stand for tasks that the server does not have yet, and either end of the
        // relation having one is enough for a refusal.
        QTest::newRow("with itself") << qint64(1) << qint64(1) << ""
                                     << "";
        QTest::newRow("task not sent yet") << qint64(-1) << qint64(2) << "" << kNotSentYet;
        QTest::newRow("other not sent yet") << qint64(1) << qint64(-2) << "" << kNotSentYet;
        QTest::newRow("other task changing") << qint64(1) << qint64(2) << "changing"
                                             << "";
        QTest::newRow("no backend") << qint64(1) << qint64(2) << "no backend"
                                    << "";
        QTest::newRow("workspace moving") << qint64(1) << qint64(2) << "moving" << kMoving;
        QTest::newRow("read-only project") << qint64(1) << qint64(2) << "read-only" << kReadOnly;
    }
    void refusedRelationChanges()
    {
        QFETCH(qint64, taskID);
        QFETCH(qint64, otherID);
        QFETCH(QString, state);
        QFETCH(QString, message);
        BackendSession s;
        s.withTasks({taskNamed(1, QStringLiteral("Pay rent")), taskNamed(2, QStringLiteral("Get paid"))});
        // The state is applied with id 2, the other end of the relation, so the "changing" row
        // shows that a busy partner blocks the change just as a busy first task would have to be
        // respected.
        s.inState(state, 2);
        // The task is built here and not taken from the open list, because id -1 is not in it.
        QVERIFY(!runToEnd(s.session->changeRelation(taskNamed(taskID, QStringLiteral("Pay rent")), otherID,
                                                    TaskRelationKind::related, false))
                     .get());
        QVERIFY(s.backend->calls().isEmpty());
        QCOMPARE(s.shown(), message);
    }

    // A refused addition or one whose backend went away changes nothing locally.
    void failedRelationChangesNothing_data()
    {
        QTest::addColumn<bool>("replaced");
        QTest::newRow("refused") << false;
        QTest::newRow("backend replaced meanwhile") << true;
    }
    void failedRelationChangesNothing()
    {
        QFETCH(bool, replaced);
        BackendSession s;
        const QList<VikunjaTask> open = {taskNamed(1, QStringLiteral("Pay rent")),
                                         taskNamed(2, QStringLiteral("Get paid"))};
        s.withTasks(open);
        // The hook replaces the client in the middle of the addTaskRelation call, so the answer
        // belongs to a backend that is no longer current. The other row keeps the client and has
        // the addition refused with 403.
        if (replaced)
            s.backend->onCall = [&s](const FakeCall&) {
                SessionTesting::of(s.session).setClient(std::make_shared<FakeBackend>());
            };
        else
            s.backend->script(QStringLiteral("addTaskRelation"), {FakeBehaviour::refuse(403)});
        QVERIFY(!runToEnd(s.session->changeRelation(open.first(), 2, TaskRelationKind::precedes, false)).get());
        // Whole tasks are compared, so a relation mirrored on either side would show up as a
        // difference.
        QCOMPARE(s.session->tasks(), open);
        // s.backend is still the first backend here, also after the swap, so this shows that it
        // gets no re-reads once the addition has failed or been dropped.
        QVERIFY(s.backend->callsOf(QStringLiteral("readTask")).isEmpty());
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
    }

    // A failed re-read keeps the local mirror and the change still counts.
    void failedReReadKeepsTheMirror()
    {
        BackendSession s;
        s.withTasks({taskNamed(1, QStringLiteral("Pay rent")), taskNamed(2, QStringLiteral("Get paid"))});
        // The two replies are used in order: one re-read gets a 500, the other a transport
        // failure.
        s.backend->script(QStringLiteral("readTask"), {FakeBehaviour::refuse(500), FakeBehaviour::transport()});
        QVERIFY(runToEnd(s.session->changeRelation(s.openTask(1), 2, TaskRelationKind::follows, false)).get());
        QCOMPARE(idsUnder(s.openTask(1), QStringLiteral("follows")), QList<qint64>{2});
        // "follows" on task 1 is mirrored as "precedes" on task 2.
        QCOMPARE(idsUnder(s.openTask(2), QStringLiteral("precedes")), QList<qint64>{1});
        QCOMPARE(s.shown(), QString());
        // The transport failure of a re-read does not put the session offline, unlike one that
        // hits a project or label change.
        QVERIFY(!s.session->isOffline());
    }

    // Duplication

    void duplicateIsInsertedShownAndSelected()
    {
        BackendSession s;
        // The 6 is the project of the second task, which is where the selection is expected to go.
        s.withTasks({taskNamed(1, QStringLiteral("Pay rent")), taskNamed(2, QStringLiteral("Water plants"), 6)});
        // Starts from a label selection, so the later check shows that the duplication itself
        // moved it.
        SessionTesting::of(s.session).setSelection(SidebarSelection::label(4));
        const qint64 token = SessionTesting::d(*s.session).taskStateToken();

        QVERIFY(runToEnd(s.session->duplicateTask(s.openTask(2))).get());
        // The fake backend hands out 1001 for the copy, and the title shows that it was made from
        // task 2. With the two originals the list then holds three tasks.
        QCOMPARE(s.openTask(1001).title, QStringLiteral("Water plants"));
        QCOMPARE(s.session->tasks().size(), 3);
        // The list switches to the project of the copy and the copy becomes the selected task.
        QCOMPARE(s.session->selection(), std::optional(SidebarSelection::project(6)));
        QCOMPARE(s.session->selectedTaskID(), std::optional<qint64>(1001));
        QVERIFY(SessionTesting::d(*s.session).taskStateToken() > token);
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
    }

    void duplicateThatComesBackDoneIsNotInserted()
    {
        BackendSession s;
        VikunjaTask done = taskNamed(2, QStringLiteral("Water plants"));
        done.done = true;
        // Only the backend gets the task, so the session's open list starts out empty and anything
        // in it afterwards would be the copy.
        s.backend->tasks = {done};
        SessionTesting::of(s.session).setSelectedTaskID(2);
        QVERIFY(runToEnd(s.session->duplicateTask(done)).get());
        QVERIFY(s.session->tasks().isEmpty());
        // The duplication succeeds, but the copy is done and does not enter the open list. The
        // earlier selection of task 2 is cleared instead of being kept or moved to the copy.
        QVERIFY(!s.session->selectedTaskID());
    }

    void refusedDuplications_data()
    {
        QTest::addColumn<qint64>("taskID");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        // Negative id, busy task, absent backend, moving workspace and read-only project are
        // refused with the same messages as for relations.
        QTest::newRow("not sent yet") << qint64(-1) << "" << kNotSentYet;
        QTest::newRow("task changing") << qint64(2) << "changing"
                                       << "";
        QTest::newRow("no backend") << qint64(2) << "no backend"
                                    << "";
        QTest::newRow("workspace moving") << qint64(2) << "moving" << kMoving;
        QTest::newRow("read-only project") << qint64(2) << "read-only" << kReadOnly;
    }
    void refusedDuplications()
    {
        QFETCH(qint64, taskID);
        QFETCH(QString, state);
        QFETCH(QString, message);
        BackendSession s;
        // No tasks are loaded: each refusal has to come from the id or the state, before the
        // backend is asked. The id 2 matches the task being duplicated, so the "changing" row
        // makes that very task busy.
        s.inState(state, 2);
        QVERIFY(!runToEnd(s.session->duplicateTask(taskNamed(taskID, QStringLiteral("Water plants")))).get());
        QVERIFY(s.backend->calls().isEmpty());
        QCOMPARE(s.shown(), message);
    }

    void signingOutDuringADuplicationChangesNothing()
    {
        BackendSession s;
        s.withTasks({taskNamed(2, QStringLiteral("Water plants"))});
        s.backend->script(QStringLiteral("duplicateTask"), {FakeBehaviour::hold()});
        const auto running = watch(s.session->duplicateTask(s.openTask(2)));
        // Waits until the call has arrived and is held. Without this the client could be removed
        // before the request was made, or the release below could find nothing to let go.
        QVERIFY(eventually([&] { return s.backend->heldCount() == 1; }));
        // The original is marked as changing for as long as the request runs.
        QCOMPARE(s.session->mutatingTaskIDs(), AppSession::IDSet{2});
        // Removing the client stands for signing out, and it has to happen before the release so
        // that the reply comes too late.
        SessionTesting::of(s.session).setClient(nullptr);
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(running));
        QVERIFY(!running->get());
        // Still just the original: the late copy is neither inserted nor selected, and the mark on
        // task 2 is lifted even though the reply was dropped.
        QCOMPARE(s.session->tasks().size(), 1);
        QVERIFY(!s.session->selectedTaskID());
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
    }
};

// Each data row runs as a separate test with its own session, so the slots do not depend on their
// order.
QTEST_GUILESS_MAIN(TestSessionRelations)
#include "tst_sessionrelations.moc"
