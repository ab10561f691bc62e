/*
 * Checks how task comments are read from JSON into TaskComment values and written back. Stored
 * server replies go through JSONCoding::decode as a list, a page and a single object; small inline
 * documents then cover the date cutoff, missing keys and mistyped values. Each data table feeds
 * its rows to the test method of the same name without the _data suffix.
 */
#include "Fixtures.h"

#include "Model/ServerModels.h"
#include "Model/TaskComment.h"

#include <QtTest>

namespace {

// Milliseconds from the Unix epoch back to 1900-01-01T00:00:00Z, which is 25,567 days of 86,400
// seconds. The LL suffix keeps the product in 64 bits.
constexpr qint64 k1900 = -2208988800LL * 1000;

} // namespace

class TestComments : public QObject
{
    Q_OBJECT

private slots:
    void readsServerReplies()
    {
        const auto list = JSONCoding::decode<QList<TaskComment>>(Fixtures::vikunja("comments.json"));
        // QCOMPARE returns from the method when it fails, so the indexing below runs only on a
        // list of two.
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].id, qint64(901));
        QCOMPARE(list[0].taskID, qint64(0));
        QCOMPARE(list[0].comment, QStringLiteral("<p>Photos are <em>in the drawer</em>.</p>"));
        QCOMPARE(list[0].author->username, QStringLiteral("bob"));
        QCOMPARE(JSONCoding::formatInstant(*list[1].created), QStringLiteral("2026-12-10T10:04:00.000Z"));

        const auto page = JSONCoding::decode<Paginated<TaskComment>>(Fixtures::vikunja("comments-page-v2.json"));
        QCOMPARE(page.items.size(), 2);

        const auto created = JSONCoding::decode<TaskComment>(Fixtures::vikunja("comment-created-v1.json"));
        QCOMPARE(created.id, qint64(903));
        QCOMPARE(created.comment, QStringLiteral("<p>Booked for <em>Monday</em> &amp; paid</p>"));
        QVERIFY(created.created && created.updated);
    }

    void defaultsAndDateCutoff_data()
    {
        QTest::addColumn<QString>("created");
        QTest::addColumn<bool>("kept");
        QTest::newRow("year one") << "0001-01-01T00:00:00Z" << false;
        QTest::newRow("1900 exactly") << "1900-01-01T00:00:00Z" << false;
        // One o'clock at +01:00 is exactly the cutoff in UTC, so the offset must be applied before
        // the comparison.
        QTest::newRow("1900 with offset") << "1900-01-01T01:00:00+01:00" << false;
        QTest::newRow("a second later") << "1900-01-01T00:00:01Z" << true;
        QTest::newRow("a millisecond later") << "1900-01-01T00:00:00.001Z" << true;
    }
    void defaultsAndDateCutoff()
    {
        QFETCH(QString, created);
        QFETCH(bool, kept);
        const auto comment =
            JSONCoding::decode<TaskComment>("{\"created\":\"" + created.toUtf8() + "\",\"updated\":null}");
        QCOMPARE(comment.created.has_value(), kept);
        if (kept)
            QVERIFY(msecsOf(*comment.created) > k1900);
        // A JSON null reads as no value, not as a decoding error.
        QVERIFY(!comment.updated);
    }

    void emptyObjectAndWriting()
    {
        const auto empty = JSONCoding::decode<TaskComment>("{}");
        QCOMPARE(empty, TaskComment{});
        // The id, task_id and comment keys are written even with default values, while an absent
        // author or date leaves no key at all.
        QCOMPARE(JSONCoding::encode(empty), QByteArray("{\"id\":0,\"task_id\":0,\"comment\":\"\"}"));

        TaskComment full{5,
                         9,
                         QStringLiteral("Hi \"there\""),
                         VikunjaUser{1, "Ada", "ada"},
                         Instant::fromMSecs(1700000000123),
                         Instant::fromMSecs(1700000100000)};
        // Bytes are compared, so key order matters too. 1700000000123 ms becomes 22:13:20.123Z,
        // and the milliseconds are written even when they are .000.
        QCOMPARE(JSONCoding::encode(full),
                 QByteArray("{\"id\":5,\"task_id\":9,\"comment\":\"Hi \\\"there\\\"\",\"author\":{\"id\":1,\"name\":"
                            "\"Ada\",\"username\":\"ada\"},\"created\":\"2023-11-14T22:13:20.123Z\",\"updated\":"
                            "\"2023-11-14T22:15:00.000Z\"}"));
        QCOMPARE(JSONCoding::decode<TaskComment>(JSONCoding::encode(full)), full);

        TaskComment edited = full;
        edited.updated = full.updated->addSecs(1);
        QVERIFY(!(edited == full));

        QCOMPARE(JSONCoding::encode(TaskCommentWriteRequest{QStringLiteral("<p>a &amp; b</p>")}),
                 QByteArray("{\"comment\":\"<p>a &amp; b</p>\"}"));
    }

    void refusesMistypedValues_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("id as text") << QByteArray("{\"id\":\"5\"}");
        QTest::newRow("comment as number") << QByteArray("{\"comment\":5}");
        QTest::newRow("malformed date") << QByteArray("{\"created\":\"2026-12-10\"}");
        QTest::newRow("author as text") << QByteArray("{\"author\":\"ada\"}");
    }
    void refusesMistypedValues()
    {
        QFETCH(QByteArray, json);
        // Each row has a single mistyped key, and "{}" decodes without error, so missing keys
        // cannot be what throws here.
        QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<TaskComment>(json));
    }
};

QTEST_GUILESS_MAIN(TestComments)
#include "tst_comments.moc"
