/*
 * Builds the actions for one task in two steps: items turns the session's state and the task into
 * a list of plain values, and fill turns such a list into the actions and submenus of a QMenu. The
 * values carry closures, so an operation starts when its action is triggered and not while the
 * menu is built. TaskActionsMenu fills itself when constructed and again on aboutToShow, which is
 * how a task given to setTask or a change in the session reaches the menu.
 */
#include "UI/TaskList/TaskActionsMenu.h"

#include "Session/AppSession.h"
#include "UI/Common/RescheduleTargetLook.h"
#include "UI/Style/IconTable.h"
#include "UI/TaskList/TaskLink.h"


namespace {

TaskMenuItem action(QString title, QString symbol, std::function<void()> run)
{
    TaskMenuItem item;
    item.title = std::move(title);
    item.symbol = std::move(symbol);
    item.run = std::move(run);
    return item;
}

TaskMenuItem submenu(QString title, QString symbol, QList<TaskMenuItem> children)
{
    TaskMenuItem item;
    item.kind = TaskMenuItem::Kind::submenu;
    item.title = std::move(title);
    item.symbol = std::move(symbol);
    item.children = std::move(children);
    return item;
}

// Goes down into the children as well, so an entry of a submenu reads as disabled by itself and
// not just through its parent.
void disable(QList<TaskMenuItem>& items)
{
    for (TaskMenuItem& item : items) {
        item.enabled = false;
        disable(item.children);
    }
}

} // namespace

TaskActionsMenu::TaskActionsMenu(const AppContext& context, VikunjaTask task, QWidget* parent)
    : QMenu(parent)
    , m_session(context.session)
    , m_task(std::move(task))
{
    connect(this, &QMenu::aboutToShow, this, &TaskActionsMenu::rebuild);
    // Filled at once too, so the actions can be found before the menu is first opened.
    rebuild();
}

void TaskActionsMenu::rebuild()
{
    // Once the session is destroyed m_session reads as null, items returns an empty list and the
    // menu ends up empty.
    fill(this, items(m_session, m_task));
}

QString TaskActionsMenu::menuText(const QString& text)
{
    // A project called "R&D" becomes "R&&D", which QMenu draws as "R&D". Text after a tab would be
    // set in the shortcut column, so a tab becomes a space.
    QString shown = text;
    shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
    shown.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return shown;
}

