// The Edit Task sheet's state without widgets, over the real session and a FakeBackend: the loader, the derived
// lists, the project change and the paused user search, what makes the sheet busy, the save, every immediate action
// with its flag and result rule, reading picked files, and the deletion hand-off.
#include "BackendSession.h"
#include "SessionTesting.h"

#include "Session/AppSession.h"
#include "UI/TaskEditor/TaskAttachmentLoader.h"
#include "UI/TaskEditor/TaskEditorModel.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// 1.5 GiB: past every limit the loader keeps to unless a server states a larger one.
constexpr qint64 kHugeFile = qint64(3) << 29;
// The address space a child test process may take, below the huge file's size.
constexpr rlim_t kChildAddressSpace = rlim_t(1) << 30;

// A file of `size` bytes that takes no disk.
bool sparseFile(const QString& path, qint64 size)
{
    // Opening for writing creates or empties the file, and resize() then sets its length without
    // writing a byte. The result is false when either step fails, so callers wrap it in QVERIFY.
    // The QFile closes itself when it goes out of scope.
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.resize(size);
}

VikunjaUser user(qint64 id, const QString& name, const QString& username = {})
{
    // Without a username the lower-cased name serves: user(12, "Ada") gets the username "ada".
    return VikunjaUser{id, name, username.isEmpty() ? name.toLower() : username};
}

VikunjaTask editedTask()
{
    // The tests lean on these values: id 7, the title, label 1 in red for the catalogue to
    // override, label 2 known only to the task, and assignee 11, who is also among the server's
    // assignable users.
    VikunjaTask task = taskNamed(7, QStringLiteral("Renew passport"));
    task.labels = {VikunjaLabel{1, QStringLiteral("Home"), QStringLiteral("ff0000")},
                   VikunjaLabel{2, QStringLiteral("Zeta"), QStringLiteral("0000ff")}};
    task.assignees = {user(11, QStringLiteral("Grace"))};
    return task;
}

// A session over the fake backend plus one model for the edited task. The model is handed the
// session as a raw pointer; as a member of the derived struct it is destroyed before the base that
// owns the session.
struct Editor : BackendSession
{
    std::unique_ptr<TaskEditorModel> model;

    // With `inSession` false the task is given to the backend alone, so the server can answer for
    // it while the session does not list it as open. That is the state of a completed task.
    explicit Editor(const VikunjaTask& task = editedTask(), bool inSession = true)
    {
        QList<VikunjaTask> tasks;
        if (inSession)
            tasks.append(task);
        // The fillers get ids 101 to 125 and titles "Task 1" to "Task 25", five more than the 20
        // relation candidates the model offers, so that the cap shows.
        for (int i = 1; i <= 25; ++i)
            tasks.append(taskNamed(100 + i, QStringLiteral("Task %1").arg(i)));
        withTasks(tasks);
        if (!inSession)
            backend->tasks.append(task);
        backend->assignableUsers = {user(12, QStringLiteral("Ada")), user(11, QStringLiteral("Grace"))};
        // The model is built but not started. Each test calls start() itself, which leaves room to
        // script replies or change the server's data first.
        model = std::make_unique<TaskEditorModel>(session.get(), task);
    }

    // Lets every reply in flight arrive and the lists follow.
    void settle()
    {
        // One reply can set off the next request, so a single pass may not be enough. The passes
        // do not wait for time to go by: work on another thread or behind a timer needs qWaitFor.
        // refreshNow() then brings the derived lists up to date at once.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        model->refreshNow();
    }
    // The cast turns the list's size type into int, so both sides of a QCOMPARE with a plain
    // number have the same type.
    int callCount(const QString& operation) const { return int(backend->callsOf(operation).size()); }
};

QStringList loadOperations(const FakeBackend& backend)
{
    // Keeps the order and the repeats of the three loading requests and drops everything else, so
    // one comparison proves both the sequence and that nothing was loaded twice.
    QStringList ops;
    for (const QString& op : backend.operations()) {
        if (op == QLatin1String("listAssignableUsers") || op == QLatin1String("readTask") ||
            op == QLatin1String("listTaskAttachments"))
            ops.append(op);
    }
    return ops;
}

} // namespace

