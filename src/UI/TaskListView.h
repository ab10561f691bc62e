#pragma once

#include "Session/SessionValues.h"
#include "UI/AppContext.h"
#include "UI/AppShellKind.h"
#include "UI/TaskListViewModel.h"

#include <QListView>
#include <QPointer>
#include <QTimer>
#include <QWidget>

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

// The list itself: single selection on task rows only; a right-click opens the row's menu without selecting it.
class TaskListWidget : public QListView
{
    Q_OBJECT

public:
    explicit TaskListWidget(QWidget* parent = nullptr);

signals:
    // A row's menu was asked for (mouse or menu key), at a point of the viewport.
    void menuRequested(int row, const QPoint& at);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// The open tasks of the current destination, in date sections or in the chosen order, with a project's completed
// tasks below them when "Show Completed" is on. It reads the session and calls its operations; the selection is
// the session's selected task, both ways.
class TaskListView : public QWidget
{
    Q_OBJECT

public:
    explicit TaskListView(const AppContext& context, QWidget* parent = nullptr,
                          AppShellKind shellKind = AppShellKind::columns);

    // "completedTasksVisible.project." and the project id, or "none".
    static QString showCompletedTasksKey(std::optional<qint64> projectID);

    TaskListWidget* list() const { return m_list; }
    TaskListViewModel* model() const { return m_model; }
    QLineEdit* searchField() const { return m_search; }
    QLabel* titleLabel() const { return m_title; }
    TaskSortMenu* sortMenu() const { return m_sortMenu; }
    QToolButton* listOptions() const { return m_listOptions; }
    // The overlay on screen: "loading", "No Open Tasks", "No Results" or empty.
    QString overlayState() const;

    // Reads the destination again (its completed toggle too) and restarts the completed load: the main window
    // hands the view a new destination.
    void destinationChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::optional<qint64> projectID() const;
    TaskListSortOption sortOption() const;
    bool showsCompleted() const;
    bool isShowingPopulatedCompletedSection() const;
    TaskListEntry taskEntry(const VikunjaTask& task, bool showsProject, TaskListEntry::Kind kind,
                            const QHash<qint64, const TaskListEntry*>& previous) const;
    void scheduleUpdate();
    void update(bool reset);
    void updateOverlay();
    void updateFooter();
    void syncSelectionFromSession();
    void startCompletedLoad();
    void openMenu(int row, const QPoint& at);
    void updateSpinner();

    AppContext m_context;
    QPointer<AppSession> m_session;
    AppShellKind m_shellKind;
    StoredSetting* m_smartListSort;
    StoredSetting* m_projectSort;
    StoredSetting* m_tagSort;
    StoredSetting* m_showCompleted = nullptr;
    QLabel* m_title;
    QLineEdit* m_search;
    QToolButton* m_listOptions;
    TaskSortMenu* m_sortMenu;
    TaskListWidget* m_list;
    TaskListViewModel* m_model;
    TaskListViewDelegate* m_delegate;
    ContentUnavailableView* m_empty;
    QWidget* m_loading;
    QPointer<LoadMoreFooter> m_footer;
    QTimer m_coalesce;
    QTimer m_spinner;
    int m_angle = 0;
    bool m_pendingReset = true;
    bool m_applyingSelection = false;
    std::optional<std::pair<std::optional<qint64>, bool>> m_completedTrigger;
};
