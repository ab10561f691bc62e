/*
 * Passes a form's reads and edits straight through to the session and keeps no copy of either
 * text, so each read gives the session's value at that moment.
 */
#include "UI/Common/AccountFormModel.h"

#include "Session/AppSession.h"

AccountFormModel::AccountFormModel(AppSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
    if (!session)
        return;
    // Chained signal to signal: with both objects in one thread, `changed` goes out inside the
    // session's own emit.
    connect(session, &AppSession::serverAddressChanged, this, &AccountFormModel::changed);
    connect(session, &AppSession::usernameChanged, this, &AccountFormModel::changed);
}

QString AccountFormModel::serverAddress() const
{
    // The QPointer turns null when the session is destroyed, so a form that outlives it reads
    // empty text.
    return m_session ? m_session->serverAddress() : QString();
}

QString AccountFormModel::username() const
{
    return m_session ? m_session->username() : QString();
}

void AccountFormModel::enterServerAddress(const QString& address)
{
    if (m_session)
        m_session->enterServerAddress(address);
}

void AccountFormModel::enterUsername(const QString& username)
{
    if (m_session)
        m_session->enterUsername(username);
}

AppSession* AccountFormModel::session() const
{
    return m_session;
}
