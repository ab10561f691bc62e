/*
 * Checks how the record of a move survives on disk as JSON. The same complete journal exists
 * twice, as text and as a value, and most tests write one, load it and compare it with the other.
 * Loading takes a file whose nine members all have the right type and whose destination matches,
 * gives a fresh journal for a missing or unusable file, and throws if something is at the path but
 * cannot be read. Saving goes through a WorkspaceMigration that carries little more than the
 * journal path and the destination. Every test and data row works in a temporary folder of its
 * own.
 */
#include "FileSizeLimit.h"
#include "Migration/MigrationJournal.h"
#include "Migration/WorkspaceMigration.h"
#include "Core/FileSystemError.h"

#include <QtTest>

#include <limits>

namespace {

const QString kDestination = QStringLiteral("0f3a9c");

// A complete journal with every member set, as another build would have written it.
QByteArray completeJournalText(const QString& destination = kDestination)
{
    // Keep this in step with completeJournal. Several tests replace exact pieces of this text, so
    // even a changed space would make a replacement find nothing and leave the journal complete.
    return QStringLiteral("{\"destination\":\"%1\",\"projectIDs\":{\"12\":3051,\"-3\":7},\"labelIDs\":{\"4\":40},"
                          "\"taskIDs\":{\"9\":90},\"relationsDone\":[\"12-15-blocking\"],\"attachmentsDone\":[5],"
                          "\"commentsDone\":[6,6],\"archivedProjectsDone\":[12],\"isFinished\":false}")
        .arg(destination)
        .toUtf8();
}

MigrationJournal completeJournal()
{
    MigrationJournal journal = MigrationJournal::fresh(kDestination);
    journal.projectIDs = {{QStringLiteral("12"), 3051}, {QStringLiteral("-3"), 7}};
    journal.labelIDs = {{QStringLiteral("4"), 40}};
    journal.taskIDs = {{QStringLiteral("9"), 90}};
    journal.relationsDone = {QStringLiteral("12-15-blocking")};
    journal.attachmentsDone = {5};
    // The 6 stands twice here and in the text, so a repeated entry does not make a journal
    // unusable.
    journal.commentsDone = {6, 6};
    journal.archivedProjectsDone = {12};
    return journal;
}

// The file is closed when the function returns, so the bytes are on disk before a test loads them.
// A failed check leaves only this helper, but the running test still counts as failed.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened gives the same empty result as an empty file, so a comparison with
// empty bytes does not prove that the file exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Sets only what saving a journal needs here. Without a snapshot or attachment callback the result
// is not meant to be run as a move.
WorkspaceMigration migrationAt(const QString& journalPath, const QString& destination = kDestination)
{
    WorkspaceMigration migration;
    migration.journalURL = journalPath;
    migration.destination = destination;
    return migration;
}

} // namespace

class TestMigrationJournal : public QObject
{
    Q_OBJECT

private slots:
    // Assigning a new folder deletes the previous one, which is why there is no cleanup method.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }
    void keysAreShortestDecimal_data();
    void keysAreShortestDecimal();
    void freshJournalIsEmpty();
    void completeJournalIsTaken();
    void unusableFileGivesFreshJournal_data();
    void unusableFileGivesFreshJournal();
    void unreadableJournalIsNotReplaced();
    void keyInAnotherFormNeverMatches();
    void loadingWritesNothing();
    void saveWritesNineMembersPrivately();
    void saveStampsTheRunsDestination();
    void saveDropsUnknownMembers();
    void failedSaveKeepsPreviousJournal();
    void savedJournalReadsBackUnchanged();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString folder() const { return m_dir->path(); }
    QString path() const { return m_dir->filePath(QStringLiteral("migration.json")); }
};

void TestMigrationJournal::keysAreShortestDecimal_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("key");
    // The cast is needed because Qt Test compares the type of each value with its column, and a
    // plain 7 would be an int.
    QTest::newRow("positive") << qint64(7) << QStringLiteral("7");
    QTest::newRow("negative") << qint64(-3) << QStringLiteral("-3");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0");
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << QStringLiteral("9223372036854775807");
    // The ends of the 64-bit range show that keys are not squeezed through a narrower type or a
    // floating-point number, which could not hold all 19 digits.
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << QStringLiteral("-9223372036854775808");
}

void TestMigrationJournal::keysAreShortestDecimal()
{
    QFETCH(qint64, id);
    QFETCH(QString, key);
    QCOMPARE(MigrationJournal::key(id), key);
}

void TestMigrationJournal::freshJournalIsEmpty()
{
    const MigrationJournal journal = MigrationJournal::fresh(kDestination);
    QCOMPARE(journal.destination, kDestination);
    QVERIFY(journal.projectIDs.isEmpty() && journal.labelIDs.isEmpty() && journal.taskIDs.isEmpty());
    QVERIFY(journal.relationsDone.isEmpty() && journal.attachmentsDone.isEmpty());
    QVERIFY(journal.commentsDone.isEmpty() && journal.archivedProjectsDone.isEmpty());
    QVERIFY(!journal.isFinished);
    // A path with no file behind it is the normal start of a move and gives exactly a fresh
    // journal, not an error.
    QCOMPARE(MigrationJournal::load(path() + QStringLiteral(".none"), kDestination), journal);
}

