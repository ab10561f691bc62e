// The outbox and cache files: their exact JSON (golden files), what reads and what does not, and the id map.
#include "Fixtures.h"
#include "OfflineSamples.h"

#include "Offline/CachedWorkspace.h"
#include "Offline/OutboxFile.h"

#include <QTest>

#include <functional>
#include <limits>

using Fixtures::J;

// Lets unreadable_data() carry the error kind as a table column: QTest's addColumn() and QFETCH
// need a type the metatype system knows. The macro has to stand at global scope, outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(DecodingError::Kind)

using OutboxChange = std::function<void(OutboxFile&)>;
// The rows of reusedEncodingsFollowChangedEntries_data() carry functions of this type, so one test
// body can apply a different edit for each row.
Q_DECLARE_METATYPE(OutboxChange)

namespace {

// Trimming drops a line end that closes the golden file, which the encoders don't write. Apart
// from white space at the two ends, the comparison stays byte for byte.
QByteArray golden(const char* name)
{
    return Fixtures::read(QStringLiteral("offline/") + QLatin1String(name)).trimmed();
}

// Expected by three rows of unreadable_data(): an operation with no key, one with unknown keys
// only and one with two known cases. The reader counts the cases it knows, so zero and two fail
// alike.
const char* const kOperationKeys = "Invalid number of keys found, expected one.";

} // namespace

// Two ways of writing are held against each other: the plain JSONCoding::encode(), pinned by
// golden files, and encodeOutbox() and encodeCachedWorkspace(), which reuse encodings from earlier
// calls. Where no golden file exists, the plain encoder is the reference. The class has no fields,
// so each test builds its own records and none depends on another having run. QTest pairs a slot
// with the one of the same name ending in _data.
class TestOfflineFiles : public QObject
{
    Q_OBJECT

private slots:
    void outboxIsWrittenExactly()
    {
        // Writing and reading are each compared with the golden file and not with each other. A
        // round trip alone would still pass if both sides changed in the same way, while files
        // already on disk became unreadable.
        QCOMPARE(JSONCoding::encode(OfflineSamples::outbox()), golden("outbox.json"));
        QCOMPARE(JSONCoding::decode<OutboxFile>(golden("outbox.json")), OfflineSamples::outbox());
        // The save path that reuses entry encodings writes the same bytes, also the second time.
        OutboxEncodingCache encodings;
        QByteArray bytes;
        encodeOutbox(OfflineSamples::outbox(), encodings, bytes);
        QCOMPARE(bytes, golden("outbox.json"));
        // Both the encodings and the buffer are still filled from the call before. The result must
        // replace what the buffer held: bytes added at its end would give the outbox twice.
        encodeOutbox(OfflineSamples::outbox(), encodings, bytes);
        QCOMPARE(bytes, golden("outbox.json"));
    }

    void cacheIsWrittenExactly()
    {
        // The sample has a task with the largest 64-bit id, so a number that passed through a
        // double on its way would already differ from the golden file here.
        QCOMPARE(JSONCoding::encode(OfflineSamples::cache()), golden("cache.json"));
        QCOMPARE(JSONCoding::decode<CachedWorkspace>(golden("cache.json")), OfflineSamples::cache());
        // The save path that reuses task encodings writes the same bytes, also the second time.
        TaskEncodingCache encodings;
        QByteArray bytes;
        encodeCachedWorkspace(OfflineSamples::cache(), encodings, bytes);
        QCOMPARE(bytes, golden("cache.json"));
        encodeCachedWorkspace(OfflineSamples::cache(), encodings, bytes);
        QCOMPARE(bytes, golden("cache.json"));
        // The version is optional and the golden file has one, so the form without it is checked
        // against the plain encoder. The tasks are the same as before, so their encodings can be
        // reused while the text around them changes.
        CachedWorkspace withoutVersion = OfflineSamples::cache();
        withoutVersion.apiVersion.reset();
        encodeCachedWorkspace(withoutVersion, encodings, bytes);
        QCOMPARE(bytes, JSONCoding::encode(withoutVersion));
    }

    void emptyOutboxIsWrittenWithAllFourKeys()
    {
        // Empty lists and an empty map are still written, because a reader refuses an outbox that
        // lacks one of these four keys, as the "outbox without" rows of unreadable_data() show.
        // The local ids of a new outbox start at -1 and go down.
        QCOMPARE(JSONCoding::encode(OutboxFile{}),
                 J("{'entries':[],'idMap':{},'nextLocalTaskID':-1,'failedCreates':[]}"));
    }

