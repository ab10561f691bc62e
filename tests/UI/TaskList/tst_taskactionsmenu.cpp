#include "Session/StoredSetting.h"
#include "SessionTesting.h"
#include "UI/TaskList/TaskActionsMenu.h"
#include "UI/TaskList/TaskLink.h"
#include "UI/TaskList/TaskRow.h"
#include "UI/TaskList/TaskSortMenu.h"

#include "../UITesting.h"
#include "BackendSession.h"

#include "LocalWorkspace/LocalStore.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// The menu as "Title [symbol]" lines, "-" for a separator, "(off)" for a disabled entry, "(x)" for a checked one,
// "(destructive)"; a submenu's entries follow indented.
QStringList describe(const QList<TaskMenuItem>& items, const QString& indent = {})
{
    QStringList out;
    for (const TaskMenuItem& item : items) {
        if (item.kind == TaskMenuItem::Kind::separator) {
            out.append(indent + QStringLiteral("-"));
            continue;
        }
        QString line = indent + item.title;
        if (!item.symbol.isEmpty() && item.symbol != QLatin1String("checkmark"))
            line += QStringLiteral(" [") + item.symbol + QLatin1Char(']');
        if (item.checked)
            line += QStringLiteral(" (x)");
        if (!item.enabled)
            line += QStringLiteral(" (off)");
        if (item.role == TaskMenuItem::Role::destructive)
            line += QStringLiteral(" (destructive)");
        out.append(line);
        out.append(describe(item.children, indent + QStringLiteral("  ")));
    }
    return out;
}

// The top level only.
QStringList topLevel(const QList<TaskMenuItem>& items)
{
    QStringList out;
    for (const QString& line : describe(items)) {
        if (!line.startsWith(QLatin1Char(' ')))
            out.append(line);
    }
    return out;
}

// `path`: the entries' texts from the top, joined by "|".
QAction* findAction(QMenu* menu, const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('|'));
    QMenu* current = menu;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QAction* found = nullptr;
        for (QAction* action : current->actions()) {
            if (action->text() == parts[i])
                found = action;
        }
        if (!found)
            return nullptr;
        if (i == parts.size() - 1)
            return found;
        current = found->menu();
        if (!current)
            return nullptr;
    }
    return nullptr;
}

ProjectPath pathOf(qint64 id, const QString& path)
{
    ProjectPath p;
    p.project.id = id;
    p.project.title = path.section(QStringLiteral(" / "), -1);
    p.path = path;
    return p;
}

struct MenuSession : BackendSession
{
    MenuSession()
    {
        SessionTesting::of(session).setServerAddress(QStringLiteral("https://tasks.example.com"));
        SessionTesting::of(session).setWritableProjectPaths(
            {pathOf(5, QStringLiteral("Home")), pathOf(6, QStringLiteral("Home / R&D\tLab"))});
        VikunjaTask open = taskNamed(7, QStringLiteral("Open"));
        VikunjaLabel errands;
        errands.id = 30;
        errands.title = QStringLiteral("Errands");
        open.labels = {errands};
        withTasks({open});
        VikunjaLabel calls;
        calls.id = 31;
        calls.title = QStringLiteral("Calls");
        withLabels({errands, calls});
    }
    AppContext context() const
    {
        AppContext c;
        c.session = session.get();
        c.defaults = defaults;
        return c;
    }
};

} // namespace

