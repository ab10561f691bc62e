#pragma once

// Reaching sheets the way a user does: the sidebar's header buttons and its rows' context menus.

#include "UI/Sidebar/SidebarItemModel.h"
#include "UI/Sidebar/SidebarView.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <memory>

namespace UITesting {

// Clicks one of the sidebar's header buttons ("sidebar.newProject", "sidebar.newTag").
inline bool clickSidebarButton(SidebarView* sidebar, const QString& name)
{
    auto* button = sidebar ? sidebar->findChild<QToolButton*>(name) : nullptr;
    if (!button)
        return false;
    button->click();
    return true;
}

// Triggers the enabled entry `text` of the context menu of the sidebar's row for `row`.
inline bool triggerSidebarMenu(SidebarView* sidebar, const SidebarSelection& row, const QString& text)
{
    if (!sidebar)
        return false;
    sidebar->refreshNow();
    const QModelIndexList rows = sidebar->model()->indexesFor(row);
    if (rows.isEmpty())
        return false;
    std::unique_ptr<QMenu> menu(sidebar->makeContextMenu(rows.first()));
    for (QAction* action : menu->actions()) {
        if (action->text() == text && action->isEnabled()) {
            action->trigger();
            return true;
        }
    }
    return false;
}

// Whether the sidebar shows a row for `row`.
inline bool sidebarShows(SidebarView* sidebar, const SidebarSelection& row)
{
    sidebar->refreshNow();
    return !sidebar->model()->indexesFor(row).isEmpty();
}

} // namespace UITesting
