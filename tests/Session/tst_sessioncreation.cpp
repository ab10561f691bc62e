// Creating tasks (online, queued, offline), switching a label on a task on and off, creating labels and finding or
// creating the labels a quick-add line names.
#include "BackendSession.h"
#include "SessionTesting.h"

#include "Backend/APIError.h"
#include "Backend/TransportError.h"

#include <QTest>

namespace {

// Both the refused creation and the refused label toggle are expected to show this text, and it is
// compared whole, so any change in wording has to be made here too.
const QString kMoving = QStringLiteral("Kovra is moving this workspace to the server. Try again once that finishes.");
// Expected for label toggles only. Creating a task in a read-only project is answered with a
// different sentence, written out in that test's own table.
const QString kReadOnly = QStringLiteral("This task can’t be changed. Its project is read-only for your account.");

// The third member stays an empty string, so labels built here differ only by id and title when
// whole tasks or lists are compared.
VikunjaLabel label(qint64 id, const QString& title)
{
    return VikunjaLabel{id, title, QString()};
}

// Keeps the order and any duplicates, so comparing the result checks sorting and leftover copies
// as well as membership.
QStringList titlesOf(const QList<VikunjaLabel>& labels)
{
    QStringList titles;
    for (const VikunjaLabel& l : labels)
        titles.append(l.title);
    return titles;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row. Each run builds its own BackendSession, so no
// flags, queue or scripted replies carry over from one row to the next.
class TestSessionCreation : public QObject
{
    Q_OBJECT

private slots:
    // Creating a task

    void createdTaskJoinsTheListInOrder()
    {
        BackendSession s;
        // The new title sorts between these two, so a task merely put at the front or the back of
        // the list would fail the order check below.
        s.withTasks({taskNamed(1, QStringLiteral("Alpha")), taskNamed(2, QStringLiteral("Zulu"))});
        // Message and title are both set beforehand, since a cleared message could not otherwise
        // be told from one that was never there.
        SessionTesting::of(s.session).setErrorMessage(QStringLiteral("an old message"));
        SessionTesting::of(s.session).setErrorTitle(QStringLiteral("Kept"));
        // Read after the setup, so that only the creation can account for a higher value later.
        const qint64 token = SessionTesting::d(*s.session).taskStateToken();

        // Title and description both carry outer spaces and a newline. The title is sent trimmed,
        // while the description must go out exactly as typed.
        const auto created = runToEnd(s.session->createTaskAndReturn(
            QStringLiteral("  Renew passport \n"), QStringLiteral("  at the office \n"), std::nullopt, 5, false));
        // There are two layers to check: the outer value says the call ran to its end, the inner
        // one says that a task came of it. A refused creation still has the outer value.
        QVERIFY(created.value && *created.value);
        // A positive id shows that the task came back from the backend; creations that are queued
        // get negative ids instead.
        QCOMPARE((*created.value)->id, 1001);
        const FakeCall call = s.backend->callsOf(QStringLiteral("createTask")).value(0);
        QCOMPARE(call.text, QStringLiteral("Renew passport"));
        QCOMPARE(call.description, QStringLiteral("  at the office \n"));
        QCOMPARE(call.ids, QList<qint64>{5});

        QStringList titles;
        for (const VikunjaTask& t : s.session->tasks())
            titles.append(t.title);
        QCOMPARE(titles, (QStringList{"Alpha", "Renew passport", "Zulu"}));
        QVERIFY(SessionTesting::d(*s.session).taskStateToken() > token);
        QVERIFY(!s.session->isSavingTask());
        // The old message is withdrawn, its title left alone.
        QVERIFY(!s.session->errorMessage());
        QCOMPARE(s.session->errorTitle(), std::optional(QStringLiteral("Kept")));
    }

    void refusedCreationsSendNothing_data()
    {
        // The state column names the obstacle the test sets up, and message is the text the user
        // should see. Several refusals are silent, and their rows expect an empty text.
        QTest::addColumn<QString>("title");
        QTest::addColumn<qint64>("projectID");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("blank title") << " \n\t " << qint64(5) << ""
                                     << "";
        QTest::newRow("no backend") << "Renew" << qint64(5) << "no backend"
                                    << "";
        QTest::newRow("a creation running") << "Renew" << qint64(5) << "saving"
                                            << "";
        QTest::newRow("workspace moving") << "Renew" << qint64(5) << "moving" << kMoving;
        // No state is set up for this row: project 7 by itself is the reason for the refusal,
        // where project 5 accepts tasks in the other tests.
        QTest::newRow("read-only project") << "Renew" << qint64(7) << ""
                                           << "The selected project is no longer writable.";
    }
    void refusedCreationsSendNothing()
    {
        QFETCH(QString, title);
        QFETCH(qint64, projectID);
        QFETCH(QString, state);
        QFETCH(QString, message);
        BackendSession s;
        if (state == QLatin1String("no backend"))
            SessionTesting::of(s.session).setClient(nullptr);
        // The flag is raised by hand, as if another creation were under way. The refused call does
        // not own it and must leave it up, which the last check of this test confirms.
        SessionTesting::of(s.session).setIsSavingTask(state == QLatin1String("saving"));
        SessionTesting::of(s.session).setIsConnectingServer(state == QLatin1String("moving"));

        const auto created = runToEnd(s.session->createTaskAndReturn(title, QString(), std::nullopt, projectID, true));
        // A refusal is a normal end with an empty inner value, so callers have to look at both
        // layers.
        QVERIFY(created.value);
        QVERIFY(!*created.value);
        // The fixture keeps its own hold on the backend, so its record can be read even in the row
        // where the session has lost its client.
        QVERIFY(s.backend->calls().isEmpty());
        QVERIFY(s.session->tasks().isEmpty());
        QCOMPARE(s.shown(), message);
        QCOMPARE(s.session->isSavingTask(), state == QLatin1String("saving"));
    }

    // With changes still waiting, a new task waits behind them: nothing is sent.
    void creationQueuesBehindWaitingChanges()
    {
        BackendSession s;
        s.withQueuedChange();
        const auto first =
            runToEnd(s.session->createTaskAndReturn(QStringLiteral(" Renew "), QString(), std::nullopt, 5, false));
        const auto second =
            runToEnd(s.session->createTaskAndReturn(QStringLiteral("Plan"), QString(), std::nullopt, 6, false));
        // Tasks without a server id are numbered downwards from -1. Each needs its own number,
        // because queued operations refer to the task by it.
        QCOMPARE((*first.value)->id, -1);
        QCOMPARE((*second.value)->id, -2);
        QVERIFY(s.backend->calls().isEmpty());
        // One change was waiting already and two creations joined it, so the first creation sits
        // at index 1.
        QCOMPARE(s.queued().size(), 3);
        // The title is trimmed before it is queued: " Renew " is stored as "Renew", just as it
        // would have been sent.
        QCOMPARE(s.queued().at(1),
                 OutboxOperation::createTask(-1, QStringLiteral("Renew"), QString(), std::nullopt, 5));
        // Both tasks are listed at once, although the server has not heard of either.
        QCOMPARE(s.session->tasks().size(), 2);
        QVERIFY(!s.session->isSavingTask());
    }

    void creationThatCannotReachTheServer_data()
    {
        // The transport column picks the kind of failure: true means the server is never reached,
        // false means it answers with status 400. The queued column says whether the task should
        // survive as a waiting change.
        QTest::addColumn<bool>("hasStore");
        QTest::addColumn<bool>("transport");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QString>("message");
        // Unreachable without a store: the session goes offline, and the offline state on screen says so.
        QTest::newRow("unreachable, with a store") << true << true << true << "";
        QTest::newRow("unreachable, no store") << false << true << false << "";
        // A refusal is an answer from the server, so the task is not queued even though there is a
        // store to keep it in.
        QTest::newRow("refused, with a store") << true << false << false << "Refused with status 400.";
    }
    void creationThatCannotReachTheServer()
    {
        QFETCH(bool, hasStore);
        QFETCH(bool, transport);
        QFETCH(bool, queued);
        QFETCH(QString, message);
        BackendSession s;
        if (hasStore)
            s.withOfflineStore();
        s.backend->script(QStringLiteral("createTask"),
                          {transport ? FakeBehaviour::transport() : FakeBehaviour::refuse(400)});

        const auto created =
            runToEnd(s.session->createTaskAndReturn(QStringLiteral("Renew"), QString(), std::nullopt, 5, false));
        QVERIFY(created.value);
        // With queuing, the caller gets a task back just as in the online case and can tell it
        // apart only by its negative id.
        QCOMPARE(bool(*created.value), queued);
        if (queued) {
            QCOMPARE((*created.value)->id, -1);
            QCOMPARE(s.openTask(-1).title, QStringLiteral("Renew"));
            QVERIFY(s.session->isOffline());
            QCOMPARE(s.queued(), QList<OutboxOperation>{OutboxOperation::createTask(-1, QStringLiteral("Renew"),
                                                                                    QString(), std::nullopt, 5)});
        } else {
            QVERIFY(s.session->tasks().isEmpty());
            QVERIFY(s.queued().isEmpty());
        }
        // Going offline depends on the kind of failure and not on whether the task could be
        // queued: the row without a store loses the task and is offline all the same.
        QCOMPARE(s.session->isOffline(), transport);
        QCOMPARE(s.shown(), message);
        QVERIFY(!s.session->isSavingTask());
    }

    // The last argument of the creation call asks for the new task to be revealed. The first
    // creation, in project 6, does so from a label selection and moves both the selection and the
    // selected task. The second goes to project 5 without it, so an unwanted switch would show up
    // as a changed project.
    void revealSwitchesToTheTaskProjectOnlyWhenNeeded()
    {
        BackendSession s;
        SessionTesting::of(s.session).setSelection(SidebarSelection::label(3));
        const auto created =
            runToEnd(s.session->createTaskAndReturn(QStringLiteral("Renew"), QString(), std::nullopt, 6, true));
        QCOMPARE(s.session->selection(), std::optional(SidebarSelection::project(6)));
        QCOMPARE(s.session->selectedTaskID(), std::optional<qint64>((*created.value)->id));

        // Not revealed: selection and selected task stay.
        const auto hidden =
            runToEnd(s.session->createTaskAndReturn(QStringLiteral("Plan"), QString(), std::nullopt, 5, false));
        QVERIFY(*hidden.value);
        QCOMPARE(s.session->selection(), std::optional(SidebarSelection::project(6)));
        QCOMPARE(s.session->selectedTaskID(), std::optional<qint64>((*created.value)->id));
    }

    // A reply for a backend the session no longer holds (signed out meanwhile) is dropped.
    void replyAfterSignOutIsDropped()
    {
        BackendSession s;
        s.backend->script(QStringLiteral("createTask"), {FakeBehaviour::hold()});
        // Started without waiting for its end, because the client has to be swapped while the
        // request is still open.
        const auto running =
            watch(s.session->createTaskAndReturn(QStringLiteral("Renew"), QString(), std::nullopt, 5, true));
        // The request must have reached the backend before the client is replaced. Swapped
        // earlier, the creation might meet the new client from the start and the late reply would
        // not be tested.
        QVERIFY(eventually([&] { return s.backend->heldCount() == 1; }));
        QVERIFY(s.session->isSavingTask());
        // The fixture still holds the old backend, which is why its held reply can be released
        // after the session has let go of it.
        SessionTesting::of(s.session).setClient(std::make_shared<FakeBackend>());
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(running));
        QVERIFY(!*running->value);
        QVERIFY(s.session->tasks().isEmpty());
        QVERIFY(!s.session->selectedTaskID());
        // The flag has to fall even though the reply is dropped. If it stayed up, every later
        // creation would be refused as if one were still running.
        QVERIFY(!s.session->isSavingTask());
    }

    // Label toggles

    void addingALabelKeepsTitlesInNumericOrder()
    {
        BackendSession s;
        // Numeric order is 2, 9, 10. Plain text order would give "Tag 10", "Tag 2", "Tag 9", and
        // order by id would give 10, 9, 2, so neither can pass for the right one.
        s.withLabels(
            {label(1, QStringLiteral("Tag 10")), label(2, QStringLiteral("Tag 9")), label(3, QStringLiteral("Tag 2"))});
        VikunjaTask t = taskNamed(7, QStringLiteral("Renew"));
        t.labels = {label(2, QStringLiteral("Tag 9")), label(1, QStringLiteral("Tag 10"))};
        s.withTasks({t});
        const qint64 token = SessionTesting::d(*s.session).taskStateToken();

        // The value only tells that the toggle ran to its end. Toggles that are refused or rolled
        // back pass the same check, so the outcome has to be read from the task, the calls and the
        // message.
        QVERIFY(runToEnd(s.session->setLabel(7, 3, true)).value);
        QCOMPARE(titlesOf(s.openTask(7).labels), (QStringList{"Tag 2", "Tag 9", "Tag 10"}));
        // The task id comes first in the recorded call, then the label id.
        QCOMPARE(s.backend->callsOf(QStringLiteral("addTaskLabel")).value(0).ids, (QList<qint64>{7, 3}));
        QVERIFY(SessionTesting::d(*s.session).taskStateToken() > token);
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
    }

    void removingALabelRemovesEveryCopy()
    {
        BackendSession s;
        s.withLabels({label(1, QStringLiteral("Home")), label(2, QStringLiteral("Errands"))});
        VikunjaTask t = taskNamed(7, QStringLiteral("Renew"));
        // The label with id 1 is on the task twice. One removal has to take both copies, and with
        // a single request.
        t.labels = {label(1, QStringLiteral("Home")), label(2, QStringLiteral("Errands")),
                    label(1, QStringLiteral("Home"))};
        s.withTasks({t});
        QVERIFY(runToEnd(s.session->setLabel(7, 1, false)).value);
        QCOMPARE(titlesOf(s.openTask(7).labels), QStringList{"Errands"});
        QCOMPARE(s.backend->operations(), QStringList{"removeTaskLabel"});
    }

    void togglesThatChangeNothing_data()
    {
        QTest::addColumn<qint64>("taskID");
        QTest::addColumn<qint64>("labelID");
        QTest::addColumn<bool>("enable");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("label already there") << qint64(7) << qint64(1) << true << ""
                                             << "";
        // Label 2 is in the catalog but not on the task, so there is nothing to remove.
        QTest::newRow("label not there") << qint64(7) << qint64(2) << false << ""
                                         << "";
        // Id 42 is not among the session's labels, and the toggle ends silently without asking the
        // backend.
        QTest::newRow("unknown label") << qint64(7) << qint64(42) << true << ""
                                       << "";
        // Only task 7 is in the list, so there is no task 8 to put the label on.
        QTest::newRow("unknown task") << qint64(8) << qint64(2) << true << ""
                                      << "";
        QTest::newRow("no backend") << qint64(7) << qint64(2) << true << "no backend"
                                    << "";
        QTest::newRow("task changing") << qint64(7) << qint64(2) << true << "changing"
                                       << "";
        QTest::newRow("workspace moving") << qint64(7) << qint64(2) << true << "moving" << kMoving;
        QTest::newRow("read-only project") << qint64(7) << qint64(2) << true << "read-only" << kReadOnly;
    }
    void togglesThatChangeNothing()
    {
        QFETCH(qint64, taskID);
        QFETCH(qint64, labelID);
        QFETCH(bool, enable);
        QFETCH(QString, state);
        QFETCH(QString, message);
        BackendSession s;
        s.withLabels({label(1, QStringLiteral("Home")), label(2, QStringLiteral("Errands"))});
        VikunjaTask t = taskNamed(7, QStringLiteral("Renew"));
        t.labels = {label(1, QStringLiteral("Home"))};
        s.withTasks({t});
        s.inState(state, 7);
        // Read after the state is set up, so that an equal token below means the toggle itself
        // committed nothing.
        const qint64 token = SessionTesting::d(*s.session).taskStateToken();

        QVERIFY(runToEnd(s.session->setLabel(taskID, labelID, enable)).value);
        QVERIFY(s.backend->calls().isEmpty());
        // The whole task is compared, so a change to any other compared member would be noticed
        // too, not just one to the labels.
        QCOMPARE(s.openTask(7), t);
        QCOMPARE(SessionTesting::d(*s.session).taskStateToken(), token);
        QCOMPARE(s.shown(), message);
    }

    // While the first toggle of a task is out, a second one of the same task does nothing.
    void oneToggleOfATaskAtATime()
    {
        BackendSession s;
        s.withLabels({label(1, QStringLiteral("Home")), label(2, QStringLiteral("Errands"))});
        s.withTasks({taskNamed(7, QStringLiteral("Renew"))});
        // Holding the reply keeps task 7 marked as changing for as long as the test needs to try
        // the second toggle.
        s.backend->script(QStringLiteral("addTaskLabel"), {FakeBehaviour::hold()});
        const auto first = watch(s.session->setLabel(7, 1, true));
        QVERIFY(eventually([&] { return s.backend->heldCount() == 1; }));
        QCOMPARE(s.session->mutatingTaskIDs(), AppSession::IDSet{7});
        // This toggle must finish while the first is still held. It is dropped and not put off:
        // after the release there is still one operation, and label 2 never reaches the task.
        QVERIFY(runToEnd(s.session->setLabel(7, 2, true)).value);
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(first));
        QCOMPARE(s.backend->operations(), QStringList{"addTaskLabel"});
        QCOMPARE(titlesOf(s.openTask(7).labels), QStringList{"Home"});
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
    }

