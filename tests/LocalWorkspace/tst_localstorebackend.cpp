/*
 * Checks the local store as its callers meet it: through the backend interfaces, from more than
 * one thread, and across closing and reopening of the workspace. A table of calls confirms that a
 * closed store refuses work before it looks at arguments, while a few constant answers need no
 * workspace at all. Further tests follow calls through the store's thread and back to the caller,
 * then compare results with the written file. Some build their data with a bare core in an inner
 * block first, so that it is gone before a store opens the same folder. Stores opened ahead are
 * kept in static state, which the test using it clears at its end.
 */
#include "LocalStoreTesting.h"
#include "Model/SessionOrderings.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <functional>

using namespace LocalStoreTesting;

namespace {

using Kind = LocalStoreError::Kind;

// Kind, status and message of the store error a call ended with.
struct StoreFailure
{
    Kind kind;
    // Empty for errors without an HTTP-like status: a closed store has none, while an unknown task
    // gives 404 and a refused bucket move 412.
    std::optional<qint64> status;
    QString message;
};

// Returns nothing if the call succeeded or ended with another kind of error, so callers verify the
// result before they read its fields.
template <class T> std::optional<StoreFailure> storeFailure(const Settled<T>& settled)
{
    const auto error = settled.template errorAs<LocalStoreError>();
    if (!error)
        return std::nullopt;
    return StoreFailure{error->kind(), statusCodeOf(*error), error->message()};
}

// People passed in as assignees, so that the empty answers can't be explained by an empty request.
QList<VikunjaUser> threeUsers()
{
    return {VikunjaUser{1, "A", "a"}, VikunjaUser{2, "B", "b"}, VikunjaUser{3, "C", "c"}};
}

// Whether the coroutine goes on in the thread that started it once the store answered.
QCoro::Task<void> awaitFromHere(TaskBackend* backend, std::atomic<bool>* sameThread, QSemaphore* done)
{
    // Noted before the first suspension; afterwards the current thread is the very thing being
    // tested.
    QThread* const caller = QThread::currentThread();
    co_await backend->listProjects();
    *sameThread = QThread::currentThread() == caller;
    // Released only after the flag is stored, so whoever acquires the semaphore reads the final
    // value. The flag and semaphore are passed by pointer and must outlive the coroutine.
    done->release();
}

// One call of every operation that reaches the workspace, each through the interface that declares it.
using Call = std::function<std::optional<Kind>(LocalStore&)>;
// Many arguments are invalid on purpose, such as id 9 or an empty title. On a closed store the
// answer must still be that it isn't open, so the table also shows that this check precedes the
// others.
QList<std::pair<const char*, Call>> everyStoreCall()
{
    // The explicit reference type makes the calls go through the interface and on the caller's own
    // store. With a deduced type the lambda would try to return a copy.
    const auto backend = [](LocalStore& store) -> TaskBackend& { return store; };
    const auto comments = [](LocalStore& store) -> CommentingBackend& { return store; };
    VikunjaTask task;
    task.id = 1;
    task.title = "T";
    task.projectID = 1;
    return {
        {"listProjects", [=](LocalStore& s) { return settle(backend(s).listProjects()).storeError(); }},
        {"listLabels", [=](LocalStore& s) { return settle(backend(s).listLabels()).storeError(); }},
        {"listTasks", [=](LocalStore& s) { return settle(backend(s).listTasks(std::nullopt)).storeError(); }},
        {"listAllTasksRanked",
         [](LocalStore& s) {
             RankedTaskListing& ranked = s;
             return settle(ranked.listAllTasksRanked()).storeError();
         }},
        {"readTask", [=](LocalStore& s) { return settle(backend(s).readTask(1)).storeError(); }},
        {"createProject", [=](LocalStore& s) { return settle(backend(s).createProject(draft(""))).storeError(); }},
        {"updateProject", [=](LocalStore& s) { return settle(backend(s).updateProject(9, draft(""))).storeError(); }},
        {"deleteProject", [=](LocalStore& s) { return settle(backend(s).deleteProject(9)).storeError(); }},
        {"createLabel", [=](LocalStore& s) { return settle(backend(s).createLabel({})).storeError(); }},
        {"updateLabel", [=](LocalStore& s) { return settle(backend(s).updateLabel(9, {})).storeError(); }},
        {"deleteLabel", [=](LocalStore& s) { return settle(backend(s).deleteLabel(9)).storeError(); }},
        {"createTask",
         [=](LocalStore& s) { return settle(backend(s).createTask("", "", std::nullopt, 9)).storeError(); }},
        {"updateTask", [=](LocalStore& s) { return settle(backend(s).updateTask(task, true)).storeError(); }},
        {"deleteTask", [=](LocalStore& s) { return settle(backend(s).deleteTask(9)).storeError(); }},
        {"duplicateTask", [=](LocalStore& s) { return settle(backend(s).duplicateTask(9)).storeError(); }},
        {"replaceTaskLabels", [=](LocalStore& s) { return settle(backend(s).replaceTaskLabels(9, {})).storeError(); }},
        {"addTaskLabel", [=](LocalStore& s) { return settle(backend(s).addTaskLabel(9, 9)).storeError(); }},
        {"removeTaskLabel", [=](LocalStore& s) { return settle(backend(s).removeTaskLabel(9, 9)).storeError(); }},
        {"listTaskAttachments", [=](LocalStore& s) { return settle(backend(s).listTaskAttachments(9)).storeError(); }},
        {"uploadTaskAttachments",
         [=](LocalStore& s) { return settle(backend(s).uploadTaskAttachments(9, {})).storeError(); }},
        {"deleteTaskAttachment",
         [=](LocalStore& s) { return settle(backend(s).deleteTaskAttachment(9, 9)).storeError(); }},
        {"addTaskRelation",
         [=](LocalStore& s) {
             // A task related to itself is a fault of its own, which a closed store must not get
             // as far as reporting.
             return settle(backend(s).addTaskRelation(9, 9, TaskRelationKind::related)).storeError();
         }},
        {"deleteTaskRelation",
         [=](LocalStore& s) {
             return settle(backend(s).deleteTaskRelation(9, 8, TaskRelationKind::related)).storeError();
         }},
        {"listProjectViews", [=](LocalStore& s) { return settle(backend(s).listProjectViews(9)).storeError(); }},
        {"listBuckets", [=](LocalStore& s) { return settle(backend(s).listBuckets(9, 9)).storeError(); }},
        {"loadConstellationSystem",
         [=](LocalStore& s) { return settle(backend(s).loadConstellationSystem(9)).storeError(); }},
        {"moveTaskToBucket",
         [=](LocalStore& s) { return settle(backend(s).moveTaskToBucket(9, 9, 9, 9)).storeError(); }},
        {"constellationSummary",
         [=](LocalStore& s) { return settle(backend(s).constellationSummary(9, QTimeZone::utc())).storeError(); }},
        {"downloadTaskAttachment",
         [](LocalStore& s) {
             AttachmentDownloading& downloads = s;
             return settle(downloads.downloadTaskAttachment(9, 9)).storeError();
         }},
        {"listComments", [=](LocalStore& s) { return settle(comments(s).listComments(9)).storeError(); }},
        {"createComment", [=](LocalStore& s) { return settle(comments(s).createComment(9, "")).storeError(); }},
        {"updateComment", [=](LocalStore& s) { return settle(comments(s).updateComment(9, 9, "")).storeError(); }},
        {"deleteComment", [=](LocalStore& s) { return settle(comments(s).deleteComment(9, 9)).storeError(); }},
        {"listCompletedTasks",
         [](LocalStore& s) {
             CompletedTasksBackend& completed = s;
             return settle(completed.listCompletedTasks(std::nullopt, 0, 0)).storeError();
         }},
        {"exportSnapshot", [](LocalStore& s) { return settle(s.exportSnapshot()).storeError(); }},
    };
}

} // namespace

