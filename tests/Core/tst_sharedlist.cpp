/*
 * Checks that SharedList reads, compares and hashes like the QList it is built from, that copies
 * share one list until one of them changes, and that an empty one needs no list of its own.
 * Sharing is judged by the address list() returns, since equal contents would not show it. Each
 * slot builds its own lists and depends on no other slot.
 */
#include "Core/SharedList.h"

#include <QtTest>

#include <algorithm>
#include <numeric>

class TestSharedList : public QObject
{
    Q_OBJECT
private slots:
    void readsAsTheList()
    {
        const QList<int> values{3, 1, 2};
        const SharedList<int> none;
        const SharedList<int> three = values;
        const SharedList<int> emptied = QList<int>{};

        QVERIFY(none.isEmpty());
        QVERIFY(none == emptied);
        QVERIFY(none == QList<int>{});
        QCOMPARE(none.list(), QList<int>{});
        QCOMPARE(three.size(), 3);
        QCOMPARE(three.at(1), 1);
        // Index 7 is past the end of three elements, so value() falls back to a default int, 0.
        QCOMPARE(three.value(7), 0);
        QCOMPARE(three.first(), 3);
        QCOMPARE(three.last(), 2);
        QVERIFY(three.contains(2));
        QCOMPARE(three.indexOf(2), 2);
        QVERIFY(three == values);
        QVERIFY(values == three);
        QVERIFY(!(three == none));
        QCOMPARE(std::accumulate(three.begin(), three.end(), 0), 6);
        const QList<int>& asList = three;
        QCOMPARE(asList, values);
        // Hashes as the list, so records hash as they did.
        QCOMPARE(qHash(three, 5), qHash(values, 5));
        QCOMPARE(qHash(none, 5), qHash(QList<int>{}, 5));
        // A record pays one pointer per list; another data member would fail the build here.
        static_assert(sizeof(SharedList<int>) == sizeof(void*));
    }

    void aChangeIsTheChangedCopysAlone()
    {
        const SharedList<QString> original{QStringLiteral("a"), QStringLiteral("b")};
        SharedList<QString> copy = original;
        // The same address means the copy has taken no list of its own yet.
        QCOMPARE(&copy.list(), &original.list());

        // From a, b the copy becomes a, b, c, then z, b, c, and sorting leaves b, c, z.
        copy.append(QStringLiteral("c"));
        copy[0] = QStringLiteral("z");
        std::sort(copy.begin(), copy.end());
        QCOMPARE(copy.list(), (QList<QString>{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("z")}));
        QCOMPARE(original.list(), (QList<QString>{QStringLiteral("a"), QStringLiteral("b")}));

        SharedList<QString> second = original;
        QCOMPARE(second.removeIf([](const QString& s) { return s == QLatin1String("a"); }), 1);
        second.edit().prepend(QStringLiteral("y"));
        QCOMPARE(second.list(), (QList<QString>{QStringLiteral("y"), QStringLiteral("b")}));
        QCOMPARE(original.size(), 2);
        QCOMPARE(original.first(), QStringLiteral("a"));

        second.clear();
        QVERIFY(second.isEmpty());
        QVERIFY(second == SharedList<QString>());
        QCOMPARE(original.size(), 2);
    }

    void anEmptyListStaysWithoutRoom()
    {
        SharedList<int> none;
        // Walking an empty list for writing, or removing from it, takes no room for one.
        for (int& value : none)
            ++value;
        QCOMPARE(none.removeAll(1), 0);
        QVERIFY(!none.removeOne(1));
        QCOMPARE(none.removeIf([](int) { return true; }), 0);
        // Two separate empty lists give one address, so the calls above left nothing allocated.
        QCOMPARE(&none.list(), &SharedList<int>().list());

        none.append(4);
        QCOMPARE(none.list(), QList<int>{4});
        // Assigning an empty list must also give up the room that append took.
        none = QList<int>{};
        QCOMPARE(&none.list(), &SharedList<int>().list());
    }
};

QTEST_GUILESS_MAIN(TestSharedList)
#include "tst_sharedlist.moc"
