/*
 * Checks the orders given to task lists: the session order that settles ties, the list sort
 * options, and the title ranks that are carried from one list to the next. Results are held
 * against a plain reference, either a stable sort through SessionOrderings::precedes or
 * TaskTitleRanks built afresh from the final list. Order vectors hold source positions:
 * TaskOrderKeys::gather applies one to a list, and reorder() must apply the same one to the ranks
 * so that rankAt() stays in step with the list. Random lists come from generators with fixed
 * seeds.
 */
#include "Model/SessionOrderings.h"
#include "Model/TaskOrderKeys.h"
#include "Model/TaskSort.h"

#include <QtTest>

#include <algorithm>
#include <numeric>
#include <random>

namespace {

// One fixed locale for the comparisons, so the expected orders do not depend on the settings of
// the machine.
const QLocale englishUS(QLocale::English, QLocale::UnitedStates);

// Counts days from a fixed base: day(2) is 1800000000 + 172800 = 1800172800 seconds. Converting n
// to qint64 first keeps the product out of int arithmetic.
Instant day(int n)
{
    return Instant::fromSecs(1'800'000'000 + qint64(n) * 86400);
}

// The optional dates are day numbers for day(); an empty one leaves the task's own default in
// place, which is how undated tasks arise. Fixtures fill the struct by position, so the member
// order matters: `{3, "Task 9", 2, 5, {}, 9}` is due on day 2, has priority 5, no creation day and
// update day 9.
struct TaskFields
{
    qint64 id = 0;
    QString title;
    std::optional<int> due;
    qint64 priority = 0;
    std::optional<int> created;
    std::optional<int> updated;
};

VikunjaTask make(const TaskFields& fields)
{
    VikunjaTask task;
    task.id = fields.id;
    task.title = fields.title;
    if (fields.due)
        task.dueDate = day(*fields.due);
    task.priority = fields.priority;
    if (fields.created)
        task.created = day(*fields.created);
    if (fields.updated)
        task.updated = day(*fields.updated);
    return task;
}

// Positional shorthand for the overload above. A single braced list, as in `make({9, ...})`,
// selects the struct overload, because this one needs at least an id and a title.
VikunjaTask make(qint64 id, const QString& title, std::optional<int> due = {}, qint64 priority = 0,
                 std::optional<int> created = {}, std::optional<int> updated = {})
{
    return make(TaskFields{id, title, due, priority, created, updated});
}

QList<qint64> ids(const QList<VikunjaTask>& tasks)
{
    QList<qint64> result;
    for (const VikunjaTask& task : tasks)
        result.append(task.id);
    return result;
}

} // namespace

// Lets the option be stored in a QVariant, which is how a column value travels from addColumn to
// QFETCH.
Q_DECLARE_METATYPE(TaskListSortOption)

class TestTaskSort : public QObject
{
    Q_OBJECT

private slots:
    void sessionOrder_data()
    {
        QTest::addColumn<QList<qint64>>("input");
        QTest::addColumn<QList<qint64>>("expected");
        // Task 1 has priority 5 and task 2 has 0, so only the due date can put 2 first. The next
        // four rows tie on the rules already covered and let the following one decide.
        QTest::newRow("dated before undated") << QList<qint64>{1, 2} << QList<qint64>{2, 1};
        QTest::newRow("earlier due first") << QList<qint64>{3, 2} << QList<qint64>{2, 3};
        QTest::newRow("same due: higher priority") << QList<qint64>{4, 3} << QList<qint64>{3, 4};
        // Digits compare by value; character by character, `Task 10` would come before `Task 2`.
        QTest::newRow("same priority: numeric titles") << QList<qint64>{5, 4} << QList<qint64>{4, 5};
        QTest::newRow("same title: smaller id, offline first") << QList<qint64>{12, -3} << QList<qint64>{-3, 12};
        // Smaller ids first would give 20, 21, so the opposite result shows that case is weighed
        // before the id.
        QTest::newRow("case decides before id") << QList<qint64>{20, 21} << QList<qint64>{21, 20};
    }
    void sessionOrder()
    {
        QFETCH(QList<qint64>, input);
        QFETCH(QList<qint64>, expected);
        const QHash<qint64, VikunjaTask> tasks{
            {1, make(1, "Undated", {}, 5)},
            {2, make(2, "Tomorrow", 1, 0)},
            {3, make(3, "Zulu", 2, 3)},
            {4, make(4, "Task 2", 2, 1)},
            {5, make(5, "Task 10", 2, 1)},
            {12, make(12, "Same", 4, 0)},
            {-3, make(-3, "Same", 4, 0)},
            // Differ only in case: the lower-case title goes first whatever the ids.
            {20, make(20, "Apple", {}, 0)},
            {21, make(21, "apple", {}, 0)},
        };
        // On a const QHash, operator[] returns by value, and binding the result to a const
        // reference keeps that copy alive until the test ends. An id missing from the table would
        // quietly give a default task.
        const VikunjaTask& a = tasks[input[0]];
        const VikunjaTask& b = tasks[input[1]];
        const bool aFirst = expected[0] == a.id;
        QCOMPARE(SessionOrderings::precedes(a, b, englishUS), aFirst);
        // Asked in both directions and of a task with itself, the comparison must behave as a
        // strict ordering, which std::stable_sort requires. The two tasks of each row have
        // different ids, so exactly one direction holds.
        QCOMPARE(SessionOrderings::precedes(b, a, englishUS), !aFirst);
        QVERIFY(!SessionOrderings::precedes(a, a, englishUS));
        // A locale that is not const still picks the locale overload.
        QLocale locale = englishUS;
        QCOMPARE(SessionOrderings::precedes(a, b, locale), aFirst);
    }

