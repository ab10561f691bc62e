// Session end and sign-out. Until built, each member does nothing and answers the neutral value.

#include "Session/AppSession.h"

QCoro::Task<void> AppSession::signOut()
{
    co_return;
}

QCoro::Task<bool> AppSession::signOutAfterDraining()
{
    co_return false;
}

QCoro::Task<void> AppSession::endSession(std::optional<QString>, bool)
{
    co_return;
}

void AppSession::clearSessionState() {}

void AppSession::resetWorkspaceCaches() {}
