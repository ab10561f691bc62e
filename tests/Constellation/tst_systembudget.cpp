#include "Constellation/SystemLayout.h"

#include <QtTest>

namespace {

VikunjaTask task(qint64 id, const QString& title = QString())
{
    VikunjaTask t;
    t.id = id;
    t.title = title;
    return t;
}

// `count` tasks with ids counting down from `firstID`, so that the input is far from id order.
QList<VikunjaTask> descending(int count, qint64 firstID)
{
    QList<VikunjaTask> tasks;
    for (int i = 0; i < count; ++i)
        tasks.append(task(firstID - i));
    return tasks;
}

QList<qint64> ids(const QList<VikunjaTask>& tasks)
{
    QList<qint64> result;
    for (const VikunjaTask& t : tasks)
        result.append(t.id);
    return result;
}

} // namespace

class TestSystemBudget : public QObject
{
    Q_OBJECT

private slots:
    void keepsASystemWithinTheBudgetAsGiven_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("no tasks") << 0;
        QTest::newRow("one task") << 1;
        QTest::newRow("one below the budget") << 599;
        QTest::newRow("exactly the budget") << 600;
    }
    void keepsASystemWithinTheBudgetAsGiven()
    {
        QFETCH(int, count);
        const QList<VikunjaTask> input = descending(count, 1000);
        const SystemLayout::BudgetedTasks result = SystemLayout::applyBudget(input);
        QVERIFY(!result.truncated);
        // Not re-sorted: the caller's order stays.
        QCOMPARE(ids(result.tasks), ids(input));
    }

    void cutsALargerSystemToTheLowestIDs_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("firstID");
        QTest::addColumn<qint64>("lowestKept");
        QTest::addColumn<qint64>("highestKept");
        QTest::newRow("one over") << 601 << qint64(601) << qint64(1) << qint64(600);
        QTest::newRow("twice the budget") << 1200 << qint64(5000) << qint64(3801) << qint64(4400);
        // Tasks created offline carry negative ids until the server's replace them; they sort first.
        QTest::newRow("negative local ids") << 1000 << qint64(500) << qint64(-499) << qint64(100);
    }
    void cutsALargerSystemToTheLowestIDs()
    {
        QFETCH(int, count);
        QFETCH(qint64, firstID);
        QFETCH(qint64, lowestKept);
        QFETCH(qint64, highestKept);
        const SystemLayout::BudgetedTasks result = SystemLayout::applyBudget(descending(count, firstID));
        QVERIFY(result.truncated);
        QCOMPARE(result.tasks.size(), SystemLayout::taskBudget);
        QList<qint64> expected;
        for (qint64 id = lowestKept; id <= highestKept; ++id)
            expected.append(id);
        QCOMPARE(ids(result.tasks), expected);
    }

    // The sort is stable: tasks that share an id keep their input order, also where the cut falls between them.
    void keepsInputOrderAmongEqualIDs()
    {
        QList<VikunjaTask> input;
        input.append(task(599, QStringLiteral("first 599")));
        for (qint64 id = 700; id >= 1; --id)
            input.append(task(id, id == 599 ? QStringLiteral("second 599") : QString()));
        input.append(task(600, QStringLiteral("last 600")));
        input.append(task(2, QStringLiteral("third 2")));

        const SystemLayout::BudgetedTasks result = SystemLayout::applyBudget(input);
        QVERIFY(result.truncated);
        QCOMPARE(result.tasks.size(), 600);
        QCOMPARE(result.tasks.at(1).id, 2);
        QCOMPARE(result.tasks.at(1).title, QString());
        QCOMPARE(result.tasks.at(2).title, QStringLiteral("third 2"));
        QCOMPARE(result.tasks.at(598).id, 598);
        // Two tasks with id 599 compete for the last place: the earlier one in the input keeps it.
        QCOMPARE(result.tasks.at(599).id, 599);
        QCOMPARE(result.tasks.at(599).title, QStringLiteral("first 599"));
    }
};

QTEST_GUILESS_MAIN(TestSystemBudget)
#include "tst_systembudget.moc"
