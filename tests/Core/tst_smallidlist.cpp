/*
 * Compares SmallIDList with a QList<qint64> of the same ids, on both sides of the limit up to
 * which ids are held in place. The rows put that limit at three ids, none above 1048575. One slot
 * takes each row through reading, copying, changing and JSON; the others cross the limit in both
 * directions and check the error for a bad element.
 */
#include "Core/JSONCoding.h"
#include "Core/SmallIDList.h"

#include <QtTest>

namespace {

// The least record that can carry a list through JSONCoding, which the round trip and the decoding
// error both need.
struct Holder
{
    SmallIDList ids;

    static const JsonFieldTable<Holder>& fields()
    {
        // Built on the first call and shared by reading and writing, so both use the same key.
        static const JsonFieldTable<Holder> table{JsonFields::required<&Holder::ids>("ids")};
        return table;
    }
    static Holder fromJSON(const JsonValue& v) { return fields().read(v); }
    void writeJSON(JsonWriter& w) const { fields().write(*this, w); }
};

} // namespace

class TestSmallIDList : public QObject
{
    Q_OBJECT
private slots:
    void holdsTheIdsAsGiven_data()
    {
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("none") << QList<qint64>{};
        QTest::newRow("one") << QList<qint64>{7};
        QTest::newRow("three, the largest held in place") << QList<qint64>{0, 1048575, 3};
        QTest::newRow("repeated") << QList<qint64>{2, 2};
        QTest::newRow("four") << QList<qint64>{1, 2, 3, 4};
        // 1048576 is 2^20, one more than the largest id in the row of three, so a single id can be
        // too big.
        QTest::newRow("just past the room in place") << QList<qint64>{1048576};
        QTest::newRow("negative") << QList<qint64>{-1, 5};
        QTest::newRow("the widest") << QList<qint64>{std::numeric_limits<qint64>::max(),
                                                     std::numeric_limits<qint64>::min()};
    }
    void holdsTheIdsAsGiven()
    {
        QFETCH(QList<qint64>, ids);
        const SmallIDList list = ids;
        QCOMPARE(list.size(), ids.size());
        QCOMPARE(list.isEmpty(), ids.isEmpty());
        QCOMPARE(list.toList(), ids);
        QList<qint64> walked;
        for (const qint64 id : list)
            walked.append(id);
        QCOMPARE(walked, ids);
        for (const qint64 id : ids)
            QVERIFY(list.contains(id));
        // No row may contain 42: it stands for a missing id here, and below removeAll must find
        // exactly the one appended.
        QVERIFY(!list.contains(42));
        QCOMPARE(qHash(list, 3), qHash(ids, 3));

        // A copy is equal and a list of its own.
        SmallIDList copy = list;
        QVERIFY(copy == list);
        copy.append(42);
        QCOMPARE(list.toList(), ids);
        QVERIFY(!(copy == list));
        QCOMPARE(copy.removeAll(42), 1);
        QVERIFY(copy == list);

        // Read back from what it writes.
        const QByteArray json = JSONCoding::encode(Holder{list});
        QCOMPARE(JSONCoding::decode<Holder>(json).ids.toList(), ids);
    }

    // Growing past the room in place and shrinking back again: equal lists are equal whatever they went through.
    void changesCrossTheRoomInPlace()
    {
        // Three ids fill the room in place, so the append of 4 has to move them out.
        SmallIDList list{1, 2, 3};
        list.append(4);
        QCOMPARE(list.toList(), (QList<qint64>{1, 2, 3, 4}));
        QCOMPARE(list.removeAll(2), 1);
        QVERIFY(list == SmallIDList({1, 3, 4}));
        QCOMPARE(qHash(list), qHash(SmallIDList({1, 3, 4})));
        // 1 << 21 is 2097152, too large as an id and also the fourth one, so both limits are
        // crossed at once.
        list.append(1 << 21);
        QCOMPARE(list.removeAll(1 << 21), 1);
        QVERIFY(list == SmallIDList({1, 3, 4}));
        QCOMPARE(list.removeAll(1), 1);
        QCOMPARE(list.removeAll(3), 1);
        QCOMPARE(list.removeAll(4), 1);
        QVERIFY(list.isEmpty());
        QVERIFY(list == SmallIDList());
        QCOMPARE(list.removeAll(4), 0);

        SmallIDList moved = SmallIDList{5, 6, 7, 8};
        SmallIDList target{9};
        target = std::move(moved);
        QCOMPARE(target.toList(), (QList<qint64>{5, 6, 7, 8}));
        // Assigning a list to itself must not release the four ids before they are read.
        target = target;
        QCOMPARE(target.size(), 4);
    }

    void aNonIntegerIsNamedByItsPlace()
    {
        try {
            JSONCoding::decode<Holder>(QByteArrayLiteral("{\"ids\":[1,\"two\"]}"));
            // Reached only when decode throws nothing.
            QFAIL("read");
        } catch (const DecodingError& e) {
            // Places count from 0, so "two" is at 1.
            QVERIFY2(e.codingPath().contains(QStringLiteral("1")), qPrintable(e.codingPath()));
        }
    }
};

QTEST_GUILESS_MAIN(TestSmallIDList)
#include "tst_smallidlist.moc"
