#include "UI/TaskList/TaskListItemModel.h"

#include <QSignalSpy>
#include <QtTest>

#include <algorithm>

namespace {

TaskListEntry row(qint64 id, const QString& title = {})
{
    TaskRowInputs inputs;
    inputs.task.id = id;
    inputs.task.title = title.isEmpty() ? QStringLiteral("Task %1").arg(id) : title;
    TaskListEntry entry;
    entry.kind = TaskListEntry::Kind::task;
    entry.taskID = id;
    entry.setContent(TaskRowContent::make(inputs, Instant::fromSecs(1'800'000'000), Calendar::system()));
    return entry;
}

QList<TaskListEntry> rows(const QList<qint64>& ids)
{
    QList<TaskListEntry> list;
    for (const qint64 id : ids)
        list.append(row(id));
    return list;
}

QList<qint64> ids(const TaskListItemModel& model)
{
    QList<qint64> out;
    for (const TaskListEntry& entry : model.entries())
        out.append(entry.taskID);
    return out;
}

QList<qint64> range(qint64 first, qint64 last)
{
    QList<qint64> out;
    for (qint64 id = first; id <= last; ++id)
        out.append(id);
    return out;
}

} // namespace

class TestTaskListItemModel : public QObject
{
    Q_OBJECT

private slots:
    // A line that moved far goes out as one move, not as a move of every line it passed; many moved lines go out as
    // one layout change that keeps persistent indexes (the selection) on their lines. Never a reset.
    void movesAreNarrow_data()
    {
        QTest::addColumn<QList<qint64>>("after");
        QTest::addColumn<int>("moves");
        QTest::addColumn<int>("layouts");

        QList<qint64> firstToLast = range(2, 200);
        firstToLast.append(1);
        QTest::newRow("first to last") << firstToLast << 1 << 0;
        QList<qint64> lastToFirst{200};
        lastToFirst.append(range(1, 199));
        QTest::newRow("last to first") << lastToFirst << 1 << 0;
        QList<qint64> swapped = range(1, 200);
        std::swap(swapped[10], swapped[150]);
        QTest::newRow("two swapped") << swapped << 2 << 0;
        QList<qint64> reversed = range(1, 200);
        std::reverse(reversed.begin(), reversed.end());
        QTest::newRow("reversed") << reversed << 0 << 1;
    }
    void movesAreNarrow()
    {
        QFETCH(QList<qint64>, after);
        QFETCH(int, moves);
        QFETCH(int, layouts);
        TaskListItemModel model;
        model.apply(rows(range(1, 200)), true);
        const QPersistentModelIndex selected = model.index(model.rowOf(42));
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy laidOut(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        model.apply(rows(after), false);
        QCOMPARE(ids(model), after);
        QCOMPARE(moved.size(), moves);
        QCOMPARE(laidOut.size(), layouts);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(selected.row(), int(after.indexOf(42)));
    }

    // Lines that left, came and moved at once, and edited ones: the list ends as asked, each edit one data change.
    void mixedChange()
    {
        TaskListItemModel model;
        model.apply(rows({1, 2, 3, 4, 5, 6}), true);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QList<TaskListEntry> next = rows({6, 2, 7, 4, 1});
        next[3] = row(4, QStringLiteral("Renamed"));
        model.apply(next, false);
        QCOMPARE(ids(model), (QList<qint64>{6, 2, 7, 4, 1}));
        QCOMPARE(model.entry(3)->content().title(), QStringLiteral("Renamed"));
        QCOMPARE(removed.size(), 2);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().value<QModelIndex>().row(), 3);
    }

    // A line made again equal to the one shown (its task changed in a field the row does not show) is no data
    // change, and the line shown stays.
    void equalLineMadeAgainIsNoChange()
    {
        TaskListItemModel model;
        model.apply(QList<TaskListEntry>{row(1, QStringLiteral("A"))}, true);
        const TaskListEntry* shown = model.lineAt(0)->entry.get();
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.apply(QList<TaskListEntry>{row(1, QStringLiteral("A"))}, false);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(model.lineAt(0)->entry.get(), shown);
    }
};

QTEST_MAIN(TestTaskListItemModel)
#include "tst_tasklistitemmodel.moc"
