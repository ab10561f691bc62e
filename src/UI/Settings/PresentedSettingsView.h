#pragma once

#include "UI/Shell/AppContext.h"
#include "UI/Shell/HostedScreen.h"

class QPushButton;
class SettingsView;

// The settings form as a sheet over the main window: no Updates and no Quick Entry, and "Done" closes the sheet by
// clearing the session's presentation.
class PresentedSettingsView : public HostedScreen
{
    Q_OBJECT

public:
    explicit PresentedSettingsView(const AppContext& context, QWidget* parent = nullptr);

    SettingsView* form() const { return m_form; }
    QPushButton* doneButton() const { return m_done; }

    // The form scrolls inside what the screen leaves beside the button row.
    void fitRoom(QSize room) override;

private:
    AppContext m_context;
    SettingsView* m_form = nullptr;
    QPushButton* m_done = nullptr;
    QWidget* m_buttons = nullptr;
};
