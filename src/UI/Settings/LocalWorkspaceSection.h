#pragma once

#include "UI/Settings/SettingsSection.h"

#include <QMessageBox>
#include <QPointer>

class AppSession;
class QLabel;
class QPushButton;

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