    void sorts_data()
    {
        QTest::addColumn<TaskListSortOption>("option");
        QTest::addColumn<QList<qint64>>("input");
        QTest::addColumn<QList<qint64>>("expected");

        // For this option the caller's order passes through untouched, even though task 2 is due
        // before task 3.
        QTest::newRow("due date keeps the given order") << TaskListSortOption(TaskListSortOption::dueDate)
                                                        << QList<qint64>{3, 1, 2, 4} << QList<qint64>{3, 1, 2, 4};
        // Tasks 5 and 6 have priority 7. Clamped to 5 they would tie with 2 and 3, and the session
        // order would then put 2 and 3 in front.
        QTest::newRow("priority, unclamped, then the session order")
            << TaskListSortOption(TaskListSortOption::priority) << QList<qint64>{1, 2, 3, 4, 5, 6}
            << QList<qint64>{6, 5, 2, 3, 4, 1};
        // Tasks 1 and 2 share the title `Task 10`, and 2 leads because it has a due date. `Task 9`
        // precedes both since 9 is less than 10.
        QTest::newRow("title, digits by value, identical titles by the session order")
            << TaskListSortOption(TaskListSortOption::title) << QList<qint64>{1, 2, 3, 4, 5, 6}
            << QList<qint64>{6, 5, 3, 2, 1, 4};
        // Creation days are 8 for task 4, 7 for task 2, and 5 for both 6 and 1, where 6 wins on
        // priority. Tasks 3 and 5 have none, and 3 leads because it has a due date.
        QTest::newRow("created newest first, undated last in the session order")
            << TaskListSortOption(TaskListSortOption::created) << QList<qint64>{1, 2, 3, 4, 5, 6}
            << QList<qint64>{4, 2, 6, 1, 3, 5};
        // Day 9 puts task 3 first. Tasks 6 and 5 tie on day 5, and 2 and 4 on day 1, so the
        // session order settles both pairs; task 1 has no update day.
        QTest::newRow("updated newest first, undated last in the session order")
            << TaskListSortOption(TaskListSortOption::updated) << QList<qint64>{1, 2, 3, 4, 5, 6}
            << QList<qint64>{3, 6, 5, 2, 4, 1};
    }
    void sorts()
    {
        QFETCH(TaskListSortOption, option);
        QFETCH(QList<qint64>, input);
        QFETCH(QList<qint64>, expected);
        // Session order of these: 2 (due first), 3 and 4 (same due, priority 5 before 3), 6 and 5 (undated,
        // priority 7, "Alpha" before "Beta"), 1.
        const QHash<qint64, TaskFields> fixture{
            {1, {1, "Task 10", {}, 0, 5, {}}}, {2, {2, "Task 10", 1, 5, 7, 1}}, {3, {3, "Task 9", 2, 5, {}, 9}},
            {4, {4, "Zulu", 2, 3, 8, 1}},      {5, {5, "Beta", {}, 7, {}, 5}},  {6, {6, "Alpha", {}, 7, 5, 5}},
        };
        QList<VikunjaTask> tasks;
        for (qint64 id : input)
            tasks.append(make(fixture[id]));
        const QList<VikunjaTask> before = tasks;
        QCOMPARE(ids(TaskListSort::sorted(tasks, option, englishUS)), expected);
        // The sorted list is a separate result: the argument must keep its records and their
        // order.
        QCOMPARE(tasks, before);
    }

