/*
 * Runs whole migrations of small workspaces against a FakeBackend and checks what the content
 * stages do with tasks, their labels, relations, attachments and comments. A test usually builds a
 * snapshot, wraps it with migrationOf and runs it, then compares three records: the calls the
 * backend received, the attempt's reports and notes, and the journal on disk. That journal lies in
 * a temporary folder made anew for each test or data row, and it is what links two runs inside one
 * test: the second run resumes from what the first one saved. Between two runs clearCalls empties
 * the list of calls, so server ids from the first run have to be looked up before it.
 */
#include "Backend/APIError.h"
#include "Backend/TransportError.h"
#include "Core/FileSystemError.h"
#include "Migration/WorkspaceMigration.h"
#include "Offline/OfflineStore.h"

#include "FakeBackend.h"
#include "FileSizeLimit.h"
#include "MigrationTesting.h"

#include <QtTest>

#include <memory>

// These types are columns of the data tables below, so they pass through addColumn and QFETCH as
// meta types. The macro specializes a Qt template and has to stand outside any namespace.
Q_DECLARE_METATYPE(FakeBehaviour)
Q_DECLARE_METATYPE(TaskDescriptionFormat)
Q_DECLARE_METATYPE(TaskAttachmentUploadResult)
Q_DECLARE_METATYPE(QList<StoredRelation>)

using namespace MigrationTesting;

