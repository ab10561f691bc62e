/*
 * Drives a LocalStore through project updates, project deletion and label edits, and checks each
 * outcome both in memory and on disk. Most tests start from one prepared workspace, written out
 * with its attachment files, then call the store's asynchronous methods and wait for a value or a
 * captured error. Refusals are compared by error kind and by unchanged file bytes. A limit on file
 * size makes writes fail, so that rollback can be seen. The folder on disk is the state the tests
 * share, so it is removed before each of them.
 */
#include "LocalStoreTesting.h"

#include <QtTest>

using namespace LocalStoreTesting;

namespace {

// Projects 1 (Inbox), 2 > 3 > 4 (a chain, 4 archived) and 5 (elsewhere), stored out of tree order: 4 before its
// parent 3, so that the subtree search needs more than one pass. Tasks 10 (in 2), 11 (in 3), 12 (in 4), 13 and
// 14 (in 5); 12 and 13 are related both ways, 11 and 14 too; 12 is a subtask of 10. Attachments 20 (task 10), 21
// (task 12), 22 (task 13); comments on 11 and 14. Labels 1 and 2 on tasks in and outside the subtree.
WorkspaceSnapshot subtreeWorkspace()
{
    WorkspaceSnapshot snapshot;
    // Each counter stands one above the highest id in use, for example 15 after task 14. The
    // delete test relies on this: the next project must get id 6 although 2, 3 and 4 are free by
    // then.
    snapshot.nextProjectID = 6;
    snapshot.nextTaskID = 15;
    snapshot.nextLabelID = 3;
    snapshot.nextAttachmentID = 23;
    snapshot.nextCommentID = 33;
    snapshot.projects = {project(1), project(2, 0, "TOP"), project(4, 3, "DEEP", true), project(5, 0, "ELSE"),
                         project(3, 2, "MID")};
    snapshot.labels = {label(1, "One"), label(2, "Two")};
    // The arguments are id, project, index within the project, and label ids. Project 4 holds only
    // task 12, so removing that project alone still touches relations, attachment 21 and label 2.
    snapshot.tasks = {storedTask(10, 2, 10, {1}), storedTask(11, 3, 11), storedTask(12, 4, 12, {2}),
                      storedTask(13, 5, 13, {1, 2}), storedTask(14, 5, 14)};
    // Each link is stored as two rows, one for each end, with the owning task first: {10, 12,
    // subtask} says that 12 is a subtask of 10, and {12, 10, parentTask} is its mirror. Deleting a
    // task has to remove both rows.
    snapshot.relations = {
        {12, 13, TaskRelationKind::blocking, std::nullopt}, {13, 12, TaskRelationKind::blocked, std::nullopt},
        {14, 11, TaskRelationKind::related, std::nullopt},  {11, 14, TaskRelationKind::related, std::nullopt},
        {10, 12, TaskRelationKind::subtask, std::nullopt},  {12, 10, TaskRelationKind::parentTask, std::nullopt},
        {13, 14, TaskRelationKind::precedes, std::nullopt}, {14, 13, TaskRelationKind::follows, std::nullopt},
    };
    snapshot.attachments = {attachment(20, 10), attachment(21, 12), attachment(22, 13)};
    snapshot.comments = {comment(30, 11), comment(31, 14), comment(32, 11)};
    // Keyed by project id as text; each value is one above the highest task index in that project,
    // as 14 in project 5 gives 15.
    snapshot.taskIndexHighWater = {{"2", 11}, {"3", 12}, {"4", 13}, {"5", 15}};
    return snapshot;
}

} // namespace

// The private base supplies the folder and the helpers for reading and writing it. Stores are
// created inside the tests, so none of them outlives the folder contents it was opened on.
class TestLocalStoreProjects : public QObject, private WorkspaceFolder
{
    Q_OBJECT

private:
    std::unique_ptr<LocalStore> subtreeStore()
    {
        // Each attachment file holds its own id as text, "22" for attachment 22, so that a later
        // read shows not only that a file is there but also that it is the right one.
        auto store = storeWith(subtreeWorkspace());
        for (const qint64 id : {20, 21, 22})
            putAttachment(id, QByteArray::number(id));
        return store;
    }

private slots:
    // Qt Test runs this before each test function and each data row. Without the removal, a
    // workspace file left by one row would give the next one its labels and counters.
    void init()
    {
        QVERIFY(isValid());
        removeFolder();
    }

