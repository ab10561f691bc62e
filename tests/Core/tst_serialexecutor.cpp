#include "TaskOutcome.h"

#include "Core/SerialExecutor.h"

#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// A failure with a payload of its own, to see that the very type and its data come back.
class PayloadError : public KovraError, public StatusCarryingError
{
public:
    explicit PayloadError(int payload)
        : KovraError(QStringLiteral("payload error"))
        , m_payload(payload)
    {}
    int payload() const { return m_payload; }
    std::optional<qint64> statusCode() const override { return 418; }

private:
    int m_payload;
};

struct Threads
{
    QThread* worker = nullptr;
    QThread* resumedOn = nullptr;
};

QCoro::Task<Threads> hop(SerialExecutor* executor)
{
    Threads threads;
    threads.worker = co_await executor->run([] { return QThread::currentThread(); });
    threads.resumedOn = QThread::currentThread();
    co_return threads;
}

struct Failure
{
    std::exception_ptr error;
    QThread* thrownOn = nullptr;
    QThread* caughtOn = nullptr;
};

QCoro::Task<Failure> failing(SerialExecutor* executor)
{
    Failure failure;
    auto thrownOn = std::make_shared<std::atomic<QThread*>>(nullptr);
    // A named job: g++ 12 destroys a temporary closure inside co_await twice when the call throws.
    auto job = [thrownOn]() -> int {
        thrownOn->store(QThread::currentThread());
        throw PayloadError(42);
    };
    try {
        co_await executor->run(job);
    } catch (...) {
        failure.error = std::current_exception();
        failure.caughtOn = QThread::currentThread();
    }
    failure.thrownOn = thrownOn->load();
    co_return failure;
}

QCoro::Task<QList<int>> awaitAll(std::vector<QCoro::Task<int>> tasks)
{
    QList<int> values;
    for (auto& task : tasks) {
        const int value = co_await task;
        values.append(value);
    }
    co_return values;
}

} // namespace

class TestSerialExecutor : public QObject
{
    Q_OBJECT

private slots:
    void runsOnItsThreadAndResumesOnTheCallers()
    {
        SerialExecutor executor;
        const Threads threads = QCoro::waitFor(hop(&executor));
        QVERIFY(threads.worker != nullptr);
        QVERIFY(threads.worker != QThread::currentThread());
        QCOMPARE(threads.resumedOn, QThread::currentThread());
    }

    void resumesOnACallerThreadThatIsNotTheMainOne()
    {
        SerialExecutor executor;
        Threads threads;
        QThread* caller = QThread::create([&] { threads = QCoro::waitFor(hop(&executor)); });
        caller->start();
        QVERIFY(caller->wait(10000));
        QCOMPARE(threads.resumedOn, caller);
        QVERIFY(threads.worker != caller);
        QVERIFY(threads.worker != QThread::currentThread());
        delete caller;
    }

    void exceptionCrossesIntact()
    {
        SerialExecutor executor;
        const Failure failure = QCoro::waitFor(failing(&executor));
        QVERIFY(failure.error);
        QVERIFY(failure.thrownOn != QThread::currentThread());
        QCOMPARE(failure.caughtOn, QThread::currentThread());
        try {
            std::rethrow_exception(failure.error);
        } catch (const PayloadError& error) {
            QCOMPARE(error.payload(), 42);
            QCOMPARE(error.message(), QStringLiteral("payload error"));
            QCOMPARE(statusCodeOf(error), std::optional<qint64>(418));
        } catch (...) {
            QFAIL("the exception came back as another type");
        }
    }

    void foreignExceptionIsNotWrapped()
    {
        SerialExecutor executor;
        const auto error = runToEnd(executor.run([]() -> int { throw std::out_of_range("beyond the end"); })).error;
        QVERIFY(error);
        try {
            std::rethrow_exception(error);
        } catch (const std::out_of_range& e) {
            QCOMPARE(QByteArray(e.what()), QByteArray("beyond the end"));
        } catch (...) {
            QFAIL("a foreign exception was wrapped");
        }
    }

    void jobsRunOneAtATimeInOrder()
    {
        SerialExecutor executor;
        auto running = std::make_shared<std::atomic<int>>(0);
        auto overlapped = std::make_shared<std::atomic<bool>>(false);
        auto order = std::make_shared<QList<int>>();
        std::vector<QCoro::Task<int>> tasks;
        for (int i = 0; i < 20; ++i) {
            tasks.push_back(executor.run([i, running, overlapped, order] {
                if (running->fetch_add(1) != 0)
                    overlapped->store(true);
                QThread::usleep(500);
                order->append(i); // safe only because jobs never overlap
                running->fetch_sub(1);
                return i * i;
            }));
        }
        const QList<int> values = QCoro::waitFor(awaitAll(std::move(tasks)));
        QVERIFY(!overlapped->load());
        QCOMPARE(order->size(), 20);
        for (int i = 0; i < 20; ++i) {
            QCOMPARE(order->at(i), i);
            QCOMPARE(values.at(i), i * i);
        }
    }

    void cancelledTokenEndsTheJobUnrun()
    {
        SerialExecutor executor;
        auto ran = std::make_shared<std::atomic<bool>>(false);

        // Cancelled before the call.
        CancellationSource early;
        early.cancel();
        auto error = runToEnd(executor.run([ran] { ran->store(true); }, early.token())).error;
        QVERIFY(error);
        QVERIFY_THROWS_EXCEPTION(CancellationError, std::rethrow_exception(error));

        // Cancelled while queued behind a job that is still running.
        auto release = std::make_shared<std::atomic<bool>>(false);
        auto blocker = executor.run([release] {
            while (!release->load())
                QThread::usleep(100);
        });
        CancellationSource queued;
        auto waiting = watch(executor.run([ran] { ran->store(true); }, queued.token()));
        queued.cancel();
        release->store(true);
        waitUntilFinished(waiting);
        error = waiting->error;
        QVERIFY(error);
        QVERIFY_THROWS_EXCEPTION(CancellationError, std::rethrow_exception(error));
        QCoro::waitFor(std::move(blocker));
        QVERIFY(!ran->load());
    }

    void acceptsMoveOnlyWork()
    {
        SerialExecutor executor;
        auto owned = std::make_unique<int>(7);
        const int value = QCoro::waitFor(executor.run([owned = std::move(owned)] { return *owned + 1; }));
        QCOMPARE(value, 8);
    }

    void destructionWaitsForQueuedJobs()
    {
        auto done = std::make_shared<std::atomic<int>>(0);
        {
            SerialExecutor executor;
            for (int i = 0; i < 5; ++i) {
                // Started eagerly: the job is queued even though nobody awaits the task.
                executor.run([done] {
                    QThread::usleep(200);
                    done->fetch_add(1);
                });
            }
        }
        QCOMPARE(done->load(), 5);
    }
};

QTEST_GUILESS_MAIN(TestSerialExecutor)
#include "tst_serialexecutor.moc"
