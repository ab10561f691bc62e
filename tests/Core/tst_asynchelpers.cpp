/*
 * Checks two ways of running coroutines together: boundedFanOut, which runs numbered children with
 * a limit on how many are under way at once, and SharedOutcome, which lets several waiters share
 * one piece of work. The children sleep on Qt timers and record their course in a shared Stats,
 * which the tests compare with the delays they chose. runToEnd hands back a finished outcome,
 * while watch leaves the work under way so that a test can look at it in between. One more test
 * drives a Waiter directly to see which thread a coroutine resumes on.
 */
#include "Core/AsyncHelpers.h"

#include "TaskOutcome.h"

#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// Shared by the children of one fan-out and the test that reads it. Plain fields suffice because
// they all run on one thread. A started child is counted in either running or ended, and cancelled
// is a part of ended.
struct Stats
{
    int running = 0;
    int peak = 0;
    int ended = 0;
    int cancelled = 0;
    QList<qsizetype> started;
};

// Sleeps on the event loop; a stopped token ends the sleep at once with the cancellation error.
QCoro::Task<void> sleepFor(int ms, CancellationToken token)
{
    auto waiter = std::make_shared<AsyncDetail::Waiter>();
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [waiter] { waiter->resume(); });
    timer.start(ms);
    {
        // The callback object lives only as long as the suspension: the braces destroy it before
        // cancelled is read.
        const CancellationCallback onCancel = AsyncDetail::cancelWaiterOn(token, waiter);
        co_await AsyncDetail::SuspendInto{waiter.get()};
    }
    // The timer and the cancellation both resume the same waiter, so this flag is what tells the
    // two apart.
    if (waiter->cancelled)
        throw CancellationError();
}

// Child `index` sleeps `delays[index]` ms and yields index * 10, or fails when `failing` names it.
QCoro::Task<int> child(qsizetype index, QList<int> delays, qsizetype failing, CancellationToken token,
                       std::shared_ptr<Stats> stats)
{
    // The parameters are copies kept in the coroutine frame, since references could dangle after
    // the first suspension. The index is noted before the first co_await, so started shows the
    // order of starts, not of completions.
    stats->started.append(index);
    // The child counts itself in before the comparison, so one running alone gives a peak of 1.
    stats->peak = std::max(stats->peak, ++stats->running);
    try {
        co_await sleepFor(delays.value(index, 0), token);
    } catch (const CancellationError&) {
        // A cancelled child has to leave running too, or the checks for 0 after a failure could
        // not hold. Rethrowing lets the fan-out see how the child ended.
        --stats->running;
        ++stats->ended;
        ++stats->cancelled;
        throw;
    }
    --stats->running;
    ++stats->ended;
    // The failing child is already counted as ended, but not as cancelled. A failing value of -1
    // matches no index, so no child fails.
    if (index == failing)
        throw std::runtime_error("child " + std::to_string(index) + " failed");
    co_return int(index * 10);
}

QCoro::Task<int> answerAfter(int ms, int value, std::shared_ptr<int> runs)
{
    // Counts how often the work starts, so that the tests can tell one shared run from one run per
    // waiter.
    ++*runs;
    co_await sleepFor(ms, {});
    co_return value;
}

QCoro::Task<int> failAfter(int ms)
{
    co_await sleepFor(ms, {});
    throw std::runtime_error("work failed");
}

// Atomic because the worker thread writes the pointer while the main thread polls it.
struct ThreadRecord
{
    std::atomic<QThread*> resumedOn{nullptr};
};

// The shared pointer in the frame keeps the waiter alive during the suspension, as SuspendInto is
// given only a raw pointer.
QCoro::Task<void> suspendThenRecord(std::shared_ptr<AsyncDetail::Waiter> waiter, std::shared_ptr<ThreadRecord> record)
{
    co_await AsyncDetail::SuspendInto{waiter.get()};
    record->resumedOn = QThread::currentThread();
}

} // namespace

class TestAsyncHelpers : public QObject
{
    Q_OBJECT

private slots:
    void fanOutKeepsIndexOrderAndTheBound_data();
    void fanOutKeepsIndexOrderAndTheBound();
    void fanOutRefillsOneForOne();
    void firstFailureCancelsTheRestAndWaitsForThem();
    void callerCancellationReachesTheChildren();
    void childThatThrowsAtOnceCountsAsAFailure();

    void sharedOutcomeReachesEveryWaiter();
    void sharedOutcomeCarriesTheError();
    void waiterThatGivesUpLeavesTheOthers();
    void resumesOnTheThreadThatSuspended();
};

