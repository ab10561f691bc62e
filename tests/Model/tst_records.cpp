/*
 * Checks the JSON records of the model by decoding text, encoding it again and comparing the exact
 * bytes, and by decoding broken text and comparing the error's kind, path and message. Function
 * pointers in the test tables stand for the record types, so one test body serves many records.
 * Further tests build records in code to check written requests, equality and hashing, and others
 * decode fixture files holding server replies. The tests share no state, so they can run in any
 * order; each `_data` slot fills the table for the slot named without that suffix.
 */
#include "Fixtures.h"

#include "Model/VikunjaModels.h"

#include <QSet>
#include <QtTest>

#include <functional>

using Fixtures::at;
using Fixtures::decodeError;
using Fixtures::J;

namespace {

// Decodes `json` as T and writes it again.
template <class T> QByteArray roundTrip(const QByteArray& json)
{
    // T appears only inside the body, so it cannot be deduced and callers must name it. The result
    // is built from the decoded record alone: key order, spacing and filled-in defaults come from
    // the writer, and a key the record does not hold is lost.
    return JSONCoding::encode(JSONCoding::decode<T>(json));
}

using RoundTrip = QByteArray (*)(const QByteArray&);
using Failing = std::optional<DecodingError> (*)(const QByteArray&);

// The "items" of a list envelope, read by hand.
template <class T> struct Items
{
    QList<T> items;
    // Reads only "items" and ignores the envelope's other keys. The list is required here, so an
    // envelope without it is a decoding error and not an empty result.
    static Items fromJSON(const JsonValue& v) { return {v.toObject().requiredRecord<QList<T>>("items")}; }
};

} // namespace

// Test tables carry values by metatype, so addColumn and QFETCH need these pointer types declared.
// The macro specialises a Qt template and therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(RoundTrip)
Q_DECLARE_METATYPE(Failing)

