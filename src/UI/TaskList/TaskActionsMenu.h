#pragma once

#include "Model/VikunjaModels.h"
#include "UI/Shell/AppContext.h"

#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>

class AppSession;

// One entry of the task actions menu as a value: the menu is built from these when it opens, and tests read them.
struct TaskMenuItem
{
    enum class Kind { action, separator, submenu };
    enum class Role { normal, destructive };

    Kind kind = Kind::action;
    QString title;
    // The symbol name; "checkmark" is shown as the menu's own check mark.
    QString symbol;
    bool enabled = true;
    bool checked = false;
    Role role = Role::normal;
    // The project or label an entry of "Move to" or "Labels" stands for.
    qint64 id = 0;
    QList<TaskMenuItem> children;
    // Starts the item's session operation and returns.
    std::function<void()> run;

    static TaskMenuItem separator()
    {
        TaskMenuItem item;
        item.kind = Kind::separator;
        return item;
    }
};

// The menu of everything that can be done to one task. It reads the session each time it opens and every item
// starts one session operation; refusals and messages are the session's. A row's context menu and the detail
// pane's toolbar menu are both filled by `fill`.
class TaskActionsMenu : public QMenu
{
    Q_OBJECT

public:
    TaskActionsMenu(const AppContext& context, VikunjaTask task, QWidget* parent = nullptr);

    void setTask(VikunjaTask task) { m_task = std::move(task); }
    const VikunjaTask& task() const { return m_task; }

    // The items for `task` as the session stands now.
    static QList<TaskMenuItem> items(AppSession* session, const VikunjaTask& task);
    // Replaces the content of `menu` with actions for `items`; each action keeps its symbol name in the property
    // "symbol".
    static void fill(QMenu* menu, const QList<TaskMenuItem>& items);
    // Data shown in a menu: an ampersand is no mnemonic and a tab no shortcut.
    static QString menuText(const QString& text);

    // Rebuilds the actions from the session (done each time the menu is about to show).
    void rebuild();

private:
    QPointer<AppSession> m_session;
    VikunjaTask m_task;
};
