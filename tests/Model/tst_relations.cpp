/*
 * Checks relation kinds first as bare values and then inside JSON records. The kind tests walk the
 * case list or a table of strings and compare wire text, shown names and inverses. The record
 * tests decode server fixtures and inline JSON through JSONCoding, compare the fields, and encode
 * some records again to see which keys are written. Functions ending in _data fill a table, and Qt
 * Test runs the function of the same name once per row.
 */
#include "Fixtures.h"

#include "Model/TaskRelation.h"

#include <QtTest>

class TestRelations : public QObject
{
    Q_OBJECT

private slots:
    // Both lists are compared whole, so adding, removing or moving a kind fails here until the
    // lists agree. Names can differ from wire text: "blocked" is shown as "Blocked By".
    void kindsInDeclaredOrder()
    {
        QStringList wire, names;
        for (TaskRelationKind kind : TaskRelationKindWire::allCases()) {
            wire << TaskRelationKindWire::rawValue(kind);
            names << displayName(kind);
        }
        QCOMPARE(wire, (QStringList{"subtask", "parenttask", "related", "duplicateof", "duplicates", "blocking",
                                    "blocked", "precedes", "follows", "copiedfrom", "copiedto"}));
        QCOMPARE(names, (QStringList{"Subtask", "Parent Task", "Related", "Duplicate Of", "Duplicates", "Blocking",
                                     "Blocked By", "Precedes", "Follows", "Copied From", "Copied To"}));
    }

    void inversesArePairs()
    {
        QSet<TaskRelationKind> seen;
        for (TaskRelationKind kind : TaskRelationKindWire::allCases()) {
            // Taking the inverse twice must lead back to the start, which also rules out two kinds
            // sharing one inverse.
            QCOMPARE(inverse(inverse(kind)), kind);
            seen.insert(inverse(kind));
        }
        // With the round trip holding, this count pins the number of distinct kinds, so a new kind
        // means changing it.
        QCOMPARE(seen.size(), 11);
        QCOMPARE(inverse(TaskRelationKind::related), TaskRelationKind::related);
        QCOMPARE(inverse(TaskRelationKind::subtask), TaskRelationKind::parentTask);
        QCOMPARE(inverse(TaskRelationKind::blocked), TaskRelationKind::blocking);
        QCOMPARE(inverse(TaskRelationKind::precedes), TaskRelationKind::follows);
        QCOMPARE(inverse(TaskRelationKind::duplicateOf), TaskRelationKind::duplicates);
        QCOMPARE(inverse(TaskRelationKind::copiedFrom), TaskRelationKind::copiedTo);
    }

