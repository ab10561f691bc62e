#pragma once

#include "UI/Shell/AppContext.h"
#include "UI/Shell/MainMenus.h"
#include "UI/Shell/MainView.h"

#include <QMainWindow>

#include <functional>

class AppScaledSurface;
class RootView;

// The one main window: the menus over the phase pages, all inside the zoomed surface. Closing it asks the
// application to quit (the settings window and any sheet go with it).
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    struct Parts
    {
        MainViewServices services;
        // Opens the quick-entry panel; none leaves the menu item out.
        std::function<void()> presentQuickEntry;
        std::function<void()> showSettings;
        // Quits the program; closing the window calls it too.
        std::function<void()> quit;
    };

    MainWindow(const AppContext& context, Parts parts, QWidget* parent = nullptr);

    RootView* rootView() const { return m_rootView; }
    AppScaledSurface* surface() const { return m_surface; }
    MainMenus* menus() const { return m_menus; }

    // Shows, restores, raises and activates the window.
    void bringForward();

signals:
    // Each time the window comes on screen: start-up runs from here.
    void shown();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The title of what the window shows, followed by " — Kovra"; "Kovra" alone when it shows nothing titled.
    void showTitle(const QString& title);

    std::function<void()> m_quit;
    std::shared_ptr<QSettings> m_defaults;
    RootView* m_rootView = nullptr;
    AppScaledSurface* m_surface = nullptr;
    MainMenus* m_menus = nullptr;
};
