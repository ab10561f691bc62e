#pragma once

#include "UI/Settings/SettingsSection.h"

#include <QMessageBox>
#include <QPointer>

class AppSession;
class QLabel;
class QPushButton;

// "Sign Out", confirmed first; with changes still queued the confirmation warns and offers to send them first.
// Its state (the open confirmation, a running send-first run) belongs to this section and starts over with it.
class SignOutSection : public SettingsSection
{
    Q_OBJECT

public:
    explicit SignOutSection(AppSession* session, QWidget* parent = nullptr);
    ~SignOutSection() override;

    // The confirmation's text for `pendingTaskCount` tasks with queued changes.
    static QString confirmationTitle(qsizetype pendingTaskCount);

    QPushButton* signOutButton() const { return m_signOut; }
    // The open confirmation, or null.
    QMessageBox* confirmation() const { return m_confirmation; }
    bool isSendingBeforeSignOut() const { return m_isSendingBeforeSignOut; }
    void setSendingBeforeSignOut(bool sending);
    // Sending before signing out ended with changes still queued: says so and asks again.
    void stillWaiting();
    // What sending before signing out is doing, or how it ended; hidden otherwise.
    QLabel* statusLabel() const { return m_status; }

    void confirm();

private:
    QPointer<AppSession> m_session;
    QPushButton* m_signOut = nullptr;
    QLabel* m_status = nullptr;
    QPointer<QMessageBox> m_confirmation;
    bool m_isSendingBeforeSignOut = false;
};