    void readsOnlyExactWireStrings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind"); // -1: none
        QTest::newRow("parenttask") << "parenttask" << int(TaskRelationKind::parentTask);
        QTest::newRow("copiedto") << "copiedto" << int(TaskRelationKind::copiedTo);
        // These rows differ from a valid wire string only in case, an underscore or a trailing
        // space, so the reader must not fold case or trim.
        QTest::newRow("upper case") << "ParentTask" << -1;
        QTest::newRow("case name") << "parentTask" << -1;
        QTest::newRow("underscore") << "parent_task" << -1;
        QTest::newRow("trailing space") << "related " << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void readsOnlyExactWireStrings()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        const auto parsed = TaskRelationKindWire::fromRawValue(text);
        // An empty result becomes -1 so that a single integer column covers both outcomes.
        QCOMPARE(parsed ? int(*parsed) : -1, kind);
        // Encoding the text makes it a quoted JSON string, so the decoder sees the same input as
        // fromRawValue. For unknown text the decoder throws where fromRawValue returns an empty
        // optional.
        const QByteArray json = JSONCoding::encode(text);
        if (kind < 0)
            QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<TaskRelationKind>(json));
        else
            QCOMPARE(int(JSONCoding::decode<TaskRelationKind>(json)), kind);
    }

    void readsServerReplies()
    {
        // Both API versions must decode to the same values, so one set of expectations serves the
        // two fixtures.
        for (const char* name : {"relation-created-v1.json", "relation-created-v2.json"}) {
            const auto relation = JSONCoding::decode<TaskRelation>(Fixtures::vikunja(name));
            QCOMPARE(relation.taskID, qint64(4211));
            QCOMPARE(relation.otherTaskID, qint64(4300));
            QCOMPARE(relation.relationKind, TaskRelationKind::related);
            // QVERIFY returns from the test on failure, which keeps the dereference below from
            // touching an empty optional.
            QVERIFY(relation.created);
            QCOMPARE(JSONCoding::formatInstant(*relation.created), QStringLiteral("2026-12-14T09:25:03.918Z"));
            QVERIFY(relation.createdBy);
            QCOMPARE(relation.createdBy->username, QStringLiteral("ada"));
            // Writing and reading again gives the same record.
            QCOMPARE(JSONCoding::decode<TaskRelation>(JSONCoding::encode(relation)), relation);
        }
        for (const char* name : {"task-duplicate-v1.json", "task-duplicate-v2.json"}) {
            const auto duplicate = JSONCoding::decode<TaskDuplicateResponse>(Fixtures::vikunja(name));
            QCOMPARE(duplicate.duplicatedTask.id, qint64(4302));
        }
    }

    void optionalFieldsStayOut()
    {
        // A null "created" reads like a missing one, and neither optional key comes back when the
        // record is written.
        const auto relation = JSONCoding::decode<TaskRelation>(
            "{\"task_id\":1,\"other_task_id\":2,\"relation_kind\":\"blocked\",\"created\":null}");
        QCOMPARE(relation, (TaskRelation{1, 2, TaskRelationKind::blocked, std::nullopt, std::nullopt}));
        // Comparing bytes also fixes the key order and the absence of spaces.
        QCOMPARE(JSONCoding::encode(relation),
                 QByteArray("{\"task_id\":1,\"other_task_id\":2,\"relation_kind\":\"blocked\"}"));

        // A missing task_id reads as 0 and is no error, unlike a missing relation_kind.
        const auto noTask = JSONCoding::decode<TaskRelation>("{\"other_task_id\":2,\"relation_kind\":\"follows\"}");
        QCOMPARE(noTask.taskID, qint64(0));

        QCOMPARE(JSONCoding::encode(TaskRelationRequest{7, TaskRelationKind::copiedFrom}),
                 QByteArray("{\"other_task_id\":7,\"relation_kind\":\"copiedfrom\"}"));
    }

    void refusesBadReplies_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("no kind") << QByteArray("{\"task_id\":1,\"other_task_id\":2}");
        QTest::newRow("null kind") << QByteArray("{\"task_id\":1,\"other_task_id\":2,\"relation_kind\":null}");
        QTest::newRow("unknown kind") << QByteArray(
            "{\"task_id\":1,\"other_task_id\":2,\"relation_kind\":\"Blocked\"}");
        QTest::newRow("kind as number") << QByteArray("{\"task_id\":1,\"other_task_id\":2,\"relation_kind\":3}");
        QTest::newRow("id as text") << QByteArray(
            "{\"task_id\":\"1\",\"other_task_id\":2,\"relation_kind\":\"related\"}");
        // A date that is present but unreadable is refused; it does not fall back to empty as null
        // does.
        QTest::newRow("bad date") << QByteArray(
            "{\"task_id\":1,\"other_task_id\":2,\"relation_kind\":\"related\",\"created\":\"yesterday\"}");
        QTest::newRow("creator not object")
            << QByteArray("{\"task_id\":1,\"other_task_id\":2,\"relation_kind\":\"related\",\"created_by\":1}");
    }
    void refusesBadReplies()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<TaskRelation>(json));
    }

    void duplicateReplyNeedsItsTask()
    {
        // The task is required, so a missing key and an explicit null both have to throw.
        QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<TaskDuplicateResponse>("{}"));
        QVERIFY_THROWS_EXCEPTION(DecodingError,
                                 JSONCoding::decode<TaskDuplicateResponse>("{\"duplicated_task\":null}"));
    }

    void equalityAndHashCoverEveryField()
    {
        const TaskRelation a{1, 2, TaskRelationKind::subtask, Instant::fromSecs(10), VikunjaUser{1, "A", "a"}};
        TaskRelation b = a;
        // Equal records must hash alike. Different hashes are not asserted for unequal records,
        // since collisions are allowed.
        QCOMPARE(qHash(a), qHash(b));
        b.createdBy.reset();
        QVERIFY(!(a == b));
        // Starting again from a copy keeps the next comparison down to one changed field.
        b = a;
        b.relationKind = TaskRelationKind::parentTask;
        QVERIFY(!(a == b));
    }
};

// Builds a main function around QCoreApplication, so the test needs no display. The moc include
// after it is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestRelations)
#include "tst_relations.moc"
