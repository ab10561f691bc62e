// A task's attachments through the session: the known list and its order, loading, uploading with partial
// refusals, deleting, and downloading into the attachment file cache within the size limit, over the fake backend
// and over the server client against a loopback server.
#include "BackendSession.h"
#include "SessionTesting.h"

#include "Backend/APIError.h"
#include "Server/APIClient.h"
#include "Session/TaskAttachmentFileCache.h"
#include "StatefulVikunja.h"

#include <QFile>
#include <QTest>

namespace {

// The body of two messages: uploads to a task not sent yet put "Not Sent Yet: " before it, and an
// unreachable server puts "Server Unreachable: " before it. The tests compare whole texts, so a
// change of wording in the session has to be made here too.
const QString kNeedsServer = QStringLiteral("Attachments, comments, linked tasks and duplication need the server. "
                                            "This will work again when Kovra can reach it.");
const QString kMoving = QStringLiteral("Kovra is moving this workspace to the server. Try again once that finishes.");
const QString kReadOnly = QStringLiteral("This task can’t be changed. Its project is read-only for your account.");
const QString kStoreRefusal = QStringLiteral("Kovra couldn’t save the workspace file.");

// Builds a record whose file has the same id as the attachment, so id 31 is named file-31.txt. The
// default size of 10 is far below the download limit, which lets tests that don't care about size
// pass that check.
TaskAttachment attachment(qint64 id, qint64 taskID, std::optional<Instant> created, qint64 size = 10)
{
    TaskAttachment a;
    a.id = id;
    a.taskID = taskID;
    a.created = created;
    a.file = TaskAttachmentFile{id, QStringLiteral("file-%1.txt").arg(id), QStringLiteral("text/plain"), size};
    return a;
}

QList<qint64> idsOf(const QList<TaskAttachment>& list)
{
    QList<qint64> ids;
    for (const TaskAttachment& a : list)
        ids.append(a.id);
    return ids;
}

TaskUploadFile upload(const QString& name, const QByteArray& data)
{
    return TaskUploadFile{name, QStringLiteral("text/plain"), data};
}

// Only the size of the attachment varies; the limit is written out as 209.7 MB. That is
// 209,715,200 bytes in decimal megabytes, rounded to one digit.
QString tooLarge(const QString& size)
{
    return QStringLiteral("Attachment Too Large: This attachment is %1, larger than the 209.7 MB Kovra will download "
                          "at once.")
        .arg(size);
}

} // namespace

// Each test builds its own BackendSession, so no lists, scripts or messages pass from one to the
// next; only the cache folder is shared. Actions that should simply finish go through runToEnd.
// Those that must be caught halfway are started with watch, held in the fake backend and released
// later. The outcome is then read from four places: the returned value, the stored list, the calls
// the backend recorded and the text shown to the user.
class TestSessionAttachments : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cacheHome;

