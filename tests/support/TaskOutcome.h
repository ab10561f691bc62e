#pragma once

// Runs a QCoro::Task from a test without awaiting it: the outcome (value or exception) is kept, and the test spins
// the event loop until it is there. QCoro::waitFor would never return for a task that throws, and QTest::qWaitFor
// sleeps 10 ms between its checks, which makes every request on loopback cost tens of milliseconds.

#include <QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

template <class T> struct TaskOutcome
{
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;

    std::optional<Value> value;
    std::exception_ptr error;
    bool finished = false;
    std::function<void()> onFinished;

    bool failed() const { return finished && error != nullptr; }

    // The value; the task's error is rethrown, and one that has not finished throws std::runtime_error.
    Value get() const
    {
        if (error)
            std::rethrow_exception(error);
        if (!finished || !value)
            throw std::runtime_error("the task did not finish in time");
        return *value;
    }

    // The error as E, or null when there is none or it is of another type.
    template <class E> std::shared_ptr<E> errorAs() const
    {
        if (!error)
            return nullptr;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return std::make_shared<E>(e);
        } catch (...) {
        }
        return nullptr;
    }
};

namespace TaskOutcomeDetail {
template <class T> QCoro::Task<void> drive(std::shared_ptr<TaskOutcome<T>> outcome, QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            outcome->value.emplace(true);
        } else {
            T value = co_await task;
            outcome->value.emplace(std::move(value));
        }
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->finished = true;
    if (outcome->onFinished)
        outcome->onFinished();
}
} // namespace TaskOutcomeDetail

// Starts watching a running task; the returned outcome fills in when it ends.
template <class T> std::shared_ptr<TaskOutcome<T>> watch(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    TaskOutcomeDetail::drive<T>(outcome, std::move(task));
    return outcome;
}

// Spins the event loop until the outcome is there (or the time is up).
template <class T> bool waitUntilFinished(const std::shared_ptr<TaskOutcome<T>>& outcome, int timeoutMs = 10000)
{
    if (outcome->finished)
        return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    outcome->onFinished = [&loop] { loop.quit(); };
    deadline.start(timeoutMs);
    loop.exec();
    outcome->onFinished = nullptr;
    return outcome->finished;
}

// Runs a task to its end and returns what it left.
template <class T> TaskOutcome<T> runToEnd(QCoro::Task<T> task, int timeoutMs = 10000)
{
    auto outcome = watch(std::move(task));
    waitUntilFinished(outcome, timeoutMs);
    return *outcome;
}
