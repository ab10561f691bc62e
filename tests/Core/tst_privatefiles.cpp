// Private folders and files, and what killed atomic writes leave behind.
#include "LeftoverFiles.h"

#include "Core/FileSystemError.h"
#include "Core/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

fs::perms modeOf(const QString& path)
{
    return fs::status(path.toStdString()).permissions() & fs::perms::mask;
}

constexpr fs::perms kPrivateFolder = fs::perms::owner_all;
constexpr fs::perms kPrivateFile = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms kUsualFolder = fs::perms(0755);

// Sets a permissive umask for one test and puts the old one back.
struct PermissiveUmask
{
    mode_t previous = ::umask(0);
    ~PermissiveUmask() { ::umask(previous); }
};

} // namespace

class TestPrivateFiles : public QObject
{
    Q_OBJECT

private slots:
    // Even under a umask that lets everyone in, what we make is ours alone; the user's parent folders are not
    // ours to change.
    void madePrivateUnderAPermissiveUmask()
    {
        QTemporaryDir root;
        const PermissiveUmask umask;
        const QString parent = root.filePath(QStringLiteral("share"));
        const QString folder = QDir(parent).filePath(QStringLiteral("Kovra"));
        PrivateFiles::createFolder(folder);
        QCOMPARE(modeOf(folder), kPrivateFolder);
        QCOMPARE(modeOf(parent), fs::perms::all);

        const QString file = QDir(folder).filePath(QStringLiteral("workspace.json"));
        PrivateFiles::writeAtomically(file, "{}");
        QCOMPARE(modeOf(file), kPrivateFile);
    }

    // One made wider by an earlier version or by hand loses others' access; the owner's stays as it was.
    void existingOnesAreTightened()
    {
        QTemporaryDir root;
        const QString parent = root.filePath(QStringLiteral("share"));
        const QString folder = QDir(parent).filePath(QStringLiteral("Kovra"));
        QVERIFY(QDir().mkpath(folder));
        fs::permissions(parent.toStdString(), kUsualFolder);
        fs::permissions(folder.toStdString(), kUsualFolder);
        PrivateFiles::createFolder(folder);
        QCOMPARE(modeOf(folder), kPrivateFolder);
        QCOMPARE(modeOf(parent), kUsualFolder);

        const QString file = QDir(folder).filePath(QStringLiteral("Kovra.json"));
        QVERIFY(LeftoverFiles::put(file, false));
        fs::permissions(file.toStdString(), fs::perms(0664));
        QVERIFY(PrivateFiles::restrictToOwner(file));
        QCOMPARE(modeOf(file), kPrivateFile);
        fs::permissions(file.toStdString(), fs::perms::owner_read);
        QVERIFY(PrivateFiles::restrictToOwner(file));
        QCOMPARE(modeOf(file), fs::perms::owner_read);
        QVERIFY(PrivateFiles::restrictToOwner(QDir(folder).filePath(QStringLiteral("missing.json"))));
    }

    void leftoverTemporaries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fromBeforeThisProcess");
        QTest::addColumn<bool>("removed");
        // QSaveFile's temporary name: ours plus "." and six letters.
        QTest::newRow("ours, from a killed write") << QStringLiteral("workspace.json.OwGhdi") << true << true;
        QTest::newRow("the other file of ours") << QStringLiteral("outbox-ab.json.zZaAqQ") << true << true;
        QTest::newRow("a write of this process") << QStringLiteral("workspace.json.OwGhdi") << false << false;
        QTest::newRow("not ours") << QStringLiteral("notes.json.OwGhdi") << true << false;
        QTest::newRow("ours itself") << QStringLiteral("workspace.json") << true << false;
        QTest::newRow("five letters") << QStringLiteral("workspace.json.OwGhd") << true << false;
        QTest::newRow("seven letters") << QStringLiteral("workspace.json.OwGhdiq") << true << false;
        QTest::newRow("a digit") << QStringLiteral("workspace.json.OwGh1i") << true << false;
        QTest::newRow("a dash") << QStringLiteral("workspace.json.OwG-di") << true << false;
        QTest::newRow("no dot") << QStringLiteral("workspace.json-OwGhdi") << true << false;
        QTest::newRow("a longer name of ours") << QStringLiteral("my-workspace.json.OwGhdi") << true << false;
        QTest::newRow("a name twice") << QStringLiteral("workspace.json.OwGhdi.OwGhdi") << true << false;
    }

    void leftoverTemporaries()
    {
        QFETCH(QString, name);
        QFETCH(bool, fromBeforeThisProcess);
        QFETCH(bool, removed);
        QTemporaryDir folder;
        const QString path = folder.filePath(name);
        QVERIFY(LeftoverFiles::put(path, fromBeforeThisProcess));
        // Ours is there too and stays.
        const QString ours = folder.filePath(QStringLiteral("workspace.json"));
        PrivateFiles::writeAtomically(ours, "{}");
        PrivateFiles::removeLeftoverTemporaries(
            folder.path(), [](QStringView file) { return file == u"workspace.json" || file == u"outbox-ab.json"; },
            PrivateFiles::processStart());
        QCOMPARE(QFile::exists(path), !removed);
        QCOMPARE(PrivateFiles::read(ours), QByteArray("{}"));
    }

    // A file read with room to spare past its end reads the same bytes; the room is there for the parser.
    void readsWithSpareRoom_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qsizetype>("spareRoom");
        QTest::newRow("empty") << QByteArray() << qsizetype(64);
        QTest::newRow("small") << QByteArray("{}") << qsizetype(64);
        QTest::newRow("large") << QByteArray(300 * 1024, 'x') << qsizetype(64);
        QTest::newRow("large, no room asked") << QByteArray(300 * 1024, 'y') << qsizetype(0);
    }
    void readsWithSpareRoom()
    {
        QFETCH(QByteArray, content);
        QFETCH(qsizetype, spareRoom);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("workspace.json"));
        PrivateFiles::writeAtomically(path, content);
        const QByteArray read = PrivateFiles::read(path, spareRoom);
        QCOMPARE(read, content);
        if (!content.isEmpty())
            QVERIFY(read.capacity() - read.size() >= spareRoom);
        // A missing file is a read error, room or not.
        QVERIFY_THROWS_EXCEPTION(FileSystemError, PrivateFiles::read(folder.filePath(QStringLiteral("gone")), spareRoom));
    }

    // Only regular files: a folder or a link of that name is nothing a write left.
    void onlyFilesAreRemoved()
    {
        QTemporaryDir folder;
        const QString asFolder = folder.filePath(QStringLiteral("workspace.json.OwGhdi"));
        QVERIFY(QDir().mkpath(asFolder));
        const QString target = folder.filePath(QStringLiteral("elsewhere"));
        QVERIFY(LeftoverFiles::put(target));
        const QString asLink = folder.filePath(QStringLiteral("workspace.json.QqWwEe"));
        QVERIFY(QFile::link(target, asLink));
        PrivateFiles::removeLeftoverTemporaries(
            folder.path(), [](QStringView file) { return file == u"workspace.json"; },
            QDateTime::currentDateTimeUtc().addDays(1));
        QVERIFY(QFileInfo(asFolder).isDir());
        QVERIFY(QFileInfo(asLink).isSymLink());
        QVERIFY(QFile::exists(target));
        // A folder that is not there is nothing to clean.
        PrivateFiles::removeLeftoverTemporaries(
            folder.filePath(QStringLiteral("missing")), [](QStringView) { return true; }, PrivateFiles::processStart());
    }
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_privatefiles.moc"
