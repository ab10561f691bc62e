#include "Core/AsyncHelpers.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace AsyncHelpers {

void postToEventLoop(std::function<void()> work)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

void resumeLater(std::coroutine_handle<> handle)
{
    postToEventLoop([handle] { handle.resume(); });
}

} // namespace AsyncHelpers
