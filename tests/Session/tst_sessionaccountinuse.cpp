// An account whose offline files another Kovra process holds: the launch restore and the sign-ins neither read nor
// send its outbox, say so, and go ahead once the other process has let go.
#include "SessionTesting.h"
#include "SignInFixture.h"

#include "LocalStoreTesting.h"

#include "Core/FolderLock.h"
#include "Offline/OfflineStore.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

using LocalStoreTesting::LockHoldingProcess;

namespace {

const QString kInUse = QStringLiteral("This account is open in another Kovra window.");
const QString kQueuedTitle = QStringLiteral("Buy stamps");

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A server with the project the queued creation goes to, and the account's outbox holding that creation, as an
// earlier run left it.
struct QueuedAccount
{
    SignInFixture f;
    QString outboxPath;

    QueuedAccount()
    {
        f.addProjectWithTask();
        OutboxFile outbox;
        outbox.entries.append(OutboxEntry{QUuid::createUuid(),
                                          OutboxOperation::createTask(-1, kQueuedTitle, QString(), std::nullopt, 1)});
        outbox.nextLocalTaskID = -2;
        OfflineStoreCore files(f.workspacePath(), f.serverURL(), QStringLiteral("ada"));
        files.saveOutbox(outbox);
        outboxPath = files.outboxPath();
    }

    qsizetype queuedTasksOnServer() const
    {
        return std::count_if(f.vikunja->tasks.cbegin(), f.vikunja->tasks.cend(),
                             [](const StatefulVikunja::TaskRow& row) { return row.task.title == kQueuedTitle; });
    }

    // Nothing of the account was taken up: no write reached the server and the files are as they were.
    void verifyUntouched(const QByteArray& outbox) const
    {
        QVERIFY(f.vikunja->writes().isEmpty());
        QCOMPARE(queuedTasksOnServer(), 0);
        QCOMPARE(contentsOf(outboxPath), outbox);
        QVERIFY(!f.session->offlineSync().store());
        QVERIFY(!f.session->offlineSync().outbox());
        QVERIFY(f.session->pendingSyncTaskIDs().isEmpty());
        QVERIFY(!f.session->client());
        QCOMPARE(f.session->phase(), SessionPhase::signedOut);
    }
};

} // namespace