    void reusedEncodingsFollowChangedTasks()
    {
        // One set of encodings serves all three writes. Each later write must match a plain
        // encoding made from nothing, whatever the earlier ones left behind.
        TaskEncodingCache encodings;
        QByteArray bytes;
        CachedWorkspace workspace = OfflineSamples::cache();
        encodeCachedWorkspace(workspace, encodings, bytes);
        // The id stays 1 and the updated time stays the same, so neither can tell that the stored
        // encoding is out of date. Reusing it on their word would write "First" again.
        workspace.tasks[0].title = QStringLiteral("Renamed");
        // The list still has two tasks afterwards, but the second place now holds id 2 and not the
        // largest id. An encoding reused by place or by count would write the removed task.
        workspace.tasks.removeLast();
        workspace.tasks.append(OfflineSamples::task(2, QStringLiteral("New")));
        encodeCachedWorkspace(workspace, encodings, bytes);
        QCOMPARE(bytes, JSONCoding::encode(workspace));
        // With no tasks left, the encodings kept from earlier writes must not show up in the
        // output.
        workspace.tasks.clear();
        encodeCachedWorkspace(workspace, encodings, bytes);
        QCOMPARE(bytes, JSONCoding::encode(workspace));
    }

    // An entry keeps its id while a replay changes it (its sent mark) and while its change is edited in place: a
    // reused encoding follows what the entry holds now, not its id.
    void reusedEncodingsFollowChangedEntries_data()
    {
        QTest::addColumn<OutboxChange>("change");
        // Entry 0 of the sample is the creation of task -1. The edit fills in two optional keys
        // that its first encoding left out, under the same entry id.
        QTest::newRow("sent mark") << OutboxChange([](OutboxFile& file) {
            file.entries[0].sentAt = Instant::fromMSecs(1'772'616'600'000);
            file.entries[0].listedBeforeSend = {4, 5};
        });
        // Entry 1 of the sample is the update of task 7, the kind that edit() asks for here. The
        // payload changes in place, with the entry's id and its place in the list unchanged.
        QTest::newRow("change edited") << OutboxChange([](OutboxFile& file) {
            file.entries[1].operation.edit<OutboxOperation::UpdateTask>()->task.title = QStringLiteral("Renamed");
        });
        // Each remaining entry moves up one place and a new one joins at the end, so the count is
        // five before and after. The id map changes as well, which lies outside the encodings of
        // the entries.
        QTest::newRow("first sent, one queued") << OutboxChange([](OutboxFile& file) {
            file.entries.removeFirst();
            file.entries.append(
                {OfflineSamples::uuid("22222222-2222-4333-8444-555555555555"), OutboxOperation::deleteTask(12)});
            file.idMap.insert(QStringLiteral("-1"), 41);
        });
        QTest::newRow("all sent") << OutboxChange([](OutboxFile& file) { file.entries.clear(); });
    }
    void reusedEncodingsFollowChangedEntries()
    {
        QFETCH(OutboxChange, change);
        OutboxEncodingCache encodings;
        QByteArray bytes;
        OutboxFile file = OfflineSamples::outbox();
        // Fills the encodings from the unchanged sample. Without this first write there would be
        // nothing out of date to reuse, and the test would prove nothing.
        encodeOutbox(file, encodings, bytes);
        change(file);
        encodeOutbox(file, encodings, bytes);
        QCOMPARE(bytes, JSONCoding::encode(file));
        // Nothing has changed since the last write, so this one can draw on what that write
        // stored. It catches a writer that puts out the new text but keeps the old encoding for
        // next time.
        encodeOutbox(file, encodings, bytes);
        QCOMPARE(bytes, JSONCoding::encode(file));
    }

