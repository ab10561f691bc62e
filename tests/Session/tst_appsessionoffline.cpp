// The session's queueing while offline: what is queued and when, tasks created offline, the chained saves of the
// offline files with their one failure alert, and the removal of a task the server no longer has.
#include "SessionFakes.h"
#include "SessionTesting.h"
#include "TaskOutcome.h"

#include "Backend/APIError.h"
#include "Backend/TransportError.h"
#include "Offline/OfflineStore.h"
#include "Session/AppSession.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// The session's store and the fixture's own reader are both built from this address, the same
// workspace path and the name "ada". They have to agree on all three for the tests to read back
// what the session wrote.
const QUrl kServer(QStringLiteral("https://tasks.example.com"));

VikunjaTask task(qint64 id, const QString& title, qint64 projectID = 5)
{
    VikunjaTask t;
    t.id = id;
    t.title = title;
    t.projectID = projectID;
    return t;
}

// A signed-in server session with its offline store.
struct OfflineSession : SessionFixture
{
    // A second view of the session's files. The tests read the disk through it, so a check does
    // not depend on what the session holds in memory, and it still works after the session's store
    // has been taken away.
    OfflineStoreCore files{workspacePath(), kServer, QStringLiteral("ada")};

    OfflineSession()
    {
        // Server mode, a store and the signed-in phase are each needed. The tests below take them
        // away one at a time: local mode and a missing store stop the queueing, another phase
        // stops the saving.
        SessionTesting::of(session).setMode(WorkspaceMode::server);
        SessionTesting::of(session).setUsername(QStringLiteral("ada"));
        session->offlineSync().setStore(
            std::make_shared<OfflineStore>(workspacePath(), kServer, QStringLiteral("ada")));
        SessionTesting::of(session).setPhase(SessionPhase::signedIn);
    }

    // Waits for every save requested so far.
    bool saved()
    {
        // Waiting for the newest save is enough because the saves are chained, each after the one
        // before. With no save requested there is no handle and the answer is true, so a true
        // result alone does not prove that something was written.
        const BackgroundTaskHandle last = session->offlineSync().lastSave();
        return !last || waitUntilFinished(watch(last->wait()));
    }
    QList<OutboxOperation> queued() const
    {
        // Keeps only the operations, which tests can compare directly. A missing outbox and an
        // empty one both give an empty list.
        QList<OutboxOperation> out;
        if (session->offlineSync().outbox()) {
            for (const OutboxEntry& entry : session->offlineSync().outbox()->entries)
                out.append(entry.operation);
        }
        return out;
    }
};

} // namespace

class TestAppSessionOffline : public QObject
{
    Q_OBJECT

private slots:
    void queueingNeedsAServerSessionWithAStoreAndATransportFailure()
    {
        OfflineSession s;
        const OutboxOperation edit = OutboxOperation::updateTask(task(7, QStringLiteral("Call bank")), TaskFieldSet::all(false));
        // A status of 500 is still an answer from the server, so the edit is refused and the
        // session stays online. Only the timeout below counts as unreachable.
        QVERIFY(!s.session->offlineSync().queueIfUnreachable(
            edit, std::make_exception_ptr(APIError::http(500, std::nullopt, {}))));
        QVERIFY(!SessionTesting::d(*s.session).isQueueingOffline());
        QVERIFY(!s.session->isOffline());

        // The same edit is now taken: one call queues it, turns the session offline and marks task
        // 7 as waiting to be synced.
        QVERIFY(s.session->offlineSync().queueIfUnreachable(
            edit, std::make_exception_ptr(TransportError(TransportError::Condition::timedOut))));
        QVERIFY(s.session->isOffline());
        QVERIFY(SessionTesting::d(*s.session).isQueueingOffline());
        QCOMPARE(s.session->pendingSyncTaskIDs(), AppSession::IDSet{7});
        // The files are written in the background, so reading them before this wait could find
        // them missing or old.
        QVERIFY(s.saved());
        QCOMPARE(s.files.loadOutbox().entries.size(), 1);
        QCOMPARE(s.files.loadCache()->username, QStringLiteral("ada"));

        // A local workspace never queues, whatever its outbox holds.
        SessionTesting::of(s.session).setMode(WorkspaceMode::local);
        // The edit queued above is still in the outbox here, so it is the mode alone that turns
        // queueing off, even for the same timeout.
        QVERIFY(!SessionTesting::d(*s.session).isQueueingOffline());
        QVERIFY(!s.session->offlineSync().queueIfUnreachable(
            edit, std::make_exception_ptr(TransportError(TransportError::Condition::timedOut))));

        // Without a store (an outbox that could not be set aside) nothing is queued.
        OfflineSession storeless;
        // The mode and the phase are still right in this second session, which leaves the missing
        // store as the one reason for the refusal.
        storeless.session->offlineSync().setStore(nullptr);
        storeless.session->offlineSync().queue(edit);
        QVERIFY(storeless.queued().isEmpty());
        QVERIFY(!storeless.session->isOffline());
    }