void TestMigrationJournal::completeJournalIsTaken()
{
    writeFile(path(), completeJournalText());
    QCOMPARE(MigrationJournal::load(path(), kDestination), completeJournal());

    // A finished journal of the same destination is continued like any other, flag included.
    QByteArray finished = completeJournalText();
    finished.replace("\"isFinished\":false", "\"isFinished\":true");
    writeFile(path(), finished);
    const MigrationJournal journal = MigrationJournal::load(path(), kDestination);
    QVERIFY(journal.isFinished);
    // The flag alone would not show that the records came along with it, so one project id is
    // checked too.
    QCOMPARE(journal.projectIDs.value(QStringLiteral("12")), 3051);

    // Members in another order, white space and members the journal does not know are fine.
    writeFile(path(), "{ \"isFinished\" : false, \"future\": {\"x\": [1]},\n \"archivedProjectsDone\": [12],"
                      "\"commentsDone\":[6,6],\"attachmentsDone\":[5],\"relationsDone\":[\"12-15-blocking\"],"
                      "\"taskIDs\":{\"9\":90},\"labelIDs\":{\"4\":40},\"projectIDs\":{\"-3\":7,\"12\":3051},"
                      "\"destination\":\"0f3a9c\"}");
    QCOMPARE(MigrationJournal::load(path(), kDestination), completeJournal());
}

void TestMigrationJournal::unusableFileGivesFreshJournal_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("{\"destination\":");
    QTest::newRow("not an object") << QByteArray("[]");
    // The destination has to match character by character. Another key, other letter case or a
    // trailing blank each count as a different destination, and the records are not used.
    QTest::newRow("other destination") << completeJournalText(QStringLiteral("1b2c"));
    QTest::newRow("destination differs in case") << completeJournalText(QStringLiteral("0F3A9C"));
    QTest::newRow("destination with a blank") << completeJournalText(QStringLiteral("0f3a9c "));

    // Each of the nine members is required, so each gets a row in which only that one is missing.
    const char* members[] = {"destination",  "projectIDs",           "labelIDs",
                             "taskIDs",      "relationsDone",        "attachmentsDone",
                             "commentsDone", "archivedProjectsDone", "isFinished"};
    for (const char* member : members) {
        // Renaming the member removes it while keeping the text valid JSON.
        QByteArray text = completeJournalText();
        // For example, "labelIDs": becomes "xlabelIDs":. Unknown members alone do no harm, as
        // completeJournalIsTaken shows, so it is the missing name that makes the file unusable.
        text.replace(QByteArray("\"") + member + "\":", QByteArray("\"x") + member + "\":");
        QTest::newRow(qPrintable(QStringLiteral("without %1").arg(QLatin1String(member)))) << text;
    }

    // Each row changes one thing in an otherwise complete journal. If the text to replace were not
    // found, the row would hold a usable journal and the test would fail.
    auto replaced = [](const char* from, const char* to) {
        QByteArray text = completeJournalText();
        text.replace(from, to);
        return text;
    };
    QTest::newRow("isFinished as number") << replaced("\"isFinished\":false", "\"isFinished\":0");
    QTest::newRow("isFinished null") << replaced("\"isFinished\":false", "\"isFinished\":null");
    QTest::newRow("map as array") << replaced("\"labelIDs\":{\"4\":40}", "\"labelIDs\":[40]");
    // A fraction must not be cut down to 40, since that would point to a record nobody noted. The
    // whole journal is given up instead.
    QTest::newRow("map value fractional") << replaced("\"4\":40", "\"4\":40.5");
    QTest::newRow("map value as text") << replaced("\"4\":40", "\"4\":\"40\"");
    QTest::newRow("list of wrong type") << replaced("\"attachmentsDone\":[5]", "\"attachmentsDone\":[\"5\"]");
    QTest::newRow("relation key as number") << replaced("[\"12-15-blocking\"]", "[12]");
}

void TestMigrationJournal::unusableFileGivesFreshJournal()
{
    QFETCH(QByteArray, text);
    writeFile(path(), text);
    QCOMPARE(MigrationJournal::load(path(), kDestination), MigrationJournal::fresh(kDestination));
    QCOMPARE(readFile(path()), text); // left as it was until the first save
}

void TestMigrationJournal::unreadableJournalIsNotReplaced()
{
    // Present but unreadable is not "no journal": starting afresh would overwrite its records at the first save.
    QVERIFY(QDir(folder()).mkdir(QStringLiteral("migration.json")));
    QVERIFY_THROWS_EXCEPTION(FileSystemError, MigrationJournal::load(path(), kDestination));
    // The directory has to make room, because the link below uses the same name.
    QVERIFY(QDir(folder()).rmdir(QStringLiteral("migration.json")));

    // The link is there but its target is not. QFile::exists reports false for such a link, so a
    // check by that call alone would mistake it for a missing journal.
    QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("gone.json")), path()));
    QVERIFY_THROWS_EXCEPTION(FileSystemError, MigrationJournal::load(path(), kDestination));
}