    void sortsShortListsUnchanged()
    {
        for (TaskListSortOption option : TaskListSortOption::allCases()) {
            // With no pair to compare, an empty list and a list of one must come back whole under
            // each option.
            QVERIFY(TaskListSort::sorted({}, option, englishUS).isEmpty());
            const QList<VikunjaTask> one{make(7, "Only", {}, 0)};
            QCOMPARE(TaskListSort::sorted(one, option, englishUS), one);
        }
    }

    void keepsTheInputOrderOfFullTies()
    {
        // Same id, same keys: the stable sort keeps them as given.
        VikunjaTask first = make({9, "Same", 1, 2, 3, 3});
        // The descriptions take no part in the ordering, so they show which record came out first.
        // A sort that is not stable would be free to swap the two.
        VikunjaTask second = first;
        first.description = QStringLiteral("first");
        second.description = QStringLiteral("second");
        const QList<VikunjaTask> sorted = TaskListSort::sorted({first, second}, TaskListSortOption::title, englishUS);
        QCOMPARE(sorted[0].description, QStringLiteral("first"));
        QCOMPARE(sorted[1].description, QStringLiteral("second"));
    }

    void cachedKeysGiveTheSessionOrder()
    {
        // Many tasks that tie on everything but the title: the sort through cached keys must agree with
        // the plain comparison.
        std::mt19937 random(7);
        // The variants differ in case, accent and character width, which a locale weighs
        // differently from a comparison of code units.
        const QStringList words{"task", "Task", "TASK", u"Ｔａｓｋ"_qs, "item", u"ítem"_qs, "Plan"};
        QList<VikunjaTask> tasks;
        for (int i = 0; i < 600; ++i) {
            // Seven words and 20 numbers allow at most 140 titles, so 600 tasks are bound to
            // repeat some.
            const QString title = words[random() % words.size()] + QLatin1Char(' ') + QString::number(random() % 20);
            // Ids run only from 0 to 49 and can repeat as well. Tasks that agree in id, title and
            // priority agree in everything set here, so swapping them would not change the
            // expected list.
            tasks.append(make(qint64(random() % 50), title, {}, qint64(random() % 3)));
        }
        QList<VikunjaTask> expected = tasks;
        std::stable_sort(expected.begin(), expected.end(), [](const VikunjaTask& a, const VikunjaTask& b) {
            // The priority option written out plainly: the higher raw value first, then the
            // session order. No task here has a due date, so within one priority only title and id
            // are left to decide.
            if (a.priority != b.priority)
                return a.priority > b.priority;
            return SessionOrderings::precedes(a, b, englishUS);
        });
        QCOMPARE(TaskListSort::sorted(tasks, TaskListSortOption::priority, englishUS), expected);
    }

    void ranksFollowingEarlierOnesMatchFreshOnes_data()
    {
        QTest::addColumn<int>("renamed");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("added");
        QTest::newRow("unchanged") << 0 << 0 << 0;
        QTest::newRow("one title changed") << 1 << 0 << 0;
        QTest::newRow("tasks gone") << 0 << 40 << 0;
        QTest::newRow("tasks added with new titles") << 0 << 0 << 30;
        QTest::newRow("all at once") << 20 << 20 << 20;
        QTest::newRow("most titles new") << 300 << 0 << 0;
    }
    void ranksFollowingEarlierOnesMatchFreshOnes()
    {
        QFETCH(int, renamed);
        QFETCH(int, removed);
        QFETCH(int, added);
        std::mt19937 random(11);
        const QStringList words{"task",     "Task", "TASK",   u"Ｔａｓｋ"_qs, "item",
                                u"ítem"_qs, "Plan", "plan 9", "plan 10"};
        const auto title = [&] {
            return words[random() % words.size()] + QLatin1Char(' ') + QString::number(random() % 40);
        };
        QList<VikunjaTask> before;
        for (int i = 0; i < 400; ++i)
            before.append(make(i, title()));
        // These ranks describe `before` and learn nothing of the edits to `after` until
        // following() is given that list.
        const TaskTitleRanks kept(before, englishUS);
        QList<VikunjaTask> after = before;
        // Positions are drawn with repeats, so 300 renames change at most 300 of the 400 tasks.
        // The suffix makes titles unknown to the kept ranks, since no starting title ends in `
        // new`.
        for (int i = 0; i < renamed; ++i)
            after[random() % after.size()].title = title() + QStringLiteral(" new");
        for (int i = 0; i < removed; ++i)
            after.removeAt(random() % after.size());
        // Ids from 1000 upwards stay clear of the 0 to 399 already in use.
        for (int i = 0; i < added; ++i)
            after.insert(random() % after.size(), make(1000 + i, title() + QStringLiteral(" added")));
        // No locale is passed, so the new ranks must take it from the kept ones; the last check of
        // the test relies on that.
        const TaskTitleRanks following = TaskTitleRanks::following(kept, after);
        const TaskTitleRanks fresh(after, englishUS);
        // Ranks of exactly the titles of `after`, in their order.
        QCOMPARE(following.size(), fresh.size());
        for (qsizetype position = 0; position < after.size(); ++position) {
            const QString& title = after.at(position).title;
            QCOMPARE(following.rank(title), fresh.rank(title));
            // rank() has only the text to go by, while rankAt() is also told the position in the
            // list. Both must give the same answer, also for titles that several tasks share.
            QCOMPARE(following.rankAt(position, title), fresh.rank(title));
        }
        QCOMPARE(following.locale(), englishUS);
    }