    // Readers accept any key order, either case of UUID, null for an absent due date and unknown keys.
    void lenientReading()
    {
        // The unknown keys stand at two levels: 'extra' in the file and 'note' beside the
        // operation's case. The first entry also has its operation before its id.
        const OutboxFile file = JSONCoding::decode<OutboxFile>(
            J("{'failedCreates':[],'nextLocalTaskID':-2,'extra':1,'idMap':{'-1':42},'entries':["
              "{'operation':{'createTask':{'title':'A','description':'','localID':-1,'projectID':3,'dueDate':null}},"
              "'id':'0f8e1c2a-3b4d-4e5f-8a9b-c0d1e2f3a4b5'},"
              "{'id':'0F8E1C2A-3B4D-4E5F-8A9B-C0D1E2F3A4B6','operation':{'deleteTask':{'id':9},'note':'x'}}]}"));
        QCOMPARE(file.entries.size(), 2);
        // The file has this id in lower case. QUuid compares values and not text, so the case used
        // here makes no difference.
        QCOMPARE(file.entries[0].id, OfflineSamples::uuid("0F8E1C2A-3B4D-4E5F-8A9B-C0D1E2F3A4B5"));
        QCOMPARE(file.entries[0].operation, OutboxOperation::createTask(-1, QStringLiteral("A"), {}, std::nullopt, 3));
        // The unknown 'note' beside deleteTask doesn't count as a second case. Two known cases
        // together are refused, as a row of unreadable_data() shows.
        QCOMPARE(file.entries[1].operation, OutboxOperation::deleteTask(9));
        QCOMPARE(file.idMap.value(QStringLiteral("-1")), 42);
        QCOMPARE(file.nextLocalTaskID, -2);
        // Writing a creation without a date leaves the key out.
        QVERIFY(!JSONCoding::encode(file.entries[0].operation).contains("dueDate"));

        // This cache has no apiVersion, and its time has no fraction of a second, unlike the times
        // that are written, which carry three digits.
        const CachedWorkspace cache = JSONCoding::decode<CachedWorkspace>(
            J("{'projects':[],'labels':[],'tasks':[],'descriptionFormat':'markdown','username':'ada',"
              "'cachedAt':'2026-03-04T09:30:00Z'}"));
        QCOMPARE(cache.apiVersion, std::nullopt);
        QCOMPARE(cache.descriptionFormat, TaskDescriptionFormat::markdown);
    }

    // When a creation's request went out is kept with its entry; an entry without it is written as before.
    void aSentCreationKeepsWhenItsRequestWentOut()
    {
        OutboxFile file;
        // The third value is sentAt. Entries made without it, as in the samples, leave it unset.
        file.entries.append({OfflineSamples::uuid("0F8E1C2A-3B4D-4E5F-8A9B-C0D1E2F3A4B5"),
                             OutboxOperation::createTask(-1, QStringLiteral("A"), {}, std::nullopt, 3),
                             Instant::fromMSecs(1'772'616'600'000)});
        const QByteArray json = JSONCoding::encode(file);
        // 1772616600000 milliseconds are 09:30:00 UTC on 2026-03-04. The fraction is written even
        // when it is zero.
        QVERIFY(json.contains(J("'sentAt':'2026-03-04T09:30:00.000Z'")));
        QCOMPARE(JSONCoding::decode<OutboxFile>(json), file);
        file.entries.first().sentAt.reset();
        QVERIFY(!JSONCoding::encode(file).contains("sentAt"));
    }

    // A creation keeps the tasks of its title listed when it went out, a deletion or label change its task's title;
    // both are left out when there is nothing to keep, and an entry of an older file reads without them.
    void whatAnEntryKeepsBesideItsChangeIsOptional()
    {
        OutboxFile file;
        OutboxEntry creation{OfflineSamples::uuid("0F8E1C2A-3B4D-4E5F-8A9B-C0D1E2F3A4B5"),
                             OutboxOperation::createTask(-1, QStringLiteral("A"), {}, std::nullopt, 3),
                             Instant::fromMSecs(1'772'616'600'000)};
        creation.listedBeforeSend = {12, 15};
        // Thirty seconds after the sent time: 1772616630000 - 1772616600000 = 30000 milliseconds,
        // so the text below ends in 09:30:30.000Z.
        creation.replyDueBy = Instant::fromMSecs(1'772'616'630'000);
        OutboxEntry deletion{OfflineSamples::uuid("0F8E1C2A-3B4D-4E5F-8A9B-C0D1E2F3A4B6"),
                             OutboxOperation::deleteTask(9)};
        deletion.taskTitle = QStringLiteral("Renew passport");
        file.entries = {creation, deletion};
        const QByteArray json = JSONCoding::encode(file);
        QVERIFY(json.contains(J("'listedBeforeSend':[12,15]")));
        QVERIFY(json.contains(J("'replyDueBy':'2026-03-04T09:30:30.000Z'")));
        QVERIFY(json.contains(J("'taskTitle':'Renew passport'")));
        QCOMPARE(JSONCoding::decode<OutboxFile>(json), file);

        // An empty list counts as nothing to keep, just like an unset optional. The sent time
        // stays, so the entry is still a sent creation.
        file.entries[0].listedBeforeSend.clear();
        file.entries[0].replyDueBy.reset();
        file.entries[1].taskTitle.reset();
        const QByteArray bare = JSONCoding::encode(file);
        QVERIFY(!bare.contains("listedBeforeSend"));
        QVERIFY(!bare.contains("replyDueBy"));
        QVERIFY(!bare.contains("taskTitle"));
        // Reading a file without the keys gives an empty list and unset optionals, so the same
        // value comes back. An encoder that left out something that mattered would fail here.
        QCOMPARE(JSONCoding::decode<OutboxFile>(bare), file);
        // The operation itself, what the server gets, is as before.
        QCOMPARE(JSONCoding::encode(deletion.operation), J("{'deleteTask':{'id':9}}"));
    }

