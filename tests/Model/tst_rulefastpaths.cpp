/*
 * Runs sorting and sectioning on whole lists and compares the results with slower reference
 * versions built from pairwise or single-task calls. The sort tests generate a list from a fixed
 * seed, tag each task with its position, sort it both ways and compare the tags. Sorting is tried
 * with a locale and with title ranks prepared beforehand, including ranks that lack some of the
 * titles. The section tests build due dates around a given moment in a given time zone and compare
 * the section found for each task.
 */
#include "CalendarTesting.h"

#include "Model/SessionOrderings.h"
#include "Model/TaskDates.h"
#include "Model/TaskSort.h"

#include <QtTest>

#include <random>

// The list rules sort and section through precomputed keys; these tests hold them to the plain rules, one task
// or one pair at a time, on generated lists full of ties, missing dates and daylight-saving days.
namespace {

using CalendarTesting::at;
using CalendarTesting::zone;

// A fixed locale keeps the title order independent of the settings of the machine running the
// tests.
const QLocale englishUS(QLocale::English, QLocale::UnitedStates);

// The same count and seed give the same list on every run of one build, so a failure can be
// repeated.
QList<VikunjaTask> generatedTasks(int count, quint32 seed)
{
    std::mt19937 random(seed);
    // Gives a number from 0 to n - 1, so n must be at least 1; with 0 the remainder would be a
    // division by zero.
    auto pick = [&](int n) { return int(random() % quint32(n)); };
    const QStringList words{"task", "Task", "TASK", u"Ｔａｓｋ"_qs, "item", u"ítem"_qs, "Plan", u"Ärger"_qs, ""};
    const Instant base = at("2024-03-31T00:30:00Z");
    QList<VikunjaTask> tasks;
    for (int i = 0; i < count; ++i) {
        VikunjaTask task;
        // About a quarter of the ids fall between -39 and 0, the others between 0 and 1999. A list
        // of 3000 tasks is therefore certain to repeat some.
        task.id = pick(4) == 0 ? -pick(40) : pick(2000); // repeated and negative ids
        // Two titles in three get a number from 0 to 29 after the word. The words differ by case,
        // width or accent, and the empty one gives titles that are blank or just a space and a
        // number.
        task.title = words[pick(words.size())] + (pick(3) ? QStringLiteral(" %1").arg(pick(30)) : QString());
        // The list holds both -1 and the largest 64-bit value, a pair whose difference overflows,
        // so priorities have to be compared and not subtracted.
        const qint64 priorities[] = {0, 1, 2, 3, 4, 5, 7, -1, std::numeric_limits<qint64>::max()};
        task.priority = priorities[pick(9)];
        // Few distinct instants, so keys tie often; some far out, some missing.
        auto instant = [&]() -> std::optional<Instant> {
            // One date in five is missing. Of the remaining ones, about one in fifty lies at an
            // end of the calendar.
            if (pick(5) == 0)
                return std::nullopt;
            if (pick(50) == 0)
                return pick(2) ? at("0001-01-01T00:00:00Z") : at("9999-12-31T23:59:59.999Z");
            // The factor runs from -20 to 19, which gives 40 instants three hours apart, from 60
            // hours before the base to 57 hours after it. The base lies half an hour before the
            // clocks go forward in central Europe.
            return base.addSecs(qint64(pick(40) - 20) * 3 * 3600);
        };
        task.dueDate = instant();
        task.created = instant();
        task.updated = instant();
        tasks.append(task);
    }
    return tasks;
}

// The session order, one pair at a time.
QList<VikunjaTask> referenceSessionOrder(QList<VikunjaTask> tasks)
{
    // The stable sort keeps tied tasks in input order. Since the tests compare positions, the fast
    // sort must leave ties in that order too.
    std::stable_sort(tasks.begin(), tasks.end(), [](const VikunjaTask& a, const VikunjaTask& b) {
        return SessionOrderings::precedes(a, b, englishUS);
    });
    return tasks;
}

// Returns true if a goes first, false if b does, and nothing if the dates do not decide. A date
// goes before a missing one: with only b dated the result is false, and with both missing or equal
// it is empty.
std::optional<bool> newestFirst(const std::optional<Instant>& a, const std::optional<Instant>& b)
{
    if (a.has_value() != b.has_value())
        return a.has_value();
    if (a && *a != *b)
        return *a > *b;
    return std::nullopt;
}

QList<VikunjaTask> referenceSort(QList<VikunjaTask> tasks, TaskListSortOption option)
{
    // For this option the expected result is the list as it came in, so the sort under test must
    // leave the order alone.
    if (option == TaskListSortOption::dueDate)
        return tasks;
    std::stable_sort(tasks.begin(), tasks.end(), [option](const VikunjaTask& a, const VikunjaTask& b) {
        std::optional<bool> decided;
        switch (option.value()) {
        case TaskListSortOption::priority:
            if (a.priority != b.priority)
                decided = a.priority > b.priority;
            break;
        case TaskListSortOption::title:
            // Titles can differ in spelling and still compare as 0; such pairs are left undecided
            // and go on to the session order.
            if (const int order = LocalizedCompare::compare(a.title, b.title, englishUS))
                decided = order < 0;
            break;
        case TaskListSortOption::created:
            decided = newestFirst(a.created, b.created);
            break;
        case TaskListSortOption::updated:
            decided = newestFirst(a.updated, b.updated);
            break;
        case TaskListSortOption::dueDate:
            break;
        }
        // The chosen field decides first and the session order breaks its ties. Two tasks of
        // priority 3 are thus ordered as in a session, while 5 goes before 3 whatever else they
        // hold.
        return decided ? *decided : SessionOrderings::precedes(a, b, englishUS);
    });
    return tasks;
}

// Tells tasks that share an id apart in a failure message and in comparisons of order.
QList<VikunjaTask> tagged(QList<VikunjaTask> tasks)
{
    // The position replaces the description, so tagging has to come before any sorting or
    // selecting.
    for (qsizetype i = 0; i < tasks.size(); ++i)
        tasks[i].description = QString::number(i);
    return tasks;
}

QStringList tags(const QList<VikunjaTask>& tasks)
{
    QStringList result;
    for (const VikunjaTask& task : tasks)
        result.append(task.description);
    return result;
}

} // namespace