namespace {

using Stage = MigrationProgress::Stage;

// The runs, the journals written beforehand and the journals read back all use this one key, so
// that they speak of the same server and account.
const QString kDestination =
    OfflineStore::key(QUrl(QStringLiteral("https://tasks.example.com")), QStringLiteral("alice"));

Project project(qint64 id, const QString& title)
{
    Project p;
    p.id = id;
    p.title = title;
    return p;
}

// The labels go in as local ids beside the task, not as label records inside it. The migration has
// to turn these ids into server labels.
StoredTask storedTask(qint64 id, const QString& title, qint64 projectID, QList<qint64> labelIDs = {})
{
    StoredTask stored;
    stored.task.id = id;
    stored.task.title = title;
    stored.task.projectID = projectID;
    stored.labelIDs = std::move(labelIDs);
    return stored;
}

// Builds one direction only. A link as the workspace stores it takes two records, the second with
// the ids swapped and the opposite kind, such as 10 to 11 blocking and 11 to 10 blocked.
StoredRelation relation(qint64 task, qint64 other, TaskRelationKind kind)
{
    StoredRelation r;
    r.taskID = task;
    r.otherTaskID = other;
    r.kind = kind;
    return r;
}

// The file record takes the attachment's own id. The bytes are not part of it: the migration asks
// for them separately through attachmentData, by attachment id.
TaskAttachment attachment(qint64 id, qint64 taskID, const QString& name, const QString& mime)
{
    TaskAttachment a;
    a.id = id;
    a.taskID = taskID;
    a.file = TaskAttachmentFile{id, name, mime, 3};
    return a;
}

TaskComment comment(qint64 id, qint64 taskID, const QString& text)
{
    TaskComment c;
    c.id = id;
    c.taskID = taskID;
    c.comment = text;
    return c;
}

// Two projects, two labels, three tasks (two with labels), one relation stored both ways, two attachments and two
// comments: 2 + 2 + 3 + 2 + 1 + 2 + 2 = 14 items.
//
//   projects 1-2, labels 3-4, tasks 5-7 (Plan, Build, Ship), labels 8-9 (Plan, Ship), relations 10,
//   attachments 11-12 (notes.txt, photo.png), comments 13-14
WorkspaceSnapshot sample()
{
    WorkspaceSnapshot snapshot;
    snapshot.projects = {project(1, QStringLiteral("Home")), project(2, QStringLiteral("Work"))};
    // One colour is written with a leading # and one without. Both have to reach the server just
    // as stored.
    snapshot.labels = {VikunjaLabel{1, QStringLiteral("Urgent"), QStringLiteral("ff0000")},
                       VikunjaLabel{2, QStringLiteral("Later"), QStringLiteral("#00ff00")}};
    // Each kind of task is here once: two labels, none, and one. Build has none, so the second
    // round of labels counts two items for three tasks.
    snapshot.tasks = {storedTask(10, QStringLiteral("Plan"), 1, {1, 2}), storedTask(11, QStringLiteral("Build"), 2),
                      storedTask(12, QStringLiteral("Ship"), 2, {2})};
    // Both directions of one link. The pair counts as a single item, and the record that stands
    // first decides what is sent and recorded: 10-11-blocking.
    snapshot.relations = {relation(10, 11, TaskRelationKind::blocking), relation(11, 10, TaskRelationKind::blocked)};
    snapshot.attachments = {attachment(5, 10, QStringLiteral("notes.txt"), QStringLiteral("text/plain")),
                            attachment(6, 11, QStringLiteral("photo.png"), QStringLiteral("image/png"))};
    snapshot.comments = {comment(20, 10, QStringLiteral("First & <b>\nsecond")), comment(21, 12, QStringLiteral("ok"))};
    return snapshot;
}

// An item is reported whether it is accepted, refused or passed over, so runs with refusals are
// compared with this same list. Labels appear twice, first the labels themselves and then the
// labels of each task, and finishing repeats the full count.
const QStringList kSampleReports = {"projects 1/14",  "projects 2/14",   "labels 3/14",       "labels 4/14",
                                    "tasks 5/14",     "tasks 6/14",      "tasks 7/14",        "labels 8/14",
                                    "labels 9/14",    "relations 10/14", "attachments 11/14", "attachments 12/14",
                                    "comments 13/14", "comments 14/14",  "finishing 14/14"};

// The content differs for each id, so a test can tell from the uploaded bytes which attachment was
// read.
QByteArray bytesFor(qint64 attachmentID)
{
    return QByteArrayLiteral("bytes of ") + QByteArray::number(attachmentID);
}

// A coroutine, so both parameters are taken by value: the frame then holds its own copies, where a
// reference could outlive what it points to. An id in `missing` fails with a read error that names
// its path, and unreadableFileIsNotedAndDone builds the same error again to compare the note.
QCoro::Task<QByteArray> readBytes(QSet<qint64> missing, qint64 id)
{
    if (missing.contains(id))
        throw FileSystemError(FileSystemError::Operation::read, QStringLiteral("/workspace/attachments/%1").arg(id),
                              QStringLiteral("No such file or directory"));
    co_return bytesFor(id);
}

// Returns a copy, so the ids stay valid after a list of calls made for one expression is gone.
QList<qint64> idsOf(const FakeCall& call)
{
    return call.ids;
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the slot
// of the same name. The helpers stand in a plain private section so that they are not taken for
// tests.
class TestMigrationContent : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void wholeWorkspaceGoesThroughEveryStage();

    // Tasks
    void taskIsCreatedThenUpdated_data();
    void taskIsCreatedThenUpdated();
    void descriptionConversion_data();
    void descriptionConversion();
    void taskWithoutProjectIsNoted();
    void recordedTaskIsOnlyUpdated();
    void taskRefusals_data();
    void taskRefusals();
    void failedSaveAfterTaskCreationEndsTheRun();

    // Labels of each task and relations
    void taskLabelsGoWithServerIDs();
    void relationsArePushedOncePerPair_data();
    void relationsArePushedOncePerPair();
    void relationWaitsForBothTasks();
    void refusedRelationIsNamedAndNotSentAgain();

    // Attachments
    void attachmentIsUploadedAsOneFile();
    void uploadAnswers_data();
    void uploadAnswers();
    void unreadableFileIsNotedAndDone();
    void attachmentsWaitForTheirTaskAndAreNotReadTwice();

    // Comments
    void commentsAreCopiedAsStored();
    void refusedCommentIsNamedByItsTask();
    void commentsWaitForTheirTask();

    // Every content stage alike
    void refusalInEachStage_data();
    void refusalInEachStage();
    void endingFailureInEachStage_data();
    void endingFailureInEachStage();
    void failedSaveInEachStage_data();
    void failedSaveInEachStage();
    void resumedRunWithEverythingRecorded();

private:
    WorkspaceMigration migrationOf(WorkspaceSnapshot snapshot, QSet<qint64> missingFiles = {},
                                   TaskDescriptionFormat format = TaskDescriptionFormat::markdown) const;
    MigrationJournal journalOnDisk() const;
    // The migration with an empty snapshot serves only to reach its save, so that a journal
    // prepared by a test is written by the same code and to the same path as one left by a run.
    void saveJournal(const MigrationJournal& journal) const { migrationOf({}).save(journal); }
    // The server id the backend gave the record created for a title (a task, project or label).
    static qint64 createdID(const FakeBackend& backend, const QString& operation, const QString& title);

    // Set by init before each test. The helpers that need a path dereference it without a check.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The path stays the same within a test, which is what lets a second run find the journal of
    // the first.
    QString journalPath() const { return m_dir->filePath(QStringLiteral("migration.json")); }
};

// Called by Qt Test before each test function and also before each data row. Replacing the pointer
// destroys the previous folder and removes its files, so no row starts with the journal of
// another.
void TestMigrationContent::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Each call gives a new migration over the same journal path and destination. Calling it twice in
// a test therefore stands for two separate attempts, joined only by the file on disk.
WorkspaceMigration TestMigrationContent::migrationOf(WorkspaceSnapshot snapshot, QSet<qint64> missingFiles,
                                                     TaskDescriptionFormat format) const
{
    WorkspaceMigration migration;
    migration.snapshot = std::move(snapshot);
    migration.journalURL = journalPath();
    migration.destination = kDestination;
    migration.targetFormat = format;
    // The set is captured by value because the migration is returned and used after this
    // function's parameters are gone.
    migration.attachmentData = [missingFiles](qint64 id, CancellationToken) { return readBytes(missingFiles, id); };
    return migration;
}

// Reads the file instead of asking a run for its state, so a test sees what a later attempt would
// start from. Called inside onCall, it shows what had been saved by the time a call was made.
MigrationJournal TestMigrationContent::journalOnDisk() const
{
    return MigrationJournal::load(journalPath(), kDestination);
}

// Searches the recorded calls for the first creation with this title that got a result. A refused
// creation has no result and is passed over, so titles have to be unique within an operation, and
// the lookup has to come before clearCalls.
qint64 TestMigrationContent::createdID(const FakeBackend& backend, const QString& operation, const QString& title)
{
    for (const FakeCall& call : backend.callsOf(operation)) {
        // The title sits in a different place for each kind of record: in the draft for projects
        // and labels, in the text for tasks.
        const QString name = call.projectDraft ? call.projectDraft->title
                             : call.labelDraft ? call.labelDraft->title
                                               : call.text;
        if (name == title && call.resultID)
            return *call.resultID;
    }
    // Reached when no such record was created.
    return -1;
}

// The whole run

void TestMigrationContent::wholeWorkspaceGoesThroughEveryStage()
{
    FakeBackend backend;
    const Attempt attempt = runToEnd(migrationOf(sample()), backend);
    QVERIFY(attempt.succeeded());
    QVERIFY(attempt.notes().isEmpty());
    QCOMPARE(*attempt.reports, kSampleReports);
    // 17 calls for 14 items. Each of the three tasks takes a creation and an update, which adds
    // three, while the two stored relation records give one call. The labels of tasks follow only
    // after the last task, and relations, files and comments after those.
    QCOMPARE(backend.operations(),
             (QStringList{"createProject", "createProject", "createLabel", "createLabel", "createTask", "updateTask",
                          "createTask", "updateTask", "createTask", "updateTask", "replaceTaskLabels",
                          "replaceTaskLabels", "addTaskRelation", "uploadTaskAttachments", "uploadTaskAttachments",
                          "createComment", "createComment"}));

    const qint64 plan = createdID(backend, "createTask", "Plan");
    const qint64 build = createdID(backend, "createTask", "Build");
    const qint64 ship = createdID(backend, "createTask", "Ship");
    const MigrationJournal journal = journalOnDisk();
    // Keys are local ids written as text, values are server ids.
    QCOMPARE(journal.taskIDs, (QMap<QString, qint64>{{"10", plan}, {"11", build}, {"12", ship}}));
    // A relation is recorded under its two local ids and its kind, in the direction in which it
    // was sent.
    QCOMPARE(journal.relationsDone, QList<QString>{"10-11-blocking"});
    QCOMPARE(journal.attachmentsDone, (QList<qint64>{5, 6}));
    QCOMPARE(journal.commentsDone, (QList<qint64>{20, 21}));
    QVERIFY(journal.isFinished);

    // Each record went to the server copy of its task.
    QCOMPARE(idsOf(backend.callsOf("addTaskRelation").at(0)), (QList<qint64>{plan, build}));
    QCOMPARE(*backend.callsOf("addTaskRelation").at(0).kind, TaskRelationKind::blocking);
    QCOMPARE(idsOf(backend.callsOf("uploadTaskAttachments").at(1)), QList<qint64>{build});
    QCOMPARE(idsOf(backend.callsOf("createComment").at(1)), QList<qint64>{ship});
    QCOMPARE(backend.callsOf("createComment").at(1).text, QStringLiteral("ok"));
}

// Tasks

void TestMigrationContent::taskIsCreatedThenUpdated_data()
{
    QTest::addColumn<TaskDescriptionFormat>("format");
    QTest::addColumn<QString>("sentInUpdate");

    QTest::newRow("markdown") << TaskDescriptionFormat::markdown << QStringLiteral("Buy milk & <eggs>\nthen go");
    // The stored text is plain text for this target: the ampersand and angle brackets are escaped
    // and the line feed becomes a break tag. The Markdown row expects it unchanged.
    QTest::newRow("html") << TaskDescriptionFormat::html << QStringLiteral("Buy milk &amp; &lt;eggs&gt;<br>then go");
}

// Sets every field and compares the whole task that arrives in the update, so that a field lost or
// altered on the way shows up even if no line here names it.
void TestMigrationContent::taskIsCreatedThenUpdated()
{
    QFETCH(TaskDescriptionFormat, format);
    QFETCH(QString, sentInUpdate);

    // A task with every field set, as the local store hands it out (labels, attachments, related tasks and the
    // identifier rebuilt from the workspace), in a project with a negative id.
    VikunjaTask task;
    task.id = 12;
    task.title = QStringLiteral("Groceries");
    task.description = QStringLiteral("Buy milk & <eggs>\nthen go");
    task.done = true;
    task.doneAt = Instant::fromSecs(1'700'000'000);
    task.dueDate = Instant::fromSecs(1'700'100'000);
    task.reminders = {TaskReminder{Instant::fromSecs(1'700'050'000), 0, TaskReminderRelation::none},
                      TaskReminder{Instant{}, -3600, TaskReminderRelation::dueDate}};
    task.projectID = -3;
    task.repeatAfter = 86400;
    task.repeatMode = 2;
    task.priority = 4;
    task.startDate = Instant::fromSecs(1'699'000'000);
    task.endDate = Instant::fromSecs(1'701'000'000);
    task.assignees = {VikunjaUser{3, QStringLiteral("Bo"), QStringLiteral("bo")}};
    // The assignees, attachments, labels and related tasks inside the task are there to show that
    // the update leaves them out. Attachments, labels and relations have stages of their own that
    // read from the snapshot.
    task.attachments = {attachment(5, 12, QStringLiteral("a.txt"), QStringLiteral("text/plain"))};
    task.labels = {VikunjaLabel{1, QStringLiteral("Urgent"), {}}};
    VikunjaTask other;
    other.id = 13;
    task.relatedTasks = {{QStringLiteral("blocking"), {other}}};
    task.hexColor = QStringLiteral("e8e8e8");
    task.percentDone = 0.5;
    task.identifier = QStringLiteral("#4");
    task.index = 4;
    task.isFavorite = true;
    // Matches the attachment with id 5 above, so the value is valid in the workspace and the
    // update still has to drop it.
    task.coverImageAttachmentID = 5;
    task.bucketID = 9;
    task.created = Instant::fromSecs(1'690'000'000);
    task.updated = Instant::fromSecs(1'695'000'000);

    WorkspaceSnapshot snapshot;
    Project local = project(-3, QStringLiteral("Home"));
    snapshot.projects = {local};
    // No label ids are stored beside the task and the snapshot lists no attachments or relations,
    // so only the project and the task count. That is why the reports below run to 2.
    snapshot.tasks = {StoredTask{task, {}}};

    FakeBackend backend;
    // The task's server id is on disk before its update leaves.
    std::optional<MigrationJournal> journalAtUpdate;
    // The hook reads the file while the update call is being made. Reading it after the run would
    // not tell whether the id was saved before or after that call.
    backend.onCall = [&](const FakeCall& call) {
        if (call.operation == "updateTask")
            journalAtUpdate = journalOnDisk();
    };
    const Attempt attempt = runToEnd(migrationOf(snapshot, {}, format), backend);
    QVERIFY(attempt.succeeded());
    QCOMPARE(*attempt.reports, (QStringList{"projects 1/2", "tasks 2/2", "finishing 2/2"}));

    const qint64 serverProject = createdID(backend, "createProject", "Home");
    // value(0) gives an empty call when nothing was created, so the comparisons below fail instead
    // of reading past the end of the list.
    const FakeCall creation = backend.callsOf("createTask").value(0);
    QCOMPARE(creation.text, task.title);
    QCOMPARE(creation.description, task.description); // as stored: the backend converts a new task's text
    QCOMPARE(creation.dueDate, task.dueDate);
    QCOMPARE(creation.ids, QList<qint64>{serverProject});
    QVERIFY(journalAtUpdate);
    QCOMPARE(journalAtUpdate->taskIDs, (QMap<QString, qint64>{{QStringLiteral("12"), *creation.resultID}}));

    const QList<FakeCall> updates = backend.callsOf("updateTask");
    QCOMPARE(updates.size(), 1);
    QVERIFY(updates.at(0).descriptionChanged);
    // Starts from the local task, so each field not changed below, such as the reminders, the
    // repeat settings, the index and the dates, must arrive as it was.
    VikunjaTask expected = task.withID(*creation.resultID);
    expected.projectID = serverProject;
    expected.description = sentInUpdate;
    expected.labels.clear();
    expected.assignees.clear();
    expected.attachments.clear();
    expected.relatedTasks.clear();
    // Local ids of another record (an attachment, a bucket) mean nothing, or something else, on the server.
    expected.coverImageAttachmentID = 0;
    expected.bucketID = 0;
    QCOMPARE(*updates.at(0).task, expected);
}

void TestMigrationContent::descriptionConversion_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("html");

    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("markup and a line feed")
        << QStringLiteral("a & <b>x</b>\ny") << QStringLiteral("a &amp; &lt;b&gt;x&lt;/b&gt;<br>y");
    // The stored text is taken literally, not as HTML. An entity typed by the user has its
    // ampersand escaped once more, so that it shows as typed.
    QTest::newRow("entity escaped again") << QStringLiteral("&amp; &lt;") << QStringLiteral("&amp;amp; &amp;lt;");
    QTest::newRow("quotes and Markdown untouched")
        << QStringLiteral("\"it's\" **bold**\n\n- item") << QStringLiteral("\"it's\" **bold**<br><br>- item");
    // Only the line feed is replaced. The carriage return stays in front of the break tag.
    QTest::newRow("carriage return kept") << QStringLiteral("a\r\nb") << QStringLiteral("a\r<br>b");
}

// Calls the conversion directly, with no run, journal or backend. Each row is also passed through
// the Markdown target, which has to hand the text back untouched.
void TestMigrationContent::descriptionConversion()
{
    QFETCH(QString, stored);
    QFETCH(QString, html);

    WorkspaceMigration migration;
    migration.targetFormat = TaskDescriptionFormat::html;
    QCOMPARE(migration.convertedDescription(stored), html);
    migration.targetFormat = TaskDescriptionFormat::markdown;
    QCOMPARE(migration.convertedDescription(stored), stored);
}

void TestMigrationContent::taskWithoutProjectIsNoted()
{
    WorkspaceSnapshot snapshot = sample();
    FakeBackend backend;
    // Work is refused, so project 2 has no server id. Build and Ship both belong to it; Plan is in
    // Home and goes through.
    backend.refuseWhen(
        "createProject", [](const FakeCall& c) { return c.projectDraft->title == "Work"; }, 400);
    // Build was created by an earlier attempt, and its project was lost since: the project test comes first.
    MigrationJournal journal = MigrationJournal::fresh(kDestination);
    journal.taskIDs.insert(QStringLiteral("11"), 4711);
    saveJournal(journal);

    const Attempt attempt = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(attempt.succeeded());
    QCOMPARE(attempt.notes(), (QStringList{"Work: Refused with status 400.", "Build: its project could not be created",
                                           "Ship: its project could not be created"}));
    // The one creation and the one update are both for Plan. Build is not even updated, although
    // the journal holds a server id for it.
    QCOMPARE(backend.callsOf("createTask").size(), 1);
    QCOMPARE(backend.callsOf("updateTask").size(), 1);
    QCOMPARE(attempt.reportsOf(Stage::tasks), (QStringList{"tasks 5/14", "tasks 6/14", "tasks 7/14"}));
    // Build stays recorded, so its relation, attachment and comment still reach its earlier server copy.
    QCOMPARE(journalOnDisk().taskIDs.value(QStringLiteral("11")), 4711);
    QVERIFY(!journalOnDisk().taskIDs.contains(QStringLiteral("12")));
    // The second id of the call is the other end of the link, so the relation from Plan reached
    // Build under its recorded id.
    QCOMPARE(idsOf(backend.callsOf("addTaskRelation").value(0)).value(1), 4711);
}

void TestMigrationContent::recordedTaskIsOnlyUpdated()
{
    MigrationJournal journal = MigrationJournal::fresh(kDestination);
    // The projects are recorded as well, so no project is created and the run's first call is the
    // update of Plan.
    journal.projectIDs = {{QStringLiteral("1"), 101}, {QStringLiteral("2"), 102}};
    journal.taskIDs = {{QStringLiteral("10"), 910}, {QStringLiteral("11"), 911}};
    saveJournal(journal);

    WorkspaceSnapshot snapshot;
    snapshot.projects = sample().projects;
    snapshot.tasks = sample().tasks;
    // Labels on the tasks would add a further stage of calls. Without them the list of operations
    // below holds tasks only.
    for (SharedRecord<StoredTask>& task : snapshot.tasks)
        task.edit().labelIDs.clear();
    FakeBackend backend;
    // No journal write between the updates of recorded tasks: the file is the same when the second leaves.
    QByteArray fileAtSecondUpdate;
    // Compares raw bytes, not loaded journals, so a rewrite of the file that changes any byte
    // would show. The second update is the one for server id 911, which is Build. A failing
    // QVERIFY in here leaves only the lambda, but the test is still marked as failed.
    backend.onCall = [&](const FakeCall& call) {
        if (call.operation == "updateTask" && call.ids == QList<qint64>{911}) {
            QFile file(journalPath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            fileAtSecondUpdate = file.readAll();
        }
    };
    // Has to be read before the run starts, since the run goes on to change the file when it
    // creates Ship.
    QFile before(journalPath());
    QVERIFY(before.open(QIODevice::ReadOnly));
    const QByteArray bytesBefore = before.readAll();
    before.close();

    const Attempt attempt = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(attempt.succeeded());
    // Plan and Build have entries and get one update each. Ship has none, so it is created first
    // and then updated like the others.
    QCOMPARE(backend.operations(), (QStringList{"updateTask", "updateTask", "createTask", "updateTask"}));
    QCOMPARE(idsOf(backend.callsOf("updateTask").at(0)), QList<qint64>{910});
    QCOMPARE(backend.callsOf("updateTask").at(0).task->projectID, 101);
    QCOMPARE(fileAtSecondUpdate, bytesBefore);
    QCOMPARE(journalOnDisk().taskIDs.size(), 3);
}

void TestMigrationContent::taskRefusals_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<qint64>("status");

    for (const char* operation : {"createTask", "updateTask"}) {
        // The loop variable is a qint64 so that the value streamed into the row has exactly the
        // type declared for the column. Qt Test does not convert an int.
        for (const qint64 status : {400, 404, 500}) {
            QTest::addRow("%s %lld", operation, qlonglong(status)) << QString::fromLatin1(operation) << status;
        }
    }
}

// The same refusal has different effects depending on the call it meets. If the creation is
// refused, Build has no server id and later stages skip what hangs on it. If the update is
// refused, Build is already on the server and recorded, so its relation and file go through.
void TestMigrationContent::taskRefusals()
{
    QFETCH(QString, operation);
    QFETCH(qint64, status);

    // Build is refused; the other tasks go on.
    FakeBackend backend;
    // The script answers calls to this operation in order. Tasks go Plan, Build, Ship, so the
    // second answer falls on Build for either operation.
    backend.script(operation, {FakeBehaviour::succeed(), FakeBehaviour::refuse(status)});
    const Attempt first = runToEnd(migrationOf(sample()), backend);
    QVERIFY(first.succeeded());
    QCOMPARE(first.notes(), QStringList{QStringLiteral("Build: Refused with status %1.").arg(status)});
    QCOMPARE(*first.reports, kSampleReports);
    // Tells whether Build exists on the server after the first run, and the counts that follow all
    // derive from it. For example, photo.png belongs to Build, so there are two uploads if it was
    // created and one if it was not.
    const bool created = operation == "updateTask";
    QCOMPARE(journalOnDisk().taskIDs.contains(QStringLiteral("11")), created);
    // Later stages treat a task with an entry as migrated, and pass over one without silently.
    QCOMPARE(backend.callsOf("addTaskRelation").size(), created ? 1 : 0);
    QCOMPARE(backend.callsOf("uploadTaskAttachments").size(), created ? 2 : 1);
    QCOMPARE(journalOnDisk().relationsDone.size(), created ? 1 : 0);
    QCOMPARE(backend.tasks.size(), created ? 3 : 2);

    // The next attempt creates only what is missing, and updates every task again.
    backend.clearCalls();
    const Attempt second = runToEnd(migrationOf(sample()), backend);
    QVERIFY(second.succeeded());
    QVERIFY(second.notes().isEmpty());
    QStringList createdTitles;
    for (const FakeCall& call : backend.callsOf("createTask"))
        createdTitles.append(call.text);
    QCOMPARE(createdTitles, created ? QStringList{} : QStringList{"Build"});
    // Three in both cases: tasks with an entry are updated again, and a task created in this run
    // is updated right after its creation.
    QCOMPARE(backend.callsOf("updateTask").size(), 3);
    QCOMPARE(backend.tasks.size(), 3);
    QCOMPARE(backend.relations.size(), 1);
    QCOMPARE(backend.attachments.size(), 2);
}

void TestMigrationContent::failedSaveAfterTaskCreationEndsTheRun()
{
    FakeBackend backend;
    // The disk is full from the creation of Build until the next call. Going on would create tasks that the
    // journal might not record, which a later attempt would create again.
    std::optional<FileSizeLimit> fullDisk;
    // The limit holds for as long as this object exists. The hook sets it before the creation of
    // Build returns, so the journal save that follows is the first write to meet it.
    backend.onCall = [&](const FakeCall& call) {
        if (call.operation == "createTask" && call.text == "Build")
            fullDisk.emplace(16);
        else
            fullDisk.reset();
    };
    const Attempt attempt = runToEnd(migrationOf(sample()), backend);
    // The run ends at Build, so no later call reaches the branch that lifts the limit. It must be
    // gone before the test goes on.
    fullDisk.reset();

    QVERIFY(attempt.outcome->errorAs<FileSystemError>());
    // No update follows the creation: the run stops at the failed save, before anything else is
    // sent.
    QCOMPARE(backend.calls().last().operation, QStringLiteral("createTask"));
    QCOMPARE(backend.calls().last().text, QStringLiteral("Build"));
    QVERIFY(!journalOnDisk().taskIDs.contains(QStringLiteral("11")));
}

// Labels of each task and relations

void TestMigrationContent::taskLabelsGoWithServerIDs()
{
    WorkspaceSnapshot snapshot;
    snapshot.projects = {project(1, QStringLiteral("Home"))};
    snapshot.labels = {VikunjaLabel{1, QStringLiteral("Urgent"), QStringLiteral("ff0000")},
                       VikunjaLabel{2, QStringLiteral("Later"), QStringLiteral("#00ff00")},
                       VikunjaLabel{3, QStringLiteral("Refused"), {}}};
    snapshot.tasks = {
        // 99 is no label of the workspace, 3 is refused by the server; 2 stands twice.
        storedTask(1, QStringLiteral("Mixed"), 1, {2, 99, 1, 3, 2}),
        storedTask(2, QStringLiteral("Plain"), 1),
        storedTask(3, QStringLiteral("Only refused"), 1, {3}),
        storedTask(4, QStringLiteral("Refused task"), 1, {1}),
    };
    FakeBackend backend;
    backend.refuseWhen(
        "createLabel", [](const FakeCall& c) { return c.labelDraft->title == "Refused"; }, 400);
    backend.refuseWhen(
        "createTask", [](const FakeCall& c) { return c.text == "Refused task"; }, 400);

    const Attempt attempt = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(attempt.succeeded());
    // Only the two refused creations are noted. The ids 99 and 3 dropped from the labels of a task
    // leave no note.
    QCOMPARE(attempt.notes(),
             (QStringList{"Refused: Refused with status 400.", "Refused task: Refused with status 400."}));
    // One report per task with labels, under labels, after the tasks; Plain is no item.
    QCOMPARE(attempt.reportsOf(Stage::labels),
             (QStringList{"labels 2/11", "labels 3/11", "labels 4/11", "labels 9/11", "labels 10/11", "labels 11/11"}));
    // The total is 1 project, 3 labels, 4 tasks and 3 tasks with labels, which makes 11. The
    // reports count from index 0, so the last task stands at 7 and the first labelled task at 8.
    QCOMPARE(attempt.reports->at(8), QStringLiteral("labels 9/11"));
    QCOMPARE(attempt.reports->at(7), QStringLiteral("tasks 8/11"));

    const QList<FakeCall> replacements = backend.callsOf("replaceTaskLabels");
    // One call for three reported items. Only refused has no label left to send, and Refused task
    // has no server copy to send labels to.
    QCOMPARE(replacements.size(), 1);
    QCOMPARE(replacements.at(0).ids, QList<qint64>{createdID(backend, "createTask", "Mixed")});
    const qint64 urgent = createdID(backend, "createLabel", "Urgent");
    const qint64 later = createdID(backend, "createLabel", "Later");
    // The stored order 2, 99, 1, 3, 2 loses 99 and 3 and keeps the rest as it was, the repeated
    // label included: Later, Urgent, Later.
    QCOMPARE(replacements.at(0).labels,
             (QList<VikunjaLabel>{VikunjaLabel{later, QStringLiteral("Later"), QStringLiteral("#00ff00")},
                                  VikunjaLabel{urgent, QStringLiteral("Urgent"), QStringLiteral("ff0000")},
                                  VikunjaLabel{later, QStringLiteral("Later"), QStringLiteral("#00ff00")}}));

    // Nothing is recorded for the labels of a task: the next attempt sends them again.
    backend.clearCalls();
    const Attempt again = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(again.succeeded());
    QCOMPARE(backend.callsOf("replaceTaskLabels").size(), 1);
}

// The opposite record of a link already handled is passed over, so the order in which the two are
// stored decides which direction is sent.
void TestMigrationContent::relationsArePushedOncePerPair_data()
{
    using K = TaskRelationKind;
    QTest::addColumn<QList<StoredRelation>>("stored");
    QTest::addColumn<QStringList>("sent"); // local ids and the kind of each call
    QTest::addColumn<QStringList>("recorded");

    QTest::newRow("subtask first") << QList<StoredRelation>{relation(3, 7, K::subtask), relation(7, 3, K::parentTask)}
                                   << QStringList{"3-7-subtask"} << QStringList{"3-7-subtask"};
    QTest::newRow("parent task first") << QList<StoredRelation>{relation(7, 3, K::parentTask),
                                                                relation(3, 7, K::subtask)}
                                       << QStringList{"7-3-parenttask"} << QStringList{"7-3-parenttask"};
    // This kind is its own opposite, so the second record is recognised by its swapped ids alone.
    QTest::newRow("related both ways") << QList<StoredRelation>{relation(5, 9, K::related), relation(9, 5, K::related)}
                                       << QStringList{"5-9-related"} << QStringList{"5-9-related"};
    // Four records, two calls. A blocking link does not stand for a related one between the same
    // tasks, and each pair keeps the direction of its own first record, so one goes out as 3-5 and
    // the other as 5-3.
    QTest::newRow("two kinds between the same tasks")
        << QList<StoredRelation>{relation(3, 5, K::blocking), relation(5, 3, K::blocked), relation(5, 3, K::related),
                                 relation(3, 5, K::related)}
        << QStringList{"3-5-blocking", "5-3-related"} << QStringList{"3-5-blocking", "5-3-related"};
}

void TestMigrationContent::relationsArePushedOncePerPair()
{
    QFETCH(QList<StoredRelation>, stored);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, recorded);

    WorkspaceSnapshot snapshot;
    snapshot.projects = {project(1, QStringLiteral("Home"))};
    for (const qint64 id : {3, 5, 7, 9})
        snapshot.tasks.append(storedTask(id, QStringLiteral("T%1").arg(id), 1));
    snapshot.relations = stored;
    FakeBackend backend;
    const Attempt attempt = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(attempt.succeeded());

    // Maps server ids back to local ones, so that calls can be written in the form of the
    // journal's keys and compared with the table. It has to be filled before clearCalls, which
    // drops the creations it is read from.
    QMap<qint64, qint64> localOf;
    for (const qint64 id : {3, 5, 7, 9})
        localOf.insert(createdID(backend, "createTask", QStringLiteral("T%1").arg(id)), id);
    QStringList calls;
    for (const FakeCall& call : backend.callsOf("addTaskRelation"))
        calls.append(QStringLiteral("%1-%2-%3")
                         .arg(localOf.value(call.ids.at(0)))
                         .arg(localOf.value(call.ids.at(1)))
                         .arg(TaskRelationKindWire::rawValue(*call.kind)));
    QCOMPARE(calls, sent);
    QCOMPARE(journalOnDisk().relationsDone, recorded);
    // One report for each pair, not for each stored record.
    QCOMPARE(attempt.reportsOf(Stage::relations).size(), sent.size());

    backend.clearCalls();
    QVERIFY(runToEnd(migrationOf(snapshot), backend).succeeded());
    QVERIFY(backend.callsOf("addTaskRelation").isEmpty());
}

void TestMigrationContent::relationWaitsForBothTasks()
{
    FakeBackend backend;
    backend.script("createTask", {FakeBehaviour::succeed(), FakeBehaviour::refuse(400)}); // Build
    const Attempt first = runToEnd(migrationOf(sample()), backend);
    QVERIFY(first.succeeded());
    QCOMPARE(first.notes(), QStringList{"Build: Refused with status 400."});
    QVERIFY(backend.callsOf("addTaskRelation").isEmpty());
    // The relation is reported although it could not be sent, which keeps the count going to 14.
    // It is left out of the journal, and that is what makes the next attempt take it up again.
    QCOMPARE(first.reportsOf(Stage::relations), QStringList{"relations 10/14"});
    QVERIFY(journalOnDisk().relationsDone.isEmpty());

    backend.clearCalls();
    // The scripted refusal is used up, so Build is now created and the relation has both its ends.
    const Attempt second = runToEnd(migrationOf(sample()), backend);
    QVERIFY(second.succeeded());
    QCOMPARE(backend.callsOf("addTaskRelation").size(), 1);
    QCOMPARE(journalOnDisk().relationsDone, QList<QString>{"10-11-blocking"});
}

void TestMigrationContent::refusedRelationIsNamedAndNotSentAgain()
{
    // Task 99 is on the server from an earlier attempt but no longer in the workspace.
    WorkspaceSnapshot snapshot;
    snapshot.projects = {project(1, QStringLiteral("Home"))};
    snapshot.tasks = {storedTask(1, QStringLiteral("Plan"), 1)};
    snapshot.relations = {relation(1, 99, TaskRelationKind::precedes)};
    MigrationJournal journal = MigrationJournal::fresh(kDestination);
    // This entry alone makes the relation sendable: both ends then have a server id, although the
    // snapshot has no task 99.
    journal.taskIDs.insert(QStringLiteral("99"), 4099);
    saveJournal(journal);

    FakeBackend backend;
    backend.script("addTaskRelation", {FakeBehaviour::refuse(400)});
    const Attempt first = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(first.succeeded());
    // The task that is gone from the workspace is noted first. Since there is no title to show for
    // it, the link names that end with a dash.
    QCOMPARE(first.notes(), (QStringList{"Still on the server, not in this workspace: 1 task migrated in an earlier "
                                         "attempt. Remove them by hand if that was intentional.",
                                         "Link from “Plan” to “—”: Refused with status 400."}));
    // A refused relation is recorded like an accepted one, which is why the second run below does
    // not send it.
    QCOMPARE(journalOnDisk().relationsDone, QList<QString>{"1-99-precedes"});

    backend.clearCalls();
    QVERIFY(runToEnd(migrationOf(snapshot), backend).succeeded());
    QVERIFY(backend.callsOf("addTaskRelation").isEmpty());
    QCOMPARE(journalOnDisk().relationsDone, QList<QString>{"1-99-precedes"});
}

// Attachments

void TestMigrationContent::attachmentIsUploadedAsOneFile()
{
    FakeBackend backend;
    const Attempt attempt = runToEnd(migrationOf(sample()), backend);
    QVERIFY(attempt.succeeded());
    const QList<FakeCall> uploads = backend.callsOf("uploadTaskAttachments");
    QCOMPARE(uploads.size(), 2);
    // Each file goes in a call of its own, to the server copy of its task, so an answer always
    // concerns one file.
    QCOMPARE(uploads.at(0).ids, QList<qint64>{createdID(backend, "createTask", "Plan")});
    QCOMPARE(uploads.at(0).files, (QList<TaskUploadFile>{TaskUploadFile{QStringLiteral("notes.txt"),
                                                                        QStringLiteral("text/plain"), bytesFor(5)}}));
    QCOMPARE(uploads.at(1).files.value(0).mimeType, QStringLiteral("image/png"));
    QCOMPARE(uploads.at(1).files.value(0).data, bytesFor(6));
}

void TestMigrationContent::uploadAnswers_data()
{
    QTest::addColumn<TaskAttachmentUploadResult>("answer");
    QTest::addColumn<QStringList>("notes");

    TaskAttachment stored = attachment(900, 1, QStringLiteral("notes.txt"), QStringLiteral("text/plain"));
    // An error without a code. An empty message stands for an instance that reports an error
    // without giving a reason.
    auto error = [](const QString& message) { return TaskAttachmentUploadError{std::nullopt, message}; };

    QTest::newRow("taken") << TaskAttachmentUploadResult{{stored}, {}} << QStringList{};
    // Neither a stored file nor an error came back. That counts as a rejection and gets a general
    // reason.
    QTest::newRow("nothing taken, no reason")
        << TaskAttachmentUploadResult{} << QStringList{"notes.txt: the instance rejected this file"};
    // Empty messages are dropped. When none is left the general reason is used, as if no error had
    // been given.
    QTest::newRow("empty messages only") << TaskAttachmentUploadResult{{}, {error({}), error({})}}
                                         << QStringList{"notes.txt: the instance rejected this file"};
    QTest::newRow("one message and an empty one")
        << TaskAttachmentUploadResult{{}, {error("File too large"), error({})}}
        << QStringList{"notes.txt: File too large"};
    QTest::newRow("two messages") << TaskAttachmentUploadResult{{}, {error("Too large"), error("Bad type")}}
                                  << QStringList{"notes.txt: Too large; Bad type"};
    // An error is noted even when the same answer says that the file was stored.
    QTest::newRow("taken and refused at once")
        << TaskAttachmentUploadResult{{stored}, {error("Partly")}} << QStringList{"notes.txt: Partly"};
}

void TestMigrationContent::uploadAnswers()
{
    QFETCH(TaskAttachmentUploadResult, answer);
    QFETCH(QStringList, notes);

    WorkspaceSnapshot snapshot = sample();
    // Leaves notes.txt as the only attachment. The same answer is given to every upload, so a
    // second file would add a second note.
    snapshot.attachments.removeLast();
    FakeBackend backend;
    backend.uploadAnswer = [answer](const FakeCall&) { return answer; };
    const Attempt first = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(first.succeeded());
    QCOMPARE(first.notes(), notes);
    // Taken or not, the file is done: no later attempt sends it again.
    QCOMPARE(journalOnDisk().attachmentsDone, QList<qint64>{5});
    backend.clearCalls();
    QVERIFY(runToEnd(migrationOf(snapshot), backend).succeeded());
    QVERIFY(backend.callsOf("uploadTaskAttachments").isEmpty());
}

void TestMigrationContent::unreadableFileIsNotedAndDone()
{
    FakeBackend backend;
    const Attempt attempt = runToEnd(migrationOf(sample(), {5}), backend);
    QVERIFY(attempt.succeeded());
    // Built from the same operation, path and reason as the error thrown by readBytes, so the
    // whole message is compared without spelling out its format here. The two have to be changed
    // together.
    const QString readError =
        FileSystemError(FileSystemError::Operation::read, QStringLiteral("/workspace/attachments/5"),
                        QStringLiteral("No such file or directory"))
            .message();
    QCOMPARE(attempt.notes(), QStringList{QStringLiteral("notes.txt: ") + readError});
    // Only photo.png is sent. The unreadable file gets its note and its journal entry without a
    // call to the backend.
    QCOMPARE(backend.callsOf("uploadTaskAttachments").size(), 1);
    QCOMPARE(journalOnDisk().attachmentsDone, (QList<qint64>{5, 6}));
    QCOMPARE(attempt.reportsOf(Stage::attachments), (QStringList{"attachments 11/14", "attachments 12/14"}));
}

void TestMigrationContent::attachmentsWaitForTheirTaskAndAreNotReadTwice()
{
    WorkspaceSnapshot snapshot = sample();
    FakeBackend backend;
    // Captured by reference in the condition below, so that changing it between the attempts
    // changes the server's answer.
    bool serverRefusesBuild = true;
    backend.refuseWhen(
        "createTask", [&](const FakeCall& c) { return serverRefusesBuild && c.text == "Build"; }, 400);
    QList<qint64> reads;
    WorkspaceMigration migration = migrationOf(snapshot);
    // Replaces the reader from migrationOf with one that also notes which ids were asked for. It
    // holds a reference to `reads`, which therefore has to outlive the migration.
    migration.attachmentData = [&reads](qint64 id, CancellationToken) {
        reads.append(id);
        return readBytes({}, id);
    };

    const Attempt first = runToEnd(migration, backend);
    QVERIFY(first.succeeded());
    // The file of Build is not even read while its task has no server copy, yet both attachments
    // are reported.
    QCOMPARE(reads, QList<qint64>{5});
    QCOMPARE(journalOnDisk().attachmentsDone, QList<qint64>{5});
    QCOMPARE(first.reportsOf(Stage::attachments).size(), 2);
    QCOMPARE(first.notes(), QStringList{"Build: Refused with status 400."});

    // Once Build is on the server its file follows; notes.txt is neither read nor sent again.
    serverRefusesBuild = false;
    backend.clearCalls();
    reads.clear();
    const Attempt second = runToEnd(migration, backend);
    QVERIFY(second.succeeded());
    QVERIFY(second.notes().isEmpty());
    QCOMPARE(reads, QList<qint64>{6});
    QCOMPARE(backend.callsOf("uploadTaskAttachments").value(0).ids,
             QList<qint64>{createdID(backend, "createTask", "Build")});
    QCOMPARE(journalOnDisk().attachmentsDone, (QList<qint64>{5, 6}));
}

// Comments

void TestMigrationContent::commentsAreCopiedAsStored()
{
    FakeBackend backend;
    // The HTML target is chosen on purpose: a task description with this text would be escaped and
    // given a break tag, so the comparison below shows that comments do not take that path.
    const Attempt attempt = runToEnd(migrationOf(sample(), {}, TaskDescriptionFormat::html), backend);
    QVERIFY(attempt.succeeded());
    const QList<FakeCall> creations = backend.callsOf("createComment");
    QCOMPARE(creations.size(), 2);
    // Not converted: the backend prepares a comment for its server itself.
    QCOMPARE(creations.at(0).text, QStringLiteral("First & <b>\nsecond"));
    QCOMPARE(creations.at(0).ids, QList<qint64>{createdID(backend, "createTask", "Plan")});
    QCOMPARE(attempt.reportsOf(Stage::comments), (QStringList{"comments 13/14", "comments 14/14"}));
}

void TestMigrationContent::refusedCommentIsNamedByItsTask()
{
    WorkspaceSnapshot snapshot = sample();
    // A comment of a task that is no longer in the workspace but is on the server from an earlier attempt.
    snapshot.comments.append(comment(22, 99, QStringLiteral("orphan")));
    MigrationJournal journal = MigrationJournal::fresh(kDestination);
    journal.taskIDs.insert(QStringLiteral("99"), 4099);
    saveJournal(journal);

    FakeBackend backend;
    // The answers follow the order of the comments: 20 is refused, 21 accepted and 22 refused. A
    // 403 is a refusal of one item here and the run goes on, whereas a 401 ends it in
    // endingFailureInEachStage.
    backend.script("createComment", {FakeBehaviour::refuse(400), FakeBehaviour::succeed(), FakeBehaviour::refuse(403)});
    const Attempt attempt = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(attempt.succeeded());
    QCOMPARE(attempt.notes(),
             (QStringList{"Still on the server, not in this workspace: 1 task migrated in an earlier attempt. Remove "
                          "them by hand if that was intentional.",
                          "Comment on “Plan”: Refused with status 400.", "Comment on “—”: Refused with status 403."}));
    // The two refused comments are recorded along with the accepted one, so a later attempt would
    // not send them again.
    QCOMPARE(journalOnDisk().commentsDone, (QList<qint64>{20, 21, 22}));
}

void TestMigrationContent::commentsWaitForTheirTask()
{
    FakeBackend backend;
    bool serverRefusesShip = true;
    backend.refuseWhen(
        "createTask", [&](const FakeCall& c) { return serverRefusesShip && c.text == "Ship"; }, 400);
    const Attempt first = runToEnd(migrationOf(sample()), backend);
    QVERIFY(first.succeeded());
    QCOMPARE(first.notes(), QStringList{"Ship: Refused with status 400."});
    QCOMPARE(backend.callsOf("createComment").size(), 1);
    QCOMPARE(first.reportsOf(Stage::comments), (QStringList{"comments 13/14", "comments 14/14"}));
    // Comment 21 is reported but not recorded, since nothing was sent for it. The second attempt
    // finds Ship created and sends just this one.
    QCOMPARE(journalOnDisk().commentsDone, QList<qint64>{20});

    serverRefusesShip = false;
    backend.clearCalls();
    const Attempt second = runToEnd(migrationOf(sample()), backend);
    QVERIFY(second.succeeded());
    QVERIFY(second.notes().isEmpty());
    QCOMPARE(backend.callsOf("createComment").size(), 1);
    QCOMPARE(backend.callsOf("createComment").at(0).ids, QList<qint64>{createdID(backend, "createTask", "Ship")});
    QCOMPARE(journalOnDisk().commentsDone, (QList<qint64>{20, 21}));
}

// Every content stage alike

void TestMigrationContent::refusalInEachStage_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<qint64>("status");
    QTest::addColumn<QString>("note");
    QTest::addColumn<bool>("triedAgain");

    struct Row
    {
        const char* operation;
        const char* item;
        // True only for the labels of a task, for which the journal has no entry that could hold
        // them back.
        bool triedAgain;
    };
    const Row rows[] = {{"replaceTaskLabels", "Plan", true},
                        {"addTaskRelation", "Link from “Plan” to “Build”", false},
                        {"uploadTaskAttachments", "notes.txt", false},
                        {"createComment", "Comment on “Plan”", false}};
    for (const Row& row : rows) {
        // These three statuses concern a single item: it is noted and the run goes on. The ones
        // that end a run, 401 and 502, are tested in endingFailureInEachStage.
        for (const qint64 status : {400, 404, 500}) {
            // The item names hold curly quotes and have to be read as UTF-8. The operation names
            // are plain ASCII.
            QTest::addRow("%s %lld", row.operation, qlonglong(status))
                << QString::fromLatin1(row.operation) << status
                << QStringLiteral("%1: Refused with status %2.").arg(QString::fromUtf8(row.item)).arg(status)
                << row.triedAgain;
        }
    }
}

void TestMigrationContent::refusalInEachStage()
{
    QFETCH(QString, operation);
    QFETCH(qint64, status);
    QFETCH(QString, note);
    QFETCH(bool, triedAgain);

    FakeBackend backend;
    // Only the first call of the operation is refused, which is why the note names the first item
    // of its stage.
    backend.script(operation, {FakeBehaviour::refuse(status)});
    const Attempt first = runToEnd(migrationOf(sample()), backend);
    QVERIFY(first.succeeded());
    QCOMPARE(first.notes(), QStringList{note});
    QCOMPARE(*first.reports, kSampleReports);
    // Counted before clearCalls. For the labels this is 2, Plan and Ship, and the second attempt
    // has to send both again.
    const qsizetype callsBefore = backend.callsOf(operation).size();

    backend.clearCalls();
    const Attempt second = runToEnd(migrationOf(sample()), backend);
    QVERIFY(second.succeeded());
    QVERIFY(second.notes().isEmpty());
    // The labels of a task are sent on every attempt; a refused relation, file or comment counts as done.
    QCOMPARE(backend.callsOf(operation).size(), triedAgain ? callsBefore : qsizetype(0));
}

void TestMigrationContent::endingFailureInEachStage_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<FakeBehaviour>("failure");
    QTest::addColumn<QString>("lastReport");

    struct Row
    {
        const char* operation;
        const char* report;
    };
    // Each report is that of the first item of the stage, since the first call is the one that
    // fails. The item has therefore been reported before its call is made. Creation and update
    // share 5/14 because both belong to Plan.
    const Row rows[] = {{"createTask", "tasks 5/14"},
                        {"updateTask", "tasks 5/14"},
                        {"replaceTaskLabels", "labels 8/14"},
                        {"addTaskRelation", "relations 10/14"},
                        {"uploadTaskAttachments", "attachments 11/14"},
                        {"createComment", "comments 13/14"}};
    for (const Row& row : rows) {
        const QString operation = QString::fromLatin1(row.operation);
        const QString report = QString::fromLatin1(row.report);
        QTest::addRow("%s 401", row.operation) << operation << FakeBehaviour::refuse(401) << report;
        QTest::addRow("%s 502", row.operation) << operation << FakeBehaviour::refuse(502) << report;
        QTest::addRow("%s transport", row.operation)
            << operation << FakeBehaviour::transport(TransportError::Condition::networkConnectionLost) << report;
        // Two ways of being cancelled: here the call itself answers that it was cancelled, while
        // in the next row it stays open until the test cancels the token.
        QTest::addRow("%s cancelled in the call", row.operation) << operation << FakeBehaviour::cancelled() << report;
        QTest::addRow("%s cancelled while in flight", row.operation) << operation << FakeBehaviour::hold() << report;
    }
}

void TestMigrationContent::endingFailureInEachStage()
{
    QFETCH(QString, operation);
    QFETCH(FakeBehaviour, failure);
    QFETCH(QString, lastReport);

    FakeBackend backend;
    backend.script(operation, {failure});
    CancellationSource source;
    // Started without waiting for the end, because a held call does not finish until the test
    // cancels it.
    const Attempt first = start(migrationOf(sample()), backend, source.token());
    if (failure.kind == FakeBehaviour::Kind::hold) {
        // Waits until the call is really in flight. Cancelling sooner could end the run at an
        // earlier step, and the last report would not match.
        QTRY_COMPARE(backend.heldCount(), 1);
        QVERIFY(!first.finished());
        source.cancel();
    }
    QVERIFY(waitUntilFinished(first.outcome));
    QVERIFY(first.outcome->failed());
    QCOMPARE(first.reports->last(), lastReport);
    const MigrationJournal interrupted = journalOnDisk();
    QVERIFY(!interrupted.isFinished);
    // Nothing is recorded for the item that ended the run.
    if (operation == "createTask")
        QVERIFY(!interrupted.taskIDs.contains(QStringLiteral("10")));
    // The creation was saved before the update left, so the task keeps its entry and the next
    // attempt does not create it again.
    if (operation == "updateTask")
        QVERIFY(interrupted.taskIDs.contains(QStringLiteral("10")));
    if (operation == "addTaskRelation")
        QVERIFY(interrupted.relationsDone.isEmpty());
    if (operation == "uploadTaskAttachments")
        QVERIFY(interrupted.attachmentsDone.isEmpty());
    QVERIFY(interrupted.commentsDone.isEmpty());

    // The next attempt goes on from the journal and creates nothing twice.
    const Attempt second = runToEnd(migrationOf(sample()), backend);
    QVERIFY(second.succeeded());
    QVERIFY(second.notes().isEmpty());
    QCOMPARE(*second.reports, kSampleReports);
    // The fake server keeps its records across both attempts, so anything created twice would show
    // as a higher number here.
    QCOMPARE(backend.projects.size(), 2);
    QCOMPARE(backend.labels.size(), 2);
    QCOMPARE(backend.tasks.size(), 3);
    QCOMPARE(backend.relations.size(), 1);
    QCOMPARE(backend.attachments.size(), 2);
    QCOMPARE(backend.comments.size(), 2);
    // The first task is Plan, whose two labels have to arrive in the end even when the call that
    // sends them was the one that failed.
    QCOMPARE(backend.tasks.at(0).labels.size(), 2);
    QVERIFY(journalOnDisk().isFinished);
}

void TestMigrationContent::failedSaveInEachStage_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("lastReport");

    struct Row
    {
        const char* operation;
        const char* report;
    };
    // Only the stages that record each item once it is done. The labels of a task record nothing,
    // and the save after a task's creation has its own test,
    // failedSaveAfterTaskCreationEndsTheRun.
    const Row rows[] = {{"addTaskRelation", "relations 10/14"},
                        {"uploadTaskAttachments", "attachments 11/14"},
                        {"createComment", "comments 13/14"}};
    for (const Row& row : rows) {
        QTest::addRow("%s, after success", row.operation)
            << QString::fromLatin1(row.operation) << false << QString::fromLatin1(row.report);
        QTest::addRow("%s, after refusal", row.operation)
            << QString::fromLatin1(row.operation) << true << QString::fromLatin1(row.report);
    }
}

void TestMigrationContent::failedSaveInEachStage()
{
    QFETCH(QString, operation);
    QFETCH(bool, refused);
    QFETCH(QString, lastReport);

    // The disk is full from the call on. After a success the failed save is noted and the item saved again,
    // which fails too; after a refusal the save that follows the note fails at once. Either way the run ends.
    FakeBackend backend;
    if (refused)
        backend.script(operation, {FakeBehaviour::refuse(400)});
    std::optional<FileSizeLimit> fullDisk;
    backend.onCall = [&](const FakeCall& call) {
        // Set once and not lifted by later calls, so that the second save after a success fails as
        // well.
        if (call.operation == operation && !fullDisk)
            fullDisk.emplace(16);
    };
    const Attempt attempt = runToEnd(migrationOf(sample()), backend);
    // Lifted before the checks, which come after the run and need no limit.
    fullDisk.reset();

    QVERIFY(attempt.outcome->errorAs<FileSystemError>());
    QCOMPARE(attempt.reports->last(), lastReport);
    // The item is saved again after a failed save but not sent again, so the backend sees one
    // call.
    QCOMPARE(backend.callsOf(operation).size(), 1);
    const MigrationJournal journal = journalOnDisk();
    // The failed saves leave the last good journal in place: the three tasks recorded earlier can
    // still be read, and only the item at hand is missing.
    QCOMPARE(journal.taskIDs.size(), 3);
    if (operation == "addTaskRelation")
        QVERIFY(journal.relationsDone.isEmpty());
    if (operation == "uploadTaskAttachments")
        QVERIFY(journal.attachmentsDone.isEmpty());
    if (operation == "createComment")
        QVERIFY(journal.commentsDone.isEmpty());
    QVERIFY(!journal.isFinished);
    // The notes of an attempt that ended are not handed back.
    QVERIFY(attempt.notes().isEmpty());
}

void TestMigrationContent::resumedRunWithEverythingRecorded()
{
    FakeBackend backend;
    QVERIFY(runToEnd(migrationOf(sample()), backend).succeeded());
    // Kept to show that a repeated run, which finds everything recorded, leaves the journal equal
    // to what it was.
    const MigrationJournal done = journalOnDisk();

    // Only the steps the journal does not record reach the backend again: the updates and the labels of each task.
    backend.clearCalls();
    const Attempt again = runToEnd(migrationOf(sample()), backend);
    QVERIFY(again.succeeded());
    QVERIFY(again.notes().isEmpty());
    QCOMPARE(*again.reports, kSampleReports);
    // Five calls against 17 in a first run: three updates, and the labels of Plan and Ship. The
    // reports still count through all 14 items, as recorded items are reported too.
    QCOMPARE(backend.operations(),
             (QStringList{"updateTask", "updateTask", "updateTask", "replaceTaskLabels", "replaceTaskLabels"}));
    QCOMPARE(journalOnDisk(), done);
}

// Supplies a main function with a QCoreApplication, so the tests have an event loop but need no
// display.
QTEST_GUILESS_MAIN(TestMigrationContent)
#include "tst_migrationcontent.moc"
