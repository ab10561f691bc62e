/*
 * Forwards the screen's commands to the session and joins three of its change signals into one
 * `changed`, upon which the screen reads everything again. Nothing is cached here: each read asks
 * the session anew.
 */
#include "UI/SignIn/SignInModel.h"

#include "Session/AppSession.h"

SignInModel::SignInModel(AppSession* session, QObject* parent)
    : AccountFormModel(session, parent)
{
    // Connecting from a null sender would only log warnings; the methods below test the session
    // themselves.
    if (!session)
        return;
    connect(session, &AppSession::isAuthenticatingChanged, this, &SignInModel::changed);
    connect(session, &AppSession::needsTOTPPasscodeChanged, this, &SignInModel::changed);
    connect(session, &AppSession::restoreRetryMessageChanged, this, &SignInModel::changed);
}

bool SignInModel::isAuthenticating() const
{
    return session() && session()->isAuthenticating();
}

bool SignInModel::needsTOTPPasscode() const
{
    return session() && session()->needsTOTPPasscode();
}

std::optional<QString> SignInModel::restoreRetryMessage() const
{
    return session() ? session()->restoreRetryMessage() : std::nullopt;
}

void SignInModel::signIn(const QString& password, const QString& totpPasscode)
{
    if (session())
        (void)session()->signIn(password, totpPasscode);
}

void SignInModel::signInWithToken(const QString& apiToken)
{
    // One string picks the session's token overload; the password sign-in passes two.
    if (session())
        (void)session()->signIn(apiToken);
}

void SignInModel::useLocalWorkspace()
{
    if (session())
        (void)session()->useLocalWorkspace();
}

void SignInModel::retryRestore()
{
    if (session())
        (void)session()->retryRestore();
}
