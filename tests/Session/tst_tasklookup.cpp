#include "Session/TaskLookup.h"

#include <QtTest>

namespace {

VikunjaTask task(qint64 id)
{
    VikunjaTask made;
    made.id = id;
    made.title = QStringLiteral("Task %1").arg(id);
    return made;
}

// Ids 1 to `count`, in order.
QList<VikunjaTask> tasks(qint64 count)
{
    QList<VikunjaTask> list;
    for (qint64 id = 1; id <= count; ++id)
        list.append(task(id));
    return list;
}

} // namespace

class TaskLookupTest : public QObject
{
    Q_OBJECT

private slots:
    void theIndexFollowsEveryChangeOfTheList_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::newRow("short: scanned") << qint64(10);
        QTest::newRow("long: indexed") << qint64(500);
    }

    void theIndexFollowsEveryChangeOfTheList()
    {
        QFETCH(qint64, count);
        TaskPositionIndex index;
        QList<VikunjaTask> list = tasks(count);
        qint64 version = 1;
        QCOMPARE(index.indexOf(list, version, 1), qsizetype(0));
        QCOMPARE(index.indexOf(list, version, count), qsizetype(count - 1));
        QCOMPARE(index.indexOf(list, version, count + 1), std::nullopt);

        // A removal moves every later task up one place.
        list.removeAt(0);
        ++version;
        QCOMPARE(index.indexOf(list, version, 1), std::nullopt);
        QCOMPARE(index.indexOf(list, version, count), qsizetype(count - 2));
        QCOMPARE(index.indexOf(list, version, 2), qsizetype(0));

        // An insertion at the front, of an id not seen before, and a task moved to the end.
        list.prepend(task(count + 7));
        list.append(list.takeAt(1));
        ++version;
        QCOMPARE(index.indexOf(list, version, count + 7), qsizetype(0));
        QCOMPARE(index.indexOf(list, version, 2), qsizetype(count - 1));
        QCOMPARE(index.indexOf(list, version, 3), qsizetype(1));

        // An edit in place keeps every position.
        list[1].title = QStringLiteral("Renamed");
        ++version;
        QCOMPARE(index.indexOf(list, version, 3), qsizetype(1));
        QCOMPARE(TaskLookup::indexIn(list, 3), qsizetype(1));
    }

    void anIDListedTwiceFindsItsFirstPlace()
    {
        QList<VikunjaTask> list = tasks(100);
        list[80].id = 5;
        TaskPositionIndex index;
        QCOMPARE(index.indexOf(list, 1, 5), qsizetype(4));
        QCOMPARE(TaskLookup::indexIn(list, 5), qsizetype(4));
        QCOMPARE(TaskLookup::find(list, 81), std::nullopt);
        QCOMPARE(TaskLookup::find(list, 6)->title, QStringLiteral("Task 6"));
        QVERIFY(!TaskLookup::contains({}, 1));
    }
};

QTEST_GUILESS_MAIN(TaskLookupTest)
#include "tst_tasklookup.moc"
