/*
 * Checks a settings store kept as one JSON file, through its typed readers, its bytes on disk, its
 * file modes and what happens to a file it can't parse. Some tests open a file at a path of their
 * own; the others redirect the standard location into a temporary folder first and then open the
 * standard store at a fixed time. Most of the checks compare the file's exact content after a sync
 * or after the store has gone out of scope, so the JSON layout is part of what is tested.
 */
#include "Session/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Creates the missing folders and replaces earlier content. A failed check in here leaves only
// this helper: the test is marked as failed but its own code runs on. The bytes are sure to be in
// the file once `file` is destroyed on return.
void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that can't be opened gives the same empty result as an empty one, so comparisons against
// it need expected bytes that aren't empty.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mask also keeps the set-id and sticky bits, so an unexpected one of those would fail an
// exact comparison.
fs::perms modeOf(const QString& path)
{
    return fs::status(path.toStdString()).permissions() & fs::perms::mask;
}

// The standard store in a configuration folder of the test's own.
struct StandardStore
{
    QTemporaryDir config;
    StandardStore() { QSettings::setPath(UserDefaults::format(), QSettings::UserScope, config.path()); }
    // An empty name gives the folder itself, which some tests use to list it or to read its mode.
    QString filePath(const QString& name) const { return config.filePath(QStringLiteral("Kovra/") + name); }
};

// A fixed time makes the name of a file moved aside predictable: 16:05:09 UTC appears in it as
// 16-05-09.
const Instant kNow = Instant::fromDateTime(QDateTime(QDate(2026, 12, 14), QTime(16, 5, 9), Qt::UTC));
const QString kKeptName = QStringLiteral("Kovra.unreadable-2026-12-14T16-05-09Z");

} // namespace

