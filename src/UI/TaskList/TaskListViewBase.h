#pragma once

#include "UI/Shell/AppContext.h"
#include "UI/TaskList/TaskListItemModel.h"
#include "UI/TaskList/TaskListModel.h"
#include "UI/TaskList/TaskListSwipe.h"
#include "UI/TaskList/TaskListViewDelegate.h"
#include "UI/TaskList/TaskListWidget.h"

#include <QListView>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class AppSession;
class LoadMoreFooter;
class QLabel;
class QVBoxLayout;

// What every task list shares: a header with its title, the list over the flat model with the row painter, the
// selection bound to the session's selected task both ways, each row's actions menu, the in-flight spinner, the
// completed pages' footer, overlays laid over the list's viewport, and its model, whose one change
// per event-loop turn rebuilds the lines. A subclass asks its model for its lines in `rebuild`; the
// session is called for commands only.
class TaskListViewBase : public QWidget
{
    Q_OBJECT

public:
    TaskListWidget* list() const { return m_list; }
    TaskListItemModel* model() const { return m_itemModel; }
    QLabel* titleLabel() const { return m_title; }
    TaskListModel* listModel() const { return m_model; }

protected:
    TaskListViewBase(const AppContext& context, TaskListModel::List list, QWidget* parent);
    // Over a screen model made elsewhere, which the view takes over.
    TaskListViewBase(const AppContext& context, std::unique_ptr<TaskListModel> model, QWidget* parent);

    // Lines for the model; `reset` when the list shows something else altogether.
    virtual void rebuild(bool reset) = 0;
    // The circle of a row was clicked (and the row allows it).
    virtual void toggle(const TaskListEntry& entry);
    // Whether open rows offer "Tomorrow" among their trailing swipe actions.
    virtual bool offersTomorrowSwipe() const { return true; }

    // The list's title, shown over it and as its window title.
    void setTitle(const QString& title);
    void scheduleUpdate();
    void updateNow(bool reset);
    // Puts the footer on the model's last line when it is one, loading or not; `action` loads the next page.
    void updateFooter(bool isLoading, std::function<void()> action);
    void addOverlay(QWidget* overlay);
    // An overlay of a spinning indicator over `label`, letting clicks through; added and hidden.
    QWidget* addLoadingOverlay(const QString& label);
    void syncSelectionFromSession();

    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

    AppContext m_context;
    QPointer<AppSession> m_session;
    TaskListModel* m_model;
    QVBoxLayout* m_layout;
    QLabel* m_title;
    TaskListWidget* m_list;
    TaskListItemModel* m_itemModel;
    TaskListViewDelegate* m_delegate;

private:
    void openMenu(int row, const QPoint& at);
    void updateSpinner();
    TaskSwipeActions swipeActions(int row) const;

    QList<QPointer<QWidget>> m_overlays;
    QPointer<LoadMoreFooter> m_footer;
    QTimer m_spinner;
    int m_angle = 0;
    bool m_applyingSelection = false;
};
