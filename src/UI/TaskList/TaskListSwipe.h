#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

struct TaskListEntry;

// One button a swiped row reveals: what it says and shows, its tint, whether it acts, whether releasing the row
// past half its width runs it, and what it does.
struct TaskSwipeAction
{
    QString title;
    QString symbol;
    QColor tint;
    bool isEnabled = true;
    bool allowsFullSwipe = false;
    std::function<void()> run;
};

// The buttons of a row: the leading side shows when the row moves right, the trailing side when it moves left.
struct TaskSwipeActions
{
    QList<TaskSwipeAction> leading;
    QList<TaskSwipeAction> trailing;
};

// The strip of buttons beside a swiped row, laid over the list's viewport; a click on one runs its action.
class TaskSwipeButtons : public QWidget
{
    Q_OBJECT

public:
    TaskSwipeButtons(const QList<TaskSwipeAction>& actions, QWidget* parent);

signals:
    void triggered(int index);
};
