/*
 * Checks how completed tasks are split into Today, Yesterday, This Week and Earlier.
 * CompletedTaskDateBounds turns the current instant and a calendar into three day starts,
 * CompletedTaskSection places one task against them, and CompletedTaskGrouping::sections applies
 * that to a list. The tests follow the same path: first the bounds in zones with clock changes,
 * then single instants around each bound, then whole lists. Grouping does not sort, so a caller
 * that wants ordered sections has to sort first, as the last test does.
 */
#include "Model/CompletedTaskOrdering.h"
#include "Model/CompletedTaskSections.h"

#include "CalendarTesting.h"

#include <QtTest>

#include <algorithm>

using namespace CalendarTesting;

namespace {

VikunjaTask doneTask(qint64 id, std::optional<Instant> doneAt)
{
    VikunjaTask task;
    task.id = id;
    task.done = true;
    task.doneAt = doneAt;
    return task;
}

// Adds elapsed time, not calendar time: across a clock change, 24 hours later is a different hour
// on the wall clock.
Instant plus(Instant instant, qint64 msecs)
{
    return Instant::fromMSecs(instant.msecs() + msecs);
}

// "Today: 3 1 | Earlier: 2" for the groups' sections and ids.
QString describe(const QList<CompletedTaskSectionGroup>& groups)
{
    QStringList out;
    for (const CompletedTaskSectionGroup& group : groups) {
        QStringList ids;
        for (const VikunjaTask& task : group.tasks)
            ids.append(QString::number(task.id));
        // A group without tasks would appear as a bare title, so an empty section that should have
        // been left out fails the comparison.
        out.append(group.section.title() + QStringLiteral(": ") + ids.join(QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(" | "));
}

} // namespace

class TestCompletedTaskSections : public QObject
{
    Q_OBJECT

private slots:
    void boundsAreCalendarDaySteps_data()
    {
        QTest::addColumn<QString>("zoneID");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("today");
        QTest::addColumn<QString>("yesterday");
        QTest::addColumn<QString>("week");
        // The week bound lies seven calendar days before today and is not tied to a weekday: 10
        // March gives 3 March.
        QTest::newRow("plain day") << "Europe/Berlin"
                                   << "2027-03-10 15:00"
                                   << "2027-03-10 00:00"
                                   << "2027-03-09 00:00"
                                   << "2027-03-03 00:00";
        // Clocks went forward on 28 March 2027 in Berlin: that day has 23 hours.
        QTest::newRow("the day after spring forward") << "Europe/Berlin"
                                                      << "2027-03-29 10:00"
                                                      << "2027-03-29 00:00"
                                                      << "2027-03-28 00:00"
                                                      << "2027-03-22 00:00";
        // And back on 31 October: 25 hours.
        QTest::newRow("the day after fall back") << "Europe/Berlin"
                                                 << "2027-11-01 01:00"
                                                 << "2027-11-01 00:00"
                                                 << "2027-10-31 00:00"
                                                 << "2027-10-25 00:00";
        // São Paulo once skipped midnight: the day began at 01:00.
        QTest::newRow("a day that starts at one") << "America/Sao_Paulo"
                                                  << "2018-11-05 12:00"
                                                  << "2018-11-05 00:00"
                                                  << "2018-11-04 01:00"
                                                  << "2018-10-29 00:00";
    }

    void boundsAreCalendarDaySteps()
    {
        QFETCH(QString, zoneID);
        QFETCH(QString, now);
        QFETCH(QString, today);
        QFETCH(QString, yesterday);
        QFETCH(QString, week);
        const Calendar calendar = zone(zoneID);
        // Subtracting fixed 24-hour spans would miss these bounds. From midnight on 29 March in
        // Berlin it would give 23:00 on 27 March, and from midnight on 1 November it would give
        // 01:00 on 31 October.
        const CompletedTaskDateBounds bounds(local(calendar, now), calendar);
        QCOMPARE(localText(calendar, bounds.startOfToday), today);
        QCOMPARE(localText(calendar, bounds.startOfYesterday), yesterday);
        QCOMPARE(localText(calendar, bounds.startOfWeek), week);
    }

    void eachBoundaryBelongsToTheNewerSection()
    {
        const Calendar calendar = zone(QStringLiteral("Europe/Berlin"));
        const Instant now = local(calendar, QStringLiteral("2027-03-29 10:00"));
        const CompletedTaskDateBounds bounds(now, calendar);
        // Wraps a completion time in a throwaway task and returns the plain enum value, which can
        // be compared with the enumerators below.
        const auto sectionOf = [&](std::optional<Instant> doneAt) {
            return CompletedTaskSection(doneTask(1, doneAt), bounds).value();
        };
        QCOMPARE(sectionOf(bounds.startOfToday), CompletedTaskSection::today);
        // One millisecond is the smallest step an Instant is moved by here, so each pair of checks
        // pins the bound exactly: the bound itself falls in the newer section, the instant before
        // it in the next older one.
        QCOMPARE(sectionOf(plus(bounds.startOfToday, -1)), CompletedTaskSection::yesterday);
        QCOMPARE(sectionOf(bounds.startOfYesterday), CompletedTaskSection::yesterday);
        QCOMPARE(sectionOf(plus(bounds.startOfYesterday, -1)), CompletedTaskSection::thisWeek);
        QCOMPARE(sectionOf(bounds.startOfWeek), CompletedTaskSection::thisWeek);
        QCOMPARE(sectionOf(plus(bounds.startOfWeek, -1)), CompletedTaskSection::earlier);
        // A completion time 24 hours in the future, as a wrong clock could produce, still counts
        // as today.
        QCOMPARE(sectionOf(plus(now, 86'400'000)), CompletedTaskSection::today);
        QCOMPARE(sectionOf(std::nullopt), CompletedTaskSection::earlier);
        // The 23-hour day: 24 hours before today's start is already the day before yesterday.
        QCOMPARE(sectionOf(plus(bounds.startOfToday, -24 * 3'600'000)), CompletedTaskSection::thisWeek);
    }

    void groupingKeepsInputOrderAndLeavesOutEmptySections_data()
    {
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<QString>("groups");
        // Days back from today per task id 1, 2, ...; -1 for no completion date.
        QTest::newRow("empty") << QList<int>{} << "";
        QTest::newRow("undated only") << QList<int>{-1, -1} << "Earlier: 1 2";
        // Thirty days back and no date at all end in the same section, in input order.
        QTest::newRow("today then earlier") << QList<int>{0, 30, -1} << "Today: 1 | Earlier: 2 3";
        QTest::newRow("yesterday alone") << QList<int>{1} << "Yesterday: 1";
        // Three days back is inside the seven-day span and ten days back is outside it.
        QTest::newRow("every section") << QList<int>{0, 1, 3, 10, -1}
                                       << "Today: 1 | Yesterday: 2 | This Week: 3 | Earlier: 4 5";
        // Tasks 2 and 4 have 0 days and go to Today; 1 and 3 keep their order although task 3 is
        // older than task 1.
        QTest::newRow("unsorted input stays unsorted") << QList<int>{10, 0, 20, 0} << "Today: 2 4 | Earlier: 1 3";
    }

    void groupingKeepsInputOrderAndLeavesOutEmptySections()
    {
        QFETCH(QList<int>, days);
        QFETCH(QString, groups);
        const Calendar calendar = zone(QStringLiteral("America/New_York"));
        const Instant now = local(calendar, QStringLiteral("2027-03-10 15:00"));
        const CompletedTaskDateBounds bounds(now, calendar);
        QList<VikunjaTask> tasks;
        // Ids count from 1 while the list index counts from 0, so the first entry becomes task 1.
        for (int i = 0; i < days.size(); ++i) {
            std::optional<Instant> doneAt;
            // Dated tasks are done one hour after the start of their day, clear of the bounds: 1
            // day back from 10 March is 01:00 on 9 March.
            if (days[i] >= 0)
                doneAt = plus(*calendar.startOfDayAdding(-days[i], now), 3'600'000);
            tasks.append(doneTask(i + 1, doneAt));
        }
        QCOMPARE(describe(CompletedTaskGrouping::sections(tasks, bounds)), groups);
    }

    // Sorted by the one completed order, the earlier section lists old dated tasks first, then the undated ones.
    void sortedInputPutsUndatedLast()
    {
        const Calendar calendar = zone(QStringLiteral("America/New_York"));
        const Instant now = local(calendar, QStringLiteral("2027-03-10 15:00"));
        // Dated and undated tasks alternate on purpose. Without the sort, grouping would keep this
        // order and give "Earlier: 4 9 7".
        QList<VikunjaTask> tasks{
            doneTask(4, std::nullopt), doneTask(9, local(calendar, QStringLiteral("2027-01-02 10:00"))),
            doneTask(7, std::nullopt), doneTask(2, local(calendar, QStringLiteral("2027-03-10 09:00")))};
        // The sort yields 2, 9, 7, 4: newest first, then the undated tasks by descending id.
        std::sort(tasks.begin(), tasks.end(), CompletedTaskOrdering::precedes);
        QCOMPARE(describe(CompletedTaskGrouping::sections(tasks, CompletedTaskDateBounds(now, calendar))),
                 QStringLiteral("Today: 2 | Earlier: 9 7 4"));
    }
};

QTEST_GUILESS_MAIN(TestCompletedTaskSections)
#include "tst_completedtasksections.moc"
