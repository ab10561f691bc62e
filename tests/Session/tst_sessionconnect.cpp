// Moving a local workspace to a server through the real server client and the loopback Vikunja: what reaches the
// server, what the session and the stored account become, where the old files go, and what the user is told when
// something fails or only partly works.
#include "SessionTesting.h"
#include "SignInFixture.h"

#include "Backend/APIError.h"
#include "Core/FileSystemError.h"
#include "LocalWorkspace/LocalStore.h"
#include "Offline/OfflineStore.h"
#include "Server/APIClient.h"
#include "Session/WorkspaceIdentity.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The expected texts are compared letter by letter, including the curly apostrophes and the
// dashes. A change of wording in the app has to be repeated here.
const QString kConnectTitle = QStringLiteral("Couldn’t Connect Server");
const QString kWithNotes = QStringLiteral("Connected, With Notes");
const QString kNotArchivedTitle = QStringLiteral("Old Workspace Not Fully Archived");
// The fixture's clock, 2027-01-15T08:00:00Z.
const QString kArchiveName = QStringLiteral("workspace-migrated-2027-01-15T08-00-00Z");
const QString kNotSetAside =
    QStringLiteral("Your tasks were moved to the server, but the old copy on this device couldn’t be set aside. Don’t "
                   "use this device’s local workspace again — it still holds everything that was just uploaded.");
const QString kKeychainNote =
    QStringLiteral("The credential couldn’t be saved to the keyring, so you’ll need to sign in again next time.");
// Uploaded as the content of plan.txt and compared byte for byte with what the server holds after
// the move.
const QByteArray kPlan = QByteArrayLiteral("Beds: north, south\n");

// Without arguments this is the log-in the tests expect to succeed, with an empty code. The "wrong
// password" row passes another text.
ServerCredential password(const QString& text = QStringLiteral("secret"), const QString& code = {})
{
    return ServerCredential{ServerCredential::Password{text, code}};
}

ServerCredential apiToken(const QString& token)
{
    return ServerCredential{ServerCredential::APIToken{token}};
}

// Runs a coroutine to its end and hands out its bare result, so tests can use it like a plain
// return value. The task is taken by value and moved on because QCoro tasks can't be copied.
template <class T> T await(QCoro::Task<T> task)
{
    TaskOutcome<T> outcome = runToEnd(std::move(task), 20000);
    if constexpr (std::is_void_v<T>)
        outcome.get();
    else
        return outcome.get();
}

// File work that fails where a test says: moving an item whose name is listed away from the workspace folder
// (or back into it), or creating the archive folder.
class FailingFiles : public FileOperations
{
public:
    // The ways into and out of the archive have lists of their own. A test can thus let
    // attachments go in and then fail only when they are brought back. Names in neither list are
    // really moved on disk.
    QStringList failMovesOf;
    QStringList failMovesBackOf;
    bool failCreatingArchive = false;
    // Every move asked for, as "name ->" (into the archive) or "name <-" (back).
    QStringList moves;

    Creation createNewDirectory(const QString& path) override
    {
        // A failure is reported without touching the disk, so no half-made archive folder is left
        // for the checks to find.
        return failCreatingArchive ? Creation::failed : FileOperations::createNewDirectory(path);
    }
    bool moveItem(const QString& from, const QString& to) override
    {
        // The direction is read from the folder the item lies in. A source such as
        // "workspace-migrated-X/attachments" is on its way back and recorded as "attachments <-".
        // The same name directly in the workspace folder gives "attachments ->".
        const bool back = QFileInfo(from).dir().dirName().startsWith(QLatin1String("workspace-migrated-"));
        const QString name = QFileInfo(from).fileName();
        // The move is recorded before it can fail, so the list shows attempts and not successes.
        moves.append(name + (back ? QStringLiteral(" <-") : QStringLiteral(" ->")));
        if ((back ? failMovesBackOf : failMovesOf).contains(name))
            return false;
        return FileOperations::moveItem(from, to);
    }
};

struct ConnectFixture : SignInFixture
{
    // The same object the session works with. Tests can therefore set its failures after the
    // fixture is built and read the recorded moves afterwards.
    std::shared_ptr<FailingFiles> failing;
    // Local ids by title, and the local attachment's id.
    QMap<QString, qint64> localTask;
    // Stays 0 when the workspace is opened without an attachment.
    qint64 attachmentID = 0;

    // The base class is initialised before the member, so it has to be given a copy of the
    // pointer. Only the member, which comes last, may move from it. With a move in the first
    // place, `failing` would be null.
    explicit ConnectFixture(int generation = 2, std::shared_ptr<FailingFiles> files = std::make_shared<FailingFiles>())
        : SignInFixture(generation, true, files)
        , failing(std::move(files))
    {}

    QString inWorkspace(const QString& name) const { return QDir(workspacePath()).filePath(name); }
    QString archivePath(const QString& name = kArchiveName) const { return inWorkspace(name); }