// Qt Test runs each private slot as a test and calls a slot named with _data first to fill the
// rows for its namesake. The tests build their own Editor, so no state passes from one to the
// next.
class TestTaskEditorModel : public QObject
{
    Q_OBJECT

private slots:
    // The expected messages hold numbers such as "1.61 GB"; a fixed locale keeps the decimal point
    // and unit names from following the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void loaderFillsTheDraftOnceAndLoadsInOrder()
    {
        Editor e;
        // The server's copy differs: its reply must leave the draft alone.
        e.backend->tasks[0].title = QStringLiteral("Renamed elsewhere");
        // Holding this reply freezes the loader between its second and third request, which is the
        // only way to see that the third one waits.
        e.backend->script("readTask", {FakeBehaviour::hold()});
        // Before start() the draft is an empty one with task id 0. start() fills it in the same
        // call, from the task given to the constructor, so the title below is there before any
        // reply has arrived.
        QCOMPARE(e.model->draft().taskID, 0);
        e.model->start();
        QCOMPARE(e.model->draft().title, QStringLiteral("Renew passport"));
        QVERIFY(!e.model->hasUnsavedChanges());
        // A held call means the request has reached the backend and its answer is being kept back.
        QVERIFY(QTest::qWaitFor([&] { return e.backend->heldCount() == 1; }));
        // The attachments wait for the detail.
        QCOMPARE(loadOperations(*e.backend), (QStringList{"listAssignableUsers", "readTask"}));
        e.backend->releaseHeld();
        QVERIFY(QTest::qWaitFor([&] { return e.callCount("listTaskAttachments") == 1; }));
        e.settle();
        // The reply goes into the session and currentTask() follows it, while the draft and the
        // initial draft it is compared with keep the title the sheet opened with. If only one of
        // the two moved, the sheet would report unsaved changes nobody made.
        QCOMPARE(e.session->openTask(7)->title, QStringLiteral("Renamed elsewhere"));
        QCOMPARE(e.model->currentTask().title, QStringLiteral("Renamed elsewhere"));
        QCOMPARE(e.model->draft().title, QStringLiteral("Renew passport"));
        QCOMPARE(e.model->holder()->initialDraft().title, QStringLiteral("Renew passport"));
        QCOMPARE(e.callCount("listAssignableUsers"), 1);
        // The id sent with the user request is the project's, here 5, not the task's.
        QCOMPARE(e.backend->callsOf("listAssignableUsers").first().ids, (QList<qint64>{5}));

        // No reload.
        e.model->start();
        // A second start() must be without effect. Settling first gives a stray request the chance
        // to reach the log before it is compared.
        e.settle();
        QCOMPARE(loadOperations(*e.backend), (QStringList{"listAssignableUsers", "readTask", "listTaskAttachments"}));
    }

    void derivedLists()
    {
        Editor e;
        // Label 1 is in both the catalogue and the task, in different colours. Label 2 is only on
        // the task and label 3 only in the catalogue, so merging by id gives three labels, not
        // four.
        e.withLabels({VikunjaLabel{1, QStringLiteral("Home"), QStringLiteral("00ff00")},
                      VikunjaLabel{3, QStringLiteral("apple"), QStringLiteral("ffffff")}});
        e.model->start();
        e.settle();
        // The catalogue's colour wins, once; sorted without regard to case.
        QList<VikunjaLabel> labels = e.model->availableLabels();
        QCOMPARE(labels.size(), 3);
        // A case-sensitive sort would put "apple" last, since capitals sort before small letters;
        // the expected order is apple, Home, Zeta.
        QCOMPARE(labels[0].title, QStringLiteral("apple"));
        QCOMPARE(labels[1].hexColor, QStringLiteral("00ff00"));
        QCOMPARE(labels[2].title, QStringLiteral("Zeta"));

        // Loaded users of the draft's project, by name; the chosen Grace once.
        QCOMPARE(e.model->availableAssignees().size(), 2);
        // Grace comes both from the loaded users and from the task, with the same id 11, so the
        // list holds two people rather than three.
        QCOMPARE(e.model->availableAssignees()[0].name, QStringLiteral("Ada"));

        // At most 20 candidates, never the edited task.
        QCOMPARE(e.model->relationCandidates().size(), 20);
        // Task 7 stands first in the list given to the session. It has to be dropped before the
        // cap is applied: cutting 26 tasks to 20 and then removing it would leave 19.
        QCOMPARE(e.model->relationCandidates().first().id, 101);
        for (const VikunjaTask& candidate : e.model->relationCandidates())
            QVERIFY(candidate.id != 7);
    }