// Test data columns carry their values through Qt's meta-type system, where this makes the option
// known. The macro belongs at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(TaskListSortOption)

class TestRuleFastPaths : public QObject
{
    Q_OBJECT

private slots:
    void sessionOrderMatchesThePairwiseRule()
    {
        const QList<VikunjaTask> tasks = tagged(generatedTasks(3000, 11));
        const QStringList expected = tags(referenceSessionOrder(tasks));
        // The two overloads must agree: one is given the locale, the other ranks built with that
        // locale from the same list.
        QCOMPARE(tags(SessionOrderings::sorted(tasks, englishUS)), expected);
        QCOMPARE(tags(SessionOrderings::sorted(tasks, TaskTitleRanks(tasks, englishUS))), expected);
    }

    void sortsMatchThePairwiseRule_data()
    {
        QTest::addColumn<TaskListSortOption>("option");
        // Rows come from the option list itself, so a new option is tested at once. It then needs
        // its own case in referenceSort, or the reference falls back to the session order.
        for (TaskListSortOption option : TaskListSortOption::allCases())
            QTest::newRow(qPrintable(option.rawValue())) << option;
    }
    void sortsMatchThePairwiseRule()
    {
        QFETCH(TaskListSortOption, option);
        const QList<VikunjaTask> all = tagged(generatedTasks(3000, 23));
        const TaskTitleRanks ranks(all, englishUS);
        // A selection of the tasks sorts with the ranks of the whole list.
        QList<VikunjaTask> selection;
        // Every third task gives 1000 of the 3000. They keep the tags of the full list, and their
        // ranks may have gaps, so only the order of ranks may matter.
        for (qsizetype i = 0; i < all.size(); i += 3)
            selection.append(all[i]);
        for (const QList<VikunjaTask>& tasks : {all, selection}) {
            const QStringList expected = tags(referenceSort(tasks, option));
            QCOMPARE(tags(TaskListSort::sorted(tasks, option, englishUS)), expected);
            QCOMPARE(tags(TaskListSort::sorted(tasks, option, ranks)), expected);
            // The dueDate reference is the unsorted input, which gives no order to hold the
            // pairwise rule against.
            if (option != TaskListSortOption::dueDate) {
                QList<VikunjaTask> pairwise = tasks;
                std::stable_sort(pairwise.begin(), pairwise.end(), [&](const VikunjaTask& a, const VikunjaTask& b) {
                    return TaskListSort::precedes(a, b, option, englishUS);
                });
                QCOMPARE(tags(pairwise), expected);
            }
        }
    }

