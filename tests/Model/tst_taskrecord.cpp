/*
 * Checks how a task record is read from JSON and written back, how it compares and hashes, and
 * which request bodies are built from it. JSON literals are written with single quotes and passed
 * through J, and written output is mostly compared byte for byte, so key order and number format
 * count as part of the contract. kFullInput is the shared sample: the round trip, field, patch,
 * legacy and change tests all decode it, so an edit there has to be carried into fullOutput() and
 * the expected values of those tests. The later tests read stored server replies through
 * Fixtures::vikunja and compare the records across reply shapes.
 */
#include "Fixtures.h"

#include "Model/VikunjaModels.h"

#include <QSet>
#include <QtTest>

#include <cmath>
#include <functional>
#include <limits>

using Fixtures::at;
using Fixtures::decodeError;
using Fixtures::J;

namespace {

// Lists of tasks compare even when nothing else has compared a task before in this file.
[[maybe_unused]] bool listsDiffer(const QList<VikunjaTask>& a, const QList<VikunjaTask>& b)
{
    // Nothing calls this function; that the comparison compiles is the whole check, hence
    // maybe_unused.
    return a != b;
}

// The other fields keep their defaults, which makes the result equal to a task decoded from {"id":
// N}. The constructor test relies on that for its subtask 43.
VikunjaTask taskWithID(qint64 id)
{
    VikunjaTask task;
    task.id = id;
    return task;
}

// The keys a task {"id": N} writes after "id".
const char* const kBareTail =
    "'title':'','description':'','done':false,'reminders':[],'project_id':0,'repeat_after':0,'repeat_mode':0,"
    "'priority':0,'assignees':[],'attachments':[],'labels':[],'related_tasks':{},'hex_color':'','percent_done':0,"
    "'identifier':'','index':0,'is_favorite':false,'cover_image_attachment_id':0,'bucket_id':0}";

// The id goes in front because the tail starts at 'title'. Dates and the creator have no key here,
// since an absent one is not written.
QByteArray bareTask(qint64 id)
{
    return J("{'id':") + QByteArray::number(id) + ',' + J(kBareTail);
}

// A bare task whose related tasks hold `tasks` under `kind`.
QByteArray relatedBareTask(qint64 id, const char* kind, const QByteArray& tasks)
{
    // The bare task holds one empty related_tasks object, so there is a single place to replace.
    // Text put in by replace is not searched again, so empty objects inside the nested tasks stay
    // as they are.
    return bareTask(id).replace(J("'related_tasks':{}"),
                                "\"related_tasks\":{\"" + QByteArray(kind) + "\":[" + tasks + "]}");
}

// Every key set, with offsets, extra keys and values the writer normalises.
const char* const kFullInput =
    "{'id':42,'title':'Quarterly report','description':'<p>Draft &amp; send</p>','done':true,"
    "'done_at':'2024-05-02T10:00:00.5+02:00','due_date':'2024-05-03T17:00:00Z',"
    "'reminders':[{'reminder':'2024-05-03T08:00:00Z','relative_period':0,'relative_to':''},"
    "{'reminder':'2024-05-03T16:00:00Z','relative_period':-3600,'relative_to':'due_date'}],"
    "'project_id':12,'repeat_after':86400,'repeat_mode':2,'priority':7,"
    "'start_date':'2024-05-01T00:00:00-05:00','end_date':'2024-05-04T00:00:00+0100',"
    "'assignees':[{'id':1,'name':'Ada','username':'ada','email':'ada@example.org'}],"
    "'attachments':[{'id':77,'task_id':42,'created':'2024-05-01T09:00:00Z',"
    "'file':{'id':301,'name':'a.pdf','mime':'application/pdf','size':1024}}],"
    "'labels':[{'id':5,'title':'Work','hex_color':'e8e8e8','description':'not read'}],"
    "'related_tasks':{'subtask':[{'id':43}],'somethingnew':[]},"
    "'hex_color':'FF8800','percent_done':0.5,'identifier':'WORK-7','index':7,'is_favorite':true,"
    "'cover_image_attachment_id':77,'bucket_id':31,'created_by':{'id':1,'name':'Ada','username':'ada'},"
    "'created':'2024-04-30T12:00:00Z','updated':'2024-05-02T10:00:00.123456Z','position':65536,'reactions':null}";

// What writing makes of kFullInput. Times move to UTC with three decimals: 10:00:00.5+02:00
// becomes 08:00:00.500Z, and .123456 is cut to .123. The assignee's email, the label's
// description, position and reactions are gone, the related kinds come out sorted, and subtask 43
// is spelled out with its defaults.
QByteArray fullOutput()
{
    return J("{'id':42,'title':'Quarterly report','description':'<p>Draft &amp; send</p>','done':true,"
             "'done_at':'2024-05-02T08:00:00.500Z','due_date':'2024-05-03T17:00:00.000Z',"
             "'reminders':[{'reminder':'2024-05-03T08:00:00.000Z','relative_period':0,'relative_to':''},"
             "{'reminder':'2024-05-03T16:00:00.000Z','relative_period':-3600,'relative_to':'due_date'}],"
             "'project_id':12,'repeat_after':86400,'repeat_mode':2,'priority':7,"
             "'start_date':'2024-05-01T05:00:00.000Z','end_date':'2024-05-03T23:00:00.000Z',"
             "'assignees':[{'id':1,'name':'Ada','username':'ada'}],"
             "'attachments':[{'id':77,'task_id':42,'created':'2024-05-01T09:00:00.000Z',"
             "'file':{'id':301,'name':'a.pdf','mime':'application/pdf','size':1024}}],"
             "'labels':[{'id':5,'title':'Work','hex_color':'e8e8e8'}],"
             "'related_tasks':{'somethingnew':[],'subtask':[") +
           bareTask(43) +
           J("]},'hex_color':'FF8800','percent_done':0.5,'identifier':'WORK-7','index':7,'is_favorite':true,"
             "'cover_image_attachment_id':77,'bucket_id':31,'created_by':{'id':1,'name':'Ada','username':'ada'},"
             "'created':'2024-04-30T12:00:00.000Z','updated':'2024-05-02T10:00:00.123Z'}");
}

VikunjaTask fullTask()
{
    return JSONCoding::decode<VikunjaTask>(J(kFullInput));
}

// The date cut-off test runs its rows for each of these keys; a key added here also needs a branch
// in dateOf().
const char* const kDateKeys[] = {"done_at", "due_date", "start_date", "end_date", "created", "updated"};

// Maps a JSON key to the record's field. A key without a branch ends up at updated, so a forgotten
// one would test the wrong date instead of failing outright.
std::optional<Instant> dateOf(const VikunjaTask& t, const QByteArray& key)
{
    if (key == "done_at")
        return t.doneAt;
    if (key == "due_date")
        return t.dueDate;
    if (key == "start_date")
        return t.startDate;
    if (key == "end_date")
        return t.endDate;
    if (key == "created")
        return t.created;
    return t.updated;
}

// Reads the "items" of a list envelope by hand.
struct TaskItems
{
    QList<VikunjaTask> items;
    // The static fromJSON is what lets JSONCoding::decode build this local type. The key is
    // required, unlike the optional one in WrappedTask.
    static TaskItems fromJSON(const JsonValue& v) { return {v.toObject().requiredRecord<QList<VikunjaTask>>("items")}; }
};

// Reads one task under a key of a reply object; null reads as none.
constexpr char kTaskKey[] = "task";
constexpr char kDuplicatedTaskKey[] = "duplicated_task";
// A string literal cannot be a template argument, so the keys are named arrays with static
// storage.
template <const char* Key> struct WrappedTask
{
    std::optional<VikunjaTask> task;
    static WrappedTask fromJSON(const JsonValue& v) { return {v.toObject().optionalRecord<VikunjaTask>(Key)}; }
};

} // namespace

