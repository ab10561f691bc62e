#pragma once

#include "UI/Settings/SettingsSection.h"

#include <QPointer>

class QLabel;
class SettingsModel;

// Where the session is connected and how: address, API generation, server version, the account, and whether it is
// offline with changes waiting to be sent. Signed out, it says so and shows nothing of the account.
class ServerConnectionSection : public SettingsSection
{
    Q_OBJECT

public:
    explicit ServerConnectionSection(SettingsModel* model, QWidget* parent = nullptr);

private:
    void refresh();

    QPointer<SettingsModel> m_model;
    QLabel* m_server = nullptr;
    QLabel* m_api = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_username = nullptr;
    QLabel* m_tokenMethod = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_waiting = nullptr;
};