    // Updating projects

    void updateWritesTheNormalisedDraft()
    {
        auto store = subtreeStore();
        // The draft moves project 3 from parent 2 to parent 5. Title and identifier are trimmed
        // and the identifier is put in upper case, so " mid " becomes "MID"; the description keeps
        // its spaces, and the colour loses its "#" but keeps its letter case.
        ProjectDraft d = draft("  Renamed \n", " mid ", 5);
        d.description = "  kept as is ";
        d.hexColor = "#FFaa00";
        d.isFavorite = true;
        const Project updated = await(store->updateProject(3, d));

        QCOMPARE(updated.id, 3);
        QCOMPARE(updated.title, QStringLiteral("Renamed"));
        QCOMPARE(updated.identifier, QStringLiteral("MID")); // its own identifier is no duplicate
        QCOMPARE(updated.description, QStringLiteral("  kept as is "));
        QCOMPARE(updated.hexColor, QStringLiteral("FFaa00"));
        QCOMPARE(updated.parentProjectID, 5);
        QVERIFY(updated.isFavorite);
        QVERIFY(!updated.isArchived);
        // The test sets neither position nor permission on the draft; project 3 is expected at 3 *
        // 65536 = 196608 even under its new parent.
        QCOMPARE(updated.position, 3 * 65536.0);
        QCOMPARE(updated.maxPermission, 1);

        // In its place, on disk, and nothing else changed.
        const auto onDisk = written();
        // Project 3 was stored last and must stay there: an update replaces the record where it
        // is, so index 4 below is still project 3.
        QCOMPARE(idsOf(onDisk.projects), (QList<qint64>{1, 2, 4, 5, 3}));
        QCOMPARE(*onDisk.projects[4], updated);
        QCOMPARE(onDisk.tasks, subtreeWorkspace().tasks);

        // Back to the top level.
        QCOMPARE(await(store->updateProject(3, draft("Top", "MID", 0))).parentProjectID, 0);
    }

    // Project 4 is archived from the start, so only project 3 can show whether the flag spreads
    // downwards. The listing keeps the stored order 1, 2, 4, 5, 3, which puts project 2 at index 1
    // and project 3 at index 4.
    void archivingLeavesSubprojectsAlone()
    {
        auto store = subtreeStore();
        ProjectDraft d = draft("P2", "TOP");
        d.isArchived = true;
        QVERIFY(await(store->updateProject(2, d)).isArchived);
        const QList<Project> projects = await(store->listProjects());
        QCOMPARE(projects.size(), 5);
        QVERIFY(projects[1].isArchived);
        QVERIFY(!projects[4].isArchived); // project 3, its child
    }

    // Several rows break two rules at once and so fix the order of the checks: unknown project,
    // blank title, identifier length, duplicate identifier, then parent. Changing that order in
    // the store changes which error a caller sees. The expected kind travels as an int and is cast
    // back in the test.
    void updateRefusals_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<qint64>("parent");
        QTest::addColumn<int>("expected");

