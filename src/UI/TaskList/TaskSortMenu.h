#pragma once

#include "Model/TaskSort.h"
#include "Session/SessionValues.h"
#include "UI/Shell/AppContext.h"

#include <QPointer>
#include <QToolButton>

#include <optional>

class AppSession;
class QActionGroup;
class QMenu;
class StoredSetting;

// The "Sort" button of the open-task list: one stored order for every project, one for every tag and one for the
// other destinations. The menu is read again each time it opens, with exactly one order checked; choosing writes
// only the setting of the current destination's kind, and every reader of that setting hears it.
class TaskSortMenu : public QToolButton
{
    Q_OBJECT

public:
    explicit TaskSortMenu(const AppContext& context, QWidget* parent = nullptr);

    // The key of the destination's kind: "taskListSort.project", "taskListSort.tag" or "taskListSort.smartList".
    static QString settingKey(const std::optional<SidebarSelection>& selection);
    // A stored text read as an order; anything but the five raw values is the due date.
    static TaskListSortOption readOption(const QString& stored);
    static QString title(TaskListSortOption option);

    TaskListSortOption sortOption() const;
    void setSortOption(TaskListSortOption option);

    QMenu* sortMenu() const { return m_menu; }
    // Refills the entries from the settings (done each time the menu is about to show).
    void rebuild();

private:
    StoredSetting* currentSetting() const;

    QPointer<AppSession> m_session;
    StoredSetting* m_smartList;
    StoredSetting* m_project;
    StoredSetting* m_tag;
    QMenu* m_menu;
    QPointer<QActionGroup> m_orders;
};
