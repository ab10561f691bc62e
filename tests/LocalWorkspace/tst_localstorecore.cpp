/*
 * Tests that run a workspace store against real files: a test puts a document or an obstacle on
 * disk, opens a LocalStoreCore there, changes its snapshot, and compares the file and the memory
 * with what is expected. The recurring yardstick is a full JSON encoding of the snapshot, compared
 * byte for byte with the file that a save wrote by copying or encoding records. Failures are
 * staged with size limits, folders in a file's place, links and bad JSON, and afterwards both the
 * file and the snapshot must be as before. Further down, the same snapshot and core functions are
 * tested without any file, for ids, drafts, parents and paging. The last two tests go through the
 * store that works on its own thread.
 */
#include "LeftoverFiles.h"
#include "LocalStoreTesting.h"

#include "Core/JSONReadingRoom.h"
#include "Core/PrivateFiles.h"
#include "LocalWorkspace/WorkspaceFile.h"

#include <QJsonDocument>
#include <QThread>
#include <QtTest>

#include <limits>

using namespace LocalStoreTesting;

namespace {

// The upper edge of ids, counters and page numbers. Adding one to it overflows a signed 64-bit
// value, so the tests near it show that the arithmetic stops in time.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// The yardstick of most file comparisons: the whole snapshot is written anew, so what a save put
// together piece by piece can be held against it byte for byte.
QByteArray encoded(const WorkspaceSnapshot& snapshot)
{
    return JSONCoding::encode(snapshot);
}

// Compared byte for byte with a newly created file, so member order and number spelling count as
// well. The next project id is 2 because the Inbox holds id 1, and its position is 65536 times
// that id.
const QByteArray kFreshWorkspace =
    "{\"schemaVersion\":1,\"nextProjectID\":2,\"nextTaskID\":1,\"nextLabelID\":1,\"nextAttachmentID\":1,"
    "\"nextCommentID\":1,\"projects\":[{\"id\":1,\"title\":\"Inbox\",\"description\":\"\",\"identifier\":\"\","
    "\"hex_color\":\"\",\"parent_project_id\":0,\"is_archived\":false,\"is_favorite\":false,\"position\":65536,"
    "\"max_permission\":1}],\"labels\":[],\"tasks\":[],\"relations\":[],\"attachments\":[],\"comments\":[],"
    "\"taskIndexHighWater\":{}}";

// A hand-edited file whose counters lag behind the ids it holds.
const QByteArray kLaggingCounters =
    "{\"nextProjectID\":1,\"nextTaskID\":2,\"nextLabelID\":9,\"nextAttachmentID\":1,\"nextCommentID\":0,"
    "\"projects\":[{\"id\":1,\"title\":\"A\"},{\"id\":5,\"title\":\"B\"}],"
    "\"labels\":[{\"id\":3,\"title\":\"L\"}],"
    "\"tasks\":[{\"task\":{\"id\":3,\"project_id\":5,\"index\":7},\"labelIDs\":[]},"
    "{\"task\":{\"id\":9,\"project_id\":1,\"index\":2},\"labelIDs\":[3]}],"
    "\"attachments\":[{\"id\":4,\"task_id\":3,\"file\":{\"id\":4,\"name\":\"a.txt\",\"size\":1}}],"
    "\"comments\":[{\"id\":2,\"task_id\":3,\"comment\":\"hi\"}],"
    "\"taskIndexHighWater\":{\"5\":3}}";

// Tasks are dealt out over these projects in turn. The counts also enter the expected number of
// copyable records, so changing one moves those expectations with it.
constexpr int kProjects = 3;
constexpr int kLabels = 3;
// An odd count, so kTasks / 2 is 20 and leaves twenty tasks on either side. The "escaped" spelling
// below names the title "Task 20" literally, so a smaller count would leave that text out of the
// file.
constexpr int kTasks = 41;

// A workspace of every kind of record, some with dates and text that needs escaping.
WorkspaceSnapshot editedWorkspace(int tasks = kTasks)
{
    // Ids come from the snapshot's own counters, so the counters stay consistent with the records
    // and a later takeTaskID continues after the last task.
    WorkspaceSnapshot s;
    for (int i = 0; i < kProjects; ++i) {
        Project project;
        project.id = s.takeProjectID();
        project.title = QStringLiteral("Project %1").arg(i);
        // Ids run 1, 2, 3 here, so the positions are 65536, 131072 and 196608, the same spacing
        // that insertProject gives new projects.
        project.position = 65536.0 * project.id;
        s.projects.append(project);
    }
    for (int i = 0; i < kLabels; ++i) {
        VikunjaLabel label;
        label.id = s.takeLabelID();
        // The accented letter takes two bytes in UTF-8, so character counts and byte offsets in
        // the file differ from here on.
        label.title = QStringLiteral("Label \u00e9 %1").arg(i);
        s.labels.append(label);
    }
    for (int i = 0; i < tasks; ++i) {
        StoredTask stored;
        stored.task.id = s.takeTaskID();
        // Relies on the project ids being 1 to 3. For i = 4 this gives project 2, and since i = 1
        // was there before it, the task gets index 2 in that project.
        stored.task.projectID = 1 + i % kProjects;
        stored.task.index = s.nextTaskIndex(stored.task.projectID);
        stored.task.title = QStringLiteral("Task %1").arg(i);
        // Quotes, a line break and a tab must be escaped in JSON, while the dash stays as raw
        // UTF-8. A record copied by its place in the file has to carry both kinds whole.
        stored.task.description = QStringLiteral("Line \"one\"\n\ttwo \u2014 %1").arg(i);
        // A third of the tasks are dated, one day apart for each step of i. The LL suffix matters:
        // from i = 25 on the product is above 2147483647 and would overflow an int.
        if (i % 3 == 0)
            stored.task.dueDate = Instant::fromMSecs(1'600'000'000'000 + i * 86'400'000LL);
        // Every fourth task carries one label, so records of different length and shape stand side
        // by side. For i = 4 the label is 1 + 4 % 3 = 2.
        if (i % 4 == 0)
            stored.labelIDs = {1 + i % kLabels};
        s.tasks.append(stored);
    }
    // Needs at least two tasks, since it joins the ids 1 and 2. Relations are not counted among
    // the copyable records in the tests below.
    StoredRelation relation;
    relation.taskID = 1;
    relation.otherTaskID = 2;
    s.relations.append(relation);
    // One attachment and one comment follow the tasks in the file. They are the "+ 2" in the
    // counts of copyable records, and they show whether copying still works behind the long task
    // list.
    TaskAttachment attachment;
    attachment.id = s.takeAttachmentID();
    attachment.taskID = 1;
    s.attachments.append(attachment);
    TaskComment comment;
    comment.id = s.takeCommentID();
    comment.taskID = 1;
    comment.comment = QStringLiteral("A comment");
    s.comments.append(comment);
    return s;
}

} // namespace

// The fixture of the tests: Qt Test calls the private slots that return void, and a slot named
// with the suffix _data fills the table for its namesake, which then runs once for each row. Tests
// build their own stores, so what passes from one to another is the scratch folder on disk, and
// init resets that.
class TestLocalStoreCore : public QObject, private WorkspaceFolder
{
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and again before each data row. Tests such as
    // operationsOnAClosedStore depend on it, since they expect that the workspace folder does not
    // exist at the start.
    void init()
    {
        QVERIFY(isValid());
        removeFolder();
    }

    // Errors

    void errorTextsAndStatuses_data()
    {
        // The kind is streamed as int because QFETCH needs the very type the column was declared
        // with. The test casts it back to the enumeration.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("status"); // -1: none
        using E = LocalStoreError;
        QTest::newRow("notOpen") << int(E::Kind::notOpen) << "The local workspace is not open." << qint64(-1);
        QTest::newRow("noWorkspaceLocation")
            << int(E::Kind::noWorkspaceLocation)
            << QString::fromUtf8("Kovra couldn\u2019t find a place to store a workspace on this device.") << qint64(-1);
        QTest::newRow("unreadableWorkspace")
            << int(E::Kind::unreadableWorkspace)
            << QString::fromUtf8("This workspace was written by a newer version of Kovra and can\u2019t be opened.")
            << qint64(-1);
        // The statuses fall into groups: a record that is gone gives 404, input that is refused
        // gives 400, and a state that forbids the action gives 412. The first three rows carry no
        // status at all.
        QTest::newRow("taskNotFound") << int(E::Kind::taskNotFound) << "This task no longer exists." << qint64(404);
        QTest::newRow("projectNotFound") << int(E::Kind::projectNotFound) << "This project no longer exists."
                                         << qint64(404);
        QTest::newRow("labelNotFound") << int(E::Kind::labelNotFound) << "This label no longer exists." << qint64(404);
        QTest::newRow("attachmentNotFound")
            << int(E::Kind::attachmentNotFound) << "This attachment no longer exists." << qint64(404);
        QTest::newRow("relationNotFound")
            << int(E::Kind::relationNotFound) << "These tasks are not related." << qint64(404);
        QTest::newRow("emptyTitle") << int(E::Kind::emptyTitle) << "A title is required." << qint64(400);
        QTest::newRow("identifierTooLong")
            << int(E::Kind::identifierTooLong) << "A project identifier can be at most 10 characters." << qint64(400);
        QTest::newRow("duplicateIdentifier")
            << int(E::Kind::duplicateIdentifier) << "Another project already uses this identifier." << qint64(400);
        QTest::newRow("projectCycle") << int(E::Kind::projectCycle)
                                      << QString::fromUtf8("A project can\u2019t be moved inside itself.")
                                      << qint64(400);
        QTest::newRow("archivedProject") << int(E::Kind::archivedProject)
                                         << "This project is archived. Editing or creating tasks is not possible."
                                         << qint64(412);
        QTest::newRow("selfRelation") << int(E::Kind::selfRelation)
                                      << QString::fromUtf8("A task can\u2019t be related to itself.") << qint64(400);
        QTest::newRow("bucketsUnavailable")
            << int(E::Kind::bucketsUnavailable)
            << QString::fromUtf8(
                   "A workspace on this device has no kanban boards, so tasks can\u2019t be moved between orbits.")
            << qint64(412);
        QTest::newRow("commentNotFound") << int(E::Kind::commentNotFound) << "This comment no longer exists."
                                         << qint64(404);
        QTest::newRow("emptyComment") << int(E::Kind::emptyComment)
                                      << QString::fromUtf8("A comment can\u2019t be empty.") << qint64(400);
    }

