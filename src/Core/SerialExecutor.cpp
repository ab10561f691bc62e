#include "Core/SerialExecutor.h"

SerialExecutor::SerialExecutor()
    : m_pool(std::make_unique<QThreadPool>())
{
    // One thread: jobs never overlap, and a pool of one runs them first in, first out.
    m_pool->setMaxThreadCount(1);
}

SerialExecutor::~SerialExecutor()
{
    m_pool->waitForDone();
}

void SerialExecutor::submit(std::function<void()> job)
{
    m_pool->start(std::move(job));
}