    // A local workspace with a sub-project, a label on a task, a relation, an attachment and a comment, opened in
    // the session; the sheet has the loopback server and "ada" typed in.
    void openLocalWorkspace(bool withAttachment = true)
    {
        {
            // The store lives in a block of its own, so it is gone before the session opens the
            // same folder. What the session shows then comes from the files and not from this
            // object.
            LocalStore store(workspacePath());
            await(store.open());
            ProjectDraft homeDraft;
            homeDraft.title = QStringLiteral("Home");
            homeDraft.identifier = QStringLiteral("HOME");
            // Home has to exist before Garden, which needs its id as the parent.
            const Project home = await(store.createProject(homeDraft));
            ProjectDraft gardenDraft;
            gardenDraft.title = QStringLiteral("Garden");
            gardenDraft.parentProjectID = home.id;
            const Project garden = await(store.createProject(gardenDraft));
            const VikunjaLabel urgent =
                await(store.createLabel(LabelDraft{QStringLiteral("Urgent"), QStringLiteral("e8e8e8")}));
            const VikunjaTask plan =
                await(store.createTask(QStringLiteral("Plan beds"), QStringLiteral("Dig"), std::nullopt, garden.id));
            const VikunjaTask water =
                await(store.createTask(QStringLiteral("Water plants"), QString(), std::nullopt, home.id));
            localTask.insert(plan.title, plan.id);
            localTask.insert(water.title, water.id);
            await(store.replaceTaskLabels(plan.id, {urgent}));
            // The relation joins tasks of two projects, so a move has to know the new ids of both
            // tasks before it can create it.
            await(store.addTaskRelation(plan.id, water.id, TaskRelationKind::blocking));
            if (withAttachment) {
                const TaskAttachmentUploadResult uploaded = await(store.uploadTaskAttachments(
                    plan.id, {TaskUploadFile{QStringLiteral("plan.txt"), QStringLiteral("text/plain"), kPlan}}));
                // value(0) gives an empty attachment, and with it the id 0, when the upload
                // returned nothing, where at(0) would be out of range.
                attachmentID = uploaded.success.value(0).id;
            }
            CommentingBackend& comments = store;
            await(comments.createComment(plan.id, QStringLiteral("Looks good")));
        }
        QVERIFY(run(session->useLocalWorkspace()));
        QCOMPARE(session->mode(), WorkspaceMode::local);
        QCOMPARE(session->tasks().size(), 2);
        SessionTesting::of(session).setServerAddress(address());
        // The blanks are there on purpose. The account must be keyed and recorded as "ada", which
        // the tests check after the connect.
        SessionTesting::of(session).setUsername(QStringLiteral(" ada\n"));
    }

    bool connect(const ServerCredential& credential) { return await(session->connectServer(credential)); }

    QStringList sessionTaskTitles() const
    {
        QStringList titles;
        for (const VikunjaTask& task : session->tasks())
            titles.append(task.title);
        // Sorted, so that the local and the server's task lists can be compared with one
        // expectation whatever order each of them uses.
        titles.sort();
        return titles;
    }

    // No server account was recorded in the settings, and the session is on its local workspace again.
    void verifyStillLocal(const std::shared_ptr<TaskBackend>& localStore) const
    {
        QCOMPARE(session->mode(), WorkspaceMode::local);
        // Compares the pointers: the session has to hold the very store it had before the connect,
        // not a new one opened on the same files.
        QVERIFY(session->client() == localStore);
        QVERIFY(!session->isConnectingServer());
        QVERIFY(!session->migration());
        QCOMPARE(setting(QStringLiteral("workspaceMode")), std::optional(QStringLiteral("local")));
        // A recorded address or log-in method would mean that part of the failed account had been
        // kept. Both must be absent altogether, not just empty.
        QVERIFY(!defaults->contains(QStringLiteral("serverAddress")));
        QVERIFY(!defaults->contains(QStringLiteral("authMethod")));
        QVERIFY(QFileInfo::exists(inWorkspace(QStringLiteral("workspace.json"))));
    }
};

