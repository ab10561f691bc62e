#pragma once

// Two small pieces that QCoro lacks: a bounded fan-out over child operations, and an outcome that several
// coroutines can wait for (a QCoro::Task can be awaited only once).
//
// Every resumption goes through the event loop of the thread the coroutine suspended on, never from inside the code
// that finished the work or cancelled a token, so that no coroutine runs on a stack that is about to unwind, and none
// moves to another thread.

#include "Core/CancellationToken.h"
#include "Core/KovraError.h"

#include <QList>
#include <QPointer>

#include <QCoroTask>

#include <algorithm>
#include <coroutine>
#include <deque>
#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

class QObject;

namespace AsyncHelpers {

// The object through which work reaches the calling thread's event loop; one per thread, made on first use.
QObject* threadContext();
// Runs `work` from the event loop of `context`'s thread; safe to call from any thread. Dropped when `context` is
// gone (its thread ended).
void postTo(const QPointer<QObject>& context, std::function<void()> work);
// Resumes `handle` from the event loop of `context`'s thread.
void resumeOn(const QPointer<QObject>& context, std::coroutine_handle<> handle);

// Where a suspended coroutine goes on: the thread it suspended on, captured at suspension.
struct ResumePoint
{
    std::coroutine_handle<> handle;
    QPointer<QObject> context;

    void capture(std::coroutine_handle<> suspended)
    {
        handle = suspended;
        context = threadContext();
    }
    explicit operator bool() const { return bool(handle); }
    // Resumes from the captured thread's event loop, once.
    void resume()
    {
        if (handle)
            resumeOn(context, std::exchange(handle, {}));
    }
};

} // namespace AsyncHelpers

namespace AsyncDetail {

// One suspended coroutine that is resumed at most once, either by the work it waits for or by cancellation.
struct Waiter
{
    AsyncHelpers::ResumePoint point;
    bool resumed = false;
    bool cancelled = false;

    void resume()
    {
        if (resumed)
            return;
        resumed = true;
        point.resume();
    }
};

struct SuspendInto
{
    Waiter* waiter;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->point.capture(handle); }
    void await_resume() const noexcept {}
};

// Resumes `waiter` as cancelled when `token` stops, for as long as the guard lives. The waiter is touched only on
// the thread that made the guard, which is the one it waits on.
inline CancellationCallback cancelWaiterOn(const CancellationToken& token, const std::shared_ptr<Waiter>& waiter)
{
    const QPointer<QObject> context = AsyncHelpers::threadContext();
    return CancellationCallback(token, [waiter, context] {
        AsyncHelpers::postTo(context, [waiter] {
            if (waiter->resumed)
                return;
            waiter->cancelled = true;
            waiter->resume();
        });
    });
}

template <class R> struct FanOutState
{
    std::vector<std::optional<R>> results;
    // Indices of finished children, in completion order, with their failure (null on success).
    std::deque<std::pair<qsizetype, std::exception_ptr>> finished;
    AsyncHelpers::ResumePoint parent;

    void finish(qsizetype index, std::exception_ptr error)
    {
        finished.emplace_back(index, std::move(error));
        parent.resume();
    }
};

