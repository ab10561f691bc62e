/*
 * Connects the session's five pending values with the confirmation alerts. Any change of one is
 * passed on as `changed()`, `first()` picks the value to show next, and `answer()` carries out and
 * clears the value that was shown. Values are compared by content, not just by kind, so an alert
 * opened for one task cannot answer for another that has replaced it. The helpers switch on the
 * kind, which is the variant's index, so a new alternative needs a matching enumerator and a case
 * in each of them.
 */
#include "UI/Shell/ConfirmationAlertsModel.h"

#include "Session/AppSession.h"

namespace {

// Compares with the session's value of the same kind only; when the session has none of that kind,
// the result is false.
bool holds(const AppSession& session, const PendingConfirmation& confirmation)
{
    switch (ConfirmationAlertsModel::kindOf(confirmation)) {
    case ConfirmationAlertsModel::Kind::taskDeletion:
        return session.pendingTaskDeletion() == std::get<PendingTaskDeletion>(confirmation);
    case ConfirmationAlertsModel::Kind::projectDeletion:
        return session.pendingProjectDeletion() == std::get<PendingProjectDeletion>(confirmation);
    case ConfirmationAlertsModel::Kind::labelDeletion:
        return session.pendingLabelDeletion() == std::get<PendingLabelDeletion>(confirmation);
    case ConfirmationAlertsModel::Kind::commentDeletion:
        return session.pendingCommentDeletion() == std::get<PendingCommentDeletion>(confirmation);
    case ConfirmationAlertsModel::Kind::projectArchive:
        return session.pendingProjectArchive() == std::get<PendingProjectArchive>(confirmation);
    }
    return false;
}

void act(AppSession& session, const PendingConfirmation& confirmation)
{
    switch (ConfirmationAlertsModel::kindOf(confirmation)) {
    case ConfirmationAlertsModel::Kind::taskDeletion:
        session.deleteTask(std::get<PendingTaskDeletion>(confirmation).task);
        return;
    case ConfirmationAlertsModel::Kind::projectDeletion:
        session.deleteProject(std::get<PendingProjectDeletion>(confirmation).id);
        return;
    case ConfirmationAlertsModel::Kind::labelDeletion:
        session.deleteLabel(std::get<PendingLabelDeletion>(confirmation).id);
        return;
    case ConfirmationAlertsModel::Kind::commentDeletion:
        session.deleteComment(std::get<PendingCommentDeletion>(confirmation));
        return;
    case ConfirmationAlertsModel::Kind::projectArchive:
        // The pending archive goes before the operation starts.
        session.cancelProjectArchive();
        session.setProjectArchived(std::get<PendingProjectArchive>(confirmation).id, true);
        return;
    }
}

// Drops the pending value of this kind whatever it holds, so `answer()` calls it only after
// checking that the value is still the answered one.
void clear(AppSession& session, ConfirmationAlertsModel::Kind kind)
{
    switch (kind) {
    case ConfirmationAlertsModel::Kind::taskDeletion:
        session.setIsPresentingTaskDeletion(false);
        return;
    case ConfirmationAlertsModel::Kind::projectDeletion:
        session.setIsPresentingProjectDeletion(false);
        return;
    case ConfirmationAlertsModel::Kind::labelDeletion:
        session.cancelLabelDeletion();
        return;
    case ConfirmationAlertsModel::Kind::commentDeletion:
        session.setIsPresentingCommentDeletion(false);
        return;
    case ConfirmationAlertsModel::Kind::projectArchive:
        session.cancelProjectArchive();
        return;
    }
}

} // namespace

ConfirmationAlertsModel::ConfirmationAlertsModel(AppSession* session, QObject* parent)
    : QObject(parent)
    , m_session(session)
{
    if (!session)
        return;
    // One loop can connect all five because the signals share one member-pointer type; a signal
    // with other parameters would need its own `connect`.
    for (auto signal : {&AppSession::pendingTaskDeletionChanged, &AppSession::pendingProjectDeletionChanged,
                        &AppSession::pendingLabelDeletionChanged, &AppSession::pendingCommentDeletionChanged,
                        &AppSession::pendingProjectArchiveChanged})
        connect(session, signal, this, &ConfirmationAlertsModel::changed);
}

// With a task deletion and a project archive both pending, the task deletion is returned; the
// archive gets its turn once the deletion has been cleared.
std::optional<PendingConfirmation> ConfirmationAlertsModel::first() const
{
    if (!m_session)
        return std::nullopt;
    if (const auto& pending = m_session->pendingTaskDeletion())
        return *pending;
    if (const auto& pending = m_session->pendingProjectDeletion())
        return *pending;
    if (const auto& pending = m_session->pendingLabelDeletion())
        return *pending;
    if (const auto& pending = m_session->pendingCommentDeletion())
        return *pending;
    if (const auto& pending = m_session->pendingProjectArchive())
        return *pending;
    return std::nullopt;
}

bool ConfirmationAlertsModel::isPending(const PendingConfirmation& confirmation) const
{
    return m_session && holds(*m_session, confirmation);
}

void ConfirmationAlertsModel::answer(const PendingConfirmation& confirmation, bool confirmed)
{
    // The action may take this model with the page: from here on only the session is used.
    const QPointer<AppSession> session = m_session;
    // A value that was replaced or cleared while the alert was open is neither acted on nor
    // cleared.
    if (!session || !holds(*session, confirmation))
        return;
    // `confirmation` must not refer to storage that the action can destroy, since it is read again
    // below; the alerts pass a local copy.
    if (confirmed)
        act(*session, confirmation);
    // Closing in any way clears the value the alert was opened with (the action works on its copy).
    if (session && holds(*session, confirmation))
        clear(*session, kindOf(confirmation));
}
