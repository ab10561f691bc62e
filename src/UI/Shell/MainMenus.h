#pragma once

#include <QObject>

#include <functional>
#include <optional>

class AppSession;
class AppearanceSettings;
class ConstellationSettings;
class PresentationRouter;
class QAction;
class QMenu;
class QMenuBar;
struct VikunjaTask;

// The main window's menus and their shortcuts. Titles, presence and enabled states are recomputed whenever
// something they read changes (never only when a menu opens), since a shortcut fires only on an enabled action.
class MainMenus : public QObject
{
    Q_OBJECT

public:
    struct Parts
    {
        AppSession* session = nullptr;
        AppearanceSettings* appearance = nullptr;
        ConstellationSettings* constellation = nullptr;
        PresentationRouter* router = nullptr;
        // Opens the quick-entry panel; none leaves the item out.
        std::function<void()> presentQuickEntry;
        std::function<void()> showSettings;
        std::function<void()> quit;
    };

    MainMenus(Parts parts, QMenuBar* menuBar);
    ~MainMenus() override;

    static constexpr double zoomStep = 0.05;
    static constexpr double minimumZoom = 0.75;
    static constexpr double maximumZoom = 1.5;

    // The action with this exact text, in any menu; null when there is none.
    QAction* action(const QString& text) const;
    QMenu* priorityMenu() const { return m_priorityMenu; }

    void update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool canPresent() const;
    std::optional<VikunjaTask> selectedTask() const;
    bool taskRule() const;
    void queueUpdate();

    Parts m_parts;
    QMenuBar* m_menuBar;
    QAction* m_newTask = nullptr;
    QAction* m_quickEntry = nullptr;
    QAction* m_settings = nullptr;
    QAction* m_quit = nullptr;
    QAction* m_zoomIn = nullptr;
    QAction* m_zoomOut = nullptr;
    QAction* m_actualSize = nullptr;
    QAction* m_quickGoTo = nullptr;
    QAction* m_commandPalette = nullptr;
    QAction* m_constellation = nullptr;
    QAction* m_refresh = nullptr;
    QAction* m_editTask = nullptr;
    QAction* m_toggleDone = nullptr;
    QAction* m_toggleFlag = nullptr;
    QMenu* m_priorityMenu = nullptr;
    QAction* m_duplicate = nullptr;
    QAction* m_deleteTask = nullptr;
};
