/*
 * Checks that looking up a task's place by id gives what a plain scan of the list gives, while the
 * list changes under the index. A test changes its own list, raises a version number and then asks
 * the index, which learns of the change either from the new version alone or from a call that
 * names the old version, the new one and the edit. `TaskLookup::indexIn` serves as the reference,
 * since it works from the list with no version. The list must be changed before the index is told
 * or asked.
 */
#include "Session/TaskLookup.h"

#include <QtTest>

namespace {

// The title is derived from the id, so a test can tell from the text which record it got: id 6
// gives "Task 6".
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
    // Id n lies at place n - 1, and the expected positions in the tests below are worked out from
    // that.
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
        // This test tells the index nothing about the edits; the raised version is its only sign
        // that earlier positions may be out of date.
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
        // With 10 tasks, id 10 was at place 9 and is now at 8.
        QCOMPARE(index.indexOf(list, version, count), qsizetype(count - 2));
        QCOMPARE(index.indexOf(list, version, 2), qsizetype(0));

        // An insertion at the front, of an id not seen before, and a task moved to the end.
        list.prepend(task(count + 7));
        // For a count of 10 the list goes from 17, 2, 3 … 10 to 17, 3 … 10, 2. The length is back
        // at 10, so id 2 is at 9 and id 3 at 1.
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

    void theIndexFollowsMovesAndEditsInPlace()
    {
        TaskPositionIndex index;
        QList<VikunjaTask> list = tasks(300);
        // This overwrites id 251, so id 20 is now at places 19 and 250.
        list[250].id = 20; // listed twice: its first place counts
        QCOMPARE(index.indexOf(list, 1, 1), qsizetype(0));
        // Carries the index from version 1 to 2 with the list untouched. Each call's first version
        // must be the one the index has reached, so the next move starts from 2.
        index.kept(1, 2);
        TaskLookup::move(list, 5, 280);
        index.moved(list, 2, 3, 5, 280);
        TaskLookup::move(list, 270, 10);
        index.moved(list, 3, 4, 270, 10);
        // The two moves shift both copies of id 20, yet the one in front stays in front. The loop
        // meets that id twice and expects the first place both times.
        for (qsizetype i = 0; i < list.size(); ++i)
            QCOMPARE(index.indexOf(list, 4, list.at(i).id), TaskLookup::indexIn(list, list.at(i).id));
        QCOMPARE(index.indexOf(list, 4, 301), std::nullopt);

        // A change it was not told of (an insertion) is not taken for a move it was told of.
        list.prepend(task(400));
        TaskLookup::move(list, 1, 2);
        // The index stands at version 4 and this move starts from 5. Applying it to the positions
        // of version 4 would miss the inserted task, which pushed the others up one place.
        index.moved(list, 5, 6, 1, 2);
        QCOMPARE(index.indexOf(list, 6, 400), qsizetype(0));
        QCOMPARE(index.indexOf(list, 6, 299), TaskLookup::indexIn(list, 299));
    }