QList<TaskMenuItem> TaskActionsMenu::items(AppSession* session, const VikunjaTask& task)
{
    if (!session)
        return {};
    // The closures are kept in actions and may outlive the session; through this pointer they then
    // do nothing.
    const QPointer<AppSession> guard(session);
    const qint64 id = task.id;
    // Each item starts its operation and returns; results (a duplicate's Bool included) are dropped.
    auto start = [guard](auto operation) {
        return [guard, operation] {
            if (guard)
                operation(*guard);
        };
    };

    // Asked here but applied near the end, when the entries it governs are all in the group.
    const bool canModify = session->canModifyTask(task);
    QList<TaskMenuItem> group;

    // The open copy when there is one: a saved filter's row may be older, and saving from it would write its old
    // values back.
    TaskMenuItem edit = action(tr("Edit Task…"), QStringLiteral("square.and.pencil"), start([task](AppSession& s) {
                                   s.present(AppPresentation::editTask(s.openTask(task.id).value_or(task)));
                               }));
    // No second editor is offered while the session is already presenting something.
    edit.enabled = !session->presentation().has_value();
    group.append(edit);
    group.append(TaskMenuItem::separator());

    // A finished task offers Reopen in place of Complete, and none of the flag, date, priority,
    // move and label entries.
    if (task.done) {
        group.append(action(tr("Reopen"), QStringLiteral("arrow.uturn.backward.circle"),
                            start([id](AppSession& s) { s.reopenCompletedTask(id); })));
    } else {
        group.append(action(tr("Complete"), QStringLiteral("checkmark.circle"),
                            start([id](AppSession& s) { s.toggleDone(id); })));
        group.append(action(task.isFavorite ? tr("Remove Flag") : tr("Flag"),
                            task.isFavorite ? QStringLiteral("star.slash") : QStringLiteral("star"),
                            start([id](AppSession& s) { s.toggleFavorite(id); })));
        group.append(TaskMenuItem::separator());

        QList<TaskMenuItem> due;
        QList<TaskMenuItem> defer;
        // Both lists come from one pass, so Due Date and Defer Until offer the same targets in the
        // same order.
        for (const RescheduleTarget target : RescheduleTarget::allCases()) {
            due.append(action(RescheduleTargetLook::title(target), RescheduleTargetLook::symbol(target),
                              start([id, target](AppSession& s) { s.reschedule(id, target); })));
            defer.append(action(RescheduleTargetLook::title(target), RescheduleTargetLook::symbol(target),
                                start([id, target](AppSession& s) { s.deferTask(id, target); })));
        }
        QList<TaskMenuItem> priorities;
        for (const TaskPriority priority : TaskPriority::allCases())
            priorities.append(
                action(priority.title(), {}, start([id, priority](AppSession& s) { s.setPriority(id, priority); })));
        group.append(submenu(tr("Due Date"), QStringLiteral("calendar"), due));
        group.append(submenu(tr("Defer Until"), QStringLiteral("moon.zzz"), defer));
        group.append(submenu(tr("Priority"), QStringLiteral("exclamationmark"), priorities));
        group.append(TaskMenuItem::separator());

        QList<TaskMenuItem> moves;
        for (const ProjectPath& path : session->writableProjectPaths()) {
            const qint64 projectID = path.project.id;
            TaskMenuItem move =
                action(path.path, {}, start([id, projectID](AppSession& s) { s.moveTask(id, projectID); }));
            move.id = projectID;
            move.checked = projectID == task.projectID;
            // fill looks at the symbol and not at checked, so the two have to be set together for
            // the mark to appear.
            if (move.checked)
                move.symbol = QStringLiteral("checkmark");
            moves.append(move);
        }
        TaskMenuItem moveTo = submenu(tr("Move to"), QStringLiteral("folder"), moves);
        // With nowhere to move to, the submenu stays in its place but cannot be opened.
        moveTo.enabled = !moves.isEmpty();
        group.append(moveTo);

        QList<TaskMenuItem> labels;
        for (const TaskLabelSummary& summary : session->labelSummaries()) {
            const qint64 labelID = summary.id;
            // The state is captured when the list is made, and the click asks for its opposite: a
            // label that is on here is sent as setLabel with false. Rebuilding at each opening
            // keeps that state current.
            const bool on = std::any_of(task.labels.cbegin(), task.labels.cend(),
                                        [labelID](const VikunjaLabel& label) { return label.id == labelID; });
            TaskMenuItem toggle = action(summary.label.title, on ? QStringLiteral("checkmark") : QString(),
                                         start([id, labelID, on](AppSession& s) { s.setLabel(id, labelID, !on); }));
            toggle.id = labelID;
            toggle.checked = on;
            labels.append(toggle);
        }
        TaskMenuItem labelMenu = submenu(tr("Labels"), QStringLiteral("tag"), labels);
        labelMenu.enabled = !labels.isEmpty();
        group.append(labelMenu);
    }

    group.append(TaskMenuItem::separator());
    group.append(
        action(tr("Duplicate"), QStringLiteral("doc.on.doc"), start([task](AppSession& s) { s.duplicateTask(task); })));
    group.append(TaskMenuItem::separator());
    TaskMenuItem remove = action(tr("Delete Task…"), QStringLiteral("trash"),
                                 start([task](AppSession& s) { s.requestTaskDeletion(task); }));
    remove.role = TaskMenuItem::Role::destructive;
    group.append(remove);

    // Runs after every entry that edits, copies or deletes the task and before Copy Link, so a
    // task that may not be modified can still have its link copied. An entry added below this
    // point would stay enabled.
    if (!canModify)
        disable(group);

    // The link is made now rather than on the click, so without one neither the entry nor its
    // separator appears.
    if (const std::optional<QUrl> link = TaskLink::make(*session, id)) {
        group.append(TaskMenuItem::separator());
        const QUrl url = *link;
        group.append(action(tr("Copy Link"), QStringLiteral("link"), [url] { TaskLink::copy(url); }));
    }
    return group;
}

void TaskActionsMenu::fill(QMenu* menu, const QList<TaskMenuItem>& items)
{
    // Submenus of an earlier fill are children of the menu, which `clear` leaves alone.
    const QList<QMenu*> old = menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly);
    menu->clear();
    // The old submenus were gathered before any new one is added, so just those are deleted.
    // Without this each opening would leave another set of child menus behind.
    qDeleteAll(old);
    for (const TaskMenuItem& item : items) {
        if (item.kind == TaskMenuItem::Kind::separator) {
            menu->addSeparator();
            continue;
        }
        QAction* entry = nullptr;
        if (item.kind == TaskMenuItem::Kind::submenu) {
            QMenu* child = menu->addMenu(menuText(item.title));
            fill(child, item.children);
            // A submenu is shown through its menu action, so the properties, state and icon set
            // below reach it like any other entry.
            entry = child->menuAction();
        } else {
            entry = menu->addAction(menuText(item.title));
            if (item.run) {
                // Copied, since the list that item refers to may be gone by the time the action is
                // triggered. The connection has the action as its context and ends with it.
                const std::function<void()> run = item.run;
                QObject::connect(entry, &QAction::triggered, entry, [run] { run(); });
            }
        }
        entry->setProperty("symbol", item.symbol);
        entry->setProperty("destructive", item.role == TaskMenuItem::Role::destructive);
        entry->setEnabled(item.enabled);
        if (item.symbol == QLatin1String("checkmark")) {
            entry->setCheckable(true);
            entry->setChecked(true);
        } else if (!item.symbol.isEmpty()) {
            entry->setIcon(IconTable::symbolIcon(item.symbol));
        }
        // Zero marks an entry that stands for no project or label; its action is left without
        // data.
        if (item.id != 0)
            entry->setData(item.id);
    }
}
