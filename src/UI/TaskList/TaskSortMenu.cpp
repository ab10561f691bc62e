/*
 * Offers the sort orders in a drop-down from a tool button and keeps the choice in one of three
 * stored settings. The session's selection decides which setting is read or written, and it is
 * looked up at each call, so the order itself is not cached here. Opening the menu rebuilds its
 * entries from that setting, and triggering an entry writes back to it. Text that names no order
 * is read as the due date.
 */
#include "UI/TaskList/TaskSortMenu.h"

#include "Session/AppSession.h"
#include "Session/StoredSetting.h"
#include "UI/Style/IconTable.h"

#include <QActionGroup>
#include <QMenu>

namespace {
const QString smartListKey = QStringLiteral("taskListSort.smartList");
const QString projectKey = QStringLiteral("taskListSort.project");
const QString tagKey = QStringLiteral("taskListSort.tag");
} // namespace

TaskSortMenu::TaskSortMenu(const AppContext& context, QWidget* parent)
    : QToolButton(parent)
    , m_session(context.session)
    , m_smartList(new StoredSetting(context.defaults, smartListKey, QStringLiteral("dueDate"), this))
    , m_project(new StoredSetting(context.defaults, projectKey, QStringLiteral("dueDate"), this))
    , m_tag(new StoredSetting(context.defaults, tagKey, QStringLiteral("dueDate"), this))
    , m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("taskList.sortMenu"));
    setToolTip(tr("Sort"));
    setAccessibleName(tr("Sort"));
    setIcon(IconTable::symbolIcon(u"arrow.up.arrow.down"));
    setPopupMode(QToolButton::InstantPopup);
    setMenu(m_menu);
    connect(m_menu, &QMenu::aboutToShow, this, &TaskSortMenu::rebuild);
    // Fills the menu once up front, so sortMenu() has its entries before the first opening.
    rebuild();
}

QString TaskSortMenu::settingKey(const std::optional<SidebarSelection>& selection)
{
    if (selection && selection->kind() == SidebarSelection::Kind::project)
        return projectKey;
    if (selection && selection->kind() == SidebarSelection::Kind::label)
        return tagKey;
    // Any other kind lands here, and so does no selection at all.
    return smartListKey;
}

TaskListSortOption TaskSortMenu::readOption(const QString& stored)
{
    return TaskListSortOption::fromRawValue(stored).value_or(TaskListSortOption::dueDate);
}

QString TaskSortMenu::title(TaskListSortOption option)
{
    switch (option) {
    case TaskListSortOption::dueDate:
        return tr("Due Date");
    case TaskListSortOption::priority:
        return tr("Priority");
    case TaskListSortOption::title:
        return tr("Title");
    case TaskListSortOption::created:
        return tr("Created");
    case TaskListSortOption::updated:
        return tr("Updated");
    }
    // Reached only by a value outside the cases above, which gets an empty text.
    return {};
}

StoredSetting* TaskSortMenu::currentSetting() const
{
    // Once the session is gone the QPointer is null, which counts as no selection and so picks
    // m_smartList.
    const QString key = settingKey(m_session ? m_session->selection() : std::nullopt);
    if (key == projectKey)
        return m_project;
    if (key == tagKey)
        return m_tag;
    return m_smartList;
}

TaskListSortOption TaskSortMenu::sortOption() const
{
    return readOption(currentSetting()->stringValue());
}

void TaskSortMenu::setSortOption(TaskListSortOption option)
{
    // An unknown stored text differs from every raw value, so choosing the due date overwrites it.
    currentSetting()->setValue(option.rawValue());
}

void TaskSortMenu::rebuild()
{
    m_menu->clear();
    // clear() leaves the group alone: it is a child of m_menu, and without this one more would
    // pile up at each opening. On the first run the pointer is null and the delete does nothing.
    delete m_orders;
    // One of the orders: the menu marks it as a radio choice.
    m_orders = new QActionGroup(m_menu);
    m_orders->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
    const TaskListSortOption current = sortOption();
    for (const TaskListSortOption option : TaskListSortOption::allCases()) {
        QAction* entry = m_menu->addAction(title(option));
        m_orders->addAction(entry);
        entry->setData(option.rawValue());
        entry->setCheckable(true);
        entry->setChecked(option == current);
        // Picking an entry makes the exclusive group uncheck the former one, which emits toggled
        // but not triggered, so only the picked entry writes its order.
        connect(entry, &QAction::triggered, this, [this, option] { setSortOption(option); });
    }
}