    // Code 8001 means the task has the label already: for an addition that is what was wanted.
    void labelAlreadyOnTaskCountsOnlyForAdding_data()
    {
        QTest::addColumn<bool>("enable");
        QTest::addColumn<QStringList>("after");
        // The task starts with "Home" and gains "Errands", which sorts before it. The error counts
        // as success, so both stay.
        QTest::newRow("adding keeps the label") << true << QStringList{"Errands", "Home"};
        // For a removal the same code is an ordinary failure: the label taken off in advance
        // returns and the server's message is shown.
        QTest::newRow("removing rolls back") << false << QStringList{"Home"};
    }
    void labelAlreadyOnTaskCountsOnlyForAdding()
    {
        QFETCH(bool, enable);
        QFETCH(QStringList, after);
        BackendSession s;
        s.withLabels({label(1, QStringLiteral("Home")), label(2, QStringLiteral("Errands"))});
        VikunjaTask t = taskNamed(7, QStringLiteral("Renew"));
        t.labels = {label(1, QStringLiteral("Home"))};
        s.withTasks({t});
        // Both operations are given the same failure, so the direction of the toggle is the only
        // thing that can make the outcomes differ.
        const FakeBehaviour alreadyThere = FakeBehaviour::failWith(
            APIError::http(400, 8001, QStringLiteral("This label already exists on the task.")));
        s.backend->script(QStringLiteral("addTaskLabel"), {alreadyThere});
        s.backend->script(QStringLiteral("removeTaskLabel"), {alreadyThere});

        // Adding uses label 2, which the task lacks, and removing uses label 1, which it has. The
        // other way round nothing would change and no request would be sent.
        QVERIFY(runToEnd(s.session->setLabel(7, enable ? 2 : 1, enable)).value);
        QCOMPARE(titlesOf(s.openTask(7).labels), after);
        QCOMPARE(s.shown(), enable ? QString() : QStringLiteral("This label already exists on the task."));
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
    }

