// The task lists in the real window over a local workspace in a temporary folder: a project chosen, a task
// completed by its circle, another flagged from its menu, the order changed from the sort menu, and the workspace
// file holding the changes.

#include "../Session/SessionFakes.h"
#include "FakeHotKeySystem.h"
#include "TaskOutcome.h"

#include "App/KovraApplication.h"
#include "UI/MainWindow.h"
#include "UI/SessionErrorPresenter.h"
#include "UI/TaskListView.h"
#include "UI/TaskSortMenu.h"

#include <QContextMenuEvent>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QTest>

namespace {

class NoBadge : public LauncherBadge
{
public:
    void setCount(qint64) override {}
};

class NoDayChanges : public DayChangeSource
{};

// The stored task with `id` in the workspace file under `folder`, or an empty object.
QJsonObject storedTask(const QString& folder, qint64 id)
{
    QDirIterator files(folder, {QStringLiteral("workspace.json")}, QDir::Files, QDirIterator::Subdirectories);
    if (!files.hasNext())
        return {};
    QFile file(files.next());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonArray tasks = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("tasks")).toArray();
    for (const QJsonValue& stored : tasks) {
        const QJsonObject task = stored.toObject().value(QStringLiteral("task")).toObject();
        if (task.value(QStringLiteral("id")).toInteger() == id)
            return task;
    }
    return {};
}

} // namespace

class TaskListsEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void aProjectsTasksChangeThroughTheList()
    {
        QTemporaryDir folder;
        std::shared_ptr<QSettings> defaults = UserDefaults::openFile(folder.filePath(QStringLiteral("settings.json")));
        defaults->setValue(QStringLiteral("workspaceMode"), QStringLiteral("local"));
        QStringList errors;
        KovraApplication::Parts parts;
        parts.defaults = defaults;
        parts.tokenStore = std::make_shared<KeychainTokenStore>(std::make_shared<InMemoryKeychain>());
        const QString workspace = folder.filePath(QStringLiteral("Kovra"));
        parts.workspaceDirectory = [workspace] { return std::optional<QString>(workspace); };
        auto path = std::make_shared<FakeNetworkPathSource>();
        parts.networkPathSource = [path] { return path; };
        parts.activation = std::make_shared<FakeAppActivation>();
        parts.dayChanges = std::make_shared<NoDayChanges>();
        parts.badge = std::make_shared<NoBadge>();
        parts.hotKeySystem = std::make_shared<FakeHotKeySystem>();
        parts.makeErrorPresenter = [&errors](AppSession& session) {
            return std::unique_ptr<QObject>(std::make_unique<SessionErrorPresenter>(
                &session, [&errors](const std::optional<QString>& title, const QString& message) {
                    errors.append(title.value_or(QString()) + QStringLiteral(": ") + message);
                }));
        };
        parts.quit = [] {};
        auto app = std::make_unique<KovraApplication>(std::move(parts));
        AppSession& session = app->session();
        MainWindow& window = app->mainWindow();
        window.resize(1000, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(session.phase(), SessionPhase::signedIn);
        QTRY_VERIFY(!session.writableProjectIDs().isEmpty());
        const qint64 projectID = *session.writableProjectIDs().cbegin();
        QList<qint64> ids;
        for (const QString& title : {QStringLiteral("Water plants"), QStringLiteral("Pay rent")}) {
            const auto created = runToEnd(session.createTaskAndReturn(title, QString(), std::nullopt, projectID, true));
            QVERIFY(created.value && *created.value);
            ids.append((*created.value)->id);
        }

        // Choose the project.
        session.navigate(SidebarSelection::project(projectID));
        TaskListView* view = nullptr;
        QTRY_VERIFY((view = window.findChild<TaskListView*>()) && view->isVisible() &&
                    view->model()->rowOf(ids.at(0)) >= 0 && view->model()->rowOf(ids.at(1)) >= 0);
        TaskListWidget* list = view->list();

        // Complete the first by its circle: it leaves the list once the store has answered.
        const QRect first = list->visualRect(view->model()->index(view->model()->rowOf(ids.at(0))));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(first.left() + 16, first.top() + 12));
        QTRY_COMPARE(view->model()->rowOf(ids.at(0)), -1);

        // Flag the second from its menu.
        const QRect second = list->visualRect(view->model()->index(view->model()->rowOf(ids.at(1))));
        QContextMenuEvent menuClick(QContextMenuEvent::Mouse, second.center(),
                                    list->viewport()->mapToGlobal(second.center()));
        QApplication::sendEvent(list->viewport(), &menuClick);
        QMenu* menu = nullptr;
        QTRY_VERIFY((menu = view->findChild<QMenu*>()) && menu->isVisible());
        QAction* flag = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Flag"))
                flag = action;
        }
        QVERIFY(flag);
        flag->trigger();
        menu->close();
        QTRY_VERIFY(session.mutatingTaskIDs().isEmpty());

        // Sort the project by priority.
        for (QAction* action : view->sortMenu()->sortMenu()->actions()) {
            if (action->text() == QStringLiteral("Priority"))
                action->trigger();
        }
        QCOMPARE(defaults->value(QStringLiteral("taskListSort.project")).toString(), QStringLiteral("priority"));

        // The workspace file holds the changes.
        QTRY_VERIFY(storedTask(workspace, ids.at(0)).value(QStringLiteral("done")).toBool());
        QTRY_VERIFY(storedTask(workspace, ids.at(1)).value(QStringLiteral("is_favorite")).toBool());
        QVERIFY(!storedTask(workspace, ids.at(1)).value(QStringLiteral("done")).toBool());
        QVERIFY2(errors.isEmpty(), qPrintable(errors.join(u'\n')));

        if (const BackgroundTaskHandle saves = session.offlinePersistTask())
            waitUntilFinished(watch(saves->wait()));
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

QTEST_MAIN(TaskListsEndToEndTest)
#include "tst_tasklistsendtoend.moc"