void TestMigrationJournal::keyInAnotherFormNeverMatches()
{
    QByteArray text = completeJournalText();
    // Both odd keys load without making the file unusable and stay as written. Looking up 4 uses
    // "4" and so misses "04", just as "5" misses "+5".
    text.replace("\"4\":40", "\"04\":40,\"+5\":50");
    writeFile(path(), text);
    const MigrationJournal journal = MigrationJournal::load(path(), kDestination);
    QVERIFY(!journal.labelIDs.contains(MigrationJournal::key(4)));
    QVERIFY(!journal.labelIDs.contains(MigrationJournal::key(5)));
    QCOMPARE(journal.labelIDs.size(), 2);
}

// Loading has no side effect on the folder, so merely looking for a journal does not create one.
void TestMigrationJournal::loadingWritesNothing()
{
    QVERIFY(!QFile::exists(path()));
    MigrationJournal::load(path(), kDestination);
    QVERIFY(!QFile::exists(path()));
}

void TestMigrationJournal::saveWritesNineMembersPrivately()
{
    migrationAt(path()).save(MigrationJournal::fresh(kDestination));
    // Compared byte by byte, which fixes the order of the members and the compact form without
    // spaces or a final line break.
    QCOMPARE(readFile(path()), QByteArray("{\"destination\":\"0f3a9c\",\"projectIDs\":{},\"labelIDs\":{},"
                                          "\"taskIDs\":{},\"relationsDone\":[],\"attachmentsDone\":[],"
                                          "\"commentsDone\":[],\"archivedProjectsDone\":[],\"isFinished\":false}"));
    // Only the owner may read and write, with nothing for group or others. Qt reports the rights
    // of the current user separately, and as that user owns the file, the same two appear a second
    // time.
    QCOMPARE(QFile::permissions(path()), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
}

void TestMigrationJournal::saveStampsTheRunsDestination()
{
    MigrationJournal journal = completeJournal();
    // A journal written with this name would not match at the next load and would come back fresh,
    // so save has to put in the destination of its own run.
    journal.destination = QStringLiteral("someone else");
    const MigrationJournal before = journal;
    migrationAt(path()).save(journal);
    QCOMPARE(journal, before); // the caller's journal is untouched

    const MigrationJournal loaded = MigrationJournal::load(path(), kDestination);
    QCOMPARE(loaded.destination, kDestination);
    // This is the check that tells the cases apart: a fresh journal would also carry kDestination,
    // but no project ids.
    QCOMPARE(loaded.projectIDs, before.projectIDs);
}

void TestMigrationJournal::saveDropsUnknownMembers()
{
    QByteArray text = completeJournalText();
    text.replace("\"isFinished\":false", "\"isFinished\":false,\"extra\":1");
    writeFile(path(), text);
    // The journal value has no place for members it does not know, so loading and saving once
    // removes them from the file.
    migrationAt(path()).save(MigrationJournal::load(path(), kDestination));
    QVERIFY(!readFile(path()).contains("extra"));
    QCOMPARE(MigrationJournal::load(path(), kDestination), completeJournal());
}

void TestMigrationJournal::failedSaveKeepsPreviousJournal()
{
    // Tests run as root, which ignores permissions: make the disk refuse by other means.
    writeFile(path(), completeJournalText());
    MigrationJournal changed = completeJournal();
    // Adds ,"8":80 to the text, which makes the new journal seven bytes longer than the one on
    // disk.
    changed.labelIDs.insert(QStringLiteral("8"), 80);
    {
        // The limit is exactly the size of the old journal, so the longer one cannot be written in
        // full. The inner block ends the limit before the checks that follow.
        const FileSizeLimit limit(completeJournalText().size());
        QVERIFY_THROWS_EXCEPTION(FileSystemError, migrationAt(path()).save(changed));
    }
    // The old records have to survive byte for byte, so a save must not cut the existing file
    // short before the new content is complete.
    QCOMPARE(readFile(path()), completeJournalText());
    // The failed attempt must not leave a second, partly written file next to the journal either.
    QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList{QStringLiteral("migration.json")});

    // A folder that is a plain file cannot hold the journal at all.
    writeFile(m_dir->filePath(QStringLiteral("blocked")), "not a folder");
    QVERIFY_THROWS_EXCEPTION(FileSystemError,
                             migrationAt(m_dir->filePath(QStringLiteral("blocked/migration.json"))).save(changed));
}

void TestMigrationJournal::savedJournalReadsBackUnchanged()
{
    MigrationJournal journal = completeJournal();
    // The largest 64-bit number as a key and the smallest as a value have to come back digit for
    // digit.
    journal.projectIDs.insert(QStringLiteral("9223372036854775807"), std::numeric_limits<qint64>::min());
    journal.isFinished = true;
    migrationAt(path()).save(journal);
    QCOMPARE(MigrationJournal::load(path(), kDestination), journal);
}

QTEST_GUILESS_MAIN(TestMigrationJournal)
#include "tst_migrationjournal.moc"
