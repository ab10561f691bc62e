/*
 * Exercises the task operations of a local workspace store: creating, updating, moving, deleting,
 * duplicating, labelling and relating tasks. A test builds a WorkspaceSnapshot, opens a store core
 * from it, calls LocalStoreTasks with that core, and compares three things: the value returned,
 * the snapshot in memory and the one written to disk. The clock is set to kStart before each test
 * and moved by hand, so expected times are exact. Refusals and failed writes are also checked for
 * leaving the workspace as it was. The store is closed after each test, so the next one opens its
 * own.
 */
#include "LocalStoreTesting.h"

#include "LocalWorkspace/LocalStoreTasks.h"

#include <QLocale>
#include <QtTest>

#include <functional>
#include <limits>

using namespace LocalStoreTesting;

namespace {

// The largest id or task number a qint64 can hold; a task carrying it leaves no room for a next
// one.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
// 2024-05-01T10:00:00Z
constexpr Instant kStart = Instant::fromSecs(1714557600);

// Keeps the stored order, so a comparison with a literal list checks the order of the tasks as
// well as which ones are there.
QList<qint64> taskIDsOf(const WorkspaceSnapshot& snapshot)
{
    QList<qint64> ids;
    for (const auto& stored : snapshot.tasks)
        ids.append(stored->task.id);
    return ids;
}

using Kind = LocalStoreError::Kind;

} // namespace

// QObject has to stay the first base class, because moc requires it. The workspace helpers come in
// through private inheritance, so they can be called here without becoming part of the test
// object's interface.
class TestLocalStoreTasks : public QObject, private CoreWorkspace
{
    Q_OBJECT

private:
    // Projects 1 (HOME), 2 (no identifier) and 3 (archived, OLD); labels 1 "beta", 2 "Alpha".
    LocalStoreCore& openStandard()
    {
        // The next ids sit just above the highest ones used, 3 for projects and 2 for labels.
        // There are no tasks, so the first task a test creates gets id 1, and many tests below
        // rely on that.
        WorkspaceSnapshot s;
        s.nextProjectID = 4;
        s.projects = {project(1, 0, QStringLiteral("HOME")), project(2), project(3, 0, QStringLiteral("OLD"), true)};
        s.labels = {VikunjaLabel{1, QStringLiteral("beta"), {}}, VikunjaLabel{2, QStringLiteral("Alpha"), {}}};
        s.nextLabelID = 3;
        return openWith(s);
    }