    void tasksCreatedOfflineGetLocalIDs()
    {
        OfflineSession s;
        // Starting on a label makes the switch to project 5 visible further down.
        SessionTesting::of(s.session).setSelection(SidebarSelection::label(3));
        const VikunjaTask first = s.session->createTaskOffline(QStringLiteral("Renew"), QStringLiteral("a < b & c\nd"),
                                                               std::nullopt, 5, true);
        // Local ids count down from -1, so the second task gets -2.
        QCOMPARE(first.id, -1);
        // In the format the session starts with, the typed text is stored as HTML: the special
        // characters are escaped and the line break becomes a br tag.
        QCOMPARE(first.description, QStringLiteral("a &lt; b &amp; c<br>d"));
        QCOMPARE(first.created, std::optional(s.now));
        QCOMPARE(s.session->selection(), std::optional(SidebarSelection::project(5)));
        QCOMPARE(s.session->selectedTaskID(), std::optional<qint64>(-1));
        QCOMPARE(s.session->tasks().size(), 1);

        // In Markdown the same kind of text is kept as typed, with the "<" left alone.
        SessionTesting::of(s.session).setDescriptionFormat(TaskDescriptionFormat::markdown);
        const VikunjaTask second =
            s.session->createTaskOffline(QStringLiteral("Plan"), QStringLiteral("a < b"), std::nullopt, 6, false);
        QCOMPARE(second.id, -2);
        QCOMPARE(second.description, QStringLiteral("a < b"));
        // The last argument was false this time, so the first task stays selected.
        QCOMPARE(s.session->selectedTaskID(), std::optional<qint64>(-1));
        // The queue holds the text as the user typed it, not the escaped form shown on the first
        // task, and keeps the order of creation.
        QCOMPARE(s.queued(),
                 (QList<OutboxOperation>{OutboxOperation::createTask(-1, QStringLiteral("Renew"),
                                                                     QStringLiteral("a < b & c\nd"), std::nullopt, 5),
                                         OutboxOperation::createTask(-2, QStringLiteral("Plan"),
                                                                     QStringLiteral("a < b"), std::nullopt, 6)}));
        QCOMPARE(s.session->pendingSyncTaskIDs(), (AppSession::IDSet{-1, -2}));

        // The counter is saved with the outbox: after a relaunch the next local id follows on.
        QVERIFY(s.saved());
        // The ids -1 and -2 are used up, which leaves -3.
        QCOMPARE(s.files.loadOutbox().nextLocalTaskID, -3);
    }

    void savesLandInRequestOrder()
    {
        OfflineSession s;
        SessionTesting::of(s.session).setTasks({task(1, QStringLiteral("First"))});
        // There is no wait between the two requests. If the first save could finish after the
        // second, the cache would end with the older list.
        SessionTesting::d(*s.session).persistOfflineState();
        SessionTesting::of(s.session).setTasks({task(2, QStringLiteral("Second"))});
        SessionTesting::d(*s.session).persistOfflineState();
        QVERIFY(s.saved());
        // The whole list is compared, so this also shows that a save replaces the cached tasks and
        // does not add to them.
        QCOMPARE(s.files.loadCache()->tasks, (QList<VikunjaTask>{task(2, QStringLiteral("Second"))}));

        // Not signed in: nothing is saved.
        OfflineSession restoring;
        SessionTesting::of(restoring.session).setPhase(SessionPhase::restoring);
        SessionTesting::d(*restoring.session).persistOfflineState();
        // No handle at all means that no save was even started.
        QVERIFY(!restoring.session->offlineSync().lastSave());
    }