class TestUserDefaults : public QObject
{
    Q_OBJECT

private slots:
    // Values come back with the type they were written with, also after the file is read again.
    void valuesKeepTheirType()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("defaults.json"));
        {
            // This store is gone at the end of the block, so the values checked below come through
            // a second one opened on the same path.
            const auto settings = UserDefaults::openFile(path);
            settings->setValue(QStringLiteral("serverAddress"), QStringLiteral("https://tasks.example.org/"));
            settings->setValue(QStringLiteral("appearance.interfaceZoom"), 1.25);
            settings->setValue(QStringLiteral("diagnostics.sendErrorReports"), true);
            settings->setValue(QStringLiteral("count"), 42);
            settings->setValue(QStringLiteral("collapsedProjects"), QVariantList{qint64(3), qint64(-2)});
            // `QVariant` would turn this text into 1.5 on request. The typed reader must not,
            // which is checked further down.
            settings->setValue(QStringLiteral("numberAsText"), QStringLiteral("1.5"));
            settings->sync();
            QCOMPARE(settings->status(), QSettings::NoError);
        }
        const auto settings = UserDefaults::openFile(path);
        QCOMPARE(settings->status(), QSettings::NoError);
        QCOMPARE(UserDefaults::string(*settings, QStringLiteral("serverAddress")),
                 std::optional(QStringLiteral("https://tasks.example.org/")));
        QCOMPARE(UserDefaults::number(*settings, QStringLiteral("appearance.interfaceZoom")), std::optional(1.25));
        QCOMPARE(UserDefaults::boolean(*settings, QStringLiteral("diagnostics.sendErrorReports")), std::optional(true));
        QCOMPARE(UserDefaults::integer(*settings, QStringLiteral("count")), std::optional<qint64>(42));
        // A whole number can also be read as a floating-point one, but not the reverse: 1.25 is no
        // integer below.
        QCOMPARE(UserDefaults::number(*settings, QStringLiteral("count")), std::optional(42.0));
        QCOMPARE(settings->value(QStringLiteral("collapsedProjects")).toList(), (QVariantList{qint64(3), qint64(-2)}));

        // A value of another type reads as no value.
        QCOMPARE(UserDefaults::number(*settings, QStringLiteral("numberAsText")), std::nullopt);
        // `QVariant` alone would convert 42 to true; the reader accepts only a stored boolean.
        QCOMPARE(UserDefaults::boolean(*settings, QStringLiteral("count")), std::nullopt);
        QCOMPARE(UserDefaults::integer(*settings, QStringLiteral("appearance.interfaceZoom")), std::nullopt);
        QCOMPARE(UserDefaults::string(*settings, QStringLiteral("count")), std::nullopt);
        // A missing key and a value of the wrong type give the same answer, so a caller can't tell
        // them apart by it.
        QCOMPARE(UserDefaults::string(*settings, QStringLiteral("missing")), std::nullopt);
    }

    // The file is plain JSON, key to value, with the keys exactly as written.
    void theFileIsOneJsonObject()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("defaults.json"));
        {
            const auto settings = UserDefaults::openFile(path);
            // Nothing calls `sync` here, so the file has to be written when the store is destroyed
            // at the end of the block.
            settings->setValue(QStringLiteral("workspaceMode"), QStringLiteral("local"));
            settings->setValue(QStringLiteral("quickAddMagic.isEnabled"), false);
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The keys come out sorted rather than in the order they were set, without spaces or a
        // final newline. The dot stays part of the key and makes no nested object.
        QCOMPARE(file.readAll(), QByteArray(R"({"quickAddMagic.isEnabled":false,"workspaceMode":"local"})"));
    }

    void readsAHandWrittenFile()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("defaults.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"authMethod":"apiToken","appearance.interfaceZoom":"large","showArchivedProjects":true})");
        // Closed first, so that the buffered text is in the file before the store reads it.
        file.close();
        const auto settings = UserDefaults::openFile(path);
        QCOMPARE(UserDefaults::string(*settings, QStringLiteral("authMethod")),
                 std::optional(QStringLiteral("apiToken")));
        QCOMPARE(UserDefaults::number(*settings, QStringLiteral("appearance.interfaceZoom")), std::nullopt);
        QCOMPARE(UserDefaults::boolean(*settings, QStringLiteral("showArchivedProjects")), std::optional(true));
    }

    void aDamagedFileIsAFormatError()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("defaults.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // An array that is never closed, so it fails to parse as JSON at all.
        file.write("[1, 2");
        file.close();
        const auto settings = UserDefaults::openFile(path);
        QCOMPARE(settings->status(), QSettings::FormatError);
        QVERIFY(settings->allKeys().isEmpty());
    }

    // A file that cannot be read is moved aside under a dated name that replaces nothing, never overwritten by
    // this run's keys alone; the store starts empty and saves a fresh file.
    void anUnreadableFileIsKeptAside()
    {
        const StandardStore store;
        const QString path = store.filePath(QStringLiteral("Kovra.json"));
        // Cut off in the middle of a key, as a partly written file would be.
        const QByteArray damaged = "{\"serverAddress\":\"https://tasks.example.org/\",\"username\":\"ada\",\"workspa";
        // Both rounds use the same time, so the second finds the dated name taken and must go on
        // to the suffix -1.
        const QStringList keptNames = {kKeptName + QStringLiteral(".json"), kKeptName + QStringLiteral("-1.json")};
        for (const QString& keptName : keptNames) {
            // The expected name is added to the damaged text, so that each kept file can be told
            // from the other. In the second round this also replaces the file saved by the first.
            put(path, damaged + keptName.toUtf8());
            const UserDefaults::Opened opened = UserDefaults::openStandard(kNow);
            QCOMPARE(opened.settings->fileName(), path);
            QCOMPARE(opened.keptAs, std::optional(store.filePath(keptName)));
            QVERIFY(opened.settings->allKeys().isEmpty());
            opened.settings->setValue(QStringLiteral("workspaceMode"), QStringLiteral("local"));
            opened.settings->sync();
            QCOMPARE(opened.settings->status(), QSettings::NoError);
            QCOMPARE(contents(path), QByteArray(R"({"workspaceMode":"local"})"));
        }
        // Checked after both rounds, so that a second move replacing the first kept file would
        // show.
        for (const QString& keptName : keptNames)
            QCOMPARE(contents(store.filePath(keptName)), damaged + keptName.toUtf8());

        // A file that reads is read, and nothing is reported.
        const UserDefaults::Opened opened = UserDefaults::openStandard(kNow);
        QCOMPARE(opened.keptAs, std::nullopt);
        QCOMPARE(UserDefaults::string(*opened.settings, QStringLiteral("workspaceMode")),
                 std::optional(QStringLiteral("local")));
        QCOMPARE(UserDefaults::keptFileNotice(keptNames.first()),
                 QStringLiteral("Kovra couldn’t read its settings, so it started with defaults. The old file was "
                                "kept as Kovra.unreadable-2026-12-14T16-05-09Z.json"));
    }

    // With every name taken the file stays where it is, and this run's settings are never written over it.
    void withNoFreeNameTheFileStaysUnwritten()
    {
        const StandardStore store;
        const QString path = store.filePath(QStringLiteral("Kovra.json"));
        put(store.filePath(kKeptName + QStringLiteral(".json")), "kept");
        // Together with the name without a suffix this takes 100 names, up to -99.
        for (int suffix = 1; suffix <= 99; ++suffix)
            put(store.filePath(kKeptName + QStringLiteral("-%1.json").arg(suffix)), "kept");
        put(path, "not json");
        const QStringList names = QDir(store.filePath(QString())).entryList(QDir::Files, QDir::Name);

        const UserDefaults::Opened opened = UserDefaults::openStandard(kNow);
        // The path reported is that of the original file, which tells the caller that it was not
        // moved.
        QCOMPARE(opened.keptAs, std::optional(path));
        opened.settings->setValue(QStringLiteral("workspaceMode"), QStringLiteral("local"));
        // The new value can still be read during this run, though it never reaches the disk.
        QCOMPARE(UserDefaults::string(*opened.settings, QStringLiteral("workspaceMode")),
                 std::optional(QStringLiteral("local")));
        // Forces the moment at which a write would happen. The damaged bytes and the list of file
        // names must both be unchanged after it.
        opened.settings->sync();
        QCOMPARE(contents(path), QByteArray("not json"));
        QCOMPARE(QDir(store.filePath(QString())).entryList(QDir::Files, QDir::Name), names);
    }

    // The settings name the server and the user: their folder and file are the user's alone, also under a
    // permissive umask, and an existing wider one is tightened. The folder above is the user's and stays.
    void theStoreIsPrivate()
    {
        const StandardStore store;
        const QString folder = store.filePath(QString());
        const QString path = store.filePath(QStringLiteral("Kovra.json"));
        // With a umask of 0 the system takes no bits away, so a narrow mode can only come from the
        // store. The umask belongs to the whole process and is put back once the store is closed.
        const mode_t previous = ::umask(0);
        {
            const UserDefaults::Opened opened = UserDefaults::openStandard(kNow);
            opened.settings->setValue(QStringLiteral("serverAddress"), QStringLiteral("https://tasks.example.org/"));
            opened.settings->sync();
        }
        ::umask(previous);
        QCOMPARE(modeOf(folder), fs::perms::owner_all);
        QCOMPARE(modeOf(path), fs::perms::owner_read | fs::perms::owner_write);
        QCOMPARE(contents(path), QByteArray("{\"serverAddress\":\"https://tasks.example.org/\"}"));

        // Widens the folder, the file and the folder above, to see which of them the next opening
        // narrows again.
        fs::permissions(folder.toStdString(), fs::perms(0755));
        fs::permissions(path.toStdString(), fs::perms(0644));
        fs::permissions(store.config.path().toStdString(), fs::perms(0755));
        const UserDefaults::Opened opened = UserDefaults::openStandard(kNow);
        // Nothing was set since the modes were widened, so opening the store is enough to tighten
        // them.
        QCOMPARE(modeOf(folder), fs::perms::owner_all);
        QCOMPARE(modeOf(path), fs::perms::owner_read | fs::perms::owner_write);
        QCOMPARE(modeOf(store.config.path()), fs::perms(0755));
        QCOMPARE(UserDefaults::string(*opened.settings, QStringLiteral("serverAddress")),
                 std::optional(QStringLiteral("https://tasks.example.org/")));
    }
};

QTEST_GUILESS_MAIN(TestUserDefaults)
#include "tst_userdefaults.moc"
