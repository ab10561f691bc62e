#include "Core/AsyncHelpers.h"

#include <QMetaObject>
#include <QObject>

#include <memory>

namespace AsyncHelpers {

QObject* threadContext()
{
    // Made on the thread that asks, so it lives there and Qt delivers its queued calls there. It goes with the
    // thread; work posted after that is dropped.
    thread_local const std::unique_ptr<QObject> context = std::make_unique<QObject>();
    return context.get();
}

void postTo(const QPointer<QObject>& context, std::function<void()> work)
{
    if (QObject* target = context.data())
        QMetaObject::invokeMethod(target, std::move(work), Qt::QueuedConnection);
}

void resumeOn(const QPointer<QObject>& context, std::coroutine_handle<> handle)
{
    postTo(context, [handle] { handle.resume(); });
}

} // namespace AsyncHelpers