    // The lines of refusals not shown yet are kept, after the other keys and by both ways of writing; without any
    // the file is written as before, and a file without the key reads with none.
    void refusalsNotShownYetAreKept()
    {
        OutboxFile file;
        file.unreportedFailures = {QStringLiteral("Call bank: Internal Server Error"), QStringLiteral("Forbidden")};
        const QByteArray json = JSONCoding::encode(file);
        // The whole text is compared, which fixes the place of the new key after the four required
        // ones. A check with contains() would let it move.
        QCOMPARE(json, J("{'entries':[],'idMap':{},'nextLocalTaskID':-1,'failedCreates':[],"
                         "'unreportedFailures':['Call bank: Internal Server Error','Forbidden']}"));
        QCOMPARE(JSONCoding::decode<OutboxFile>(json), file);
        OutboxEncodingCache encodings;
        QByteArray bytes;
        encodeOutbox(file, encodings, bytes);
        QCOMPARE(bytes, json);
        // The encodings and the buffer still come from the write with two lines, so this shows
        // that the key goes away again once the lines have been shown.
        file.unreportedFailures.clear();
        encodeOutbox(file, encodings, bytes);
        QCOMPARE(bytes, J("{'entries':[],'idMap':{},'nextLocalTaskID':-1,'failedCreates':[]}"));
        QCOMPARE(JSONCoding::decode<OutboxFile>(bytes), file);
    }

    void unreadable_data()
    {
        QTest::addColumn<bool>("isOutbox");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<DecodingError::Kind>("kind");
        QTest::addColumn<QString>("description"); // empty: any
        QTest::addColumn<QString>("path");

        // Puts one entry into an otherwise complete outbox, so a failure can come from that entry
        // alone and its path starts with entries[0].
        const auto outboxWith = [](const char* entry) {
            return J("{'entries':[") + J(entry) + J("],'idMap':{},'nextLocalTaskID':-1,'failedCreates':[]}");
        };
        const QString keys = QLatin1String(kOperationKeys);
        const auto mismatch = DecodingError::Kind::TypeMismatch;
        QTest::newRow("operation without keys")
            << true << outboxWith("{'id':'0F8E1C2A-3B4D-4E5F-8A9B-C0D1E2F3A4B5','operation':{}}") << mismatch << keys
            << "entries[0].operation";
        QTest::newRow("operation with unknown keys only")
            << true << outboxWith("{'id':'0F8E1C2A-3B4D-4E5F-8A9B-C0D1E2F3A4B5','operation':{'renameTask':{}}}")
            << mismatch << keys << "entries[0].operation";
        // Both payloads are complete, as a creation may lack its due date. What fails is that
        // there are two of them, so the path ends at the operation and not inside a payload.
        QTest::newRow("operation with two cases")
            << true
            << outboxWith("{'id':'0F8E1C2A-3B4D-4E5F-8A9B-C0D1E2F3A4B5','operation':"
                          "{'createTask':{'localID':-1,'title':'','description':'','projectID':1},"
                          "'deleteTask':{'id':1}}}")
            << mismatch << keys << "entries[0].operation";
        // The path goes through the case name down to the key that is missing, so a message can
        // point at the exact place.
        QTest::newRow("payload key missing")
            << true
            << outboxWith("{'id':'0F8E1C2A-3B4D-4E5F-8A9B-C0D1E2F3A4B5','operation':{'setLabels':{'taskID':1}}}")
            << DecodingError::Kind::KeyNotFound << QString() << "entries[0].operation.setLabels.labels";
        // QUuid::fromString() accepts a UUID in braces, so passing the text to it is not enough:
        // the reader has to refuse this form itself.
        QTest::newRow("id not a UUID")
            << true << outboxWith("{'id':'{0F8E1C2A-3B4D-4E5F-8A9B-C0D1E2F3A4B5}','operation':{'deleteTask':{'id':1}}}")
            << DecodingError::Kind::DataCorrupted << QString() << "entries[0].id";
        // The text '42' is not taken as the number 42. The key of the map becomes the last part of
        // the path, minus sign included.
        QTest::newRow("id map value not an integer")
            << true << J("{'entries':[],'idMap':{'-1':'42'},'nextLocalTaskID':-1,'failedCreates':[]}") << mismatch
            << QString() << "idMap.-1";
        // Renames one key at a time to "x" and leaves its value, so the JSON stays well formed and
        // the other three keys are intact. Searching with the quotes included matches whole names.
        for (const char* key : {"entries", "idMap", "nextLocalTaskID", "failedCreates"}) {
            QByteArray json = J("{'entries':[],'idMap':{},'nextLocalTaskID':-1,'failedCreates':[]}");
            json.replace(QByteArray("\"") + key + "\"", "\"x\"");
            QTest::addRow("outbox without %s", key)
                << true << json << DecodingError::Kind::KeyNotFound << QString() << QString::fromLatin1(key);
        }
        // A required key that is there but null is told apart from a missing one: ValueNotFound
        // here, KeyNotFound in the rows above.
        QTest::newRow("outbox key null") << true
                                         << J("{'entries':[],'idMap':{},'nextLocalTaskID':null,'failedCreates':[]}")
                                         << DecodingError::Kind::ValueNotFound << QString() << "nextLocalTaskID";
        QTest::newRow("cache without username")
            << false
            << J("{'projects':[],'labels':[],'tasks':[],'descriptionFormat':'html','cachedAt':'2026-03-04T09:30:00Z'}")
            << DecodingError::Kind::KeyNotFound << QString() << "username";
        // The value is a string, as it should be, but names no known format. That makes it
        // corrupted data and not a type mismatch.
        QTest::newRow("cache with unknown format")
            << false
            << J("{'projects':[],'labels':[],'tasks':[],'descriptionFormat':'rtf','username':'a',"
                 "'cachedAt':'2026-03-04T09:30:00Z'}")
            << DecodingError::Kind::DataCorrupted << QString() << "descriptionFormat";
        QTest::newRow("cache with bad date")
            << false
            << J("{'projects':[],'labels':[],'tasks':[],'descriptionFormat':'html','username':'a','cachedAt':'soon'}")
            << DecodingError::Kind::DataCorrupted << "Invalid ISO-8601 date: soon"
            << "cachedAt";
    }