    // A list committed while the request was out is newer than the copy kept for rolling back: it stands.
    void failedToggleRollsBackOnlyTheListItChanged_data()
    {
        QTest::addColumn<bool>("committedMeanwhile");
        QTest::newRow("same list") << false;
        QTest::newRow("list committed meanwhile") << true;
    }
    void failedToggleRollsBackOnlyTheListItChanged()
    {
        QFETCH(bool, committedMeanwhile);
        BackendSession s;
        s.withLabels({label(1, QStringLiteral("Home"))});
        s.withTasks({taskNamed(7, QStringLiteral("Renew"))});
        s.backend->script(QStringLiteral("addTaskLabel"), {FakeBehaviour::refuse(403)});
        if (committedMeanwhile) {
            // Runs when the backend receives the call, so the new list is in place before the
            // refusal gets back to the session. Capturing the fixture by reference works because
            // the call ends within this test.
            s.backend->onCall = [&s](const FakeCall&) {
                VikunjaTask fresh = taskNamed(7, QStringLiteral("Renew, as loaded"));
                fresh.labels = {label(1, QStringLiteral("Home"))};
                SessionTesting::of(s.session).setTasks({taskNamed(3, QStringLiteral("Loaded")), fresh});
                // The list and its generation are changed together, as the generation is how the
                // session can tell that its saved copy belongs to an older list.
                SessionTesting::of(s.session).setListCommitGeneration(
                    SessionTesting::d(*s.session).listCommitGeneration() + 1);
            };
        }
        QVERIFY(runToEnd(s.session->setLabel(7, 1, true)).value);
        if (committedMeanwhile) {
            // Restoring the old copy would bring back the title "Renew" and take off the label
            // that the newly loaded task carries.
            QCOMPARE(s.openTask(7).title, QStringLiteral("Renew, as loaded"));
            QCOMPARE(titlesOf(s.openTask(7).labels), QStringList{"Home"});
        } else {
            // With the list unchanged, the rollback gives back the whole task as it was, without
            // the label.
            QCOMPARE(s.openTask(7), taskNamed(7, QStringLiteral("Renew")));
        }
        // The refusal is reported in both rows, even where there was nothing to roll back.
        QCOMPARE(s.shown(), QStringLiteral("Refused with status 403."));
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
    }