class TestTaskActionsMenu : public QObject
{
    Q_OBJECT

private slots:
    void openTaskMenu()
    {
        MenuSession f;
        const QList<TaskMenuItem> items = TaskActionsMenu::items(f.session.get(), f.openTask(7));
        const QStringList expected{
            QStringLiteral("Edit Task… [square.and.pencil]"),
            QStringLiteral("-"),
            QStringLiteral("Complete [checkmark.circle]"),
            QStringLiteral("Flag [star]"),
            QStringLiteral("-"),
            QStringLiteral("Due Date [calendar]"),
            QStringLiteral("  Today [sun.max]"),
            QStringLiteral("  Tomorrow [sunrise]"),
            QStringLiteral("  This Weekend [beach.umbrella]"),
            QStringLiteral("  Next Week [calendar]"),
            QStringLiteral("  No Date [xmark.circle]"),
            QStringLiteral("Defer Until [moon.zzz]"),
            QStringLiteral("  Today [sun.max]"),
            QStringLiteral("  Tomorrow [sunrise]"),
            QStringLiteral("  This Weekend [beach.umbrella]"),
            QStringLiteral("  Next Week [calendar]"),
            QStringLiteral("  No Date [xmark.circle]"),
            QStringLiteral("Priority [exclamationmark]"),
            QStringLiteral("  Unset"),
            QStringLiteral("  Low"),
            QStringLiteral("  Medium"),
            QStringLiteral("  High"),
            QStringLiteral("  Urgent"),
            QStringLiteral("  DO NOW"),
            QStringLiteral("-"),
            QStringLiteral("Move to [folder]"),
            QStringLiteral("  Home (x)"),
            QStringLiteral("  Home / R&D\tLab"),
            QStringLiteral("Labels [tag]"),
            QStringLiteral("  Calls"),
            QStringLiteral("  Errands (x)"),
            QStringLiteral("-"),
            QStringLiteral("Duplicate [doc.on.doc]"),
            QStringLiteral("-"),
            QStringLiteral("Delete Task… [trash] (destructive)"),
            QStringLiteral("-"),
            QStringLiteral("Copy Link [link]"),
        };
        const QStringList actual = describe(items);
        for (qsizetype i = 0; i < std::max(actual.size(), expected.size()); ++i)
            QCOMPARE(actual.value(i), expected.value(i));
    }

