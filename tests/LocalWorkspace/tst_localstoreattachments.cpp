/*
 * Checks how a local task store keeps attachments and comments, by comparing what its asynchronous
 * calls return with what lies on disk afterwards. A test starts from an empty folder, then either
 * opens a fresh workspace with one task added or writes a prepared snapshot first and opens a
 * store on it. Calls are run to their end with await where success is expected, and with settle
 * where the error itself is examined. Failures are provoked by a blocked path, a source file that
 * is gone or growing, or a file size limit, after which the tests look for records, files or
 * used-up ids left behind.
 */
#include "LocalStoreTesting.h"

#include <QtTest>

#include <atomic>
#include <optional>
#include <thread>

using namespace LocalStoreTesting;

namespace {

// The stores are pinned to this time, so creation and update times can be compared exactly instead
// of within a margin.
constexpr qint64 kNow = 1'700'000'000'000;

// Builds an upload whose bytes are already in memory. The fourth field, the path of a source file,
// is left at its default; tests that copy from disk fill in the struct themselves.
TaskUploadFile upload(const QString& name, const QByteArray& data, const QString& mimeType = "text/plain")
{
    return TaskUploadFile{name, mimeType, data};
}

// Project 1 with tasks 1 and 2; task 1 has attachment 4 (file present), task 2 has comments in stored order
// 10 (12:00), 11 (no time), 12 (10:00), 13 (12:00), 14 (no time); task 1 has comment 15.
WorkspaceSnapshot workspaceWithRecords()
{
    WorkspaceSnapshot snapshot;
    // Each counter is one above the highest id used below, for instance 5 after attachment 4 and
    // 16 after comment 15. Tests rely on this when they expect the next comment to get id 16.
    snapshot.nextProjectID = 2;
    snapshot.nextTaskID = 3;
    snapshot.nextAttachmentID = 5;
    snapshot.nextCommentID = 16;
    snapshot.projects = {project(1)};
    snapshot.tasks = {storedTask(1, 1, 1), storedTask(2, 1, 2)};
    snapshot.attachments = {attachment(4, 1)};
    // Milliseconds since the epoch, so noon is 43,200,000 on its first day. Both times lie far
    // before kNow, which makes a comment created by a test sort after the prepared ones.
    const qint64 noon = 12 * 3'600'000;
    const qint64 ten = 10 * 3'600'000;
    snapshot.comments = {comment(10, 2, noon), comment(11, 2), comment(12, 2, ten),
                         comment(13, 2, noon), comment(14, 2), comment(15, 1, ten)};
    return snapshot;
}

} // namespace

// The private base supplies the folder paths and the helpers that read, prepare and open the
// workspace, so the tests share one folder and depend on init() to empty it.
class TestLocalStoreAttachments : public QObject, private WorkspaceFolder
{
    Q_OBJECT

private:
    // A fresh workspace (Inbox only) with one task, id 1.
    std::unique_ptr<TestLocalStore> freshStoreWithTask()
    {
        auto store = openStore();
        fixClock(*store, kNow);
        // The task goes straight into the working snapshot, which fixes its id at 1 and leaves the
        // creation of tasks out of these tests.
        await(store->perform([](LocalStoreCore& core) {
            core.mutatingSnapshot([](WorkspaceSnapshot& working) { working.tasks.append(storedTask(1, 1)); });
        }));
        return store;
    }

    // Opens a store on the prepared snapshot. The bytes of attachment 4 must be put in place as
    // well, because the snapshot holds only its record and a download reads the file.
    std::unique_ptr<TestLocalStore> storeWithRecords()
    {
        // Checked by the tests through what the store reads.
        prepare(workspaceWithRecords());
        putAttachment(4, "four");
        auto store = openStore();
        fixClock(*store, kNow);
        return store;
    }

private slots:
    // Removes what the previous test left, so that ids start again from 1 in a fresh workspace and
    // checks that a folder does not exist mean something.
    void init()
    {
        QVERIFY(isValid());
        removeFolder();
    }

    // Uploads

