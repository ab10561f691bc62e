// A task's comments through the session: who may comment and change which comment, loading with overtaken
// replies dropped, adding, editing and deleting, and the signed-in user's id looked up from the server.
#include "BackendSession.h"
#include "SessionTesting.h"

#include "Server/APIClient.h"
#include "VikunjaTestServer.h"

#include <QTest>

namespace {

// Expected word for word when a deletion meets a read-only project. Additions and edits are
// refused there without any message.
const QString kReadOnly = QStringLiteral("This task can’t be changed. Its project is read-only for your account.");

// Without an author a comment may be changed by anyone who can write to the project. Tests that
// are not about authorship leave the author out, so that it can't be the reason for a refusal.
TaskComment comment(qint64 id, qint64 taskID, const QString& text, std::optional<VikunjaUser> author = std::nullopt)
{
    TaskComment c;
    c.id = id;
    c.taskID = taskID;
    c.comment = text;
    c.author = std::move(author);
    return c;
}

// The second field stays empty, so only the id and the username can identify the author.
VikunjaUser user(qint64 id, const QString& username)
{
    return VikunjaUser{id, QString(), username};
}

QStringList textsOf(const QList<TaskComment>& comments)
{
    QStringList texts;
    for (const TaskComment& c : comments)
        texts.append(c.comment);
    return texts;
}

} // namespace

// The tests put comments either into the fake backend, where a load has to fetch them, or straight
// into the session's store through SessionTesting, where an edit or deletion finds them. Each case
// has its own BackendSession. Where the order of replies matters, a call is held in the fake and
// released after the other action has finished. The last test swaps the fake for the server
// client, since the lookup of the user's id happens only there.
class TestSessionComments : public QObject
{
    Q_OBJECT

private slots:
    // Commenting needs a writable project, a signed-in phase and no workspace move in progress.
    // Being offline does not take the right away: the attempt is allowed and reports its own
    // failure.
    void whoMayComment()
    {
        BackendSession s;
        const VikunjaTask writable = taskNamed(7, QStringLiteral("Renew"), 5);
        QVERIFY(s.session->canComment(writable));
        // The third argument is the project. Project 5 is writable in this session and project 9
        // is not.
        QVERIFY(!s.session->canComment(taskNamed(8, QStringLiteral("Shared"), 9)));
        SessionTesting::of(s.session).setIsOffline(true);
        QVERIFY(s.session->canComment(writable));
        SessionTesting::of(s.session).setIsConnectingServer(true);
        QVERIFY(!s.session->canComment(writable));
        // The move is switched off again first, so that the next refusal can come from the phase
        // alone.
        SessionTesting::of(s.session).setIsConnectingServer(false);
        SessionTesting::of(s.session).setPhase(SessionPhase::signedOut);
        QVERIFY(!s.session->canComment(writable));
    }

    // A known id settles the matter and the username is ignored: 7 against 7 passes although the
    // names differ, and 7 against 8 fails although both are "ada". Without an id the username
    // decides. The last row shows that neither two zero ids nor two empty names count as a match.
    void whoseCommentsMayChange_data()
    {
        QTest::addColumn<std::optional<qint64>>("currentUser");
        QTest::addColumn<QString>("username");
        QTest::addColumn<std::optional<VikunjaUser>>("author");
        QTest::addColumn<bool>("mayChange");
        // The rows need a value of the column's exact type; a bare nullopt would have a type of
        // its own and not fit the column.
        const std::optional<VikunjaUser> none;
        QTest::newRow("no author") << std::optional<qint64>() << "" << none << true;
        QTest::newRow("own id") << std::optional<qint64>(7) << "ada" << std::optional(user(7, "someone")) << true;
        QTest::newRow("other id, same name")
            << std::optional<qint64>(7) << "ada" << std::optional(user(8, "ada")) << false;
        QTest::newRow("unknown id, same name")
            << std::optional<qint64>() << "ada" << std::optional(user(8, "ada")) << true;
        QTest::newRow("id 0, name differs in case")
            << std::optional<qint64>(0) << "ada" << std::optional(user(8, "Ada")) << false;
        QTest::newRow("id 0, no name") << std::optional<qint64>(0) << "" << std::optional(user(0, "")) << false;
    }
    void whoseCommentsMayChange()
    {
        QFETCH(std::optional<qint64>, currentUser);
        QFETCH(QString, username);
        QFETCH(std::optional<VikunjaUser>, author);
        QFETCH(bool, mayChange);
        BackendSession s;
        SessionTesting::of(s.session).setCurrentUserID(currentUser);
        SessionTesting::of(s.session).setUsername(username);
        QCOMPARE(s.session->canModifyComment(comment(1, 7, QStringLiteral("Hi"), author)), mayChange);
    }

