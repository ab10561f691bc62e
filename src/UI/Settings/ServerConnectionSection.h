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