        using K = LocalStoreError::Kind;
        QTest::newRow("no such project, empty title") << qint64(9) << ""
                                                      << "" << qint64(0) << int(K::projectNotFound);
        QTest::newRow("blank title before long identifier") << qint64(3) << " \n"
                                                            << "ABCDEFGHIJK" << qint64(0) << int(K::emptyTitle);
        QTest::newRow("eleven characters") << qint64(3) << "T"
                                           << "ABCDEFGHIJK" << qint64(0) << int(K::identifierTooLong);
        // Project 5 is stored with "ELSE", so "else" collides only if identifiers are compared
        // without regard to case or after conversion to upper case.
        QTest::newRow("another project's identifier, any case") << qint64(3) << "T"
                                                                << "else" << qint64(0) << int(K::duplicateIdentifier);
        QTest::newRow("duplicate before missing parent") << qint64(3) << "T"
                                                         << "TOP" << qint64(99) << int(K::duplicateIdentifier);
        // A missing parent gives the same kind as a missing project, so the kind alone does not
        // tell a caller which of the two ids was wrong.
        QTest::newRow("missing parent") << qint64(3) << "T"
                                        << "" << qint64(99) << int(K::projectNotFound);
        QTest::newRow("under itself") << qint64(2) << "T"
                                      << "" << qint64(2) << int(K::projectCycle);
        QTest::newRow("under its child") << qint64(2) << "T"
                                         << "" << qint64(3) << int(K::projectCycle);
        // The chain is 2 > 3 > 4, so a check of the direct parent alone would miss this one: it
        // has to climb from 4 through 3 to reach 2.
        QTest::newRow("under its grandchild") << qint64(2) << "T"
                                              << "" << qint64(4) << int(K::projectCycle);
    }

    void updateRefusals()
    {
        QFETCH(qint64, id);
        QFETCH(QString, title);
        QFETCH(QString, identifier);
        QFETCH(qint64, parent);
        QFETCH(int, expected);

        auto store = subtreeStore();
        // Read after the store is set up, so the comparison covers the refused update alone. File
        // and memory are both checked, because a change made only in memory would stay hidden
        // until the next successful write.
        const QByteArray before = readFile(workspaceFile());
        QCOMPARE(settle(store->updateProject(id, draft(title, identifier, parent))).storeError(),
                 std::optional(LocalStoreError::Kind(expected)));
        QCOMPARE(readFile(workspaceFile()), before);
        QCOMPARE(await(store->exportSnapshot()), subtreeWorkspace());
    }

    // Deleting projects

    void deleteRemovesTheWholeSubtree()
    {
        auto store = subtreeStore();
        // Takes projects 2, 3 and 4. In stored order, 4 comes up before its parent 3 is known to
        // belong to the subtree, so a single pass would leave 4 behind as an orphan.
        await(store->deleteProject(2));

        const auto onDisk = written();
        QCOMPARE(await(store->exportSnapshot()), onDisk);
        QCOMPARE(idsOf(onDisk.projects), (QList<qint64>{1, 5}));
        QCOMPARE(onDisk.tasks.size(), 2);
        QCOMPARE(onDisk.tasks[0]->task.id, 13);
        QCOMPARE(onDisk.tasks[1]->task.id, 14);
        // Only the relations between the tasks left; task 13 and 14 lose their links into the subtree.
        QCOMPARE(onDisk.relations, (QList<StoredRelation>{{13, 14, TaskRelationKind::precedes, std::nullopt},
                                                          {14, 13, TaskRelationKind::follows, std::nullopt}}));
        QCOMPARE(onDisk.attachments.size(), 1);
        QCOMPARE(onDisk.attachments[0]->id, 22);
        QCOMPARE(onDisk.comments.size(), 1);
        QCOMPARE(onDisk.comments[0]->id, 31);
        // Keys "2", "3" and "4" go with their projects; project 5 keeps 15, so its next task index
        // does not fall back.
        QCOMPARE(onDisk.taskIndexHighWater, (QMap<QString, qint64>{{"5", 15}}));
        // Labels stay, with the tasks that carry them; no counter goes back.
        QCOMPARE(onDisk.labels.size(), 2);
        QCOMPARE(onDisk.tasks[0]->labelIDs, (QList<qint64>{1, 2}));
        QCOMPARE(onDisk.nextProjectID, 6);
        QCOMPARE(onDisk.nextTaskID, 15);
        QCOMPARE(onDisk.nextAttachmentID, 23);

        // Attachments 20 and 21 belonged to tasks 10 and 12, both in the subtree. Removing the
        // records is not enough: their files must go as well, while the file of task 13 stays
        // untouched.
        QVERIFY(!QFileInfo::exists(attachmentFile(20)));
        QVERIFY(!QFileInfo::exists(attachmentFile(21)));
        QCOMPARE(readFile(attachmentFile(22)), QByteArray("22"));

        // Ids are not handed out again.
        QCOMPARE(await(store->createProject(draft("New"))).id, 6);
        QCOMPARE(settle(store->deleteProject(3)).storeError(), std::optional(LocalStoreError::Kind::projectNotFound));
    }

    void deletingALeafKeepsItsParent()
    {
        auto store = subtreeStore();
        await(store->deleteProject(4));
        const WorkspaceSnapshot snapshot = await(store->exportSnapshot());
        QCOMPARE(idsOf(snapshot.projects), (QList<qint64>{1, 2, 5, 3}));
        // Four of the eight rows name task 12, as owner or as target, and go with it. The pairs 11
        // with 14 and 13 with 14 remain.
        QCOMPARE(snapshot.relations.size(), 4);
        QVERIFY(!snapshot.taskIndexHighWater.contains("4"));
        QVERIFY(snapshot.taskIndexHighWater.contains("3"));
        QVERIFY(!QFileInfo::exists(attachmentFile(21)));
        QVERIFY(QFileInfo::exists(attachmentFile(20)));
    }

    void failedDeleteKeepsEverything()
    {
        auto store = subtreeStore();
        const QByteArray before = readFile(workspaceFile());
        Settled<void> failed;
        {
            // The limit holds for this block only. The result is declared outside it, so that it
            // can be checked after normal writing is possible again.
            FileSizeLimit full(0);
            failed = settle(store->deleteProject(2));
        }
        QVERIFY(failed.fileSystemError());
        QCOMPARE(readFile(workspaceFile()), before);
        QCOMPARE(await(store->exportSnapshot()), subtreeWorkspace());
        // The files must outlive the failed write. If they were removed before the workspace file
        // was replaced, the records of 20 and 21 that remain would point at nothing.
        for (const qint64 id : {20, 21, 22})
            QCOMPARE(readFile(attachmentFile(id)), QByteArray::number(id));
    }

    void deleteKeepsAFileAnotherRecordNames()
    {
        // A hand-edited file in which a task outside the subtree names the same attachment id.
        WorkspaceSnapshot shared = subtreeWorkspace();
        // Attachment id 20 now has two records, one for task 10 inside the subtree and one for
        // task 14 outside. Deleting project 2 drops the first record, but the file may go only
        // when no remaining record names it.
        shared.attachments.append(attachment(20, 14));
        auto store = storeWith(shared);
        QVERIFY(putAttachment(20, "20"));
        await(store->deleteProject(2));
        QCOMPARE(readFile(attachmentFile(20)), QByteArray("20"));
        QCOMPARE(await(store->downloadTaskAttachment(14, 20)), QByteArray("20"));
    }

    // Labels

    void labelsAreNormalised_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("colour");
        QTest::addColumn<QString>("storedTitle");
        QTest::addColumn<QString>("storedColour");

        QTest::newRow("hash and mixed case") << "Urgent"
                                             << "#FFaa00"
                                             << "Urgent"
                                             << "FFaa00";
        // Characters that are not hexadecimal digits are dropped first, then the first six are
        // kept: "12-34-56-78" becomes "12345678" and then "123456".
        QTest::newRow("separators, more than six digits") << "x"
                                                          << "12-34-56-78"
                                                          << "x"
                                                          << "123456";
        // With no hexadecimal digit left the colour becomes empty; the label is still accepted.
        QTest::newRow("no digits") << "x"
                                   << "zz"
                                   << "x"
                                   << "";
        QTest::newRow("title trimmed") << " \tHome \n"
                                       << ""
                                       << "Home"
                                       << "";
    }

    void labelsAreNormalised()
    {
        QFETCH(QString, title);
        QFETCH(QString, colour);
        QFETCH(QString, storedTitle);
        QFETCH(QString, storedColour);

        // The folder was just removed, so the store opens empty and the first label gets id 1. The
        // update passes the same raw draft again and must arrive at the same stored label, which
        // shows that both paths normalise alike.
        LocalStore store(folder());
        await(store.open());
        const VikunjaLabel created = await(store.createLabel(LabelDraft{title, colour}));
        QCOMPARE(created, (VikunjaLabel{1, storedTitle, storedColour}));
        const VikunjaLabel updated = await(store.updateLabel(1, LabelDraft{title, colour}));
        QCOMPARE(updated, created);
        QCOMPARE(await(store.listLabels()), QList<VikunjaLabel>{created});
    }

    void labelIDsAreNeverReused()
    {
        LocalStore store(folder());
        await(store.open());
        // A refused title uses up no id: the next label created still gets 1.
        QCOMPARE(settle(store.createLabel(LabelDraft{" \n ", "abc"})).storeError(),
                 std::optional(LocalStoreError::Kind::emptyTitle));
        QCOMPARE(await(store.createLabel(LabelDraft{"A", ""})).id, 1);
        QCOMPARE(await(store.createLabel(LabelDraft{"A", ""})).id, 2); // titles need not be unique
        // Label 2 has the highest id when it is deleted. Taking the highest remaining id plus one
        // would hand out 2 again, while the stored counter goes on to 3.
        await(store.deleteLabel(2));
        QCOMPARE(await(store.createLabel(LabelDraft{"C", ""})).id, 3);

        Settled<VikunjaLabel> failed;
        {
            FileSizeLimit full(0);
            failed = settle(store.createLabel(LabelDraft{"Lost", ""}));
        }
        QVERIFY(failed.fileSystemError());
        // The failed write gave its id back.
        QCOMPARE(await(store.createLabel(LabelDraft{"D", ""})).id, 4);

        // Labels 1, 3 and 4 remain, so index 2 is "D"; "Lost" must not have stayed in memory after
        // its write failed.
        const QList<VikunjaLabel> labels = await(store.listLabels());
        QCOMPARE(labels.size(), 3);
        QCOMPARE(labels[2].title, QStringLiteral("D"));
    }

    void labelRefusals()
    {
        auto store = subtreeStore();
        const QByteArray before = readFile(workspaceFile());
        using K = LocalStoreError::Kind;
        // Both the id and the title are wrong here; the missing label is reported first.
        QCOMPARE(settle(store->updateLabel(9, LabelDraft{"", ""})).storeError(), std::optional(K::labelNotFound));
        QCOMPARE(settle(store->updateLabel(1, LabelDraft{"  ", "ff0000"})).storeError(), std::optional(K::emptyTitle));
        QCOMPARE(settle(store->deleteLabel(9)).storeError(), std::optional(K::labelNotFound));
        QCOMPARE(readFile(workspaceFile()), before);

        // This store is never opened. The calls also carry an empty title or an unknown id, so
        // notOpen has to be decided before any look at the arguments.
        LocalStore closed(scratchPath(QStringLiteral("closed")));
        QCOMPARE(settle(closed.createLabel(LabelDraft{"", ""})).storeError(), std::optional(K::notOpen));
        QCOMPARE(settle(closed.updateLabel(9, LabelDraft{})).storeError(), std::optional(K::notOpen));
        QCOMPARE(settle(closed.deleteLabel(9)).storeError(), std::optional(K::notOpen));
        QCOMPARE(settle(closed.updateProject(9, ProjectDraft{})).storeError(), std::optional(K::notOpen));
        QCOMPARE(settle(closed.deleteProject(9)).storeError(), std::optional(K::notOpen));
    }

    void deletingALabelTakesItOffEveryTask()
    {
        WorkspaceSnapshot snapshot = subtreeWorkspace();
        // Repeated ids can occur in stored data. Removing just the first match would turn {2, 1,
        // 2, 2} into {1, 2, 2} and leave references to a label that no longer exists.
        snapshot.tasks[0].edit().labelIDs = {2, 1, 2, 2};
        snapshot.tasks[3].edit().labelIDs = {1, 2};
        snapshot.labels.append(label(3, "Three"));
        snapshot.tasks[4].edit().labelIDs = {3, 1};
        auto store = storeWith(snapshot);

        await(store->deleteLabel(2));
        const WorkspaceSnapshot after = await(store->exportSnapshot());
        QCOMPARE(after.labels.size(), 2);
        QCOMPARE(after.tasks[0]->labelIDs, (QList<qint64>{1}));
        QCOMPARE(after.tasks[2]->labelIDs, QList<qint64>());
        QCOMPARE(after.tasks[3]->labelIDs, (QList<qint64>{1}));
        // Task 14 never carried label 2, so its list must come out as it was, with 3 still before
        // 1: the removal does not sort.
        QCOMPARE(after.tasks[4]->labelIDs, (QList<qint64>{3, 1}));
        QCOMPARE(written(), after);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in this source file, so the generated moc code has to be included below it.
QTEST_GUILESS_MAIN(TestLocalStoreProjects)
#include "tst_localstoreprojects.moc"
