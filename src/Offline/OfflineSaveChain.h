#pragma once

#include "Core/AsyncHelpers.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Saves of the offline files, run one after another in the order they were requested, so that the files always
// end with the latest request's state. Each save is started only once every earlier one has finished, whatever
// became of it; a save handles its own failure. Lives on the GUI thread.
class OfflineSaveChain
{
public:
    using Save = std::function<QCoro::Task<void>()>;

    // Queues `save` behind every save requested before it and returns at once.
    void request(Save save);
    // Finishes once every save requested so far has finished; any number of callers may wait.
    QCoro::Task<void> waitForAll() const;
    bool isIdle() const { return !m_last || m_last->isFinished(); }

private:
    std::optional<SharedOutcome<void>> m_last;
};
