#pragma once

#include "Core/CancellationToken.h"
#include "Core/KovraError.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace SerialExecutorDetail {

// What one job left behind: its value or the exception it threw. Written on the worker, read by the awaiter
// after the future has finished, which orders the two.
template <class F, class R> struct Job
{
    F work;
    CancellationToken token;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
    std::exception_ptr error;

    Job(F w, CancellationToken t)
        : work(std::move(w))
        , token(std::move(t))
    {}

    void perform()
    {
        try {
            // Checked here, not only when queued: the job may have waited behind others.
            token.throwIfCancelled();
            if constexpr (std::is_void_v<R>) {
                work();
                result = true;
            } else {
                result.emplace(work());
            }
        } catch (...) {
            error = std::current_exception();
        }
    }

    R take()
    {
        if (error)
            std::rethrow_exception(error);
        // A job dropped unrun (its executor went away) finishes its future without a result.
        if (!result)
            throw CancellationError();
        if constexpr (!std::is_void_v<R>)
            return std::move(*result);
    }
};

} // namespace SerialExecutorDetail

// Runs jobs one at a time, in the order they were handed in, on one private thread. The awaiting coroutine
// resumes on its own thread (through its event loop) with the job's value or with the job's exception, rethrown
// unchanged. Exceptions never pass through Qt's future machinery, which would wrap them.
class SerialExecutor
{
public:
    SerialExecutor();
    // Waits for the jobs already handed in: they hold the state they work on.
    ~SerialExecutor();
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    // Queues `work` (a callable taking no arguments) and awaits it. A token cancelled before the job starts
    // ends it with CancellationError without running it. `work` must not refer to the caller's stack.
    // From a coroutine, pass a named callable: g++ 12 destroys a temporary closure inside co_await twice when
    // the awaited call throws.
    template <class F> auto run(F work, CancellationToken token = {}) -> QCoro::Task<std::invoke_result_t<F&>>
    {
        using R = std::invoke_result_t<F&>;
        static_assert(!std::is_reference_v<R>, "return a value: the caller's thread reads it later");
        token.throwIfCancelled();

        auto job = std::make_shared<SerialExecutorDetail::Job<F, R>>(std::move(work), token);
        auto promise = std::make_shared<QPromise<void>>();
        QFuture<void> finished = promise->future();
        promise->start();
        submit([job, promise] {
            job->perform();
            promise->finish();
        });
        // QCoro resumes from a watcher created on this thread, so the rest runs here.
        co_await finished;
        if constexpr (std::is_void_v<R>)
            job->take();
        else
            co_return job->take();
    }

    // Queues `work` without awaiting it; `work` must not throw. Safe from any thread, a job of this executor's
    // included.
    void post(std::function<void()> work) { submit(std::move(work)); }

private:
    void submit(std::function<void()> job);

    std::unique_ptr<QThreadPool> m_pool;
};
