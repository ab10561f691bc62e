#pragma once

#include "UI/Settings/SettingsSection.h"

#include <QMessageBox>
#include <QPointer>

class AppSession;
class QLabel;
class QPushButton;

// Where the session is connected and how: address, API generation, server version, the account, and whether it is
// offline with changes waiting to be sent.
class ServerConnectionSection : public SettingsSection
{
    Q_OBJECT

public:
    explicit ServerConnectionSection(AppSession* session, QWidget* parent = nullptr);

private:
    void refresh();

    QPointer<AppSession> m_session;
    QLabel* m_server = nullptr;
    QLabel* m_api = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_username = nullptr;
    QLabel* m_tokenMethod = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_waiting = nullptr;
};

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

// A workspace kept on this device, with the way to move it to a server.
class LocalWorkspaceSection : public SettingsSection
{
    Q_OBJECT

public:
    explicit LocalWorkspaceSection(AppSession* session, QWidget* parent = nullptr);

    QPushButton* connectButton() const { return m_connect; }

private:
    QPointer<AppSession> m_session;
    QPushButton* m_connect = nullptr;
};
