#include "LeftoverFiles.h"
#include "LocalStoreTesting.h"

#include <QtTest>

using namespace LocalStoreTesting;

namespace {

const QString kInUse = QStringLiteral("This workspace is open in another Kovra window.");

// The text of the error `f` throws; empty when it returns.
template <class F> QString refusalOf(F&& f)
{
    try {
        f();
    } catch (const KovraError& e) {
        return e.message();
    }
    return {};
}

} // namespace

// One Kovra process per workspace folder: the lock is shared inside a process and refused to a second one.
class TestFolderLock : public QObject, public WorkspaceFolder
{
    Q_OBJECT

private slots:
    void init()
    {
        QVERIFY(isValid());
        removeFolder();
        QVERIFY(QDir().mkpath(folder()));
    }

    void anotherProcessIsRefused()
    {
        LockHoldingProcess other;
        QCOMPARE(other.start(folder()), QStringLiteral("locked"));

        QCOMPARE(refusalOf([&] { FolderLock::acquire(folder()); }), kInUse);
        // The store neither reads nor writes the workspace then.
        LocalStore store(folder());
        const auto refused = settle(store.open()).errorAs<FolderInUseError>();
        QVERIFY(refused);
        QCOMPARE(refused->message(), kInUse);
        QVERIFY(!QFile::exists(workspaceFile()));

        // Once the other process has let go, this one takes the folder.
        other.end();
        await(store.open());
        QVERIFY(QFile::exists(workspaceFile()));
    }

    void secondProcessIsRefusedWhileThisOneHasTheFolder()
    {
        auto store = openStore();
        LockHoldingProcess other;
        QCOMPARE(other.start(folder()), kInUse);
        other.end();

        // Released when the store goes: the next process gets the folder.
        store.reset();
        LockHoldingProcess next;
        QCOMPARE(next.start(folder()), QStringLiteral("locked"));
    }

    void lockOfADeadProcessIsTakenOver()
    {
        LockHoldingProcess crashed;
        QCOMPARE(crashed.start(folder()), QStringLiteral("locked"));
        crashed.kill();
        QVERIFY(QFile::exists(QDir(folder()).filePath(FolderLock::lockFileName)));

        auto store = openStore();
        LockHoldingProcess other;
        QCOMPARE(other.start(folder()), kInUse);
    }

    void storesOfThisProcessShareTheLock()
    {
        auto first = openStore();
        // A store opened again over the same folder (after a failed connection, say) opens as well.
        auto second = openStore();
        std::optional<FolderLock> lock;
        lock.emplace(FolderLock::acquire(folder()));

        first.reset();
        second.reset();
        {
            LockHoldingProcess other;
            QCOMPARE(other.start(folder()), kInUse);
        }
        // The last user of the folder releases it and removes the lock file.
        lock.reset();
        QVERIFY(!QFile::exists(QDir(folder()).filePath(FolderLock::lockFileName)));
        LockHoldingProcess other;
        QCOMPARE(other.start(folder()), QStringLiteral("locked"));
    }

    void takeoverLeftovers_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fromBeforeThisProcess");
        QTest::addColumn<bool>("removed");
        QTest::newRow("a killed takeover") << QStringLiteral("kovra.lock.rmlock") << true << true;
        QTest::newRow("a killed takeover of that") << QStringLiteral("kovra.lock.rmlock.rmlock") << true << true;
        QTest::newRow("a takeover under way") << QStringLiteral("kovra.lock.rmlock") << false << false;
        QTest::newRow("another name") << QStringLiteral("kovra.lock.rmlock.bak") << true << false;
        QTest::newRow("another case") << QStringLiteral("KOVRA.LOCK.RMLOCK") << true << false;
        QTest::newRow("no dot") << QStringLiteral("kovra.lock.rmlockrmlock") << true << false;
    }

    // A process killed while it took over a dead one's lock leaves the takeover's own lock file; the next process
    // to take the folder removes it, and nothing that merely looks like it.
    void takeoverLeftovers()
    {
        QFETCH(QString, name);
        QFETCH(bool, fromBeforeThisProcess);
        QFETCH(bool, removed);
        const QString path = QDir(folder()).filePath(name);
        QVERIFY(LeftoverFiles::put(path, fromBeforeThisProcess));
        {
            const FolderLock lock = FolderLock::acquire(folder());
            QCOMPARE(QFile::exists(path), !removed);
            // The lock file is private too.
            QCOMPARE(modeOf(QDir(folder()).filePath(FolderLock::lockFileName)), QFile::ReadOwner | QFile::WriteOwner);
        }
        LockHoldingProcess other;
        QCOMPARE(other.start(folder()), QStringLiteral("locked"));
    }

    void storeThatFailsToOpenKeepsNobodyOut()
    {
        QVERIFY(prepare(QByteArray("not json")));
        LocalStore store(folder());
        QCOMPARE(settle(store.open()).storeError(), std::optional(LocalStoreError::Kind::unreadableWorkspace));
        LockHoldingProcess other;
        QCOMPARE(other.start(folder()), QStringLiteral("locked"));
    }
};

KOVRA_LOCK_HOLDING_TEST_MAIN(TestFolderLock)

#include "tst_folderlock.moc"