    // Removals, insertions, moves and new ids it is told of, mixed and past the length of its shift log, found as a
    // scan finds them after each.
    void theIndexFollowsRemovalsAndInsertionsItIsToldOf_data()
    {
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("idListedTwice");
        QTest::addColumn<bool>("movesOnly");
        // Told each change as the session logs it (`TaskListEdit`), rather than by its own call.
        QTest::addColumn<bool>("asLoggedEdits");
        QTest::newRow("a few") << 5 << false << false << false;
        QTest::newRow("past the log") << 300 << false << false << false;
        QTest::newRow("an id listed twice") << 40 << true << false << false;
        QTest::newRow("moves past the log") << 150 << false << true << false;
        QTest::newRow("past the log, as logged edits") << 300 << false << false << true;
        QTest::newRow("an id listed twice, as logged edits") << 40 << true << false << true;
    }
    void theIndexFollowsRemovalsAndInsertionsItIsToldOf()
    {
        QFETCH(int, steps);
        QFETCH(bool, idListedTwice);
        QFETCH(bool, movesOnly);
        QFETCH(bool, asLoggedEdits);
        QList<VikunjaTask> list = tasks(400);
        // Id 7 is now at places 6 and 300. If the front copy is removed or given a new id, the
        // right answer becomes the place of the other one.
        if (idListedTwice)
            list[300].id = 7;
        TaskPositionIndex index;
        qint64 version = 1;
        // Looked up once before the first edit, so that the edits reach an index already in use.
        QCOMPARE(index.indexOf(list, version, 1), qsizetype(0));
        // Starts above the 400 ids in the list and only rises, so a new id never repeats one in
        // use, and 999 stays free for the check at the end.
        qint64 nextID = 1000;
        // A fixed seed makes each run perform the same edits, so a failure can be repeated.
        quint32 seed = 12345;
        const auto below = [&seed](qsizetype bound) {
            // The unsigned product wraps at 32 bits by design. The low bits of such a generator
            // repeat quickly, so eight are dropped before the remainder gives a place from 0 to
            // bound - 1. The bound must not be zero; the list never falls below 399 tasks here.
            seed = seed * 1103515245u + 12345u;
            return qsizetype((seed >> 8) % quint32(bound));
        };
        for (int step = 0; step < steps; ++step) {
            // `previous` keeps the version before the edit and `version` becomes the one after it:
            // 1 and 2 in the first step.
            const qint64 previous = version++;
            const qsizetype at = below(list.size());
            switch (movesOnly ? 2 : step % 4) {
            case 0: {
                // Read before the removal, because afterwards this place holds the next task or
                // lies past the end.
                const qint64 id = list.at(at).id;
                list.removeAt(at);
                if (asLoggedEdits)
                    index.follow(list, previous, version, TaskListEdit{0, TaskListEdit::Kind::removal, at, 0, id}, id);
                else
                    index.removed(previous, version, at, id);
                break;
            }
            case 1: {
                // One more than the last place, so that an insertion at the very end can occur
                // too.
                const qsizetype to = below(list.size() + 1);
                list.insert(to, task(nextID));
                if (asLoggedEdits)
                    index.follow(list, previous, version, TaskListEdit{0, TaskListEdit::Kind::insertion, to, 0, nextID},
                                 nextID);
                else
                    index.inserted(previous, version, to, nextID);
                ++nextID;
                break;
            }
            case 2: {
                const qsizetype to = below(list.size());
                TaskLookup::move(list, at, to);
                // The list has already been changed, so the moved task's id is read at `to`, not
                // at `at`.
                if (asLoggedEdits)
                    index.follow(list, previous, version,
                                 TaskListEdit{0, TaskListEdit::Kind::move, at, to, list.at(to).id}, list.at(to).id);
                else
                    index.moved(list, previous, version, at, to);
                break;
            }
            default: {
                // A task created offline takes the id the server gave it.
                const qint64 before = list.at(at).id;
                list[at].id = nextID;
                // The edit carries the new id and the last argument the old one. This is the one
                // kind where the two differ, and the index needs the old id to forget it.
                if (asLoggedEdits)
                    index.follow(list, previous, version, TaskListEdit{0, TaskListEdit::Kind::change, at, 0, nextID},
                                 before);
                else
                    index.rekeyed(previous, version, at, before, nextID);
                ++nextID;
                break;
            }
            }
            // A few looked up on the way, so that lookups meet shifts logged after their positions were taken.
            for (qsizetype i = at % 7; i < list.size(); i += 37)
                QCOMPARE(index.indexOf(list, version, list.at(i).id), TaskLookup::indexIn(list, list.at(i).id));
        }
        for (const VikunjaTask& task : std::as_const(list))
            QCOMPARE(index.indexOf(list, version, task.id), TaskLookup::indexIn(list, task.id));
        QCOMPARE(index.indexOf(list, version, 999), std::nullopt);
        // `nextID` has not been given to a task yet, so it must not be found.
        QCOMPARE(index.indexOf(list, version, nextID), std::nullopt);
    }

    void movesATaskAsAListMoveDoes_data()
    {
        QTest::addColumn<qsizetype>("from");
        QTest::addColumn<qsizetype>("to");
        QTest::newRow("down") << qsizetype(2) << qsizetype(7);
        QTest::newRow("up") << qsizetype(7) << qsizetype(2);
        QTest::newRow("first to last") << qsizetype(0) << qsizetype(9);
        QTest::newRow("last to first") << qsizetype(9) << qsizetype(0);
        QTest::newRow("next door") << qsizetype(4) << qsizetype(5);
        QTest::newRow("in place") << qsizetype(3) << qsizetype(3);
    }
    void movesATaskAsAListMoveDoes()
    {
        QFETCH(qsizetype, from);
        QFETCH(qsizetype, to);
        QList<VikunjaTask> list = tasks(10);
        // Records with lists and texts of their own, which the move must carry whole.
        for (VikunjaTask& task : list)
            task.labels.append(VikunjaLabel{task.id, task.title, QStringLiteral("e8e8e8")});
        QList<VikunjaTask> expected = list;
        // `QList::move` defines the expected order: from 2 to 7, ids 1 to 10 become 1, 2, 4, 5, 6,
        // 7, 8, 3, 9, 10.
        expected.move(from, to);
        // Moved while another list shares the records: that one keeps its order.
        const QList<VikunjaTask> before = list;
        TaskLookup::move(list, from, to);
        QCOMPARE(list, expected);
        for (qsizetype i = 0; i < before.size(); ++i)
            QCOMPARE(before.at(i).id, qint64(i + 1));
    }

    void anIDListedTwiceFindsItsFirstPlace()
    {
        QList<VikunjaTask> list = tasks(100);
        // Id 5 is now at places 4 and 80, and id 81 is gone from the list, which is why finding it
        // gives nothing.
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