// The slots share no members; each builds its own records from the constants and helpers above, so
// they can run alone or in any order.
class TestTaskRecord : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs an input with the exact bytes expected after one read and one write.
    void readsAndWritesBack_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        // The id is the one key a task cannot do without; everything else falls back to the
        // defaults in kBareTail.
        QTest::newRow("only id") << J("{'id':5}") << bareTask(5);
        QTest::newRow("nulls take the defaults")
            << J("{'id':5,'title':null,'description':null,'done':null,'done_at':null,'due_date':null,"
                 "'reminders':null,'project_id':null,'repeat_after':null,'repeat_mode':null,'priority':null,"
                 "'start_date':null,'end_date':null,'assignees':null,'attachments':null,'labels':null,"
                 "'related_tasks':null,'hex_color':null,'percent_done':null,'identifier':null,'index':null,"
                 "'is_favorite':null,'cover_image_attachment_id':null,'bucket_id':null,'created_by':null,"
                 "'created':null,'updated':null}")
            << bareTask(5);
        // Year one stands for no date, so the six keys disappear from the output. The negative id
        // passes through unchanged.
        QTest::newRow("server zero dates")
            << J("{'id':-3,'done_at':'0001-01-01T00:00:00Z','due_date':'0001-01-01T00:00:00Z',"
                 "'start_date':'0001-01-01T00:00:00Z','end_date':'0001-01-01T00:00:00+00:00',"
                 "'created':'0001-01-01T00:00:00Z','updated':'0001-01-01T00:00:00Z'}")
            << bareTask(-3);
        QTest::newRow("every key, extra keys dropped") << J(kFullInput) << fullOutput();
        // The innermost due date lies exactly on the cut-off and is dropped, which shows that the
        // date rule also holds for tasks nested two levels down.
        QTest::newRow("nested related tasks")
            << J("{'id':1,'related_tasks':{'parenttask':[{'id':2,'related_tasks':{'blocked':[{'id':3,"
                 "'due_date':'1900-01-01T00:00:00Z'}]}}]}}")
            << relatedBareTask(1, "parenttask", relatedBareTask(2, "blocked", bareTask(3)));
    }
    void readsAndWritesBack()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        const VikunjaTask task = JSONCoding::decode<VikunjaTask>(input);
        // A comparison of bytes, so a changed key order or a 0 written as 0.0 fails here even
        // though the JSON would mean the same.
        QCOMPARE(JSONCoding::encode(task), output);
        // Our own form reads back to the same record.
        QVERIFY(JSONCoding::decode<VikunjaTask>(output) == task);
    }

    // Looks at the decoded fields themselves. A round trip alone could pass if reading and writing
    // made the same mistake, such as swapping two keys of one type.
    void readsFieldValues()
    {
        const VikunjaTask t = fullTask();
        QCOMPARE(t.id, 42);
        QCOMPARE(t.doneAt, at("2024-05-02T08:00:00.500Z"));
        // Midnight at five hours behind UTC is 05:00 UTC on the same day.
        QCOMPARE(t.startDate, at("2024-05-01T05:00:00Z"));
        // The input is midnight on 4 May with the offset +0100, which lacks a colon and is still
        // accepted; in UTC that is 23:00 on 3 May.
        QCOMPARE(t.endDate, at("2024-05-03T23:00:00Z"));
        QCOMPARE(t.updated, at("2024-05-02T10:00:00.123Z"));
        QCOMPARE(t.reminders.size(), 2);
        QCOMPARE(t.reminders[1].relativeTo, TaskReminderRelation::dueDate);
        QCOMPARE(t.reminders[1].relativePeriod, -3600);
        // Priority is read unchanged, even beyond the known levels.
        QCOMPARE(t.priority, 7);
        QCOMPARE(t.percentDone, 0.5);
        // The input names subtask first, but the keys come back sorted. An unknown kind is kept,
        // even with an empty list.
        QCOMPARE(t.relatedTasks.keys(), (QList<QString>{QStringLiteral("somethingnew"), QStringLiteral("subtask")}));
        // value() also returns an empty list for a missing kind, so this line says something only
        // together with the key check above.
        QVERIFY(t.relatedTasks.value(QStringLiteral("somethingnew")).isEmpty());
        QCOMPARE(t.relatedTasks.value(QStringLiteral("subtask")).value(0).id, 43);
        QCOMPARE(t.createdBy->username, QStringLiteral("ada"));
        QCOMPARE(t.attachments.value(0).file.size, 1024);
    }

    // Integers out of range are clamped, not refused. 99999999999 is beyond 32 bits and becomes
    // 2147483647, and 70000 is beyond the 16 bits of repeatMode and becomes 32767; the negative
    // inputs end at the matching minimum.
    void readsNumbersPastTheirRangeAsTheNearestInIt()
    {
        const VikunjaTask high =
            JSONCoding::decode<VikunjaTask>(J("{'id':1,'priority':99999999999,'repeat_mode':70000}"));
        QCOMPARE(high.priority, std::numeric_limits<qint32>::max());
        QCOMPARE(high.repeatMode, std::numeric_limits<qint16>::max());
        const VikunjaTask low =
            JSONCoding::decode<VikunjaTask>(J("{'id':1,'priority':-99999999999,'repeat_mode':-70000}"));
        QCOMPARE(low.priority, std::numeric_limits<qint32>::min());
        QCOMPARE(low.repeatMode, std::numeric_limits<qint16>::min());
    }

    // Pins the order of the constructor's parameters. Several neighbours have compatible types,
    // such as the cover image id 77 and the bucket id 31, so a swap would still compile; because
    // neighbouring values differ, it fails the comparison with the decoded task instead.
    void constructsFromAllFieldsInOrder()
    {
        const VikunjaTask decoded = fullTask();
        const VikunjaTask built{
            42,
            QStringLiteral("Quarterly report"),
            QStringLiteral("<p>Draft &amp; send</p>"),
            true,
            at("2024-05-02T08:00:00.500Z"),
            at("2024-05-03T17:00:00Z"),
            {TaskReminder{at("2024-05-03T08:00:00Z"), 0, TaskReminderRelation::none},
             TaskReminder{at("2024-05-03T16:00:00Z"), -3600, TaskReminderRelation::dueDate}},
            12,
            86400,
            2,
            7,
            at("2024-05-01T05:00:00Z"),
            at("2024-05-03T23:00:00Z"),
            {VikunjaUser{1, QStringLiteral("Ada"), QStringLiteral("ada")}},
            {TaskAttachment{77, 42, at("2024-05-01T09:00:00Z"), std::nullopt,
                            TaskAttachmentFile{301, QStringLiteral("a.pdf"), QStringLiteral("application/pdf"), 1024}}},
            {VikunjaLabel{5, QStringLiteral("Work"), QStringLiteral("e8e8e8")}},
            {{QStringLiteral("subtask"), {taskWithID(43)}}, {QStringLiteral("somethingnew"), {}}},
            QStringLiteral("FF8800"),
            0.5,
            QStringLiteral("WORK-7"),
            7,
            true,
            77,
            31,
            VikunjaUser{1, QStringLiteral("Ada"), QStringLiteral("ada")},
            at("2024-04-30T12:00:00Z"),
            at("2024-05-02T10:00:00.123Z")};
        QVERIFY(built == decoded);
        // Equal records must hash equally whether they were built in code or decoded.
        QCOMPARE(qHash(built), qHash(decoded));
    }

    // Runs seven rows for each of the six date keys, 42 in all. A date is kept if it is strictly
    // later than 1900-01-01T00:00:00Z; the cut-off itself and anything earlier read as absent.
    void dateCutoff_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("kept");
        for (const char* key : kDateKeys) {
            // The key is part of the row name, as in "due_date epoch", so names stay unique and a
            // failure tells which field broke.
            const auto row = [&](const char* name, const char* text, bool kept) {
                QTest::addRow("%s %s", key, name) << QByteArray(key) << QByteArray(text) << kept;
            };
            row("year one", "0001-01-01T00:00:00Z", false);
            row("exactly the cut-off", "1900-01-01T00:00:00Z", false);
            // 01:00 at an hour ahead of UTC is the cut-off instant itself. The comparison works on
            // the instant, not on the written hour.
            row("cut-off through an offset", "1900-01-01T01:00:00+01:00", false);
            row("just before", "1899-12-31T23:59:59.999Z", false);
            row("one millisecond after", "1900-01-01T00:00:00.001Z", true);
            // Written with a date in 1899, yet one hour behind UTC makes it 00:00:00.001Z on 1
            // January 1900, just past the cut-off.
            row("one millisecond after through an offset", "1899-12-31T23:00:00.001-01:00", true);
            row("epoch", "1970-01-01T00:00:00Z", true);
        }
    }
    void dateCutoff()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, text);
        QFETCH(bool, kept);
        // The JSON is put together by hand because the key itself varies from row to row.
        const QByteArray json = "{\"id\":1,\"" + key + "\":\"" + text + "\"}";
        const VikunjaTask t = JSONCoding::decode<VikunjaTask>(json);
        const auto date = dateOf(t, key);
        // A date on the wrong side of the cut-off is not an error: decoding succeeds and the field
        // is simply empty.
        QCOMPARE(date.has_value(), kept);
        if (kept)
            QCOMPARE(*date, at(text.constData()));
        // An absent date leaves no key at all, never a null.
        QCOMPARE(JSONCoding::encode(t).contains("\"" + key + "\""), kept);
        // The whole text can be searched, because the other fields of this task are written with
        // plain defaults and never as null.
        QVERIFY(!JSONCoding::encode(t).contains("null"));
    }

    // Each row gives a broken input, the kind of error and the path to the offending value. Paths
    // join keys with dots and show list positions from zero, as in reminders[1].relative_to. An
    // empty description means the row does not check the message.
    void refusesBadTasks_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("description");
        const int keyNotFound = int(DecodingError::Kind::KeyNotFound);
        const int valueNotFound = int(DecodingError::Kind::ValueNotFound);
        const int mismatch = int(DecodingError::Kind::TypeMismatch);
        const int corrupted = int(DecodingError::Kind::DataCorrupted);
        QTest::newRow("no id") << J("{'title':'a'}") << keyNotFound << "id"
                               << "No value associated with key \"id\".";
        // Null and missing are told apart for the id: a missing key is KeyNotFound, a null one
        // ValueNotFound. For the optional fields both simply give the default.
        QTest::newRow("null id") << J("{'id':null,'title':'a'}") << valueNotFound << "id"
                                 << "Expected a value for key \"id\" but found null instead.";
        QTest::newRow("id as text") << J("{'id':'5'}") << mismatch << "id"
                                    << "Expected to decode Int64 but found a string instead.";
        // An integer field refuses 5.0 although its value is whole; the way the number is written
        // decides. The priority row below shows the same for a field with a default.
        QTest::newRow("id as double") << J("{'id':5.0}") << mismatch << "id"
                                      << "Expected to decode Int64 but found a number instead.";
        // The failure is at the top level, before any key was entered, so the path is empty.
        QTest::newRow("not an object") << J("[{'id':5}]") << mismatch << ""
                                       << "Expected to decode Dictionary but found an array instead.";
        QTest::newRow("title as number") << J("{'id':1,'title':5}") << mismatch << "title"
                                         << "Expected to decode String but found a number instead.";
        QTest::newRow("done as text") << J("{'id':1,'done':'true'}") << mismatch << "done"
                                      << "Expected to decode Bool but found a string instead.";
        QTest::newRow("percent done as text") << J("{'id':1,'percent_done':'0.5'}") << mismatch << "percent_done"
                                              << "Expected to decode Double but found a string instead.";
        QTest::newRow("priority as double") << J("{'id':1,'priority':3.0}") << mismatch << "priority"
                                            << "";
        QTest::newRow("date without time") << J("{'id':1,'due_date':'2024-05-01'}") << corrupted << "due_date"
                                           << "Invalid ISO-8601 date: 2024-05-01";
        // An empty string is a broken date, unlike null or year one, which read as no date.
        QTest::newRow("empty date") << J("{'id':1,'updated':''}") << corrupted << "updated"
                                    << "Invalid ISO-8601 date: ";
        QTest::newRow("date as number") << J("{'id':1,'created':0}") << mismatch << "created"
                                        << "Expected to decode String but found a number instead.";
        QTest::newRow("reminders as object") << J("{'id':1,'reminders':{}}") << mismatch << "reminders"
                                             << "Expected to decode Array but found a dictionary instead.";
        // Relation names are matched with their case: due_date is known, DUE_DATE is corrupted
        // data.
        QTest::newRow("reminder in capitals")
            << J("{'id':1,'reminders':[{'reminder':'2024-05-01T08:00:00Z','relative_period':-60,"
                 "'relative_to':'DUE_DATE'}]}")
            << corrupted << "reminders[0].relative_to"
            << "Cannot initialize TaskReminderRelation from invalid String value DUE_DATE";
        // The first reminder is valid and gives an empty relation, so the error must point at
        // index 1. An empty relation is allowed, a missing one is not.
        QTest::newRow("reminder without relation")
            << J("{'id':1,'reminders':[{'reminder':'2024-05-01T08:00:00Z','relative_period':0,'relative_to':''},"
                 "{'reminder':'2024-05-01T08:00:00Z','relative_period':0}]}")
            << keyNotFound << "reminders[1].relative_to"
            << "";
        QTest::newRow("label id as text") << J("{'id':1,'labels':[{'id':1},{'id':'2'}]}") << mismatch << "labels[1].id"
                                          << "";
        QTest::newRow("assignee as text") << J("{'id':1,'assignees':['ada']}") << mismatch << "assignees[0]"
                                          << "";
        QTest::newRow("attachment file as text")
            << J("{'id':1,'attachments':[{'id':3,'file':'x'}]}") << mismatch << "attachments[0].file"
            << "";
        QTest::newRow("creator as text") << J("{'id':1,'created_by':'ada'}") << mismatch << "created_by"
                                         << "";
        QTest::newRow("related tasks as list") << J("{'id':1,'related_tasks':[]}") << mismatch << "related_tasks"
                                               << "";
        // Null for the whole related_tasks object reads as empty, but null for a single kind
        // inside it is a mismatch.
        QTest::newRow("related kind as null")
            << J("{'id':1,'related_tasks':{'subtask':null}}") << mismatch << "related_tasks.subtask"
            << "";
        QTest::newRow("related task without id")
            << J("{'id':1,'related_tasks':{'related':[{'id':2}],'subtask':[{'id':3},{'title':'x'}]}}") << keyNotFound
            << "related_tasks.subtask[1].id"
            << "";
        // The path runs through both nested tasks down to the date, so a fault deep in a reply can
        // still be located.
        QTest::newRow("bad date two levels down")
            << J("{'id':1,'related_tasks':{'subtask':[{'id':2,'related_tasks':{'blocking':[{'id':3,"
                 "'due_date':'soon'}]}}]}}")
            << corrupted << "related_tasks.subtask[0].related_tasks.blocking[0].due_date"
            << "Invalid ISO-8601 date: soon";
    }
    // Decodes each broken input and compares the error's parts one by one, kind first.
    void refusesBadTasks()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, kind);
        QFETCH(QString, path);
        QFETCH(QString, description);
        const auto error = decodeError<VikunjaTask>(json);
        // QVERIFY leaves the slot on failure, so the lines below dereference the error only when
        // there is one.
        QVERIFY(error);
        QCOMPARE(int(error->kind()), kind);
        QCOMPARE(error->codingPath(), path);
        if (!description.isEmpty())
            QCOMPARE(error->debugDescription(), description);
    }

    // A list is read as a whole or not at all: the valid tasks 1 and 3 do not save it. The path
    // starts with the index of the bad task, and 'done' given as 1 is a mismatch because numbers
    // do not count as booleans.
    void oneBadTaskFailsTheList()
    {
        const auto error = decodeError<QList<VikunjaTask>>(J("[{'id':1},{'id':2,'done':1},{'id':3}]"));
        QVERIFY(error);
        QCOMPARE(error->kind(), DecodingError::Kind::TypeMismatch);
        QCOMPARE(error->codingPath(), QStringLiteral("[1].done"));
    }

    // Covers the related tasks on their own: absent and null objects, names and order of the
    // kinds, duplicate keys and deep nesting.
    void relatedTasks()
    {
        QVERIFY(JSONCoding::decode<VikunjaTask>(J("{'id':1,'related_tasks':null}")).relatedTasks.isEmpty());
        QVERIFY(JSONCoding::decode<VikunjaTask>(J("{'id':1}")).relatedTasks.isEmpty());

        // Member names are kept as read, known kinds or not; the order of the members does not matter.
        const VikunjaTask a = JSONCoding::decode<VikunjaTask>(
            J("{'id':1,'related_tasks':{'blocking':[{'id':2}],'Not a kind':[{'id':3},{'id':4}]}}"));
        // The same content as the task above with the two kinds swapped, so equality and hash must
        // not depend on the order in the text.
        const VikunjaTask b = JSONCoding::decode<VikunjaTask>(
            J("{'id':1,'related_tasks':{'Not a kind':[{'id':3},{'id':4}],'blocking':[{'id':2}]}}"));
        QCOMPARE(a.relatedTasks.size(), 2);
        QCOMPARE(a.relatedTasks.value(QStringLiteral("Not a kind")).size(), 2);
        QVERIFY(a == b);
        QCOMPARE(qHash(a), qHash(b));
        // Equal records must also agree under a seed other than the default, as hash containers
        // pass their own seed.
        QCOMPARE(qHash(a, 7), qHash(b, 7));

        // A kind given twice keeps the first list, like any other key given twice.
        const VikunjaTask twice =
            JSONCoding::decode<VikunjaTask>(J("{'id':1,'id':2,'related_tasks':{'subtask':[{'id':2}],'subtask':[]}}"));
        // The first id wins as well, so the second one is ignored and not reported as an error.
        // Likewise the later empty subtask list does not replace the one with a task in it.
        QCOMPARE(twice.id, 1);
        QCOMPARE(twice.relatedTasks.value(QStringLiteral("subtask")).size(), 1);

        // Deep nesting is bounded by the reader's depth limit only.
        QByteArray deep = "{\"id\":0}";
        // Wraps from the inside out: id 0 is the innermost task, and the hundredth pass makes the
        // outermost with id 100.
        for (int level = 1; level <= 100; ++level)
            deep = "{\"id\":" + QByteArray::number(level) + ",\"related_tasks\":{\"subtask\":[" + deep + "]}}";
        VikunjaTask walk = JSONCoding::decode<VikunjaTask>(deep);
        int depth = 0;
        // Steps down one level per pass and ends at the task without related tasks. A depth of 100
        // together with id 0 shows that no level was lost.
        while (!walk.relatedTasks.isEmpty()) {
            walk = walk.relatedTasks.first().first();
            ++depth;
        }
        QCOMPARE(depth, 100);
        QCOMPARE(walk.id, 0);
    }

    // Changes one thing at a time in a full task and expects both the comparison and the hash to
    // notice. This catches a field left out of either one, but the list is kept by hand, so a new
    // field needs its own entry here.
    void equalityAndHashCoverEveryField()
    {
        const VikunjaTask base = fullTask();
        // The name is the message shown when an entry fails. Each change must really differ from
        // kFullInput: priority, for instance, goes from 7 to 3. Nested values get entries of their
        // own, since a list's size may match while its content does not.
        const QList<std::pair<const char*, std::function<void(VikunjaTask&)>>> changes = {
            {"id", [](VikunjaTask& t) { t.id = 41; }},
            {"title", [](VikunjaTask& t) { t.title += u'.'; }},
            {"description", [](VikunjaTask& t) { t.description = {}; }},
            {"done", [](VikunjaTask& t) { t.done = false; }},
            {"doneAt absent", [](VikunjaTask& t) { t.doneAt.reset(); }},
            {"dueDate moved", [](VikunjaTask& t) { t.dueDate = t.dueDate->addMSecs(1); }},
            {"reminders", [](VikunjaTask& t) { t.reminders.edit().removeLast(); }},
            {"reminder relation", [](VikunjaTask& t) { t.reminders[1].relativeTo = TaskReminderRelation::endDate; }},
            {"projectID", [](VikunjaTask& t) { t.projectID = 13; }},
            {"repeatAfter", [](VikunjaTask& t) { t.repeatAfter = 0; }},
            {"repeatMode", [](VikunjaTask& t) { t.repeatMode = 1; }},
            {"priority", [](VikunjaTask& t) { t.priority = 3; }},
            {"startDate absent", [](VikunjaTask& t) { t.startDate.reset(); }},
            {"endDate moved", [](VikunjaTask& t) { t.endDate = t.endDate->addSecs(-1); }},
            {"assignees", [](VikunjaTask& t) { t.assignees[0].name = QStringLiteral("Ada L."); }},
            {"attachments", [](VikunjaTask& t) { t.attachments[0].file.mimeType.clear(); }},
            {"labels", [](VikunjaTask& t) { t.labels.clear(); }},
            {"relatedTasks kind", [](VikunjaTask& t) { t.relatedTasks.remove(QStringLiteral("somethingnew")); }},
            {"relatedTasks nested", [](VikunjaTask& t) { t.relatedTasks[QStringLiteral("subtask")][0].done = true; }},
            {"hexColor case", [](VikunjaTask& t) { t.hexColor = QStringLiteral("ff8800"); }},
            {"percentDone", [](VikunjaTask& t) { t.percentDone = 0.25; }},
            {"identifier", [](VikunjaTask& t) { t.identifier = QStringLiteral("WORK-8"); }},
            {"index", [](VikunjaTask& t) { t.index = 8; }},
            {"isFavorite", [](VikunjaTask& t) { t.isFavorite = false; }},
            {"coverImageAttachmentID", [](VikunjaTask& t) { t.coverImageAttachmentID = 0; }},
            {"bucketID", [](VikunjaTask& t) { t.bucketID = 0; }},
            {"createdBy absent", [](VikunjaTask& t) { t.createdBy.reset(); }},
            {"created", [](VikunjaTask& t) { t.created.reset(); }},
            {"updated only", [](VikunjaTask& t) { t.updated = t.updated->addMSecs(1); }},
        };
        for (const auto& [name, change] : changes) {
            // A fresh copy for each entry keeps the changes from adding up, so a failure points to
            // one field.
            VikunjaTask changed = base;
            change(changed);
            QVERIFY2(!(changed == base), name);
            // Different records may share a hash in principle, so this asks for more than hashing
            // promises in general. For these fixed values a match most likely means that the hash
            // skips the field.
            QVERIFY2(qHash(changed) != qHash(base), name);
        }

        // Equal values hash equally, also when they were written differently.
        VikunjaTask copy = base;
        copy.percentDone = 0.0;
        VikunjaTask negativeZero = base;
        // 0.0 and -0.0 compare equal although their bits differ, so a hash taken from the raw bits
        // would break the rule that equal records hash equally.
        negativeZero.percentDone = -0.0;
        QVERIFY(copy == negativeZero);
        QCOMPARE(qHash(copy), qHash(negativeZero));
        // base and fullTask() are equal and collapse into one entry; copy has a percentDone of 0.0
        // instead of 0.5 and stays separate, which makes two.
        QCOMPARE(QSet<VikunjaTask>({base, fullTask(), copy}).size(), 2);
    }

    // withID returns a changed copy and leaves the original alone. Going to 42 and back to -3 must
    // give an equal record, so nothing but the id may change on the way.
    void withID()
    {
        VikunjaTask original = fullTask();
        original.id = -3;
        const VikunjaTask moved = original.withID(42);
        QCOMPARE(moved.id, 42);
        QCOMPARE(original.id, -3);
        QVERIFY(!(moved == original));
        QVERIFY(moved.withID(-3) == original);
        // Everything else is carried over, the server's identifier, index and related tasks included.
        QCOMPARE(moved.identifier, QStringLiteral("WORK-7"));
        QCOMPARE(moved.index, 7);
        QVERIFY(moved.relatedTasks == original.relatedTasks);
        // Cuts off the id and compares the rest. Both {"id":42, and {"id":-3, are 9 characters
        // long, so the cut works because the two ids have the same width; other ids would need
        // another number here.
        QCOMPARE(JSONCoding::encode(moved).mid(9), JSONCoding::encode(original).mid(9));
    }

    // JSON has no notation for NaN or infinity, so writing throws instead of putting out a broken
    // or altered number. The rule is checked for the record and for both update bodies.
    void writingRefusesNonFiniteDoubles()
    {
        VikunjaTask task = taskWithID(1);
        task.percentDone = std::numeric_limits<double>::quiet_NaN();
        QVERIFY_THROWS_EXCEPTION(EncodingError, JSONCoding::encode(task));
        QVERIFY_THROWS_EXCEPTION(EncodingError, JSONCoding::encode(TaskPatchRequest(task, true)));
        QVERIFY_THROWS_EXCEPTION(EncodingError, JSONCoding::encode(LegacyTaskUpdateRequest(task)));
        VikunjaTask parent = taskWithID(2);
        task.percentDone = std::numeric_limits<double>::infinity();
        // The parent's own numbers are fine; the infinity sits in its subtask, so the refusal has
        // to reach through nested tasks.
        parent.relatedTasks[QStringLiteral("subtask")] = {task};
        QVERIFY_THROWS_EXCEPTION(EncodingError, JSONCoding::encode(parent));
    }

    // Write payloads

    void createBody()
    {
        // The null QString is written as an empty string, not as null.
        TaskCreateRequest request{QStringLiteral("Buy milk"), QString(), std::nullopt};
        QCOMPARE(JSONCoding::encode(request), J("{'title':'Buy milk','description':''}"));
        // 11:30 at two hours ahead of UTC is sent as 09:30Z, so the offset itself is not kept.
        request.dueDate = at("2024-05-01T11:30:00+02:00");
        request.description = QStringLiteral("<p>2 litres</p>");
        QCOMPARE(JSONCoding::encode(request),
                 J("{'title':'Buy milk','description':'<p>2 litres</p>','due_date':'2024-05-01T09:30:00.000Z'}"));
    }

    // Rows for a patch that carries the whole task. The flag decides whether the description goes
    // along; the remaining patch fields are sent in any case, with null for an absent date, an
    // empty reminder list and an empty colour.
    void patchBody_data()
    {
        QTest::addColumn<QByteArray>("task");
        QTest::addColumn<bool>("descriptionChanged");
        QTest::addColumn<QByteArray>("body");
        // The description was not changed, so its key is missing from the body even though the
        // record holds a text for it.
        QTest::newRow("bare, description unchanged")
            << J("{'id':9,'title':'T','description':'kept on the server','project_id':3}") << false
            << J("{'title':'T','done':false,'due_date':null,'start_date':null,'end_date':null,'reminders':null,"
                 "'repeat_after':0,'repeat_mode':0,'hex_color':null,'project_id':3,'priority':0,'percent_done':0,"
                 "'is_favorite':false}");
        // An emptied description is sent as an empty string and not as null, unlike the colour.
        // Without the key, emptying it could not be told from leaving it alone.
        QTest::newRow("bare, description emptied")
            << J("{'id':9,'title':'T','project_id':3}") << true
            << J("{'title':'T','description':'','done':false,'due_date':null,'start_date':null,'end_date':null,"
                 "'reminders':null,'repeat_after':0,'repeat_mode':0,'hex_color':null,'project_id':3,'priority':0,"
                 "'percent_done':0,'is_favorite':false}");
        // Labels, assignees, attachments, related tasks, the bucket and the cover image are set in
        // the input but are not part of a patch. Neither are the id and done_at.
        QTest::newRow("every field")
            << J(kFullInput) << true
            << J("{'title':'Quarterly report','description':'<p>Draft &amp; send</p>',"
                 "'done':true,'due_date':'2024-05-03T17:00:00.000Z',"
                 "'start_date':'2024-05-01T05:00:00.000Z','end_date':'2024-05-03T23:00:00.000Z',"
                 "'reminders':[{'reminder':'2024-05-03T08:00:00.000Z','relative_period':0,"
                 "'relative_to':''},{'reminder':'2024-05-03T16:00:00.000Z',"
                 "'relative_period':-3600,'relative_to':'due_date'}],'repeat_after':86400,"
                 "'repeat_mode':2,'hex_color':'FF8800','project_id':12,'priority':7,"
                 "'percent_done':0.5,'is_favorite':true}");
    }
    void patchBody()
    {
        QFETCH(QByteArray, task);
        QFETCH(bool, descriptionChanged);
        QFETCH(QByteArray, body);
        const TaskPatchRequest patch(JSONCoding::decode<VikunjaTask>(task), descriptionChanged);
        // The optional itself records whether the description is sent, so it must be engaged for
        // an emptied text too.
        QCOMPARE(patch.description.has_value(), descriptionChanged);
        QCOMPARE(JSONCoding::encode(patch), body);
    }

    // A change sends only what it set; a field cleared is null, so the server's merge stores it empty.
    void patchOfChangedFields_data()
    {
        QTest::addColumn<QByteArray>("fields");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("nothing") << J("[]") << J("{}");
        QTest::newRow("priority") << J("['priority']") << J("{'priority':7}");
        // The body keeps the patch's own key order, so done comes before project_id although the
        // set names them the other way round.
        QTest::newRow("done and project") << J("['project_id','done']") << J("{'done':true,'project_id':12}");
        QTest::newRow("description") << J("['description']") << J("{'description':'<p>Draft &amp; send</p>'}");
        // Names that a patch has no field for add nothing to the body, and an unknown name does
        // not make decoding the set fail.
        QTest::newRow("not in the patch") << J("['bucket_id','cover_image_attachment_id','unknown']") << J("{}");
    }
    void patchOfChangedFields()
    {
        QFETCH(QByteArray, fields);
        QFETCH(QByteArray, body);
        // This constructor takes a set of fields instead of the flag for the description; whatever
        // the set does not name stays out of the body.
        const TaskPatchRequest patch(JSONCoding::decode<VikunjaTask>(J(kFullInput)),
                                     JSONCoding::decode<TaskFieldSet>(fields));
        QCOMPARE(JSONCoding::encode(patch), body);
    }
    // Clears three fields of different types: a date, a list and a string. Each one is written as
    // null because the set names it, while the title is left out although the task has one.
    void patchClearsWithNull()
    {
        const VikunjaTask cleared(9, QStringLiteral("T"));
        const TaskFieldSet fields = TaskFieldSet::dueDate | TaskFieldSet::reminders | TaskFieldSet::hexColor;
        QCOMPARE(JSONCoding::encode(TaskPatchRequest(cleared, fields)),
                 J("{'due_date':null,'reminders':null,'hex_color':null}"));
    }

    // Which fields two copies differ in, and laying those over a third copy.
    void changedFields()
    {
        const VikunjaTask before = JSONCoding::decode<VikunjaTask>(J(kFullInput));
        QVERIFY(TaskFieldSet::differing(before, before).isEmpty());
        VikunjaTask after = before;
        after.priority = 2;
        after.dueDate = std::nullopt;
        // The labels change too, but the set expected below does not mention them: label changes
        // are not tracked by TaskFieldSet::differing.
        after.labels = QList<VikunjaLabel>{};
        const TaskFieldSet changed = TaskFieldSet::differing(before, after);
        QCOMPARE(changed, TaskFieldSet::priority | TaskFieldSet::dueDate);
        // The names are written in a fixed order, due_date before priority, whichever way the set
        // was put together. Reading accepts them in another order, as the next line shows.
        QCOMPARE(JSONCoding::encode(changed), J("['due_date','priority']"));
        QCOMPARE(JSONCoding::decode<TaskFieldSet>(J("['priority','due_date']")), changed);

        // Another device renamed and completed it meanwhile: only the changed fields go over that copy.
        VikunjaTask elsewhere = before;
        elsewhere.title = QStringLiteral("Renamed elsewhere");
        elsewhere.done = false;
        // Copies the named fields from the first task into the second, which is modified in place.
        // The copy gets priority 2 and loses its due date, and it keeps its own title and done
        // state.
        changed.apply(after, elsewhere);
        QCOMPARE(elsewhere.title, QStringLiteral("Renamed elsewhere"));
        QCOMPARE(elsewhere.done, false);
        QCOMPARE(elsewhere.priority, 2);
        QVERIFY(!elsewhere.dueDate);
        // after has no labels left, yet this copy still has them, because apply touches just the
        // fields in the set.
        QCOMPARE(elsewhere.labels, before.labels);
        // The flag decides whether the description belongs to the full set, just as it does for a
        // patch of the whole task.
        QVERIFY(!TaskFieldSet::all(false).contains(TaskFieldSet::description));
        QVERIFY(TaskFieldSet::all(true).contains(TaskFieldSet::description));
    }

    // The legacy body differs from the patch in several ways: the description is always there, an
    // empty reminder list is [] and an empty colour an empty string, and assignees, cover image
    // and bucket are sent as well. Absent dates are null in both.
    void legacyBody_data()
    {
        QTest::addColumn<QByteArray>("task");
        QTest::addColumn<QByteArray>("body");
        // The labels and the subtask are in the input to show that they are left out of the body.
        QTest::newRow("bare") << J("{'id':9,'labels':[{'id':1}],'related_tasks':{'subtask':[{'id':2}]}}")
                              << J("{'title':'','description':'','done':false,'due_date':null,'reminders':[],"
                                   "'project_id':0,'repeat_after':0,'repeat_mode':0,'priority':0,'start_date':null,"
                                   "'end_date':null,'assignees':[],'hex_color':'','percent_done':0,"
                                   "'is_favorite':false,'cover_image_attachment_id':0,'bucket_id':0}");
        // The id, done_at, attachments, labels, related tasks, identifier, index, creator and the
        // created and updated times are filled in here, and none of them may appear in the body.
        QTest::newRow("every field")
            << J(kFullInput)
            << J("{'title':'Quarterly report','description':'<p>Draft &amp; send</p>','done':true,"
                 "'due_date':'2024-05-03T17:00:00.000Z','reminders':[{'reminder':'2024-05-03T08:00:00.000Z',"
                 "'relative_period':0,'relative_to':''},{'reminder':'2024-05-03T16:00:00.000Z',"
                 "'relative_period':-3600,'relative_to':'due_date'}],'project_id':12,'repeat_after':86400,"
                 "'repeat_mode':2,'priority':7,'start_date':'2024-05-01T05:00:00.000Z',"
                 "'end_date':'2024-05-03T23:00:00.000Z','assignees':[{'id':1,'name':'Ada','username':'ada'}],"
                 "'hex_color':'FF8800','percent_done':0.5,'is_favorite':true,'cover_image_attachment_id':77,"
                 "'bucket_id':31}");
    }
    void legacyBody()
    {
        QFETCH(QByteArray, task);
        QFETCH(QByteArray, body);
        QCOMPARE(JSONCoding::encode(LegacyTaskUpdateRequest(JSONCoding::decode<VikunjaTask>(task))), body);
    }

    // Server replies

    void readsServerTaskLists()
    {
        const auto v1 = JSONCoding::decode<QList<VikunjaTask>>(Fixtures::vikunja("tasks-v1.json"));
        QCOMPARE(v1.size(), 3);
        // A reference into v1, which is const and lives to the end of the slot, so it stays valid
        // for the comparison in the last line.
        const VikunjaTask& passport = v1[0];
        QCOMPARE(passport.id, 4211);
        QCOMPARE(passport.description, QStringLiteral("<p>Bring <strong>two</strong> photos &amp; the old one.</p>"));
        // Zero dates read as absent, offsets are honoured.
        QVERIFY(!passport.doneAt && !passport.startDate && !passport.endDate);
        QCOMPARE(passport.dueDate, at("2026-12-15T16:00:00Z"));
        QCOMPARE(passport.updated, at("2026-12-12T20:40:00.250Z"));
        QCOMPARE(passport.reminders.size(), 2);
        QCOMPARE(passport.reminders[0].reminder, at("2026-12-15T08:00:00Z"));
        QCOMPARE(passport.reminders[0].relativeTo, TaskReminderRelation::none);
        // Periods are in seconds and negative before the reference: -86400 is one day before the
        // due date.
        QCOMPARE(passport.reminders[1].relativePeriod, -86400);
        QCOMPARE(passport.reminders[1].relativeTo, TaskReminderRelation::dueDate);
        QCOMPARE(passport.assignees.size(), 2);
        QCOMPARE(passport.assignees[1].name, QString());
        QCOMPARE(passport.labels[1].title, QStringLiteral("Home 10"));
        QCOMPARE(passport.attachments[0].file.size, 482113);
        QCOMPARE(passport.attachments[0].created, at("2026-12-01T09:05:44Z"));
        QCOMPARE(passport.percentDone, 0.25);
        QVERIFY(passport.isFavorite);
        QCOMPARE(passport.createdBy->id, 1);
        // value() with an index returns a default task when the list is empty, so a missing
        // subtask shows up as a wrong id on the next line and not as a crash.
        const VikunjaTask photos = passport.relatedTasks.value(QStringLiteral("subtask")).value(0);
        QCOMPARE(photos.id, 4212);
        QCOMPARE(photos.doneAt, at("2026-12-10T10:03:27.123Z"));
        // Null lists and a null creator read as empty and absent.
        QVERIFY(photos.reminders.isEmpty() && photos.assignees.isEmpty() && photos.labels.isEmpty());
        QVERIFY(photos.attachments.isEmpty() && photos.relatedTasks.isEmpty() && !photos.createdBy);
        // Whole doubles come as integers.
        QCOMPARE(v1[1].percentDone, 0.0);
        QCOMPARE(v1[1].repeatAfter, 604800);
        QCOMPARE(v1[2].percentDone, 1.0);
        QCOMPARE(v1[2].repeatMode, 1);
        QCOMPARE(v1[2].doneAt, at("2026-12-01T06:12:45.900Z"));

        // Our own form reads back to the same records.
        QVERIFY(JSONCoding::decode<QList<VikunjaTask>>(JSONCoding::encode(v1)) == v1);

        const auto page = JSONCoding::decode<TaskItems>(Fixtures::vikunja("tasks-page-v2.json"));
        // The page holds the same tasks as the plain list, inside an envelope. The fixtures must
        // therefore be edited together: a change to one task in tasks-v1.json also belongs in the
        // page, and for the first task in task-single.json.
        QVERIFY(page.items == v1);
        QVERIFY(JSONCoding::decode<VikunjaTask>(Fixtures::vikunja("task-single.json")) == passport);
    }

    // Tasks naming one creator share one copy of it; each reads and writes back its own.
    void equalCreatorsAreShared()
    {
        const auto tasks = JSONCoding::decode<QList<VikunjaTask>>(
            J("[{'id':1,'created_by':{'id':1,'name':'Ada','username':'ada'}},"
              "{'id':2,'created_by':{'id':2,'name':'Bob','username':'bob'}},"
              "{'id':3,'created_by':{'id':1,'name':'Ada','username':'ada'}},"
              "{'id':4,'created_by':{'id':1,'name':'Ada L.','username':'ada'}},{'id':5,'created_by':null}]"));
        // Compares addresses, not contents: tasks 1 and 3 must point to the very same user object.
        QCOMPARE(&*tasks[2].createdBy, &*tasks[0].createdBy);
        // Task 4 has the same user id but another name, so it gets its own object. Sharing goes by
        // the whole value; going by id alone would give this task the wrong name.
        QVERIFY(&*tasks[3].createdBy != &*tasks[0].createdBy);
        QCOMPARE(*tasks[0].createdBy, (VikunjaUser{1, QStringLiteral("Ada"), QStringLiteral("ada")}));
        QCOMPARE(tasks[1].createdBy->username, QStringLiteral("bob"));
        QCOMPARE(tasks[3].createdBy->name, QStringLiteral("Ada L."));
        QVERIFY(!tasks[4].createdBy);
        // Sharing must not show in the JSON: after writing and reading back, each task still has
        // its own creator, or none in the case of the last.
        QVERIFY(JSONCoding::decode<QList<VikunjaTask>>(JSONCoding::encode(tasks)) == tasks);
    }

    // Replies to other requests carry a task under a key of their own. WrappedTask picks out that
    // key, which also shows that the rest of such a reply does not get in the way.
    void readsTasksInsideOtherReplies()
    {
        for (const char* name : {"task-duplicate-v1.json", "task-duplicate-v2.json"}) {
            // auto takes the optional by value, so the task outlives the temporary wrapper it came
            // from.
            const auto duplicate = JSONCoding::decode<WrappedTask<kDuplicatedTaskKey>>(Fixtures::vikunja(name)).task;
            // Passing the file name as the message tells which reply failed, since both run
            // through the same loop. The check also guards the dereferences below.
            QVERIFY2(duplicate, name);
            QCOMPARE(duplicate->id, 4302);
            // The v1 body escapes markup characters; both read to the same text.
            QCOMPARE(duplicate->description,
                     QStringLiteral("<p>Bring <strong>two</strong> photos &amp; the old one.</p>"));
            QCOMPARE(duplicate->relatedTasks.value(QStringLiteral("copiedfrom")).value(0).id, 4211);
        }
        for (const char* name : {"bucket-move-v1.json", "bucket-move-v2.json", "bucket-move-repeating-v1.json"}) {
            const auto moved = JSONCoding::decode<WrappedTask<kTaskKey>>(Fixtures::vikunja(name)).task;
            // The id is tested after the optional, so an absent task fails the check without being
            // dereferenced.
            QVERIFY2(moved && moved->id > 0, name);
        }
        const auto moved = JSONCoding::decode<WrappedTask<kTaskKey>>(Fixtures::vikunja("bucket-move-v2.json")).task;
        QCOMPARE(moved->doneAt, at("2026-12-14T09:31:07.204Z"));
        // This reply yields no task, which is a valid result here and not a decoding error.
        QVERIFY(!JSONCoding::decode<WrappedTask<kTaskKey>>(Fixtures::vikunja("bucket-move-noop-v2.json")).task);
    }
};

// Creates a main() with a QCoreApplication, so the test needs no display. The .moc include has to
// follow the class, because Q_OBJECT is used in a source file and not in a header.
QTEST_GUILESS_MAIN(TestTaskRecord)
#include "tst_taskrecord.moc"
