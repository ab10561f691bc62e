/*
 * Merges repeated requests into one run of a job by way of a pending flag and a zero timer. The
 * timer's handler holds the shared state only weakly, so it does nothing once this object is gone.
 */
#include "Core/OncePerTurn.h"

#include <QObject>
#include <QTimer>

OncePerTurn::OncePerTurn(QObject* context, std::function<void()> job)
    : m_state(std::make_shared<State>())
{
    m_state->job = std::move(job);
    if (!context)
        return;
    m_timer = new QTimer(context);
    m_timer->setSingleShot(true);
    m_timer->setInterval(0);
    const std::weak_ptr<State> weak = m_state;
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [weak] {
        const std::shared_ptr<State> state = weak.lock();
        if (!state || !state->pending)
            return;
        // Cleared before the job runs, so that a request made by the job itself starts the timer
        // again.
        state->pending = false;
        // The job may request again, or destroy its owner and with it this helper.
        const std::function<void()> job = state->job;
        if (job)
            job();
    });
}

OncePerTurn::~OncePerTurn()
{
    m_state->pending = false;
    m_state->job = nullptr;
    // Later: this may be running inside the timer's own signal.
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
    }
}

void OncePerTurn::request()
{
    // The timer is null without a context, or once the context has deleted it; a request is then
    // dropped.
    if (m_state->pending || !m_timer)
        return;
    m_state->pending = true;
    m_timer->start();
}

void OncePerTurn::cancel()
{
    m_state->pending = false;
    if (m_timer)
        m_timer->stop();
}

void OncePerTurn::flush()
{
    if (!m_state->pending)
        return;
    // Stops the timer first, so the job does not run a second time next turn.
    cancel();
    const std::function<void()> job = m_state->job;
    if (job)
        job();
}

bool OncePerTurn::isPending() const
{
    return m_state->pending;
}
