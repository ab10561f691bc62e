#pragma once

#include "UI/Settings/SettingsSection.h"
#include "UI/Shell/AppContext.h"

#include <QMessageBox>
#include <QPointer>

class AppSession;
class QDialog;
class QLabel;
class QPushButton;

// A workspace kept on this device, with the way to move it to a server.
class LocalWorkspaceSection : public SettingsSection
{
    Q_OBJECT

public:
    explicit LocalWorkspaceSection(const AppContext& context, QWidget* parent = nullptr);

    QPushButton* connectButton() const { return m_connect; }
    // The connect sheet while it is up; any dismissal clears it.
    QDialog* connectSheet() const { return m_connectSheet; }

    // Opens the connect sheet over the window holding the section.
    void presentConnectSheet();

private:
    AppContext m_context;
    QPointer<AppSession> m_session;
    QPushButton* m_connect = nullptr;
    QPointer<QDialog> m_connectSheet;
};
