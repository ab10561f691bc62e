#pragma once

#include "Session/SessionValues.h"
#include "UI/Shell/AppContext.h"
#include "UI/Shell/AppShellKind.h"
#include "UI/TaskList/TaskListViewBase.h"

#include <memory>
#include <optional>

class AppSession;
class BusyIndicator;
class ContentUnavailableView;
class LoadMoreFooter;
class QLabel;
class QLineEdit;
class QToolButton;
class StoredSetting;
class TaskSortMenu;

// The open tasks of the current destination, in date sections or in the chosen order, with a project's completed
// tasks below them when "Show Completed" is on. It reads the session and calls its operations; the selection is
// the session's selected task, both ways.
class TaskListView : public TaskListViewBase
{
    Q_OBJECT

public:
    explicit TaskListView(const AppContext& context, QWidget* parent = nullptr,
                          AppShellKind shellKind = AppShellKind::columns);
    // Over a screen model made elsewhere (the open list's), which the view takes over; the session in `context`, if
    // any, is called for commands only.
    TaskListView(const AppContext& context, std::unique_ptr<TaskListModel> model, QWidget* parent = nullptr,
                 AppShellKind shellKind = AppShellKind::columns);

    // "completedTasksVisible.project." and the project id, or "none".
    static QString showCompletedTasksKey(std::optional<qint64> projectID);

    QLineEdit* searchField() const { return m_search; }
    TaskSortMenu* sortMenu() const { return m_sortMenu; }
    QToolButton* listOptions() const { return m_listOptions; }
    // The overlay on screen: "loading", "No Open Tasks", "No Results" or empty.
    QString overlayState() const;

    // Reads the destination again (its completed toggle too) and restarts the completed load: the main window
    // hands the view a new destination.
    void destinationChanged();

protected:
    void rebuild(bool reset) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<qint64> projectID() const;
    TaskListSortOption sortOption() const;
    bool showsCompleted() const;
    bool isShowingPopulatedCompletedSection() const;
    // `hasOpenTasks`: the list shows at least one open task.
    void updateOverlay(bool hasOpenTasks);
    void startCompletedLoad();

    AppShellKind m_shellKind;
    StoredSetting* m_smartListSort;
    StoredSetting* m_projectSort;
    StoredSetting* m_tagSort;
    StoredSetting* m_showCompleted = nullptr;
    QLineEdit* m_search;
    QToolButton* m_listOptions;
    TaskSortMenu* m_sortMenu;
    ContentUnavailableView* m_empty;
    QWidget* m_loading = nullptr;
    std::optional<std::pair<std::optional<qint64>, bool>> m_completedTrigger;
};
