#pragma once

#include "Session/SessionValues.h"
#include "UI/TaskList/TaskListViewBase.h"

class ContentUnavailableView;

// The finished tasks of one scope, newest first under Today, Yesterday, This Week and Earlier, paged in by the
// session; each row reopens its task by its circle and carries the actions menu. It loads when shown unless the
// session's completed list already belongs to its scope, and never shows another scope's tasks.
class CompletedTaskListView : public TaskListViewBase
{
    Q_OBJECT

public:
    CompletedTaskListView(const AppContext& context, CompletedTasksScope scope, QWidget* parent = nullptr);

    CompletedTasksScope scope() const { return m_scope; }
    // The overlay on screen: "loading", the unavailable view's title, or empty.
    QString overlayState() const;
    ContentUnavailableView* unavailableView() const { return m_unavailable; }

protected:
    void rebuild(bool reset) override;
    void showEvent(QShowEvent* event) override;

private:
    bool scopeMatches() const;
    void load();

    CompletedTasksScope m_scope;
    ContentUnavailableView* m_unavailable;
    QWidget* m_loading = nullptr;
};