class TestLocalStoreBackend : public QObject, private WorkspaceFolder
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(isValid());
        removeFolder();
    }

    void answersEveryBackendInterface()
    {
        LocalStore store(folder());
        // Starts from the plain task interface, as a caller holding only that would, and finds the
        // further abilities by casting across to the sibling interfaces.
        TaskBackend* backend = &store;
        QVERIFY(dynamic_cast<AttachmentDownloading*>(backend));
        QVERIFY(dynamic_cast<CommentingBackend*>(backend));
        QVERIFY(dynamic_cast<CompletedTasksBackend*>(backend));
    }

    void closedStoreRefusesEveryCall()
    {
        LocalStore store(folder());
        // The name is passed on as the failure message, since the line number alone would not tell
        // which of the operations gave the wrong answer.
        for (const auto& [name, call] : everyStoreCall())
            QVERIFY2(call(store) == Kind::notOpen, name);
        QVERIFY(!QFileInfo::exists(folder())); // nothing was touched
    }

    void constantAnswersNeedNoWorkspace()
    {
        LocalStore store(folder());
        TaskBackend& backend = store;
        QCOMPARE(backend.apiVersion(), std::nullopt);
        QCOMPARE(backend.descriptionFormat(), TaskDescriptionFormat::markdown);
        backend.invalidate();

        // Answered at once, without a hop to the store's thread, on a closed store too.
        auto assignees = backend.replaceTaskAssignees(99, threeUsers());
        auto users = backend.listAssignableUsers(1, "a");
        QVERIFY(assignees.isReady());
        QVERIFY(users.isReady());
        QCOMPARE(await(std::move(assignees)), QList<VikunjaUser>());
        QCOMPARE(await(std::move(users)), QList<VikunjaUser>());
        QVERIFY(!QFileInfo::exists(folder()));

        // On an open store nothing is stored either.
        await(store.open());
        const VikunjaTask task = await(backend.createTask("T", "", std::nullopt, 1));
        // Taken after the task is created, so the comparison covers only the assignee call. It
        // must drop the three users and not even rewrite the file.
        const QByteArray before = readFile(workspaceFile());
        QCOMPARE(await(backend.replaceTaskAssignees(task.id, threeUsers())), QList<VikunjaUser>());
        QCOMPARE(readFile(workspaceFile()), before);
        QVERIFY(await(backend.readTask(task.id)).assignees.isEmpty());
        // Invalidating must not close the store: the task is read once more and has to be
        // unchanged.
        backend.invalidate();
        QCOMPARE(await(backend.readTask(task.id)), task); // still in use
    }

    void noViewsAndNoBuckets()
    {
        LocalStore store(folder());
        await(store.open());
        QCOMPARE(await(store.listProjectViews(1)), QList<ProjectView>());
        // An unknown project gives an empty list, not an error, and so do the buckets of an
        // unknown view.
        QCOMPARE(await(store.listProjectViews(404)), QList<ProjectView>());
        QCOMPARE(await(store.listBuckets(404, 7)), QList<Bucket>());
    }

    void movingToABucketIsRefused()
    {
        LocalStore store(folder());
        const auto closed = storeFailure(settle(store.moveTaskToBucket(1, 1, 1, 1)));
        QVERIFY(closed);
        QCOMPARE(closed->kind, Kind::notOpen);
        QCOMPARE(closed->status, std::nullopt);
        QCOMPARE(closed->message, QStringLiteral("The local workspace is not open."));

        await(store.open());
        const VikunjaTask task = await(store.createTask("T", "", std::nullopt, 1));
        const QByteArray before = readFile(workspaceFile());
        // One task exists and the other does not, yet both get the same refusal. The lack of
        // boards is thus decided before the task is looked up, and no 404 hides it.
        for (const qint64 taskID : {task.id, qint64(404)}) {
            const auto refused = storeFailure(settle(store.moveTaskToBucket(taskID, 1, 2, 3)));
            QVERIFY(refused);
            QCOMPARE(refused->kind, Kind::bucketsUnavailable);
            QCOMPARE(refused->status, std::optional<qint64>(412));
            QCOMPARE(refused->message, QStringLiteral("A workspace on this device has no kanban boards, so tasks "
                                                      "can\u2019t be moved between orbits."));
        }
        QCOMPARE(readFile(workspaceFile()), before);
    }

    void projectsAndLabelsListAsStored()
    {
        LocalStore store(folder());
        await(store.open());
        const Project second = await(store.createProject(draft("Second")));
        await(store.createProject(draft("Third")));
        ProjectDraft archive = draft("Second");
        // The second of three projects is archived, so the test would notice if archived projects
        // were left out of the list or moved to its end.
        archive.isArchived = true;
        await(store.updateProject(second.id, archive));
        // Created against alphabetical order, so a list sorted by title would be caught: Zed must
        // stay before Alpha.
        await(store.createLabel(LabelDraft{"Zed", ""}));
        await(store.createLabel(LabelDraft{"Alpha", ""}));

        const QList<Project> projects = await(store.listProjects());
        QCOMPARE(projects.size(), 3);
        QCOMPARE(projects[0].title, QStringLiteral("Inbox"));
        QCOMPARE(projects[1].title, QStringLiteral("Second"));
        QVERIFY(projects[1].isArchived);
        QCOMPARE(projects[2].title, QStringLiteral("Third"));
        const QList<VikunjaLabel> labels = await(store.listLabels());
        QCOMPARE(labels.value(0).title, QStringLiteral("Zed"));
        QCOMPARE(labels.value(1).title, QStringLiteral("Alpha"));
    }

    void createdProjectsTakeTheNextID()
    {
        LocalStore store(folder());
        await(store.open());
        const QByteArray before = readFile(workspaceFile());
        // A title of only white space counts as empty after trimming and is refused before
        // anything is written.
        QCOMPARE(settle(store.createProject(draft(" \n"))).storeError(), std::optional(Kind::emptyTitle));
        QCOMPARE(readFile(workspaceFile()), before);

        // Kept outside the block, since the size limit must be lifted before the next project is
        // created. That project then gets id 2, right after the Inbox, which shows that the failed
        // one used up no id.
        Settled<Project> failed;
        {
            FileSizeLimit full(0);
            failed = settle(store.createProject(draft("Lost")));
        }
        QVERIFY(failed.fileSystemError());
        QCOMPARE(readFile(workspaceFile()), before);

        // Spaces, lower case and the leading hash sign are there to be normalized: the title and
        // identifier are trimmed, the identifier becomes upper case, and the colour loses its hash
        // sign.
        ProjectDraft d = draft("  Work ");
        d.identifier = " wk ";
        d.hexColor = "#00FF00";
        const Project created = await(store.createProject(d));
        QCOMPARE(created.id, 2);
        QCOMPARE(created.position, 131072.0);
        QCOMPARE(created.maxPermission, 1);
        QCOMPARE(created.title, QStringLiteral("Work"));
        QCOMPARE(created.identifier, QStringLiteral("WK"));
        QCOMPARE(created.hexColor, QStringLiteral("00FF00"));
        QCOMPARE(written().projects.value(1).get(), created);
    }

    // The executor

    void callsRunInOrderAndResumeOnTheCallersThread()
    {
        LocalStore store(folder());
        await(store.open());
        // Started together, run one after the other in the order of the calls.
        auto a = store.createLabel(LabelDraft{"A", ""});
        // None of the three is awaited before the next is started, so all are under way together
        // and only the store's queue settles their order.
        auto b = store.createLabel(LabelDraft{"B", ""});
        auto c = store.createLabel(LabelDraft{"C", ""});
        // Awaited out of order, the last one first. C still gets id 3, A 1 and B 2, because ids
        // follow the order of the calls and not that of the waiting.
        QCOMPARE(await(std::move(c)).id, 3);
        QCOMPARE(await(std::move(a)).id, 1);
        QCOMPARE(await(std::move(b)).id, 2);

        std::atomic<bool> sameThread = false;
        QSemaphore done;
        // The returned task is dropped. A QCoro coroutine starts at once and continues without its
        // handle; the semaphore tells when it is finished.
        awaitFromHere(&store, &sameThread, &done);
        // Polls while running this thread's event loop, which the coroutine needs in order to
        // resume here. A blocking acquire would keep it from ever getting that far.
        QTRY_COMPARE(done.available(), 1);
        done.acquire();
        QVERIFY(sameThread);

        // A thread of its own, with its own event loop.
        QThread worker;
        worker.start();
        QObject context;
        // Moving the context object makes the call below be queued to the worker, so the coroutine
        // starts in that thread and must come back to it.
        context.moveToThread(&worker);
        sameThread = false;
        QMetaObject::invokeMethod(&context, [&] { awaitFromHere(&store, &sameThread, &done); });
        // Blocking is possible here, as the worker runs an event loop of its own. The ten-second
        // limit turns a coroutine that never resumes into a failure instead of a hang.
        QVERIFY(done.tryAcquire(1, 10000));
        QVERIFY(sameThread);
        worker.quit();
        // The thread must have ended before its object is destroyed at the end of the scope; Qt
        // aborts the program otherwise.
        worker.wait();
    }

    void openedRecordsAreCopiedAndTheFirstSaveStaysWhole()
    {
        {
            LocalStoreCore core(folder());
            core.open();
            core.mutatingSnapshot([](WorkspaceSnapshot& s) {
                // More than one batch of them.
                for (int i = 0; i < 300; ++i) {
                    StoredTask stored;
                    // Ids start at 1 while the loop starts at 0, so the task with id 1 is called
                    // "Task 0". The check of the titles further down relies on this offset.
                    stored.task.id = s.takeTaskID();
                    stored.task.projectID = 1;
                    stored.task.title = QStringLiteral("Task %1").arg(i);
                    s.tasks.append(stored);
                }
            });
        }
        TestLocalStore store(folder());
        await(store.open());
        // Asks the core in the store's own thread how many records can be written back as copies
        // of their encoded text. The expected 301 are the 300 tasks and the Inbox project.
        const auto encodedCount = [&] {
            return await(store.perform([](LocalStoreCore& core) { return core.copyableRecords(); }));
        };
        // Checked against their fresh encoding while the file was read.
        QCOMPARE(encodedCount(), 301);
        // The save still writes the same document.
        const QByteArray before = readFile(workspaceFile());
        const QByteArray again =
            await(store.perform([](LocalStoreCore& core) { return JSONCoding::encode(core.snapshot()); }));
        QCOMPARE(again, before);

        // The first edit writes the changed record anew and every other one as it was.
        VikunjaTask changed = await(store.readTask(150));
        // The quotation marks need escaping in JSON, so the record encoded anew is one where a
        // careless join with the copied ones would show.
        changed.title = QStringLiteral("Changed \"in\" place");
        await(store.updateTask(changed, true));
        const WorkspaceSnapshot saved = written();
        QCOMPARE(saved.tasks.size(), 300);
        for (qsizetype i = 0; i < saved.tasks.size(); ++i) {
            const qint64 id = saved.tasks[i]->task.id;
            // Looks at each task and not just the changed one, as a copied record could end up in
            // the wrong place. Id 151, for example, must still be "Task 150".
            QCOMPARE(saved.tasks[i]->task.title, id == 150 ? changed.title : QStringLiteral("Task %1").arg(id - 1));
        }
        // Encoding the parsed document afresh must give the same bytes, so a file put together
        // from copied and newly encoded records can't be told from one encoded as a whole.
        QCOMPARE(readFile(workspaceFile()), JSONCoding::encode(saved));
    }

    // Start-up opens the workspace ahead; the session's store for that folder is the one opened, and it reports
    // what it found as a store opened on demand would.
    void aStoreOpenedAheadServesItsFolderOnly_data()
    {
        QTest::addColumn<bool>("ahead");
        QTest::addColumn<bool>("sameFolder");
        QTest::addColumn<bool>("readable");
        QTest::newRow("opened ahead") << true << true << true;
        QTest::newRow("opened ahead, unreadable") << true << true << false;
        // In this row the store waiting for the other folder must not be handed out for the
        // requested one, and it stays available afterwards.
        QTest::newRow("another folder opened ahead") << true << false << true;
        QTest::newRow("none opened ahead") << false << true << true;
        QTest::newRow("none opened ahead, unreadable") << false << true << false;
    }

    void aStoreOpenedAheadServesItsFolderOnly()
    {
        QFETCH(bool, ahead);
        QFETCH(bool, sameFolder);
        QFETCH(bool, readable);
        WorkspaceSnapshot snapshot;
        snapshot.projects.append(project(1));
        StoredTask stored = storedTask(1, 1);
        stored.task.title = QStringLiteral("Read ahead");
        snapshot.tasks.append(stored);
        // The unreadable case is a JSON document that breaks off inside an array. It has to be
        // prepared before anything is opened ahead, since that may read the folder at once.
        QVERIFY(readable ? prepare(snapshot) : prepare(QByteArray("{\"tasks\": [")));
        const QString other = scratchPath(QStringLiteral("Other"));
        // Removed for each row, because init() clears only the workspace folder. The existence
        // check at the end would otherwise see what an earlier row created.
        QDir(other).removeRecursively();
        if (ahead)
            LocalStore::openAhead(sameFolder ? folder() : other);

        // Getting the store reports no error, even if the folder was opened ahead and found
        // unreadable. The failure comes out of open(), the same as for a store opened on demand.
        const std::shared_ptr<LocalStore> store = LocalStore::forDirectory(folder());
        QCOMPARE(store->directory(), folder());
        // Taken once: the next store of the folder is a new one.
        QCOMPARE(LocalStore::hasOpenedAhead(), ahead && !sameFolder);
        const auto opened = settle(store->open());
        if (readable) {
            QVERIFY(!opened.error);
            const QList<VikunjaTask> tasks = await(store->listTasks(std::nullopt));
            QCOMPARE(tasks.size(), 1);
            QCOMPARE(tasks.first().title, QStringLiteral("Read ahead"));
        } else {
            QCOMPARE(opened.storeError(), Kind::unreadableWorkspace);
        }
        // The store opened ahead outlives this function unless it is taken or dropped, so without
        // this line the row for another folder would pass its store on to the next row.
        LocalStore::dropOpenedAhead();
        QVERIFY(!LocalStore::hasOpenedAhead());
        // Opened ahead for another folder, the store made and opened that one, with nobody asking it to.
        QCOMPARE(QFileInfo::exists(other), ahead && !sameFolder);
    }

    void listsTasksWithRanksCollatedOnItsThread()
    {
        {
            LocalStoreCore core(folder());
            core.open();
            core.mutatingSnapshot([](WorkspaceSnapshot& s) {
                // Accents, case, digits and a title given twice: the cases where collation and a plain comparison
                // part.
                const QStringList titles{"éclair", "Zebra", "eclair", "apple", "Äpfel", "item 10", "item 9", "Zebra"};
                for (const QString& title : titles) {
                    StoredTask stored;
                    // Each task gets its own id, so the two called Zebra remain separate records
                    // whose order can't be settled by title alone.
                    stored.task.id = s.takeTaskID();
                    stored.task.projectID = 1;
                    stored.task.title = title;
                    s.tasks.append(stored);
                }
                StoredTask done;
                done.task.id = s.takeTaskID();
                done.task.projectID = 1;
                done.task.title = "Done";
                done.task.done = true;
                s.tasks.append(done);
            });
        }
        LocalStore store(folder());
        await(store.open());
        const RankedTasks listed = await(store.listAllTasksRanked());
        QVERIFY(listed.inSessionOrder);
        // The tasks claim to be in session order already; sorting the plain listing in this thread
        // must give the same sequence, or callers that skip their own sort would show a wrong one.
        QCOMPARE(listed.tasks, SessionOrderings::sorted(await(store.listTasks(std::nullopt))));
        QVERIFY(listed.titleRanks);
        // Ranks computed here, in the test's thread, serve as the reference for those made in the
        // store's thread.
        const TaskTitleRanks here(listed.tasks);
        QCOMPARE(listed.titleRanks->size(), here.size());
        for (const VikunjaTask& task : listed.tasks) {
            // Makes sure that the reference has a rank for the title. Otherwise the next
            // comparison would also pass if both sides had none.
            QVERIFY(here.rank(task.title));
            QCOMPARE(listed.titleRanks->rank(task.title), here.rank(task.title));
        }
        using TaskOrderKeys::LeadingKey;
        // Compares the final order as well, since that is what the ranks are for: sorting by title
        // must give one result whichever set is used.
        QCOMPARE(TaskOrderKeys::order(listed.tasks, LeadingKey::title, &*listed.titleRanks, QLocale()),
                 TaskOrderKeys::order(listed.tasks, LeadingKey::title, &here, QLocale()));
    }

    void errorsAndCancellationReachTheCaller()
    {
        LocalStore store(folder());
        await(store.open());
        const auto missing = storeFailure(settle(store.readTask(99)));
        QVERIFY(missing);
        QCOMPARE(missing->kind, Kind::taskNotFound);
        QCOMPARE(missing->status, std::optional<qint64>(404));

        CancellationSource source;
        // Cancelled before the call is made, so the outcome has to be a cancellation, and the
        // empty label list shows that the work was not done anyway.
        source.cancel();
        QVERIFY(settle(store.createLabel(LabelDraft{"Never", ""}, source.token())).cancelled());
        QVERIFY(await(store.listLabels()).isEmpty());
    }

    // Forwarded operations

    void forwardsTheTaskOperations()
    {
        TestLocalStore store(folder());
        await(store.open());
        fixClock(store, 1'700'000'000'000);
        TaskBackend& backend = store;

        const VikunjaTask first = await(backend.createTask(" First ", "desc", std::nullopt, 1));
        QCOMPARE(first.title, QStringLiteral("First"));
        QCOMPARE(await(backend.readTask(first.id)), first);
        const VikunjaTask second = await(backend.duplicateTask(first.id));
        QVERIFY(second.id != first.id);
        QCOMPARE(await(backend.listTasks(std::nullopt)).size(), 2);
        // An unknown project filters out everything and gives an empty list instead of an error.
        QCOMPARE(await(backend.listTasks(qint64(404))).size(), 0);

        const VikunjaLabel label = await(backend.createLabel(LabelDraft{"L", ""}));
        QCOMPARE(await(backend.replaceTaskLabels(first.id, {label})), QList<VikunjaLabel>{label});
        // Removed and then added again: the label found afterwards must come from the second call,
        // and it must be there just once, since the whole list is compared.
        await(backend.removeTaskLabel(first.id, label.id));
        await(backend.addTaskLabel(first.id, label.id));
        QCOMPARE(await(backend.readTask(first.id)).labels, QList<VikunjaLabel>{label});

        const TaskRelation relation = await(backend.addTaskRelation(first.id, second.id, TaskRelationKind::subtask));
        QCOMPARE(relation.relationKind, TaskRelationKind::subtask);
        // The relation was added to the first task only. The second shows the inverse, a parent
        // task, and deleting the relation from the first side must clear it there too.
        QCOMPARE(await(backend.readTask(second.id)).relatedTasks.value("parenttask").size(), 1);
        await(backend.deleteTaskRelation(first.id, second.id, TaskRelationKind::subtask));
        QVERIFY(await(backend.readTask(second.id)).relatedTasks.isEmpty());

        VikunjaTask done = first;
        done.done = true;
        QVERIFY(await(backend.updateTask(done, false)).done);
        CompletedTasksBackend& completed = store;
        const CompletedTaskPage page = await(completed.listCompletedTasks(std::nullopt, 1, 30));
        QCOMPARE(page.tasks.size(), 1);
        QVERIFY(!page.hasMore);
        QCOMPARE(await(backend.loadConstellationSystem(1)).tasks.size(), 2);
        const auto summary = await(backend.constellationSummary(1, QTimeZone::utc()));
        QVERIFY(summary);
        // Both tasks are in project 1, the completed original and its open duplicate, which makes
        // two in total and one done.
        QCOMPARE(summary->total, 2);
        QCOMPARE(summary->done, 1);

        const auto uploaded = await(backend.uploadTaskAttachments(second.id, {TaskUploadFile{"n", "m", "bytes"}}));
        QCOMPARE(await(backend.listTaskAttachments(second.id)), uploaded.success);
        // The path is taken before the task is deleted; afterwards the test checks that its
        // attachment file went with it.
        const QString file = attachmentFile(uploaded.success[0].id);
        QVERIFY(QFileInfo::exists(file));
        await(backend.deleteTask(second.id));
        QVERIFY(!QFileInfo::exists(file));
        QCOMPARE(settle(backend.readTask(second.id)).storeError(), std::optional(Kind::taskNotFound));
    }

    // Completing a repeating task stores it open on its next dates, with its done time, as a server does.
    void completingARepeatingTaskStoresItsNextOccurrence_data()
    {
        QTest::addColumn<qint64>("repeatMode");
        QTest::addColumn<qint64>("repeatAfter");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QDateTime>("due");
        QTest::addColumn<QDateTime>("reminder");
        QTest::addColumn<QString>("description");

        const QTimeZone berlin("Europe/Berlin");
        // The ticked item in the description shows whether a repeat also resets the checklist. A
        // task that does not repeat must keep its tick.
        const QString ticked = R"(<ul data-type="taskList"><li data-checked="true">Soil</li></ul>)";
        const QString unticked = R"(<ul data-type="taskList"><li data-checked="false">Soil</li></ul>)";
        // Due 31 January 10:00, reminded at 9:00 on 30 January; completed 20 March 15:00.
        QTest::newRow("monthly") << qint64(1) << qint64(0) << false << QDateTime({2026, 3, 3}, {10, 0}, berlin)
                                 << QDateTime({2026, 3, 2}, {9, 0}, berlin) << unticked;
        // Both dates move in whole weeks until they lie after the completion. The due date takes
        // seven, from 31 January to 21 March at 10:00. The reminder takes eight, as 20 March at
        // 9:00 has already passed by 15:00, and lands on 27 March.
        QTest::newRow("every week") << qint64(0) << qint64(7 * 86400) << false
                                    << QDateTime({2026, 3, 21}, {10, 0}, berlin)
                                    << QDateTime({2026, 3, 27}, {9, 0}, berlin) << unticked;
        // Counted from the completion and not from the old dates: 20 March 15:00 plus 86,400
        // seconds is 21 March 15:00. The due date and the reminder both land there, so their
        // former distance is lost.
        QTest::newRow("a day from the completion")
            << qint64(2) << qint64(86400) << false << QDateTime({2026, 3, 21}, {15, 0}, berlin)
            << QDateTime({2026, 3, 21}, {15, 0}, berlin) << unticked;
        // Without a repeat the task simply stays done and keeps its dates and its ticked item.
        QTest::newRow("no repeat") << qint64(0) << qint64(0) << true << QDateTime({2026, 1, 31}, {10, 0}, berlin)
                                   << QDateTime({2026, 1, 30}, {9, 0}, berlin) << ticked;
    }
    void completingARepeatingTaskStoresItsNextOccurrence()
    {
        QFETCH(qint64, repeatMode);
        QFETCH(qint64, repeatAfter);
        QFETCH(bool, done);
        QFETCH(QDateTime, due);
        QFETCH(QDateTime, reminder);
        QFETCH(QString, description);

        const QTimeZone berlin("Europe/Berlin");
        const Instant now = Instant::fromDateTime(QDateTime({2026, 3, 20}, {15, 0}, berlin));
        // Declared outside the block so that it outlives the first store, which must be gone
        // before the folder is opened again for the comparison.
        VikunjaTask completed;
        {
            TestLocalStore store(folder());
            await(store.open());
            fixClock(store, now.msecs());
            // The calendar is fixed to the zone of the expected dates; with the machine's own zone
            // the monthly step could give another day or hour.
            fixCalendar(store, Calendar(berlin));
            TaskBackend& backend = store;
            VikunjaTask task = await(backend.createTask(
                "Water the plants", R"(<ul data-type="taskList"><li data-checked="true">Soil</li></ul>)",
                Instant::fromDateTime(QDateTime({2026, 1, 31}, {10, 0}, berlin)), 1));
            task.repeatMode = repeatMode;
            task.repeatAfter = repeatAfter;
            task.reminders = {TaskReminder{Instant::fromDateTime(QDateTime({2026, 1, 30}, {9, 0}, berlin)), 0,
                                           TaskReminderRelation::none}};
            // Saved while still open, because creating a task takes neither repeat settings nor
            // reminders. The next update then changes only the done flag, which is what triggers
            // the repeat.
            task = await(backend.updateTask(task, false));

            task.done = true;
            completed = await(backend.updateTask(task, false));
            QCOMPARE(completed.done, done);
            // The completion time is kept even in the rows where the task comes back open, so it
            // is the one trace that this occurrence was completed.
            QCOMPARE(completed.doneAt, std::optional(now));
            // In the monthly row 31 January becomes 31 February, which runs over into 3 March as
            // February 2026 has 28 days; the reminder of the 30th likewise lands on 2 March. It is
            // a single step, so both dates may lie before the completion on 20 March.
            QCOMPARE(completed.dueDate, std::optional(Instant::fromDateTime(due)));
            QCOMPARE(completed.reminders.first().reminder, Instant::fromDateTime(reminder));
            QCOMPARE(completed.description, description);
            // The returned task must equal the stored one, so a caller can show the answer without
            // reading the task again.
            QCOMPARE(await(backend.readTask(task.id)), completed);
        }
        // As written: a store opened anew reads the same task.
        const auto reopened = openStore();
        QCOMPARE(await(reopened->readTask(completed.id)), completed);
    }
};

QTEST_GUILESS_MAIN(TestLocalStoreBackend)
#include "tst_localstorebackend.moc"
