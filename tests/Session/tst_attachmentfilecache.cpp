// The cache of downloaded attachments: where each file goes and under which name, that a copy is replaced whole,
// that the folders are private, and that wiping the cache always works.
#include "TaskOutcome.h"

#include "Core/FileSystemError.h"
#include "Session/TaskAttachmentFileCache.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file that cannot be opened reads as empty, just like a file of no bytes. Tests that care about
// the difference have to ask QFileInfo.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// For writes that are expected to succeed: runs the task to its end and hands back the path. The
// test of a failing write calls the cache directly to look at the outcome.
QString written(const QByteArray& data, qint64 taskID, qint64 attachmentID, const QString& name)
{
    return runToEnd(TaskAttachmentFileCache::write(data, taskID, attachmentID, name)).get();
}

} // namespace

class TestAttachmentFileCache : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        // The cache root is fixed at first use: point the user's cache location into the test's folder first.
        QVERIFY(m_home.isValid());
        qputenv("XDG_CACHE_HOME", m_home.path().toUtf8());
        // This call also fixes the root. The comparison matters beyond this test, because init()
        // wipes whatever folder the root names, and that must not be the user's real cache.
        QCOMPARE(TaskAttachmentFileCache::root(), m_home.filePath(QStringLiteral("KovraAttachments")));
    }

    // Qt Test calls this before every test function and every data row, so each one begins without
    // files from the last.
    void init() { runToEnd(TaskAttachmentFileCache::removeAll()); }

    void writesIntoTheTaskFolderAndReplacesWhole()
    {
        const QString path = written("first", 5, 7, QStringLiteral("report.pdf"));
        // The task id names the folder and the attachment id begins the file name, so task 5 and
        // attachment 7 give "5/7-report.pdf".
        QCOMPARE(path, QDir(TaskAttachmentFileCache::root()).filePath(QStringLiteral("5/7-report.pdf")));
        QCOMPARE(contents(path), QByteArray("first"));

        // The same ids and name must give the same path again, now with the new bytes only.
        QCOMPARE(written("second, longer", 5, 7, QStringLiteral("report.pdf")), path);
        QCOMPARE(contents(path), QByteArray("second, longer"));

        // Another attachment of the same name sits beside it; a negative (offline) task id keeps its sign.
        const QString other = written("other", 5, 8, QStringLiteral("report.pdf"));
        QCOMPARE(QFileInfo(other).fileName(), QStringLiteral("8-report.pdf"));
        QCOMPARE(contents(path), QByteArray("second, longer"));
        QCOMPARE(QFileInfo(written("x", -3, 9, QStringLiteral("a"))).dir().dirName(), QStringLiteral("-3"));

        const QString empty = written(QByteArray(), 5, 9, QStringLiteral("empty.txt"));
        // An empty attachment must still leave a file. Reading it through contents() would not
        // show that, as a missing file looks the same there.
        QVERIFY(QFileInfo(empty).isFile());
        QCOMPARE(QFileInfo(empty).size(), 0);
    }

    void foldersAndFilesArePrivate()
    {
        const QString path = written("secret", 5, 7, QStringLiteral("a.txt"));
        const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        // Qt reports the current user's rights beside those of owner, group and others. They
        // depend on who runs the test, so they are masked out before comparing.
        const auto bits = [](const QString& p) {
            return QFileInfo(p).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        };
        QCOMPARE(bits(TaskAttachmentFileCache::root()), ownerOnly);
        QCOMPARE(bits(QFileInfo(path).path()), ownerOnly);
        // The file gets read and write for its owner but no execute bit, 0600 against the folders'
        // 0700.
        QCOMPARE(bits(path), QFile::ReadOwner | QFile::WriteOwner);

        // Folders made wider by an earlier version or by hand are tightened at the next write.
        const auto wide = ownerOnly | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(TaskAttachmentFileCache::root(), wide));
        QVERIFY(QFile::setPermissions(QFileInfo(path).path(), wide));
        // Attachment 8 goes into the same task folder, so this single write passes through both
        // widened folders and has to tighten each.
        written("secret", 5, 8, QStringLiteral("b.txt"));
        QCOMPARE(bits(TaskAttachmentFileCache::root()), ownerOnly);
        QCOMPARE(bits(QFileInfo(path).path()), ownerOnly);
    }

    void fileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("stored");

        QTest::newRow("plain") << QStringLiteral("notes.txt") << QStringLiteral("7-notes.txt");
        // Each slash becomes an underscore and the dots stay, so the four parts of the path end up
        // in one file name.
        QTest::newRow("slashes never make folders")
            << QStringLiteral("../../etc/passwd") << QStringLiteral("7-.._.._etc_passwd");
        // A missing name gets a fixed word, so the stored name does not end at the dash.
        QTest::newRow("empty") << QString() << QStringLiteral("7-attachment");
        QTest::newRow("only a slash") << QStringLiteral("/") << QStringLiteral("7-_");
        // Behind the "7-" prefix the two dots are an ordinary file name and no longer mean the
        // parent folder.
        QTest::newRow("two dots") << QStringLiteral("..") << QStringLiteral("7-..");
        // Every control character becomes its own underscore. The two at the end stand for 0x7f
        // and 0x85, so the range beyond ASCII counts too.
        QTest::newRow("control characters")
            << QStringLiteral("a\nb\tc") + QChar(0) + QStringLiteral("d") + QChar(0x7f) + QChar(0x85)
            << QStringLiteral("7-a_b_c_d__");
        QTest::newRow("letters beyond ASCII stay")
            << QStringLiteral("Übersicht – März.pdf") << QStringLiteral("7-Übersicht – März.pdf");
    }
    void fileNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QCOMPARE(TaskAttachmentFileCache::storedFileName(7, name), stored);
        const QString path = written("x", 5, 7, name);
        QCOMPARE(QFileInfo(path).fileName(), stored);
        // The parent is still the task's folder, so nothing in the name opened a deeper or a
        // higher one.
        QCOMPARE(QFileInfo(path).dir().dirName(), QStringLiteral("5"));
        QCOMPARE(contents(path), QByteArray("x"));
    }

    void longNamesAreShortenedKeepingTheirExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");

        QTest::newRow("ASCII") << QString(300, QLatin1Char('a')) + QStringLiteral(".pdf") << QStringLiteral(".pdf");
        // Here 200 letters take 400 bytes, so a limit counted in characters would let this name
        // through.
        QTest::newRow("two-byte letters")
            << QString(200, QChar(0xe9)) + QStringLiteral(".txt") << QStringLiteral(".txt");
        // Characters outside the basic plane are never split in half.
        QTest::newRow("four-byte letters")
            << QString::fromUtf8("\xF0\x9F\x93\x8E").repeated(80) + QStringLiteral(".md") << QStringLiteral(".md");
        QTest::newRow("no extension") << QString(400, QLatin1Char('b')) << QString();
        // The part after the dot is longer than the whole limit. The empty column means that no
        // ending is checked.
        QTest::newRow("an extension too long to keep")
            << QStringLiteral("a.") + QString(300, QLatin1Char('c')) << QString();
    }
    void longNamesAreShortenedKeepingTheirExtension()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        const QString path = written("long", 5, 1234567, name);
        const QString stored = QFileInfo(path).fileName();
        QVERIFY2(QFile::encodeName(stored).size() <= 248, qPrintable(stored));
        // The lower bound catches names cut shorter than needed. For the four-byte letters, 248
        // less the 8-byte prefix and ".md" leaves 237 bytes, room for 59 whole characters and 247
        // bytes in all.
        QVERIFY(QFile::encodeName(stored).size() >= 240);
        QVERIFY(stored.startsWith(QStringLiteral("1234567-")));
        if (!extension.isEmpty())
            QVERIFY(stored.endsWith(extension));
        // A character cut in half would leave a lone surrogate, which is not valid UTF-16.
        QVERIFY(stored.isValidUtf16());
        // The prefix "1234567-" is 8 characters long, so position 8 is where the original name
        // begins.
        QVERIFY(name.startsWith(stored.mid(8, 1)));
        QCOMPARE(contents(path), QByteArray("long"));
        // The same name lands on the same file again.
        QCOMPARE(written("again", 5, 1234567, name), path);
    }

    void removeAllWipesAndTheNextWriteStartsAgain()
    {
        // Two task folders, so that the wipe has more than one to clear.
        written("a", 5, 7, QStringLiteral("a.txt"));
        written("b", 6, 8, QStringLiteral("b.txt"));
        runToEnd(TaskAttachmentFileCache::removeAll());
        QVERIFY(!QFileInfo::exists(TaskAttachmentFileCache::root()));
        // A missing cache is no failure.
        QVERIFY(!runToEnd(TaskAttachmentFileCache::removeAll()).failed());

        // The root itself is gone, so this write has to make both the root and the task folder
        // again.
        const QString path = written("c", 5, 7, QStringLiteral("a.txt"));
        QCOMPARE(contents(path), QByteArray("c"));
    }

    void aFolderThatCannotBeMadeFailsTheWrite()
    {
        // Tests run as root, which ignores permissions: a file in the task folder's place blocks it.
        written("a", 6, 1, QStringLiteral("a"));
        // init() has wiped the cache, so the write for task 6 above is what makes the root this
        // file is placed in.
        QFile blocker(QDir(TaskAttachmentFileCache::root()).filePath(QStringLiteral("5")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const TaskOutcome<QString> outcome = runToEnd(TaskAttachmentFileCache::write("x", 5, 7, QStringLiteral("a")));
        QVERIFY(outcome.failed());
        // The failure has to arrive as the file system error type, not just as any error.
        QVERIFY(outcome.errorAs<FileSystemError>());
    }
};

QTEST_GUILESS_MAIN(TestAttachmentFileCache)
#include "tst_attachmentfilecache.moc"
