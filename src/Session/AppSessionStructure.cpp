// Projects, labels and connecting a local workspace to a server. Until built, each member does nothing and answers the
// neutral value.

#include "Session/AppSession.h"

QCoro::Task<bool> AppSession::connectServer(ServerCredential)
{
    co_return false;
}

QCoro::Task<bool> AppSession::deleteProject(qint64)
{
    co_return false;
}

QCoro::Task<bool> AppSession::deleteLabel(qint64)
{
    co_return false;
}

QCoro::Task<bool> AppSession::setProjectArchived(qint64, bool)
{
    co_return false;
}