    // Checks that `f` fails with `kind` (and its status) and leaves memory and file as they were.
    void expectRefusal(LocalStoreCore& core, const std::function<void()>& f, Kind kind)
    {
        // Both copies must be taken before f runs. The file is compared as raw bytes, so a refusal
        // that rewrote it with different content would show even if the memory still matched.
        const WorkspaceSnapshot before = core.snapshot();
        const QByteArray file = readFile(workspaceFile());
        try {
            // A failing check returns from this helper alone: the calling test is marked as failed
            // but carries on with its next statement. An exception of a type other than
            // LocalStoreError passes through to the caller.
            f();
            QFAIL("no error");
        } catch (const LocalStoreError& error) {
            QCOMPARE(error.kind(), kind);
            QCOMPARE(error.statusCode(), LocalStoreError::statusFor(kind));
        }
        QVERIFY(core.snapshot() == before);
        QCOMPARE(readFile(workspaceFile()), file);
    }

private slots:
    // Runs once, before the first test; if the check fails, Qt Test runs none of the tests. The
    // default locale is fixed so that results which depend on it do not vary with the machine.
    void initTestCase()
    {
        QVERIFY(isValid());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Qt Test calls this before each test and each data row, so a clock moved by one test does not
    // leak into the next.
    void init() { setNow(kStart); }
    // Runs after each test and data row, also when a check in it failed.
    void cleanup() { closeStore(); }

    // Creating

    void createsATask()
    {
        LocalStoreCore& core = openStandard();
        const Instant due = kStart.addSecs(86400);

        // The title comes back without its surrounding white space, while the description is kept
        // to the letter, including its spaces and newline.
        const VikunjaTask task =
            LocalStoreTasks::createTask(core, QStringLiteral("  Buy milk\n"), QStringLiteral(" two litres \n"), due, 1);
        QCOMPARE(task.id, 1);
        QCOMPARE(task.title, QStringLiteral("Buy milk"));
        QCOMPARE(task.description, QStringLiteral(" two litres \n"));
        QCOMPARE(task.dueDate, std::optional(due));
        QCOMPARE(task.projectID, 1);
        QCOMPARE(task.index, 1);
        // The identifier is the project's own identifier, a hyphen and the task's number in that
        // project. Project 2 has no identifier, so its first task is "#1" at the end of this test.
        QCOMPARE(task.identifier, QStringLiteral("HOME-1"));
        QCOMPARE(task.created, std::optional(kStart));
        QCOMPARE(task.updated, std::optional(kStart));
        QVERIFY(!task.done);
        QVERIFY(!task.doneAt);
        QVERIFY(task.labels.isEmpty() && task.attachments.isEmpty() && task.relatedTasks.isEmpty());

        const WorkspaceSnapshot onDisk = written();
        QCOMPARE(onDisk.tasks.size(), 1);
        QVERIFY(onDisk.tasks[0]->task == task);
        QVERIFY(onDisk.tasks[0]->labelIDs.isEmpty());
        QCOMPARE(onDisk.nextTaskID, 2);
        // The entry is keyed by the project id as text and holds the next number to give out, not
        // the last one given: after task number 1 it is 2.
        QCOMPARE(onDisk.taskIndexHighWater.value(QStringLiteral("1")), 2);

        QCOMPARE(LocalStoreTasks::createTask(core, QStringLiteral("Second"), {}, std::nullopt, 2).identifier,
                 QStringLiteral("#1"));
    }

    // A number once given in a project stays used, even when its task is deleted. Numbers are
    // counted per project, while task ids run through the whole workspace.
    void taskNumbersNeverRepeat()
    {
        LocalStoreCore& core = openStandard();
        for (int i = 1; i <= 3; ++i)
            QCOMPARE(LocalStoreTasks::createTask(core, QStringLiteral("T"), {}, std::nullopt, 1).index, i);
        // Deletes the highest number. Taking the largest remaining number plus one would give 2 +
        // 1 = 3 again; the expected 4 shows that the stored counter decides.
        LocalStoreTasks::deleteTask(core, 3);
        QCOMPARE(LocalStoreTasks::createTask(core, QStringLiteral("T"), {}, std::nullopt, 1).index, 4);
        QCOMPARE(LocalStoreTasks::createTask(core, QStringLiteral("T"), {}, std::nullopt, 2).index, 1);

        // Every task of the project gone, then a restart: the numbers go on.
        for (const qint64 id : {1, 2, 4})
            LocalStoreTasks::deleteTask(core, id);
        LocalStoreCore& restarted = reopen();
        // Project 1 has no tasks left, so the 5 can come only from the counter that was saved to
        // disk. The id is 6 because ids 1 to 4 went to project 1 and 5 to the task in project 2.
        const VikunjaTask next = LocalStoreTasks::createTask(restarted, QStringLiteral("T"), {}, std::nullopt, 1);
        QCOMPARE(next.index, 5);
        QCOMPARE(next.id, 6);
    }

    // The rows with two faults fix the order of the checks: a missing or archived project is
    // reported before an empty title.
    void createRefusals_data()
    {
        QTest::addColumn<qint64>("projectID");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("kind");
        QTest::newRow("missing project") << qint64(9) << "T" << int(Kind::projectNotFound);
        QTest::newRow("missing project, empty title") << qint64(9) << "" << int(Kind::projectNotFound);
        QTest::newRow("archived project") << qint64(3) << "T" << int(Kind::archivedProject);
        QTest::newRow("archived project, empty title") << qint64(3) << " " << int(Kind::archivedProject);
        QTest::newRow("empty title") << qint64(1) << "" << int(Kind::emptyTitle);
        // A title made of white space alone counts as empty, since nothing is left of it after
        // trimming.
        QTest::newRow("spaces and newlines") << qint64(1) << " \n\t \r\n" << int(Kind::emptyTitle);
    }

    void createRefusals()
    {
        QFETCH(qint64, projectID);
        QFETCH(QString, title);
        QFETCH(int, kind);
        LocalStoreCore& core = openStandard();
        expectRefusal(
            core, [&] { LocalStoreTasks::createTask(core, title, {}, std::nullopt, projectID); }, Kind(kind));
    }

    // The id and the task number are given back when the write fails: the next creation still gets
    // 1 for both, as if the first attempt had not happened.
    void failedCreateUsesUpNothing()
    {
        LocalStoreCore& core = openStandard();
        const WorkspaceSnapshot before = core.snapshot();
        {
            // Writes fail for as long as this object lives. The inner block ends the limit before
            // the second creation, which has to reach the disk.
            FileSizeLimit full(0);
            QVERIFY(throwsFileSystemError(
                [&] { LocalStoreTasks::createTask(core, QStringLiteral("T"), {}, std::nullopt, 1); }));
        }
        QVERIFY(core.snapshot() == before);
        const VikunjaTask task = LocalStoreTasks::createTask(core, QStringLiteral("T"), {}, std::nullopt, 1);
        QCOMPARE(task.id, 1);
        QCOMPARE(task.index, 1);
    }

    void idsNeverOverflow_data()
    {
        QTest::addColumn<bool>("taskIDs"); // else the project's task numbers
        QTest::newRow("task ids") << true;
        QTest::newRow("task numbers") << false;
    }

    void idsNeverOverflow()
    {
        QFETCH(bool, taskIDs);
        WorkspaceSnapshot s;
        s.projects = {project(1)};
        // The arguments are task id, project id and task number. One of the two numbers is at its
        // maximum, and the counters in the snapshot are not set, so the limit has to be noticed
        // from the task itself.
        s.tasks = {taskIDs ? storedTask(kMax, 1, 1) : storedTask(1, 1, kMax)};
        LocalStoreCore& core = openWith(s);
        const WorkspaceSnapshot before = core.snapshot();

        const QList<std::function<void()>> creations = {
            [&] { LocalStoreTasks::createTask(core, QStringLiteral("T"), {}, std::nullopt, 1); },
            [&] { LocalStoreTasks::duplicateTask(core, core.snapshot().tasks[0]->task.id); },
        };
        for (const auto& create : creations) {
            // Running out of numbers must surface as a KovraError with a message, not as one of
            // the store's refusals. The handler for LocalStoreError therefore comes first and
            // fails the test. Creating and duplicating both take new numbers, so both are tried.
            try {
                create();
                QFAIL("no error");
            } catch (const LocalStoreError&) {
                QFAIL("a store refusal");
            } catch (const KovraError& error) {
                QVERIFY(!error.message().isEmpty());
            }
            QVERIFY(core.snapshot() == before);
        }
    }

    // Updating

    void updateTakesTheEditableFieldsOnly()
    {
        LocalStoreCore& core = openStandard();
        VikunjaTask task =
            LocalStoreTasks::createTask(core, QStringLiteral("Old"), QStringLiteral("old"), std::nullopt, 1);
        // Added after the task was returned, so the copy held by the test knows nothing of label
        // 1. That makes it visible below whether the labels come from the store or from the
        // incoming copy.
        LocalStoreTasks::addTaskLabel(core, 1, 1);
        // Moves the clock on, so that the new update time can be told from the creation time,
        // which must stay at kStart.
        setNow(kStart.addSecs(60));

        VikunjaTask incoming = task;
        incoming.title = QStringLiteral(" New\n");
        incoming.description = QStringLiteral("new ");
        incoming.dueDate = kStart.addSecs(3600);
        incoming.startDate = kStart.addSecs(60);
        incoming.endDate = kStart.addSecs(7200);
        incoming.reminders = {TaskReminder{kStart.addSecs(1800), 0, TaskReminderRelation::none}};
        incoming.repeatAfter = 86400;
        incoming.repeatMode = 2;
        incoming.priority = 4;
        incoming.hexColor = QStringLiteral("ff0000");
        incoming.percentDone = 0.5;
        incoming.isFavorite = true;
        // No attachment 12 exists in this workspace. The number is taken as given, without a check
        // against the stored attachments.
        incoming.coverImageAttachmentID = 12;
        incoming.bucketID = 5;
        // None of these is taken.
        incoming.labels = {VikunjaLabel{2, QStringLiteral("Alpha"), {}}};
        incoming.assignees = {VikunjaUser{1, QStringLiteral("A"), QStringLiteral("a")}};
        incoming.attachments = {attachment(1, 1)};
        incoming.relatedTasks.insert(QStringLiteral("related"), {task});
        incoming.identifier = QStringLiteral("X-99");
        incoming.index = 99;
        incoming.createdBy = VikunjaUser{1, QStringLiteral("A"), QStringLiteral("a")};
        incoming.created = kStart.addSecs(-999);
        incoming.doneAt = kStart.addSecs(-5);

        // The flag says whether the description is among the fields to take. Here it is; the last
        // call of this test passes false, and "new " stays although the incoming copy says
        // "ignored".
        const VikunjaTask updated = LocalStoreTasks::updateTask(core, incoming, TaskFieldSet::all(true));
        QCOMPARE(updated.title, QStringLiteral("New"));
        QCOMPARE(updated.description, QStringLiteral("new "));
        QCOMPARE(updated.dueDate, incoming.dueDate);
        QCOMPARE(updated.startDate, incoming.startDate);
        QCOMPARE(updated.endDate, incoming.endDate);
        QCOMPARE(updated.reminders, incoming.reminders);
        QCOMPARE(updated.repeatAfter, 86400);
        QCOMPARE(updated.repeatMode, 2);
        QCOMPARE(updated.priority, 4);
        QCOMPARE(updated.hexColor, QStringLiteral("ff0000"));
        QCOMPARE(updated.percentDone, 0.5);
        QVERIFY(updated.isFavorite);
        QCOMPARE(updated.coverImageAttachmentID, 12);
        QCOMPARE(updated.bucketID, 5);
        QCOMPARE(updated.updated, std::optional(kStart.addSecs(60)));
        // Kept, or rebuilt from the rest of the workspace.
        QCOMPARE(idsOf(updated.labels), (QList<qint64>{1}));
        QVERIFY(updated.assignees.isEmpty());
        QVERIFY(updated.attachments.isEmpty());
        QVERIFY(updated.relatedTasks.isEmpty());
        QCOMPARE(updated.identifier, QStringLiteral("HOME-1"));
        QCOMPARE(updated.index, 1);
        QVERIFY(!updated.createdBy);
        QCOMPARE(updated.created, std::optional(kStart));
        QVERIFY(!updated.doneAt);

        const WorkspaceSnapshot onDisk = written();
        const StoredTask& stored = *onDisk.tasks[0];
        QCOMPARE(stored.labelIDs, (QList<qint64>{1}));
        // A stored task holds its labels as ids beside the task record, and the record's own label
        // list stays empty. Label titles are filled in from the workspace's labels when a task is
        // returned.
        QVERIFY(stored.task.labels.isEmpty());
        QCOMPARE(stored.task.title, QStringLiteral("New"));

        incoming.description = QStringLiteral("ignored");
        QCOMPARE(LocalStoreTasks::updateTask(core, incoming, TaskFieldSet::all(false)).description,
                 QStringLiteral("new "));
    }

    // A change of some fields takes those alone: the others stay as stored, whatever the incoming copy holds.
    void updateTakesOnlyTheChangedFields()
    {
        LocalStoreCore& core = openStandard();
        const VikunjaTask task = LocalStoreTasks::createTask(core, QStringLiteral("Old"), QString(), kStart, 1);
        VikunjaTask incoming = task;
        incoming.title = QStringLiteral("Stale");
        // Without dueDate in the set of changed fields, an empty date here does not mean "clear
        // the date": the stored kStart survives. The stale title is ignored for the same reason.
        incoming.dueDate = std::nullopt;
        incoming.priority = 3;
        incoming.isFavorite = true;
        const VikunjaTask updated =
            LocalStoreTasks::updateTask(core, incoming, TaskFieldSet::priority | TaskFieldSet::isFavorite);
        QCOMPARE(updated.title, QStringLiteral("Old"));
        QCOMPARE(updated.dueDate, std::optional(kStart));
        QCOMPARE(updated.priority, 3);
        QVERIFY(updated.isFavorite);
    }

    // The done time is set by the store when the flag turns on, kept while it stays on and cleared
    // when it turns off. With the steps below: done at +10 gives +10, done again at +20 still +10,
    // reopened at +30 gives none, done at +40 gives +40.
    void doneTimeFollowsTheFlag()
    {
        LocalStoreCore& core = openStandard();
        VikunjaTask task = LocalStoreTasks::createTask(core, QStringLiteral("T"), {}, std::nullopt, 1);
        const auto setDone = [&](bool done, qint64 atSeconds) {
            setNow(kStart.addSecs(atSeconds));
            task.done = done;
            task.doneAt = kStart.addSecs(-1); // never taken
            // The result replaces the test's copy, so the next step starts from what the store
            // holds, just as a client would.
            task = LocalStoreTasks::updateTask(core, task, TaskFieldSet::all(false));
        };
        setDone(true, 10);
        QCOMPARE(task.doneAt, std::optional(kStart.addSecs(10)));
        setDone(true, 20);
        QCOMPARE(task.doneAt, std::optional(kStart.addSecs(10)));
        setDone(false, 30);
        QVERIFY(!task.done);
        QVERIFY(!task.doneAt);
        setDone(true, 40);
        QCOMPARE(task.doneAt, std::optional(kStart.addSecs(40)));
    }

    // A move gives the task a fresh number in the target project, because the number it had may
    // already be in use there.
    void movingTakesTheNextNumber()
    {
        LocalStoreCore& core = openStandard();
        VikunjaTask task = LocalStoreTasks::createTask(core, QStringLiteral("T"), {}, std::nullopt, 1);
        LocalStoreTasks::createTask(core, QStringLiteral("T"), {}, std::nullopt, 1);
        LocalStoreTasks::createTask(core, QStringLiteral("T"), {}, std::nullopt, 2);

        // Project 2 has handed out number 1, so the moved task becomes number 2. Its identifier
        // changes to "#2" along with the project.
        task.projectID = 2;
        task = LocalStoreTasks::updateTask(core, task, TaskFieldSet::all(false));
        QCOMPARE(task.index, 2);
        QCOMPARE(task.identifier, QStringLiteral("#2"));
        // Going back does not restore the old number 1. Project 1 has given out 1 and 2, so the
        // task is now number 3.
        task.projectID = 1;
        task = LocalStoreTasks::updateTask(core, task, TaskFieldSet::all(false));
        QCOMPARE(task.index, 3);
        QCOMPARE(task.identifier, QStringLiteral("HOME-3"));
        // Staying put keeps the number.
        QCOMPARE(LocalStoreTasks::updateTask(core, task, TaskFieldSet::all(false)).index, 3);
    }

    // The rows pin the order of the checks: the task, then the project, then the title, which is
    // why the first three rows carry an empty title as well. Neither the project a task is in nor
    // the one it goes to may be archived.
    void updateRefusals_data()
    {
        QTest::addColumn<qint64>("taskID");
        QTest::addColumn<qint64>("projectID");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("kind");
        // Task 1 is in project 1, task 2 in the archived project 3.
        QTest::newRow("missing task") << qint64(9) << qint64(9) << "" << int(Kind::taskNotFound);
        QTest::newRow("missing project") << qint64(1) << qint64(9) << "" << int(Kind::projectNotFound);
        QTest::newRow("into an archived project") << qint64(1) << qint64(3) << "" << int(Kind::archivedProject);
        QTest::newRow("in an archived project") << qint64(2) << qint64(3) << "T" << int(Kind::archivedProject);
        QTest::newRow("out of an archived project") << qint64(2) << qint64(1) << "T" << int(Kind::archivedProject);
        QTest::newRow("empty title") << qint64(1) << qint64(1) << "\n " << int(Kind::emptyTitle);
    }

    void updateRefusals()
    {
        QFETCH(qint64, taskID);
        QFETCH(qint64, projectID);
        QFETCH(QString, title);
        QFETCH(int, kind);
        WorkspaceSnapshot s;
        s.projects = {project(1), project(3, 0, {}, true)};
        s.tasks = {storedTask(1, 1), storedTask(2, 3)};
        LocalStoreCore& core = openWith(s);
        // Built from scratch with just the id, project and title, so the other fields hold their
        // defaults and the refusal depends on these three values.
        VikunjaTask incoming;
        incoming.id = taskID;
        incoming.projectID = projectID;
        incoming.title = title;
        expectRefusal(
            core, [&] { LocalStoreTasks::updateTask(core, incoming, TaskFieldSet::all(true)); }, Kind(kind));
    }

    // Deleting

    void deleteTakesWhatHangsOnTheTask()
    {
        WorkspaceSnapshot s;
        s.projects = {project(1)};
        s.labels = {VikunjaLabel{1, QStringLiteral("L"), {}}};
        s.tasks = {storedTask(1, 1, 1), storedTask(2, 1, 2, {1}), storedTask(3, 1, 3)};
        s.taskIndexHighWater.insert(QStringLiteral("1"), 4);
        // Three pairs of relations, both directions of each stored. Task 2 is an end of the first
        // two pairs, so deleting it must remove four entries and leave the pair between 1 and 3.
        s.relations = {
            {1, 2, TaskRelationKind::subtask, std::nullopt},  {2, 1, TaskRelationKind::parentTask, std::nullopt},
            {2, 3, TaskRelationKind::related, std::nullopt},  {3, 2, TaskRelationKind::related, std::nullopt},
            {1, 3, TaskRelationKind::blocking, std::nullopt}, {3, 1, TaskRelationKind::blocked, std::nullopt}};
        // The arguments are attachment id and task id: files 1 and 3 belong to task 2, file 2 to
        // task 1. The comments on the next line follow the same pattern.
        s.attachments = {attachment(1, 2), attachment(2, 1), attachment(3, 2)};
        s.comments = {comment(1, 2), comment(2, 3)};
        LocalStoreCore& core = openWith(s);
        core.createAttachmentsFolder();
        for (const qint64 id : {1, 2, 3})
            core.writeAttachmentFile(id, "abc");

        LocalStoreTasks::deleteTask(core, 2);
        const WorkspaceSnapshot onDisk = written();
        QCOMPARE(taskIDsOf(onDisk), (QList<qint64>{1, 3}));
        QCOMPARE(onDisk.relations, (QList<StoredRelation>{{1, 3, TaskRelationKind::blocking, std::nullopt},
                                                          {3, 1, TaskRelationKind::blocked, std::nullopt}}));
        QCOMPARE(onDisk.attachments.size(), 1);
        QCOMPARE(onDisk.attachments[0]->id, 2);
        QCOMPARE(onDisk.comments.size(), 1);
        QCOMPARE(onDisk.comments[0]->id, 2);
        // The label outlives the task, although task 2 was the one task that used it.
        QCOMPARE(onDisk.labels.size(), 1);
        // The counter stays at 4 after the deletion, so the deleted task's number is not given out
        // again.
        QCOMPARE(onDisk.taskIndexHighWater.value(QStringLiteral("1")), 4);
        QVERIFY(!QFile::exists(core.attachmentPath(1)));
        QVERIFY(QFile::exists(core.attachmentPath(2)));
        QVERIFY(!QFile::exists(core.attachmentPath(3)));

        expectRefusal(
            core, [&] { LocalStoreTasks::deleteTask(core, 2); }, Kind::taskNotFound);
    }

    // The files may go only after the workspace without the task has been written. Removing them
    // earlier would leave records that name lost files whenever the write fails.
    void failedDeleteKeepsTheFiles()
    {
        WorkspaceSnapshot s;
        s.projects = {project(1)};
        s.tasks = {storedTask(1, 1)};
        s.attachments = {attachment(1, 1)};
        LocalStoreCore& core = openWith(s);
        core.createAttachmentsFolder();
        core.writeAttachmentFile(1, "abc");
        {
            FileSizeLimit full(0);
            QVERIFY(throwsFileSystemError([&] { LocalStoreTasks::deleteTask(core, 1); }));
        }
        QCOMPARE(readFile(core.attachmentPath(1)), QByteArray("abc"));
        QCOMPARE(taskIDsOf(core.snapshot()), (QList<qint64>{1}));
        QCOMPARE(core.snapshot().attachments.size(), 1);

        // A file that is already gone does not fail the deletion.
        QFile::remove(core.attachmentPath(1));
        LocalStoreTasks::deleteTask(core, 1);
        QVERIFY(written().tasks.isEmpty());
    }

    // A hand-edited file can give two records one attachment id: the file stays while a record names it.
    void deleteKeepsAFileStillNamed()
    {
        WorkspaceSnapshot s;
        s.projects = {project(1)};
        s.tasks = {storedTask(1, 1), storedTask(2, 1)};
        // Both records have attachment id 1, one on task 1 and one on task 2. Deleting task 1
        // removes its own record, but the shared file must remain for task 2.
        s.attachments = {attachment(1, 1), attachment(1, 2)};
        LocalStoreCore& core = openWith(s);
        core.createAttachmentsFolder();
        core.writeAttachmentFile(1, "abc");

        LocalStoreTasks::deleteTask(core, 1);
        QCOMPARE(readFile(core.attachmentPath(1)), QByteArray("abc"));
    }

    // Duplicating

    void duplicateCopiesTheTask()
    {
        WorkspaceSnapshot s;
        s.projects = {project(1, 0, QStringLiteral("HOME")), project(3, 0, {}, true)};
        s.labels = {VikunjaLabel{1, QStringLiteral("beta"), {}}, VikunjaLabel{2, QStringLiteral("Alpha"), {}}};
        StoredTask source = storedTask(5, 1, 4, {1, 2});
        // A reference into the local source, which is copied into the snapshot further down. All
        // edits have to come before that copy; afterwards t serves as the expected values for the
        // comparisons.
        VikunjaTask& t = source.task;
        t.description = QStringLiteral("desc");
        t.done = true;
        t.doneAt = kStart.addSecs(-100);
        t.dueDate = kStart.addSecs(100);
        t.startDate = kStart.addSecs(50);
        t.endDate = kStart.addSecs(150);
        t.reminders = {TaskReminder{Instant(), -600, TaskReminderRelation::dueDate}};
        t.repeatAfter = 3600;
        t.repeatMode = 1;
        t.priority = 3;
        t.hexColor = QStringLiteral("00ff00");
        t.percentDone = 0.25;
        t.isFavorite = true;
        // Names attachment 1, which belongs to the source task. Attachments are not duplicated, so
        // the copy's cover is expected to be 0.
        t.coverImageAttachmentID = 1;
        t.bucketID = 7;
        t.assignees = {VikunjaUser{1, QStringLiteral("A"), QStringLiteral("a")}};
        t.createdBy = VikunjaUser{1, QStringLiteral("A"), QStringLiteral("a")};
        t.created = kStart.addSecs(-1000);
        s.tasks = {source, storedTask(6, 1, 5), storedTask(7, 3, 1)};
        s.relations = {{5, 6, TaskRelationKind::related, std::nullopt},
                       {6, 5, TaskRelationKind::related, std::nullopt}};
        s.attachments = {attachment(1, 5)};
        s.comments = {comment(1, 5)};
        LocalStoreCore& core = openWith(s);
        setNow(kStart.addSecs(5));

        const VikunjaTask copy = LocalStoreTasks::duplicateTask(core, 5);
        // The ids in use are 5, 6 and 7, which makes the next one 8. Project 1 holds the numbers 4
        // and 5, so the copy gets 6; number 1 of task 7 belongs to project 3 and does not count.
        QCOMPARE(copy.id, 8);
        QCOMPARE(copy.index, 6);
        QCOMPARE(copy.identifier, QStringLiteral("HOME-6"));
        QCOMPARE(copy.title, t.title);
        QCOMPARE(copy.description, t.description);
        QVERIFY(copy.done);
        // The done flag is carried over but the time is not, so a copy can be done without a done
        // time.
        QVERIFY(!copy.doneAt);
        QCOMPARE(copy.dueDate, t.dueDate);
        QCOMPARE(copy.startDate, t.startDate);
        QCOMPARE(copy.endDate, t.endDate);
        QCOMPARE(copy.reminders, t.reminders);
        QCOMPARE(copy.repeatAfter, t.repeatAfter);
        QCOMPARE(copy.repeatMode, t.repeatMode);
        QCOMPARE(copy.priority, t.priority);
        QCOMPARE(copy.hexColor, t.hexColor);
        QCOMPARE(copy.percentDone, t.percentDone);
        QVERIFY(copy.isFavorite);
        QCOMPARE(copy.coverImageAttachmentID, 0);
        QCOMPARE(copy.bucketID, 0);
        QVERIFY(copy.assignees.isEmpty());
        QVERIFY(!copy.createdBy);
        // The copy starts its own history: both times are those of the duplication, not the
        // source's creation time.
        QCOMPARE(copy.created, std::optional(kStart.addSecs(5)));
        QCOMPARE(copy.updated, std::optional(kStart.addSecs(5)));
        // Same labels, materialised in title order; nothing else hangs on the copy.
        QCOMPARE(idsOf(copy.labels), (QList<qint64>{2, 1}));
        QVERIFY(copy.attachments.isEmpty());
        QVERIFY(copy.relatedTasks.isEmpty());

        const WorkspaceSnapshot onDisk = written();
        QCOMPARE(taskIDsOf(onDisk), (QList<qint64>{5, 6, 7, 8}));
        // On disk the label ids keep the source's order, 1 then 2. The title order seen above
        // exists only in the returned task.
        QCOMPARE(onDisk.tasks.last()->labelIDs, (QList<qint64>{1, 2}));
        QCOMPARE(onDisk.relations.size(), 2);
        QCOMPARE(onDisk.attachments.size(), 1);
        QCOMPARE(onDisk.comments.size(), 1);

        // A task of an archived project can be duplicated.
        QCOMPARE(LocalStoreTasks::duplicateTask(core, 7).projectID, 3);
    }

    void duplicateRefusals()
    {
        WorkspaceSnapshot s;
        s.projects = {project(1)};
        // Task 1 names project 99, which is not in the workspace. It can still be opened, but
        // duplicating it is refused because of the missing project, not because of the task.
        s.tasks = {storedTask(1, 99)};
        LocalStoreCore& core = openWith(s);
        expectRefusal(
            core, [&] { LocalStoreTasks::duplicateTask(core, 2); }, Kind::taskNotFound);
        expectRefusal(
            core, [&] { LocalStoreTasks::duplicateTask(core, 1); }, Kind::projectNotFound);
    }

    // Labels

    void replacesLabels()
    {
        LocalStoreCore& core = openStandard();
        LocalStoreTasks::createTask(core, QStringLiteral("T"), {}, std::nullopt, 1);
        // With the clock moved, a change to the task's update time would show in the check against
        // kStart below.
        setNow(kStart.addSecs(60));

        // Only the ids of the given labels matter, so their titles can be empty or wrong. Label 9
        // does not exist and is skipped without an error, while the repeated 2 is kept: 2, 9, 1, 2
        // becomes 2, 1, 2.
        const QList<VikunjaLabel> given = {VikunjaLabel{2, {}, {}}, VikunjaLabel{9, QStringLiteral("gone"), {}},
                                           VikunjaLabel{1, {}, {}}, VikunjaLabel{2, {}, {}}};
        const QList<VikunjaLabel> labels = LocalStoreTasks::replaceTaskLabels(core, 1, given);
        // As stored, in the given order, with their stored titles.
        QCOMPARE(idsOf(labels), (QList<qint64>{2, 1, 2}));
        QCOMPARE(labels[0].title, QStringLiteral("Alpha"));
        const WorkspaceSnapshot onDisk = written();
        const StoredTask& stored = *onDisk.tasks[0];
        QCOMPARE(stored.labelIDs, (QList<qint64>{2, 1, 2}));
        // The task record itself is untouched.
        QCOMPARE(stored.task.updated, std::optional(kStart));

        // An empty list takes all labels off the task.
        QVERIFY(LocalStoreTasks::replaceTaskLabels(core, 1, {}).isEmpty());
        QVERIFY(written().tasks[0]->labelIDs.isEmpty());
        expectRefusal(
            core, [&] { LocalStoreTasks::replaceTaskLabels(core, 2, given); }, Kind::taskNotFound);
    }

    void addsAndRemovesOneLabel()
    {
        LocalStoreCore& core = openStandard();
        LocalStoreTasks::createTask(core, QStringLiteral("T"), {}, std::nullopt, 1);

        LocalStoreTasks::addTaskLabel(core, 1, 2);
        LocalStoreTasks::addTaskLabel(core, 1, 1);
        // A new label goes to the end, so the ids stand in the order in which they were added and
        // not sorted.
        QCOMPARE(written().tasks[0]->labelIDs, (QList<qint64>{2, 1}));
        {
            // The limit serves as a detector here: a call that returns normally did not write, and
            // one that throws tried to.
            FileSizeLimit full(0);
            // A label that does not exist: nothing to write, so a full disk does not matter.
            LocalStoreTasks::addTaskLabel(core, 1, 9);
            // A label the task has already: written all the same.
            QVERIFY(throwsFileSystemError([&] { LocalStoreTasks::addTaskLabel(core, 1, 2); }));
            // Removing a label the task does not have is written too.
            QVERIFY(throwsFileSystemError([&] { LocalStoreTasks::removeTaskLabel(core, 1, 9); }));
        }
        QCOMPARE(core.snapshot().tasks[0]->labelIDs, (QList<qint64>{2, 1}));

        // Puts label 1 on the task twice by editing the snapshot directly. Removing it must take
        // out both occurrences and not just the first.
        core.mutatingSnapshot([](WorkspaceSnapshot& w) { w.tasks[0].edit().labelIDs = {1, 2, 1}; });
        LocalStoreTasks::removeTaskLabel(core, 1, 1);
        QCOMPARE(written().tasks[0]->labelIDs, (QList<qint64>{2}));

        expectRefusal(
            core, [&] { LocalStoreTasks::addTaskLabel(core, 2, 9); }, Kind::taskNotFound);
        expectRefusal(
            core, [&] { LocalStoreTasks::removeTaskLabel(core, 2, 1); }, Kind::taskNotFound);
    }

    // Relations

    void addsRelationsInBothDirections()
    {
        WorkspaceSnapshot s;
        s.projects = {project(1)};
        s.tasks = {storedTask(1, 1), storedTask(2, 1), storedTask(3, 1)};
        // Only one direction, as a hand-edited file might hold it.
        s.relations = {{2, 3, TaskRelationKind::subtask, std::nullopt}};
        LocalStoreCore& core = openWith(s);

        // The time is the store's clock at the moment of adding. The opposite direction, 2 follows
        // 1, is stored in the same step.
        const TaskRelation relation = LocalStoreTasks::addTaskRelation(core, 1, 2, TaskRelationKind::precedes);
        QCOMPARE(relation, (TaskRelation{1, 2, TaskRelationKind::precedes, kStart, std::nullopt}));
        setNow(kStart.addSecs(10));
        // Both directions exist already, so nothing is added and their times stay at kStart even
        // though the clock now says +10.
        LocalStoreTasks::addTaskRelation(core, 1, 2, TaskRelationKind::precedes);
        // The direction 2 to 3 is there without a time and is left so. Only the missing inverse, 3
        // to 2 as parentTask, is added, with the time +10.
        LocalStoreTasks::addTaskRelation(core, 2, 3, TaskRelationKind::subtask);
        QCOMPARE(written().relations,
                 (QList<StoredRelation>{{2, 3, TaskRelationKind::subtask, std::nullopt},
                                        {1, 2, TaskRelationKind::precedes, kStart},
                                        {2, 1, TaskRelationKind::follows, kStart},
                                        {3, 2, TaskRelationKind::parentTask, kStart.addSecs(10)}}));

        expectRefusal(
            core, [&] { LocalStoreTasks::addTaskRelation(core, 9, 9, TaskRelationKind::related); }, Kind::selfRelation);
        expectRefusal(
            core, [&] { LocalStoreTasks::addTaskRelation(core, 9, 1, TaskRelationKind::related); }, Kind::taskNotFound);
        expectRefusal(
            core, [&] { LocalStoreTasks::addTaskRelation(core, 1, 9, TaskRelationKind::related); }, Kind::taskNotFound);
    }

    void deletesRelationsInBothDirections()
    {
        WorkspaceSnapshot s;
        s.projects = {project(1)};
        s.tasks = {storedTask(1, 1), storedTask(2, 1)};
        // The relation 77 → 1 names a task that does not exist.
        s.relations = {{77, 1, TaskRelationKind::blocking, std::nullopt},
                       {1, 2, TaskRelationKind::subtask, std::nullopt},
                       {2, 1, TaskRelationKind::parentTask, std::nullopt}};
        LocalStoreCore& core = openWith(s);

        LocalStoreTasks::addTaskRelation(core, 1, 2, TaskRelationKind::related);
        // The relation is deleted from its other end. Adding it made the three stored entries
        // five, and this removes both new ones.
        LocalStoreTasks::deleteTaskRelation(core, 2, 1, TaskRelationKind::related);
        QCOMPARE(written().relations.size(), 3);

        // Only the inverse of (2, 1, subtask) is stored.
        expectRefusal(
            core, [&] { LocalStoreTasks::deleteTaskRelation(core, 2, 1, TaskRelationKind::subtask); },
            Kind::relationNotFound);

        // Neither a missing task nor a missing inverse prevents the deletion: it is enough that
        // the named direction is stored.
        LocalStoreTasks::deleteTaskRelation(core, 77, 1, TaskRelationKind::blocking);
        // Also removes the inverse, 1 to 2 as subtask, which leaves the list empty.
        LocalStoreTasks::deleteTaskRelation(core, 2, 1, TaskRelationKind::parentTask);
        QVERIFY(written().relations.isEmpty());
    }

    // Store state

    void operationsNeedAnOpenStore()
    {
        // The folder is removed and the core is constructed but not opened. The final check makes
        // sure that none of the refused operations creates the folder.
        removeFolder();
        LocalStoreCore core(folder());
        // The arguments would be refused for other reasons in an open store; relating task 0 to
        // itself, for one, would be a selfRelation. The check for an open store must therefore
        // come before any other.
        const QList<std::function<void()>> operations = {
            [&] { LocalStoreTasks::createTask(core, {}, {}, std::nullopt, 0); },
            [&] { LocalStoreTasks::updateTask(core, VikunjaTask(), TaskFieldSet::all(false)); },
            [&] { LocalStoreTasks::deleteTask(core, 0); },
            [&] { LocalStoreTasks::duplicateTask(core, 0); },
            [&] { LocalStoreTasks::replaceTaskLabels(core, 0, {}); },
            [&] { LocalStoreTasks::addTaskLabel(core, 0, 0); },
            [&] { LocalStoreTasks::removeTaskLabel(core, 0, 0); },
            [&] { LocalStoreTasks::addTaskRelation(core, 0, 0, TaskRelationKind::related); },
            [&] { LocalStoreTasks::deleteTaskRelation(core, 0, 0, TaskRelationKind::related); },
        };
        for (const auto& operation : operations)
            QCOMPARE(storeErrorOf(operation), std::optional(Kind::notOpen));
        QVERIFY(!QDir(folder()).exists());
    }

    void failedWritesLeaveTheWorkspace()
    {
        WorkspaceSnapshot s;
        s.projects = {project(1)};
        s.labels = {VikunjaLabel{1, QStringLiteral("L"), {}}};
        s.tasks = {storedTask(1, 1), storedTask(2, 1)};
        s.relations = {{1, 2, TaskRelationKind::related, std::nullopt},
                       {2, 1, TaskRelationKind::related, std::nullopt}};
        LocalStoreCore& core = openWith(s);
        const WorkspaceSnapshot before = core.snapshot();
        // Copied from the stored task so that the title is the one difference, and the update is
        // valid apart from the failing write.
        VikunjaTask edited = before.tasks[0]->task;
        edited.title = QStringLiteral("Edited");

        const QList<std::function<void()>> operations = {
            [&] { LocalStoreTasks::updateTask(core, edited, TaskFieldSet::all(false)); },
            [&] { LocalStoreTasks::duplicateTask(core, 1); },
            [&] {
                LocalStoreTasks::replaceTaskLabels(core, 1, {VikunjaLabel{1, {}, {}}});
            },
            [&] { LocalStoreTasks::addTaskLabel(core, 1, 1); },
            [&] { LocalStoreTasks::addTaskRelation(core, 1, 2, TaskRelationKind::blocking); },
            [&] { LocalStoreTasks::deleteTaskRelation(core, 1, 2, TaskRelationKind::related); },
        };
        // Stays in force to the end of the test, so all the operations in the list meet it.
        // Creating the core and its snapshot had to come first.
        FileSizeLimit full(0);
        for (const auto& operation : operations) {
            QVERIFY(throwsFileSystemError(operation));
            // Checked after each operation, because the next one relies on starting from the same
            // unchanged workspace.
            QVERIFY(core.snapshot() == before);
        }
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc output is included
// below because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestLocalStoreTasks)
#include "tst_localstoretasks.moc"
