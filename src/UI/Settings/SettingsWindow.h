#pragma once

#include "UI/Shell/AppContext.h"

#include <QWidget>

class SettingsView;
class SoftwareUpdates;

// The separate "Settings" window: a secondary window of the main window (it closes with it and never keeps the
// program running), holding the settings form inside the zoom surface. Built anew after it was closed.
class SettingsWindow : public QWidget
{
    Q_OBJECT

public:
    SettingsWindow(const AppContext& context, SoftwareUpdates* updates, QWidget* mainWindow = nullptr);

    // Brings the open settings window of `mainWindow` to the front, or makes one and shows it. `updates` may be null.
    static SettingsWindow* showOrRaise(const AppContext& context, QWidget* mainWindow,
                                       SoftwareUpdates* updates = nullptr);
    // The open settings window of `mainWindow`, or null.
    static SettingsWindow* openWindow(QWidget* mainWindow);

    SettingsView* form() const { return m_form; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SettingsView* m_form = nullptr;
    bool m_closed = false;
};