    void candidateSearch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<qint64>>("expected");
        // "ETE" has to find "Été plans", so both the accents and the case are set aside on
        // comparing.
        QTest::newRow("accents and case ignored") << QStringLiteral("ETE") << QList<qint64>{201};
        QTest::newRow("identifier") << QStringLiteral("errands-4") << QList<qint64>{202};
        // "passport" occurs only in the title of task 7 itself, so leaving that task out empties
        // the result.
        QTest::newRow("edited task never offered") << QStringLiteral("passport") << QList<qint64>{};
        // The leading space is part of the search. Trimmed, the text would match task 125, "Task
        // 25"; as typed it matches no title.
        QTest::newRow("used as typed, untrimmed") << QStringLiteral(" Task 25") << QList<qint64>{};
        QTest::newRow("nothing") << QStringLiteral("zzz") << QList<qint64>{};
    }
    void candidateSearch()
    {
        QFETCH(QString, search);
        QFETCH(QList<qint64>, expected);
        Editor e;
        // Extends a copy of the fixture's list rather than replacing it, so the edited task and
        // the 25 fillers stay in as tasks the search has to reject.
        QList<VikunjaTask> tasks = e.session->tasks();
        tasks.append(taskNamed(201, QStringLiteral("Été plans")));
        VikunjaTask withIdentifier = taskNamed(202, QStringLiteral("Post"));
        withIdentifier.identifier = QStringLiteral("ERRANDS-4");
        tasks.append(withIdentifier);
        e.withTasks(tasks);
        e.model->start();
        e.model->setRelationSearch(search);
        e.settle();
        QList<qint64> ids;
        for (const VikunjaTask& candidate : e.model->relationCandidates())
            ids.append(candidate.id);
        // Compares the whole list, so an extra match fails the test as surely as a missing one.
        QCOMPARE(ids, expected);
    }

    void assigneeSearchWaitsForThePause()
    {
        Editor e;
        e.model->start();
        e.settle();
        QCOMPARE(e.callCount("listAssignableUsers"), 1);
        // Setting the query sends nothing; it only starts the 250 ms pause. The single call
        // counted so far is the one start() made for the unfiltered list.
        e.model->setAssigneeQuery(QStringLiteral("ad"));
        QVERIFY(e.model->assigneeSearchTimer()->isActive());
        QCOMPARE(e.model->assigneeSearchTimer()->interval(), 250);
        e.model->setAssigneeQuery(QStringLiteral("ada"));
        // Ends the pause now instead of waiting it out. "ad" was replaced while its pause was
        // still running, so only "ada" goes to the server.
        e.model->firePendingAssigneeSearch();
        e.settle();
        // One search, for the last text.
        QCOMPARE(e.callCount("listAssignableUsers"), 2);
        QCOMPARE(e.backend->callsOf("listAssignableUsers").last().text, QStringLiteral("ada"));
        // With no search pending, firing again must do nothing; otherwise the same text would be
        // asked for twice.
        e.model->firePendingAssigneeSearch();
        QCOMPARE(e.callCount("listAssignableUsers"), 2);

        // With the real pause.
        e.model->setAssigneeQuery(QStringLiteral("gr"));
        // Checked before the event loop runs again: the request may leave only when the timer
        // fires, which the wait below allows for.
        QCOMPARE(e.callCount("listAssignableUsers"), 2);
        QVERIFY(QTest::qWaitFor([&] { return e.callCount("listAssignableUsers") == 3; }));
        QCOMPARE(e.backend->callsOf("listAssignableUsers").last().text, QStringLiteral("gr"));
    }

    void projectChangeClearsAssigneesAndLoadsTheNewProject()
    {
        Editor e;
        e.model->start();
        e.settle();
        QCOMPARE(e.model->draft().assigneeIDs, (QSet<qint64>{11}));
        // A query is left in place on purpose, so the project change has a text to clear as well
        // as the assignees.
        e.model->setAssigneeQuery(QStringLiteral("gr"));
        e.model->firePendingAssigneeSearch();
        e.settle();
        const int before = e.callCount("listAssignableUsers");
        // The change goes through the draft's holder, as an edit in the form would, and the model
        // reacts within this call: the checks that follow run without any event processing.
        e.model->holder()->update([](TaskDraft& d) { d.projectID = 6; });
        QVERIFY(e.model->draft().assigneeIDs.isEmpty());
        QCOMPARE(e.model->assigneeQuery(), QString());
        // At once for the new project, and again after the pause for the cleared text.
        QCOMPARE(e.callCount("listAssignableUsers"), before + 1);
        QCOMPARE(e.backend->callsOf("listAssignableUsers").last().ids, (QList<qint64>{6}));
        // Clearing the query counts as a change of text, so it starts the pause as typing would.
        // That is why the new project's users are asked for twice in all.
        QVERIFY(e.model->assigneeSearchTimer()->isActive());
        e.model->firePendingAssigneeSearch();
        QCOMPARE(e.callCount("listAssignableUsers"), before + 2);
        // Back to the first project: the assignees stay cleared.
        e.model->holder()->update([](TaskDraft& d) { d.projectID = 5; });
        // The clearing is final: although project 5 is the one the sheet opened with, assignee 11
        // is not brought back from the initial draft.
        QVERIFY(e.model->draft().assigneeIDs.isEmpty());
    }

    void sessionBusyDisablesSavingAndChanges_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("saving") << QStringLiteral("saving");
        QTest::newRow("task changing") << QStringLiteral("changing");
    }
    void sessionBusyDisablesSavingAndChanges()
    {
        QFETCH(QString, cause);
        Editor e;
        e.model->start();
        // No event has been processed since start(), so the first requests are still unanswered.
        // Loading alone must not keep the user from saving.
        QVERIFY(e.model->canSave());
        QVERIFY(e.model->canDuplicateOrDelete());
        if (cause == QLatin1String("saving"))
            SessionTesting::of(e.session).setIsSavingTask(true);
        else
            e.inState(QStringLiteral("changing"), 7);
        QVERIFY(e.model->editorIsBusy());
        QVERIFY(!e.model->canSave());
        QVERIFY(!e.model->canDuplicateOrDelete());
        // Another task changing does not count.
        SessionTesting::of(e.session).setIsSavingTask(false);
        // Replaces the set of changing tasks, so 7 is no longer in it. The sheet looks for its own
        // task's id there, not for whether the set is empty.
        SessionTesting::of(e.session).setMutatingTaskIDs({8});
        QVERIFY(!e.model->editorIsBusy());
    }

    void unsavedChangesBlockDuplicationUntilUndone()
    {
        Editor e;
        e.model->start();
        // Unsaved changes are found by comparing the draft with the initial one, not by a flag set
        // on the first edit. Typing the old title back therefore makes the sheet unchanged again.
        e.model->holder()->update([](TaskDraft& d) { d.title = QStringLiteral("Other"); });
        QVERIFY(e.model->hasUnsavedChanges());
        QVERIFY(!e.model->canDuplicateOrDelete());
        e.model->holder()->update([](TaskDraft& d) { d.title = QStringLiteral("Renew passport"); });
        QVERIFY(e.model->canDuplicateOrDelete());
    }

    void saveRefusedKeepsTheEditsAndRetries()
    {
        Editor e;
        e.model->start();
        e.settle();
        QSignalSpy dismissed(e.model.get(), &TaskEditorModel::dismissRequested);
        e.model->holder()->update([](TaskDraft& d) { d.title = QStringLiteral("  Renew both passports "); });
        // Only the first update is refused. Once the scripted reply is used up the backend answers
        // normally, so the second save() succeeds without further set-up.
        e.backend->script("updateTask", {FakeBehaviour::refuse(500)});
        e.model->save();
        // The call is logged before its refusal has been handled, so the wait also asks for the
        // session to have finished saving.
        QVERIFY(QTest::qWaitFor([&] { return e.callCount("updateTask") == 1 && !e.session->isSavingTask(); }));
        e.settle();
        QCOMPARE(dismissed.size(), 0);
        QCOMPARE(e.model->draft().title, QStringLiteral("  Renew both passports "));
        e.model->save();
        // The spy waits for a signal emitted from here on. The sheet asks to be closed when the
        // reply arrives, not inside save().
        QVERIFY(dismissed.wait());
        // The surrounding spaces are removed from what is sent, whereas the draft kept them after
        // the refusal: the text field must not change under the user's hands.
        QCOMPARE(e.backend->callsOf("updateTask").last().task->title, QStringLiteral("Renew both passports"));
        QCOMPARE(e.session->openTask(7)->title, QStringLiteral("Renew both passports"));
    }

    // Each action holds its flag, and the sheet is busy, until the session's call returns.
    void actionFlagsLastUntilTheCallReturns_data()
    {
        // `action` chooses the branch that starts the work, and `operation` is the backend call to
        // script and count for it.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("operation");
        QTest::newRow("upload") << QStringLiteral("upload") << QStringLiteral("uploadTaskAttachments");
        QTest::newRow("delete attachment")
            << QStringLiteral("deleteAttachment") << QStringLiteral("deleteTaskAttachment");
        QTest::newRow("add relation") << QStringLiteral("addRelation") << QStringLiteral("addTaskRelation");
        QTest::newRow("remove relation") << QStringLiteral("deleteRelation") << QStringLiteral("deleteTaskRelation");
        QTest::newRow("duplicate") << QStringLiteral("duplicate") << QStringLiteral("duplicateTask");
    }
    void actionFlagsLastUntilTheCallReturns()
    {
        QFETCH(QString, action);
        QFETCH(QString, operation);
        // Both ways a call can end have to lower the flag. Each round builds a new Editor, so the
        // call count below is for that round alone.
        for (const bool refused : {false, true}) {
            Editor e;
            QTemporaryDir files;
            const QString path = files.filePath(QStringLiteral("notes.txt"));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("hello");
            // Closing writes the buffered text out, so the loader finds the full file. Only the
            // upload row uses it.
            file.close();
            e.backend->attachments = {TaskAttachment{31, 7, {}, {}, TaskAttachmentFile{31, QStringLiteral("a.pdf")}}};
            VikunjaTask related = taskNamed(101, QStringLiteral("Task 1"));
            e.model->start();
            e.settle();
            e.backend->script(operation, {refused ? FakeBehaviour::refuse(500) : FakeBehaviour::hold()});

            // The checks below are the same for every action, so each branch leaves behind a way
            // to read its own flag. The lambdas refer to `e` and must not outlive this round.
            std::function<bool()> flag;
            if (action == QLatin1String("upload")) {
                e.model->importAttachments(AttachmentPick{{path}, std::nullopt});
                flag = [&] { return e.model->isUploadingAttachments(); };
            } else if (action == QLatin1String("deleteAttachment")) {
                // Deleting takes two steps: the request only notes which attachment is meant, and
                // the confirmation sends the call.
                e.model->requestAttachmentDeletion(e.backend->attachments.first());
                e.model->confirmAttachmentDeletion();
                flag = [&] { return e.model->isDeletingAttachment(); };
            } else if (action == QLatin1String("addRelation")) {
                e.model->setOtherTaskID(101);
                e.model->addRelation();
                flag = [&] { return e.model->isAddingRelation(); };
            } else if (action == QLatin1String("deleteRelation")) {
                e.model->deleteRelation(RelatedTaskItem{TaskRelationKind::blocking, related});
                flag = [&] { return e.model->isDeletingRelation(); };
            } else {
                e.model->duplicateTask();
                flag = [&] { return e.model->isDuplicating(); };
            }
            // The flag is up before any reply could be processed, so a second click straight after
            // the first already meets a busy sheet.
            QVERIFY(flag());
            QVERIFY(e.model->editorIsBusy());
            QVERIFY(!e.model->canSave());
            if (!refused) {
                // For an upload this wait also covers the reading of the file on another thread.
                // The flag must span both parts without a gap, hence the second look at it.
                QVERIFY(QTest::qWaitFor([&] { return e.backend->heldCount() == 1; }));
                QVERIFY(flag());
                e.backend->releaseHeld();
            }
            QVERIFY(QTest::qWaitFor([&] { return !flag(); }));
            // Exactly one call, after a refusal too: the model does not try again by itself.
            QCOMPARE(e.callCount(operation), 1);
            QVERIFY(!e.model->editorIsBusy());
        }
    }

    void relationResultRule()
    {
        Editor e;
        e.model->start();
        e.settle();
        // Nothing chosen, or the task itself: nothing happens.
        e.model->addRelation();
        // A task cannot be related to itself, so its own id is turned down just as an empty choice
        // is.
        e.model->setOtherTaskID(7);
        e.model->addRelation();
        QVERIFY(!e.model->isAddingRelation());

        e.model->setRelationKind(TaskRelationKind::blocking);
        // Choosing a candidate sets two things together, the id to send and the search text, which
        // then shows the chosen title.
        e.model->chooseCandidate(taskNamed(102, QStringLiteral("Task 2")));
        QCOMPARE(e.model->otherTaskID(), std::optional<qint64>(102));
        QCOMPARE(e.model->relationSearch(), QStringLiteral("Task 2"));
        e.backend->script("addTaskRelation", {FakeBehaviour::refuse(404)});
        e.model->addRelation();
        QVERIFY(QTest::qWaitFor([&] { return !e.model->isAddingRelation(); }));
        // Refused: the choice and the search stay, and the session said why.
        QCOMPARE(e.model->otherTaskID(), std::optional<qint64>(102));
        QCOMPARE(e.model->relationSearch(), QStringLiteral("Task 2"));
        QVERIFY(e.session->errorMessage().has_value());

        e.model->addRelation();
        QVERIFY(QTest::qWaitFor([&] { return !e.model->isAddingRelation(); }));
        // Success clears the choice and the search, ready for the next relation, but the kind
        // stays as it was set. Clearing on a refusal would make the user search again.
        QCOMPARE(e.model->otherTaskID(), std::nullopt);
        QCOMPARE(e.model->relationSearch(), QString());
        QCOMPARE(e.model->relationKind(), TaskRelationKind::blocking);
        QCOMPARE(e.backend->callsOf("addTaskRelation").last().kind, std::optional(TaskRelationKind::blocking));
    }

    void duplicationClosesOnlyOnSuccess()
    {
        Editor e;
        e.model->start();
        e.settle();
        QSignalSpy dismissed(e.model.get(), &TaskEditorModel::dismissRequested);
        e.backend->script("duplicateTask", {FakeBehaviour::transport()});
        e.model->duplicateTask();
        QVERIFY(QTest::qWaitFor([&] { return !e.model->isDuplicating(); }));
        QCOMPARE(dismissed.size(), 0);
        e.model->duplicateTask();
        QVERIFY(dismissed.wait());
        // The flag is already down when the close request has been seen, so a duplication that
        // succeeded does not leave the sheet busy.
        QVERIFY(!e.model->isDuplicating());
    }

    void importReadsFilesOrReportsTheFirstFailure_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("mimeTypes");
        // The type follows from the extension alone. Both files hold plain text, as the test
        // writes each file's name into it, so judging by content would give a text type instead of
        // these two.
        QTest::newRow("known and unknown extensions") << QStringList{"photo.png", "data.kovraunknown"} << QString()
                                                      << QStringList{"image/png", "application/octet-stream"};
        QTest::newRow("removed after picking")
            << QStringList{"photo.png", "gone.txt", "notes.txt"}
            << QStringLiteral("“gone.txt” couldn’t be read because there is no such file.") << QStringList{};
        QTest::newRow("a folder") << QStringList{"folder"}
                                  << QStringLiteral("“folder” couldn’t be read because it isn’t a regular file.")
                                  << QStringList{};
        QTest::newRow("a named pipe") << QStringList{"photo.png", "pipe"}
                                      << QStringLiteral("“pipe” couldn’t be read because it isn’t a regular file.")
                                      << QStringList{};
        // Sparse: no disk is used, and nothing is read.
        QTest::newRow("larger than Kovra uploads")
            << QStringList{"photo.png", "huge.iso", "notes.txt"}
            << QStringLiteral("“huge.iso” is 1.61 GB, larger than the 209.7 MB Kovra will upload at once.")
            << QStringList{};
    }
    void importReadsFilesOrReportsTheFirstFailure()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, error);
        QFETCH(QStringList, mimeTypes);
        QTemporaryDir dir;
        QStringList paths;
        for (const QString& name : names) {
            const QString path = dir.filePath(name);
            // Paths are kept in the order picked, which decides what the first failure is and the
            // order in which files are uploaded.
            paths.append(path);
            // The path is handed over without a file behind it, as if the file had gone between
            // picking and reading.
            if (name == QLatin1String("gone.txt"))
                continue;
            if (name == QLatin1String("folder")) {
                QVERIFY(QDir().mkpath(path));
            } else if (name == QLatin1String("pipe")) {
                // Opening a pipe for reading blocks until something opens it for writing, and
                // nothing here does. The loader must therefore check the kind of file before
                // opening it, or the wait below would run out.
                QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            } else if (name == QLatin1String("huge.iso")) {
                // The size is 3 × 2^29 = 1,610,612,736 bytes. The message counts in decimal units,
                // so it says 1.61 GB.
                QVERIFY(sparseFile(path, kHugeFile));
            } else {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                file.write(name.toUtf8());
            }
        }
        Editor e;
        e.model->start();
        e.settle();
        e.model->importAttachments(AttachmentPick{paths, std::nullopt});
        // The files are read on another thread: a failure found at once may be in before the call returns, when
        // this thread was held up meanwhile. An upload is still going on.
        if (error.isEmpty())
            QVERIFY(e.model->isUploadingAttachments());
        else if (!e.model->isUploadingAttachments())
            QCOMPARE(e.model->importErrorMessage(), std::optional<QString>(error));
        QVERIFY(QTest::qWaitFor([&] { return !e.model->isUploadingAttachments(); }));
        if (error.isEmpty()) {
            QCOMPARE(e.model->importErrorMessage(), std::nullopt);
            const QList<FakeCall> uploads = e.backend->callsOf("uploadTaskAttachments");
            QCOMPARE(uploads.size(), 1);
            QStringList sent;
            for (const TaskUploadFile& file : uploads.first().files)
                sent.append(file.mimeType);
            QCOMPARE(sent, mimeTypes);
            // Handed over by path, to be read as it is sent.
            QCOMPARE(uploads.first().files.first().sourcePath, paths.first());
            // An empty `data` beside a set path shows that the contents were not loaded into
            // memory. The next check shows that they still arrived, read from the path by the
            // backend.
            QCOMPARE(uploads.first().files.first().data, QByteArray());
            QCOMPARE(e.backend->attachmentBytes.value(e.backend->attachments.first().id), QByteArray("photo.png"));
        } else {
            QCOMPARE(e.model->importErrorMessage(), std::optional<QString>(error));
            // One bad file stops the whole pick: photo.png was readable in several rows, yet it is
            // not sent on its own.
            QCOMPARE(e.callCount("uploadTaskAttachments"), 0);
        }
    }

    void pickerErrorStaysUntilTheNextImportWithFiles()
    {
        Editor e;
        e.model->start();
        // A pick can carry an error in place of files. The message is taken over at once and no
        // upload starts.
        e.model->importAttachments(AttachmentPick{{}, QStringLiteral("The panel failed.")});
        QCOMPARE(e.model->importErrorMessage(), std::optional<QString>(QStringLiteral("The panel failed.")));
        QVERIFY(!e.model->isUploadingAttachments());
        // A pick with neither files nor an error leaves the message standing, since nothing new
        // was tried.
        e.model->importAttachments(AttachmentPick{});
        QCOMPARE(e.model->importErrorMessage(), std::optional<QString>(QStringLiteral("The panel failed.")));
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("a.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // The message goes as soon as an import with files begins, before its outcome is known.
        // The file is empty, which is no reason to refuse it.
        e.model->importAttachments(AttachmentPick{{file.fileName()}, std::nullopt});
        QCOMPARE(e.model->importErrorMessage(), std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return !e.model->isUploadingAttachments(); }));
        QCOMPARE(e.callCount("uploadTaskAttachments"), 1);
    }

    void attachmentConfirmationCancelledDeletesNothing()
    {
        Editor e;
        e.model->start();
        QSignalSpy pending(e.model.get(), &TaskEditorModel::pendingAttachmentDeletionChanged);
        e.model->requestAttachmentDeletion(
            TaskAttachment{31, 7, {}, {}, TaskAttachmentFile{31, QStringLiteral("a.pdf")}});
        QCOMPARE(e.model->pendingAttachmentDeletion(),
                 std::optional(PendingAttachmentDeletion{31, QStringLiteral("a.pdf")}));
        e.model->clearPendingAttachmentDeletion();
        QCOMPARE(e.model->pendingAttachmentDeletion(), std::nullopt);
        // One signal for setting the pending deletion and one for clearing it.
        QCOMPARE(pending.size(), 2);
        e.settle();
        QCOMPARE(e.callCount("deleteTaskAttachment"), 0);
    }

    // A completed task is not among the open tasks; the session's own request would skip it.
    void deletionHandOffQueuesEvenATaskThatIsNotOpen()
    {
        VikunjaTask done = editedTask();
        done.done = true;
        // The session does not list the task as open, so currentTask() cannot depend on finding it
        // there.
        Editor e(done, false);
        // The sheet has to count as presented, as handing over is what takes that presentation
        // away.
        SessionTesting::of(e.session).setPresentation(AppPresentation::editTask(done));
        e.model->start();
        e.settle();
        QCOMPARE(e.model->currentTask().id, 7);
        e.model->handOverForDeletion();
        QCOMPARE(e.session->presentation(), std::nullopt);
        // The deletion is only queued while the sheet is closing. It becomes the pending one when
        // the dismissal is reported, and the queue is then empty; the two steps keep the request
        // from appearing while the sheet is still up.
        QCOMPARE(SessionTesting::d(*e.session).queuedTaskDeletion()->id, 7);
        // What the main window's sheet reports once it has closed.
        e.session->presentationDidDismiss();
        QVERIFY(e.session->pendingTaskDeletion().has_value());
        QCOMPARE(SessionTesting::d(*e.session).queuedTaskDeletion(), std::nullopt);
    }

    void loaderHandsFilesOverByPathWithinTheLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("fromServer");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << qint64(0) << qint64(1) << false << QString();
        // The limit is inclusive: 20 × 1024 × 1024 = 20,971,520 bytes pass and one more is
        // refused.
        QTest::newRow("exactly the server's limit") << qint64(20971520) << qint64(20971520) << true << QString();
        // Both sizes round to 21 MB in decimal units, 20.97 being shown with at most one decimal,
        // so the message names the same figure twice. The last column's wording depends on whose
        // limit it is.
        QTest::newRow("a byte over the server's limit")
            << qint64(20971521) << qint64(20971520) << true
            << QStringLiteral("“a.json” is 21 MB, larger than the 21 MB this server accepts.");
        QTest::newRow("exactly Kovra's limit")
            << AppSession::attachmentDownloadLimit << AppSession::attachmentDownloadLimit << false << QString();
        QTest::newRow("a byte over Kovra's limit")
            << AppSession::attachmentDownloadLimit + 1 << AppSession::attachmentDownloadLimit << false
            << QStringLiteral("“a.json” is 209.7 MB, larger than the 209.7 MB Kovra will upload at once.");
        // A server's limit above Kovra's own is the one that counts: 1,610,612,736 bytes are
        // measured against 1,073,741,824, not against 209.7 MB.
        QTest::newRow("far over a server's larger limit")
            << kHugeFile << qint64(1073741824) << true
            << QStringLiteral("“a.json” is 1.61 GB, larger than the 1.07 GB this server accepts.");
    }
    void loaderHandsFilesOverByPathWithinTheLimit()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, limit);
        QFETCH(bool, fromServer);
        QFETCH(QString, error);
        // Sparse: the size costs no disk, and nothing of the file is read.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("a.json"));
        QVERIFY(sparseFile(path, size));
        // Calls the loader directly, without a model or a second thread, so the result is there on
        // return.
        const TaskAttachmentLoader::Result read = TaskAttachmentLoader::read({path}, {limit, fromServer});
        if (!error.isEmpty()) {
            QCOMPARE(read.error, std::optional<QString>(error));
            // A failed read returns no files, so a caller cannot upload part of a pick by mistake.
            QVERIFY(read.files.isEmpty());
            return;
        }
        QCOMPARE(read.error, std::nullopt);
        // The expected entry has the bare file name, the type from the extension, no data and the
        // full path.
        QCOMPARE(read.files,
                 (QList<TaskUploadFile>{{QStringLiteral("a.json"), QStringLiteral("application/json"), {}, path}}));
    }

    void uploadLimitIsTheServersWhenItStatesOne_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("hasInfo");
        QTest::addColumn<QString>("stated");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("fromServer");
        const qint64 kovras = AppSession::attachmentDownloadLimit;
        // The mode travels through the table as an int and is cast back in the test, which spares
        // registering the enum as a type for test data.
        const int server = int(WorkspaceMode::server);
        // Units in a stated limit are binary: "20MB" is 20 × 1024 × 1024 = 20,971,520 bytes,
        // although the messages to the user count in decimal units.
        QTest::newRow("as real servers write it") << server << true << "20MB" << qint64(20971520) << true;
        // A space before the unit is accepted, and a server may allow more than Kovra's own limit:
        // 2 × 2^30 = 2,147,483,648 bytes.
        QTest::newRow("larger than Kovra's own") << server << true << "2 GB" << (qint64(2) << 30) << true;
        // A text that cannot be read as a size falls back to Kovra's limit, as a missing one does,
        // and `fromServer` stays false so that a message does not blame the server.
        QTest::newRow("unreadable") << server << true << "a lot" << kovras << false;
        QTest::newRow("not stated") << server << true << "" << kovras << false;
        QTest::newRow("no info") << server << false << "" << kovras << false;
        // In a local workspace there is no server to set a limit, so a stated size is ignored even
        // when present.
        QTest::newRow("local workspace") << int(WorkspaceMode::local) << true << "20MB" << kovras << false;
    }
    void uploadLimitIsTheServersWhenItStatesOne()
    {
        QFETCH(int, mode);
        QFETCH(bool, hasInfo);
        QFETCH(QString, stated);
        QFETCH(qint64, bytes);
        QFETCH(bool, fromServer);
        // Left empty when the row has no info, which is a different case from info whose size text
        // is empty. Both must lead to the same limit.
        std::optional<InstanceInfo> info;
        if (hasInfo) {
            info = InstanceInfo{};
            info->maxFileSize = stated;
        }
        const TaskAttachmentLoader::SizeLimit limit = TaskAttachmentLoader::limitFor(WorkspaceMode(mode), info);
        QCOMPARE(limit.bytes, bytes);
        QCOMPARE(limit.fromServer, fromServer);
    }

    // A file far larger than the memory the process may take is checked and handed over, not read: the check runs
    // in a copy of this test program started under an address-space limit.
    void hugeFileIsCheckedUnderAMemoryLimit()
    {
        // This test plays two parts. With the variable set it is the child, which checks the file
        // it names; without it, the parent, which makes the file and starts the child.
        const QString childFile = qEnvironmentVariable("KOVRA_HUGE_ATTACHMENT");
        if (!childFile.isEmpty()) {
            // The limit of 2 GiB is above the file's 1.5 GiB, so the size check lets it through
            // and only reading it could fail.
            const TaskAttachmentLoader::Result read = TaskAttachmentLoader::read({childFile}, {qint64(2) << 30, true});
            QCOMPARE(read.error, std::nullopt);
            QCOMPARE(read.files.size(), 1);
            QCOMPARE(read.files.first().sourcePath, childFile);
            // The child must stop here; going on, it would start another copy of itself.
            return;
        }
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("The address sanitizer reserves more address space than any limit would leave.");
#endif
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("huge.iso"));
        QVERIFY(sparseFile(path, kHugeFile));
        QProcess child;
        // Setting an environment replaces the inherited one entirely, so it begins with the
        // system's: the child may need the same library paths and display platform as this
        // process.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KOVRA_HUGE_ATTACHMENT"), path);
        child.setProcessEnvironment(environment);
        // Puts the child's error output into the same stream, so the single readAll() below
        // returns everything it printed.
        child.setProcessChannelMode(QProcess::MergedChannels);
        // Runs in the new process before the test program is loaded into it. The limit survives
        // that step and holds for the child's whole life, while the parent keeps its own.
        child.setChildProcessModifier([] {
            // Less than the file: reading or mapping it whole would fail.
            const rlimit limit{kChildAddressSpace, kChildAddressSpace};
            // RLIMIT_AS counts address space rather than memory in use, so mapping the file is
            // caught as well as reading it: 1,073,741,824 bytes cannot hold 1,610,612,736.
            setrlimit(RLIMIT_AS, &limit);
        });
        // Starts this same program with the test's name as argument, so Qt Test runs that function
        // alone.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("hugeFileIsCheckedUnderAMemoryLimit")});
        // -1 waits without a time limit. A false result here includes a program that could not be
        // started, which errorString() then explains.
        QVERIFY2(child.waitForFinished(-1), qPrintable(child.errorString()));
        const QByteArray output = child.readAll();
        // Qt Test ends with the number of failures as its exit code, so 0 means the child's checks
        // held. The exit status is checked too, because running out of address space may end the
        // child by a crash. Its output becomes the failure message.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    }
};

// Generates the main() that the child copy also enters. The test class is declared in this source
// file, so its moc output has to be included after it.
QTEST_MAIN(TestTaskEditorModel)
#include "tst_taskeditormodel.moc"
