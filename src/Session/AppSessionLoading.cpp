// Loading, refresh and error handling. Until built, each member does nothing and answers the neutral value.

#include "Session/AppSession.h"

bool AppSession::reportIfOffline(const std::exception_ptr&, const QString&)
{
    return false;
}

QCoro::Task<void> AppSession::handle(std::exception_ptr)
{
    co_return;
}

QCoro::Task<void> AppSession::refresh()
{
    co_return;
}

QCoro::Task<void> AppSession::loadTasks(bool)
{
    co_return;
}

QCoro::Task<void> AppSession::fetchTasks(bool)
{
    co_return;
}