    void uploadStoresEveryFilePrivately()
    {
        auto store = freshStoreWithTask();
        // The length is given because the data begins with a zero byte; without it the array would
        // end there and be empty. The bytes also include one above 127 and a newline, which a text
        // conversion could change.
        const QByteArray binary("\x00\x01\xff\n", 4);
        const auto result =
            await(store->uploadTaskAttachments(1, {upload("a.txt", "alpha"), upload("b.bin", binary, "")}));

        QVERIFY(result.errors.isEmpty());
        QCOMPARE(result.success.size(), 2);
        const TaskAttachment& first = result.success[0];
        QCOMPARE(first.id, 1);
        QCOMPARE(first.taskID, 1);
        QCOMPARE(first.created, std::optional(Instant::fromMSecs(kNow)));
        QVERIFY(!first.createdBy);
        QCOMPARE(first.file, (TaskAttachmentFile{1, "a.txt", "text/plain", 5}));
        // Name and type are kept as given, an empty type included.
        QCOMPARE(result.success[1].file, (TaskAttachmentFile{2, "b.bin", "", 4}));

        QCOMPARE(readFile(attachmentFile(1)), QByteArray("alpha"));
        QCOMPARE(readFile(attachmentFile(2)), binary);
        QCOMPARE(modeOf(attachmentsFolder()), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(modeOf(attachmentFile(1)), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(modeOf(attachmentFile(2)), QFile::ReadOwner | QFile::WriteOwner);

        // On disk before the call returned, in one write.
        const auto onDisk = written();
        // Two files took ids 1 and 2, so the stored counter must be 3. Had only memory been
        // updated, a store opened later could hand out the same ids again.
        QCOMPARE(onDisk.nextAttachmentID, 3);
        QCOMPARE(onDisk.attachments.size(), 2);
        QCOMPARE(*onDisk.attachments[0], first);
        QCOMPARE(await(store->listTaskAttachments(1)), result.success);
        QCOMPARE(await(store->downloadTaskAttachment(1, 2)), binary);
    }

    // A file given by its path is copied in a piece at a time; one that is gone by then fails the upload, naming it,
    // and undoes what was stored before it.
    void fileGivenByPathIsCopiedIn()
    {
        auto store = freshStoreWithTask();
        QVERIFY(QDir().mkpath(scratchPath(QStringLiteral("picked"))));
        const QString source = QDir(scratchPath(QStringLiteral("picked"))).filePath(QStringLiteral("scan.pdf"));
        // Over one piece of the copy.
        QByteArray bytes(3 * 1024 * 1024 + 17, 'x');
        // The first and last bytes differ from the filling, so a copy that loses its start or its
        // end can't pass for the whole.
        bytes[0] = '%';
        bytes[bytes.size() - 1] = '\n';
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();

        // The data field is empty and the path is set, so the bytes must come from the source. The
        // recorded size is then that of the file, 3,145,745 bytes.
        const TaskUploadFile byPath{QStringLiteral("scan.pdf"), QStringLiteral("application/pdf"), {}, source};
        const auto result = await(store->uploadTaskAttachments(1, {byPath}));
        QCOMPARE(result.success.size(), 1);
        QCOMPARE(result.success[0].file, (TaskAttachmentFile{1, "scan.pdf", "application/pdf", bytes.size()}));
        QCOMPARE(readFile(attachmentFile(1)), bytes);
        QCOMPARE(modeOf(attachmentFile(1)), QFile::ReadOwner | QFile::WriteOwner);
        QCOMPARE(readFile(source), bytes);

        QVERIFY(QFile::remove(source));
        // The in-memory file comes first and would take id 2; only then does the copy by path
        // fail. File 2 must therefore be gone again, while the attachment from the earlier upload
        // stays listed.
        const auto settled = settle(store->uploadTaskAttachments(1, {upload("a", "one"), byPath}));
        const auto error = settled.template errorAs<FileSystemError>();
        QVERIFY(error);
        QCOMPARE(error->path(), source);
        QCOMPARE(error->operation(), FileSystemError::Operation::read);
        QVERIFY(!QFileInfo::exists(attachmentFile(2)));
        QCOMPARE(await(store->listTaskAttachments(1)), result.success);
    }

    // A file still being written (a download, a recording) while it is copied in fails the upload, naming it, and
    // nothing is attached: it would otherwise be stored cut wherever the copy found its end.
    void fileThatGrowsWhileItIsCopiedInFailsTheUpload()
    {
        auto store = freshStoreWithTask();
        const QString source = scratchPath(QStringLiteral("recording.wav"));
        QVERIFY(writeFile(source, QByteArray(4 * 1024 * 1024, 'r')));
        // Both values are shared between the recorder thread and the test, hence atomic: one ends
        // the recording, the other shows that it has begun.
        std::atomic<bool> stop{false};
        std::atomic<int> appended{0};
        std::thread recorder([&] {
            QFile file(source);
            // Without a buffer each one-byte write reaches the file at once, so its size keeps
            // changing while the store copies. With buffering it would grow only in occasional
            // jumps.
            if (!file.open(QIODevice::Append | QIODevice::Unbuffered))
                return;
            while (!stop && file.write("s", 1) == 1)
                ++appended;
        });
        // Waits until the file has really started to grow; otherwise the first copies could finish
        // before the recorder writes its first byte.
        QTRY_VERIFY(appended > 0);

        const TaskUploadFile byPath{QStringLiteral("recording.wav"), QStringLiteral("audio/wav"), {}, source};
        std::optional<FileSystemError> error;
        // The recorder may be held up for a whole copy on a busy machine: that copy is whole as the file then was.
        for (int attempt = 0; attempt < 20 && !error; ++attempt) {
            // Read anew for each attempt, since an attempt that succeeds adds an attachment and
            // the list to compare with grows.
            const QList<TaskAttachment> before = await(store->listTaskAttachments(1));
            const auto settled = settle(store->uploadTaskAttachments(1, {byPath}));
            if (const auto failed = settled.template errorAs<FileSystemError>()) {
                error = *failed;
                QCOMPARE(await(store->listTaskAttachments(1)), before);
                // Each record has one file, so the counts must agree. Hidden files are counted
                // too, which would reveal a partial copy left under a temporary name.
                QCOMPARE(QDir(attachmentsFolder()).entryList(QDir::Files | QDir::Hidden).size(), before.size());
            } else {
                QVERIFY(!settled.error);
            }
        }
        // The flag has to be set before the join, because the recorder goes on for as long as its
        // writes succeed.
        stop = true;
        recorder.join();
        QVERIFY(error);
        QCOMPARE(error->path(), source);
        QCOMPARE(error->operation(), FileSystemError::Operation::read);
        QCOMPARE(error->message(),
                 QStringLiteral("The file “recording.wav” couldn’t be opened. (The file changed while "
                                "it was being copied.)"));
    }

    void emptyUploadStillWrites()
    {
        auto store = freshStoreWithTask();
        // With the workspace file deleted, finding it again after the call proves that an upload
        // of no files still saves the workspace.
        QFile::remove(workspaceFile());
        const auto result = await(store->uploadTaskAttachments(1, {}));
        QVERIFY(result.success.isEmpty());
        QVERIFY(result.errors.isEmpty());
        QVERIFY(QFileInfo(attachmentsFolder()).isDir());
        QVERIFY(QFileInfo::exists(workspaceFile()));
    }

    void uploadToAMissingTaskTouchesNothing()
    {
        auto store = freshStoreWithTask();
        // The task is looked up before anything is written: not even the attachments folder may
        // appear. The same holds below for a store that was never opened, whose directory must not
        // be created.
        const auto settled = settle(store->uploadTaskAttachments(7, {upload("a", "a")}));
        QCOMPARE(settled.storeError(), std::optional(LocalStoreError::Kind::taskNotFound));
        QVERIFY(!QFileInfo::exists(attachmentsFolder()));

        LocalStore closed(scratchPath(QStringLiteral("closed")));
        QCOMPARE(settle(closed.uploadTaskAttachments(1, {upload("a", "a")})).storeError(),
                 std::optional(LocalStoreError::Kind::notOpen));
        QVERIFY(!QFileInfo::exists(closed.directory()));
    }

    void failedSecondWriteUndoesTheFirst()
    {
        auto store = freshStoreWithTask();
        const QByteArray before = readFile(workspaceFile());
        // A folder (not empty, so that nothing can remove it by mistake) where the second file should go.
        QVERIFY(QDir().mkpath(QDir(attachmentFile(2)).filePath("inside")));

        // The files would get ids 1, 2 and 3. The second meets the folder and fails, so the first
        // must be removed again and the third must leave nothing.
        const auto settled =
            settle(store->uploadTaskAttachments(1, {upload("a", "one"), upload("b", "two"), upload("c", "three")}));
        QVERIFY(settled.fileSystemError());
        QVERIFY(!QFileInfo::exists(attachmentFile(1)));
        QVERIFY(!QFileInfo::exists(attachmentFile(3)));
        QVERIFY(QFileInfo(attachmentFile(2)).isDir());
        // Folders are left out of this listing, so the blocking one doesn't count, while hidden
        // and system entries would show a leftover temporary file.
        QCOMPARE(QDir(attachmentsFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
        QCOMPARE(readFile(workspaceFile()), before);

        const WorkspaceSnapshot snapshot = await(store->exportSnapshot());
        QVERIFY(snapshot.attachments.isEmpty());
        QCOMPARE(snapshot.nextAttachmentID, 1);

        // The ids were not used up.
        QDir(attachmentFile(2)).removeRecursively();
        // With the obstacle gone the upload gets id 1 again, as the failed call left the counter
        // where it was.
        const auto retried = await(store->uploadTaskAttachments(1, {upload("a", "one")}));
        QCOMPARE(retried.success.value(0).id, 1);
    }

    void failedWorkspaceWriteLeavesNoStrayFiles()
    {
        auto store = freshStoreWithTask();
        const QByteArray before = readFile(workspaceFile());
        // Declared outside the block so that the size limit ends before the checks, while the
        // outcome is still at hand.
        Settled<TaskAttachmentUploadResult> settled;
        {
            // Empty attachment files can still be written; the workspace cannot.
            FileSizeLimit full(0);
            // Files of zero bytes fit under a limit of zero, so both attachments are written and
            // the failure comes only with the workspace file. That is the point at which files
            // already stored must be taken back.
            settled = settle(store->uploadTaskAttachments(1, {upload("a", {}), upload("b", {})}));
        }
        QVERIFY(settled.fileSystemError());
        QCOMPARE(readFile(workspaceFile()), before);
        QCOMPARE(QDir(attachmentsFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
        const WorkspaceSnapshot snapshot = await(store->exportSnapshot());
        QVERIFY(snapshot.attachments.isEmpty());
        QCOMPARE(snapshot.nextAttachmentID, 1);
    }

    void uploadNeverWritesOverARecordedFile()
    {
        // The counter lags behind attachment 4, as in a hand-edited file.
        WorkspaceSnapshot lagging = workspaceWithRecords();
        // The counter now names an id that is already taken. Using it as it stands would overwrite
        // the file of attachment 4, so the store has to go past the highest recorded id and give
        // out 5.
        lagging.nextAttachmentID = 4;
        QVERIFY(prepare(lagging));
        QVERIFY(putAttachment(4, "four"));
        LocalStore store(folder());
        await(store.open());

        const auto result = await(store.uploadTaskAttachments(2, {upload("new", "new")}));
        QCOMPARE(result.success.value(0).id, 5);
        QCOMPARE(readFile(attachmentFile(4)), QByteArray("four"));
        QCOMPARE(readFile(attachmentFile(5)), QByteArray("new"));
    }

    // Download and delete

    void downloadChecksTheTaskAndTheFile()
    {
        auto store = storeWithRecords();
        QCOMPARE(await(store->downloadTaskAttachment(1, 4)), QByteArray("four"));
        // Through a task it does not belong to, or through no task at all.
        QCOMPARE(settle(store->downloadTaskAttachment(2, 4)).storeError(),
                 std::optional(LocalStoreError::Kind::attachmentNotFound));
        QCOMPARE(settle(store->downloadTaskAttachment(99, 4)).storeError(),
                 std::optional(LocalStoreError::Kind::attachmentNotFound));
        QCOMPARE(settle(store->downloadTaskAttachment(1, 5)).storeError(),
                 std::optional(LocalStoreError::Kind::attachmentNotFound));

        // The record stays while its bytes vanish. This must be reported as a file system error
        // and not as an unknown attachment, which would wrongly deny that the record exists.
        QFile::remove(attachmentFile(4));
        QVERIFY(settle(store->downloadTaskAttachment(1, 4)).fileSystemError());
    }

    void deleteRemovesTheFileAfterTheWrite()
    {
        auto store = storeWithRecords();
        QCOMPARE(settle(store->deleteTaskAttachment(2, 4)).storeError(),
                 std::optional(LocalStoreError::Kind::attachmentNotFound));

        // A failed write keeps record and file.
        Settled<void> failed;
        {
            // The save fails under this limit. If the file were removed before the save, the
            // record kept by the rollback would point to nothing.
            FileSizeLimit full(0);
            failed = settle(store->deleteTaskAttachment(1, 4));
        }
        QVERIFY(failed.fileSystemError());
        QCOMPARE(readFile(attachmentFile(4)), QByteArray("four"));
        QCOMPARE(await(store->listTaskAttachments(1)).size(), 1);

        await(store->deleteTaskAttachment(1, 4));
        QVERIFY(!QFileInfo::exists(attachmentFile(4)));
        QVERIFY(await(store->listTaskAttachments(1)).isEmpty());
        QVERIFY(written().attachments.isEmpty());
        // The counter does not go back.
        QCOMPARE(await(store->exportSnapshot()).nextAttachmentID, 5);
    }

    void deleteOfAVanishedFileSucceeds()
    {
        auto store = storeWithRecords();
        QFile::remove(attachmentFile(4));
        // The file is already gone, which is what the deletion wanted, so the call succeeds and
        // the record goes too; an error here would leave a record that can't be removed.
        QVERIFY(settle(store->deleteTaskAttachment(1, 4)).value);
        QVERIFY(await(store->exportSnapshot()).attachments.isEmpty());
    }

    // Comments

    void commentsListEarliestFirst()
    {
        auto store = storeWithRecords();
        QList<qint64> ids;
        for (const TaskComment& c : await(store->listComments(2)))
            ids.append(c.id);
        // Comments without a time come first, then 10:00, then 12:00. Equal ones keep their stored
        // order, hence 11 before 14 and 10 before 13.
        QCOMPARE(ids, (QList<qint64>{11, 14, 12, 10, 13}));
        QCOMPARE(settle(store->listComments(99)).storeError(), std::optional(LocalStoreError::Kind::taskNotFound));
    }

    void commentsAreStoredAsGiven()
    {
        auto store = storeWithRecords();
        const TaskComment created = await(store->createComment(1, "  hello\n"));
        QCOMPARE(created.id, 16);
        QCOMPARE(created.taskID, 1);
        QCOMPARE(created.comment, QStringLiteral("  hello\n"));
        QVERIFY(!created.author);
        QCOMPARE(created.created, std::optional(Instant::fromMSecs(kNow)));
        QCOMPARE(created.updated, created.created);
        // Index 1, because the prepared comment 15 of this task is older and comes first.
        QCOMPARE(await(store->listComments(1)).value(1), created);

        // The clock moves on five seconds so that the edit time can be told from the creation
        // time, which must stay.
        fixClock(*store, kNow + 5000);
        const TaskComment edited = await(store->updateComment(1, 16, "bye"));
        QCOMPARE(edited.comment, QStringLiteral("bye"));
        QCOMPARE(edited.created, created.created);
        QCOMPARE(edited.updated, std::optional(Instant::fromMSecs(kNow + 5000)));
        QCOMPARE(edited.id, 16);

        // Editing one with a creation time of its own and no author keeps both.
        const TaskComment older = await(store->updateComment(2, 12, "x"));
        QCOMPARE(older.created, std::optional(Instant::fromMSecs(10 * 3'600'000)));

        await(store->deleteComment(1, 16));
        const auto onDisk = written();
        // Six prepared comments plus one created minus one deleted. The counter stays at 17, so
        // the id of the deleted comment 16 isn't given out again.
        QCOMPARE(onDisk.comments.size(), 6);
        QCOMPARE(onDisk.nextCommentID, 17);
    }

    void commentRefusals_data()
    {
        QTest::addColumn<int>("operation"); // 0 create, 1 update, 2 delete
        QTest::addColumn<qint64>("taskID");
        QTest::addColumn<qint64>("commentID");
        QTest::addColumn<QString>("text");
        QTest::addColumn<LocalStoreError::Kind>("expected");

        using K = LocalStoreError::Kind;
        QTest::newRow("create blank") << 0 << qint64(1) << qint64(0) << " \n\t " << K::emptyComment;
        QTest::newRow("create empty") << 0 << qint64(1) << qint64(0) << "" << K::emptyComment;
        // Two faults at once fix the order of the checks: the unknown task is reported before the
        // empty text. The row for updating comment 99 does the same for comments.
        QTest::newRow("create on a missing task, empty") << 0 << qint64(9) << qint64(0) << "" << K::taskNotFound;
        QTest::newRow("update blank") << 1 << qint64(2) << qint64(10) << "\n" << K::emptyComment;
        QTest::newRow("update a missing comment, empty") << 1 << qint64(2) << qint64(99) << "" << K::commentNotFound;
        // Comment 10 exists but belongs to task 2; asked for through task 1 it counts as not
        // found.
        QTest::newRow("update through another task") << 1 << qint64(1) << qint64(10) << "x" << K::commentNotFound;
        QTest::newRow("delete through another task") << 2 << qint64(1) << qint64(10) << "" << K::commentNotFound;
        QTest::newRow("delete a missing comment") << 2 << qint64(2) << qint64(99) << "" << K::commentNotFound;
    }

    void commentRefusals()
    {
        QFETCH(int, operation);
        QFETCH(qint64, taskID);
        QFETCH(qint64, commentID);
        QFETCH(QString, text);
        QFETCH(LocalStoreError::Kind, expected);

        auto store = storeWithRecords();
        const QByteArray before = readFile(workspaceFile());
        std::optional<LocalStoreError::Kind> error;
        if (operation == 0)
            error = settle(store->createComment(taskID, text)).storeError();
        else if (operation == 1)
            error = settle(store->updateComment(taskID, commentID, text)).storeError();
        else
            error = settle(store->deleteComment(taskID, commentID)).storeError();
        QCOMPARE(error, std::optional(expected));
        // A refusal must leave both sides alone: the file byte for byte, and the snapshot in
        // memory, which could differ from it without this showing on disk.
        QCOMPARE(readFile(workspaceFile()), before);
        QCOMPARE(await(store->exportSnapshot()), workspaceWithRecords());
    }

    void closedStoreRefusesComments()
    {
        LocalStore store(folder());
        QCOMPARE(settle(store.listComments(1)).storeError(), std::optional(LocalStoreError::Kind::notOpen));
        // The empty text would be refused as well, so the answer shows that the open check comes
        // first.
        QCOMPARE(settle(store.createComment(1, "")).storeError(), std::optional(LocalStoreError::Kind::notOpen));
        QCOMPARE(settle(store.updateComment(1, 1, "")).storeError(), std::optional(LocalStoreError::Kind::notOpen));
        QCOMPARE(settle(store.deleteComment(1, 1)).storeError(), std::optional(LocalStoreError::Kind::notOpen));
    }

    void failedCommentWriteRollsBack()
    {
        auto store = storeWithRecords();
        Settled<TaskComment> failed;
        {
            FileSizeLimit full(0);
            failed = settle(store->createComment(1, "lost"));
        }
        QVERIFY(failed.fileSystemError());
        QCOMPARE(await(store->exportSnapshot()), workspaceWithRecords());
        // The failed comment had been due to get id 16. That it is given out now shows that the
        // counter was rolled back together with the record.
        QCOMPARE(await(store->createComment(1, "kept")).id, 16);
    }
};

// Runs the tests with an event loop but no graphical platform, so they need no display.
QTEST_GUILESS_MAIN(TestLocalStoreAttachments)
#include "tst_localstoreattachments.moc"
