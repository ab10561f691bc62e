#include "Core/OncePerTurn.h"

#include <QMetaObject>
#include <QObject>

OncePerTurn::OncePerTurn(QObject* context, std::function<void()> job)
    : m_context(context)
    , m_state(std::make_shared<State>())
{
    m_state->job = std::move(job);
}

OncePerTurn::~OncePerTurn()
{
    // A run already posted finds the state without its job.
    m_state->pending = false;
    m_state->job = nullptr;
}

void OncePerTurn::request()
{
    if (m_state->pending || !m_context)
        return;
    m_state->pending = true;
    const std::weak_ptr<State> weak = m_state;
    const quint64 generation = m_state->generation;
    QMetaObject::invokeMethod(
        m_context.data(),
        [weak, generation] {
            const std::shared_ptr<State> state = weak.lock();
            if (!state || !state->pending || state->generation != generation)
                return;
            state->pending = false;
            // The job may request again, or destroy its owner and with it this state.
            const std::function<void()> job = state->job;
            if (job)
                job();
        },
        Qt::QueuedConnection);
}

void OncePerTurn::cancel()
{
    m_state->pending = false;
    ++m_state->generation;
}

void OncePerTurn::flush()
{
    if (!m_state->pending)
        return;
    cancel();
    const std::function<void()> job = m_state->job;
    if (job)
        job();
}

bool OncePerTurn::isPending() const
{
    return m_state->pending;
}