    void errorTextsAndStatuses()
    {
        // Each row builds the error from its kind alone, so text and status must follow from the
        // kind without further data.
        QFETCH(int, kind);
        const LocalStoreError error{LocalStoreError::Kind(kind)};
        QFETCH(QString, message);
        QFETCH(qint64, status);
        QCOMPARE(error.message(), message);
        QCOMPARE(error.errorDescription(), message);
        // what() returns bytes, so it is read back as UTF-8. Texts with a curly apostrophe would
        // come out wrong if it were encoded in any other way.
        QCOMPARE(QString::fromUtf8(error.what()), message);
        // Turns the table's -1 into an empty optional, so that an error without a status is told
        // apart from one whose status is some number.
        const std::optional<qint64> expected = status < 0 ? std::nullopt : std::optional<qint64>(status);
        QCOMPARE(error.statusCode(), expected);
        // Seen as any failure, as the session sees it.
        const std::exception& asException = error;
        QCOMPARE(statusCodeOf(asException), expected);
        QCOMPARE(LocalStoreError(error.kind()), error);
        // Equal errors must have equal hashes, or a QHash or QSet would keep the same error twice.
        QCOMPARE(qHash(LocalStoreError(error.kind())), qHash(error));
    }

    // Opening

    void openCreatesAFreshWorkspace()
    {
        // Three levels that do not exist yet, so the open has to create the parents too and not
        // just the last folder.
        const QString nested = scratchPath(QStringLiteral("a/b/Kovra"));
        LocalStoreCore core(nested);
        QVERIFY(!core.isOpen());
        QVERIFY(!QFileInfo::exists(nested)); // creating the store touches nothing
        core.open();
        QVERIFY(core.isOpen());
        // Comparing bytes instead of a decoded snapshot also fixes the spelling of the file, which
        // the later copying of records depends on.
        QCOMPARE(readFile(QDir(nested).filePath(QStringLiteral("workspace.json"))), kFreshWorkspace);
        const WorkspaceSnapshot snapshot = core.exportSnapshot();
        QCOMPARE(snapshot.projects.size(), 1);
        QCOMPARE(snapshot.projects[0]->title, QStringLiteral("Inbox"));
        QCOMPARE(snapshot.nextProjectID, 2);
        // This tree lies outside folder(), so the test takes it away itself instead of leaving it
        // to init.
        QDir(scratchPath(QStringLiteral("a"))).removeRecursively();
    }

    void foldersAndFilesArePrivate()
    {
        LocalStoreCore core(folder());
        core.open();
        // The folder needs the execute bit, without which its owner could not enter it. The file
        // goes without.
        const QFile::Permissions privateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        const QFile::Permissions privateFile = QFile::ReadOwner | QFile::WriteOwner;
        QCOMPARE(modeOf(folder()), privateFolder);
        QCOMPARE(modeOf(workspaceFile()), privateFile);

        // A save replaces the file, and the replacement is private again even if the old one was not.
        QVERIFY(QFile::setPermissions(workspaceFile(), privateFile | QFile::ReadGroup | QFile::ReadOther));
        core.mutatingSnapshot([](WorkspaceSnapshot& s) { LocalStoreCore::insertProject(s, draft("Two")); });
        QCOMPARE(modeOf(workspaceFile()), privateFile);

        // The attachments folder is made by a call of its own here, before the first attachment
        // file is written into it.
        core.createAttachmentsFolder();
        core.writeAttachmentFile(12, "bytes");
        // An attachment's file is named by its id in plain decimal digits. The cleaning of
        // leftovers counts on this form, which is why "012" below is not taken for an attachment.
        QCOMPARE(QFileInfo(core.attachmentPath(12)).fileName(), QStringLiteral("12"));
        QCOMPARE(modeOf(core.attachmentsFolderPath()), privateFolder);
        QCOMPARE(modeOf(core.attachmentPath(12)), privateFile);
        QCOMPARE(core.attachmentData(12), QByteArray("bytes"));
    }