    void loadStoresTheList()
    {
        BackendSession s;
        // One comment belongs to task 8, so the load also has to keep the tasks apart.
        s.backend->comments = {comment(1, 7, QStringLiteral("First")), comment(2, 8, QStringLiteral("Elsewhere")),
                               comment(3, 7, QStringLiteral("Second"))};
        QCOMPARE(textsOf(runToEnd(s.session->loadComments(7)).get()), (QStringList{"First", "Second"}));
        QCOMPARE(textsOf(s.session->commentsByTaskID().value(7)), (QStringList{"First", "Second"}));
        QVERIFY(s.session->loadingCommentTaskIDs().isEmpty());
        // Not the server client: no user lookup.
        QVERIFY(!s.session->currentUserID());

        // A failed load leaves the stored list.
        s.backend->script(QStringLiteral("listComments"), {FakeBehaviour::refuse(500)});
        // As with attachments, the failed call itself returns an empty list, while the store still
        // has the earlier one.
        QVERIFY(runToEnd(s.session->loadComments(7)).get().isEmpty());
        QCOMPARE(textsOf(s.session->commentsByTaskID().value(7)), (QStringList{"First", "Second"}));
    }

    // Three reasons for not asking: the server can't know the task yet, there is no backend, or
    // the backend has no comment operations.
    void loadsThatAskNothing_data()
    {
        QTest::addColumn<qint64>("taskID");
        QTest::addColumn<QString>("backend");
        QTest::newRow("task created offline") << qint64(-1) << "fake";
        QTest::newRow("no backend") << qint64(7) << "none";
        QTest::newRow("backend without comments") << qint64(7) << "without comments";
    }
    void loadsThatAskNothing()
    {
        QFETCH(qint64, taskID);
        QFETCH(QString, backend);
        BackendSession s;
        // A plain task backend, used in place of the session's own in the row without comments. It
        // is created for every row so that its calls can be checked every time.
        auto commentless = std::make_shared<FakeTaskBackend>();
        if (backend == QLatin1String("none"))
            SessionTesting::of(s.session).setClient(nullptr);
        if (backend == QLatin1String("without comments"))
            SessionTesting::of(s.session).setClient(commentless);
        bool markedLoading = false;
        // The signal is watched because a mark that was set and cleared again during the load
        // would not show in the set afterwards.
        connect(s.session.get(), &AppSession::loadingCommentTaskIDsChanged, this, [&] { markedLoading = true; });
        QVERIFY(runToEnd(s.session->loadComments(taskID)).get().isEmpty());
        QVERIFY(!markedLoading);
        QVERIFY(s.backend->calls().isEmpty());
        QVERIFY(commentless->calls().isEmpty());
        // Adding and deleting also return false in these states. For comments this includes
        // deletion from a task that has not been sent, unlike attachments, whose deletion is
        // passed on to the backend.
        QVERIFY(
            !runToEnd(s.session->addComment(taskNamed(taskID, QStringLiteral("Renew")), QStringLiteral("Hi"))).get());
        QVERIFY(!runToEnd(s.session->deleteComment(PendingCommentDeletion{taskID, 1, 5})).get());
    }