    void togglesQueueWhileTheServerCannotBeReached_data()
    {
        QTest::addColumn<bool>("waitingChanges");
        QTest::newRow("behind waiting changes") << true;
        QTest::newRow("server unreachable") << false;
    }
    void togglesQueueWhileTheServerCannotBeReached()
    {
        QFETCH(bool, waitingChanges);
        BackendSession s;
        s.withLabels({label(1, QStringLiteral("Home")), label(2, QStringLiteral("Errands"))});
        VikunjaTask t = taskNamed(7, QStringLiteral("Renew"));
        t.labels = {label(1, QStringLiteral("Home"))};
        s.withTasks({t});
        // Two ways into the queue: with a change already waiting the toggle joins it unsent, while
        // with just a store it is tried first and queued once the request fails.
        if (waitingChanges)
            s.withQueuedChange();
        else
            s.withOfflineStore();
        // Scripted for both rows, but used only where the request is sent; the next check counts
        // none or one.
        s.backend->script(QStringLiteral("addTaskLabel"), {FakeBehaviour::transport()});

        QVERIFY(runToEnd(s.session->setLabel(7, 2, true)).value);
        QCOMPARE(s.backend->callsOf(QStringLiteral("addTaskLabel")).size(), waitingChanges ? 0 : 1);
        QCOMPARE(titlesOf(s.openTask(7).labels), (QStringList{"Errands", "Home"}));
        // The queued operation holds the task's complete label list after the toggle, not just the
        // label that was added. It is the last entry because in one row another change is ahead of
        // it.
        QCOMPARE(s.queued().last(), OutboxOperation::setLabels(7, s.openTask(7).labels));
        QVERIFY(s.session->isOffline());
        QVERIFY(s.session->pendingSyncTaskIDs().contains(7));
        // Waiting for sync and being changed are separate marks. The second must be gone, or
        // further toggles of this task would be ignored until the queue had been sent.
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
    }