template <class R> struct NextFinished
{
    FanOutState<R>* state;
    bool await_ready() const noexcept { return !state->finished.empty(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { state->parent.capture(handle); }
    void await_resume() const noexcept {}
};

template <class R>
QCoro::Task<void> runFanOutChild(std::shared_ptr<FanOutState<R>> state, qsizetype index, QCoro::Task<R> child)
{
    std::exception_ptr error;
    try {
        R value = co_await child;
        state->results[size_t(index)].emplace(std::move(value));
    } catch (...) {
        error = std::current_exception();
    }
    state->finish(index, std::move(error));
}

} // namespace AsyncDetail

namespace AsyncHelpers {

// A task that fails with `error`, for code that must hand back a task but already knows the outcome.
template <class R> QCoro::Task<R> rethrowing(std::exception_ptr error)
{
    co_await std::suspend_never{}; // makes this a coroutine, so that the error travels inside the task
    std::rethrow_exception(error);
}

// Runs `count` child operations with at most `maxInFlight` running at once. Children start in index order;
// each one that finishes lets at most one more start. `makeChild(index, childToken)` returns the child's
// QCoro::Task; `childToken` is linked to `token`.
//
// Results come back in index order. The first failure in completion order cancels the children still running,
// waits for them to end and is rethrown unchanged; later failures are dropped.
//
// Inside a coroutine, hand `makeChild` over as a named local (std::move(local)), never as a lambda written in the
// call: g++ 12 destroys such a closure temporary twice when the call sits inside co_await.
template <class MakeChild>
auto boundedFanOut(qsizetype count, qsizetype maxInFlight, CancellationToken token, MakeChild makeChild)
    -> QCoro::Task<QList<typename std::invoke_result_t<MakeChild&, qsizetype, CancellationToken>::value_type>>
{
    using R = typename std::invoke_result_t<MakeChild&, qsizetype, CancellationToken>::value_type;
    token.throwIfCancelled();
    if (maxInFlight < 1)
        maxInFlight = 1;

    auto state = std::make_shared<AsyncDetail::FanOutState<R>>();
    state->results.resize(size_t(std::max<qsizetype>(count, 0)));
    const std::unique_ptr<CancellationSource> children = CancellationSource::linkedTo(token);
    qsizetype next = 0;
    qsizetype running = 0;
    std::exception_ptr failure;

    const auto startNext = [&] {
        const qsizetype index = next++;
        ++running;
        // A child that fails before its first suspension is reported like any other.
        QCoro::Task<R> child = [&]() -> QCoro::Task<R> {
            try {
                return makeChild(index, children->token());
            } catch (...) {
                return rethrowing<R>(std::current_exception());
            }
        }();
        AsyncDetail::runFanOutChild<R>(state, index, std::move(child));
    };

    while (next < count && running < maxInFlight)
        startNext();
    while (running > 0) {
        co_await AsyncDetail::NextFinished<R>{state.get()};
        const std::exception_ptr error = state->finished.front().second;
        state->finished.pop_front();
        --running;
        if (error) {
            if (!failure) {
                failure = error;
                children->cancel();
            }
            continue;
        }
        if (!failure && next < count)
            startNext();
    }
    if (failure)
        std::rethrow_exception(failure);

    QList<R> results;
    results.reserve(count);
    for (auto& result : state->results)
        results.append(std::move(*result));
    co_return results;
}

} // namespace AsyncHelpers

// The outcome of one piece of work that any number of coroutines may wait for, each getting the same value or
// error. The work runs to its end whatever its waiters do: a waiter whose token stops leaves with the
// cancellation error and the others keep waiting.
template <class T> class SharedOutcome
{
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

    struct State
    {
        bool finished = false;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::list<std::shared_ptr<AsyncDetail::Waiter>> waiters;

        void finish()
        {
            finished = true;
            for (const auto& waiter : waiters)
                waiter->resume();
            waiters.clear();
        }
    };

public:
    // Starts waiting for `work`, which is already running (QCoro tasks start eagerly).
    static SharedOutcome start(QCoro::Task<T> work)
    {
        SharedOutcome outcome;
        outcome.m_state = std::make_shared<State>();
        drive(outcome.m_state, std::move(work));
        return outcome;
    }

    bool isFinished() const { return m_state && m_state->finished; }

    QCoro::Task<T> wait(CancellationToken token = {}) const { return waitOn(m_state, std::move(token)); }

private:
    static QCoro::Task<void> drive(std::shared_ptr<State> state, QCoro::Task<T> work)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await work;
                state->value.emplace(true);
            } else {
                T value = co_await work;
                state->value.emplace(std::move(value));
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->finish();
    }

    static QCoro::Task<T> waitOn(std::shared_ptr<State> state, CancellationToken token)
    {
        if (!state->finished) {
            token.throwIfCancelled();
            auto waiter = std::make_shared<AsyncDetail::Waiter>();
            state->waiters.push_back(waiter);
            {
                const CancellationCallback onCancel = AsyncDetail::cancelWaiterOn(token, waiter);
                co_await AsyncDetail::SuspendInto{waiter.get()};
            }
            state->waiters.remove(waiter);
            if (waiter->cancelled)
                throw CancellationError();
        }
        if (state->error)
            std::rethrow_exception(state->error);
        if constexpr (std::is_void_v<T>)
            co_return;
        else
            co_return T(*state->value);
    }

    std::shared_ptr<State> m_state;
};