void TestAsyncHelpers::fanOutKeepsIndexOrderAndTheBound_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("bound");
    QTest::addColumn<QList<int>>("delays");
    // The smaller of count and bound, with a bound below 1 taken as 1: five children under a bound
    // of 3 peak at 3, three under a bound of 0 peak at 1.
    QTest::addColumn<int>("expectedPeak");

    QTest::newRow("nothing to do") << 0 << 3 << QList<int>{} << 0;
    QTest::newRow("fewer than the bound") << 2 << 6 << QList<int>{30, 10} << 2;
    // Child 2 ends after 30 ms, before child 1 at 40 and child 0 at 50, so results gathered in
    // order of completion would not match.
    QTest::newRow("reverse completion") << 5 << 3 << QList<int>{50, 40, 30, 20, 10} << 3;
    QTest::newRow("bound of one runs in sequence") << 4 << 1 << QList<int>{10, 0, 20, 5} << 1;
    QTest::newRow("bound below one acts as one") << 3 << 0 << QList<int>{5, 5, 5} << 1;
}

void TestAsyncHelpers::fanOutKeepsIndexOrderAndTheBound()
{
    QFETCH(int, count);
    QFETCH(int, bound);
    QFETCH(QList<int>, delays);
    QFETCH(int, expectedPeak);

    auto stats = std::make_shared<Stats>();
    auto makeChild = [stats, delays](qsizetype index, CancellationToken token) {
        return child(index, delays, -1, std::move(token), stats);
    };
    const auto outcome = runToEnd(AsyncHelpers::boundedFanOut(count, bound, {}, std::move(makeChild)));
    QVERIFY(outcome.value);
    QList<int> expected;
    for (int i = 0; i < count; ++i)
        expected.append(i * 10);
    QCOMPARE(*outcome.value, expected);
    QCOMPARE(stats->peak, expectedPeak);
    QCOMPARE(stats->ended, count);
    QList<qsizetype> ascending;
    for (int i = 0; i < count; ++i)
        ascending.append(i);
    QCOMPARE(stats->started, ascending);
}

void TestAsyncHelpers::fanOutRefillsOneForOne()
{
    // Child 1 ends first; only then may child 3 start, and it must start before any other ends.
    auto stats = std::make_shared<Stats>();
    const QList<int> delays{400, 20, 400, 400};
    auto makeChild = [stats, delays](qsizetype index, CancellationToken token) {
        return child(index, delays, -1, std::move(token), stats);
    };
    const auto outcome = watch(AsyncHelpers::boundedFanOut(4, 3, {}, std::move(makeChild)));
    QCOMPARE(stats->started, (QList<qsizetype>{0, 1, 2}));
    QTRY_COMPARE(stats->ended, 1);
    QTRY_COMPARE(stats->started.size(), 4);
    // Still 1: children 0 and 2 have most of their 400 ms left, so child 3 took the one free place
    // instead of waiting for the whole first group.
    QCOMPARE(stats->ended, 1);
    QVERIFY(waitUntilFinished(outcome));
    QCOMPARE(stats->peak, 3);
}

void TestAsyncHelpers::firstFailureCancelsTheRestAndWaitsForThem()
{
    auto stats = std::make_shared<Stats>();
    // Child 2 fails first (at 10 ms); child 4 would fail later and must not be the one reported.
    // The others would sleep far longer than the test may take: only their cancellation ends them.
    const QList<int> delays{600000, 600000, 10, 600000, 20, 600000};
    auto makeChild = [stats, delays](qsizetype index, CancellationToken token) {
        // Child 4 is given its own index as the failing one and the others are given 2, so
        // children 2 and 4 are the two that can fail.
        return child(index, delays, index == 4 ? 4 : 2, std::move(token), stats);
    };
    const auto outcome = runToEnd(AsyncHelpers::boundedFanOut(6, 4, {}, std::move(makeChild)));
    QVERIFY(outcome.failed());
    const auto error = outcome.errorAs<std::runtime_error>();
    QVERIFY(error);
    QCOMPARE(QByteArray(error->what()), QByteArray("child 2 failed"));
    // Nothing new started after the failure, and every running child ended before the fan-out did.
    QCOMPARE(stats->started, (QList<qsizetype>{0, 1, 2, 3}));
    QCOMPARE(stats->running, 0);
    // Children 0, 1 and 3. Child 2 failed by itself, and 4 and 5 never started.
    QCOMPARE(stats->cancelled, 3);
}

void TestAsyncHelpers::callerCancellationReachesTheChildren()
{
    auto stats = std::make_shared<Stats>();
    const QList<int> delays{1000, 1000, 1000};
    auto makeChild = [stats, delays](qsizetype index, CancellationToken token) {
        return child(index, delays, -1, std::move(token), stats);
    };
    CancellationSource caller;
    const auto outcome = watch(AsyncHelpers::boundedFanOut(3, 6, caller.token(), std::move(makeChild)));
    QCOMPARE(stats->running, 3);
    caller.cancel();
    // 500 ms is half of each sleep, so ending in time shows that the cancellation reached the
    // children.
    QVERIFY(waitUntilFinished(outcome, 500));
    QVERIFY(outcome->errorAs<CancellationError>());
    QCOMPARE(stats->cancelled, 3);

    // A token already stopped starts nothing.
    auto idle = std::make_shared<Stats>();
    auto makeIdle = [idle, delays](qsizetype index, CancellationToken token) {
        return child(index, delays, -1, std::move(token), idle);
    };
    const auto early = runToEnd(AsyncHelpers::boundedFanOut(3, 6, caller.token(), std::move(makeIdle)));
    QVERIFY(early.errorAs<CancellationError>());
    QVERIFY(idle->started.isEmpty());
}

