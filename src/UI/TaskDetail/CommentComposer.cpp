/*
 * Takes the text of a new comment and hands it to the session, or shows why comments can't be
 * written. The visible state follows from three flags (allowed, offline, sending) and the text in
 * the field, which updateState() turns into widget states. send() raises the sending flag and
 * starts runSend(), a coroutine that waits for the session and then clears the field, or leaves
 * the text in it for another try. setTask() has to come before a send, as runSend() copies the
 * task when it starts.
 */
#include "UI/TaskDetail/CommentComposer.h"

#include "Session/AppSession.h"
#include "UI/Common/AutoGrowingTextEdit.h"
#include "UI/Common/BusyIndicator.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CommentComposer::CommentComposer(AppSession* session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("comments.composer"));
    m_field = new AutoGrowingTextEdit(2, 8, this);
    m_field->setObjectName(QStringLiteral("comments.composerField"));
    m_field->setPlaceholderText(tr("Add a comment…"));
    m_field->setAccessibleName(tr("New comment"));
    m_reason = new QLabel(this);
    m_reason->setObjectName(QStringLiteral("comments.reason"));
    TextStyles::apply(m_reason, TextStyle::caption);
    QPalette palette = m_reason->palette();
    palette.setColor(QPalette::WindowText, ViewColors::secondary(this));
    m_reason->setPalette(palette);
    m_send = new QPushButton(tr("Send"), this);
    m_send->setObjectName(QStringLiteral("comments.send"));
    m_send->setAccessibleName(tr("Send comment"));
    m_busy = new BusyIndicator(0, this);
    m_busy->setObjectName(QStringLiteral("comments.sending"));
    m_busy->hide();

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(AppScaledSurface::scaled(10, this));
    row->addWidget(m_reason);
    row->addStretch(1);
    row->addWidget(m_busy);
    row->addWidget(m_send);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppScaledSurface::scaled(8, this));
    layout->addWidget(m_field);
    layout->addLayout(row);

    connect(m_send, &QPushButton::clicked, this, &CommentComposer::send);
    connect(m_field, &QPlainTextEdit::textChanged, this, &CommentComposer::updateState);
    // Until setAllowed() is called the flags say online but not allowed, so the field starts
    // disabled with a reason shown.
    updateState();
}

void CommentComposer::setTask(const VikunjaTask& task)
{
    // Leaves the draft and a running send alone: runSend() works on its own copy of the task.
    m_task = task;
}

void CommentComposer::setAllowed(bool canComment, bool isOffline)
{
    if (canComment == m_canComment && isOffline == m_offline)
        return;
    m_canComment = canComment;
    m_offline = isOffline;
    updateState();
}

QString CommentComposer::disabledReason() const
{
    // Tested first, so the server is named even when the task can't be commented on either.
    if (m_offline)
        return tr("Comments need the server.");
    if (!m_canComment)
        return tr("This task can’t be commented on.");
    return {};
}

bool CommentComposer::canSend() const
{
    // Blanks and line breaks alone count as empty, but the text itself is sent untrimmed.
    return m_canComment && !m_offline && !m_sending && !m_field->toPlainText().trimmed().isEmpty();
}

void CommentComposer::updateState()
{
    const bool allowed = m_canComment && !m_offline;
    m_field->setEnabled(allowed && !m_sending);
    m_reason->setText(disabledReason());
    m_reason->setVisible(!allowed);
    m_send->setVisible(!m_sending);
    m_busy->setVisible(m_sending);
    m_send->setEnabled(canSend());
}

void CommentComposer::send()
{
    if (!canSend() || !m_session)
        return;
    // The field is disabled and Send hidden while the comment is on its way. Either one with the focus would hand
    // it on along the chain, and the pane's scroll area would scroll to wherever it lands (back to the title): the
    // composer keeps it meanwhile.
    if (const QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        setFocus(Qt::OtherFocusReason);
    // Raised before runSend() starts, so that a second send() is stopped by canSend().
    m_sending = true;
    updateState();
    runSend(m_field->toPlainText());
}

void CommentComposer::reset()
{
    // This doesn't stop a running coroutine.
    m_sending = false;
    m_field->clear();
    updateState();
}

QCoro::Task<void> CommentComposer::runSend(QString text)
{
    QPointer<CommentComposer> self(this);
    QPointer<AppSession> session = m_session;
    // A copy, because m_task may be another task once the wait is over.
    const VikunjaTask task = m_task;
    // Never cancelled: the composer may go, the session's send goes on.
    const bool ok = co_await session->addComment(task, std::move(text));
    // If task 7 was sent and task 9 is shown by now, the ids differ and the draft and flags of
    // task 9 stay untouched; sent() isn't emitted either.
    if (!self || self->m_task.id != task.id)
        co_return;
    self->m_sending = false;
    if (ok) {
        self->m_field->clear();
        self->m_field->clearFocus();
    }
    // Has to come before the focus returns to the field, as a disabled widget can't take it.
    self->updateState();
    if (!ok) {
        // Back in the field for another try.
        if (self->hasFocus())
            self->m_field->setFocus(Qt::OtherFocusReason);
        co_return;
    }
    // The session appended the comment it was given back.
    if (session) {
        const QList<TaskComment> comments = session->commentsByTaskID().value(task.id);
        if (!comments.isEmpty())
            emit self->sent(comments.constLast().id);
    }
}