    // A save still waiting when the session is cleared writes the newest outbox all the same; only one whose files
    // a sign-out is about to delete writes nothing.
    void savesOfAClearedSessionWriteUnlessTheFilesGo_data()
    {
        QTest::addColumn<bool>("discarding");
        // The number of entries expected in the outbox file. In the second row the first save's
        // single entry lands and the second save is skipped.
        QTest::addColumn<int>("written");
        QTest::newRow("cleared") << false << 2;
        QTest::newRow("files to be deleted") << true << 1;
    }
    void savesOfAClearedSessionWriteUnlessTheFilesGo()
    {
        QFETCH(bool, discarding);
        QFETCH(int, written);
        OfflineSession s;
        s.session->offlineSync().queue(OutboxOperation::deleteTask(7));
        // Queued without waiting, so this save is still pending when the store is taken from the
        // session below.
        s.session->offlineSync().queue(OutboxOperation::deleteTask(8));
        if (discarding)
            s.session->offlineSync().store()->markDiscarding();
        // Marking must come before this line, because the session no longer hands out the store
        // afterwards.
        s.session->offlineSync().setStore(nullptr);
        QVERIFY(s.saved());
        QCOMPARE(s.files.loadOutbox().entries.size(), written);
    }

    void aFailedSaveIsReportedOncePerSession()
    {
        OfflineSession s;
        // A folder where the outbox file should be: every save fails, and the cache is not written either.
        QVERIFY(QDir().mkpath(s.files.outboxPath()));
        s.session->offlineSync().queue(OutboxOperation::deleteTask(7));
        QVERIFY(s.saved());
        // Queueing itself reports nothing. The alert appears once the background save has failed,
        // hence the wait before it.
        QCOMPARE(s.session->errorTitle(), std::optional(QStringLiteral("Changes Not Saved Locally")));
        QCOMPARE(s.session->errorMessage(),
                 std::optional(QStringLiteral("Kovra couldn’t save your offline changes to this device. They are "
                                              "still on screen and will be sent if the app stays open, but they "
                                              "won’t survive quitting.")));
        QVERIFY(!QFile::exists(s.files.cachePath()));
        // The operation stays queued in memory although it never reached the disk.
        QCOMPARE(s.queued(), QList<OutboxOperation>{OutboxOperation::deleteTask(7)});

        // The first alert is cleared so that a second one would show up in the check at the end.
        SessionTesting::of(s.session).setErrorMessage(std::nullopt);
        SessionTesting::of(s.session).setErrorTitle(std::nullopt);
        s.session->offlineSync().queue(OutboxOperation::deleteTask(8));
        QVERIFY(s.saved());
        QVERIFY(!s.session->errorMessage());
    }

    void finalizedDeletionRemovesEveryTrace()
    {
        OfflineSession s;
        // Task 2 is put into every place checked below: the open list, the selection, the
        // completed list and both records of failed creations.
        SessionTesting::of(s.session).setTasks(
            {task(1, QStringLiteral("A")), task(2, QStringLiteral("B")), task(3, QStringLiteral("C"))});
        SessionTesting::of(s.session).setSelectedTaskID(2);
        SessionTesting::of(s.session).setCompletedTasks({task(2, QStringLiteral("B"))});
        SessionTesting::of(s.session).setFailedOfflineCreateIDs({2});
        s.session->offlineSync().setOutbox(std::make_shared<OutboxFile>());
        s.session->offlineSync().outbox()->failedCreates = {task(2, QStringLiteral("B"))};
        // Taken before the deletion, because the last check needs the token to have grown.
        const qint64 token = SessionTesting::d(*s.session).taskStateToken();

        SessionTesting::d(*s.session).finalizeConfirmedDeletion(2);
        QCOMPARE(s.session->tasks().size(), 2);
        // This only rules out the deleted task and leaves open whether another one is selected in
        // its place.
        QVERIFY(s.session->selectedTaskID() != std::optional<qint64>(2));
        QVERIFY(s.session->completedTasks().isEmpty());
        QVERIFY(SessionTesting::d(*s.session).failedOfflineCreateIDs().isEmpty());
        QVERIFY(s.session->offlineSync().outbox()->failedCreates.isEmpty());
        QVERIFY(SessionTesting::d(*s.session).taskStateToken() > token);
    }
};

// Runs the tests with a core application only, so no display is needed. The moc file is included
// below because the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestAppSessionOffline)
#include "tst_appsessionoffline.moc"