    // Of two loads of one task, the older reply is dropped and gets the newer list.
    void overtakenLoadIsDropped()
    {
        BackendSession s;
        s.backend->comments = {comment(1, 7, QStringLiteral("Old"))};
        // Only the first list call is held. The second load sends a request of its own and
        // overtakes it.
        s.backend->script(QStringLiteral("listComments"), {FakeBehaviour::hold()});
        const auto older = watch(s.session->loadComments(7));
        QVERIFY(eventually([&] { return s.backend->heldCount() == 1; }));
        QCOMPARE(s.session->loadingCommentTaskIDs(), AppSession::IDSet{7});

        s.backend->comments = {comment(1, 7, QStringLiteral("Old")), comment(2, 7, QStringLiteral("New"))};
        // The newer load finishes first and its list is stored. From here on the older reply must
        // not replace it.
        QCOMPARE(textsOf(runToEnd(s.session->loadComments(7)).get()), (QStringList{"Old", "New"}));
        // The first load to end clears the mark.
        QVERIFY(s.session->loadingCommentTaskIDs().isEmpty());
        // The list is changed once more before the release. Whether the held reply carries the
        // state at its start, "Old" alone, or the state now, "Stale", it differs from the stored
        // list and would be noticed.
        s.backend->comments = {comment(1, 7, QStringLiteral("Stale"))};
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(older));
        // The older caller still gets something useful: the list that the newer load stored, not
        // its own reply.
        QCOMPARE(textsOf(older->get()), (QStringList{"Old", "New"}));
        QCOMPARE(textsOf(s.session->commentsByTaskID().value(7)), (QStringList{"Old", "New"}));
    }

    // A comment added while a load of the task is out stays at the end: the load's reply is dropped.
    void additionBeatsARunningLoad()
    {
        BackendSession s;
        // "Known" exists only in the session's store. The backend never had it, so storing the
        // held reply would lose it.
        SessionTesting::of(s.session).setCommentsByTaskID({{7, {comment(1, 7, QStringLiteral("Known"))}}});
        s.backend->script(QStringLiteral("listComments"), {FakeBehaviour::hold()});
        const auto load = watch(s.session->loadComments(7));
        QVERIFY(eventually([&] { return s.backend->heldCount() == 1; }));

        // The addition starts and ends while the load is held, which makes the load's reply
        // outdated when it comes.
        QVERIFY(
            runToEnd(s.session->addComment(taskNamed(7, QStringLiteral("Renew")), QStringLiteral("  Hello  "))).get());
        // The spaces around the text are sent and stored as typed.
        QCOMPARE(s.backend->callsOf(QStringLiteral("createComment")).value(0).text, QStringLiteral("  Hello  "));
        QCOMPARE(textsOf(s.session->commentsByTaskID().value(7)), (QStringList{"Known", "  Hello  "}));

        // The release comes only after the addition is stored, because the late reply is the one
        // that could undo it.
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(load));
        QCOMPARE(textsOf(s.session->commentsByTaskID().value(7)), (QStringList{"Known", "  Hello  "}));
    }

    // Text made only of spaces, tabs or line breaks counts as empty. The other rows have good
    // text, and the session's state is what stops them.
    void additionsAndEditsThatSendNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("state");
        QTest::newRow("blank text") << " \n\t"
                                    << "";
        QTest::newRow("read-only project") << "Hi"
                                           << "read-only";
        QTest::newRow("signed out") << "Hi"
                                    << "signed out";
        QTest::newRow("workspace moving") << "Hi"
                                          << "moving";
    }
    void additionsAndEditsThatSendNothing()
    {
        QFETCH(QString, text);
        QFETCH(QString, state);
        BackendSession s;
        // The task is in project 5, so making 6 the only writable project turns it read-only.
        if (state == QLatin1String("read-only"))
            SessionTesting::of(s.session).setWritableProjectIDs({6});
        if (state == QLatin1String("signed out"))
            SessionTesting::of(s.session).setPhase(SessionPhase::signedOut);
        SessionTesting::of(s.session).setIsConnectingServer(state == QLatin1String("moving"));
        const VikunjaTask t = taskNamed(7, QStringLiteral("Renew"));
        QVERIFY(!runToEnd(s.session->addComment(t, text)).get());
        // The comment has no author, so authorship would allow this edit and the refusal must come
        // from the text or the state.
        QVERIFY(!runToEnd(s.session->editComment(comment(1, 7, QStringLiteral("Old")), t, text)).get());
        QVERIFY(s.backend->calls().isEmpty());
        // All of these are refused without a message.
        QCOMPARE(s.shown(), QString());
    }

    void editTakesTheReplyTextAndDate_data()
    {
        QTest::addColumn<std::optional<Instant>>("replyUpdated");
        QTest::newRow("reply with a date") << std::optional(Instant::fromSecs(1'750'000'000));
        QTest::newRow("reply without a date") << std::optional<Instant>();
    }
    // An edit replaces the text and the date of the change in the stored comment. With a date in
    // the reply that date is used; without one the session's own clock gives it, so an edited
    // comment always ends up with a date here.
    void editTakesTheReplyTextAndDate()
    {
        QFETCH(std::optional<Instant>, replyUpdated);
        BackendSession s;
        // The session has no user id at this point, so authors are compared by username: "ada" may
        // be edited, and "bo" further down may not.
        TaskComment stored = comment(3, 7, QStringLiteral("Old"), user(4, QStringLiteral("ada")));
        stored.created = Instant::fromSecs(1'600'000'000);
        TaskComment onServer = stored;
        onServer.updated = replyUpdated;
        s.backend->comments = {onServer};
        // The edited comment is second in the list, so the test can see that it keeps its place
        // and that the one before it is untouched.
        SessionTesting::of(s.session).setCommentsByTaskID({{7, {comment(1, 7, QStringLiteral("Other")), stored}}});

        QVERIFY(runToEnd(s.session->editComment(stored, taskNamed(7, QStringLiteral("Renew")), QStringLiteral(" New ")))
                    .get());
        const TaskComment edited = s.session->commentsByTaskID().value(7).at(1);
        QCOMPARE(edited.comment, QStringLiteral(" New "));
        // value_or picks the expected date: 1,750,000,000 seconds in the first row and the test's
        // fixed now in the second.
        QCOMPARE(edited.updated, std::optional(replyUpdated.value_or(s.now)));
        QCOMPARE(edited.created, stored.created);
        QCOMPARE(edited.author, stored.author);
        QCOMPARE(s.session->commentsByTaskID().value(7).at(0).comment, QStringLiteral("Other"));

        // Someone else's comment is not edited.
        QVERIFY(!runToEnd(s.session->editComment(comment(9, 7, QStringLiteral("Theirs"), user(5, QStringLiteral("bo"))),
                                                 taskNamed(7, QStringLiteral("Renew")), QStringLiteral("Mine")))
                     .get());
        // One call in total: the edit of the other user's comment was stopped before it reached
        // the backend.
        QCOMPARE(s.backend->callsOf(QStringLiteral("updateComment")).size(), 1);
    }

    // Changes need the server: while it cannot be reached the session says so and goes offline; a refusal shows
    // its own text. A failed load says nothing of its own.
    void failedChangesSayWhy_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("unreachable");
        QTest::addColumn<QString>("message");
        const QString needsServer = QStringLiteral("Server Unreachable: Attachments, comments, linked tasks and "
                                                   "duplication need the server. This will work again when Kovra "
                                                   "can reach it.");
        // Each of the three changes is tried with both failures, six rows in all. The refusal has
        // no title before its text, unlike the unreachable case.
        for (const char* operation : {"add", "edit", "delete"}) {
            QTest::addRow("%s, server unreachable", operation) << operation << true << needsServer;
            QTest::addRow("%s, refused", operation) << operation << false << "Refused with status 403.";
        }
    }
    void failedChangesSayWhy()
    {
        QFETCH(QString, operation);
        QFETCH(bool, unreachable);
        QFETCH(QString, message);
        BackendSession s;
        const FakeBehaviour failure = unreachable ? FakeBehaviour::transport() : FakeBehaviour::refuse(403);
        // Every change is scripted to fail, so the row can pick any one of them below.
        for (const char* name : {"createComment", "updateComment", "deleteComment"})
            s.backend->script(QString::fromLatin1(name), {failure});
        const VikunjaTask t = taskNamed(7, QStringLiteral("Renew"));
        bool done = true;
        if (operation == QLatin1String("add"))
            done = runToEnd(s.session->addComment(t, QStringLiteral("Hi"))).get();
        else if (operation == QLatin1String("edit"))
            done =
                runToEnd(s.session->editComment(comment(3, 7, QStringLiteral("Old")), t, QStringLiteral("Hi"))).get();
        else
            done = runToEnd(s.session->deleteComment(PendingCommentDeletion{7, 3, 5})).get();
        QVERIFY(!done);
        QCOMPARE(s.shown(), message);
        // A 403 is an answer from the server, so only the transport failure makes the session
        // offline.
        QCOMPARE(s.session->isOffline(), unreachable);
    }

    // A request deletes nothing; it only records what is to be confirmed. Another user's comment
    // or a read-only project leaves nothing pending.
    void deletionAsksFirst()
    {
        BackendSession s;
        const VikunjaTask t = taskNamed(7, QStringLiteral("Renew"));
        s.session->requestCommentDeletion(comment(9, 7, QStringLiteral("Theirs"), user(5, QStringLiteral("bo"))), t);
        QVERIFY(!s.session->pendingCommentDeletion());

        s.session->requestCommentDeletion(comment(3, 7, QStringLiteral("Mine")), taskNamed(7, QStringLiteral("R"), 9));
        QVERIFY(!s.session->pendingCommentDeletion());
        QCOMPARE(s.shown(), kReadOnly);

        s.session->requestCommentDeletion(comment(3, 7, QStringLiteral("Mine")), t);
        // The pending record holds the task, the comment and the project. deleteComment gets just
        // this record and no task, so it checks the project from it.
        QCOMPARE(s.session->pendingCommentDeletion(), std::optional(PendingCommentDeletion{7, 3, 5}));
        QVERIFY(s.session->isPresentingCommentDeletion());
        // Closing the question also forgets the pending comment, so a dismissed deletion can't be
        // confirmed later.
        s.session->setIsPresentingCommentDeletion(false);
        QVERIFY(!s.session->pendingCommentDeletion());
    }

    // Comment 3 is stored twice around comment 4, and a success removes both copies, not just the
    // first. A 404 is treated like a success, and a 403 leaves all three in their order.
    void deletionRemovesTheComment_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("deleted") << 0 << true << QStringList{"Keep"};
        QTest::newRow("already gone") << 404 << true << QStringList{"Keep"};
        QTest::newRow("refused") << 403 << false << QStringList{"Drop", "Keep", "Drop"};
    }
    void deletionRemovesTheComment()
    {
        QFETCH(int, status);
        QFETCH(bool, result);
        QFETCH(QStringList, after);
        BackendSession s;
        SessionTesting::of(s.session).setCommentsByTaskID(
            {{7,
              {comment(3, 7, QStringLiteral("Drop")), comment(4, 7, QStringLiteral("Keep")),
               comment(3, 7, QStringLiteral("Drop"))}}});
        // The pending record is set by hand, to show that the deletion clears it whatever the
        // result, a refusal included.
        SessionTesting::of(s.session).setPendingCommentDeletion(PendingCommentDeletion{7, 3, 5});
        // With status 0 nothing is scripted and the call succeeds.
        if (status)
            s.backend->script(QStringLiteral("deleteComment"), {FakeBehaviour::refuse(status)});
        QCOMPARE(runToEnd(s.session->deleteComment(PendingCommentDeletion{7, 3, 5})).get(), result);
        QVERIFY(!s.session->pendingCommentDeletion());
        QCOMPARE(textsOf(s.session->commentsByTaskID().value(7)), after);
    }

    // Deleting needs a writable project, and neither a signed-in phase nor the end of a workspace move.
    void deletionChecksOnlyTheProject()
    {
        BackendSession s;
        SessionTesting::of(s.session).setIsConnectingServer(true);
        // Nothing is stored for task 7, and a workspace move is under way; the deletion is sent
        // and succeeds all the same.
        QVERIFY(runToEnd(s.session->deleteComment(PendingCommentDeletion{7, 3, 5})).get());
        // The same comment under project 9, which is not writable, is refused with a message and
        // never sent, as the single call below shows.
        QVERIFY(!runToEnd(s.session->deleteComment(PendingCommentDeletion{7, 3, 9})).get());
        QCOMPARE(s.shown(), kReadOnly);
        QCOMPARE(s.backend->callsOf(QStringLiteral("deleteComment")).size(), 1);
    }

    // Against a server the first load asks for the signed-in user once; a failed lookup is asked again next time.
    void serverUserIsLookedUpOnceWithARetry()
    {
        VikunjaTestServer server;
        // Two answers for the same path are used up in order: the first lookup fails with 500 and
        // the second one gives user 42.
        server.script(QStringLiteral("GET"), QStringLiteral("/api/v2/user"), Reply::json(500, "{\"message\":\"x\"}"));
        server.script(QStringLiteral("GET"), QStringLiteral("/api/v2/user"),
                      Reply::json(200, "{\"id\":42,\"name\":\"Ada\",\"username\":\"ada\"}"));
        // This answer repeats, since all three loads of the test fetch the comments.
        server.script(QStringLiteral("GET"), QStringLiteral("/api/v2/tasks/12/comments"),
                      Reply::json(200, "{\"items\":[{\"id\":3,\"comment\":\"Hi\",\"author\":{\"id\":42,"
                                       "\"username\":\"ada\"}}],\"total\":1,\"page\":1,\"per_page\":50,"
                                       "\"total_pages\":1}")
                          .repeating());
        BackendSession s;
        auto client = std::make_shared<APIClient>(server.baseUrl());
        client->setToken(QStringLiteral("api-token"), AuthMethod::apiToken);
        SessionTesting::of(s.session).setClient(client);

        // Counts the lookups among all recorded requests; each comparison adds 0 or 1.
        const auto userRequests = [&server] {
            int count = 0;
            for (const RecordedRequest& request : server.requests())
                count += request.path == QLatin1String("/api/v2/user");
            return count;
        };
        // The failed lookup must not harm the load: the comments arrive, no message is shown and
        // the id stays unset, which is what makes the next load ask again.
        QCOMPARE(textsOf(runToEnd(s.session->loadComments(12)).get()), QStringList{"Hi"});
        QCOMPARE(userRequests(), 1);
        QVERIFY(!s.session->currentUserID());
        QCOMPARE(s.shown(), QString());

        QCOMPARE(textsOf(runToEnd(s.session->loadComments(12)).get()), QStringList{"Hi"});
        QCOMPARE(userRequests(), 2);
        QCOMPARE(s.session->currentUserID(), std::optional<qint64>(42));
        // The comment's author has id 42 as well, so the id just learned allows the change.
        QVERIFY(s.session->canModifyComment(s.session->commentsByTaskID().value(12).first()));

        // The id is known now, so a third load fetches the comments alone and the count of lookups
        // stays at 2.
        QVERIFY(!runToEnd(s.session->loadComments(12)).get().isEmpty());
        QCOMPARE(userRequests(), 2);
    }
};

// A console event loop is enough here: it drives the session's asynchronous calls and the loopback
// server.
QTEST_GUILESS_MAIN(TestSessionComments)
#include "tst_sessioncomments.moc"
