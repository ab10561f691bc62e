/*
 * Checks the comparison function that puts completed tasks in order. A small builder makes tasks
 * from an id and a minute; CompletedTaskOrdering::precedes is then asked about single pairs, about
 * a whole set for the laws a sort relies on, and as the comparator of std::sort. The last test
 * varies fields that must not affect the answer.
 */
#include "Model/CompletedTaskOrdering.h"

#include <QtTest>

#include <algorithm>

namespace {

// Completion times are minutes after a fixed instant; -1 means "no completion time".
VikunjaTask completed(qint64 id, int doneMinute)
{
    VikunjaTask task;
    task.id = id;
    task.done = true;
    // Minute 0 is a real completion time, so only negative values leave doneAt unset. Minute 20
    // becomes second 1'800'001'200.
    if (doneMinute >= 0)
        task.doneAt = Instant::fromSecs(1'800'000'000 + qint64(doneMinute) * 60);
    return task;
}

QList<qint64> ids(const QList<VikunjaTask>& tasks)
{
    QList<qint64> result;
    for (const VikunjaTask& task : tasks)
        result.append(task.id);
    return result;
}

} // namespace

class TestCompletedTaskOrdering : public QObject
{
    Q_OBJECT

private slots:
    void precedes_data()
    {
        QTest::addColumn<qint64>("leftID");
        QTest::addColumn<int>("leftDone");
        QTest::addColumn<qint64>("rightID");
        QTest::addColumn<int>("rightDone");
        QTest::addColumn<bool>("expected");

        // The ids run against the times here, so a comparison by id alone would fail this row.
        QTest::newRow("later completion first, whatever the ids") << qint64(1) << 20 << qint64(9) << 10 << true;
        QTest::newRow("earlier completion after") << qint64(9) << 10 << qint64(1) << 20 << false;
        QTest::newRow("dated before undated with a lower id") << qint64(1) << 0 << qint64(9) << -1 << true;
        QTest::newRow("undated after dated with a higher id") << qint64(9) << -1 << qint64(1) << 0 << false;
        QTest::newRow("same time, higher id first") << qint64(8) << 10 << qint64(3) << 10 << true;
        QTest::newRow("same time, lower id after") << qint64(3) << 10 << qint64(8) << 10 << false;
        QTest::newRow("both undated, higher id first") << qint64(8) << -1 << qint64(3) << -1 << true;
        QTest::newRow("both undated, lower id after") << qint64(3) << -1 << qint64(8) << -1 << false;
        // Ids compare as signed numbers: -1 is higher than -2 and therefore comes first.
        QTest::newRow("negative local ids") << qint64(-1) << -1 << qint64(-2) << -1 << true;
        // A task does not precede itself. A comparator that says true for equal elements makes
        // std::sort undefined.
        QTest::newRow("same task") << qint64(5) << 10 << qint64(5) << 10 << false;
        QTest::newRow("same undated task") << qint64(5) << -1 << qint64(5) << -1 << false;
    }
    void precedes()
    {
        QFETCH(qint64, leftID);
        QFETCH(int, leftDone);
        QFETCH(qint64, rightID);
        QFETCH(int, rightDone);
        QFETCH(bool, expected);
        const VikunjaTask left = completed(leftID, leftDone);
        const VikunjaTask right = completed(rightID, rightDone);
        QCOMPARE(CompletedTaskOrdering::precedes(left, right), expected);
        // Distinct tasks are never tied, so the opposite question has the opposite answer.
        if (leftID != rightID)
            QCOMPARE(CompletedTaskOrdering::precedes(right, left), !expected);
    }

    // A sort needs a strict weak ordering; check it over every pair and triple of a mixed set.
    void isStrictWeakOrdering()
    {
        // Three tasks share minute 5 and three are undated, so the triples reach the id tie-break
        // in both groups as well as the step from dated to undated.
        const QList<VikunjaTask> tasks{completed(1, 5),  completed(2, 5),  completed(3, -1), completed(4, 0),
                                       completed(5, -1), completed(6, 30), completed(-7, 5), completed(-8, -1)};
        for (const VikunjaTask& a : tasks) {
            QVERIFY(!CompletedTaskOrdering::precedes(a, a));
            for (const VikunjaTask& b : tasks) {
                // For two different ids exactly one direction must hold, hence the test that the
                // two answers differ.
                if (a.id != b.id)
                    QVERIFY(CompletedTaskOrdering::precedes(a, b) != CompletedTaskOrdering::precedes(b, a));
                for (const VikunjaTask& c : tasks) {
                    if (CompletedTaskOrdering::precedes(a, b) && CompletedTaskOrdering::precedes(b, c))
                        QVERIFY2(CompletedTaskOrdering::precedes(a, c),
                                 qPrintable(QStringLiteral("%1 %2 %3").arg(a.id).arg(b.id).arg(c.id)));
                }
            }
        }
    }

    // Newest first, equal times by descending id, the undated ones last by descending id.
    void sortsAList()
    {
        QList<VikunjaTask> tasks{completed(3, -1), completed(10, 0),  completed(4, 60), completed(7, -1),
                                 completed(2, 60), completed(11, 30), completed(9, 0)};
        // std::sort is not stable, but tasks with distinct ids never tie, so the result does not
        // depend on the input order.
        std::sort(tasks.begin(), tasks.end(), CompletedTaskOrdering::precedes);
        // The parentheses keep the commas inside the braces from being read as macro arguments.
        // Ids 4 and 2 share minute 60, 10 and 9 share minute 0.
        QCOMPARE(ids(tasks), (QList<qint64>{4, 2, 11, 10, 9, 7, 3}));
    }

    // Only the completion time and the id decide: a done flag or other dates do not.
    void readsOnlyCompletionTimeAndID()
    {
        // This task has the lower id and the older update time, so of the dates and ids only
        // doneAt can put it first.
        VikunjaTask reopened = completed(1, 50);
        reopened.done = false;
        reopened.updated = Instant::fromSecs(0);
        VikunjaTask undated = completed(2, -1);
        undated.updated = Instant::fromSecs(2'000'000'000);
        QVERIFY(CompletedTaskOrdering::precedes(reopened, undated));
        QVERIFY(!CompletedTaskOrdering::precedes(undated, reopened));
    }
};

QTEST_GUILESS_MAIN(TestCompletedTaskOrdering)
#include "tst_completedtaskordering.moc"
