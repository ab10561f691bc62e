/*
 * Checks how ConstellationSummary::computed condenses a list of tasks into counts, a done ratio
 * and a flag, for a given instant and time zone. Most of the weight is on the due-date window: an
 * open task is overdue before now, and due soon from now until the start of the day after tomorrow
 * in the given zone. The helpers turn text into instants, zones and tasks, and end the run on bad
 * text, so that a typo in a row cannot pass for a result. Further tests cover the ratio, the flag
 * and an instant so late that the window has no end.
 */
#include "Constellation/ConstellationSummary.h"

#include <QtTest>

#include <limits>

namespace {

// Ends the whole run through qFatal when the text does not parse, so callers get a real instant
// and need no check of their own.
Instant at(const QString& text)
{
    const std::optional<Instant> instant = JSONCoding::parseInstant(text.toStdString());
    if (!instant)
        qFatal("bad instant in test: %s", qPrintable(text));
    return *instant;
}

// Zone rules come from the machine's time zone data. An id missing there would give an invalid
// zone and misleading day limits, so the run stops and names the id.
QTimeZone zone(const QString& id)
{
    const QTimeZone timeZone(id.toUtf8());
    if (!timeZone.isValid())
        qFatal("time zone missing on this machine: %s", qPrintable(id));
    return timeZone;
}

// Without a due argument the task has no due date at all, which is different from one that is far
// away.
VikunjaTask task(qint64 id, bool done, std::optional<Instant> due = std::nullopt)
{
    VikunjaTask t;
    t.id = id;
    t.done = done;
    t.dueDate = due;
    return t;
}

} // namespace

