/*
 * Checks what BodyState::derive makes of a task at a given moment: its pulse, whether it is
 * settled or shielded, its progress and its label ticks. The tests build a bare task, set the
 * fields under test and read the derived state. The moment is passed in as a fixed value instead
 * of being read from the clock, so limits can be tested to the millisecond.
 */
#include "Constellation/BodyState.h"

#include <QtTest>

namespace {

const Instant now = Instant::fromSecs(1717400000);

// By default an open task without a due date, so each test states only what it is about. The same
// helper supplies the related tasks.
VikunjaTask task(bool done = false, std::optional<Instant> due = std::nullopt)
{
    VikunjaTask t;
    t.id = 1;
    t.done = done;
    t.dueDate = due;
    return t;
}

VikunjaLabel label(const QString& hex)
{
    return VikunjaLabel{1, QStringLiteral("tag"), hex};
}

} // namespace

class TestBodyState : public QObject
{
    Q_OBJECT

private slots:
    void pulsesByElapsedTime_data()
    {
        QTest::addColumn<qint64>("dueInMSecs");
        QTest::addColumn<TaskPulse>("pulse");
        const qint64 hour = 3600 * 1000;
        QTest::newRow("a second ago") << qint64(-1000) << TaskPulse::overdue;
        QTest::newRow("a millisecond ago") << qint64(-1) << TaskPulse::overdue;
        // The lower limit belongs to dueSoon: a task due at this very moment is not yet overdue,
        // one due a millisecond earlier is.
        QTest::newRow("exactly now") << qint64(0) << TaskPulse::dueSoon;
        QTest::newRow("in 47 hours") << 47 * hour << TaskPulse::dueSoon;
        // The upper limit is inclusive and counts elapsed time, not calendar days: 172,800,000 ms
        // is still dueSoon, one millisecond more is none.
        QTest::newRow("exactly two days") << 48 * hour << TaskPulse::dueSoon;
        QTest::newRow("two days and a millisecond") << 48 * hour + 1 << TaskPulse::none;
        QTest::newRow("in 49 hours") << 49 * hour << TaskPulse::none;
    }
    void pulsesByElapsedTime()
    {
        QFETCH(qint64, dueInMSecs);
        QFETCH(TaskPulse, pulse);
        QCOMPARE(BodyState::derive(task(false, now.addMSecs(dueInMSecs)), now, 2).pulse, pulse);
    }

    void withoutDueDateNoPulse() { QCOMPARE(BodyState::derive(task(), now, 2).pulse, TaskPulse::none); }

    // The task is a day late and has a blocker, which on an open task would give overdue and
    // shielded. Being done overrides both, while priority, progress and ticks come through.
    void doneTaskIsSettledButKeepsItsMarks()
    {
        VikunjaTask t = task(true, now.addSecs(-86400));
        t.relatedTasks[QStringLiteral("blocked")] = {task()};
        t.priority = 4;
        t.percentDone = 0.5;
        t.labels = {label("#ABC")};
        const BodyState state = BodyState::derive(t, now, 2);
        QVERIFY(state.settled);
        QVERIFY(!state.shielded);
        QCOMPARE(state.pulse, TaskPulse::none);
        QCOMPARE(state.priority, 4);
        QVERIFY(state.progress == 0.5);
        // The short form doubles each digit and is lower-cased: #ABC becomes #aabbcc.
        QCOMPARE(state.labelTicks, (QList<std::optional<QString>>{QStringLiteral("#aabbcc")}));
    }

    // The key alone is not enough, since an empty "blocked" list shields nothing, and "blocking"
    // is the opposite direction. Only an entry under "blocked" counts.
    void shieldedOnlyByABlockingTask()
    {
        VikunjaTask t = task();
        t.relatedTasks[QStringLiteral("blocked")] = {};
        QVERIFY(!BodyState::derive(t, now, 2).shielded);
        t.relatedTasks[QStringLiteral("blocking")] = {task()};
        QVERIFY(!BodyState::derive(t, now, 2).shielded);
        t.relatedTasks[QStringLiteral("blocked")] = {task()};
        QVERIFY(BodyState::derive(t, now, 2).shielded);
    }

    void clampsProgress_data()
    {
        QTest::addColumn<double>("percentDone");
        QTest::addColumn<double>("progress");
        QTest::newRow("negative") << -0.5 << 0.0;
        QTest::newRow("zero") << 0.0 << 0.0;
        QTest::newRow("within") << 0.4 << 0.4;
        QTest::newRow("one") << 1.0 << 1.0;
        QTest::newRow("above") << 1.5 << 1.0;
    }
    void clampsProgress()
    {
        QFETCH(double, percentDone);
        QFETCH(double, progress);
        VikunjaTask t = task();
        t.percentDone = percentDone;
        // Compared exactly, because clamping returns either the input or one of the limits and has
        // no reason to round.
        QVERIFY(BodyState::derive(t, now, 2).progress == progress);
    }

    void ticksTheFirstThreeLabels()
    {
        VikunjaTask t = task();
        // The first three labels are taken before their colours are read. Unreadable ones keep
        // their place as nullopt, so FFF in fourth place does not move up.
        t.labels = {label("0A7FFF"), label(""), label("#"), label("FFF"), label("red")};
        QCOMPARE(BodyState::derive(t, now, 2).labelTicks,
                 (QList<std::optional<QString>>{QStringLiteral("#0a7fff"), std::nullopt, std::nullopt}));
        // A missing # is added and the short form widened, while a colour name such as red passes
        // through unchanged.
        t.labels = {label("FFF"), label("red"), label("#0a7fff")};
        QCOMPARE(BodyState::derive(t, now, 2).labelTicks,
                 (QList<std::optional<QString>>{QStringLiteral("#ffffff"), QStringLiteral("red"),
                                                QStringLiteral("#0a7fff")}));
        QCOMPARE(TaskPulseWire::rawValue(TaskPulse::dueSoon), QStringLiteral("dueSoon"));
    }
};

QTEST_GUILESS_MAIN(TestBodyState)
#include "tst_bodystate.moc"