    void menuVariants_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("done task") << "done"
                                   << QStringList{"Edit Task… [square.and.pencil]",
                                                  "-",
                                                  "Reopen [arrow.uturn.backward.circle]",
                                                  "-",
                                                  "Duplicate [doc.on.doc]",
                                                  "-",
                                                  "Delete Task… [trash] (destructive)",
                                                  "-",
                                                  "Copy Link [link]"};
        QTest::newRow("flagged") << "flagged"
                                 << QStringList{"Edit Task… [square.and.pencil]",
                                                "-",
                                                "Complete [checkmark.circle]",
                                                "Remove Flag [star.slash]",
                                                "-",
                                                "Due Date [calendar]",
                                                "Defer Until [moon.zzz]",
                                                "Priority [exclamationmark]",
                                                "-",
                                                "Move to [folder]",
                                                "Labels [tag]",
                                                "-",
                                                "Duplicate [doc.on.doc]",
                                                "-",
                                                "Delete Task… [trash] (destructive)",
                                                "-",
                                                "Copy Link [link]"};
        QTest::newRow("read-only: all but Copy Link off") << "read-only"
                                                          << QStringList{"Edit Task… [square.and.pencil] (off)",
                                                                         "-",
                                                                         "Complete [checkmark.circle] (off)",
                                                                         "Flag [star] (off)",
                                                                         "-",
                                                                         "Due Date [calendar] (off)",
                                                                         "Defer Until [moon.zzz] (off)",
                                                                         "Priority [exclamationmark] (off)",
                                                                         "-",
                                                                         "Move to [folder] (off)",
                                                                         "Labels [tag] (off)",
                                                                         "-",
                                                                         "Duplicate [doc.on.doc] (off)",
                                                                         "-",
                                                                         "Delete Task… [trash] (off) (destructive)",
                                                                         "-",
                                                                         "Copy Link [link]"};
        QTest::newRow("in flight") << "changing"
                                   << QStringList{"Edit Task… [square.and.pencil] (off)",
                                                  "-",
                                                  "Complete [checkmark.circle] (off)",
                                                  "Flag [star] (off)",
                                                  "-",
                                                  "Due Date [calendar] (off)",
                                                  "Defer Until [moon.zzz] (off)",
                                                  "Priority [exclamationmark] (off)",
                                                  "-",
                                                  "Move to [folder] (off)",
                                                  "Labels [tag] (off)",
                                                  "-",
                                                  "Duplicate [doc.on.doc] (off)",
                                                  "-",
                                                  "Delete Task… [trash] (off) (destructive)",
                                                  "-",
                                                  "Copy Link [link]"};
        QTest::newRow("a sheet shown: only Edit off") << "sheet"
                                                      << QStringList{"Edit Task… [square.and.pencil] (off)",
                                                                     "-",
                                                                     "Complete [checkmark.circle]",
                                                                     "Flag [star]",
                                                                     "-",
                                                                     "Due Date [calendar]",
                                                                     "Defer Until [moon.zzz]",
                                                                     "Priority [exclamationmark]",
                                                                     "-",
                                                                     "Move to [folder]",
                                                                     "Labels [tag]",
                                                                     "-",
                                                                     "Duplicate [doc.on.doc]",
                                                                     "-",
                                                                     "Delete Task… [trash] (destructive)",
                                                                     "-",
                                                                     "Copy Link [link]"};
        QTest::newRow("local workspace: no link, no separator before it")
            << "local"
            << QStringList{"Edit Task… [square.and.pencil]",
                           "-",
                           "Complete [checkmark.circle]",
                           "Flag [star]",
                           "-",
                           "Due Date [calendar]",
                           "Defer Until [moon.zzz]",
                           "Priority [exclamationmark]",
                           "-",
                           "Move to [folder]",
                           "Labels [tag]",
                           "-",
                           "Duplicate [doc.on.doc]",
                           "-",
                           "Delete Task… [trash] (destructive)"};
        QTest::newRow("no projects, no labels") << "empty lists"
                                                << QStringList{"Edit Task… [square.and.pencil]",
                                                               "-",
                                                               "Complete [checkmark.circle]",
                                                               "Flag [star]",
                                                               "-",
                                                               "Due Date [calendar]",
                                                               "Defer Until [moon.zzz]",
                                                               "Priority [exclamationmark]",
                                                               "-",
                                                               "Move to [folder] (off)",
                                                               "Labels [tag] (off)",
                                                               "-",
                                                               "Duplicate [doc.on.doc]",
                                                               "-",
                                                               "Delete Task… [trash] (destructive)",
                                                               "-",
                                                               "Copy Link [link]"};
    }

    void menuVariants()
    {
        QFETCH(QString, variant);
        QFETCH(QStringList, expected);
        MenuSession f;
        VikunjaTask task = f.openTask(7);
        if (variant == QLatin1String("done"))
            task.done = true;
        if (variant == QLatin1String("flagged"))
            task.isFavorite = true;
        if (variant == QLatin1String("sheet"))
            SessionTesting::of(f.session).setPresentation(AppPresentation::plain(AppPresentation::Kind::settings));
        if (variant == QLatin1String("local"))
            SessionTesting::of(f.session).setMode(WorkspaceMode::local);
        if (variant == QLatin1String("empty lists")) {
            SessionTesting::of(f.session).setWritableProjectPaths({});
            SessionTesting::of(f.session).setLabelSummaries({});
        }
        f.inState(variant);
        QCOMPARE(topLevel(TaskActionsMenu::items(f.session.get(), task)), expected);
    }

    // Every item starts its own session operation.
    void everyItemCallsItsOperation_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("complete") << "Complete"
                                  << "done";
        QTest::newRow("flag") << "Flag"
                              << "flagged";
        QTest::newRow("due today") << "Due Date|Today"
                                   << "due 2027-01-15";
        QTest::newRow("due cleared") << "Due Date|No Date"
                                     << "due none";
        QTest::newRow("defer tomorrow") << "Defer Until|Tomorrow"
                                        << "start 2027-01-16";
        QTest::newRow("defer cleared") << "Defer Until|No Date"
                                       << "start none";
        QTest::newRow("priority") << "Priority|DO NOW"
                                  << "priority 5";
        QTest::newRow("move") << "Move to|Home / R&&D Lab"
                              << "project 6";
        QTest::newRow("move to the current project") << "Move to|Home"
                                                     << "project 5";
        QTest::newRow("label removed") << "Labels|Errands"
                                       << "labels";
        QTest::newRow("label added") << "Labels|Calls"
                                     << "labels 30,31";
        QTest::newRow("duplicate") << "Duplicate"
                                   << "duplicateTask";
        QTest::newRow("delete asks") << "Delete Task…"
                                     << "pending deletion";
        QTest::newRow("edit presents") << "Edit Task…"
                                       << "editing";
    }

    void everyItemCallsItsOperation()
    {
        QFETCH(QString, path);
        QFETCH(QString, outcome);
        MenuSession f;
        VikunjaTask task = f.openTask(7);
        task.dueDate = Instant::fromSecs(1'700'000'000);
        task.startDate = Instant::fromSecs(1'700'000'000);
        f.withTasks({task});
        f.withLabels(f.backend->labels);
        QMenu menu;
        TaskActionsMenu::fill(&menu, TaskActionsMenu::items(f.session.get(), task));
        QAction* action = findAction(&menu, path);
        QVERIFY2(action, qPrintable(path));
        action->trigger();
        const auto day = [&](std::optional<Instant> instant) {
            return instant ? instant->toDateTime().toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("none");
        };
        QVERIFY(eventually([&] { return f.backend->heldCount() == 0 && f.session->mutatingTaskIDs().isEmpty(); }));
        const VikunjaTask now = f.openTask(7);
        QString seen;
        if (outcome == QLatin1String("done"))
            seen = f.session->tasks().isEmpty() || f.backend->callsOf(QStringLiteral("updateTask")).value(0).task->done
                       ? QStringLiteral("done")
                       : QString();
        else if (outcome == QLatin1String("flagged"))
            seen = now.isFavorite ? outcome : QString();
        else if (outcome.startsWith(QLatin1String("due")))
            seen = QStringLiteral("due ") + day(now.dueDate);
        else if (outcome.startsWith(QLatin1String("start")))
            seen = QStringLiteral("start ") + day(now.startDate);
        else if (outcome.startsWith(QLatin1String("priority")))
            seen = QStringLiteral("priority %1").arg(now.priority);
        else if (outcome.startsWith(QLatin1String("project")))
            seen = QStringLiteral("project %1").arg(now.projectID);
        else if (outcome.startsWith(QLatin1String("labels"))) {
            QStringList ids;
            for (const VikunjaLabel& label : now.labels)
                ids.append(QString::number(label.id));
            ids.sort();
            seen = (QStringLiteral("labels ") + ids.join(QLatin1Char(','))).trimmed();
        } else if (outcome == QLatin1String("duplicateTask"))
            seen = f.backend->callsOf(outcome).size() == 1 ? outcome : QString();
        else if (outcome == QLatin1String("pending deletion"))
            seen = f.session->pendingTaskDeletion() ? outcome : QString();
        else if (outcome == QLatin1String("editing"))
            seen = f.session->presentation() && f.session->presentation()->task() ? outcome : QString();
        QCOMPARE(seen, outcome);
        QCOMPARE(f.shown(), QString());
    }

    void copyLinkPutsThePlainLinkOnTheClipboard()
    {
        MenuSession f;
        InstanceInfo info;
        info.frontendURL = QStringLiteral("https://app.example.com/vikunja/");
        SessionTesting::of(f.session).setInstanceInfo(info);
        f.inState(QStringLiteral("read-only"));
        QApplication::clipboard()->setText(QStringLiteral("before"));
        QMenu menu;
        TaskActionsMenu::fill(&menu, TaskActionsMenu::items(f.session.get(), f.openTask(7)));
        QAction* copy = findAction(&menu, QStringLiteral("Copy Link"));
        QVERIFY(copy && copy->isEnabled());
        QCOMPARE(copy->property("symbol").toString(), QStringLiteral("link"));
        copy->trigger();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("https://app.example.com/vikunja/tasks/7"));
    }

    void taskLinkRules_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("frontend");
        QTest::addColumn<bool>("hasInfo");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("link");
        const QString none;
        QTest::newRow("front end first") << true << "https://app.example.com" << true << "https://api.example.com"
                                         << "https://app.example.com/tasks/42";
        QTest::newRow("empty front end: server address") << true << "" << true << "https://api.example.com"
                                                         << "https://api.example.com/tasks/42";
        QTest::newRow("no server information")
            << true << "https://app.example.com" << false << "https://api.example.com"
            << "https://api.example.com/tasks/42";
        QTest::newRow("trailing slash, one slash") << true << "https://app.example.com/" << true << ""
                                                   << "https://app.example.com/tasks/42";
        QTest::newRow("a path stays in front") << true << "https://example.com/todo" << true << ""
                                               << "https://example.com/todo/tasks/42";
        QTest::newRow("a port") << true << "http://example.com:3456" << true << ""
                                << "http://example.com:3456/tasks/42";
        QTest::newRow("bare host with a port") << true << "example.com:3456" << true << "" << none;
        QTest::newRow("text with spaces") << true << "https://exa mple.com" << true << "" << none;
        QTest::newRow("no host") << true << "https:///tasks" << true << "" << none;
        QTest::newRow("empty everything") << true << "" << true << "" << none;
        QTest::newRow("local workspace") << false << "https://app.example.com" << true << "" << none;
        // Only web addresses give a link.
        QTest::newRow("a script address") << true << "javascript://example.com/%0Aalert(1)" << true << "" << none;
        QTest::newRow("a file address") << true << "file://host/etc/passwd" << true << "" << none;
        QTest::newRow("ftp") << true << "ftp://example.com" << true << "" << none;
        // What goes to the clipboard carries no credentials of the server's self-description.
        QTest::newRow("user and password dropped") << true << "https://alice:s3cret@app.example.com/todo" << true << ""
                                                   << "https://app.example.com/todo/tasks/42";
        QTest::newRow("user alone dropped") << true << "https://alice@app.example.com" << true << ""
                                            << "https://app.example.com/tasks/42";
    }

    void taskLinkRules()
    {
        QFETCH(bool, server);
        QFETCH(QString, frontend);
        QFETCH(bool, hasInfo);
        QFETCH(QString, address);
        QFETCH(QString, link);
        std::optional<InstanceInfo> info;
        if (hasInfo) {
            info = InstanceInfo();
            info->frontendURL = frontend;
        }
        const std::optional<QUrl> made =
            TaskLink::make(server ? WorkspaceMode::server : WorkspaceMode::local, info, address, 42);
        QCOMPARE(made ? QString::fromUtf8(made->toEncoded()) : QString(), link);
    }

    void dataInMenusIsShownAsData()
    {
        MenuSession f;
        QMenu menu;
        TaskActionsMenu::fill(&menu, TaskActionsMenu::items(f.session.get(), f.openTask(7)));
        QAction* lab = findAction(&menu, QStringLiteral("Move to|Home / R&&D Lab"));
        QVERIFY(lab);
        QCOMPARE(lab->data().toLongLong(), 6);
        QVERIFY(!lab->isChecked());
        QAction* home = findAction(&menu, QStringLiteral("Move to|Home"));
        QVERIFY(home->isCheckable() && home->isChecked());
        QCOMPARE(TaskActionsMenu::menuText(QStringLiteral("a&b\tc")), QStringLiteral("a&&b c"));
    }

    // The row's context menu, opened by a right-click and by the menu key, built afresh from the session.
    void contextMenuOfARow()
    {
        MenuSession f;
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* row = new TaskRow({f.openTask(7), {}});
        layout->addWidget(row);
        auto* menu = new TaskActionsMenu(f.context(), f.openTask(7), &window);
        row->setContextMenuPolicy(Qt::CustomContextMenu);
        int opened = 0;
        connect(row, &QWidget::customContextMenuRequested, &window, [&](const QPoint& at) {
            ++opened;
            menu->popup(row->mapToGlobal(at));
        });
        window.resize(400, 80);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // What the window makes of a right-click and of the menu key.
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(200, 10), row->mapToGlobal(QPoint(200, 10)));
        QApplication::sendEvent(row, &click);
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(opened, 1);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Edit Task…"));
        UITesting::savePicture(menu, QStringLiteral("taskactionsmenu"));
        menu->hide();

        // The session changed meanwhile: the next opening reads it.
        SessionTesting::of(f.session).setPresentation(AppPresentation::plain(AppPresentation::Kind::settings));
        row->setFocus();
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(10, 10), row->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(row, &key);
        QTRY_VERIFY(menu->isVisible());
        QCOMPARE(opened, 2);
        QVERIFY(!menu->actions().first()->isEnabled());
        menu->hide();
    }

    void sortMenuWritesOnlyTheKeyOfTheDestinationKind_data()
    {
        QTest::addColumn<std::optional<SidebarSelection>>("selection");
        QTest::addColumn<QString>("key");
        QTest::newRow("tag") << std::optional(SidebarSelection::label(3)) << "taskListSort.tag";
        QTest::newRow("project") << std::optional(SidebarSelection::project(5)) << "taskListSort.project";
        QTest::newRow("smart list") << std::optional(SidebarSelection::today()) << "taskListSort.smartList";
        QTest::newRow("saved filter") << std::optional(SidebarSelection::savedFilter(-2)) << "taskListSort.smartList";
        QTest::newRow("nothing selected") << std::optional<SidebarSelection>() << "taskListSort.smartList";
    }

    void sortMenuWritesOnlyTheKeyOfTheDestinationKind()
    {
        QFETCH(std::optional<SidebarSelection>, selection);
        QFETCH(QString, key);
        MenuSession f;
        SessionTesting::of(f.session).setSelection(selection);
        TaskSortMenu button(f.context());
        QCOMPARE(button.objectName(), QStringLiteral("taskList.sortMenu"));
        QCOMPARE(button.toolTip(), QStringLiteral("Sort"));
        QCOMPARE(button.accessibleName(), QStringLiteral("Sort"));
        // A second reader of the key hears the choice at once.
        StoredSetting reader(f.defaults, key, QStringLiteral("dueDate"));
        QSignalSpy heard(&reader, &StoredSetting::changed);
        button.rebuild();
        findAction(button.sortMenu(), QStringLiteral("Title"))->trigger();
        QCOMPARE(heard.size(), 1);
        for (const QString& other : {QStringLiteral("taskListSort.tag"), QStringLiteral("taskListSort.project"),
                                     QStringLiteral("taskListSort.smartList")}) {
            QCOMPARE(f.defaults->contains(other), other == key);
        }
        QCOMPARE(f.defaults->value(key).toString(), QStringLiteral("title"));
        QCOMPARE(button.sortOption(), TaskListSortOption(TaskListSortOption::title));
    }

    void sortMenuUnknownTextAndOneCheckMark()
    {
        MenuSession f;
        f.defaults->setValue(QStringLiteral("taskListSort.smartList"), QStringLiteral("byMood"));
        TaskSortMenu button(f.context());
        const auto checked = [&] {
            button.rebuild();
            QStringList titles;
            for (QAction* action : button.sortMenu()->actions()) {
                if (action->isChecked())
                    titles.append(action->text());
            }
            return titles;
        };
        QCOMPARE(checked(), QStringList{QStringLiteral("Due Date")});
        // A one-of choice: every order is in one exclusive group, so the menu draws radio marks.
        QActionGroup* group = button.sortMenu()->actions().constFirst()->actionGroup();
        QVERIFY(group);
        QCOMPARE(group->exclusionPolicy(), QActionGroup::ExclusionPolicy::Exclusive);
        QCOMPARE(group->actions(), button.sortMenu()->actions());
        QVERIFY(!button.icon().isNull());
        QCOMPARE(f.defaults->value(QStringLiteral("taskListSort.smartList")).toString(), QStringLiteral("byMood"));
        QStringList titles;
        for (QAction* action : button.sortMenu()->actions())
            titles.append(action->text());
        QCOMPARE(titles, (QStringList{"Due Date", "Priority", "Title", "Created", "Updated"}));
        findAction(button.sortMenu(), QStringLiteral("Due Date"))->trigger();
        QCOMPARE(f.defaults->value(QStringLiteral("taskListSort.smartList")).toString(), QStringLiteral("dueDate"));
        findAction(button.sortMenu(), QStringLiteral("Updated"))->trigger();
        QCOMPARE(checked(), QStringList{QStringLiteral("Updated")});

        // Opened for real.
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* shown = new TaskSortMenu(f.context());
        layout->addWidget(shown);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        shown->sortMenu()->popup(shown->mapToGlobal(QPoint(0, shown->height())));
        QTRY_VERIFY(shown->sortMenu()->isVisible());
        UITesting::savePicture(shown->sortMenu(), QStringLiteral("tasksortmenu"));
        shown->sortMenu()->hide();
    }

    // Over the real local store: what the menu starts reaches the workspace file.
    void menuChangesReachTheLocalWorkspaceFile()
    {
        SessionFixture f;
        QVERIFY(waitUntilFinished(watch(f.session->useLocalWorkspace())));
        QCOMPARE(f.session->mode(), WorkspaceMode::local);
        const std::shared_ptr<TaskBackend> store = f.session->client();
        ProjectDraft first;
        first.title = QStringLiteral("First");
        ProjectDraft second;
        second.title = QStringLiteral("Second");
        const auto made1 = watch(store->createProject(first));
        QVERIFY(waitUntilFinished(made1));
        const auto made2 = watch(store->createProject(second));
        QVERIFY(waitUntilFinished(made2));
        const qint64 firstID = made1->get().id;
        const qint64 secondID = made2->get().id;
        LabelDraft labelDraft;
        labelDraft.title = QStringLiteral("Errands");
        labelDraft.hexColor = QStringLiteral("1973ff");
        const auto label = watch(store->createLabel(labelDraft));
        QVERIFY(waitUntilFinished(label));
        const auto created = watch(store->createTask(QStringLiteral("Buy milk"), QString(), std::nullopt, firstID));
        QVERIFY(waitUntilFinished(created));
        QVERIFY(waitUntilFinished(watch(f.session->refresh())));
        QCOMPARE(f.session->tasks().size(), 1);
        const qint64 id = f.session->tasks().first().id;

        const auto choose = [&](const QString& path) {
            VikunjaTask task;
            for (const VikunjaTask& t : f.session->tasks()) {
                if (t.id == id)
                    task = t;
            }
            QMenu menu;
            TaskActionsMenu::fill(&menu, TaskActionsMenu::items(f.session.get(), task));
            QAction* action = findAction(&menu, path);
            QVERIFY2(action && action->isEnabled(), qPrintable(path));
            action->trigger();
            QVERIFY(eventually([&] { return f.session->mutatingTaskIDs().isEmpty(); }));
        };
        choose(QStringLiteral("Flag"));
        choose(QStringLiteral("Move to|Second"));
        choose(QStringLiteral("Labels|Errands"));
        choose(QStringLiteral("Duplicate"));
        QVERIFY(eventually([&] { return f.session->tasks().size() == 2; }));

        QFile file(f.workspacePath() + QStringLiteral("/workspace.json"));
        QVERIFY(eventually([&] {
            if (!file.open(QIODevice::ReadOnly))
                return false;
            const QByteArray bytes = file.readAll();
            file.close();
            return bytes.count("\"is_favorite\":true") == 2 && bytes.count("Buy milk") == 2 &&
                   bytes.count(QStringLiteral("\"project_id\":%1").arg(secondID).toUtf8()) >= 2 &&
                   bytes.contains("Errands");
        }));
        QVERIFY(firstID != secondID);
        QCOMPARE(f.session->errorMessage(), std::nullopt);
    }
};

QTEST_MAIN(TestTaskActionsMenu)
#include "tst_taskactionsmenu.moc"