    void staleTitleRanksChangeNothing()
    {
        const QList<VikunjaTask> tasks = tagged(generatedTasks(400, 5));
        const TaskTitleRanks empty;
        const TaskTitleRanks partial(generatedTasks(20, 6), englishUS);
        // Makes sure at least one title really has no rank; otherwise the partial case below would
        // prove nothing about missing ranks.
        QVERIFY(std::any_of(tasks.begin(), tasks.end(), [&](const VikunjaTask& t) { return !partial.rank(t.title); }));
        const QStringList expected = tags(referenceSort(tasks, TaskListSortOption::title));
        // Ranks built from an empty list know no title at all, yet the order must come out as if
        // they were complete.
        QCOMPARE(tags(TaskListSort::sorted(tasks, TaskListSortOption::title,
                                           TaskTitleRanks(QList<VikunjaTask>{}, englishUS))),
                 expected);
        QCOMPARE(tags(TaskListSort::sorted(tasks, TaskListSortOption::title, partial)), expected);
        QCOMPARE(tags(SessionOrderings::sorted(tasks, partial)), tags(referenceSessionOrder(tasks)));
        QCOMPARE(empty.size(), 0);
    }

    void titleRanksFollowTheLocalizedOrder()
    {
        QList<VikunjaTask> tasks;
        for (const QString& title :
             {u"Plan 10"_qs, u"plan 2"_qs, u"Plan 2"_qs, u"Plan 2"_qs, u"Äpfel"_qs, u"apfel"_qs}) {
            VikunjaTask task;
            task.title = title;
            tasks.append(task);
        }
        const TaskTitleRanks ranks(tasks, englishUS);
        // Six tasks but five titles, because "Plan 2" appears twice and takes one entry.
        QCOMPARE(ranks.size(), 5);
        for (const VikunjaTask& a : tasks) {
            for (const VikunjaTask& b : tasks) {
                const int expected = LocalizedCompare::compare(a.title, b.title, englishUS);
                // Signed 64-bit values let the difference go below zero. Ranks 1 and 3 give -2,
                // which the next line turns into -1; compare must therefore return exactly -1, 0
                // or 1 here.
                const qint64 got = qint64(*ranks.rank(a.title)) - qint64(*ranks.rank(b.title));
                QCOMPARE((got > 0) - (got < 0), expected);
            }
        }
        // A title that was not in the list gives an empty result and not a guessed position.
        QVERIFY(!ranks.rank(u"plan 3"_qs));
    }