    void ranksAdoptAListOfTheirTitles_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("adopted");
        QTest::newRow("the same list") << "none" << true;
        QTest::newRow("texts of their own") << "rebuffer" << true;
        QTest::newRow("another order") << "reverse" << true;
        QTest::newRow("fewer tasks") << "drop" << true;
        QTest::newRow("a new title") << "rename" << false;
    }
    void ranksAdoptAListOfTheirTitles()
    {
        QFETCH(QString, change);
        QFETCH(bool, adopted);
        QList<VikunjaTask> tasks;
        // The 120 tasks share 37 titles, `Task 0` to `Task 36`, so a rank belongs to a title and
        // not to a single task.
        for (int i = 0; i < 120; ++i)
            tasks.append(make(i, QStringLiteral("Task %1").arg(i % 37)));
        TaskTitleRanks ranks(tasks, englishUS);
        const TaskTitleRanks fresh(tasks, englishUS);
        QList<VikunjaTask> list = tasks;
        if (change == QLatin1String("rebuffer")) {
            // This QString constructor copies the characters, so each title gets a buffer of its
            // own and equal titles can no longer be recognised by address.
            for (VikunjaTask& task : list)
                task.title = QString(task.title.constData(), task.title.size());
        } else if (change == QLatin1String("reverse")) {
            std::reverse(list.begin(), list.end());
        } else if (change == QLatin1String("drop")) {
            // Drops positions 10 to 59. The 60 tasks behind the gap still cover all 37 titles, so
            // no title vanishes from the list.
            list.remove(10, 50);
        } else if (change == QLatin1String("rename")) {
            // One unknown title is enough for adopt() to refuse the list. `Task 23`, which stood
            // here, is still held by tasks 23 and 97.
            list[60].title = QStringLiteral("Brand new");
        }
        QCOMPARE(ranks.adopt(list), adopted);
        // Adopted or not, every rank still answers as the titles compare (none for the new title).
        for (qsizetype position = 0; position < list.size(); ++position) {
            const QString& title = list.at(position).title;
            QCOMPARE(ranks.rankAt(position, title), fresh.rank(title));
            QCOMPARE(ranks.rank(title), fresh.rank(title));
        }
        // The steps below need ranks that know this list by position, so they apply only after a
        // successful adopt().
        if (!adopted)
            return;
        // Put in another order, the list is still read by position.
        std::vector<quint32> order(size_t(list.size()));
        std::iota(order.begin(), order.end(), quint32(0));
        // Each entry names a source position: reversed, a list of 120 starts with 119, 118, and
        // gather() puts list[119] first.
        std::reverse(order.begin(), order.end());
        const QList<VikunjaTask> reordered = TaskOrderKeys::gather(list, order);
        // This has to be the same order that gather() received, or positions and titles would no
        // longer belong together.
        ranks.reorder(order);
        for (qsizetype position = 0; position < reordered.size(); ++position)
            QCOMPARE(ranks.rankAt(position, reordered.at(position).title), fresh.rank(reordered.at(position).title));
    }