// Gives names only, sorted, without hidden entries. A folder that doesn't exist gives an empty
// list like an empty one, so callers that need the difference check for existence first.
QStringList entriesOf(const QString& path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestSessionConnect : public QObject
{
    Q_OBJECT

private slots:
    // The attachment cache that session ends empty is the test location's, not the user's.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // The whole workspace reaches the server, the session works against it, and the old files lie in the archive.
    // The address is recorded with its scheme as typed.
    void movesTheWorkspaceToTheServer_data()
    {
        QTest::addColumn<int>("generation");
        QTest::addColumn<QString>("scheme");
        // The two generations create things in different ways, so the whole move is run against
        // each of them.
        QTest::newRow("v1") << 1 << QStringLiteral("http");
        QTest::newRow("v2") << 2 << QStringLiteral("http");
        QTest::newRow("scheme in capitals") << 2 << QStringLiteral("HTTP");
    }
    void movesTheWorkspaceToTheServer()
    {
        QFETCH(int, generation);
        QFETCH(QString, scheme);
        ConnectFixture f(generation);
        f.openLocalWorkspace();
        // The authority is the host and port of the loopback server. The scheme is put in front by
        // hand because a QUrl would turn "HTTP" into lower case.
        const QString address = scheme + QStringLiteral("://") + f.serverURL().authority();
        // The API path is typed along with the address. It must not be recorded, which is why the
        // settings are later compared with `address` alone.
        SessionTesting::of(f.session).setServerAddress(address + QStringLiteral("/api/v1"));
        // A message from before must not outlive a connect that succeeds without notes.
        SessionTesting::of(f.session).setErrorMessage(QStringLiteral("earlier"));
        QStringList progress;
        // Notes each change of the progress as text, for example "Creating projects… 0/0", and
        // "none" when the progress is taken away. The captured variables are references, so the
        // list fills while connect() runs below.
        QObject::connect(f.session.get(), &AppSession::migrationChanged, [&] {
            if (const std::optional<MigrationProgress> p = f.session->migration())
                progress.append(
                    QStringLiteral("%1 %2/%3").arg(MigrationProgress::title(p->stage)).arg(p->completed).arg(p->total));
            else
                progress.append(QStringLiteral("none"));
        });

        QVERIFY(f.connect(password()));

        // The server holds the workspace.
        const StatefulVikunja& server = *f.vikunja;
        QVERIFY(server.projectTitled(QStringLiteral("Garden")));
        // Both ids are the server's own. Garden must hang under the new Home, so a parent id
        // copied from the local workspace would fail here.
        QCOMPARE(server.projectTitled(QStringLiteral("Garden"))->parentProjectID,
                 server.projectTitled(QStringLiteral("Home"))->id);
        const StatefulVikunja::TaskRow* plan = server.taskTitled(QStringLiteral("Plan beds"));
        QVERIFY(plan);
        QCOMPARE(plan->labelIDs.size(), 1);
        QCOMPARE(server.labels.size(), 1);
        // One local relation gives two rows, one from each of the two tasks.
        QCOMPARE(server.relations.size(), 2);
        QCOMPARE(server.attachments.size(), 1);
        QCOMPARE(server.files.value(server.attachments.first().id), kPlan);
        QCOMPARE(server.comments.size(), 1);

        // The session works against it.
        QVERIFY(!f.session->errorMessage());
        QCOMPARE(f.session->mode(), WorkspaceMode::server);
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QVERIFY(dynamic_cast<APIClient*>(f.session->client().get()));
        QCOMPARE(f.session->authMethod(), AuthMethod::password);
        QCOMPARE(f.sessionTaskTitles(), QStringList({"Plan beds", "Water plants"}));
        // The session's tasks must carry ids the server knows. The titles alone would also match
        // the old local tasks.
        for (const VikunjaTask& task : f.session->tasks())
            QVERIFY(server.task(task.id));
        QCOMPARE(f.session->labelCatalog().size(), 1);
        QVERIFY(!f.session->isConnectingServer());
        QVERIFY(!f.session->migration());
        QCOMPARE(progress.first(), QStringLiteral("Creating projects… 0/0"));
        // The last entry is the "none" sent when the progress ends, so the final stage is the one
        // before it.
        QVERIFY(progress.at(progress.size() - 2).startsWith(QStringLiteral("Finishing… ")));
        QCOMPARE(progress.last(), QStringLiteral("none"));

        // The account is recorded like a sign-in's, keyed by the trimmed user name.
        QCOMPARE(f.session->username(), QStringLiteral("ada"));
        // The scheme stays as typed, even in capitals, and the API path is gone.
        QCOMPARE(f.session->serverAddress(), address);
        QCOMPARE(f.setting(QStringLiteral("workspaceMode")), std::optional(QStringLiteral("server")));
        QCOMPARE(f.setting(QStringLiteral("serverAddress")), std::optional(address));
        QCOMPARE(f.setting(QStringLiteral("username")), std::optional(QStringLiteral("ada")));
        QCOMPARE(f.setting(QStringLiteral("authMethod")), std::optional(QStringLiteral("password")));
        // A separate account key is needed only when no user name is known. Here "ada" identifies
        // the account, so the setting must not exist.
        QVERIFY(!f.defaults->contains(QStringLiteral("offlineAccountKey")));
        QCOMPARE(f.savedToken(), std::optional(QStringLiteral("session-token-1")));
        // The offline store is keyed by the server and the trimmed name. With the blanks left in,
        // the key would be another one.
        QCOMPARE(f.session->offlineSync().store()->key(), OfflineStore::key(f.serverURL(), QStringLiteral("ada")));

        // The old files are set aside, the journal is gone.
        QCOMPARE(entriesOf(f.archivePath()), QStringList({"attachments", "workspace.json"}));
        // An attachment's file is named after its local id, so it can still be matched with the
        // archived workspace file.
        QCOMPARE(entriesOf(f.archivePath() + QStringLiteral("/attachments")),
                 QStringList({QString::number(f.attachmentID)}));
        QVERIFY(!QFileInfo::exists(f.inWorkspace(QStringLiteral("workspace.json"))));
        QVERIFY(!QFileInfo::exists(f.inWorkspace(QStringLiteral("attachments"))));
        QVERIFY(!QFileInfo::exists(f.inWorkspace(QStringLiteral("migration.json"))));

        // The next launch opens the server account.
        f.startSession();
        QVERIFY(f.run(f.session->restore()));
        QCOMPARE(f.session->mode(), WorkspaceMode::server);
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QCOMPARE(f.sessionTaskTitles(), QStringList({"Plan beds", "Water plants"}));
    }

    // A token with blanks around it is used trimmed; one that may not read its user keys the account by itself.
    void connectsWithAnAPIToken_data()
    {
        QTest::addColumn<bool>("userReadable");
        QTest::newRow("user readable") << true;
        QTest::newRow("user not readable") << false;
    }
    void connectsWithAnAPIToken()
    {
        QFETCH(bool, userReadable);
        ConnectFixture f;
        f.openLocalWorkspace(false);
        // The token still works for everything else. Only the question of who it belongs to is
        // refused.
        if (!userReadable)
            f.vikunja->forbiddenRoutes = {QStringLiteral("GET user")};

        QVERIFY(f.connect(apiToken(QStringLiteral("  tk_abc\n"))));
        QVERIFY(!f.session->errorMessage());
        QCOMPARE(f.session->mode(), WorkspaceMode::server);
        QCOMPARE(f.session->authMethod(), AuthMethod::apiToken);
        QCOMPARE(f.savedToken(), std::optional(QStringLiteral("tk_abc")));
        QCOMPARE(f.setting(QStringLiteral("authMethod")), std::optional(QStringLiteral("apiToken")));
        // The expected key is made from the token without its blanks, so a key derived from the
        // untrimmed text would not match.
        const QString key = AppSession::Private::stableAPITokenKey(QStringLiteral("tk_abc"));
        const QString identity = userReadable ? QStringLiteral("ada") : key;
        // "ada" was typed into the sheet, but with a token that can't confirm it the name must be
        // dropped rather than recorded as the account's.
        QCOMPARE(f.session->username(), userReadable ? QStringLiteral("ada") : QString());
        // The setting is written in both rows. With an unreadable user it exists and is empty,
        // which is not the same as being absent.
        QCOMPARE(f.setting(QStringLiteral("username")), std::optional(f.session->username()));
        QCOMPARE(f.setting(QStringLiteral("offlineAccountKey")), userReadable ? std::nullopt : std::optional(key));
        // The offline data is kept under the user name if there is one and under the token's key
        // if not, so both kinds of account find their store again.
        QCOMPARE(f.session->offlineSync().store()->key(), OfflineStore::key(f.serverURL(), identity));
        // Without an attachments folder the archive holds the workspace file alone.
        QCOMPARE(entriesOf(f.archivePath()), QStringList({"workspace.json"}));
    }

    // Refusals before anything moved: shown under the connect title, the local workspace as it was.
    void refusedBeforeTheMove_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("withToken");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("message");
        QTest::newRow("address refused") << "insecure address" << false << "secret"
                                         << APIError::insecureServerAddress().message();
        // The empty message means that any non-empty text will do, since the wording of a network
        // error is not fixed by this test.
        QTest::newRow("server unreachable") << "unreachable" << false << "secret" << QString();
        QTest::newRow("log-in disabled") << "no password log-in" << false << "secret"
                                         << "Local username and password login is disabled on this Vikunja instance.";
        QTest::newRow("wrong password") << "" << false << "wrong"
                                        << "Wrong username or password.";
        // The prefix counts in lower case only, so "TK_abc" is turned down as not being a token at
        // all.
        QTest::newRow("not a token") << "" << true << "TK_abc"
                                     << "That doesn’t look like a Vikunja API token. Tokens begin with “tk_” — "
                                        "create one in Vikunja under Settings → API Tokens.";
        // This one looks like a token and has to be sent to be refused, which is why the server is
        // told to check tokens in this row.
        QTest::newRow("token rejected") << "tokens checked" << true << "tk_abc"
                                        << "This API token was rejected. It may have been revoked or have expired.";
        QTest::newRow("workspace not open") << "no local store" << false << "secret"
                                            << "The local workspace is not open.";
    }
    void refusedBeforeTheMove()
    {
        QFETCH(QString, situation);
        QFETCH(bool, withToken);
        QFETCH(QString, secret);
        QFETCH(QString, message);
        ConnectFixture f;
        f.openLocalWorkspace();
        // Kept from before the attempt, so that verifyStillLocal() can tell the same store from a
        // reopened one.
        const std::shared_ptr<TaskBackend> local = f.session->client();
        // Plain http is refused for this host, while the loopback address of the other rows is
        // also plain http and is accepted.
        if (situation == QLatin1String("insecure address"))
            SessionTesting::of(f.session).setServerAddress(QStringLiteral("http://tasks.example.com"));
        if (situation == QLatin1String("unreachable"))
            SessionTesting::of(f.session).setServerAddress(unreachableServer().toString());
        if (situation == QLatin1String("no password log-in")) {
            Reply info = Reply::fromFixture(200, QStringLiteral("info-v2.5.json"));
            // This edits the fixture's raw text, so it works only while the fixture is written
            // exactly like the pattern, without spaces. With any other spacing nothing would be
            // replaced and log-in would stay enabled.
            info.body.replace("\"local\":{\"enabled\":true", "\"local\":{\"enabled\":false");
            f.server.script(QStringLiteral("GET"), QStringLiteral("/api/v2/info"), info);
        }
        f.vikunja->checksTokens = situation == QLatin1String("tokens checked");
        // Taking the client away leaves the mode local but with no store to copy from.
        if (situation == QLatin1String("no local store"))
            SessionTesting::of(f.session).setClient(nullptr);

        QVERIFY(!f.connect(withToken ? apiToken(secret) : password(secret)));
        if (message.isEmpty())
            QVERIFY(!f.session->errorMessage().value_or(QString()).isEmpty());
        else
            QCOMPARE(f.session->errorMessage(), std::optional(message));
        QCOMPARE(f.session->errorTitle(), std::optional(kConnectTitle));
        if (situation == QLatin1String("no local store")) {
            // The client was removed by the test itself, so the usual check for an unchanged local
            // store can't be used.
            QVERIFY(!f.session->client());
        } else {
            f.verifyStillLocal(local);
            QCOMPARE(f.sessionTaskTitles(), QStringList({"Plan beds", "Water plants"}));
        }
        // Reading from the server is allowed before a refusal, creating anything on it is not.
        QVERIFY(f.vikunja->writes().isEmpty());
        QVERIFY(!f.savedToken());
        if (situation == QLatin1String("no password log-in"))
            QVERIFY(f.vikunja->logins.isEmpty());
        // A journal exists only once a copy has begun. One left here would make the next connect
        // think it had something to resume.
        QVERIFY(!QFileInfo::exists(f.inWorkspace(QStringLiteral("migration.json"))));
    }

    // Not a local workspace, a connect already running, or no workspace folder: false, and nothing happens.
    void nothingStarted_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::newRow("server workspace") << "server";
        QTest::newRow("already connecting") << "connecting";
        QTest::newRow("no workspace folder") << "no folder";
    }
    void nothingStarted()
    {
        QFETCH(QString, situation);
        SignInFixture f(2, situation != QLatin1String("no folder"));
        // The mode is set directly and no workspace is opened, because each of these calls has to
        // end before it looks at one.
        SessionTesting::of(f.session).setMode(situation == QLatin1String("server") ? WorkspaceMode::server
                                                                                   : WorkspaceMode::local);
        SessionTesting::of(f.session).setIsConnectingServer(situation == QLatin1String("connecting"));
        SessionTesting::of(f.session).setServerAddress(f.address());
        // A call that does nothing must not clear or replace the message already on screen.
        SessionTesting::of(f.session).setErrorMessage(QStringLiteral("shown"));
        const qint64 attempt = SessionTesting::d(*f.session).latestAttempt();
        QVERIFY(!await(f.session->connectServer(password())));
        QCOMPARE(f.session->errorMessage(), std::optional(QStringLiteral("shown")));
        // Taking a new attempt number would be a side effect of its own, so even the counter has
        // to stand still.
        QCOMPARE(SessionTesting::d(*f.session).latestAttempt(), attempt);
        // In the "connecting" row the flag belongs to the connect already running, and the second
        // call must not reset it on its way out.
        QCOMPARE(f.session->isConnectingServer(), situation == QLatin1String("connecting"));
        QVERIFY(f.server.requests().isEmpty());
    }

    // The server refuses midway: the journal keeps what arrived; after a restart the next connect goes on from
    // there and creates nothing twice.
    void anInterruptedMoveResumes()
    {
        ConnectFixture f;
        f.openLocalWorkspace();
        const std::shared_ptr<TaskBackend> local = f.session->client();
        // Creating a label is refused under either method, so the copy stops after the projects
        // and before the tasks. The fixture runs version 2, which creates with POST.
        f.vikunja->forbiddenRoutes = {QStringLiteral("PUT labels"), QStringLiteral("POST labels")};

        QVERIFY(!f.connect(password()));
        QCOMPARE(f.session->errorTitle(), std::optional(kConnectTitle));
        f.verifyStillLocal(local);
        QVERIFY(QFileInfo::exists(f.inWorkspace(QStringLiteral("migration.json"))));
        // The count is remembered rather than fixed, and must be at least 2 for Home and Garden.
        // The second connect has to end with the same number.
        const qsizetype projects = f.vikunja->projects.size();
        QVERIFY(projects >= 2);
        QVERIFY(f.vikunja->labels.isEmpty());

        f.vikunja->forbiddenRoutes.clear();
        // The new session carries nothing over in memory, so only the journal on disk can tell it
        // which projects already exist on the server.
        f.startSession();
        QVERIFY(f.run(f.session->restore()));
        QCOMPARE(f.session->mode(), WorkspaceMode::local);
        // The failed connect recorded no account, so the address and the name have to be typed in
        // again.
        SessionTesting::of(f.session).setServerAddress(f.address());
        SessionTesting::of(f.session).setUsername(QStringLiteral("ada"));
        QVERIFY(f.connect(password()));
        QVERIFY(!f.session->errorMessage());
        // An unchanged number of projects means that the ones from the first try were used again
        // and not created a second time.
        QCOMPARE(f.vikunja->projects.size(), projects);
        QCOMPARE(f.vikunja->labels.size(), 1);
        QCOMPARE(f.vikunja->tasks.size(), 2);
        QCOMPARE(f.vikunja->attachments.size(), 1);
        QCOMPARE(f.vikunja->comments.size(), 1);
        QCOMPARE(f.sessionTaskTitles(), QStringList({"Plan beds", "Water plants"}));
    }

    // The caller's stop ends the connect with false and no message, wherever it comes: during discovery, during
    // the log-in, or once the copy has begun. Nothing of the account is recorded and the local workspace stays.
    void theCallersStopEndsTheConnect_data()
    {
        QTest::addColumn<QString>("heldMethod");
        QTest::addColumn<QString>("heldPath");
        // The path patterns are anchored at both ends, so "^projects$" matches the creation of a
        // project and not a request below one of them.
        QTest::newRow("held discovery") << "GET"
                                        << "^info$";
        QTest::newRow("held log-in") << "POST"
                                     << "^login$";
        // Version 2 creates with POST.
        QTest::newRow("held first project of the copy") << "POST"
                                                        << "^projects$";
    }
    void theCallersStopEndsTheConnect()
    {
        QFETCH(QString, heldMethod);
        QFETCH(QString, heldPath);
        ConnectFixture f;
        f.openLocalWorkspace(false);
        const std::shared_ptr<TaskBackend> local = f.session->client();
        // The next matching request gets no answer, which leaves the connect hanging at exactly
        // this point until it is stopped.
        f.vikunja->dropNext(heldMethod, QRegularExpression(heldPath));
        CancellationSource stop;
        // A QCoro task starts running when it is called, so the connect is already under way here
        // although nobody is waiting for it yet.
        QCoro::Task<bool> connecting = f.session->connectServer(password(), stop.token());
        // The pending drop is used up when the request arrives. Stopping earlier could end the
        // connect before it had reached the step named in the row.
        QVERIFY(QTest::qWaitFor([&] { return !f.vikunja->hasPendingDrop(); }, 20000));
        QVERIFY(f.session->isConnectingServer());
        // Progress exists only once the copy has begun. In the other two rows the stop comes
        // earlier, so nothing is expected of it.
        if (heldPath == QLatin1String("^projects$"))
            QVERIFY(f.session->migration());
        stop.cancel();
        QVERIFY(!await(std::move(connecting)));
        // The user asked for the stop, so it is not shown as an error.
        QVERIFY(!f.session->errorMessage());
        QVERIFY(!f.session->errorTitle());
        f.verifyStillLocal(local);

        // A stop before the start: nothing is asked of the server.
        CancellationSource early;
        early.cancel();
        const qsizetype requests = f.server.requests().size();
        // The token is already cancelled when the call begins. The number of requests must not
        // change, so not even discovery may start.
        QVERIFY(!await(f.session->connectServer(password(), early.token())));
        QVERIFY(!f.session->errorMessage());
        QCOMPARE(f.server.requests().size(), requests);
        f.verifyStillLocal(local);
    }

    // The reminders and snoozes of the local tasks follow them to the server's ids before the server's tasks are
    // loaded, and come back when the move does not end on the server.
    void remindersFollowTheMovedTasks_data()
    {
        QTest::addColumn<bool>("loadFails");
        QTest::newRow("moved") << false;
        QTest::newRow("the server's workspace does not load") << true;
    }
    void remindersFollowTheMovedTasks()
    {
        QFETCH(bool, loadFails);
        ConnectFixture f;
        f.openLocalWorkspace(false);
        const auto scheduler = std::make_shared<RecordingScheduler>();
        f.session->attach(scheduler);
        if (loadFails)
            f.vikunja->forbiddenRoutes = {QStringLiteral("GET projects")};

        QCOMPARE(f.connect(password()), !loadFails);
        QHash<qint64, qint64> moved;
        // Local and server ids are paired by title, which works because the two titles differ and
        // the move keeps them. The result is the map the scheduler should have been given.
        for (auto it = f.localTask.cbegin(); it != f.localTask.cend(); ++it)
            moved.insert(it.value(), f.vikunja->taskTitled(it.key())->task.id);
        QCOMPARE(moved.size(), 2);
        // The local and the server ids must not overlap. Otherwise holdsServerTasks below could
        // not tell from an id which side a task came from.
        for (const qint64 serverID : std::as_const(moved))
            QVERIFY(!moved.contains(serverID));
        // One move when the connect succeeds. When the load fails there is a second one, which
        // takes the reminders back.
        QCOMPARE(scheduler->moves.size(), loadFails ? 2 : 1);
        const RecordingScheduler::Move there = scheduler->moves.first();
        QCOMPARE(there.taskIDs, moved);
        // The move has to name the workspace the reminders are going to, which at that moment is
        // already the server account.
        QCOMPARE(there.workspace,
                 WorkspaceIdentity::current(WorkspaceMode::server, f.address(), QStringLiteral("ada")));
        // Every list of the server's tasks came after the move.
        const auto holdsServerTasks = [&](const QList<VikunjaTask>& tasks) {
            // A list counts as the server's when at least one of its tasks has an id that is not a
            // local one.
            return std::any_of(tasks.cbegin(), tasks.cend(),
                               [&](const VikunjaTask& task) { return !moved.contains(task.id); });
        };
        // Without at least one list before the move, the loop below would have nothing to check
        // and would pass for no reason.
        QVERIFY(there.listsBefore > 0);
        for (qsizetype i = 0; i < there.listsBefore; ++i)
            QVERIFY(!holdsServerTasks(scheduler->handedLists.at(i)));
        if (!loadFails) {
            // The opposite check: after a successful move the server's tasks did reach the
            // scheduler, so their absence before it means something.
            QVERIFY(std::any_of(scheduler->handedLists.cbegin(), scheduler->handedLists.cend(), holdsServerTasks));
            return;
        }
        QHash<qint64, qint64> back;
        // The same pairs turned round, from the server's ids to the local ones. A local task 1
        // that became 12, say, is expected back as 12 to 1.
        for (auto it = moved.cbegin(); it != moved.cend(); ++it)
            back.insert(it.value(), it.key());
        QCOMPARE(scheduler->moves.last().taskIDs, back);
        QCOMPARE(scheduler->moves.last().workspace, QStringLiteral("local"));
    }

    // The server's workspace was installed and then could not be loaded: the local workspace comes back, with no
    // offline store or queue of that account, and the journal stays for the next try.
    void aFailedLoadAfterTheSwitchBringsTheLocalWorkspaceBack()
    {
        ConnectFixture f;
        f.openLocalWorkspace();
        const std::shared_ptr<TaskBackend> local = f.session->client();
        // As in the reminders test, the copy gets through and the first load of the server's
        // projects fails, so the session has already switched when things go wrong.
        f.vikunja->forbiddenRoutes = {QStringLiteral("GET projects")};

        QVERIFY(!f.connect(password()));
        QCOMPARE(f.session->errorTitle(), std::optional(kConnectTitle));
        QVERIFY(!f.session->errorMessage().value_or(QString()).isEmpty());
        f.verifyStillLocal(local);
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QCOMPARE(f.session->authMethod(), AuthMethod::password);
        QVERIFY(!f.session->instanceInfo());
        // Everything installed for the server account has to be taken down again. A store or an
        // outbox left here would have local changes queued for a server that is no longer in use.
        QVERIFY(!f.session->offlineSync().store());
        QVERIFY(!f.session->offlineSync().outbox());
        QVERIFY(f.session->pendingSyncTaskIDs().isEmpty());
        QCOMPARE(f.sessionTaskTitles(), QStringList({"Plan beds", "Water plants"}));
        // The tasks are already on the server by now. Without the journal the next connect would
        // upload all of them again.
        QVERIFY(QFileInfo::exists(f.inWorkspace(QStringLiteral("migration.json"))));
        // The old files may be set aside only after the server's workspace has loaded, since they
        // are what the session falls back on.
        QVERIFY(!QFileInfo::exists(f.archivePath()));
    }

    // Setting the old files aside when the file system does not play along. The session is on the server in every
    // case; only what lies where, and the note, differ.
    void archivingFaults_data()
    {
        QTest::addColumn<QString>("fault");
        // The workspace folder's and the archive folder's entries afterwards ("-" for no archive folder).
        QTest::addColumn<QStringList>("left");
        // The four expectations are what the workspace folder keeps, what the archive holds, which
        // moves were tried in which order, and the note, where an empty one means none.
        QTest::addColumn<QStringList>("archived");
        QTest::addColumn<QStringList>("moves");
        QTest::addColumn<QString>("note");
        const QStringList both = {"attachments", "workspace.json"};
        const QStringList none = {"-"};
        // A taken name is no failure: the next free one is used, everything is moved and there is
        // no note.
        QTest::newRow("archive name taken") << "name taken" << QStringList() << both
                                            << QStringList({"attachments ->", "workspace.json ->"}) << QString();
        // With no folder to move into, no move is tried at all, hence the empty list.
        QTest::newRow("no archive folder") << "create fails" << both << none << QStringList() << kNotSetAside;
        // The attachments go first and the workspace file second. When the file can't follow, the
        // attachments are brought back, so the old workspace is whole again.
        QTest::newRow("workspace file stays")
            << "workspace.json" << both << none
            << QStringList({"attachments ->", "workspace.json ->", "attachments <-"}) << kNotSetAside;
        // The workspace file never follows attachments that stayed behind.
        QTest::newRow("attachments stay")
            << "attachments" << both << none << QStringList({"attachments ->"}) << kNotSetAside;
        // The worst case: the workspace file stayed behind and the attachments can't return. The
        // two are now apart, so the note names the folder the user must not delete.
        QTest::newRow("attachments cannot come back")
            << "workspace.json, attachments back" << QStringList({"workspace.json"}) << QStringList({"attachments"})
            << QStringList({"attachments ->", "workspace.json ->", "attachments <-"})
            << QStringLiteral("Your tasks were moved to the server, but the old copy on this device couldn’t be "
                              "fully put back. Part of it is now in “%1” — don’t delete that folder.")
                   .arg(kArchiveName);
    }
    void archivingFaults()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, left);
        QFETCH(QStringList, archived);
        QFETCH(QStringList, moves);
        QFETCH(QString, note);
        ConnectFixture f;
        f.openLocalWorkspace();
        QString archive = f.archivePath();
        if (fault == QLatin1String("name taken")) {
            QVERIFY(QDir().mkpath(f.archivePath()));
            // The name without a number is occupied by the folder just made, so the archive is
            // expected under the same name with "-1".
            archive = f.archivePath(kArchiveName + QStringLiteral("-1"));
        }
        f.failing->failCreatingArchive = fault == QLatin1String("create fails");
        // startsWith() catches two rows, the one where only the workspace file fails and the one
        // where the attachments then can't come back either.
        if (fault.startsWith(QLatin1String("workspace.json")))
            f.failing->failMovesOf = {QStringLiteral("workspace.json")};
        if (fault == QLatin1String("attachments"))
            f.failing->failMovesOf = {QStringLiteral("attachments")};
        if (fault.endsWith(QLatin1String("attachments back")))
            f.failing->failMovesBackOf = {QStringLiteral("attachments")};

        QVERIFY(f.connect(password()));
        QCOMPARE(f.session->mode(), WorkspaceMode::server);
        QCOMPARE(f.setting(QStringLiteral("workspaceMode")), std::optional(QStringLiteral("server")));
        QCOMPARE(f.failing->moves, moves);
        QStringList leftNow = entriesOf(f.workspacePath());
        // The workspace folder may also hold the journal, the archive and other files. Only the
        // two items that are to be moved count here.
        leftNow.removeIf([&](const QString& name) {
            return name != QLatin1String("attachments") && name != QLatin1String("workspace.json");
        });
        QCOMPARE(leftNow, left);
        // "-" tells a missing archive folder from an empty one, as entriesOf() gives an empty list
        // for both. A failed archive that was undone must leave no folder behind.
        QCOMPARE(QFileInfo::exists(archive) ? entriesOf(archive) : QStringList({"-"}), archived);
        // The journal goes only with a complete archive.
        QCOMPARE(QFileInfo::exists(f.inWorkspace(QStringLiteral("migration.json"))), !note.isEmpty());
        if (note.isEmpty()) {
            QVERIFY(!f.session->errorMessage());
        } else {
            // A fault in archiving is only a note on a successful connect: connect() returned true
            // above and the mode is the server's.
            QCOMPARE(f.session->errorMessage(), std::optional(note));
            QCOMPARE(f.session->errorTitle(), std::optional(kNotArchivedTitle));
        }
    }

    // The archive's note, the migration's notes, then the keyring's, one empty line apart; the title says whether
    // the old workspace was set aside.
    void notesInTheirOrder_data()
    {
        QTest::addColumn<bool>("archiveFails");
        QTest::newRow("archived") << false;
        QTest::newRow("not archived") << true;
    }
    void notesInTheirOrder()
    {
        QFETCH(bool, archiveFails);
        ConnectFixture f;
        f.openLocalWorkspace();
        // The attachment's file is gone: the server cannot get it, which the migration notes.
        QVERIFY(QFile::remove(f.inWorkspace(QStringLiteral("attachments/%1").arg(f.attachmentID))));
        // In the row that fails, this adds the archive's note to the two that both rows get from
        // the lost attachment and the keyring.
        f.failing->failCreatingArchive = archiveFails;
        // Only writing fails. The token can't be stored, but the session already has it and goes
        // on working.
        f.keychain->fail(QStringLiteral("write"), KeychainTokenStore::service, -25308);

        QVERIFY(f.connect(password()));
        QCOMPARE(f.session->mode(), WorkspaceMode::server);
        QVERIFY(!f.savedToken());
        // Splitting at the empty lines gives one entry for each note, as long as no note contains
        // an empty line itself.
        const QStringList notes = f.session->errorMessage().value_or(QString()).split(QStringLiteral("\n\n"));
        QCOMPARE(notes.size(), archiveFails ? 3 : 2);
        if (archiveFails)
            QCOMPARE(notes.first(), kNotSetAside);
        // The migration's note is the last but one in both rows: index 1 of three notes, or index
        // 0 of two. It begins with the file's name, so the user knows what is missing.
        QVERIFY2(notes.at(notes.size() - 2).startsWith(QStringLiteral("plan.txt: ")), qPrintable(notes.join('|')));
        QCOMPARE(notes.last(), kKeychainNote);
        // An incomplete archive outweighs the other notes and decides the title. Without one the
        // title only says that there are notes.
        QCOMPARE(f.session->errorTitle(), std::optional(archiveFails ? kNotArchivedTitle : kWithNotes));
        QVERIFY(f.vikunja->attachments.isEmpty());
    }

    // Claiming the archive folder: the stamp, then numbered names while taken (by a folder or a file), at most 100.
    void claimingTheArchiveFolder_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("expected");
        // "S" takes the place of the time stamp, which claimArchiveDirectory() is given and does
        // not work out itself.
        const QString base = QStringLiteral("workspace-migrated-S");
        QTest::newRow("free") << QStringList() << base;
        QTest::newRow("folder taken") << QStringList({base}) << base + QStringLiteral("-1");
        // The ending " file" is a mark for this test only: it asks for a plain file of that name
        // instead of a folder and is cut off before the path is built.
        QTest::newRow("file in the way") << QStringList({base, base + QStringLiteral("-1 file")})
                                         << base + QStringLiteral("-2");
        QStringList all = {base};
        // The plain name and the numbers 1 to 99 make 100 names. With all of them taken the search
        // has to give up and not go on to "-100".
        for (int n = 1; n < 100; ++n)
            all.append(base + QStringLiteral("-%1").arg(n));
        QTest::newRow("all 100 taken") << all << QString();
        // "." stands for the workspace folder itself. With a file in its place no archive folder
        // can be created inside it under any name.
        QTest::newRow("a file where the workspace folder should be") << QStringList({"."}) << QString();
    }
    void claimingTheArchiveFolder()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString workspace = dir.filePath(QStringLiteral("Kovra"));
        // A copy is taken on purpose, because the loop cuts the " file" mark off the name.
        for (QString name : taken) {
            const bool asFile = name.endsWith(QLatin1String(" file")) || name == QLatin1String(".");
            name.remove(QStringLiteral(" file"));
            const QString path = name == QLatin1String(".") ? workspace : workspace + u'/' + name;
            if (asFile) {
                // The file's parent folder may not exist yet, and opening a file for writing does
                // not create it.
                QDir().mkpath(QFileInfo(path).absolutePath());
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
            } else {
                QVERIFY(QDir().mkpath(path));
            }
        }
        FileOperations files;
        std::exception_ptr failure;
        QString claimed;
        try {
            // The exception is caught and kept, so both kinds of row can share this one call and
            // decide afterwards whether a failure was expected.
            claimed = AppSession::Private::claimArchiveDirectory(workspace, QStringLiteral("S"), files);
        } catch (...) {
            failure = std::current_exception();
        }
        if (expected.isEmpty()) {
            QVERIFY(failure);
            try {
                // Thrown again to look at its type. Only a FileSystemError is caught here, so any
                // other exception leaves the test function and fails it.
                std::rethrow_exception(failure);
            } catch (const FileSystemError& e) {
                QVERIFY(!e.message().isEmpty());
            }
        } else {
            QVERIFY(!failure);
            QCOMPARE(claimed, workspace + u'/' + expected);
            QVERIFY(QFileInfo(claimed).isDir());
            // The claimed folder has to be newly made and empty. Handing out one that was there
            // before could mix two archives.
            QVERIFY(entriesOf(claimed).isEmpty());
        }
    }

    void theArchiveStamp()
    {
        // The stamp is in UTC with hyphens where the time would have colons, so it can be used in
        // a file name on systems that don't allow colons.
        QCOMPARE(AppSession::Private::archiveStamp(Instant::fromSecs(1'741'338'902)),
                 QStringLiteral("2025-03-07T09-15-02Z"));
    }
};

// These tests need an event loop for the loopback server but no display, which is what the guiless
// main provides.
QTEST_GUILESS_MAIN(TestSessionConnect)
#include "tst_sessionconnect.moc"
