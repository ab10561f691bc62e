// The offline store's files: reading, setting an unreadable outbox aside, legacy names, private saves, failures
// and removal, and the store's own thread.
#include "FileSizeLimit.h"
#include "LeftoverFiles.h"
#include "OfflineSamples.h"
#include "TaskOutcome.h"

#include "Core/FileSystemError.h"
#include "Core/FolderLock.h"
#include "Core/PrivateFiles.h"
#include "Offline/OfflineStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace {

// The mask drops the file type's share and keeps the permission bits, including set-user-id,
// set-group-id and sticky. Tests compare for equality, so one extra bit is a failure.
fs::perms modeOf(const QString& path)
{
    return fs::status(path.toStdString()).permissions() & fs::perms::mask;
}

// The user has a capital letter on purpose of the comparison in keys(): the hashed text has it in
// lower case, so each path built here depends on that folding.
const QUrl kServer(QStringLiteral("https://tasks.example.com"));
const QString kUser = QStringLiteral("Ada");

// A file that can't be opened gives empty bytes, so a missing file and an empty one look the same
// here. Tests that care about the difference ask QFile::exists().
QByteArray contents(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Replaces what the file held. The file closes on return, so its bytes are there for the store
// that reads next. A failed QVERIFY leaves this helper but not the test that called it, which goes
// on and is still reported as failed.
void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Without the lock file of a store that has saved.
QStringList namesIn(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    // Saving leaves the lock file in the folder, and removing it here lets tests list just the
    // files they are about. A check with this helper says nothing about the lock file itself.
    names.removeAll(FolderLock::lockFileName);
    return names;
}

// Gives the kind of the error, or nothing when the outbox was read. What was read is dropped, and
// an error of another type goes on to the test. The call has effects on disk too, since a failing
// load may move the outbox.
std::optional<OfflineStoreError::Kind> loadFailure(OfflineStoreCore& core)
{
    try {
        core.loadOutbox();
    } catch (const OfflineStoreError& e) {
        return e.kind();
    }
    return std::nullopt;
}

// Other exceptions are not caught, so a failure of the wrong type ends the test with an error and
// does not count as the expected one.
template <class F> bool throwsFileSystemError(F&& f)
{
    try {
        f();
    } catch (const FileSystemError&) {
        return true;
    }
    return false;
}

} // namespace

// Most of the tests work on OfflineStoreCore directly, on the calling thread, and look at the
// folder with plain file calls to see what a load, save or discard did. The last one goes through
// OfflineStore, which runs the same operations on its own thread. init() gives each test and each
// data row a new folder, so files left by one can't reach the next.
class TestOfflineStore : public QObject
{
    Q_OBJECT

    std::optional<QTemporaryDir> m_dir;
    // The folder that core() and legacyPath() work in, inside m_dir. It is set again by init(),
    // because the path changes with each temporary folder.
    QString m_folder;

    // Makes a new store on the same folder at each call. Since a store remembers things such as
    // having looked for legacy files, a second call stands in for the next run of the program.
    OfflineStoreCore core() const { return OfflineStoreCore(m_folder, kServer, kUser); }
    // The prefix is "outbox-" or "cache-", dash included. The rest comes from legacyKey(), so the
    // names follow the old readable scheme and not the hash that key() gives.
    QString legacyPath(const char* prefix) const
    {
        return QDir(m_folder).filePath(QLatin1String(prefix) + OfflineStoreCore::legacyKey(kServer, kUser) +
                                       QStringLiteral(".json"));
    }

private slots:
    void init()
    {
        // emplace() destroys the folder of the test before, which QTemporaryDir removes from disk,
        // and then makes a new one with another path.
        m_dir.emplace();
        m_folder = QDir(m_dir->path()).filePath(QStringLiteral("Kovra"));
        // Tests put files here before a store has saved anything, so the folder must exist first.
        // savesArePrivateAndReadBack() covers a folder that the store has to make.
        QDir().mkpath(m_folder);
    }

    void fileNames()
    {
        const OfflineStoreCore store = core();
        const QString key = OfflineStore::key(kServer, kUser);
        QCOMPARE(QFileInfo(store.outboxPath()).fileName(), "outbox-" + key + ".json");
        QCOMPARE(QFileInfo(store.cachePath()).fileName(), "cache-" + key + ".json");
        // The first name has no number and the later ones count up to 99, which gives a hundred
        // names, 0 to 99. outboxStaysWhenEveryNameIsTaken() fills all of them.
        QCOMPARE(QFileInfo(store.setAsidePath(0)).fileName(), "outbox-" + key + ".unreadable.json");
        QCOMPARE(QFileInfo(store.setAsidePath(99)).fileName(), "outbox-" + key + ".unreadable-99.json");
    }

