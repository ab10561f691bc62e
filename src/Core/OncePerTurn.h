#pragma once

#include <QPointer>

#include <functional>
#include <memory>

class QObject;
class QTimer;

// Runs a job once from the event loop after any number of requests made before it runs: a burst of changes in
// one turn is handled once, after the events already queued, and never from inside the handler of the change that
// asked. The job runs on the thread of `context` and not at all once `context` or this object is gone.
class OncePerTurn
{
public:
    OncePerTurn(QObject* context, std::function<void()> job);
    ~OncePerTurn();
    OncePerTurn(const OncePerTurn&) = delete;
    OncePerTurn& operator=(const OncePerTurn&) = delete;

    // Schedules the job for the next turn unless it is already scheduled.
    void request();
    // Drops a scheduled run; a later request schedules again.
    void cancel();
    // Runs a scheduled job now instead of on the next turn.
    void flush();
    bool isPending() const;

private:
    struct State
    {
        std::function<void()> job;
        bool pending = false;
    };
    // A zero single-shot timer, a child of the context: it fires once the queued events are through.
    QPointer<QTimer> m_timer;
    std::shared_ptr<State> m_state;
};
