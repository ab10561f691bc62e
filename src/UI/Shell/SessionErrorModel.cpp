/*
 * Reads the session's error on demand and keeps no copy, so error() is always the current one.
 */
#include "UI/Shell/SessionErrorModel.h"

#include "Session/AppSession.h"

SessionErrorModel::SessionErrorModel(AppSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
    if (session)
        connect(session, &AppSession::errorMessageChanged, this, &SessionErrorModel::changed);
}

std::optional<SessionError> SessionErrorModel::error() const
{
    if (!m_session)
        return std::nullopt;
    const std::optional<QString>& message = m_session->errorMessage();
    if (!message)
        return std::nullopt;
    return SessionError{m_session->errorTitle(), *message};
}

void SessionErrorModel::dismiss(const SessionError& error)
{
    // If A's alert closes when the session already reports B, the comparison fails and B stays to
    // be shown.
    if (m_session && this->error() == error)
        m_session->dismissError();
}