    void keys()
    {
        const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
        const QString key = OfflineStore::key(kServer, kUser);
        QVERIFY(hex.match(key).hasMatch());
        // SHA-256 of "https://tasks.example.com|ada".
        QCOMPARE(key, QStringLiteral("680d1d62f8188a32f81cb6ead80589f9585b2a6984a1520936879791990d3df6"));
        // Case in the scheme, the host and the user name makes no difference, so an account typed
        // another way still finds its files.
        QCOMPARE(OfflineStore::key(QUrl(QStringLiteral("HTTPS://Tasks.Example.COM")), QStringLiteral("ADA")), key);
        // A slash at the end does give another key, as the path is part of the hashed text.
        // Changing that would leave existing files under a name that no store looks for.
        QVERIFY(OfflineStore::key(QUrl(QStringLiteral("https://tasks.example.com/")), kUser) != key);
    }

    void legacyKeys_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("expected");
        // Each character that is neither letter nor number becomes one dash, with no joining of
        // neighbours: "://" turns into three. The port stays part of the name, and the user
        // follows after one more dash.
        QTest::newRow("punctuation") << "https://Tasks.example.com:8443"
                                     << "Ada.L"
                                     << "https---tasks-example-com-8443-ada-l";
        QTest::newRow("letters and numbers of any script")
            << "https://x.example" << QStringLiteral("Ärger٣") << QStringLiteral("https---x-example-ärger٣");
        // One user-perceived character each: a letter with its mark stays whole, a flag becomes one "-".
        QTest::newRow("clusters") << "https://x.example" << QStringLiteral("e\u0301🇩🇪")
                                  << QStringLiteral("https---x-example-e\u0301-");
        // "https---x-example-" takes 18 characters, so 62 of the 100 letters fit: 18 + 62 = 80.
        // The limit holds for the whole key and not for the user name alone.
        QTest::newRow("cut to 80 characters")
            << "https://x.example" << QString(100, u'a') << QStringLiteral("https---x-example-") + QString(62, u'a');
    }

    void legacyKeys()
    {
        QFETCH(QString, url);
        QFETCH(QString, user);
        QFETCH(QString, expected);
        QCOMPARE(OfflineStoreCore::legacyKey(QUrl(url), user), expected);
    }

    void noOutboxFileIsTheEmptyOutbox()
    {
        OfflineStoreCore store = core();
        // A missing file is no error for either kind: the outbox reads as an empty one and the
        // cache as no cache.
        QCOMPARE(store.loadOutbox(), OutboxFile{});
        QCOMPARE(store.loadCache(), std::nullopt);
        // Loading must not write the empty outbox back. A file here would mean that merely reading
        // changes the folder.
        QCOMPARE(namesIn(m_folder), QStringList());
    }

    void savesArePrivateAndReadBack()
    {
        // A folder that does not exist yet, two levels down.
        const QString folder = QDir(m_dir->path()).filePath(QStringLiteral("data/Kovra"));
        OfflineStoreCore store(folder, kServer, kUser);
        store.saveOutbox(OfflineSamples::outbox());
        store.saveCache(OfflineSamples::cache());
        // The exact modes are 0700 for the folder and 0600 for the files, so the group and others
        // get nothing. The files hold the user's tasks.
        QCOMPARE(modeOf(folder), fs::perms::owner_all);
        for (const QString& path : {store.outboxPath(), store.cachePath()})
            QCOMPARE(modeOf(path), fs::perms::owner_read | fs::perms::owner_write);
        // The bytes on disk must equal the plain encoding, so whichever way the store encodes
        // while saving, the result has to be the same.
        QCOMPARE(contents(store.outboxPath()), JSONCoding::encode(OfflineSamples::outbox()));

        // A new store has nothing in memory from the saves, so what it returns must come from the
        // files.
        OfflineStoreCore fresh(folder, kServer, kUser);
        QCOMPARE(fresh.loadOutbox(), OfflineSamples::outbox());
        QCOMPARE(fresh.loadCache(), OfflineSamples::cache());
    }

    void unreadableOutboxIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("no JSON") << QByteArray("{\"entries\":[");
        QTest::newRow("a key missing") << QByteArray("{\"entries\":[],\"idMap\":{},\"nextLocalTaskID\":-1}");
        QTest::newRow("empty") << QByteArray();
    }

    // Each unreadable outbox goes to the next free name; none replaces one set aside before.
    void unreadableOutboxIsSetAside()
    {
        QFETCH(QByteArray, bytes);
        for (int round = 0; round < 3; ++round) {
            // A new store for each round, as if the program had been started again, so the free
            // name has to be found by looking at the folder and not from a count kept in memory.
            OfflineStoreCore store = core();
            // The round's number at the end makes the three files differ. The check on the
            // set-aside file can then tell that this round's bytes went there and not an earlier
            // round's.
            put(store.outboxPath(), bytes + QByteArray::number(round));
            QCOMPARE(loadFailure(store), OfflineStoreError::Kind::unreadableOutbox);
            // The outbox has been moved and not copied. If it stayed, the next load would fail on
            // it again and use up another name.
            QVERIFY(!QFile::exists(store.outboxPath()));
            QCOMPARE(contents(store.setAsidePath(round)), bytes + QByteArray::number(round));
        }
        OfflineStoreCore store = core();
        // With the bad file out of the way, the same account starts from an empty outbox, and
        // saving and loading work as usual.
        QCOMPARE(store.loadOutbox(), OutboxFile{});
        store.saveOutbox(OfflineSamples::outbox());
        QCOMPARE(store.loadOutbox(), OfflineSamples::outbox());
        // The file from round 0 still has its own bytes after two more were set aside and a new
        // outbox was saved.
        QCOMPARE(contents(core().setAsidePath(0)), bytes + '0');
    }

    // What cannot be read at all (a folder in its place, which root cannot read either) is set aside alike.
    void outboxThatCannotBeReadIsSetAside()
    {
        OfflineStoreCore store = core();
        QVERIFY(QDir().mkpath(store.outboxPath()));
        QCOMPARE(loadFailure(store), OfflineStoreError::Kind::unreadableOutbox);
        // The folder itself was renamed. Setting aside by reading and writing a copy could not
        // work for something that can't be read.
        QVERIFY(QFileInfo(store.setAsidePath(0)).isDir());
    }

    void outboxStaysWhenEveryNameIsTaken()
    {
        OfflineStoreCore store = core();
        // Takes all hundred names, each with its own text, so that a replaced file would show up
        // in the loop at the end.
        for (int suffix = 0; suffix <= 99; ++suffix)
            put(store.setAsidePath(suffix), "kept " + QByteArray::number(suffix));
        put(store.outboxPath(), "not json");
        QCOMPARE(loadFailure(store), OfflineStoreError::Kind::unreadableOutboxNotSetAside);
        // With no free name left, the unreadable file has to stay where it is, untouched, and the
        // error has a kind of its own so that callers can avoid saving over it.
        QCOMPARE(contents(store.outboxPath()), QByteArray("not json"));
        for (int suffix = 0; suffix <= 99; ++suffix)
            QCOMPARE(contents(store.setAsidePath(suffix)), "kept " + QByteArray::number(suffix));
    }

    // What a save of this account's files killed in an earlier run left goes once the store holds the folder's
    // lock; other accounts' files, look-alikes and writes of this process stay.
    void firstSaveRemovesLeftoversOfKilledWrites()
    {
        OfflineStoreCore store = core();
        const QString outbox = QFileInfo(store.outboxPath()).fileName();
        const QString cache = QFileInfo(store.cachePath()).fileName();
        const QString otherAccount = QStringLiteral("outbox-") +
                                     OfflineStoreCore::key(kServer, QStringLiteral("Grace")) + QStringLiteral(".json");
        // A leftover is the outbox or cache name of this account, then a dot and six letters.
        const QStringList leftovers = {outbox + QStringLiteral(".OwGhdi"), cache + QStringLiteral(".zZaAqQ")};
        // Each of these misses the pattern in one way: another account's key, five letters instead
        // of six, a digit among the six, and a name that is not a store file at all.
        const QStringList others = {otherAccount + QStringLiteral(".OwGhdi"), outbox + QStringLiteral(".OwGhd"),
                                    outbox + QStringLiteral(".Ow1hdi"), QStringLiteral("notes.json.OwGhdi")};
        for (const QString& name : leftovers + others)
            QVERIFY(LeftoverFiles::put(QDir(m_folder).filePath(name)));
        // By its name this one looks just like a leftover of the cache, so the name alone must not
        // decide. It differs in the false passed to put() and has to survive the save.
        const QString underWay = cache + QStringLiteral(".AbCdEf");
        QVERIFY(LeftoverFiles::put(QDir(m_folder).filePath(underWay), false));

        // Reading holds no lock and removes nothing.
        QCOMPARE(store.loadOutbox(), OutboxFile{});
        // The 1 is the write under way. All the files are still there after a load.
        QCOMPARE(namesIn(m_folder).size(), leftovers.size() + others.size() + 1);
        // Saving the outbox also clears the leftover of the cache: the first save cleans up for
        // both files of the account.
        store.saveOutbox(OfflineSamples::outbox());
        QStringList expected = others + QStringList{underWay, outbox};
        // Both lists are sorted the same way before comparing, since the order of the folder
        // listing need not match the order of QStringList::sort().
        expected.sort();
        QStringList names = namesIn(m_folder);
        names.sort();
        QCOMPARE(names, expected);
    }

    void errorTexts()
    {
        // The first text is for an outbox that was moved, where syncing goes on with an empty one.
        // The second is for one still in place, where offline changes must stop because a save
        // would overwrite it.
        QCOMPARE(OfflineStoreError(OfflineStoreError::Kind::unreadableOutbox).message(),
                 QStringLiteral("Kovra couldn’t read the queue of changes waiting to be sent. It has been set aside "
                                "rather than overwritten, and syncing starts fresh."));
        QCOMPARE(OfflineStoreError(OfflineStoreError::Kind::unreadableOutboxNotSetAside).message(),
                 QStringLiteral("Kovra couldn’t read the queue of changes waiting to be sent, and couldn’t move it "
                                "somewhere safe either. Offline changes are turned off for now so the existing file "
                                "isn’t overwritten — changes you make will need a connection."));
    }

    void legacyFilesMoveOnce()
    {
        const QByteArray legacyOutbox = JSONCoding::encode(OfflineSamples::outbox());
        const QByteArray legacyCache = JSONCoding::encode(OfflineSamples::cache());
        put(legacyPath("outbox-"), legacyOutbox);
        put(legacyPath("cache-"), legacyCache);
        OfflineStoreCore store = core();
        // Loading the cache alone moves both legacy files, as the checks on the outbox below show.
        // A caller may therefore load the two in either order.
        QCOMPARE(store.loadCache(), OfflineSamples::cache());
        // The bytes arrive unchanged under the new name, with no decoding and writing again on the
        // way.
        QCOMPARE(contents(store.outboxPath()), legacyOutbox);
        QVERIFY(!QFile::exists(legacyPath("outbox-")));
        QVERIFY(!QFile::exists(legacyPath("cache-")));

        // Looked at once per store: a legacy file that appears later stays.
        put(legacyPath("outbox-"), "{}");
        // The outbox moved earlier is what loads. The store doesn't look at the old name a second
        // time, so the "{}" there is neither read nor moved.
        QCOMPARE(store.loadOutbox(), OfflineSamples::outbox());
        QVERIFY(QFile::exists(legacyPath("outbox-")));
    }

    void legacyFileNeverReplacesCurrentOne()
    {
        OfflineStoreCore writer = core();
        writer.saveOutbox(OutboxFile{});
        put(legacyPath("outbox-"), JSONCoding::encode(OfflineSamples::outbox()));
        // Needs a new store, because each store looks for legacy files once. The empty current
        // outbox wins over a legacy one with five entries, and the legacy file stays with its
        // contents.
        OfflineStoreCore store = core();
        QCOMPARE(store.loadOutbox(), OutboxFile{});
        QCOMPARE(contents(legacyPath("outbox-")), JSONCoding::encode(OfflineSamples::outbox()));
    }

    void savesDoNotMoveLegacyFiles()
    {
        put(legacyPath("cache-"), "legacy");
        OfflineStoreCore store = core();
        // Saving doesn't trigger the move; loading does. The cache path therefore stays empty, and
        // the legacy file waits for a later load.
        store.saveOutbox(OutboxFile{});
        QCOMPARE(contents(legacyPath("cache-")), QByteArray("legacy"));
        QVERIFY(!QFile::exists(store.cachePath()));
    }

    void unusableCacheIsNoCache()
    {
        OfflineStoreCore store = core();
        QByteArray json = JSONCoding::encode(OfflineSamples::cache());
        // Renaming one required key leaves valid JSON that can't be decoded as a cache.
        json.replace("\"username\"", "\"user\"");
        put(store.cachePath(), json);
        QCOMPARE(store.loadCache(), std::nullopt);
        // Unlike an outbox, a cache that can't be read is not set aside and raises no error. It
        // holds copies of what the server has, while an outbox holds changes not sent yet.
        QCOMPARE(contents(store.cachePath()), json);
    }

    void failedSavesKeepTheEarlierFile()
    {
        OfflineStoreCore store = core();
        store.saveOutbox(OfflineSamples::outbox());
        {
            // The outbox saved under the limit has 50 + 1 % 150 = 51 entries with 200-character
            // descriptions, far too much for it. The inner block ends the limit before the file is
            // read again.
            const FileSizeLimit limit(64);
            QVERIFY(throwsFileSystemError([&] { store.saveOutbox(OfflineSamples::numbered(1)); }));
        }
        // The earlier outbox is read by a new store, so it is the file that survived and not a
        // copy in memory.
        QCOMPARE(core().loadOutbox(), OfflineSamples::outbox());

        // A folder where the cache file should be, and a file where the folder should be.
        QVERIFY(QDir().mkpath(store.cachePath()));
        QVERIFY(throwsFileSystemError([&] { store.saveCache(OfflineSamples::cache()); }));
        QVERIFY(QFileInfo(store.cachePath()).isDir());
        const QString blocked = QDir(m_dir->path()).filePath(QStringLiteral("file"));
        put(blocked, "x");
        // The store's folder is a plain file here, so it can neither be created nor hold the
        // outbox. The error appears at the save, not when the store is made.
        OfflineStoreCore nowhere(blocked, kServer, kUser);
        QVERIFY(throwsFileSystemError([&] { nowhere.saveOutbox(OutboxFile{}); }));
    }

    void discardRemovesBothKeysButNotSetAsideOutboxes()
    {
        OfflineStoreCore store = core();
        // Discarding when there is nothing to remove must not fail and must not create files.
        store.discard();
        store.discardCache();
        QCOMPARE(namesIn(m_folder), QStringList());

        store.saveOutbox(OutboxFile{});
        store.saveCache(OfflineSamples::cache());
        // Drops the cache alone. The outbox stays, because it may hold changes that the server
        // doesn't have yet.
        store.discardCache();
        QVERIFY(QFile::exists(store.outboxPath()));
        QVERIFY(!QFile::exists(store.cachePath()));

        store.saveCache(OfflineSamples::cache());
        put(legacyPath("outbox-"), "{}");
        put(legacyPath("cache-"), "{}");
        put(store.setAsidePath(0), "kept");
        store.discard();
        // Files under the current and the legacy names are gone, while the outbox set aside
        // remains, as it may be the last copy of unsent changes.
        QCOMPARE(namesIn(m_folder), QStringList{QFileInfo(store.setAsidePath(0)).fileName()});
    }

    // Operations run one after another in the order called, off the calling thread; failures cross unchanged.
    void storeRunsOperationsInOrder()
    {
        OfflineStore store(m_folder, kServer, kUser);
        auto first = watch(store.saveOutbox(OfflineSamples::numbered(1)));
        auto second = watch(store.saveOutboxAndCache(OfflineSamples::numbered(2), OfflineSamples::cache()));
        auto loaded = watch(store.loadOutbox());
        auto cache = watch(store.loadCache());
        // Waits for the last operation alone. The next line then shows that the three before it
        // had finished by that time, which holds if they run in the order called.
        QVERIFY(waitUntilFinished(cache));
        QVERIFY(first->finished && second->finished && loaded->finished);
        // The two saves differ in size, 51 entries against 52, so reading the second one shows
        // that the load ran after both.
        QCOMPARE(loaded->get(), OfflineSamples::numbered(2));
        QCOMPARE(cache->get(), OfflineSamples::cache());

        // Written past the store while it has nothing to do, since all four operations have
        // finished. The temporary core() serves just to name the path.
        put(core().outboxPath(), "broken");
        const auto failed = runToEnd(store.loadOutbox());
        // Checked first, because the next line uses the result as a pointer.
        QVERIFY(failed.errorAs<OfflineStoreError>());
        QCOMPARE(failed.errorAs<OfflineStoreError>()->kind(), OfflineStoreError::Kind::unreadableOutbox);

        // The store still works after an operation has failed. The failed load has set the broken
        // outbox aside, so that is the one file left after the discard.
        QVERIFY(!runToEnd(store.discard()).failed());
        QCOMPARE(namesIn(m_folder), QStringList{QFileInfo(core().setAsidePath(0)).fileName()});
    }
};

// A QCoreApplication without a display is enough here, and it provides the event loop support that
// waiting for the store's thread can rely on.
QTEST_GUILESS_MAIN(TestOfflineStore)
#include "tst_offlinestore.moc"
