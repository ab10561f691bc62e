#include "Core/CancellationToken.h"

#include "Core/KovraError.h"

void CancellationToken::throwIfCancelled() const
{
    if (isCancelled())
        throw CancellationError();
}

std::unique_ptr<CancellationSource> CancellationSource::linkedTo(const CancellationToken& parent)
{
    auto child = std::make_unique<CancellationSource>();
    // The callback may run at once when the parent is already cancelled; the source exists by then.
    auto* raw = child.get();
    child->m_link.emplace(parent.stopToken(), std::function<void()>([raw] { raw->m_source.request_stop(); }));
    return child;
}