class TestConstellationSummary : public QObject
{
    Q_OBJECT

private slots:
    // One task at a time against the overdue and due-soon window.
    void classifiesDueDates_data()
    {
        QTest::addColumn<QString>("zoneID");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("due");
        QTest::addColumn<bool>("done");
        QTest::addColumn<int>("overdue");
        QTest::addColumn<int>("dueSoon");

        // Monday 2024-06-03, 10:00 in Berlin.
        const QString monday = QStringLiteral("2024-06-03T10:00:00+02:00");
        const QString berlin = QStringLiteral("Europe/Berlin");
        // From Monday 10:00 the due-soon window runs up to, but not including, Wednesday
        // 2024-06-05 00:00 +02:00. The rows probe both ends to the millisecond: 09:59:59.999 is
        // overdue, 10:00 sharp is due soon, and Wednesday 00:00 is neither.
        QTest::newRow("due earlier today") << berlin << monday << "2024-06-03T09:00:00+02:00" << false << 1 << 0;
        QTest::newRow("due a millisecond ago")
            << berlin << monday << "2024-06-03T09:59:59.999+02:00" << false << 1 << 0;
        QTest::newRow("due exactly now") << berlin << monday << "2024-06-03T10:00:00+02:00" << false << 0 << 1;
        QTest::newRow("due late tomorrow") << berlin << monday << "2024-06-04T23:59:00+02:00" << false << 0 << 1;
        QTest::newRow("due at the last instant of tomorrow")
            << berlin << monday << "2024-06-04T23:59:59.999+02:00" << false << 0 << 1;
        QTest::newRow("due the day after tomorrow")
            << berlin << monday << "2024-06-05T00:00:00+02:00" << false << 0 << 0;
        QTest::newRow("due last year") << berlin << monday << "2023-06-03T10:00:00+02:00" << false << 1 << 0;
        // A done task counts as neither overdue nor due soon, whatever its date.
        QTest::newRow("done and overdue") << berlin << monday << "2024-06-03T09:00:00+02:00" << true << 0 << 0;
        QTest::newRow("done and due soon") << berlin << monday << "2024-06-04T09:00:00+02:00" << true << 0 << 0;

        // The window follows the given zone's days: the same due instant, at 10:00 UTC on Monday.
        const QString utcMonday = QStringLiteral("2024-06-03T10:00:00Z");
        const QString due = QStringLiteral("2024-06-04T23:30:00Z");
        // In UTC the due instant is Tuesday 23:30, inside the window. In Tokyo it is already
        // Wednesday 08:30, past the end. In Los Angeles it is Tuesday 16:30, inside again.
        QTest::newRow("zone: UTC, due soon") << "UTC" << utcMonday << due << false << 0 << 1;
        QTest::newRow("zone: Tokyo, past tomorrow") << "Asia/Tokyo" << utcMonday << due << false << 0 << 0;
        QTest::newRow("zone: Los Angeles, due soon") << "America/Los_Angeles" << utcMonday << due << false << 0 << 1;

        // Two calendar days, not 48 hours: clocks go forward on Sunday 2024-03-31 in Berlin, so the window from
        // Saturday ends at Monday 00:00 +02:00, one hour short of 48 hours after Saturday's start.
        const QString saturdayBeforeSpring = QStringLiteral("2024-03-30T10:00:00+01:00");
        QTest::newRow("spring forward: last instant of Sunday")
            << berlin << saturdayBeforeSpring << "2024-03-31T23:59:59.999+02:00" << false << 0 << 1;
        // Adding 48 hours to Saturday 00:00 +01:00 would give Monday 01:00 +02:00 and wrongly take
        // in this task at 00:30.
        QTest::newRow("spring forward: Monday, within 48 hours")
            << berlin << saturdayBeforeSpring << "2024-04-01T00:30:00+02:00" << false << 0 << 0;
        // Clocks go back on Sunday 2024-10-27: the window is an hour longer than 48 hours.
        const QString saturdayBeforeAutumn = QStringLiteral("2024-10-26T10:00:00+02:00");
        // Adding 48 hours to Saturday 00:00 +02:00 would stop at Sunday 23:00 +01:00 and miss this
        // task at 23:30.
        QTest::newRow("fall back: late Sunday, beyond 48 hours")
            << berlin << saturdayBeforeAutumn << "2024-10-27T23:30:00+01:00" << false << 0 << 1;
        QTest::newRow("fall back: Monday")
            << berlin << saturdayBeforeAutumn << "2024-10-28T00:00:00+01:00" << false << 0 << 0;
        // Today began at 01:00 (midnight skipped); the window still ends at midnight two days later.
        const QString skippedMidnight = QStringLiteral("2018-11-04T10:00:00-02:00");
        const QString saoPaulo = QStringLiteral("America/Sao_Paulo");
        QTest::newRow("midnight skipped today: late tomorrow")
            << saoPaulo << skippedMidnight << "2018-11-05T23:59:00-02:00" << false << 0 << 1;
        // Counting 48 hours from 01:00, the first moment of that day, would end at 01:00 on 6
        // November and take in this task at 00:30.
        QTest::newRow("midnight skipped today: early the day after tomorrow")
            << saoPaulo << skippedMidnight << "2018-11-06T00:30:00-02:00" << false << 0 << 0;
    }
    void classifiesDueDates()
    {
        QFETCH(QString, zoneID);
        QFETCH(QString, now);
        QFETCH(QString, due);
        QFETCH(bool, done);
        QFETCH(int, overdue);
        QFETCH(int, dueSoon);
        const ConstellationSummary summary =
            ConstellationSummary::computed({task(1, done, at(due))}, at(now), zone(zoneID), true);
        QCOMPARE(summary.overdue, overdue);
        QCOMPARE(summary.dueSoon, dueSoon);
        // The total includes done tasks, so active and done together make up the total.
        QCOMPARE(summary.total, 1);
        QCOMPARE(summary.active, done ? 0 : 1);
        QCOMPARE(summary.done, done ? 1 : 0);
    }