class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    // One table for every record that is read and written again: input → exact output.
    void readsAndWritesBack_data()
    {
        // The values streamed into a row must follow the order and the types of these columns.
        QTest::addColumn<RoundTrip>("roundTrip");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");

        // Converting to the pointer type matters: streamed directly, the template instance would
        // be deduced as a function type and not match the RoundTrip column.
        const RoundTrip project = roundTrip<Project>;
        // The id is the one key a project cannot do without. A missing max_permission becomes -1,
        // which stays distinct from 0, a value that can really be sent.
        QTest::newRow("project with only id")
            << project << J("{'id':7}")
            << J("{'id':7,'title':'','description':'','identifier':'','hex_color':'','parent_project_id':0,"
                 "'is_archived':false,'is_favorite':false,'position':0,'max_permission':-1}");
        // For every key but id, null gives the same result as leaving the key out; a null id is
        // refused, as the table of bad input shows.
        QTest::newRow("project with nulls")
            << project
            << J("{'id':7,'title':null,'description':null,'identifier':null,'hex_color':null,"
                 "'parent_project_id':null,'is_archived':null,'is_favorite':null,'position':null,"
                 "'max_permission':null}")
            << J("{'id':7,'title':'','description':'','identifier':'','hex_color':'','parent_project_id':0,"
                 "'is_archived':false,'is_favorite':false,'position':0,'max_permission':-1}");
        // Shuffled keys come out in the writer's fixed order, and the unknown owner and views are
        // dropped. Text is neither trimmed nor changed in case, a negative id is accepted, and the
        // whole position 3 is written without a fraction.
        QTest::newRow("project read-only, whole position, text kept as sent")
            << project
            << J("{'max_permission':0,'position':3,'id':-2,'title':' Home ','hex_color':'#1973FF',"
                 "'parent_project_id':12,'is_archived':true,'is_favorite':true,'identifier':'HOME',"
                 "'description':'<p>x</p>','owner':{'id':1},'views':null}")
            << J("{'id':-2,'title':' Home ','description':'<p>x</p>','identifier':'HOME','hex_color':'#1973FF',"
                 "'parent_project_id':12,'is_archived':true,'is_favorite':true,'position':3,'max_permission':0}");
        // Position is a floating-point value, so the half in 131072.5 must survive both
        // directions.
        QTest::newRow("project fractional position")
            << project << J("{'id':1,'position':131072.5}")
            << J("{'id':1,'title':'','description':'','identifier':'','hex_color':'','parent_project_id':0,"
                 "'is_archived':false,'is_favorite':false,'position':131072.5,'max_permission':-1}");

        const RoundTrip label = roundTrip<VikunjaLabel>;
        // Unlike a project, a label may lack its id, which then reads as 0.
        QTest::newRow("label from nothing") << label << J("{}") << J("{'id':0,'title':'','hex_color':''}");
        QTest::newRow("label with only title")
            << label << J("{'title':'Errands'}") << J("{'id':0,'title':'Errands','hex_color':''}");
        QTest::newRow("label with nulls and extra keys")
            << label << J("{'id':null,'title':null,'hex_color':null,'description':'x','created_by':null}")
            << J("{'id':0,'title':'','hex_color':''}");

        const RoundTrip user = roundTrip<VikunjaUser>;
        QTest::newRow("user from nothing") << user << J("{}") << J("{'id':0,'name':'','username':''}");
        // Keys that the record has no field for are skipped on reading, so they cannot come back
        // on writing.
        QTest::newRow("user with extra keys")
            << user << J("{'id':7,'name':'','username':'bot','bot_owner_id':1,'created':'2026-02-02T12:00:00+01:00'}")
            << J("{'id':7,'name':'','username':'bot'}");

        const RoundTrip labels = roundTrip<TaskLabelsPayload>;
        QTest::newRow("labels payload empty") << labels << J("{'labels':[]}") << J("{'labels':[]}");
        // Id 9 stays ahead of id 5: the list is neither sorted by id nor by title. Defaults are
        // filled in inside nested labels too.
        QTest::newRow("labels payload keeps order")
            << labels << J("{'$schema':'x','labels':[{'id':9,'title':'b'},{'id':5,'title':'a'}]}")
            << J("{'labels':[{'id':9,'title':'b','hex_color':''},{'id':5,'title':'a','hex_color':''}]}");
        const RoundTrip assignees = roundTrip<TaskAssigneesPayload>;
        QTest::newRow("assignees payload") << assignees << J("{'assignees':[{'id':2,'username':'bob'}]}")
                                           << J("{'assignees':[{'id':2,'name':'','username':'bob'}]}");

        const RoundTrip reminder = roundTrip<TaskReminder>;
        // Instants are written in UTC with three fraction digits, even when the input had none.
        QTest::newRow("absolute reminder")
            << reminder << J("{'reminder':'2024-05-01T08:00:00Z','relative_period':0,'relative_to':''}")
            << J("{'reminder':'2024-05-01T08:00:00.000Z','relative_period':0,'relative_to':''}");
        // 10:00 at +02:00 is 08:00 UTC, and that is what gets written. The period of -3600 is
        // carried beside the instant and is not applied to it.
        QTest::newRow("hour before due date, offset honoured")
            << reminder
            << J("{'relative_to':'due_date','relative_period':-3600,'reminder':'2024-05-01T10:00:00+02:00'}")
            << J("{'reminder':'2024-05-01T08:00:00.000Z','relative_period':-3600,'relative_to':'due_date'}");
        // A date in year one is an ordinary instant here; it is not turned into a missing value.
        QTest::newRow("year one, no cut-off")
            << reminder << J("{'reminder':'0001-01-01T00:00:00Z','relative_period':900,'relative_to':'start_date'}")
            << J("{'reminder':'0001-01-01T00:00:00.000Z','relative_period':900,'relative_to':'start_date'}");

        const RoundTrip attachment = roundTrip<TaskAttachment>;
        // Without a MIME type the file gets application/octet-stream. Unlike the plain fields, an
        // absent created or created_by is left out of the output and not written as a default or
        // as null.
        QTest::newRow("attachment with only an empty file")
            << attachment << J("{'file':{}}")
            << J("{'id':0,'task_id':0,'file':{'id':0,'name':'','mime':'application/octet-stream','size':0}}");
        QTest::newRow("attachment with nulls")
            << attachment << J("{'id':null,'task_id':null,'created':null,'created_by':null,'file':{'mime':null}}")
            << J("{'id':0,'task_id':0,'file':{'id':0,'name':'','mime':'application/octet-stream','size':0}}");
        // The default MIME type replaces only a missing or null value; an empty string that was
        // sent is kept.
        QTest::newRow("attachment with empty mime")
            << attachment << J("{'id':3,'task_id':4,'file':{'id':5,'name':'x','mime':'','size':12}}")
            << J("{'id':3,'task_id':4,'file':{'id':5,'name':'x','mime':'','size':12}}");
        // The creator is written as a full user, with the missing name filled in, while the file's
        // own created date has no field and disappears.
        QTest::newRow("attachment with creator, year one kept")
            << attachment
            << J("{'file':{'id':1,'name':'a.pdf','mime':'application/"
                 "pdf','size':1,'created':'2026-12-01T10:05:44+01:00'},"
                 "'created':'0001-01-01T00:00:00Z','created_by':{'id':1,'username':'ada'},'task_id':2,'id':3}")
            << J("{'id':3,'task_id':2,'created':'0001-01-01T00:00:00.000Z','created_by':{'id':1,'name':'',"
                 "'username':'ada'},'file':{'id':1,'name':'a.pdf','mime':'application/pdf','size':1}}");

        const RoundTrip uploadError = roundTrip<TaskAttachmentUploadError>;
        QTest::newRow("upload error with only code")
            << uploadError << J("{'code':4012}") << J("{'code':4012,'message':''}");
        // The code is optional: null reads as no code, and the key is then left out when writing.
        // Only the message has a default.
        QTest::newRow("upload error without code")
            << uploadError << J("{'code':null,'message':'disk full'}") << J("{'message':'disk full'}");
    }
    void readsAndWritesBack()
    {
        // This local pointer hides the template of the same name, so both calls below use the
        // record type chosen by the row.
        QFETCH(RoundTrip, roundTrip);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        QCOMPARE(roundTrip(input), output);
        // Our own form is stable.
        QCOMPARE(roundTrip(output), output);
    }

    void refusesBadInput_data()
    {
        QTest::addColumn<Failing>("decode");
        QTest::addColumn<QByteArray>("json");
        // The error kind travels as int, so the enum needs no metatype of its own.
        QTest::addColumn<int>("kind");
        // Paths join keys with dots and give list positions in brackets, counted from zero.
        QTest::addColumn<QString>("path");
        // An empty description means that the message is not compared for that row; kind and path
        // still are.
        QTest::addColumn<QString>("description");
        const int keyNotFound = int(DecodingError::Kind::KeyNotFound);
        const int valueNotFound = int(DecodingError::Kind::ValueNotFound);
        const int mismatch = int(DecodingError::Kind::TypeMismatch);
        const int corrupted = int(DecodingError::Kind::DataCorrupted);

        const Failing project = decodeError<Project>;
        // A missing key and a null value are different errors: this row expects KeyNotFound, the
        // next one ValueNotFound, both at the same path.
        QTest::newRow("project without id") << project << J("{'title':'Home'}") << keyNotFound << "id"
                                            << "No value associated with key \"id\".";
        QTest::newRow("project with null id") << project << J("{'id':null}") << valueNotFound << "id"
                                              << "Expected a value for key \"id\" but found null instead.";
        QTest::newRow("project title as number") << project << J("{'id':1,'title':5}") << mismatch << "title"
                                                 << "Expected to decode String but found a number instead.";
        // Text is not converted to a number, even where it would parse as one.
        QTest::newRow("project position as text") << project << J("{'id':1,'position':'1'}") << mismatch << "position"
                                                  << "";
        // An integer field refuses 2.0 although its value is whole. The reverse is allowed:
        // position, a double, accepts a plain 3.
        QTest::newRow("project permission as double")
            << project << J("{'id':1,'max_permission':2.0}") << mismatch << "max_permission"
            << "";
        // Numbers do not stand in for booleans, so 0 is not read as false.
        QTest::newRow("project archived as number")
            << project << J("{'id':1,'is_archived':0}") << mismatch << "is_archived"
            << "";
        // One bad element fails the whole list; the good neighbours are not returned. The second
        // element is the bad one, hence index 1 in the path.
        QTest::newRow("project list with one bad project")
            << Failing(decodeError<QList<Project>>) << J("[{'id':1},{'title':'x'},{'id':3}]") << keyNotFound << "[1].id"
            << "";

        QTest::newRow("label id as text") << Failing(decodeError<VikunjaLabel>) << J("{'id':'5'}") << mismatch << "id"
                                          << "Expected to decode Int64 but found a string instead.";
        QTest::newRow("user name as bool")
            << Failing(decodeError<VikunjaUser>) << J("{'name':false}") << mismatch << "name"
            << "";
        // Both payloads require their list: missing and null are errors, and only an explicit
        // empty array means no entries. Upload results are more lenient with theirs.
        QTest::newRow("labels payload without labels")
            << Failing(decodeError<TaskLabelsPayload>) << J("{}") << keyNotFound << "labels"
            << "";
        QTest::newRow("labels payload with null")
            << Failing(decodeError<TaskLabelsPayload>) << J("{'labels':null}") << valueNotFound << "labels"
            << "";
        // The first label is fine without a colour, since missing text has a default. The second
        // has a number there, and the path leads through the list to that field.
        QTest::newRow("labels payload with bad label")
            << Failing(decodeError<TaskLabelsPayload>) << J("{'labels':[{'id':1},{'hex_color':1}]}") << mismatch
            << "labels[1].hex_color"
            << "";
        QTest::newRow("assignees payload without assignees")
            << Failing(decodeError<TaskAssigneesPayload>) << J("{'labels':[]}") << keyNotFound << "assignees"
            << "";

        const Failing reminder = decodeError<TaskReminder>;
        // Relations match by exact spelling. The value does have the right JSON type, so the error
        // is DataCorrupted and not TypeMismatch.
        QTest::newRow("relation in capitals")
            << reminder << J("{'reminder':'2024-05-01T08:00:00Z','relative_period':-60,'relative_to':'DUE_DATE'}")
            << corrupted << "relative_to"
            << "Cannot initialize TaskReminderRelation from invalid String value DUE_DATE";
        QTest::newRow("relation to another date")
            << reminder << J("{'reminder':'2024-05-01T08:00:00Z','relative_period':-60,'relative_to':'created'}")
            << corrupted << "relative_to"
            << "Cannot initialize TaskReminderRelation from invalid String value created";
        // The enumerator's own name is not a wire value, so sending it is refused like any unknown
        // text.
        QTest::newRow("relation named none")
            << reminder << J("{'reminder':'2024-05-01T08:00:00Z','relative_period':0,'relative_to':'none'}")
            << corrupted << "relative_to"
            << "Cannot initialize TaskReminderRelation from invalid String value none";
        // A reminder needs all three of its keys; this row and the next two show that none of them
        // is filled in when it is missing or null.
        QTest::newRow("no relation") << reminder << J("{'reminder':'2024-05-01T08:00:00Z','relative_period':0}")
                                     << keyNotFound << "relative_to"
                                     << "No value associated with key \"relative_to\".";
        QTest::newRow("null period") << reminder
                                     << J("{'reminder':'2024-05-01T08:00:00Z','relative_period':null,'relative_to':''}")
                                     << valueNotFound << "relative_period"
                                     << "Expected a value for key \"relative_period\" but found null instead.";
        QTest::newRow("no instant") << reminder << J("{'relative_period':0,'relative_to':''}") << keyNotFound
                                    << "reminder"
                                    << "";
        QTest::newRow("period as double")
            << reminder << J("{'reminder':'2024-05-01T08:00:00Z','relative_period':1.5,'relative_to':''}") << mismatch
            << "relative_period"
            << "";
        QTest::newRow("relation as number")
            << reminder << J("{'reminder':'2024-05-01T08:00:00Z','relative_period':0,'relative_to':0}") << mismatch
            << "relative_to"
            << "";
        // A date alone is not enough for an instant. The message repeats the rejected text.
        QTest::newRow("instant without time")
            << reminder << J("{'reminder':'2024-05-01','relative_period':0,'relative_to':''}") << corrupted
            << "reminder"
            << "Invalid ISO-8601 date: 2024-05-01";

        const Failing attachment = decodeError<TaskAttachment>;
        QTest::newRow("attachment size as text") << attachment << J("{'file':{'size':'12'}}") << mismatch << "file.size"
                                                 << "";
        // Created may be absent or null, but once a string is there it must parse; bad text is not
        // treated as absent.
        QTest::newRow("attachment created malformed")
            << attachment << J("{'file':{},'created':'yesterday'}") << corrupted << "created"
            << "Invalid ISO-8601 date: yesterday";
        // A file may be empty or missing but not of another type: the 7 fails, and the path stops
        // at the file itself.
        QTest::newRow("attachment list with one bad attachment")
            << Failing(decodeError<QList<TaskAttachment>>) << J("[{'file':{}},{'id':2,'file':7}]") << mismatch << "[1].file"
            << "";
        QTest::newRow("upload result with bad error")
            << Failing(decodeError<TaskAttachmentUploadResult>) << J("{'errors':[{'code':'4012'}]}") << mismatch
            << "errors[0].code"
            << "";
        // Null would read as an empty list here, but an object does not.
        QTest::newRow("upload result success as object")
            << Failing(decodeError<TaskAttachmentUploadResult>) << J("{'success':{}}") << mismatch << "success"
            << "";
    }
    void refusesBadInput()
    {
        QFETCH(Failing, decode);
        QFETCH(QByteArray, json);
        QFETCH(int, kind);
        QFETCH(QString, path);
        QFETCH(QString, description);
        const auto error = decode(json);
        // When decoding unexpectedly succeeds the optional is empty, and QVERIFY leaves the slot
        // before the lines below read it.
        QVERIFY(error);
        QCOMPARE(int(error->kind()), kind);
        QCOMPARE(error->codingPath(), path);
        if (!description.isEmpty())
            QCOMPARE(error->debugDescription(), description);
    }

    void readsProjectValues()
    {
        // Null and 0 must not be confused: null gives -1, while the 0 decoded below stays 0.
        const Project p = JSONCoding::decode<Project>(J("{'id':7,'max_permission':null,'position':3}"));
        QCOMPARE(p.maxPermission, -1);
        QCOMPARE(p.position, 3.0);
        QCOMPARE(JSONCoding::decode<Project>(J("{'id':7,'max_permission':0}")).maxPermission, 0);
    }

    void writesRequests()
    {
        // The braces fill the fields by position, so reordering the struct would silently swap the
        // texts. Empty, zero and false values are written out and not skipped, and there is no id,
        // position or permission in a request.
        QCOMPARE(JSONCoding::encode(
                     ProjectWriteRequest{QStringLiteral("Inbox"), QString(), QString(), QString(), 0, false, false}),
                 J("{'title':'Inbox','description':'','identifier':'','hex_color':'','parent_project_id':0,"
                   "'is_archived':false,'is_favorite':false}"));
        QCOMPARE(
            JSONCoding::encode(ProjectWriteRequest{QStringLiteral("Garden"), QStringLiteral("<p>Beds</p>"),
                                                   QStringLiteral("GARD"), QStringLiteral("4caf50"), 12, true, true}),
            J("{'title':'Garden','description':'<p>Beds</p>','identifier':'GARD','hex_color':'4caf50',"
              "'parent_project_id':12,'is_archived':true,'is_favorite':true}"));
        QCOMPARE(JSONCoding::encode(LabelWriteRequest{QStringLiteral("Errands"), QStringLiteral("e8e8e8")}),
                 J("{'title':'Errands','hex_color':'e8e8e8'}"));
        QCOMPARE(JSONCoding::encode(LabelTaskRequest{-5}), J("{'label_id':-5}"));
        // An empty payload still writes its key with an empty array, which is also what its reader
        // requires.
        QCOMPARE(JSONCoding::encode(TaskLabelsPayload{}), J("{'labels':[]}"));
        QCOMPARE(JSONCoding::encode(TaskAssigneesPayload{}), J("{'assignees':[]}"));
        // 0.1 has no exact binary form, so it would show digits lost on the way through text.
        VikunjaTask task;
        task.id = 1;
        task.percentDone = 0.1;
        // The writer's shortest form of a double reads back to the same value.
        QCOMPARE(JSONCoding::decode<VikunjaTask>(JSONCoding::encode(task)).percentDone, 0.1);
    }

    void reminderRelation()
    {
        using R = TaskReminderRelation;
        // The list of cases leaves out none, and its order is part of the check. The extra
        // parentheses keep the macro from splitting the braced list at its commas.
        QCOMPARE(TaskReminderRelationWire::allCases(), (QList<R>{R::dueDate, R::startDate, R::endDate}));
        // Here none is included: it too has a raw value that reads back to it.
        for (R relation : {R::none, R::dueDate, R::startDate, R::endDate})
            QCOMPARE(TaskReminderRelationWire::fromRawValue(TaskReminderRelationWire::rawValue(relation)), relation);
        QCOMPARE(TaskReminderRelationWire::rawValue(R::none), QString());
        QCOMPARE(TaskReminderRelationWire::rawValue(R::endDate), QStringLiteral("end_date"));
        // Matching neither folds case nor trims, so a trailing space is enough to be refused.
        QVERIFY(!TaskReminderRelationWire::fromRawValue(u"Due_Date"));
        QVERIFY(!TaskReminderRelationWire::fromRawValue(u"due_date "));
        // A relation hashes like its raw string under the same seed, so changing either the wire
        // text or the hash function shows up here.
        QCOMPARE(qHash(R::startDate, 3), qHash(QStringLiteral("start_date"), 3));

        const TaskReminder relative = JSONCoding::decode<TaskReminder>(
            J("{'reminder':'2024-05-01T08:00:00Z','relative_period':900,'relative_to':'start_date'}"));
        QCOMPARE(relative.reminder, at("2024-05-01T08:00:00Z"));
        QCOMPARE(relative.relativePeriod, 900);
        QCOMPARE(relative.relativeTo, R::startDate);
        // A reminder is relative only with both a period other than zero and a relation: 900 with
        // startDate is, 0 with dueDate is not, and -60 with none is not.
        QVERIFY(relative.isRelative());
        QVERIFY(!TaskReminder({at("2024-05-01T08:00:00Z"), 0, R::dueDate}).isRelative());
        QVERIFY(!TaskReminder({at("2024-05-01T08:00:00Z"), -60, R::none}).isRelative());
    }

    void equalityAndHashing()
    {
        // Each change must make the record unequal and, for these values, hash differently.
        const auto check = [](const char* name, const auto& a, const auto& b) {
            // Returns a bool because QVERIFY inside the lambda would only leave the lambda, not
            // the test. The warning names the pair that failed; callers wrap the result in
            // QVERIFY.
            if (a == b || qHash(a) == qHash(b))
                qWarning("not told apart: %s", name);
            return !(a == b) && qHash(a) != qHash(b);
        };
        // The starting values are chosen so that every change listed below really alters its
        // field, for example by clearing text that is not empty.
        const Project project = JSONCoding::decode<Project>(
            J("{'id':12,'title':'Home','description':'d','identifier':'HOME','hex_color':'1973ff',"
              "'parent_project_id':3,'is_archived':false,'is_favorite':true,'position':131072.5,'max_permission':2}"));
        // One entry for each field of the project. A field added to the record needs an entry
        // here, or its absence from equality or hashing goes unnoticed.
        const QList<std::pair<const char*, std::function<void(Project&)>>> projectChanges = {
            {"id", [](Project& p) { p.id = 13; }},
            {"title", [](Project& p) { p.title = QStringLiteral("home"); }},
            {"description", [](Project& p) { p.description.clear(); }},
            {"identifier", [](Project& p) { p.identifier.clear(); }},
            {"hexColor", [](Project& p) { p.hexColor = QStringLiteral("1973FF"); }},
            {"parentProjectID", [](Project& p) { p.parentProjectID = 0; }},
            {"isArchived", [](Project& p) { p.isArchived = true; }},
            {"isFavorite", [](Project& p) { p.isFavorite = false; }},
            {"position only", [](Project& p) { p.position = 131072.25; }},
            {"maxPermission", [](Project& p) { p.maxPermission = -1; }},
        };
        // Each change works on a fresh copy, so two records differ in exactly one field and a
        // forgotten field cannot hide behind another.
        for (const auto& [name, change] : projectChanges) {
            Project changed = project;
            change(changed);
            QVERIFY2(check(name, changed, project), name);
        }
        QVERIFY(check("label", VikunjaLabel{1, QStringLiteral("a"), QString()},
                      VikunjaLabel{1, QStringLiteral("a"), QStringLiteral("e8e8e8")}));
        QVERIFY(check("user", VikunjaUser{1, QStringLiteral("Ada"), QStringLiteral("ada")},
                      VikunjaUser{1, QString(), QStringLiteral("ada")}));

        const Instant eight = at("2024-05-01T08:00:00Z");
        QVERIFY(check("reminder relation", TaskReminder{eight, -60, TaskReminderRelation::dueDate},
                      TaskReminder{eight, -60, TaskReminderRelation::endDate}));
        // The periods differ only in sign, so before and after the date must not compare equal.
        QVERIFY(check("reminder period", TaskReminder{eight, -60, TaskReminderRelation::dueDate},
                      TaskReminder{eight, 60, TaskReminderRelation::dueDate}));

        // Both optional values are set here so that the copies below can each clear one of them.
        const TaskAttachment attachment = JSONCoding::decode<TaskAttachment>(
            J("{'id':3,'task_id':2,'created':'2024-05-01T08:00:00Z','created_by':{'id':1},'file':{'id':4,'size':5}}"));
        TaskAttachment noCreated = attachment;
        noCreated.created.reset();
        TaskAttachment noCreator = attachment;
        noCreator.createdBy.reset();
        TaskAttachment otherFile = attachment;
        otherFile.file.size = 6;
        QVERIFY(check("attachment created", attachment, noCreated));
        QVERIFY(check("attachment creator", attachment, noCreator));
        QVERIFY(check("attachment file", attachment, otherFile));
        // Absent and present-but-default are different.
        TaskAttachment defaultCreator = noCreator;
        // A creator with default fields is still a creator, so it must differ from an empty
        // optional.
        defaultCreator.createdBy = VikunjaUser{};
        QVERIFY(check("attachment default creator", noCreator, defaultCreator));

        // Name, type and even length are the same, so only comparing the content itself tells
        // these apart.
        QVERIFY(check("upload files with other bytes",
                      TaskUploadFile{QStringLiteral("a.txt"), QStringLiteral("text/plain"), QByteArray("one")},
                      TaskUploadFile{QStringLiteral("a.txt"), QStringLiteral("text/plain"), QByteArray("two")}));
        // No code and code 0 are different, both for equality and for the hash.
        QVERIFY(check("upload error code", TaskAttachmentUploadError{std::nullopt, QStringLiteral("x")},
                      TaskAttachmentUploadError{0, QStringLiteral("x")}));

        // Equal values are one element of a set.
        QCOMPARE(QSet<Project>({project, JSONCoding::decode<Project>(JSONCoding::encode(project))}).size(), 1);
        // The second element has been through JSON, so a size of 1 also shows that the date, the
        // creator and the file come back unchanged.
        QCOMPARE(QSet<TaskAttachment>({attachment, JSONCoding::decode<TaskAttachment>(JSONCoding::encode(attachment))})
                     .size(),
                 1);
    }

    void uploadResults()
    {
        // Missing and null lists both read as empty here, so a reply may leave out whichever side
        // has no entries.
        const auto empty = JSONCoding::decode<TaskAttachmentUploadResult>(J("{}"));
        QVERIFY(empty.success.isEmpty() && empty.errors.isEmpty());
        const auto nulls = JSONCoding::decode<TaskAttachmentUploadResult>(J("{'success':null,'errors':null}"));
        QVERIFY(nulls.success.isEmpty() && nulls.errors.isEmpty());
        const auto onlyCode = JSONCoding::decode<TaskAttachmentUploadResult>(J("{'errors':[{'code':4012}]}"));
        QCOMPARE(onlyCode.errors.size(), 1);
        QCOMPARE(onlyCode.errors[0].code, 4012);
        QCOMPARE(onlyCode.errors[0].message, QString());
    }

    // Server replies

    void readsServerProjectsLabelsAndUsers()
    {
        const auto projects = JSONCoding::decode<QList<Project>>(Fixtures::vikunja("projects.json"));
        // Comparing the size first matters: on a mismatch QCOMPARE leaves the slot before the
        // indexing below can run past the end.
        QCOMPARE(projects.size(), 6);
        // Negative ids and positions in the reply are kept as they are.
        QCOMPARE(projects[0].id, -1);
        QCOMPARE(projects[0].position, -1.0);
        QCOMPARE(projects[0].maxPermission, 0);
        QCOMPARE(projects[1].id, -3);
        QCOMPARE(projects[2].position, 65536.0);
        QCOMPARE(projects[3].position, 131072.5);
        QCOMPARE(projects[3].description, QStringLiteral("<p>Everything about the house</p>"));
        QCOMPARE(projects[4].parentProjectID, 12);
        QVERIFY(projects[4].isArchived);
        QCOMPARE(projects[4].maxPermission, 1);

        const auto labels = JSONCoding::decode<QList<VikunjaLabel>>(Fixtures::vikunja("labels.json"));
        QCOMPARE(labels.size(), 3);
        QCOMPARE(labels[1], (VikunjaLabel{9, QStringLiteral("Home 10"), QStringLiteral("1973ff")}));
        // Null and empty strings are equal in Qt, so this holds whether the colour is missing or
        // sent as empty text.
        QCOMPARE(labels[2].hexColor, QString());

        const VikunjaUser ada{1, QStringLiteral("Ada Lovelace"), QStringLiteral("ada")};
        const VikunjaUser bob{2, QString(), QStringLiteral("bob")};
        // Both API versions must give the same user, so any keys in which the replies differ must
        // not affect the record.
        QCOMPARE(JSONCoding::decode<VikunjaUser>(Fixtures::vikunja("user-v1.json")), ada);
        QCOMPARE(JSONCoding::decode<VikunjaUser>(Fixtures::vikunja("user-v2.json")), ada);
        // The v2 search wraps its users in an envelope, so Items takes them out; the v1 reply
        // further down is a bare list.
        const auto found = JSONCoding::decode<Items<VikunjaUser>>(Fixtures::vikunja("users-search-v2.json")).items;
        QCOMPARE(found,
                 (QList<VikunjaUser>{ada, bob, {7, QStringLiteral("Reminder bot"), QStringLiteral("bot-reminders")}}));
        QVERIFY(
            JSONCoding::decode<Items<VikunjaUser>>(Fixtures::vikunja("users-search-v2-empty.json")).items.isEmpty());
        QCOMPARE(JSONCoding::decode<QList<VikunjaUser>>(Fixtures::vikunja("users-projectusers-v1.json")),
                 (QList<VikunjaUser>{{5, QStringLiteral("Carol"), QStringLiteral("carol")}}));
        // Nobody found on v1 is a null body, not a list.
        QVERIFY(!JSONCoding::decode<std::optional<QList<VikunjaUser>>>(
            Fixtures::vikunja("users-projectusers-v1-empty.json")));

        const QList<VikunjaLabel> sent = {{5, QStringLiteral("Errands"), QStringLiteral("e8e8e8")},
                                          {9, QStringLiteral("Home 10"), QStringLiteral("1973ff")}};
        // One expected list serves both versions and also fixes the order of the labels.
        for (const char* name : {"labels-bulk-v1.json", "labels-bulk-v2.json"})
            QCOMPARE(JSONCoding::decode<TaskLabelsPayload>(Fixtures::vikunja(name)).labels, sent);
        QVERIFY(JSONCoding::decode<TaskLabelsPayload>(Fixtures::vikunja("labels-bulk-empty-v2.json")).labels.isEmpty());
        for (const char* name : {"assignees-bulk-v1.json", "assignees-bulk-v2.json"})
            QCOMPARE(JSONCoding::decode<TaskAssigneesPayload>(Fixtures::vikunja(name)).assignees,
                     (QList<VikunjaUser>{ada, bob}));
    }

    void attachmentWithoutStoredFileReadsAsEmptyFile_data()
    {
        // Both rows must lead to the same record: a missing file and a null file are not errors.
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("missing") << J("{'id':1,'task_id':2}");
        QTest::newRow("null") << J("{'id':1,'task_id':2,'file':null}");
    }
    void attachmentWithoutStoredFileReadsAsEmptyFile()
    {
        QFETCH(QByteArray, json);
        const auto attachment = JSONCoding::decode<TaskAttachment>(json);
        QCOMPARE(attachment.id, 1);
        // The expected file is itself decoded from an empty object, so it carries the reader's
        // defaults, including the MIME type.
        QCOMPARE(attachment.file, JSONCoding::decode<TaskAttachmentFile>("{}"));
        // The filled-in file must also survive writing and reading, so the record stays equal to
        // itself afterwards.
        QCOMPARE(JSONCoding::decode<TaskAttachment>(JSONCoding::encode(attachment)), attachment);
    }

    void readsServerAttachments()
    {
        const auto listed = JSONCoding::decode<QList<TaskAttachment>>(Fixtures::vikunja("attachments.json"));
        QCOMPARE(listed.size(), 1);
        QCOMPARE(listed[0].id, 77);
        QCOMPARE(listed[0].taskID, 4211);
        QCOMPARE(listed[0].created, at("2026-12-01T09:05:44Z"));
        // The creator is optional and is read here without a check, so the fixture has to contain
        // one.
        QCOMPARE(listed[0].createdBy->username, QStringLiteral("ada"));
        QCOMPARE(listed[0].file, (TaskAttachmentFile{301, QStringLiteral("old passport.pdf"),
                                                     QStringLiteral("application/pdf"), 482113}));

        const auto v1 = JSONCoding::decode<TaskAttachmentUploadResult>(Fixtures::vikunja("attachments-upload-v1.json"));
        QVERIFY(v1.errors.isEmpty());
        QCOMPARE(v1.success.size(), 1);
        // Nine fraction digits are cut to milliseconds.
        QCOMPARE(v1.success[0].created, at("2026-12-14T09:22:31.491Z"));

        const auto v2 = JSONCoding::decode<TaskAttachmentUploadResult>(Fixtures::vikunja("attachments-upload-v2.json"));
        QCOMPARE(v2.success.size(), 2);
        // Escaped quotes in the JSON arrive as plain quotes in the name, and the MIME type on the
        // next line keeps its charset parameter.
        QCOMPARE(v2.success[1].file.name, QStringLiteral("notes \"draft\".txt"));
        QCOMPARE(v2.success[1].file.mimeType, QStringLiteral("text/plain; charset=utf-8"));
        // One reply can hold successes and errors together, so a caller has to look at both lists.
        QCOMPARE(v2.errors.size(), 2);
        QCOMPARE(v2.errors[0].code, 4012);
        // The second error has no code, only its message; the optional stays empty and does not
        // become 0.
        QVERIFY(!v2.errors[1].code);
        QCOMPARE(v2.errors[1].message, QStringLiteral("failed to save file: write files/303: no space left on device"));

        const auto failed =
            JSONCoding::decode<TaskAttachmentUploadResult>(Fixtures::vikunja("attachments-upload-v2-all-failed.json"));
        QVERIFY(failed.success.isEmpty());
        QCOMPARE(failed.errors.size(), 1);
    }
};

// Runs the tests on a core application without a GUI. Because the Q_OBJECT class lives in this
// source file, its generated moc code has to be included after the class.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
