#include "UI/SignIn/SignInModel.h"

#include "Session/AppSession.h"

SignInModel::SignInModel(AppSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
    if (!session)
        return;
    connect(session, &AppSession::serverAddressChanged, this, &SignInModel::changed);
    connect(session, &AppSession::usernameChanged, this, &SignInModel::changed);
    connect(session, &AppSession::isAuthenticatingChanged, this, &SignInModel::changed);
    connect(session, &AppSession::needsTOTPPasscodeChanged, this, &SignInModel::changed);
    connect(session, &AppSession::restoreRetryMessageChanged, this, &SignInModel::changed);
}

QString SignInModel::serverAddress() const
{
    return m_session ? m_session->serverAddress() : QString();
}

QString SignInModel::username() const
{
    return m_session ? m_session->username() : QString();
}

bool SignInModel::isAuthenticating() const
{
    return m_session && m_session->isAuthenticating();
}

bool SignInModel::needsTOTPPasscode() const
{
    return m_session && m_session->needsTOTPPasscode();
}

std::optional<QString> SignInModel::restoreRetryMessage() const
{
    return m_session ? m_session->restoreRetryMessage() : std::nullopt;
}

void SignInModel::enterServerAddress(const QString& address)
{
    if (m_session)
        m_session->enterServerAddress(address);
}

void SignInModel::enterUsername(const QString& username)
{
    if (m_session)
        m_session->enterUsername(username);
}

void SignInModel::signIn(const QString& password, const QString& totpPasscode)
{
    if (m_session)
        (void)m_session->signIn(password, totpPasscode);
}

void SignInModel::signInWithToken(const QString& apiToken)
{
    if (m_session)
        (void)m_session->signIn(apiToken);
}

void SignInModel::useLocalWorkspace()
{
    if (m_session)
        (void)m_session->useLocalWorkspace();
}

void SignInModel::retryRestore()
{
    if (m_session)
        (void)m_session->retryRestore();
}