private slots:
    // Qt Test runs this before the other tests, so none of them can touch the cache first.
    void initTestCase()
    {
        // The attachment cache's folder is fixed at first use: keep it inside the test's own folder.
        QVERIFY(m_cacheHome.isValid());
        qputenv("XDG_CACHE_HOME", m_cacheHome.path().toUtf8());
        // Asking for the root here settles it while the variable points to the test's folder, and
        // shows that the variable was taken into account.
        QVERIFY(TaskAttachmentFileCache::root().startsWith(m_cacheHome.path()));
    }

    // Two sources answer attachments(): before a load it returns what the task itself carries, in
    // the task's own order, and after a load the stored and sorted list.
    void knownListFallsBackToTheTaskThenComesSorted()
    {
        BackendSession s;
        const Instant earlier = Instant::fromSecs(1'700'000'000);
        const Instant later = Instant::fromSecs(1'700'100'000);
        VikunjaTask t = taskNamed(7, QStringLiteral("Renew"));
        t.attachments = {attachment(1, 7, earlier), attachment(2, 7, std::nullopt), attachment(3, 7, earlier),
                         attachment(4, 7, later)};
        s.withTasks({t});
        // The backend holds the very same entries in the same order, so the new order after the
        // load comes from the session's sorting.
        s.backend->attachments = t.attachments;

        QCOMPARE(idsOf(s.session->attachments(7)), (QList<qint64>{1, 2, 3, 4}));
        // A task the session doesn't know gives an empty list.
        QVERIFY(s.session->attachments(8).isEmpty());
        // Newest first, equal dates by the higher id, the undated last.
        QCOMPARE(idsOf(runToEnd(s.session->loadAttachments(7)).get()), (QList<qint64>{4, 3, 1, 2}));
        QCOMPARE(idsOf(s.session->attachments(7)), (QList<qint64>{4, 3, 1, 2}));
        QVERIFY(s.session->loadingAttachmentTaskIDs().isEmpty());

        // Local ids and no backend ask nothing.
        s.backend->clearCalls();
        QVERIFY(runToEnd(s.session->loadAttachments(-1)).get().isEmpty());
        // This takes the backend away from the session only. The test still holds the fake, so it
        // can check that nothing was asked.
        SessionTesting::of(s.session).setClient(nullptr);
        QVERIFY(runToEnd(s.session->loadAttachments(7)).get().isEmpty());
        QVERIFY(s.backend->calls().isEmpty());
    }

    // While one load of a task is out, another sends no second request and returns at once with
    // the list known so far.
    void secondLoadOfAListAnswersFromWhatIsKnown()
    {
        BackendSession s;
        VikunjaTask t = taskNamed(7, QStringLiteral("Renew"));
        t.attachments = {attachment(1, 7, std::nullopt)};
        s.withTasks({t});
        // Just the next list call is held; it stays out until releaseHeld.
        s.backend->script(QStringLiteral("listTaskAttachments"), {FakeBehaviour::hold()});
        const auto first = watch(s.session->loadAttachments(7));
        // The first load must have reached the backend before the second starts, or the second
        // would not meet a load in progress.
        QVERIFY(eventually([&] { return s.backend->heldCount() == 1; }));
        QCOMPARE(s.session->loadingAttachmentTaskIDs(), AppSession::IDSet{7});
        // The backend has no attachments here, so id 1 can only come from the task. The call ends
        // although the first load is still held.
        QCOMPARE(idsOf(runToEnd(s.session->loadAttachments(7)).get()), QList<qint64>{1});
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(first));
        QCOMPARE(s.backend->callsOf(QStringLiteral("listTaskAttachments")).size(), 1);
        QVERIFY(s.session->loadingAttachmentTaskIDs().isEmpty());
    }

    // A failed load keeps the list stored before.
    void failedLoadKeepsTheStoredList()
    {
        BackendSession s;
        s.withTasks({taskNamed(7, QStringLiteral("Renew"))});
        s.backend->attachments = {attachment(1, 7, std::nullopt)};
        // This load runs before the refusal is scripted, so there is a stored list to keep.
        QVERIFY(!runToEnd(s.session->loadAttachments(7)).get().isEmpty());
        s.backend->script(QStringLiteral("listTaskAttachments"), {FakeBehaviour::refuse(500)});
        // A failure returns an empty list and not the stored one. A caller who wants what is known
        // has to ask attachments().
        QVERIFY(runToEnd(s.session->loadAttachments(7)).get().isEmpty());
        QCOMPARE(idsOf(s.session->attachments(7)), QList<qint64>{1});
    }

    // An empty message means that the upload is refused silently: with no files, while the task is
    // already changing, or with no backend. The other rows must tell the user why.
    void uploadRefusals_data()
    {
        QTest::addColumn<qint64>("taskID");
        QTest::addColumn<bool>("withFiles");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("task not sent yet")
            << qint64(-1) << true << "" << QStringLiteral("Not Sent Yet: ") + kNeedsServer;
        QTest::newRow("no files") << qint64(7) << false << ""
                                  << "";
        QTest::newRow("task changing") << qint64(7) << true << "changing"
                                       << "";
        QTest::newRow("no backend") << qint64(7) << true << "no backend"
                                    << "";
        QTest::newRow("workspace moving") << qint64(7) << true << "moving" << kMoving;
        QTest::newRow("read-only project") << qint64(7) << true << "read-only" << kReadOnly;
    }
    void uploadRefusals()
    {
        QFETCH(qint64, taskID);
        QFETCH(bool, withFiles);
        QFETCH(QString, state);
        QFETCH(QString, message);
        BackendSession s;
        // The state is prepared for task 7 in every row. The row with task -1 has an empty state,
        // so its refusal comes from the id alone.
        s.inState(state, 7);
        const QList<TaskUploadFile> files =
            withFiles ? QList<TaskUploadFile>{upload(QStringLiteral("a.txt"), "a")} : QList<TaskUploadFile>{};

        QCOMPARE(runToEnd(s.session->uploadAttachments(taskNamed(taskID, QStringLiteral("Renew")), files)).get(),
                 false);
        // Each refusal is made before anything is sent, so not even the list is asked for.
        QVERIFY(s.backend->calls().isEmpty());
        QCOMPARE(s.shown(), message);
    }

    // An upload is two backend calls in a fixed order: the files first, then the list. The stored
    // list comes from the second call, and both files travel in a single upload call.
    void uploadStoresTheFreshList()
    {
        BackendSession s;
        const VikunjaTask t = taskNamed(7, QStringLiteral("Renew"));
        s.withTasks({t});
        QVERIFY(runToEnd(s.session->uploadAttachments(
                             t, {upload(QStringLiteral("a.txt"), "a"), upload(QStringLiteral("b.txt"), "bb")}))
                    .get());
        QCOMPARE(s.backend->operations(), (QStringList{"uploadTaskAttachments", "listTaskAttachments"}));
        // The two new entries come in the order a load would give them, the higher id first.
        QCOMPARE(idsOf(s.session->attachments(7)), (QList<qint64>{1002, 1001}));
        // The task's changing mark must be gone by the end, because a task that is still marked
        // refuses further uploads without a word.
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
        QCOMPARE(s.shown(), QString());
    }

    // Empty texts are left out and the rest are joined into one phrase. "The file is too large."
    // and "" give the first text alone, two empty texts give the general sentence, and three texts
    // give "Too large, Bad type, and Quota reached".
    void partlyRefusedUploadSaysWhy_data()
    {
        QTest::addColumn<QStringList>("refusals");
        QTest::addColumn<QString>("message");
        QTest::newRow("one with a text, one without")
            << QStringList{"The file is too large.", ""} << "The file is too large.";
        QTest::newRow("none with a text") << QStringList{"", ""} << "One or more attachments could not be uploaded.";
        QTest::newRow("three texts") << QStringList{"Too large", "Bad type", "Quota reached"}
                                     << "Too large, Bad type, and Quota reached";
    }
    void partlyRefusedUploadSaysWhy()
    {
        QFETCH(QStringList, refusals);
        QFETCH(QString, message);
        BackendSession s;
        const VikunjaTask t = taskNamed(7, QStringLiteral("Renew"));
        s.withTasks({t});
        // This entry is in the backend but was never loaded, so finding it in the session
        // afterwards shows that the list was fetched despite the refusals.
        s.backend->attachments = {attachment(5, 7, std::nullopt)};
        // The upload call itself succeeds, but its result carries one error for each text. The
        // texts are captured by value, and the code is the same for each, so only the text can
        // make the message differ.
        s.backend->uploadAnswer = [refusals](const FakeCall&) {
            TaskAttachmentUploadResult result;
            for (const QString& text : refusals)
                result.errors.append(TaskAttachmentUploadError{4001, text});
            return result;
        };
        // One refused file is enough for the whole upload to return false.
        QVERIFY(!runToEnd(s.session->uploadAttachments(t, {upload(QStringLiteral("a.txt"), "a")})).get());
        QCOMPARE(s.shown(), QStringLiteral("Some Attachments Failed: ") + message);
        // What the backend kept is in the list all the same.
        QCOMPARE(idsOf(s.session->attachments(7)), QList<qint64>{5});
    }

    // The client is taken away while the upload is out. When the reply arrives, the session must
    // see that its backend is gone: it returns false, stores nothing and does not go on to fetch
    // the list.
    void signingOutDuringAnUploadStoresNothing()
    {
        BackendSession s;
        const VikunjaTask t = taskNamed(7, QStringLiteral("Renew"));
        s.withTasks({t});
        s.backend->script(QStringLiteral("uploadTaskAttachments"), {FakeBehaviour::hold()});
        const auto running = watch(s.session->uploadAttachments(t, {upload(QStringLiteral("a.txt"), "a")}));
        QVERIFY(eventually([&] { return s.backend->heldCount() == 1; }));
        // This has to come between the hold and the release, so that the reply finds a session
        // without a client.
        SessionTesting::of(s.session).setClient(nullptr);
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(running));
        QVERIFY(!running->get());
        // The stored lists are checked directly, because attachments() would fall back to what the
        // task carries.
        QVERIFY(s.session->attachmentsByTaskID().isEmpty());
        QCOMPARE(s.backend->operations(), QStringList{"uploadTaskAttachments"});
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
    }

    // A 404 counts as success, since the attachment is gone either way, and the entry leaves the
    // list. A 403 returns false and keeps both entries.
    void deletionReloadsOrDropsWhatIsGone_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QList<qint64>>("after");
        QTest::newRow("deleted") << 0 << true << QList<qint64>{2};
        QTest::newRow("already gone") << 404 << true << QList<qint64>{2};
        QTest::newRow("refused") << 403 << false << QList<qint64>{2, 1};
    }
    void deletionReloadsOrDropsWhatIsGone()
    {
        QFETCH(int, status);
        QFETCH(bool, result);
        QFETCH(QList<qint64>, after);
        BackendSession s;
        const VikunjaTask t = taskNamed(7, QStringLiteral("Renew"));
        s.withTasks({t});
        s.backend->attachments = {attachment(1, 7, std::nullopt), attachment(2, 7, std::nullopt)};
        // The list has to be stored before the deletion. Both entries are undated, so it is sorted
        // by id as 2, 1, which is the order the refused row expects.
        QCOMPARE(runToEnd(s.session->loadAttachments(7)).get().size(), 2);
        // Status 0 stands for no scripted refusal: the fake then carries out the deletion.
        if (status)
            s.backend->script(QStringLiteral("deleteTaskAttachment"), {FakeBehaviour::refuse(status)});
        QCOMPARE(runToEnd(s.session->deleteAttachment(t, 1)).get(), result);
        QCOMPARE(idsOf(s.session->attachments(7)), after);
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
    }

    // Only uploads test for a task that has not reached the server: a deletion goes to the backend.
    void deletionOfALocalTaskIsSent()
    {
        BackendSession s;
        QVERIFY(runToEnd(s.session->deleteAttachment(taskNamed(-3, QStringLiteral("Draft")), 1)).get());
        // The ids are the task's and then the attachment's. value(0) gives an empty call when none
        // was recorded, so the comparison fails instead of reading past the end.
        QCOMPARE(s.backend->callsOf(QStringLiteral("deleteTaskAttachment")).value(0).ids, (QList<qint64>{-3, 1}));
    }

    // The file name in the cache is the attachment's id, a dash and its own name, so two
    // attachments that are both called notes.txt don't overwrite each other.
    void downloadWritesIntoTheCache()
    {
        BackendSession s;
        TaskAttachment a = attachment(31, 7, std::nullopt, 5);
        a.file.name = QStringLiteral("notes.txt");
        s.backend->attachmentBytes.insert(31, QByteArray("hello"));
        const std::optional<QString> location = runToEnd(s.session->downloadAttachment(7, a)).get();
        // QVERIFY leaves the test when there is no location, which keeps the dereference below
        // from reading an empty optional.
        QVERIFY(location);
        QFile file(*location);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("hello"));
        QVERIFY(location->startsWith(TaskAttachmentFileCache::root()));
        QVERIFY(location->endsWith(QStringLiteral("31-notes.txt")));
        QCOMPARE(s.shown(), QString());
    }

    // The limit is inclusive and is tested against the size in the record: 209,715,200 bytes pass
    // and 209,715,201 are refused. Rounding makes the second message name 209.7 MB both as the
    // size and as the limit.
    void downloadSizeLimit_data()
    {
        QTest::addColumn<qint64>("declared");
        QTest::addColumn<QString>("message");
        QTest::newRow("exactly the limit") << qint64(209'715'200) << "";
        QTest::newRow("one byte more") << qint64(209'715'201) << tooLarge(QStringLiteral("209.7 MB"));
        QTest::newRow("far more") << qint64(300'000'000) << tooLarge(QStringLiteral("300 MB"));
    }
    void downloadSizeLimit()
    {
        QFETCH(qint64, declared);
        QFETCH(QString, message);
        BackendSession s;
        // The content is five bytes in every row, so only the declared size can cause a refusal.
        // The first row also shows that a reply shorter than its record is accepted.
        s.backend->attachmentBytes.insert(31, QByteArray("small"));
        const auto location = runToEnd(s.session->downloadAttachment(7, attachment(31, 7, std::nullopt, declared)));
        QCOMPARE(bool(location.get()), message.isEmpty());
        // A declared size above the limit is refused before the backend is asked, hence no calls
        // at all in those rows.
        QCOMPARE(s.backend->callsOf(QStringLiteral("downloadTaskAttachment")).size(), message.isEmpty() ? 1 : 0);
        QCOMPARE(s.shown(), message);
    }

    // The record understated the file and the server client stopped the reply at the limit: the user learns the
    // real size, as far as it is known.
    void downloadStoppedAtTheLimitSaysSo_data()
    {
        QTest::addColumn<qint64>("replyBytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("size declared by the server") << qint64(250'000'000) << tooLarge(QStringLiteral("250 MB"));
        // A size of 0 means that the reply did not declare one. The message then falls back to the
        // limit itself, 209.7 MB.
        QTest::newRow("size unknown") << qint64(0) << tooLarge(QStringLiteral("209.7 MB"));
    }
    void downloadStoppedAtTheLimitSaysSo()
    {
        QFETCH(qint64, replyBytes);
        QFETCH(QString, message);
        BackendSession s;
        // The error carries the limit first and the size of the reply second; the message is made
        // from the second.
        s.backend->script(
            QStringLiteral("downloadTaskAttachment"),
            {FakeBehaviour::failWith(APIError::responseBodyTooLarge(AppSession::attachmentDownloadLimit, replyBytes))});
        // The record says 10 bytes, so the check before the request passes and the failure comes
        // from the reply.
        QVERIFY(!runToEnd(s.session->downloadAttachment(7, attachment(31, 7, std::nullopt, 10))).get());
        QCOMPARE(s.shown(), message);
        // The server did answer, so this failure must not put the session offline.
        QVERIFY(!s.session->isOffline());
    }

    // Two cases in one session: the client goes away while the download is out, and then a
    // download starts with no client. Neither gives a location, even though the fake holds the
    // bytes for the first.
    void downloadWithoutTheCapabilityOrAfterSignOut()
    {
        BackendSession s;
        s.backend->attachmentBytes.insert(31, QByteArray("hello"));
        s.backend->script(QStringLiteral("downloadTaskAttachment"), {FakeBehaviour::hold()});
        const auto running = watch(s.session->downloadAttachment(7, attachment(31, 7, std::nullopt)));
        QVERIFY(eventually([&] { return s.backend->heldCount() == 1; }));
        SessionTesting::of(s.session).setClient(nullptr);
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(running));
        QVERIFY(!running->get());
        QVERIFY(!runToEnd(s.session->downloadAttachment(7, attachment(31, 7, std::nullopt))).get());
    }

    // While the server cannot be reached the session says that attachments need it and goes offline; a local
    // workspace's own failure is shown with its own text.
    void failuresSayWhatNeedsTheServer_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("local");
        QTest::addColumn<QString>("message");
        // Three operations with two kinds of failure make six rows. addRow formats its name like
        // printf, which is why the operations are plain C strings.
        for (const char* operation : {"upload", "delete", "download"}) {
            QTest::addRow("%s, server unreachable", operation)
                << operation << false << QStringLiteral("Server Unreachable: ") + kNeedsServer;
            QTest::addRow("%s, local workspace refuses", operation) << operation << true << kStoreRefusal;
        }
    }
    void failuresSayWhatNeedsTheServer()
    {
        QFETCH(QString, operation);
        QFETCH(bool, local);
        QFETCH(QString, message);
        BackendSession s;
        const VikunjaTask t = taskNamed(7, QStringLiteral("Renew"));
        s.withTasks({t});
        if (local)
            SessionTesting::of(s.session).setMode(WorkspaceMode::local);
        // The same operation fails in two ways: a local workspace gets an error with a text of its
        // own, while the server case gets a transport failure, which has to be turned into the
        // message about needing the server.
        const FakeBehaviour failure =
            local ? FakeBehaviour::failWith(KovraError(kStoreRefusal)) : FakeBehaviour::transport();
        // All three operations are scripted to fail, and the row decides which one is called.
        for (const char* name : {"uploadTaskAttachments", "deleteTaskAttachment", "downloadTaskAttachment"})
            s.backend->script(QString::fromLatin1(name), {failure});

        // It starts as true, so the check below passes only if the chosen operation really
        // returned false.
        bool done = true;
        if (operation == QLatin1String("upload"))
            done = runToEnd(s.session->uploadAttachments(t, {upload(QStringLiteral("a.txt"), "a")})).get();
        else if (operation == QLatin1String("delete"))
            done = runToEnd(s.session->deleteAttachment(t, 31)).get();
        else
            done = bool(runToEnd(s.session->downloadAttachment(7, attachment(31, 7, std::nullopt))).get());
        QVERIFY(!done);
        QCOMPARE(s.shown(), message);
        // Only a failure to reach the server changes the offline state; a local workspace has no
        // connection to lose.
        QCOMPARE(s.session->isOffline(), !local);
        QVERIFY(s.session->mutatingTaskIDs().isEmpty());
    }

    // Over the server client: the upload goes as a multipart form and the fresh list comes back from the server.
    void uploadThroughTheServerClient()
    {
        VikunjaTestServer server;
        StatefulVikunja vikunja(server, 2);
        // The task exists on the server side only. The session is never given it, so the upload
        // works from the task passed in.
        vikunja.tasks.append(StatefulVikunja::TaskRow{taskNamed(12, QStringLiteral("Renew")), {}});
        BackendSession s;
        auto client = std::make_shared<APIClient>(server.baseUrl());
        client->setToken(QStringLiteral("api-token"), AuthMethod::apiToken);
        SessionTesting::of(s.session).setClient(client);

        // The length is given because the content has a zero byte in it: four characters, the
        // zero, then CR and LF make 7. Without the length the array would end after "%PDF". These
        // bytes and the space in the name must survive the multipart form unchanged.
        QVERIFY(runToEnd(s.session->uploadAttachments(
                             taskNamed(12, QStringLiteral("Renew")),
                             {upload(QStringLiteral("visa form.pdf"), QByteArray("%PDF\0\r\n", 7))}))
                    .get());
        QCOMPARE(vikunja.attachments.size(), 1);
        QCOMPARE(vikunja.files.value(vikunja.attachments.first().id), QByteArray("%PDF\0\r\n", 7));
        // The session asks for the list after the upload, so these fields have made the whole trip
        // through the server and back.
        const QList<TaskAttachment> stored = s.session->attachments(12);
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().file.name, QStringLiteral("visa form.pdf"));
        QCOMPARE(stored.first().file.size, 7);
    }

    // Over the server client: a file at the limit is downloaded whole; one whose record understates it is stopped
    // as soon as the server declares its size, and that size is what the user is told.
    void downloadsThroughTheServerClient_data()
    {
        QTest::addColumn<qint64>("actual");
        QTest::addColumn<QString>("message");
        QTest::newRow("exactly the limit") << qint64(209'715'200) << "";
        QTest::newRow("larger than its record says") << qint64(250'000'000) << tooLarge(QStringLiteral("250 MB"));
    }
    void downloadsThroughTheServerClient()
    {
        QFETCH(qint64, actual);
        QFETCH(QString, message);
        VikunjaTestServer server;
        StatefulVikunja vikunja(server, 2);
        vikunja.tasks.append(StatefulVikunja::TaskRow{taskNamed(12, QStringLiteral("Renew")), {}});
        // The record says 1,000 bytes in both rows, so the session's check of the declared size
        // passes and only the reply's real size decides.
        TaskAttachment record = attachment(40, 12, std::nullopt, 1000);
        record.file.name = QStringLiteral("scan.bin");
        vikunja.attachments.append(record);
        QByteArray bytes(qsizetype(actual), 'k');
        // The two ends are marked before the array is shared with the server; a write after that
        // would copy the whole buffer.
        bytes[0] = 'A';
        bytes[bytes.size() - 1] = 'Z';
        vikunja.files.insert(40, bytes);
        // The server's map shares this buffer, so letting go here leaves the map as its only
        // holder during the transfer.
        bytes = QByteArray();

        BackendSession s;
        auto client = std::make_shared<APIClient>(server.baseUrl());
        client->setToken(QStringLiteral("api-token"), AuthMethod::apiToken);
        SessionTesting::of(s.session).setClient(client);

        const auto location = runToEnd(s.session->downloadAttachment(12, record), 120000);
        // This is checked before the result is read, so a download that ran out of time is not
        // taken for a refused one.
        QVERIFY(location.finished);
        QCOMPARE(s.shown(), message);
        QCOMPARE(bool(location.get()), message.isEmpty());
        if (message.isEmpty()) {
            QFile file(*location.get());
            // The size and the two marked ends show that nothing was cut off, without reading more
            // than 200 million bytes back into memory.
            QCOMPARE(file.size(), actual);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.read(1), QByteArray("A"));
            QVERIFY(file.seek(actual - 1));
            QCOMPARE(file.read(1), QByteArray("Z"));
            // The large file is removed at once instead of staying until the temporary folder
            // goes.
            file.remove();
        }
        QVERIFY(!s.session->isOffline());
    }
};

// Runs the tests with an event loop but without a GUI. The class is declared in a source file, so
// the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestSessionAttachments)
#include "tst_sessionattachments.moc"