    // The session's order read in one pass with ranks kept from an earlier list: the same as the pairwise order,
    // and the ranks then know the list in its new order.
    void sessionOrderWithKeptRanks_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("the kept list itself") << "none";
        QTest::newRow("titles decoded afresh, ids ascending") << "rebuffer";
        QTest::newRow("ids in no order") << "shuffle";
        QTest::newRow("tasks listed twice") << "repeat";
        QTest::newRow("new titles") << "rename";
    }
    void sessionOrderWithKeptRanks()
    {
        QFETCH(QString, change);
        std::mt19937 random(5);
        const QStringList words{"task", "Task", u"ítem"_qs, "item", "Plan", "plan 9", "plan 10"};
        const auto title = [&] {
            return words[random() % words.size()] + QLatin1Char(' ') + QString::number(random() % 15);
        };
        QList<VikunjaTask> kept;
        for (int i = 0; i < 500; ++i) {
            std::optional<int> due;
            // About a third of the tasks stay undated and the rest fall on days 0 to 3. With three
            // priorities and at most 105 titles, many comparisons get as far as the title or the
            // id.
            if (random() % 3 != 0)
                due = int(random() % 4);
            kept.append(make(i + 1, title(), due, qint64(random() % 3)));
        }
        TaskTitleRanks ranks(kept, englishUS);
        QList<VikunjaTask> list = kept;
        // Each change except `none` starts by giving the titles new buffers, so the shuffled,
        // repeated and renamed lists cannot be matched by address either.
        if (change != QLatin1String("none")) {
            for (VikunjaTask& task : list)
                task.title = QString(task.title.constData(), task.title.size());
        }
        if (change == QLatin1String("shuffle")) {
            std::shuffle(list.begin(), list.end(), random);
        } else if (change == QLatin1String("repeat")) {
            for (int i = 0; i < 60; ++i) {
                // A repeated task ties with its source on the id and on each sort key, so only a
                // stable order leaves the two as listed. The new description tells the copies
                // apart.
                VikunjaTask copy = list[qsizetype(random() % 500)];
                copy.description = QStringLiteral("copy %1").arg(i);
                list.insert(qsizetype(random() % list.size()), copy);
            }
        } else if (change == QLatin1String("rename")) {
            for (int i = 0; i < 40; ++i)
                list[qsizetype(random() % list.size())].title = title() + QStringLiteral(" new");
        }
        QList<VikunjaTask> expected = list;
        std::stable_sort(expected.begin(), expected.end(), [](const VikunjaTask& a, const VikunjaTask& b) {
            return SessionOrderings::precedes(a, b, englishUS);
        });
        // The ranks were made for `kept`, and no adopt() comes in between, so sessionOrder()
        // itself has to cope with moved, repeated and new titles. It returns source positions,
        // which gather() and reorder() then both apply.
        const std::vector<quint32> order = TaskOrderKeys::sessionOrder(list, ranks);
        const QList<VikunjaTask> sorted = TaskOrderKeys::gather(list, order);
        QCOMPARE(sorted, expected);
        ranks.reorder(order);
        const TaskTitleRanks fresh(sorted, englishUS);
        for (qsizetype position = 0; position < sorted.size(); ++position) {
            const QString& title = sorted.at(position).title;
            QCOMPARE(ranks.rankAt(position, title), fresh.rank(title));
        }
    }

    // Ranks read the texts of the titles they hold in place: they must still find every title by its text once the
    // list they were made from is gone, whether made afresh or carried over from earlier ranks.
    void ranksFindTitlesByTextAfterTheirListIsGone_data()
    {
        QTest::addColumn<bool>("followed");
        QTest::newRow("made from the list") << false;
        QTest::newRow("following earlier ranks") << true;
    }
    void ranksFindTitlesByTextAfterTheirListIsGone()
    {
        QFETCH(bool, followed);
        // The last two titles have the same length and differ only in their final character, so
        // comparing lengths or leading parts would confuse them.
        const QStringList texts{QString(),
                                u""_qs,
                                "a",
                                "Task 1",
                                "Task 10",
                                "task 1",
                                "A title longer than sixteen characters",
                                "A title longer than sixteen characterz"};
        // Copies the characters, so no buffer is shared with `texts`. That list outlives the block
        // below and would otherwise keep the titles' memory alive.
        const auto ownCopy = [](const QString& text) { return QString(text.constData(), text.size()); };
        // Declared outside the block so that the ranks outlive the list they are made from.
        std::optional<TaskTitleRanks> ranks;
        {
            QList<VikunjaTask> source;
            for (qsizetype i = 0; i < texts.size() * 3; ++i)
                source.append(make(i, ownCopy(texts.at(i % texts.size()))));
            // The earlier ranks cover just the first three tasks and are a temporary that is gone
            // after this statement. Titles carried over from them must therefore survive the loss
            // of those ranks as well as of the list.
            if (followed)
                ranks = TaskTitleRanks::following(TaskTitleRanks(source.mid(0, 3), englishUS), source);
            else
                ranks.emplace(source, englishUS);
        }
        // The freed buffers taken by other texts of the same sizes.
        QStringList filler;
        // Eight sizes over 200 strings make 25 of each. Whether they land in the freed memory is
        // up to the allocator; many of each size make it likelier.
        for (int i = 0; i < 200; ++i)
            filler.append(QString(texts.at(i % texts.size()).size(), QChar(u'x')));
        QList<VikunjaTask> fetched;
        // Walked backwards, so no text stands at the position it first had in the source and
        // position alone cannot find it.
        for (qsizetype i = texts.size() - 1; i >= 0; --i)
            fetched.append(make(i, ownCopy(texts.at(i))));
        QVERIFY(ranks->adopt(fetched));
        const TaskTitleRanks fresh(fetched, englishUS);
        QCOMPARE(ranks->size(), fresh.size());
        for (qsizetype position = 0; position < fetched.size(); ++position) {
            const QString& title = fetched.at(position).title;
            QCOMPARE(ranks->rankAt(position, title), fresh.rank(title));
        }
        QCOMPARE(ranks->rank(QStringLiteral("Task 2")), std::nullopt);
        // As long as the last title but made of x characters, like the filler. It could be found
        // if the ranks were reading reused memory.
        QCOMPARE(ranks->rank(QString(texts.last().size(), QChar(u'x'))), std::nullopt);
    }

    void gatheringAListGivenUpMovesItsRecords_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::newRow("held by no one else") << false;
        QTest::newRow("shared with another list") << true;
    }
    void gatheringAListGivenUpMovesItsRecords()
    {
        QFETCH(bool, shared);
        QList<VikunjaTask> tasks;
        for (int i = 0; i < 50; ++i)
            tasks.append(make(i, QStringLiteral("Task %1").arg(i)));
        std::vector<quint32> order(size_t(tasks.size()));
        std::iota(order.begin(), order.end(), quint32(0));
        std::mt19937 random(3);
        std::shuffle(order.begin(), order.end(), random);
        const QList<VikunjaTask> expected = TaskOrderKeys::gather(tasks, order);
        QList<VikunjaTask> given = tasks;
        // Copying a QList shares its buffer. detach() gives `given` a buffer of its own, whose
        // records may be moved out; in the shared row the buffer still belongs to `tasks` too, and
        // moving from it would empty that list.
        if (!shared)
            given.detach();
        const QList<VikunjaTask> gathered = TaskOrderKeys::gather(std::move(given), order);
        QCOMPARE(gathered, expected);
        // Each id equals its position in `tasks`, so the first id gathered is order[0] itself.
        QCOMPARE(gathered.at(0).id, qint64(order[0]));
        // The list it shared its records with is untouched.
        QCOMPARE(tasks.at(7).title, QStringLiteral("Task 7"));
    }

    void readsWireTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("known");
        QTest::newRow("dueDate") << "dueDate" << true;
        QTest::newRow("priority") << "priority" << true;
        QTest::newRow("title") << "title" << true;
        QTest::newRow("created") << "created" << true;
        QTest::newRow("updated") << "updated" << true;
        // Texts must match exactly: neither a different case nor a leading space is accepted, and
        // a known text comes back unchanged from rawValue().
        QTest::newRow("other case") << "DueDate" << false;
        QTest::newRow("padded") << " title" << false;
        QTest::newRow("empty") << "" << false;
    }
    void readsWireTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, known);
        const std::optional<TaskListSortOption> option = TaskListSortOption::fromRawValue(text);
        QCOMPARE(option.has_value(), known);
        if (option)
            QCOMPARE(option->rawValue(), text);
    }

    void optionsInOrder()
    {
        QStringList texts;
        for (TaskListSortOption option : TaskListSortOption::allCases())
            texts.append(option.rawValue());
        // Comparing whole lists fixes the sequence of the options as well as their spelling, so a
        // new or moved option has to be entered here too.
        QCOMPARE(texts, QStringList({"dueDate", "priority", "title", "created", "updated"}));
    }
};

QTEST_GUILESS_MAIN(TestTaskSort)
#include "tst_tasksort.moc"
