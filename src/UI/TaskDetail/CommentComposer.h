#pragma once

#include "Model/VikunjaModels.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include "Session/AppSession.h"
class AutoGrowingTextEdit;
class BusyIndicator;
class QLabel;
class QPushButton;

// The field for a new comment with its Send button, and the reason when comments can't be written.
class CommentComposer : public QWidget
{
    Q_OBJECT

public:
    explicit CommentComposer(AppSession* session, QWidget* parent = nullptr);

    void setTask(const VikunjaTask& task);
    // Whether comments may be written now, and whether that is for want of the server.
    void setAllowed(bool canComment, bool isOffline);
    // "Comments need the server." offline, else "This task can’t be commented on."; empty when allowed.
    QString disabledReason() const;

    bool isSending() const { return m_sending; }
    bool canSend() const;
    void send();
    // Drops the text and any send state (a new task).
    void reset();

    AutoGrowingTextEdit* field() const { return m_field; }
    QPushButton* sendButton() const { return m_send; }
    BusyIndicator* sendingIndicator() const { return m_busy; }
    QLabel* reasonLabel() const { return m_reason; }

signals:
    // The session took the comment and holds it as the task's last one.
    void sent(qint64 commentID);

private:
    QCoro::Task<void> runSend(QString text);
    void updateState();

    QPointer<AppSession> m_session;
    VikunjaTask m_task;
    bool m_canComment = false;
    bool m_offline = false;
    bool m_sending = false;
    AutoGrowingTextEdit* m_field = nullptr;
    QLabel* m_reason = nullptr;
    QPushButton* m_send = nullptr;
    BusyIndicator* m_busy = nullptr;
};
