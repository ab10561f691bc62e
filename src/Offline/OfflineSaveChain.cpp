#include "Offline/OfflineSaveChain.h"

namespace {

// Parameters, not captures: the frame keeps them for as long as the save runs.
QCoro::Task<void> runAfter(std::optional<SharedOutcome<void>> previous, OfflineSaveChain::Save save)
{
    if (previous) {
        try {
            co_await previous->wait();
        } catch (...) {
            // The earlier save's failure is its own.
        }
    }
    try {
        co_await save();
    } catch (...) {
        // A save reports its own failures; one that escapes must not stop the chain.
    }
}

QCoro::Task<void> waitOn(std::optional<SharedOutcome<void>> last)
{
    if (last)
        co_await last->wait();
}

} // namespace

void OfflineSaveChain::request(Save save)
{
    m_last = SharedOutcome<void>::start(runAfter(m_last, std::move(save)));
}

QCoro::Task<void> OfflineSaveChain::waitForAll() const
{
    return waitOn(m_last);
}