    // Several moments sit right at a local day's edge. 18:29:59Z in Asia/Kolkata is 23:59:59, the
    // last second of the day, and 10:00Z in Pacific/Apia is the midnight that starts 29 December
    // 2011, the day before the one skipped there.
    void sectionsMatchTheSingleTaskRule_data()
    {
        QTest::addColumn<QString>("zoneID");
        QTest::addColumn<QString>("now");
        // Days on which the clocks change, the nights around them, and a day that was skipped entirely.
        const QList<std::pair<const char*, const char*>> cases{
            {"Europe/Berlin", "2024-03-31T01:30:00Z"},     {"Europe/Berlin", "2024-03-30T22:59:59Z"},
            {"Europe/Berlin", "2024-10-26T23:30:00Z"},     {"America/New_York", "2024-11-03T05:30:00Z"},
            {"America/New_York", "2024-03-09T12:00:00Z"},  {"America/Sao_Paulo", "2018-11-03T23:00:00Z"},
            {"America/Sao_Paulo", "2019-02-16T02:30:00Z"}, {"Australia/Lord_Howe", "2024-04-06T14:00:00Z"},
            {"America/Havana", "2024-11-03T04:30:00Z"},    {"Pacific/Apia", "2011-12-29T10:00:00Z"},
            {"Asia/Kolkata", "2024-06-05T18:29:59Z"},      {"UTC", "2024-02-29T23:59:59.999Z"},
        };
        for (const auto& [zoneID, now] : cases)
            QTest::addRow("%s %s", zoneID, now) << QString::fromLatin1(zoneID) << QString::fromLatin1(now);
    }
    void sectionsMatchTheSingleTaskRule()
    {
        QFETCH(QString, zoneID);
        QFETCH(QString, now);
        const Calendar calendar = zone(zoneID);
        const TaskDateBounds bounds(at(now.toLatin1().constData()), calendar);

        // Every quarter hour from three days before to nine days after, the moments around each day start and
        // each offset change, and dates far away.
        QList<VikunjaTask> tasks;
        auto add = [&](std::optional<Instant> due, std::optional<Instant> start = {}) {
            VikunjaTask task;
            task.dueDate = due;
            task.startDate = start;
            tasks.append(task);
        };
        // Runs from -4320 to 12960 minutes in steps of 15, which makes 1153 tasks.
        for (qint64 minutes = -3 * 24 * 60; minutes <= 9 * 24 * 60; minutes += 15)
            add(bounds.now.addSecs(minutes * 60));
        for (int day = -3; day <= 9; ++day) {
            const std::optional<Instant> start = calendar.startOfDayAdding(day, bounds.now);
            // Besides the moments next to the day start, the outer values lie one millisecond more
            // than an hour before it and one less than an hour after it, where a one-hour clock
            // change could shift the result.
            for (qint64 ms : {-3'600'001, -1, 0, 1, 3'599'999})
                add(start->addMSecs(ms));
        }
        const QTimeZone& timeZone = calendar.timeZone();
        // The window is a day wider on both sides than the due dates above. A zone without changes
        // in it, such as UTC, adds no tasks here.
        for (const QTimeZone::OffsetData& change : timeZone.transitions(bounds.now.addSecs(-4 * 86400).toDateTime(),
                                                                        bounds.now.addSecs(10 * 86400).toDateTime())) {
            for (qint64 ms : {-1, 0, 1})
                add(Instant::fromDateTime(change.atUtc).addMSecs(ms));
        }
        add(std::nullopt);
        // Start dates matter on both sides of now: this one begins a millisecond later although
        // the task was due an hour ago, and the next begins exactly now with no due date.
        add(bounds.now.addSecs(-3600), bounds.now.addMSecs(1));
        add(std::nullopt, bounds.now);
        add(at("0001-01-01T00:00:00Z"));
        add(at("9999-12-31T23:59:59.999Z"));

        const TaskDateSectioner sectioner(bounds, calendar);
        const QList<TaskDateSection> sections = sectioner.sections(tasks);
        // The sizes must match before the loop reads both lists by the same index.
        QCOMPARE(sections.size(), tasks.size());
        QSet<int> seen;
        for (qsizetype i = 0; i < tasks.size(); ++i) {
            const TaskDateSection expected(tasks[i], bounds, calendar);
            seen.insert(int(expected));
            // A plain comparison with QFAIL lets the message give the due date and both section
            // titles.
            if (sections[i] != expected) {
                const QByteArray due =
                    tasks[i].dueDate ? JSONCoding::formatInstant(*tasks[i].dueDate).toUtf8() : QByteArray("none");
                QFAIL(qPrintable(QStringLiteral("due %1: %2 instead of %3")
                                     .arg(QString::fromUtf8(due), sections[i].title(), expected.title())));
            }
        }
        // Requires that the inputs of each row reach every section, so no section goes unchecked.
        // A new section needs a task above that falls into it.
        QCOMPARE(seen.size(), TaskDateSection::allCases().size());
    }

    void sectionsAtTheEndsOfTheCalendar()
    {
        const Calendar calendar = zone("America/New_York");
        for (const char* now : {"0001-01-02T12:00:00Z", "9999-12-30T12:00:00Z"}) {
            const TaskDateBounds bounds(at(now), calendar);
            const TaskDateSectioner sectioner(bounds, calendar);
            // Both moments are 36 hours from an end of the years 1 to 9999, so 72 hours either way
            // carries some due dates beyond that range. Steps of five hours hit varying times of
            // day.
            for (qint64 hours = -72; hours <= 72; hours += 5) {
                VikunjaTask task;
                task.dueDate = bounds.now.addSecs(hours * 3600);
                QCOMPARE(int(sectioner.section(task)), int(TaskDateSection(task, bounds, calendar)));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestRuleFastPaths)
#include "tst_rulefastpaths.moc"
