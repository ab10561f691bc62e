#include "UI/Shell/ConfirmationAlerts.h"

#include "Core/EnglishPlural.h"
#include "Session/AppSession.h"
#include "UI/Common/AlertLook.h"

#include <QPushButton>
#include <QTimer>

namespace {

QString quoted(const QString& title)
{
    return QStringLiteral("\u201C") + title + QStringLiteral("\u201D");
}

} // namespace

ConfirmationAlerts::ConfirmationAlerts(AppSession* session, QWidget* window)
    : QObject(window)
    , m_session(session)
    , m_window(window)
{
    const auto queueUpdate = [this] {
        if (m_updateQueued)
            return;
        m_updateQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_updateQueued = false;
            update();
        });
    };
    // A cleared value closes its alert at once; a new one opens from the event loop.
    const auto changed = [this, queueUpdate] {
        if (m_box && m_stillPending && !m_stillPending())
            closeQuietly();
        queueUpdate();
    };
    connect(m_session, &AppSession::pendingTaskDeletionChanged, this, changed);
    connect(m_session, &AppSession::pendingProjectDeletionChanged, this, changed);
    connect(m_session, &AppSession::pendingLabelDeletionChanged, this, changed);
    connect(m_session, &AppSession::pendingCommentDeletionChanged, this, changed);
    connect(m_session, &AppSession::pendingProjectArchiveChanged, this, changed);
    queueUpdate();
}

ConfirmationAlerts::~ConfirmationAlerts()
{
    closeQuietly();
}

QString ConfirmationAlerts::projectDeletionWarning(const PendingProjectDeletion& pending)
{
    const QString first =
        pending.descendantCount != 0
            ? tr("%1, %2, and all of their tasks")
                  .arg(quoted(pending.title), countedPhrase(pending.descendantCount, tr("sub-project")))
            : tr("%1 and all of its tasks").arg(quoted(pending.title));
    return tr("%1 will be permanently deleted. This can\u2019t be undone.").arg(first);
}

std::optional<ConfirmationAlerts::Alert> ConfirmationAlerts::firstPending() const
{
    const QPointer<AppSession> session(m_session);
    if (const auto& pending = m_session->pendingTaskDeletion()) {
        const PendingTaskDeletion value = *pending;
        return Alert{Kind::taskDeletion,
                     tr("Delete Task?"),
                     tr("%1 will be permanently deleted. This can\u2019t be undone.").arg(quoted(value.task.title)),
                     tr("Delete"),
                     true,
                     [session, value] { return session && session->pendingTaskDeletion() == value; },
                     [session, value] { session->deleteTask(value.task); },
                     [session] { session->setIsPresentingTaskDeletion(false); }};
    }
    if (const auto& pending = m_session->pendingProjectDeletion()) {
        const PendingProjectDeletion value = *pending;
        return Alert{Kind::projectDeletion,
                     tr("Delete Project?"),
                     projectDeletionWarning(value),
                     tr("Delete"),
                     true,
                     [session, value] { return session && session->pendingProjectDeletion() == value; },
                     [session, value] { session->deleteProject(value.id); },
                     [session] { session->setIsPresentingProjectDeletion(false); }};
    }
    if (const auto& pending = m_session->pendingLabelDeletion()) {
        const PendingLabelDeletion value = *pending;
        return Alert{Kind::labelDeletion,
                     tr("Delete Tag?"),
                     tr("%1 will be removed from every task that carries it. This can\u2019t be undone.")
                         .arg(quoted(value.title)),
                     tr("Delete"),
                     true,
                     [session, value] { return session && session->pendingLabelDeletion() == value; },
                     [session, value] { session->deleteLabel(value.id); },
                     [session] { session->cancelLabelDeletion(); }};
    }
    if (const auto& pending = m_session->pendingCommentDeletion()) {
        const PendingCommentDeletion value = *pending;
        return Alert{Kind::commentDeletion,
                     tr("Delete Comment?"),
                     tr("This comment will be permanently deleted. This can\u2019t be undone."),
                     tr("Delete"),
                     true,
                     [session, value] { return session && session->pendingCommentDeletion() == value; },
                     [session, value] { session->deleteComment(value); },
                     [session] { session->setIsPresentingCommentDeletion(false); }};
    }
    if (const auto& pending = m_session->pendingProjectArchive()) {
        const PendingProjectArchive value = *pending;
        return Alert{Kind::projectArchive,
                     tr("Archive Project?"),
                     tr("%1 and its tasks will become read-only and hide from the sidebar. Unarchive it any time "
                        "from its menu.")
                         .arg(quoted(value.title)),
                     tr("Archive"),
                     false,
                     [session, value] { return session && session->pendingProjectArchive() == value; },
                     [session, value] {
                         // The pending archive goes before the operation starts.
                         session->cancelProjectArchive();
                         session->setProjectArchived(value.id, true);
                     },
                     [session] { session->cancelProjectArchive(); }};
    }
    return std::nullopt;
}

void ConfirmationAlerts::update()
{
    if (m_box) {
        if (m_stillPending && m_stillPending())
            return;
        closeQuietly();
    }
    if (std::optional<Alert> alert = firstPending())
        show(std::move(*alert));
}

void ConfirmationAlerts::show(Alert alert)
{
    auto* box = new QMessageBox(m_window->window());
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::Warning);
    // Titles inside the message are data: plain text.
    AlertLook::apply(box, AlertLook::Kind::question, alert.title, alert.message);
    QPushButton* confirm =
        box->addButton(alert.confirmText, alert.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    // Return must not delete.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);

    m_box = box;
    m_kind = alert.kind;
    m_stillPending = alert.stillPending;
    connect(box, &QMessageBox::finished, this, [this, box, confirm, alert = std::move(alert)] {
        if (m_box != box)
            return;
        const bool confirmed = box->clickedButton() == confirm;
        m_box = nullptr;
        m_stillPending = {};
        box->deleteLater();
        if (!alert.stillPending())
            return;
        if (confirmed)
            alert.confirm();
        // Closing in any way clears the value the alert was opened with (the action works on its copy).
        if (alert.stillPending())
            alert.dismiss();
        QTimer::singleShot(0, this, &ConfirmationAlerts::update);
    });
    box->open();
}

void ConfirmationAlerts::closeQuietly()
{
    QMessageBox* box = m_box;
    m_box = nullptr;
    m_stillPending = {};
    if (!box)
        return;
    disconnect(box, nullptr, this, nullptr);
    box->hide();
    box->deleteLater();
}