void TestAsyncHelpers::childThatThrowsAtOnceCountsAsAFailure()
{
    auto stats = std::make_shared<Stats>();
    const QList<int> delays{100, 100};
    // With no co_await or co_return this lambda is an ordinary function, so for index 1 the
    // exception leaves the call itself and no task carries it. Child 0 is asleep by then and has
    // to end before the fan-out does.
    auto makeChild = [stats, delays](qsizetype index, CancellationToken token) -> QCoro::Task<int> {
        if (index == 1)
            throw std::logic_error("cannot start");
        return child(index, delays, -1, std::move(token), stats);
    };
    const auto outcome = runToEnd(AsyncHelpers::boundedFanOut(2, 2, {}, std::move(makeChild)));
    QVERIFY(outcome.errorAs<std::logic_error>());
    QCOMPARE(stats->running, 0);
}

void TestAsyncHelpers::sharedOutcomeReachesEveryWaiter()
{
    auto runs = std::make_shared<int>(0);
    const SharedOutcome<int> shared = SharedOutcome<int>::start(answerAfter(30, 42, runs));
    QVERIFY(!shared.isFinished());
    const auto a = watch(shared.wait());
    const auto b = watch(shared.wait());
    const auto c = watch(shared.wait());
    QVERIFY(waitUntilFinished(a));
    QVERIFY(waitUntilFinished(b));
    QVERIFY(waitUntilFinished(c));
    QCOMPARE(*a->value, 42);
    QCOMPARE(*b->value, 42);
    QCOMPARE(*c->value, 42);
    QCOMPARE(*runs, 1);
    QVERIFY(shared.isFinished());
    // A late waiter gets the same value without waiting.
    QCOMPARE(*runToEnd(shared.wait()).value, 42);
}

void TestAsyncHelpers::sharedOutcomeCarriesTheError()
{
    const SharedOutcome<int> shared = SharedOutcome<int>::start(failAfter(20));
    const auto a = watch(shared.wait());
    const auto b = watch(shared.wait());
    QVERIFY(waitUntilFinished(a));
    QVERIFY(waitUntilFinished(b));
    QCOMPARE(QByteArray(a->errorAs<std::runtime_error>()->what()), QByteArray("work failed"));
    QCOMPARE(QByteArray(b->errorAs<std::runtime_error>()->what()), QByteArray("work failed"));
}

// A coroutine that waits on a worker thread goes on there, whichever thread finishes the work it waited for.
void TestAsyncHelpers::resumesOnTheThreadThatSuspended()
{
    QThread worker;
    worker.start();
    QObject onWorker;
    onWorker.moveToThread(&worker);
    auto waiter = std::make_shared<AsyncDetail::Waiter>();
    auto record = std::make_shared<ThreadRecord>();
    std::optional<QCoro::Task<void>> task;
    // The blocking call returns only after the coroutine has suspended on the worker, so the
    // resume below cannot come too early and the captured references stay valid while the lambda
    // runs.
    QMetaObject::invokeMethod(
        &onWorker, [&] { task.emplace(suspendThenRecord(waiter, record)); }, Qt::BlockingQueuedConnection);

    waiter->resume(); // from the main thread
    QTRY_VERIFY(record->resumedOn.load() != nullptr);
    QCOMPARE(record->resumedOn.load(), &worker);
    QVERIFY(task->isReady());
    // The thread has to end before the locals are destroyed, because destroying a running QThread
    // is a fatal error.
    worker.quit();
    worker.wait();
}

void TestAsyncHelpers::waiterThatGivesUpLeavesTheOthers()
{
    auto runs = std::make_shared<int>(0);
    const SharedOutcome<int> shared = SharedOutcome<int>::start(answerAfter(300, 7, runs));
    CancellationSource leaving;
    const auto leaver = watch(shared.wait(leaving.token()));
    const auto stayer = watch(shared.wait());
    leaving.cancel();
    // 200 ms is shorter than the 300 ms of work, so the leaver can end in time only through its
    // own token. The work itself goes on for the stayer.
    QVERIFY(waitUntilFinished(leaver, 200));
    QVERIFY(leaver->errorAs<CancellationError>());
    QVERIFY(!shared.isFinished());
    QVERIFY(waitUntilFinished(stayer));
    QCOMPARE(*stayer->value, 7);
    QCOMPARE(*runs, 1);
}

QTEST_GUILESS_MAIN(TestAsyncHelpers)
#include "tst_asynchelpers.moc"