    void unreadable()
    {
        QFETCH(bool, isOutbox);
        QFETCH(QByteArray, json);
        QFETCH(DecodingError::Kind, kind);
        QFETCH(QString, description);
        QFETCH(QString, path);
        // The flag picks the type to decode, which lets outbox and cache rows share one table and
        // one body.
        const auto failure =
            isOutbox ? Fixtures::decodeError<OutboxFile>(json) : Fixtures::decodeError<CachedWorkspace>(json);
        // Must come before the lines that look into the failure. QVERIFY returns from the test
        // when the JSON was read without an error, and there would be nothing to look into.
        QVERIFY(failure);
        QCOMPARE(failure->kind(), kind);
        if (!description.isEmpty())
            QCOMPARE(failure->debugDescription(), description);
        QCOMPARE(failure->codingPath(), path);
    }

    void serverID_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("zero") << qint64(0) << qint64(0);
        // The map in serverID() does hold an entry for 17, leading to 1. The id still comes back
        // unchanged, because positive ids belong to the server and are not looked up.
        QTest::newRow("server id, even if mapped") << qint64(17) << qint64(17);
        QTest::newRow("mapped local id") << qint64(-4) << qint64(99);
        // A local id without an entry in the map comes back as it is, still negative, so a caller
        // can see that the server's id is not known yet.
        QTest::newRow("unconfirmed local id") << qint64(-5) << qint64(-5);
        // The smallest 64-bit number has no positive counterpart, so code that negated the id on
        // the way to the map would overflow here.
        QTest::newRow("smallest id") << std::numeric_limits<qint64>::min() << std::numeric_limits<qint64>::max();
    }

    void serverID()
    {
        QFETCH(qint64, id);
        QFETCH(qint64, expected);
        OutboxFile file;
        // The map's keys are the ids as decimal text, the form JSON object keys have in the file.
        file.idMap.insert(QStringLiteral("17"), 1);
        file.idMap.insert(QStringLiteral("-4"), 99);
        file.idMap.insert(QString::number(std::numeric_limits<qint64>::min()), std::numeric_limits<qint64>::max());
        QCOMPARE(file.serverID(id), expected);
    }
};

// Runs the tests with a QCoreApplication, so they need no display. The include after it brings in
// the meta-object code that a Q_OBJECT class in a source file needs.
QTEST_GUILESS_MAIN(TestOfflineFiles)
#include "tst_offlinefiles.moc"
