#pragma once

#include "Core/AsyncHelpers.h"
#include "Core/CancellationToken.h"
#include "Core/KovraError.h"

#include <QThreadPool>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace SerialExecutorDetail {

// What one job left behind: its value or the exception it threw. Written on the worker, read by the awaiter
// after its completion has finished, which orders the two.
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
        // A job dropped unrun (its executor went away) finishes without a result.
        if (!result)
            throw CancellationError();
        if constexpr (!std::is_void_v<R>)
            return std::move(*result);
    }
};

// Where a job's end meets the coroutine awaiting it. A job that ended before the await lets the coroutine go on at
// once; otherwise the end resumes it through the event loop of the thread it suspended on. Lighter than a future and
// its watcher, which a store pays for with every save.
class Completion
{
public:
    // Once; later calls do nothing. From any thread.
    void finish()
    {
        AsyncHelpers::ResumePoint waiting;
        {
            const std::lock_guard lock(m_mutex);
            if (m_done)
                return;
            m_done = true;
            waiting = std::exchange(m_waiting, {});
        }
        waiting.resume();
    }

    auto operator co_await() noexcept
    {
        struct Awaiter
        {
            Completion* completion;
            bool await_ready() const
            {
                const std::lock_guard lock(completion->m_mutex);
                return completion->m_done;
            }
            bool await_suspend(std::coroutine_handle<> handle)
            {
                const std::lock_guard lock(completion->m_mutex);
                if (completion->m_done)
                    return false;
                completion->m_waiting.capture(handle);
                return true;
            }
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

private:
    std::mutex m_mutex;
    bool m_done = false;
    AsyncHelpers::ResumePoint m_waiting;
};

// Finishes the completion when the last copy of the job handed to the pool goes, run or not.
struct FinishOnRelease
{
    std::shared_ptr<Completion> completion;
    explicit FinishOnRelease(std::shared_ptr<Completion> c)
        : completion(std::move(c))
    {}
    FinishOnRelease(const FinishOnRelease&) = delete;
    FinishOnRelease& operator=(const FinishOnRelease&) = delete;
    ~FinishOnRelease() { completion->finish(); }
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
        auto completion = std::make_shared<SerialExecutorDetail::Completion>();
        submit([job, release = std::make_shared<SerialExecutorDetail::FinishOnRelease>(completion)] {
            job->perform();
            release->completion->finish();
        });
        // Resumed from this thread's event loop (or not suspended at all), so the rest runs here.
        co_await *completion;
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