    void countsAMixedProject()
    {
        const Instant now = at(QStringLiteral("2024-06-03T10:00:00+02:00"));
        const QList<VikunjaTask> tasks{
            task(1, false, at(QStringLiteral("2024-06-01T12:00:00+02:00"))), // overdue
            task(2, false, at(QStringLiteral("2024-06-04T12:00:00+02:00"))), // due soon
            task(3, false, at(QStringLiteral("2024-06-10T12:00:00+02:00"))), // later
            task(4, false),                                                  // no due date
            task(5, true, at(QStringLiteral("2024-06-01T12:00:00+02:00"))),  // done, was overdue
            task(6, true),
        };
        // The values are total, active, done, ratio, overdue, due soon and the flag. Tasks 1 to 4
        // are active, 5 and 6 done. Only task 1 is overdue and only task 2 is due soon, since the
        // window ends on 5 June at 00:00.
        const ConstellationSummary expected{6, 4, 2, 2.0 / 6.0, 1, 1, false};
        QCOMPARE(ConstellationSummary::computed(tasks, now, zone(QStringLiteral("Europe/Berlin")), false), expected);
    }

    void computesTheDoneRatio_data()
    {
        QTest::addColumn<int>("open");
        QTest::addColumn<int>("finished");
        QTest::addColumn<double>("ratio");
        // With no tasks the plain quotient would be 0 / 0, a NaN; the ratio has to be 0 instead.
        QTest::newRow("no tasks") << 0 << 0 << 0.0;
        QTest::newRow("one of three") << 2 << 1 << 0.3333333333333333;
        QTest::newRow("all done") << 0 << 4 << 1.0;
        QTest::newRow("none done") << 5 << 0 << 0.0;
    }
    void computesTheDoneRatio()
    {
        QFETCH(int, open);
        QFETCH(int, finished);
        QFETCH(double, ratio);
        QList<VikunjaTask> tasks;
        // The open tasks come first: with 2 open and 1 finished, ids 1 and 2 are open and id 3 is
        // done.
        for (int i = 0; i < open + finished; ++i)
            tasks.append(task(i + 1, i >= open));
        const ConstellationSummary summary =
            ConstellationSummary::computed(tasks, at(QStringLiteral("2024-06-03T10:00:00Z")), QTimeZone::utc(), true);
        QCOMPARE(summary.total, open + finished);
        QCOMPARE(summary.active, open);
        QCOMPARE(summary.done, finished);
        // Exact, not fuzzy: the ratio is the plain quotient.
        QVERIFY2(summary.doneRatio == ratio, qPrintable(QString::number(summary.doneRatio, 'g', 17)));
    }

    void passesTheFlagThrough()
    {
        const Instant now = at(QStringLiteral("2024-06-03T10:00:00Z"));
        // The extra parentheses around the expected value keep the commas inside its braces from
        // splitting the macro's arguments.
        QCOMPARE(ConstellationSummary::computed({}, now, QTimeZone::utc(), true),
                 (ConstellationSummary{0, 0, 0, 0.0, 0, 0, true}));
        QCOMPARE(ConstellationSummary::computed({}, now, QTimeZone::utc(), false),
                 (ConstellationSummary{0, 0, 0, 0.0, 0, 0, false}));
    }

    // Where no day after tomorrow can be formed, nothing is due soon; overdue still counts.
    void hasNoWindowBeyondTheCalendar()
    {
        // Only 1000 ms are left before the largest qint64, far less than the way to the day after
        // tomorrow, yet enough for the addMSecs(1) below not to overflow.
        const Instant now = Instant::fromMSecs(std::numeric_limits<qint64>::max() - 1000);
        const QList<VikunjaTask> tasks{task(1, false, now.addMSecs(-1)), task(2, false, now),
                                       task(3, false, now.addMSecs(1))};
        // Task 1, a millisecond before now, is overdue. Tasks 2 and 3, at now and just after it,
        // would be due soon on an ordinary day but have no window to fall into here.
        const ConstellationSummary summary = ConstellationSummary::computed(tasks, now, QTimeZone::utc(), true);
        QCOMPARE(summary.overdue, 1);
        QCOMPARE(summary.dueSoon, 0);
    }
};

QTEST_GUILESS_MAIN(TestConstellationSummary)
#include "tst_constellationsummary.moc"