    // Creating labels

    void createdLabelIsCleanedAndTheListReloaded()
    {
        BackendSession s;
        // The title is trimmed, and the colour loses its leading # and the last two of its eight
        // digits: "#ff8800aa" is sent as "ff8800".
        const auto created =
            runToEnd(s.session->createLabel(LabelDraft{QStringLiteral("  Errands \n"), QStringLiteral("#ff8800aa")}));
        QVERIFY(created.value && *created.value);
        QCOMPARE((*created.value)->id, 1001);
        QCOMPARE(s.backend->callsOf(QStringLiteral("createLabel")).value(0).labelDraft,
                 std::optional(LabelDraft{QStringLiteral("Errands"), QStringLiteral("ff8800")}));
        // The reload has ended by the time the label is handed back.
        QCOMPARE(s.backend->operations(), (QStringList{"createLabel", "listLabels"}));
        // The catalog holds the new label exactly once, so creating it and reloading the list do
        // not add it twice.
        QCOMPARE(s.session->labelCatalog(), QList<VikunjaLabel>{**created.value});
        QVERIFY(!s.session->isSavingStructure());
    }

    void labelCreationRefusals_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("no backend") << "no backend";
        QTest::newRow("a structure save running") << "saving";
        QTest::newRow("backend refuses") << "refused";
        QTest::newRow("backend replaced meanwhile") << "replaced";
    }
    void labelCreationRefusals()
    {
        QFETCH(QString, state);
        BackendSession s;
        if (state == QLatin1String("no backend"))
            SessionTesting::of(s.session).setClient(nullptr);
        SessionTesting::of(s.session).setIsSavingStructure(state == QLatin1String("saving"));
        if (state == QLatin1String("refused"))
            s.backend->script(QStringLiteral("createLabel"), {FakeBehaviour::refuse(400)});
        // Here the request does go out, but the session has another client by the time the reply
        // arrives, so the reply must not be used.
        if (state == QLatin1String("replaced"))
            s.backend->onCall = [&s](const FakeCall&) {
                SessionTesting::of(s.session).setClient(std::make_shared<FakeBackend>());
            };

        const auto created = runToEnd(s.session->createLabel(LabelDraft{QStringLiteral("Errands"), QString()}));
        QVERIFY(created.value);
        QVERIFY(!*created.value);
        // Checked by name and not as an empty record, because the refused and the replaced rows do
        // send the creation itself. Only the reload must be missing.
        QVERIFY(!s.backend->operations().contains(QStringLiteral("listLabels")));
        // A flag raised by another save stays up, while one raised by this call is lowered on
        // every way out.
        QCOMPARE(s.session->isSavingStructure(), state == QLatin1String("saving"));
    }

    void labelCreationWhileTheServerCannotBeReached()
    {
        BackendSession s;
        s.backend->script(QStringLiteral("createLabel"), {FakeBehaviour::transport()});
        // Unlike a task, a label is not kept for later: the caller gets nothing back and the user
        // is told why.
        QVERIFY(!runToEnd(s.session->createLabel(LabelDraft{QStringLiteral("Errands"), QString()})).get());
        QCOMPARE(s.shown(), QStringLiteral("Server Unreachable: Kovra can’t reach the server right now. Projects and "
                                           "tags can only be changed while it can."));
        QVERIFY(s.session->isOffline());
        QVERIFY(!s.session->isSavingStructure());
    }

    void quickAddLabelsAreMatchedThenCreated()
    {
        BackendSession s;
        ParsedQuickAdd parsed;
        parsed.matchedLabels = {label(3, QStringLiteral("Home"))};
        // Nothing to create: no request.
        QCOMPARE(runToEnd(SessionTesting::d(*s.session).resolvedLabels(parsed)).get(), parsed.matchedLabels);
        QVERIFY(s.backend->calls().isEmpty());

        parsed.labelsToCreate = {QStringLiteral("Errands"), QStringLiteral("Bills"), QStringLiteral("Garden")};
        // Only the middle one of the three names is refused, which shows whether a failure stops
        // the names after it.
        s.backend->refuseWhen(
            QStringLiteral("createLabel"),
            [](const FakeCall& call) { return call.labelDraft->title == QLatin1String("Bills"); }, 400);
        const QList<VikunjaLabel> resolved = runToEnd(SessionTesting::d(*s.session).resolvedLabels(parsed)).get();
        // Matched labels come first, then the created ones in the order they were named. "Bills"
        // is left out without spoiling the rest.
        QCOMPARE(titlesOf(resolved), (QStringList{"Home", "Errands", "Garden"}));
        // All three were tried, so the refusal of "Bills" did not end the run before "Garden".
        QCOMPARE(s.backend->callsOf(QStringLiteral("createLabel")).size(), 3);

        // Another structure save running: only what was matched.
        s.backend->clearCalls();
        // The three names are still in the parsed line, so the lack of requests below is due to
        // this flag alone.
        SessionTesting::of(s.session).setIsSavingStructure(true);
        QCOMPARE(runToEnd(SessionTesting::d(*s.session).resolvedLabels(parsed)).get(), parsed.matchedLabels);
        QVERIFY(s.backend->calls().isEmpty());
    }
};

// Provides a main function with a core application and no GUI, which is enough for the event
// handling these asynchronous calls may need. The moc output is included after it because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSessionCreation)
#include "tst_sessioncreation.moc"