class TestSessionAccountInUse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void restoreIsRefusedUntilTheOtherProcessLetsGo()
    {
        QueuedAccount account;
        SignInFixture& f = account.f;
        f.saveLogin(QStringLiteral("tk_restored"));
        const QByteArray outbox = contentsOf(account.outboxPath);
        LockHoldingProcess other;
        QCOMPARE(other.start(f.workspacePath()), QStringLiteral("locked"));

        QVERIFY(f.run(f.session->restore()));
        account.verifyUntouched(outbox);
        if (QTest::currentTestFailed())
            return;
        // Not even the server was asked.
        QVERIFY(f.server.requests().isEmpty());
        QCOMPARE(f.session->errorMessage(), std::optional(kInUse));
        QCOMPARE(f.session->errorTitle(), std::optional(QStringLiteral("Couldn’t Open Workspace")));
        QCOMPARE(f.session->restoreRetryMessage(), std::optional(kInUse));
        QVERIFY(!SessionTesting::d(*f.session).isRestoring());
        // The saved login stays for the retry and the next launch.
        QCOMPARE(f.savedToken(), std::optional(QStringLiteral("tk_restored")));
        QCOMPARE(f.setting(QStringLiteral("serverAddress")), std::optional(f.address()));

        // A retry while the other still holds the files is refused the same way.
        SessionTesting::of(f.session).setErrorMessage(std::nullopt);
        QVERIFY(f.run(f.session->retryRestore()));
        account.verifyUntouched(outbox);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(f.session->errorMessage(), std::optional(kInUse));
        QCOMPARE(f.session->restoreRetryMessage(), std::optional(kInUse));

        other.end();
        QVERIFY(f.run(f.session->retryRestore()));
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QVERIFY(!f.session->errorMessage());
        QVERIFY(!f.session->restoreRetryMessage());
        QTRY_COMPARE_WITH_TIMEOUT(account.queuedTasksOnServer(), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(
            f.session->offlineSync().outbox() && f.session->offlineSync().outbox()->entries.isEmpty(), 60000);
        // This process has the folder now.
        LockHoldingProcess next;
        QCOMPARE(next.start(f.workspacePath()), QStringLiteral("This workspace is open in another Kovra window."));
    }

    void retryIsOfferedOnlyForARefusedRestore()
    {
        SignInFixture f;
        SessionTesting::of(f.session).setPhase(SessionPhase::signedOut);
        QVERIFY(f.run(f.session->retryRestore()));
        QCOMPARE(f.session->phase(), SessionPhase::signedOut);
        QVERIFY(f.server.requests().isEmpty());

        // Nor while a sign-in runs.
        SessionTesting::of(f.session).setRestoreRetryMessage(kInUse);
        SessionTesting::of(f.session).setIsAuthenticating(true);
        QVERIFY(f.run(f.session->retryRestore()));
        QCOMPARE(f.session->phase(), SessionPhase::signedOut);
        QCOMPARE(f.session->restoreRetryMessage(), std::optional(kInUse));
    }

    // The password sign-in is refused before it asks the server anything; the token's sign-in reads who the token
    // belongs to, then stops before any file of the server's accounts is touched.
    void signInIsRefusedUntilTheOtherProcessLetsGo_data()
    {
        QTest::addColumn<bool>("withToken");
        QTest::newRow("password") << false;
        QTest::newRow("api token") << true;
    }
    void signInIsRefusedUntilTheOtherProcessLetsGo()
    {
        QFETCH(bool, withToken);
        QueuedAccount account;
        SignInFixture& f = account.f;
        // Files of this server under no user name, which a token's sign-in drops.
        QString unnamedOutbox;
        {
            OfflineStoreCore unnamed(f.workspacePath(), f.serverURL(), QString());
            unnamed.saveOutbox(OutboxFile{});
            unnamedOutbox = unnamed.outboxPath();
        }
        SessionTesting::of(f.session).setPhase(SessionPhase::signedOut);
        SessionTesting::of(f.session).setServerAddress(f.address());
        SessionTesting::of(f.session).setUsername(QStringLiteral("ada"));
        const QByteArray outbox = contentsOf(account.outboxPath);
        const auto signIn = [&] {
            return withToken ? f.session->signIn(QStringLiteral("tk_abc"))
                             : f.session->signIn(QStringLiteral("secret"), QString());
        };

        LockHoldingProcess other;
        QCOMPARE(other.start(f.workspacePath()), QStringLiteral("locked"));
        QVERIFY(f.run(signIn()));
        account.verifyUntouched(outbox);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(f.vikunja->logins.isEmpty());
        if (!withToken)
            QVERIFY(f.server.requests().isEmpty());
        QVERIFY(QFileInfo::exists(unnamedOutbox));
        QCOMPARE(f.session->errorMessage(), std::optional(kInUse));
        QCOMPARE(f.session->errorTitle(), std::optional(QStringLiteral("Couldn’t Sign In")));
        QVERIFY(!f.session->isAuthenticating());
        QVERIFY(!f.savedToken());
        QVERIFY(!f.setting(QStringLiteral("serverAddress")));

        // Signing in again is the retry.
        other.end();
        QVERIFY(f.run(signIn()));
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QVERIFY(!f.session->errorMessage());
        QTRY_COMPARE_WITH_TIMEOUT(account.queuedTasksOnServer(), 1, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(
            f.session->offlineSync().outbox() && f.session->offlineSync().outbox()->entries.isEmpty(), 60000);
        QCOMPARE(QFileInfo::exists(unnamedOutbox), !withToken);
    }

    // The workspace and the offline files share one folder: a lock this process already holds is no refusal.
    void aLockOfThisProcessIsShared()
    {
        QueuedAccount account;
        SignInFixture& f = account.f;
        f.saveLogin(QStringLiteral("tk_restored"));
        std::optional<FolderLock> ours;
        ours.emplace(FolderLock::acquire(f.workspacePath()));

        QVERIFY(f.run(f.session->restore()));
        QCOMPARE(f.session->phase(), SessionPhase::signedIn);
        QVERIFY(!f.session->errorMessage());
        QTRY_COMPARE_WITH_TIMEOUT(account.queuedTasksOnServer(), 1, 60000);

        // The session's store keeps the folder after the other holder of this process has gone.
        ours.reset();
        LockHoldingProcess other;
        QCOMPARE(other.start(f.workspacePath()), QStringLiteral("This workspace is open in another Kovra window."));
    }
};

KOVRA_LOCK_HOLDING_TEST_MAIN(TestSessionAccountInUse)

#include "tst_sessionaccountinuse.moc"