    // A workspace folder made wider by an earlier version is ours alike.
    void openTightensAWiderFolder()
    {
        // The folders are made by hand before the store exists, so the open meets them as they are
        // and cannot have set their permissions at creation.
        QVERIFY(prepare(kFreshWorkspace));
        QVERIFY(putAttachment(12, "bytes"));
        // Mode 755 in octal: full access for the owner, reading and entering for the rest.
        const QFile::Permissions wide = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                        QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(folder(), wide));
        QVERIFY(QFile::setPermissions(attachmentsFolder(), wide));
        LocalStoreCore core(folder());
        core.open();
        const QFile::Permissions privateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        QCOMPARE(modeOf(folder()), privateFolder);
        // The attachments folder is checked only after this call, so the test ties its tightening
        // to createAttachmentsFolder and not to the open.
        core.createAttachmentsFolder();
        QCOMPARE(modeOf(attachmentsFolder()), privateFolder);
    }

    // What a save killed in an earlier run left (QSaveFile's temporary files of the workspace and of attachment
    // files, the workspace written beside it before it took its name) goes at the next open, and nothing else does.
    void openRemovesLeftoversOfKilledWrites()
    {
        QVERIFY(prepare(kFreshWorkspace));
        QVERIFY(putAttachment(12, "bytes"));
        // A leftover is a name the store itself writes, with six letters behind it or with
        // ".next", or with both. Attachment 13 has no file of its own here, and its leftover must
        // still go.
        const QStringList leftovers = {QStringLiteral("workspace.json.OwGhdi"), QStringLiteral("workspace.json.next"),
                                       QStringLiteral("workspace.json.next.OwGhdi"),
                                       QStringLiteral("attachments/12.zZaAqQ"),
                                       QStringLiteral("attachments/13.QqWwEe")};
        // Near misses that must stay: another document's name, a suffix of three letters, a suffix
        // with a digit in it, an attachment number with a leading zero, and a name that is no
        // number. A looser pattern would delete a user's files.
        const QStringList others = {QStringLiteral("migration.json.OwGhdi"), QStringLiteral("workspace.json.bak"),
                                    QStringLiteral("workspace.json.Ow1hdi"), QStringLiteral("attachments/012.QqWwEe"),
                                    QStringLiteral("attachments/notes.txt.QqWwEe")};
        for (const QString& name : leftovers + others)
            QVERIFY(LeftoverFiles::put(scratchPath(QStringLiteral("Kovra/") + name)));
        // Another store of this process may be writing right now.
        const QString underWay = scratchPath(QStringLiteral("Kovra/workspace.json.AbCdEf"));
        // The name has the same shape as a leftover's, so the name alone cannot decide. What sets
        // this file apart is the second argument of put.
        QVERIFY(LeftoverFiles::put(underWay, false));

        // The store is opened after the files are laid out, since the cleaning happens in open and
        // a store that is already open would not look again.
        LocalStoreCore core(folder());
        core.open();
        for (const QString& name : leftovers)
            QVERIFY2(!QFile::exists(scratchPath(QStringLiteral("Kovra/") + name)), qPrintable(name));
        for (const QString& name : others)
            QVERIFY2(QFile::exists(scratchPath(QStringLiteral("Kovra/") + name)), qPrintable(name));
        QVERIFY(QFile::exists(underWay));
        QCOMPARE(readFile(workspaceFile()), kFreshWorkspace);
        // The real files beside the leftovers are untouched: the workspace above, and here
        // attachment 12, whose own leftover has just been removed.
        QCOMPARE(core.attachmentData(12), QByteArray("bytes"));
    }

    void secondOpenReadsNothing()
    {
        // The first open creates the workspace with its Inbox, so the store holds one project from
        // here on.
        LocalStoreCore core(folder());
        core.open();
        // A valid document with no projects. If the second open read it, the count below would be
        // 0, and if it wrote, these bytes would be gone.
        QVERIFY(writeFile(workspaceFile(), "{\"projects\":[]}"));
        core.open();
        QCOMPARE(core.exportSnapshot().projects.size(), 1);
        QCOMPARE(readFile(workspaceFile()), QByteArray("{\"projects\":[]}"));
    }

    void opensWithoutWriting_data()
    {
        // Documents that are sparse or odd but still acceptable. They must open with defaults for
        // what is absent, and the file must not be touched by the open.
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<int>("projects");
        QTest::addColumn<int>("tasks");
        QTest::addColumn<qint64>("schemaVersion");
        QTest::newRow("empty object") << QByteArray("{}") << 0 << 0 << qint64(1);
        // Labels, comments and attachments are accepted without an id. Tasks and projects are not,
        // as the table of refused documents shows.
        QTest::newRow("bare records") << QByteArray(
                                             "{\"labels\":[{}],\"comments\":[{}],\"attachments\":[{\"file\":{}}]}")
                                      << 0 << 0 << qint64(1);
        // A null list or counter counts as an absent one: the lists come out empty and the next
        // task id is 1.
        QTest::newRow("null members") << QByteArray("{\"tasks\":null,\"projects\":null,\"nextTaskID\":null}") << 0 << 0
                                      << qint64(1);
        // Versions below the current one are neither refused nor raised: the number read is the
        // number kept.
        QTest::newRow("version 0") << QByteArray("{\"schemaVersion\":0}") << 0 << 0 << qint64(0);
        QTest::newRow("negative version") << QByteArray("{\"schemaVersion\":-4}") << 0 << 0 << qint64(-4);
        QTest::newRow("version 1, members in any order")
            << QByteArray("{\"tasks\":[{\"labelIDs\":[],\"task\":{\"id\":1}}],\"schemaVersion\":1}") << 0 << 1
            << qint64(1);
    }

    void opensWithoutWriting()
    {
        QFETCH(QByteArray, document);
        QFETCH(int, projects);
        QFETCH(int, tasks);
        QFETCH(qint64, schemaVersion);
        QVERIFY(prepare(document));
        LocalStoreCore core(folder());
        core.open();
        const WorkspaceSnapshot snapshot = core.exportSnapshot();
        QCOMPARE(snapshot.projects.size(), projects); // no "Inbox" for an existing file
        QCOMPARE(snapshot.tasks.size(), tasks);
        QCOMPARE(snapshot.schemaVersion, schemaVersion);
        // In the last row task 1 already exists and the counter still says 1. The open does not
        // repair counters; a used id is avoided later, when one is taken.
        QCOMPARE(snapshot.nextTaskID, 1);
        QCOMPARE(readFile(workspaceFile()), document);
    }

    void writesBackWhatItKnows()
    {
        // Unknown members are dropped, a relation without a date stays without one, version 0 stays 0.
        QVERIFY(
            prepare("{\"schemaVersion\":0,\"extra\":[1,2],"
                    "\"tasks\":[{\"task\":{\"id\":4,\"title\":\"T\",\"mystery\":true},\"labelIDs\":[2,2],\"x\":1}],"
                    "\"relations\":[{\"taskID\":4,\"otherTaskID\":5,\"kind\":\"subtask\"},"
                    "{\"taskID\":5,\"otherTaskID\":4,\"kind\":\"parenttask\",\"created\":\"2024-05-01T09:30:00Z\"}]}"));
        LocalStoreCore core(folder());
        core.open();
        // A change that does nothing still saves, which makes it the simplest way to have the
        // opened document written again.
        core.mutatingSnapshot([](WorkspaceSnapshot&) {});
        const QByteArray written = readFile(workspaceFile());
        QVERIFY(written.startsWith("{\"schemaVersion\":0,"));
        QVERIFY(!written.contains("extra"));
        QVERIFY(!written.contains("mystery"));
        QVERIFY(!written.contains("\"x\""));
        // The repeated label id is kept. Lists of ids are written as they were read, without
        // removing duplicates.
        QVERIFY(written.contains("\"labelIDs\":[2,2]"));
        QVERIFY(written.contains("{\"taskID\":4,\"otherTaskID\":5,\"kind\":\"subtask\"}"));
        // The same moment in the writer's own form, with milliseconds. A record read in another
        // spelling is encoded again and not copied.
        QVERIFY(written.contains(
            "{\"taskID\":5,\"otherTaskID\":4,\"kind\":\"parenttask\",\"created\":\"2024-05-01T09:30:00.000Z\"}"));
        const WorkspaceSnapshot snapshot = core.exportSnapshot();
        QCOMPARE(snapshot.relations.size(), 2);
        QVERIFY(!snapshot.relations[0].created.has_value());
        QCOMPARE(snapshot.relations[1].kind, TaskRelationKind::parentTask);
    }

    // Half a surrogate pair, at the start, inside or at the end of a title, a description or a comment, is stored as
    // U+FFFD: every text is written the same way.
    void loneSurrogatesAreStoredAsReplacement_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        // Together the two halves would make one valid character. Each row uses one of them alone,
        // which has no valid UTF-8 form.
        const QChar high(char16_t(0xD83D));
        const QChar low(char16_t(0xDE00));
        QTest::newRow("lone high inside") << u"a"_qs + high + u"b"_qs << u"a\uFFFDb"_qs;
        QTest::newRow("lone low inside") << u"a"_qs + low + u"b"_qs << u"a\uFFFDb"_qs;
        QTest::newRow("high at the end") << u"ab"_qs + high << u"ab\uFFFD"_qs;
        QTest::newRow("low at the start") << low + u"ab"_qs << u"\uFFFDab"_qs;
    }
    void loneSurrogatesAreStoredAsReplacement()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        LocalStoreCore core(folder());
        core.open();
        // The text goes into a title, a description and a comment in one change, because the three
        // must be stored alike although the last two are held in a text type of their own.
        core.mutatingSnapshot([&](WorkspaceSnapshot& s) {
            StoredTask task = storedTask(s.takeTaskID(), 1, s.nextTaskIndex(1));
            task.task.title = text;
            task.task.description = text;
            s.tasks.append(task);
            TaskComment note = comment(s.takeCommentID(), task.task.id);
            note.comment = text;
            s.comments.append(note);
        });
        // None of the texts contains a question mark, so one in the file would mean that a half
        // was replaced by it instead of by U+FFFD.
        QVERIFY(!readFile(workspaceFile()).contains('?'));

        // A second store reads the file, so the comparison is with what was stored and not with
        // what the first store still holds in memory.
        LocalStoreCore reopened(folder());
        reopened.open();
        const VikunjaTask& task = reopened.snapshot().tasks.first()->task;
        QCOMPARE(task.title, stored);
        QCOMPARE(task.description.toString(), stored);
        QCOMPARE(reopened.snapshot().comments.first()->comment.toString(), stored);
    }

    // A workspace long enough that its tasks are read on several threads opens as it was written: saved again
    // unchanged, it is the same bytes; one bad task among them leaves it unopened. The file is read once: the open
    // keeps no room for reading or writing documents on its thread (the text around the records is large too).
    void aLongWorkspaceOpensAsWritten_data()
    {
        QTest::addColumn<int>("badTask");
        QTest::newRow("whole") << -1;
        QTest::newRow("a bad task near the end") << 2950;
    }
    void aLongWorkspaceOpensAsWritten()
    {
        QFETCH(int, badTask);
        // Filled by hand without the take functions, so the counters stay at their starting values
        // behind 3000 tasks. Neither the open nor the unchanged save may correct them, since the
        // whole document is compared in the end.
        WorkspaceSnapshot written;
        for (int i = 1; i <= 3000; ++i) {
            StoredTask stored;
            stored.task.id = i;
            stored.task.projectID = 1 + i % 7;
            stored.task.index = i;
            // Two characters of the title take more than one byte in UTF-8, so a place counted in
            // characters would drift from the right byte with each task.
            stored.task.title = QStringLiteral("Task %1 · café").arg(i);
            stored.task.description = QStringLiteral("## Notes\n- [ ] step %1").arg(i);
            stored.task.done = i % 4 == 0;
            // One hour apart for each step. The cast keeps the product in 64 bits: at i = 3000 it
            // is 10,800,000,000, far beyond an int.
            if (i % 3 == 0)
                stored.task.dueDate = Instant::fromMSecs(1'767'225'600'000 + qint64(i) * 3'600'000);
            stored.labelIDs = {qint64(i % 5), qint64(i % 11)};
            written.tasks.append(stored);
            // 2999 relations without a date, each joining a task to the one before it. They make
            // the part of the file outside the tasks long as well.
            if (i > 1)
                written.relations.append(StoredRelation{i, i - 1, TaskRelationKind::related, {}});
        }
        QByteArray document = JSONCoding::encode(written);
        if (badTask >= 0) {
            // The opening brace and the closing comma pin the match to an object that starts with
            // exactly this id. The null put in its place makes the task one without an id, which
            // is refused.
            const QByteArray id = "{\"id\":" + QByteArray::number(badTask) + ',';
            QVERIFY(document.contains(id));
            document.replace(id, "{\"id\":null,");
        }
        QVERIFY(prepare(document));
        LocalStoreCore core(folder());
        // The file is read on several threads, so the failure has to come back from there to the
        // caller as the one expected error.
        if (badTask >= 0) {
            QCOMPARE(storeErrorOf([&] { core.open(); }), LocalStoreError::Kind::unreadableWorkspace);
            return;
        }
        core.open();
        // Asked directly after the open, so that the save below cannot change the answer.
        QCOMPARE(JSONCoding::keptRoom().reading, 0);
        QCOMPARE(JSONCoding::keptRoom().writing, 0);
        QCOMPARE(core.snapshot().tasks.size(), written.tasks.size());
        core.mutatingSnapshot([](WorkspaceSnapshot&) {});
        QCOMPARE(readFile(workspaceFile()), document);
    }

    void refusesUnreadableDocuments_data()
    {
        // Each document is refused as a whole, with one error for all of them. A partial reading
        // would lose data at the next save, which writes only what was read.
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("not JSON") << QByteArray("this is not JSON");
        // An empty file is not the same as no file: it is refused, and no fresh workspace with an
        // Inbox takes its place.
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("not an object") << QByteArray("[]");
        QTest::newRow("tasks is a string") << QByteArray("{\"tasks\":\"many\"}");
        // The lowest version that is refused, since a document of version 1 opens in the table
        // above.
        QTest::newRow("newer version 2") << QByteArray("{\"schemaVersion\":2}");
        QTest::newRow("newer version 3") << QByteArray("{\"schemaVersion\":3,\"projects\":[]}");
        QTest::newRow("version is text") << QByteArray("{\"schemaVersion\":\"1\"}");
        QTest::newRow("unknown relation kind")
            << QByteArray("{\"relations\":[{\"taskID\":1,\"otherTaskID\":2,\"kind\":\"friendof\"}]}");
        QTest::newRow("relation without kind") << QByteArray("{\"relations\":[{\"taskID\":1,\"otherTaskID\":2}]}");
        // The list of label ids must be there, and the next row shows that null does not do
        // either. The lists of the workspace itself may be absent or null.
        QTest::newRow("stored task without labelIDs") << QByteArray("{\"tasks\":[{\"task\":{\"id\":1}}]}");
        QTest::newRow("stored task with null labelIDs")
            << QByteArray("{\"tasks\":[{\"task\":{\"id\":1},\"labelIDs\":null}]}");
        QTest::newRow("task without id") << QByteArray("{\"tasks\":[{\"task\":{\"title\":\"x\"},\"labelIDs\":[]}]}");
        QTest::newRow("project without id") << QByteArray("{\"projects\":[{\"title\":\"x\"}]}");
        QTest::newRow("attachment file as text")
            << QByteArray("{\"attachments\":[{\"id\":1,\"task_id\":1,\"file\":\"x\"}]}");
        QTest::newRow("relation without otherTaskID")
            << QByteArray("{\"relations\":[{\"taskID\":1,\"kind\":\"related\"}]}");
        QTest::newRow("bad date") << QByteArray("{\"comments\":[{\"id\":1,\"created\":\"yesterday\"}]}");
        QTest::newRow("high-water mark is text") << QByteArray("{\"taskIndexHighWater\":{\"1\":\"2\"}}");
        // The first half of a valid document, as an interrupted write might leave it. It must not
        // pass for a smaller workspace.
        QTest::newRow("cut short") << kFreshWorkspace.left(kFreshWorkspace.size() / 2);
    }

    void refusesUnreadableDocuments()
    {
        QFETCH(QByteArray, document);
        QVERIFY(prepare(document));
        LocalStoreCore core(folder());
        QCOMPARE(storeErrorOf([&] { core.open(); }), LocalStoreError::Kind::unreadableWorkspace);
        QVERIFY(!core.isOpen());
        QCOMPARE(storeErrorOf([&] { core.exportSnapshot(); }), LocalStoreError::Kind::notOpen);
        // The refused document stays byte for byte, so that its owner or a newer program can still
        // use it.
        QCOMPARE(readFile(workspaceFile()), document);
        // Hidden entries are not asked for here, unlike in the tests that list the lock file by
        // name. What shows must be the document alone, with no backup and no temporary file.
        QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("workspace.json")});
    }

    void refusesAFileTooLargeToBeAWorkspace_data()
    {
        QTest::addColumn<qint64>("size");
        // 1 shifted by 32 is 4,294,967,296 bytes, one more than an unsigned 32-bit number can
        // hold. The shift is done on a qint64, since an int has no such bit.
        QTest::newRow("4 GiB") << (qint64(1) << 32);
        QTest::newRow("1 TiB") << (qint64(1) << 40);
    }

    // Refused before it is read (a sparse file takes no room on disk, but would take its size in memory), with a
    // message that says why.
    void refusesAFileTooLargeToBeAWorkspace()
    {
        QFETCH(qint64, size);
        QVERIFY(prepare(QByteArray()));
        // Growing an empty file with resize sets its size without writing data, which keeps the
        // test quick even for the larger row.
        QVERIFY(QFile::resize(workspaceFile(), size));
        LocalStoreCore core(folder());
        const std::exception_ptr error = errorOf([&] { core.open(); });
        // The refusal is a file system error and not unreadableWorkspace, because the content was
        // not looked at.
        QVERIFY(isFileSystemError(error));
        try {
            // Thrown again to reach the operation, path and message, which the exception pointer
            // does not give by itself.
            std::rethrow_exception(error);
        } catch (const FileSystemError& e) {
            QCOMPARE(e.operation(), FileSystemError::Operation::read);
            QCOMPARE(e.path(), workspaceFile());
            QCOMPARE(
                e.message(),
                QStringLiteral("The file “workspace.json” couldn’t be opened. (It is too large to be a workspace.)"));
        }
        QVERIFY(!core.isOpen());
        QCOMPARE(QFileInfo(workspaceFile()).size(), size);
    }

    void refusesAnEntryThatCannotBeRead()
    {
        // A folder in the file's place, and a link to nowhere: both exist, neither can be read, neither is
        // replaced by a fresh workspace.
        QVERIFY(QDir().mkpath(workspaceFile()));
        {
            // The inner scope ends this store before the folder is cleared away and the path is
            // used for the next case.
            LocalStoreCore core(folder());
            QCOMPARE(storeErrorOf([&] { core.open(); }), LocalStoreError::Kind::unreadableWorkspace);
            QVERIFY(!core.isOpen());
            QVERIFY(QFileInfo(workspaceFile()).isDir());
        }
        QVERIFY(QDir(workspaceFile()).removeRecursively());

        const QString target = QDir(folder()).filePath(QStringLiteral("gone.json"));
        // The target does not exist, and QFileInfo::exists follows links, so by that check alone
        // the workspace would seem absent and a fresh one would be created.
        QVERIFY(QFile::link(target, workspaceFile()));
        LocalStoreCore core(folder());
        QCOMPARE(storeErrorOf([&] { core.open(); }), LocalStoreError::Kind::unreadableWorkspace);
        QVERIFY(!core.isOpen());
        QVERIFY(QFileInfo(workspaceFile()).isSymLink());
        // Nothing was written through the link either, which would have created the target.
        QVERIFY(!QFileInfo::exists(target));
    }

    void folderThatCannotBeCreated()
    {
        // The parent is a file; then the folder itself is a file.
        const QString blocker = scratchPath(QStringLiteral("blocker"));
        QVERIFY(writeFile(blocker, "x"));
        // A path below a regular file, so the folder cannot be made at all. In the second case the
        // path itself is taken by the file.
        LocalStoreCore under(QDir(blocker).filePath(QStringLiteral("Kovra")));
        QVERIFY(throwsFileSystemError([&] { under.open(); }));
        QVERIFY(!under.isOpen());

        LocalStoreCore itself(blocker);
        QVERIFY(throwsFileSystemError([&] { itself.open(); }));
        QVERIFY(!itself.isOpen());
        // The file in the way survives both attempts.
        QCOMPARE(readFile(blocker), QByteArray("x"));
        QFile::remove(blocker);
    }

    void failedFirstSaveLeavesTheStoreClosed()
    {
        LocalStoreCore core(folder());
        // The outcome is kept and checked after the scope, since a failing check would log while
        // the limit still holds.
        bool failed = false;
        {
            // Nothing may be logged while the limit holds: a log file could not grow either.
            FileSizeLimit full(0);
            failed = throwsFileSystemError([&] { core.open(); });
        }
        QVERIFY(failed);
        QVERIFY(!core.isOpen());
        QCOMPARE(storeErrorOf([&] { core.exportSnapshot(); }), LocalStoreError::Kind::notOpen);
        // Hidden entries count here too, so neither a temporary file nor a lock file may remain.
        QVERIFY(QDir(folder()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

        // Nothing half-made is left behind: the next attempt creates the workspace as new.
        core.open();
        QVERIFY(core.isOpen());
        QCOMPARE(readFile(workspaceFile()), kFreshWorkspace);
    }

    void operationsOnAClosedStore()
    {
        // The store is built but not opened, and the folder is not there either. Each operation
        // must refuse by itself, without opening the store on demand.
        LocalStoreCore core(folder());
        using K = LocalStoreError::Kind;
        QCOMPARE(storeErrorOf([&] { core.exportSnapshot(); }), K::notOpen);
        QCOMPARE(storeErrorOf([&] { core.requireOpen(); }), K::notOpen);
        QCOMPARE(storeErrorOf([&] { core.readingSnapshot([](const WorkspaceSnapshot& s) { return s.tasks.size(); }); }),
                 K::notOpen);
        // Shows that the refusal comes before the change is called. A change that ran on a closed
        // store could have side effects although nothing is saved.
        bool ran = false;
        QCOMPARE(storeErrorOf([&] { core.mutatingSnapshot([&](WorkspaceSnapshot&) { ran = true; }); }), K::notOpen);
        QVERIFY(!ran);
        QVERIFY(!QFileInfo::exists(folder()));

        // The raw attachment read needs no open store, and a missing file is the file system's error.
        QVERIFY(throwsFileSystemError([&] { core.attachmentData(3); }));
        // The folder is made by hand, because the closed store has created nothing. After that the
        // read works from the path alone.
        QVERIFY(QDir().mkpath(core.attachmentsFolderPath()));
        QVERIFY(writeFile(core.attachmentPath(3), "three"));
        QCOMPARE(core.attachmentData(3), QByteArray("three"));
    }

    // Changing and saving

    void mutatingSnapshotSavesOrDropsTheCopy()
    {
        LocalStoreCore core(folder());
        core.open();
        const QByteArray before = readFile(workspaceFile());

        // A change that throws leaves no trace, in memory or on disk.
        const auto error = errorOf([&] {
            // The change works on a copy of the snapshot. It alters a counter and a record before
            // it throws, so both ways of leaking into the store are tried.
            core.mutatingSnapshot([](WorkspaceSnapshot& s) {
                s.nextTaskID = 50;
                // The copy shares its records with the store's snapshot, so edit() has to detach
                // this one first. Otherwise the new title would show in the store in spite of the
                // exception.
                s.projects[0].edit().title = QStringLiteral("Changed");
                throw LocalStoreError::taskNotFound();
            });
        });
        QVERIFY(error);
        QCOMPARE(core.snapshot().nextTaskID, 1);
        QCOMPARE(core.snapshot().projects[0]->title, QStringLiteral("Inbox"));
        QCOMPARE(readFile(workspaceFile()), before);

        // A change that returns is saved and its result handed back.
        const Project made =
            core.mutatingSnapshot([](WorkspaceSnapshot& s) { return LocalStoreCore::insertProject(s, draft("Two")); });
        QCOMPARE(made.id, 2);
        // Twice 65536, from the new project's id 2, which places it behind the Inbox.
        QCOMPARE(made.position, 131072.0);
        QCOMPARE(made.maxPermission, 1);
        QCOMPARE(readFile(workspaceFile()), encoded(core.exportSnapshot()));
        QVERIFY(readFile(workspaceFile()).contains("\"nextProjectID\":3"));
        QCOMPARE(core.readingSnapshot([](const WorkspaceSnapshot& s) { return s.projects.size(); }), 2);
    }

    void failedWriteRollsBack()
    {
        LocalStoreCore core(folder());
        core.open();
        core.mutatingSnapshot([](WorkspaceSnapshot& s) { LocalStoreCore::insertProject(s, draft("Two")); });
        // Encoded before the failure and kept as bytes, so the later comparisons cover each
        // counter and record at once.
        const QByteArray committed = encoded(core.exportSnapshot());

        // A folder where the file should go: the rename cannot replace it.
        QVERIFY(QFile::remove(workspaceFile()));
        // The failure comes at the end of the save, when the new file is to take its name. By then
        // the change has run and the document is written, so the store must go back to the earlier
        // snapshot.
        QVERIFY(QDir().mkpath(workspaceFile()));
        QVERIFY(throwsFileSystemError([&] {
            core.mutatingSnapshot([](WorkspaceSnapshot& s) { LocalStoreCore::insertProject(s, draft("Three")); });
        }));
        QCOMPARE(encoded(core.exportSnapshot()), committed);

        // Counters and record changes roll back the same way.
        QVERIFY(throwsFileSystemError([&] {
            core.mutatingSnapshot([](WorkspaceSnapshot& s) {
                // These fields are set directly, without insertProject, so the rollback cannot
                // depend on which function made the change.
                s.nextTaskID = 40;
                s.taskIndexHighWater.insert(QStringLiteral("1"), 9);
                s.projects[0].edit().title = QStringLiteral("Changed");
            });
        }));
        QCOMPARE(encoded(core.exportSnapshot()), committed);

        // Once the way is clear again the same id is handed out.
        QVERIFY(QDir(workspaceFile()).removeRecursively());
        const Project three = core.mutatingSnapshot(
            [](WorkspaceSnapshot& s) { return LocalStoreCore::insertProject(s, draft("Three")); });
        // The failed attempt had taken id 3 too. Because the counter was rolled back with the
        // rest, no gap appears.
        QCOMPARE(three.id, 3);
    }

    void failedWriteKeepsTheDocument()
    {
        LocalStoreCore core(folder());
        core.open();
        const QByteArray before = readFile(workspaceFile());
        bool failed = false;
        {
            // With a limit of 0 no file can grow, so the save fails while it writes and not when
            // it renames, unlike in the test above.
            FileSizeLimit full(0);
            failed = throwsFileSystemError([&] {
                core.mutatingSnapshot([](WorkspaceSnapshot& s) { LocalStoreCore::insertProject(s, draft("Two")); });
            });
        }
        QVERIFY(failed);
        // The old document is complete, which holds only if the new one was written elsewhere
        // first and did not go over the old one in place.
        QCOMPARE(readFile(workspaceFile()), before);
        QCOMPARE(core.snapshot().projects.size(), 1);
        // The counter is back at 2 as well, so the id used by the failed insertion is free again.
        QCOMPARE(core.snapshot().nextProjectID, 2);
        // No temporary file is left beside it.
        QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{FolderLock::lockFileName, QStringLiteral("workspace.json")}));
    }

    // A workspace file that is a link to a file elsewhere is saved through the link, which stays.
    void aWorkspaceFileThatIsALinkIsSavedThroughIt()
    {
        const QString elsewhere = scratchPath(QStringLiteral("elsewhere.json"));
        QVERIFY(writeFile(elsewhere, kFreshWorkspace));
        // The folder is made by hand because the link has to be inside it before the store opens.
        QVERIFY(QDir().mkpath(folder()));
        QVERIFY(QFile::link(elsewhere, workspaceFile()));
        LocalStoreCore core(folder());
        core.open();
        // Two rounds, since the second shows that the first save left a link that still leads to
        // the same file.
        for (const char* title : {"Two", "Three"}) {
            core.mutatingSnapshot([&](WorkspaceSnapshot& s) { LocalStoreCore::insertProject(s, draft(title)); });
            QVERIFY(QFileInfo(workspaceFile()).isSymLink());
            // Read through the target's own path, so a save that replaced the link with a regular
            // file would show here as old content.
            QCOMPARE(readFile(elsewhere), encoded(core.exportSnapshot()));
        }
        QCOMPARE(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{FolderLock::lockFileName, QStringLiteral("workspace.json")}));
    }

    void copiesShareUntouchedRecords()
    {
        // Built by hand with three tasks in one project, so that one record can be changed while
        // its neighbours and a record of another list stay untouched.
        QByteArray document = "{\"projects\":[{\"id\":1,\"title\":\"A\"}],\"tasks\":[";
        for (int id = 1; id <= 3; ++id) {
            document += (id > 1 ? "," : "") + QByteArray("{\"task\":{\"id\":") + QByteArray::number(id) +
                        ",\"title\":\"old\",\"project_id\":1},\"labelIDs\":[]}";
        }
        document += "]}";
        QVERIFY(prepare(document));
        LocalStoreCore core(folder());
        core.open();
        // This export holds on to the records, so the change below cannot alter them in place and
        // must detach the one it edits.
        const WorkspaceSnapshot before = core.exportSnapshot();
        core.mutatingSnapshot([](WorkspaceSnapshot& s) { s.tasks[1].edit().task.title = QStringLiteral("new"); });
        const WorkspaceSnapshot after = core.exportSnapshot();

        QCOMPARE(before.tasks[1]->task.title, QStringLiteral("old")); // an earlier export never changes
        QCOMPARE(after.tasks[1]->task.title, QStringLiteral("new"));
        // The edited record is a new one, and the three comparisons that follow show the others
        // are still the same objects. That sharing is what keeps copies of a large workspace
        // cheap.
        QVERIFY(!after.tasks[1].sharesWith(before.tasks[1]));
        QVERIFY(after.tasks[0].sharesWith(before.tasks[0]));
        QVERIFY(after.tasks[2].sharesWith(before.tasks[2]));
        QVERIFY(after.projects[0].sharesWith(before.projects[0]));
    }

    // Saves copy the records they did not change; every change must still reach the file, and the file is always
    // what encoding the workspace afresh gives, never the spelling of the file that was opened.
    void savesEncodeWhatChangedAndNothingStale()
    {
        // Valid JSON spelled unlike the writer's: extra spaces, lists and members in another
        // order, an escaped space, a date with an offset, an unknown member and a number with an
        // exponent.
        QVERIFY(prepare("{ \"tasks\" : [ {\"labelIDs\":[2, 1],\"task\":{\"title\":\"a\\u0020b\",\"id\":1,"
                        "\"due_date\":\"2024-05-01T11:30:00+02:00\",\"unknown\":[1]}},"
                        "{\"task\":{\"id\":2,\"title\":\"two\"},\"labelIDs\":[]} ],"
                        "\"projects\":[{\"id\":1,\"title\":\"P\",\"position\":1e2}], \"comments\":[{\"id\":1,"
                        "\"task_id\":1,\"comment\":\"c\"}]}"));
        LocalStoreCore core(folder());
        core.open();
        const auto onDisk = [&] { return PrivateFiles::read(core.workspaceFilePath()); };
        // The round trip through bytes gives records that share nothing with the store's, so the
        // result cannot be influenced by what the store remembers about its file.
        const auto afresh = [&] { return encoded(JSONCoding::decode<WorkspaceSnapshot>(encoded(core.snapshot()))); };

        // Changes the second task on purpose. The first is not touched, and yet it must lose its
        // foreign spelling, as the next checks show.
        core.mutatingSnapshot([](WorkspaceSnapshot& s) { s.tasks[1].edit().task.title = QStringLiteral("2"); });
        QCOMPARE(onDisk(), afresh());
        QVERIFY(onDisk().contains("\"title\":\"a b\""));
        // The file had 11:30 at an offset of two hours, which is 09:30 in UTC.
        QVERIFY(onDisk().contains("\"due_date\":\"2024-05-01T09:30:00.000Z\""));
        QVERIFY(!onDisk().contains("unknown"));
        // Every record of the file just written can be copied by the next save.
        QCOMPARE(core.copyableRecords(), 4);

        // Changed twice in one change (the second time in place), added, and removed records.
        core.mutatingSnapshot([](WorkspaceSnapshot& s) {
            s.tasks[0].edit().labelIDs = {3};
            s.tasks[0].edit().task.title = QStringLiteral("first");
            s.comments[0].edit().comment = QStringLiteral("changed");
            s.projects.append(SharedRecord<Project>(Project{}));
            // Comes after the edits, so the indexes above still meant the tasks of the opened
            // file. Later changes must not assume that an index is stable.
            s.tasks.removeAt(1);
        });
        QCOMPARE(onDisk(), afresh());
        QVERIFY(onDisk().contains("\"title\":\"first\""));
        QVERIFY(onDisk().contains("\"labelIDs\":[3]"));
        QVERIFY(onDisk().contains("\"comment\":\"changed\""));
        QVERIFY(!onDisk().contains("\"two\""));

        // A record owned alone and already written is changed in place: the next encoding shows the change.
        WorkspaceSnapshot alone = JSONCoding::decode<WorkspaceSnapshot>(onDisk());
        // Encoded once before the edit, so that anything remembered about this record's encoding
        // would be there and would show if the edit did not drop it.
        QVERIFY(encoded(alone).contains("\"first\""));
        alone.tasks[0].edit().task.title = QStringLiteral("in place");
        QVERIFY(encoded(alone).contains("\"title\":\"in place\""));
        QVERIFY(!encoded(alone).contains("\"first\""));
    }

    // A save copies the records it did not change from the file on disk and encodes the rest; what it writes is
    // always what encoding the whole workspace gives, whatever spelling the file that was opened had.
    void savesWriteWhatAFullEncodeWrites_data()
    {
        QTest::addColumn<QString>("spelling");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("copyableAfterOpen");
        // 3 projects, 3 labels, 41 tasks, the attachment and the comment make 49 records that can
        // be copied when the file is spelled as the writer spells it.
        const int all = kProjects + kLabels + kTasks + 2; // with the attachment and the comment
        // One row for each kind of edit on a file in the writer's own spelling, where the save has
        // the most to copy and so the most places to get wrong.
        for (const char* edit :
             {"front", "middle", "end", "add", "remove", "labelAndProject", "neighbours", "move", "removeStretch"})
            QTest::addRow("ours, %s", edit) << "ours" << edit << all;
        // Escaped differently from the 21st task on: everything before it is copied, nothing after.
        QTest::newRow("escaped, middle") << "escaped"
                                         << "middle" << kProjects + kLabels + 20;
        // The spacing differs from the very start of the document, so not even the first project
        // can be copied and the save encodes everything.
        QTest::newRow("indented, front") << "indented"
                                         << "front" << 0;
        QTest::newRow("indented, end") << "indented"
                                       << "end" << 0;
        // The text between the lists is checked too: spaced after the tasks, only the records before it are copied.
        QTest::newRow("spaced after the tasks, middle") << "spacedAfterTasks"
                                                        << "middle" << kProjects + kLabels + kTasks;
        // The file is opened in the writer's spelling, so all records are copyable at first, and
        // it is replaced afterwards. The save has to notice that the places it knows belong to
        // another file.
        QTest::newRow("replaced on disk, middle") << "replaced"
                                                  << "middle" << all;
        QTest::newRow("replaced on disk, front") << "replaced"
                                                 << "front" << all;
    }

    // Another program rewrites the file as long as it was, a moment later.
    bool replaceOnDisk() const
    {
        // Although this helper stands among the private slots, Qt Test does not run it as a test,
        // since it returns a value.
        WorkspaceSnapshot other = editedWorkspace();
        other.projects[0].edit().title = QStringLiteral("Project X");
        // Each new title is as long as the old one, so the file size and the places of the records
        // stay the same. Size alone cannot give the replacement away.
        other.tasks[7].edit().task.title = QStringLiteral("Task X");
        // Opened for reading and writing because the time can be set on an open file only, and
        // because this mode does not cut the content.
        QFile rewritten(workspaceFile());
        return prepare(other) && rewritten.open(QIODevice::ReadWrite) &&
               rewritten.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    }

    void savesWriteWhatAFullEncodeWrites()
    {
        QFETCH(QString, spelling);
        QFETCH(QString, edit);
        QFETCH(int, copyableAfterOpen);
        const QByteArray ours = encoded(editedWorkspace());
        QByteArray file = ours;
        // The escape takes exactly four hexadecimal digits, so the 20 behind it is still the
        // task's number and the title reads the same. It belongs to index 20, so 3 projects, 3
        // labels and 20 tasks stay copyable.
        if (spelling == "escaped")
            file.replace("\"title\":\"Task 20\"", "\"title\":\"Task\\u002020\"");
        // QJsonObject orders its members by name, so this spelling differs from the writer's in
        // the order of members as well as in white space.
        if (spelling == "indented")
            file = QJsonDocument::fromJson(ours).toJson(QJsonDocument::Indented);
        if (spelling == "spacedAfterTasks")
            file.replace("],\"relations\"", "] ,\"relations\"");
        // Guards the test itself: if a text to replace were no longer in the document, the row
        // would quietly test the ordinary spelling.
        QVERIFY(file != ours || spelling == "ours" || spelling == "replaced");
        QVERIFY(prepare(file));

        LocalStoreCore core(folder());
        core.open();
        QCOMPARE(core.copyableRecords(), copyableAfterOpen);
        // Only after the open, so the store has already noted the places of the records in the
        // earlier file.
        if (spelling == "replaced")
            QVERIFY(replaceOnDisk());

        const auto onDisk = [&] { return PrivateFiles::read(core.workspaceFilePath()); };
        const auto afresh = [&] { return encoded(JSONCoding::decode<WorkspaceSnapshot>(encoded(core.snapshot()))); };
        core.mutatingSnapshot([&](WorkspaceSnapshot& s) {
            // The new title has another length and quotes to escape, so each record behind it
            // moves to a new offset while its bytes stay the same.
            if (edit == "front")
                s.tasks.first().edit().task.title = QStringLiteral("Changed \"front\"");
            // Index 20 of 41. In the "escaped" row this is also the first task that cannot be
            // copied, so the edit falls right on the border.
            if (edit == "middle")
                s.tasks[kTasks / 2].edit().task.done = true;
            // The last task, i = 40, had no due date since 40 % 3 is 1. Setting one makes the
            // record longer at the very end of the list.
            if (edit == "end")
                s.tasks.last().edit().task.dueDate = Instant::fromMSecs(1'700'000'000'123);
            // A record with no place in the old file, put between two that have one. Copying has
            // to stop before it and go on behind it.
            if (edit == "add") {
                StoredTask added;
                added.task.id = s.takeTaskID();
                added.task.projectID = 2;
                added.task.title = QStringLiteral("Added");
                s.tasks.insert(3, added);
            }
            if (edit == "remove")
                s.tasks.removeAt(kTasks / 2);
            // Two changed tasks side by side, then task 5 untouched, then another changed one.
            // This tries a copied stretch of a single record between encoded ones.
            if (edit == "neighbours") {
                s.tasks[3].edit().task.priority = 2;
                s.tasks[4].edit().task.priority = 2;
                s.tasks[6].edit().task.priority = 2;
            }
            // No record changes, but their order does: the task at index 39 goes to index 1.
            // Copying one long stretch from the old file would write the old order.
            if (edit == "move")
                s.tasks.move(kTasks - 2, 1);
            // Takes out 20 tasks from index 2 on and leaves 21. The places before and behind the
            // gap are no longer next to each other in the file.
            if (edit == "removeStretch")
                s.tasks.remove(2, kTasks / 2);
            // Changes in three lists at once, so copying has to resume correctly across the text
            // between the lists.
            if (edit == "labelAndProject") {
                s.labels[1].edit().title = QStringLiteral("Renamed label");
                s.projects[0].edit().title = QStringLiteral("Renamed project");
                s.tasks[5].edit().labelIDs = {1, 2};
            }
        });
        QCOMPARE(onDisk(), afresh());
        // After a save every one of these records can be copied, whatever the opened file looked
        // like, since the file is now in the writer's own spelling.
        QCOMPARE(core.copyableRecords(),
                 core.snapshot().projects.size() + core.snapshot().labels.size() + core.snapshot().tasks.size() + 2);

        // The next save copies from the file the last one wrote.
        core.mutatingSnapshot([](WorkspaceSnapshot& s) {
            s.tasks[1].edit().task.priority = 3;
            s.comments[0].edit().comment = QStringLiteral("again");
        });
        QCOMPARE(onDisk(), afresh());
        QVERIFY(onDisk().contains("\"comment\":\"again\""));
        // Text of the other program's file must not appear. It would if records had been copied
        // from the replaced file by their old places.
        QVERIFY(!onDisk().contains("Project X"));
        QVERIFY(!onDisk().contains("Task X"));
    }

    // A save after opening a file spelled otherwise from some task on encodes the records not found equal on several
    // threads, beside those it copies: still byte for byte what a full encode writes, and a record that cannot be
    // written fails the save whole.
    void aSaveOfAFileSpelledOtherwiseWritesAFullEncode_data()
    {
        QTest::addColumn<int>("otherwiseFrom");
        QTest::addColumn<bool>("unwritable");
        QTest::newRow("otherwise from the first task") << 0 << false;
        QTest::newRow("otherwise from task 1500") << 1500 << false;
        QTest::newRow("otherwise from the first task, one record unwritable") << 0 << true;
    }
    void aSaveOfAFileSpelledOtherwiseWritesAFullEncode()
    {
        QFETCH(int, otherwiseFrom);
        QFETCH(bool, unwritable);
        // Long enough that thousands of records have to be encoded in one save, besides the ones
        // it copies.
        constexpr int tasks = 5000;
        QByteArray file = encoded(editedWorkspace(tasks));
        // The closing quote ends the number, so the text for 1500 cannot match a longer title.
        const QByteArray title = "\"title\":\"Task " + QByteArray::number(otherwiseFrom) + '"';
        QVERIFY(file.contains(title));
        file.replace(title, "\"title\":\"Task\\u0020" + QByteArray::number(otherwiseFrom) + '"');
        QVERIFY(prepare(file));
        LocalStoreCore core(folder());
        core.open();
        // Six records of projects and labels come first, so 6 are copyable when the first task is
        // spelled otherwise and 1506 when it starts at task 1500.
        QCOMPARE(core.copyableRecords(), kProjects + kLabels + otherwiseFrom);
        const auto onDisk = [&] { return PrivateFiles::read(core.workspaceFilePath()); };
        const auto afresh = [&] { return encoded(JSONCoding::decode<WorkspaceSnapshot>(encoded(core.snapshot()))); };
        const QByteArray before = onDisk();

        const auto edit = [&] {
            // Task 10 lies among the copied ones when the other spelling begins at 1500, task 4000
            // lies beyond that, and the removal shifts everything behind it.
            core.mutatingSnapshot([&](WorkspaceSnapshot& s) {
                s.tasks[10].edit().task.title = QStringLiteral("Changed among the copied");
                s.tasks[4000].edit().task.done = true;
                s.tasks.removeAt(2500);
                // JSON has no way to write a NaN, so encoding this record must fail. It comes
                // after the removal, so index 4500 is the task that was at 4501 before.
                if (unwritable)
                    s.tasks[4500].edit().task.percentDone = qQNaN();
            });
        };
        if (unwritable) {
            // The failure arises in the encoding and has to reach the caller as it is, even when
            // the record is encoded on another thread.
            QVERIFY_THROWS_EXCEPTION(EncodingError, edit());
            QCOMPARE(onDisk(), before);
            // Still 5000 tasks: the removal that ran before the failure is undone along with the
            // edits.
            QCOMPARE(core.snapshot().tasks.size(), tasks);
            return;
        }
        edit();
        QCOMPARE(onDisk(), afresh());
        QVERIFY(onDisk().contains("\"title\":\"Changed among the copied\""));
        // 3 projects, 3 labels, 4999 tasks after the removal, the attachment and the comment make
        // 5007.
        QCOMPARE(core.copyableRecords(), kProjects + kLabels + tasks - 1 + 2);

        // A second save shows that the places noted while writing on several threads are right,
        // since it copies nearly everything from that file.
        core.mutatingSnapshot([](WorkspaceSnapshot& s) { s.tasks[3000].edit().task.priority = 4; });
        QCOMPARE(onDisk(), afresh());
    }

    // Ids

    // The descriptions (and comments) stay in the file as it was read until one is looked at: reading, comparing,
    // saving and reopening give the same texts as if they had been read at once. Needs a file system with leases.
    void descriptionsStayInTheFileUntilRead()
    {
        const WorkspaceSnapshot original = editedWorkspace();
        // One description spelled otherwise than the writer writes it: read at once.
        QByteArray file = encoded(original);
        // In this literal the dash becomes the character itself, as the writer puts it. The one in
        // the replacement below has a doubled backslash and so stays a JSON escape in the file.
        const QByteArray plain = "\"description\":\"Line \\\"one\\\"\\n\\ttwo \u2014 3\"";
        QVERIFY(file.contains(plain));
        file.replace(plain, "\"description\":\"Line \\\"one\\\"\\n\\ttwo \\u2014 3\"");
        QVERIFY(prepare(file));
        LocalStoreCore core(folder());
        core.open();
        // A reference into the store's own snapshot, used just until the first change below. After
        // that the snapshot is asked for again each time.
        const QList<SharedRecord<StoredTask>>& tasks = core.snapshot().tasks;
        if (!tasks[0]->task.description.isDeferred())
            QSKIP("No lease can be had on this file system: descriptions are read at once");
        QVERIFY(!tasks[3]->task.description.isDeferred());
        // Only task 3 was read at once. One foreign spelling does not stop the other descriptions
        // from staying in the file.
        for (qsizetype i = 0; i < tasks.size(); ++i)
            QCOMPARE(tasks[i]->task.description.isDeferred(), i != 3);
        // Comments' texts too.
        QVERIFY(core.snapshot().comments[0]->comment.isDeferred());

        // Saves that copy a task and saves that encode it again (its title changed) write its description as it
        // is, the file they read from replaced by then, and without reading it.
        core.mutatingSnapshot([](WorkspaceSnapshot& s) { s.tasks[1].edit().task.title = QStringLiteral("renamed"); });
        // This save starts from the file the previous one wrote, so the unread descriptions have
        // to be found although the file they were opened from has been replaced.
        core.mutatingSnapshot([](WorkspaceSnapshot& s) { s.tasks[5].edit().task.title = QStringLiteral("again"); });
        for (const SharedRecord<StoredTask>& task : core.snapshot().tasks)
            QVERIFY(!task->task.description.isLoaded());
        // Built from the snapshot that was never on disk, so its texts were not read from any file
        // and make an independent comparison.
        WorkspaceSnapshot expected = original;
        expected.tasks[1].edit().task.title = QStringLiteral("renamed");
        expected.tasks[5].edit().task.title = QStringLiteral("again");
        QCOMPARE(readFile(workspaceFile()), encoded(expected));

        // The conversion to QString is what reads the text. The check after it shows that the
        // description then counts as loaded.
        const QString fifth = core.snapshot().tasks[5]->task.description;
        QCOMPARE(fifth, QStringLiteral("Line \"one\"\n\ttwo \u2014 5"));
        QVERIFY(core.snapshot().tasks[5]->task.description.isLoaded());
        // Comparing the snapshots needs the texts of the other tasks and the comment too, so this
        // also tries the descriptions that were still unread.
        QCOMPARE(core.snapshot(), expected);
        LocalStoreCore reopened(folder());
        reopened.open();
        QCOMPARE(reopened.snapshot(), expected);
    }

    // Another program opening the file to change it in place waits until the file has been copied: the
    // descriptions still read as they were, and saves write them so.
    void aFileChangedInPlaceIsCopiedFirst()
    {
        // Kept in memory as the reference, because the file itself is about to be destroyed.
        const WorkspaceSnapshot original = editedWorkspace();
        QVERIFY(prepare(original));
        LocalStoreCore core(folder());
        core.open();
        if (!core.snapshot().tasks[0]->task.description.isDeferred())
            QSKIP("No lease can be had on this file system: descriptions are read at once");
        {
            // Opening the file for writing is what breaks a lease. The open does not return until
            // the holder has given way, which gives the store its time to copy.
            QFile other(workspaceFile());
            // The truncation takes effect with this open, so a copy made any later would find
            // nothing left.
            QVERIFY(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // Blanks over the places where the first records were: a description still read from
            // this file would come out as spaces or fail.
            QVERIFY(other.write(QByteArray(200, ' ')) == 200);
        }
        QCOMPARE(core.snapshot(), original);
        // The save meets a file that is no longer the one it knows, so the records it did not
        // change must not be copied from there.
        core.mutatingSnapshot([](WorkspaceSnapshot& s) { s.tasks[2].edit().task.title = QStringLiteral("changed"); });
        WorkspaceSnapshot expected = original;
        expected.tasks[2].edit().task.title = QStringLiteral("changed");
        QCOMPARE(readFile(workspaceFile()), encoded(expected));
    }

    void idsNeverCollideWithAHandEditedFile()
    {
        QVERIFY(prepare(kLaggingCounters));
        LocalStoreCore core(folder());
        core.open();
        // A copy, so the ids taken from it do not use up any in the store. That is why the store
        // can still hand out project id 6 at the end.
        WorkspaceSnapshot s = core.exportSnapshot();
        QCOMPARE(s.takeProjectID(), 6); // counter 1, largest id 5
        QCOMPARE(s.nextProjectID, 7);
        QCOMPARE(s.takeProjectID(), 7);
        QCOMPARE(s.takeTaskID(), 10); // counter 2, largest id 9
        QCOMPARE(s.nextTaskID, 11);
        QCOMPARE(s.takeLabelID(), 9); // the counter is ahead: it wins
        QCOMPARE(s.nextLabelID, 10);
        QCOMPARE(s.takeAttachmentID(), 5); // never the file of attachment 4
        QCOMPARE(s.takeCommentID(), 3);    // counter 0, largest id 2
        // The mark for project 5 says 3, but a task there already has number 7, so the larger one
        // decides and the result is 8.
        QCOMPARE(s.nextTaskIndex(5), 8);   // high-water 3, but task 3 already has number 7
        // The mark holds the number to be given next and not the last one given, so after 8 it
        // stands at 9.
        QCOMPARE(s.taskIndexHighWater.value(QStringLiteral("5")), 9);
        QCOMPARE(s.nextTaskIndex(1), 3); // no mark, number 2 taken
        // A project without tasks or a mark starts at 1, and nothing checks here that the project
        // exists.
        QCOMPARE(s.nextTaskIndex(77), 1);
        QCOMPARE(s.taskIndexHighWater.value(QStringLiteral("77")), 2);

        // Through the store: the new project does not take project 5's place.
        const Project made =
            core.mutatingSnapshot([](WorkspaceSnapshot& w) { return LocalStoreCore::insertProject(w, draft("New")); });
        QCOMPARE(made.id, 6);
        // The position follows the id that was really given, so it is 393216 and not a value
        // derived from the lagging counter.
        QCOMPARE(made.position, 6.0 * 65536.0);
    }

    void idsStartAtOneAndFollowAConsistentCounter()
    {
        WorkspaceSnapshot s;
        QCOMPARE(s.takeTaskID(), 1);
        QCOMPARE(s.takeTaskID(), 2);
        // A counter below 1 is raised, so ids start at 1 even if the file was edited to hold a
        // negative number.
        s.nextCommentID = -20;
        QCOMPARE(s.takeCommentID(), 1);
        s.nextAttachmentID = 40;
        // The attachment has no id set, and the counter at 40 is ahead of it. The counter wins, so
        // ids given out earlier are not used again after their records are gone.
        s.attachments.append(TaskAttachment{});
        QCOMPARE(s.takeAttachmentID(), 40);
        QCOMPARE(s.nextAttachmentID, 41);
    }

    void idsNeverOverflow_data()
    {
        QTest::addColumn<qint64>("counter");
        QTest::addColumn<qint64>("largestID");
        QTest::addColumn<qint64>("expected"); // 0: refused
        // The largest value is itself refused as an id, because the counter could not move past it
        // without overflowing.
        QTest::newRow("counter at the largest value") << kMax << qint64(1) << qint64(0);
        QTest::newRow("id at the largest value") << qint64(1) << kMax << qint64(0);
        // The largest value less one is given out, and the counter then stands at the largest
        // value, where the next request is refused.
        QTest::newRow("last id that fits") << kMax - 1 << qint64(1) << kMax - 1;
        // Here the existing id decides: one above it is the largest value less one, which still
        // fits.
        QTest::newRow("id one below the largest") << qint64(1) << kMax - 2 << kMax - 1;
    }

    void idsNeverOverflow()
    {
        QFETCH(qint64, counter);
        QFETCH(qint64, largestID);
        QFETCH(qint64, expected);
        WorkspaceSnapshot s;
        s.nextLabelID = counter;
        VikunjaLabel label;
        label.id = largestID;
        s.labels.append(label);
        // The same two numbers serve as the mark and the index of project 1, so task numbers are
        // tested against the same edge as ids.
        s.taskIndexHighWater.insert(QStringLiteral("1"), counter);
        s.tasks.append(storedTask(1, 1, largestID));
        if (expected == 0) {
            QVERIFY_THROWS_EXCEPTION(KovraError, s.takeLabelID());
            // A refusal must leave the counter as it was. A counter that wrapped around would give
            // out ids that are already in use.
            QCOMPARE(s.nextLabelID, counter);
            QVERIFY_THROWS_EXCEPTION(KovraError, s.nextTaskIndex(1));
            QCOMPARE(s.taskIndexHighWater.value(QStringLiteral("1")), counter);
        } else {
            QCOMPARE(s.takeLabelID(), expected);
            QCOMPARE(s.nextLabelID, kMax);
            QCOMPARE(s.nextTaskIndex(1), expected);
        }
    }

    // Project drafts

    void validatesDrafts_data()
    {
        // The rows with two faults fix the order of the checks: title, then length of the
        // identifier, then duplicate, then parent.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<qint64>("parent");
        QTest::addColumn<int>("expected"); // -1: accepted, else a LocalStoreError::Kind
        using K = LocalStoreError::Kind;
        // Ten letters that take twenty bytes in UTF-8, so a length counted in bytes would refuse
        // them.
        const QString accentedTen = QString::fromUtf8("\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9\u00C9");
        // Ten letters, each followed by a combining accent, which makes twenty UTF-16 units. They
        // are accepted, so the limit counts characters as a reader sees them.
        QString decomposedTen;
        for (int i = 0; i < 10; ++i)
            decomposedTen += QString::fromUtf8("E\u0301");
        QTest::newRow("plain") << "Work"
                               << "" << qint64(0) << -1;
        QTest::newRow("spaces only") << " \n\t "
                                     << "" << qint64(0) << int(K::emptyTitle);
        QTest::newRow("empty title beats long identifier") << ""
                                                           << "ABCDEFGHIJKL" << qint64(0) << int(K::emptyTitle);
        QTest::newRow("10 characters") << "T"
                                       << "ABCDEFGHIJ" << qint64(0) << -1;
        QTest::newRow("11 characters") << "T"
                                       << "ABCDEFGHIJK" << qint64(0) << int(K::identifierTooLong);
        QTest::newRow("10 accented letters") << "T" << accentedTen << qint64(0) << -1;
        QTest::newRow("10 letters with combining accents") << "T" << decomposedTen << qint64(0) << -1;
        QTest::newRow("surrounding spaces do not count") << "T"
                                                         << "  ABCDEFGHIJ  " << qint64(0) << -1;
        // Written in lower case, and still equal to the stored "HOME" because the identifier is
        // put into upper case before the comparison.
        QTest::newRow("duplicate") << "T"
                                   << "home" << qint64(0) << int(K::duplicateIdentifier);
        // The stored identifier spells the last letter as E with a combining accent, this one as a
        // single character. Both look the same, so they must count as the same.
        QTest::newRow("canonically equal duplicate")
            << "T" << QString::fromUtf8("CAF\u00C9") << qint64(0) << int(K::duplicateIdentifier);
        QTest::newRow("long and duplicate") << "T"
                                            << "HOMEHOMEHOME" << qint64(0) << int(K::identifierTooLong);
        QTest::newRow("missing parent") << "T"
                                        << "" << qint64(99) << int(K::projectNotFound);
        QTest::newRow("duplicate before missing parent") << "T"
                                                         << "HOME" << qint64(99) << int(K::duplicateIdentifier);
        // An archived project is accepted as a parent. Only a parent that does not exist is
        // refused.
        QTest::newRow("archived parent") << "T"
                                         << "" << qint64(3) << -1;
    }

    void validatesDrafts()
    {
        QFETCH(QString, title);
        QFETCH(QString, identifier);
        QFETCH(qint64, parent);
        QFETCH(int, expected);
        WorkspaceSnapshot s;
        // The three projects are added by hand, so the counter is set to match them and an
        // accepted draft gets id 4.
        s.nextProjectID = 4;
        s.projects.append(project(1, 0, QStringLiteral("HOME")));
        s.projects.append(project(2, 0, QString::fromUtf8("CAFE\u0301")));
        s.projects.append(project(3, 0, {}, true));
        // The whole snapshot is kept as bytes, so any trace of a refused draft shows, be it in a
        // list or in a counter.
        const QByteArray before = encoded(s);
        const auto kind = storeErrorOf([&] { LocalStoreCore::insertProject(s, draft(title, identifier, parent)); });
        if (expected < 0) {
            QCOMPARE(kind, std::optional<LocalStoreError::Kind>());
            QCOMPARE(s.projects.size(), 4);
            QCOMPARE(s.projects.last()->id, 4);
            QCOMPARE(s.nextProjectID, 5);
        } else {
            QCOMPARE(kind, std::optional(LocalStoreError::Kind(expected)));
            QCOMPARE(encoded(s), before); // a refused draft uses up no id
        }
    }

    void insertsNormalisedDrafts()
    {
        WorkspaceSnapshot s;
        ProjectDraft d;
        // Spaces and a line break around the title are dropped, while the description below keeps
        // its spaces, since they may belong to the text.
        d.title = QStringLiteral("  Garden \n");
        d.description = QStringLiteral("  kept as is ");
        d.identifier = QStringLiteral(" abc ");
        d.hexColor = QStringLiteral("#FFaa00");
        d.isFavorite = true;
        const Project first = LocalStoreCore::insertProject(s, d);
        QCOMPARE(first.id, 1);
        QCOMPARE(first.title, QStringLiteral("Garden"));
        QCOMPARE(first.description, QStringLiteral("  kept as is "));
        // Trimmed and put into upper case. The colour only loses its leading # and keeps its mixed
        // case.
        QCOMPARE(first.identifier, QStringLiteral("ABC"));
        QCOMPARE(first.hexColor, QStringLiteral("FFaa00"));
        QCOMPARE(first.position, 65536.0);
        QCOMPARE(first.maxPermission, 1);
        QVERIFY(first.isFavorite);
        QVERIFY(!first.isArchived);
        QCOMPARE(s.projects.size(), 1);
        // The returned project is the very state that was stored, so a caller can use it without
        // looking it up again.
        QCOMPARE(s.projects[0].get(), first);

        // Two projects may both have no identifier; the same identifier after normalising is a duplicate.
        QCOMPARE(LocalStoreCore::insertProject(s, draft("No id")).id, 2);
        QCOMPARE(LocalStoreCore::insertProject(s, draft("No id either")).id, 3);
        QCOMPARE(storeErrorOf([&] { LocalStoreCore::insertProject(s, draft("Again", "Abc")); }),
                 LocalStoreError::Kind::duplicateIdentifier);
        // Case differs only before upper-casing: validation itself does no case folding.
        QVERIFY(!storeErrorOf([&] { LocalStoreCore::validate(s, draft("Again", "abc")); }));
        // The project itself keeps its identifier in an update.
        QVERIFY(!storeErrorOf([&] { LocalStoreCore::validate(s, draft("Garden", "ABC"), 1); }));
        // The last argument names the project being updated, which is left out of the search for
        // duplicates. Here it is project 2, so project 1 still counts.
        QCOMPARE(storeErrorOf([&] { LocalStoreCore::validate(s, draft("Other", "ABC"), 2); }),
                 LocalStoreError::Kind::duplicateIdentifier);
    }

    void validatesParents_data()
    {
        QTest::addColumn<qint64>("projectID");
        QTest::addColumn<qint64>("parent");
        QTest::addColumn<bool>("cycle");
        // 1 ← 2 ← 3 (3 is the grandchild of 1); 4 stands alone; 5 and 6 point at each other.
        QTest::newRow("top level") << qint64(1) << qint64(0) << false;
        QTest::newRow("itself") << qint64(1) << qint64(1) << true;
        QTest::newRow("under its child") << qint64(1) << qint64(2) << true;
        // Going up from project 3 leads to 2 and then to 1, the project to be moved. The check has
        // to follow the whole chain and not just the direct parent.
        QTest::newRow("under its grandchild") << qint64(1) << qint64(3) << true;
        QTest::newRow("under another tree") << qint64(1) << qint64(4) << false;
        QTest::newRow("child under a sibling tree") << qint64(3) << qint64(4) << false;
        // A parent that does not exist is no cycle and passes here. Its absence is reported by
        // insertProject as projectNotFound.
        QTest::newRow("under a missing project") << qint64(1) << qint64(99) << false;
        // Going up from 5 leads to 6 and back to 5 without ever meeting 4. The check must notice
        // the repetition and end, and it reports a cycle.
        QTest::newRow("into a loop it is not part of") << qint64(4) << qint64(5) << true;
    }

    void validatesParents()
    {
        QFETCH(qint64, projectID);
        QFETCH(qint64, parent);
        QFETCH(bool, cycle);
        WorkspaceSnapshot s;
        s.projects = {project(1), project(2, 1), project(3, 2), project(4), project(5, 6), project(6, 5)};
        const auto kind = storeErrorOf([&] { LocalStoreCore::validateParent(s, projectID, parent); });
        QCOMPARE(kind,
                 cycle ? std::optional(LocalStoreError::Kind::projectCycle) : std::optional<LocalStoreError::Kind>());
    }

    void checksShareOneOrder()
    {
        WorkspaceSnapshot s;
        // The id 1 appears twice, first open and then archived, as a hand-edited file might have
        // it.
        s.projects = {project(1), project(2, 0, {}, true), project(1, 0, {}, true)};
        s.tasks = {storedTask(7, 1, 0), storedTask(7, 2, 0)};
        using K = LocalStoreError::Kind;
        QCOMPARE(LocalStoreCore::requireWritableProject(s, 1), 0); // the first match counts
        QCOMPARE(storeErrorOf([&] { LocalStoreCore::requireWritableProject(s, 2); }), K::archivedProject);
        QCOMPARE(storeErrorOf([&] { LocalStoreCore::requireWritableProject(s, 3); }), K::projectNotFound);
        // The functions return the index of the record found, so for the doubled task id 7 the
        // answer is the first place, 0.
        QCOMPARE(LocalStoreCore::requireTask(s, 7), 0);
        QCOMPARE(storeErrorOf([&] { LocalStoreCore::requireTask(s, 8); }), K::taskNotFound);
        QCOMPARE(storeErrorOf([&] { LocalStoreCore::requireLabel(s, 1); }), K::labelNotFound);
        // Id 1 is in the set because its second record is archived, although
        // requireWritableProject accepts it by the first. The set looks at all records, the lookup
        // stops at the first match.
        QCOMPARE(s.archivedProjectIDs(), QSet<qint64>({1, 2}));
    }

    // Paging

    void pagesNeverOverflow_data()
    {
        // Pages count from 1, and the slice runs from start up to but not including end.
        QTest::addColumn<qint64>("page");
        QTest::addColumn<qint64>("perPage");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<qint64>("end");
        QTest::addColumn<bool>("hasMore");
        QTest::newRow("first of 65") << qint64(1) << qint64(30) << qint64(65) << qint64(0) << qint64(30) << true;
        QTest::newRow("second of 65") << qint64(2) << qint64(30) << qint64(65) << qint64(30) << qint64(60) << true;
        QTest::newRow("third of 65") << qint64(3) << qint64(30) << qint64(65) << qint64(60) << qint64(65) << false;
        // A page behind the last item gives 0 to 0 and not 65 to 65, the same empty slice as for a
        // page or size that makes no sense.
        QTest::newRow("fourth of 65") << qint64(4) << qint64(30) << qint64(65) << qint64(0) << qint64(0) << false;
        // The page ends exactly with the last item, so there is no further one, although the page
        // is full.
        QTest::newRow("second of 60") << qint64(2) << qint64(30) << qint64(60) << qint64(30) << qint64(60) << false;
        QTest::newRow("page 0") << qint64(0) << qint64(30) << qint64(65) << qint64(0) << qint64(0) << false;
        QTest::newRow("size 0") << qint64(1) << qint64(0) << qint64(65) << qint64(0) << qint64(0) << false;
        QTest::newRow("no items") << qint64(1) << qint64(30) << qint64(0) << qint64(0) << qint64(0) << false;
        // Multiplying the page by the size would overflow here, and so would adding the size to a
        // later start. The result must be an empty slice, not a wrapped index.
        QTest::newRow("largest page") << kMax << qint64(30) << qint64(65) << qint64(0) << qint64(0) << false;
        QTest::newRow("largest size") << qint64(1) << kMax << qint64(65) << qint64(0) << qint64(65) << false;
        QTest::newRow("largest both") << kMax << kMax << qint64(65) << qint64(0) << qint64(0) << false;
        // Taking one from this page number would already overflow, so it has to be refused before
        // any arithmetic.
        QTest::newRow("lowest page") << std::numeric_limits<qint64>::min() << qint64(30) << qint64(65) << qint64(0)
                                     << qint64(0) << false;
    }

    void pagesNeverOverflow()
    {
        QFETCH(qint64, page);
        QFETCH(qint64, perPage);
        QFETCH(qint64, count);
        QFETCH(qint64, start);
        QFETCH(qint64, end);
        QFETCH(bool, hasMore);
        const auto slice = LocalStoreCore::pageSlice(page, perPage, qsizetype(count));
        QCOMPARE(slice, (LocalStoreCore::PageSlice{qsizetype(start), qsizetype(end), hasMore}));
    }

    void recordPlacesPastFourGiBAreNotKnown_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<bool>("known");
        // 4,294,967,295, the largest number an unsigned 32-bit field can hold.
        constexpr qint64 kLimit = qint64(std::numeric_limits<quint32>::max());
        QTest::newRow("first") << qint64(0) << qint64(2) << true;
        // The end may reach the limit but not pass it: ten bytes from ten below fit, and the next
        // row's eleven do not.
        QTest::newRow("ends at the limit") << kLimit - 10 << qint64(10) << true;
        QTest::newRow("ends past the limit") << kLimit - 10 << qint64(11) << false;
        QTest::newRow("starts past the limit") << kLimit + 1 << qint64(2) << false;
        QTest::newRow("longer than the limit") << qint64(0) << kLimit + 1 << false;
        QTest::newRow("negative") << qint64(-1) << qint64(2) << false;
        // A length of 0 is itself the sign for a place that is not known, so an empty record
        // cannot be noted as known.
        QTest::newRow("empty") << qint64(5) << qint64(0) << false;
    }

    // A place that does not fit is not known, so a save encodes the record instead of copying the wrong bytes.
    void recordPlacesPastFourGiBAreNotKnown()
    {
        QFETCH(qint64, offset);
        QFETCH(qint64, length);
        QFETCH(bool, known);
        const WorkspaceFile::Span span = WorkspaceFile::Span::at(offset, length);
        QCOMPARE(span.length != 0, known);
        if (known) {
            QCOMPARE(qint64(span.offset), offset);
            QCOMPARE(qint64(span.length), length);
        }
    }

    // The store on its own thread

    void storeOpensOnItsThreadInTheDefaultFolder()
    {
        // The variable belongs to the whole process, so its value is kept and put back before any
        // check can leave the test early.
        const QByteArray previous = qgetenv("XDG_DATA_HOME");
        const QString data = scratchPath(QStringLiteral("data"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        const QString directory = LocalStore::defaultDirectory();
        // A null array means the variable was not set at all, unlike an empty one. It is then
        // removed again instead of being set to nothing.
        if (previous.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", previous);

        QCOMPARE(directory, QDir(data).filePath(QStringLiteral("Kovra")));
        QVERIFY(QFileInfo(data).isDir());
        QVERIFY(!QFileInfo::exists(directory)); // the store creates its own folder when it opens

        TestLocalStore store(directory);
        // The request is made before the open and must fail through the result, as the caller is
        // on another thread and no exception can reach it directly.
        QCOMPARE(settle(store.exportSnapshot()).storeError(), std::optional(LocalStoreError::Kind::notOpen));
        await(store.open());
        QCOMPARE(readFile(QDir(directory).filePath(QStringLiteral("workspace.json"))), kFreshWorkspace);

        const WorkspaceSnapshot exported = await(store.exportSnapshot());
        QCOMPARE(exported.projects.size(), 1);
        // perform runs the function on the store's thread with the core itself, and its result
        // comes back to the waiting test.
        const auto threads = await(store.perform([](LocalStoreCore& core) {
            core.requireOpen();
            return QThread::currentThread();
        }));
        // The pointer is only compared and not used, since the thread belongs to the store.
        QVERIFY(threads != QThread::currentThread());
        QDir(data).removeRecursively();
    }

    void storeErrorsAndCancellationReachTheCaller()
    {
        QVERIFY(prepare("{\"schemaVersion\":2}"));
        LocalStore store(folder());
        // The error arises on the store's thread and still arrives with its kind, so callers can
        // tell it from other failures.
        QCOMPARE(settle(store.open()).storeError(), std::optional(LocalStoreError::Kind::unreadableWorkspace));

        LocalStore fresh(scratchPath(QStringLiteral("other")));
        CancellationSource source;
        // Cancelled before the open is even asked for, so the outcome does not depend on how fast
        // the store's thread is.
        source.cancel();
        QVERIFY(settle(fresh.open(source.token())).cancelled());
        QVERIFY(!QFileInfo::exists(fresh.directory())); // a cancelled open touches nothing
    }
};

// Starts a QCoreApplication without any GUI, which is enough for files and threads. The include
// below it brings in the moc output, needed because a class with Q_OBJECT is defined in this
// source file.
QTEST_GUILESS_MAIN(TestLocalStoreCore)
#include "tst_localstorecore.moc"
