// Launch restore, session establishment and sign-in. Until built, each member does nothing and answers the neutral
// value.

#include "Session/AppSession.h"

QCoro::Task<void> AppSession::restore()
{
    co_return;
}

QCoro::Task<void> AppSession::establishSession(std::shared_ptr<TaskBackend>, std::optional<InstanceInfo>, qint64,
                                               AuthMethod)
{
    co_return;
}

QCoro::Task<void> AppSession::prepareOfflineStore(QUrl, QString)
{
    co_return;
}

QCoro::Task<void> AppSession::purgeLegacyCredentialsInServerAddress()
{
    co_return;
}

QCoro::Task<void> AppSession::signIn(QString)
{
    co_return;
}
