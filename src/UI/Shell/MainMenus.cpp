#include "UI/Shell/MainMenus.h"

#include "Session/AppSession.h"
#include "Session/AppearanceSettings.h"
#include "Session/ConstellationSettings.h"
#include "UI/Shell/MenuShortcuts.h"
#include "UI/Shell/PresentationRouter.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

namespace {

// Editable text fields keep their own editing keys that a window shortcut would otherwise take.
bool isEditableTextField(const QObject* object)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(object))
        return !line->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(object))
        return !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(object))
        return !rich->isReadOnly();
    return false;
}

} // namespace

MainMenus::MainMenus(Parts parts, QMenuBar* menuBar)
    : QObject(menuBar)
    , m_parts(std::move(parts))
    , m_menuBar(menuBar)
{
    AppSession* session = m_parts.session;
    const QPointer<AppSession> held(session);

    QMenu* file = menuBar->addMenu(tr("&File"));
    m_newTask = file->addAction(tr("New Task"));
    m_newTask->setShortcut(MenuShortcuts::newTask());
    connect(m_newTask, &QAction::triggered, this,
            [held] { held->present(AppPresentation::plain(AppPresentation::Kind::newTask)); });
    if (m_parts.presentQuickEntry) {
        m_quickEntry = file->addAction(tr("Quick Entry"));
        m_quickEntry->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Space));
        connect(m_quickEntry, &QAction::triggered, this, [this] { m_parts.presentQuickEntry(); });
    }
    file->addSeparator();
    m_settings = file->addAction(tr("Settings\u2026"));
    m_settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_settings->setMenuRole(QAction::PreferencesRole);
    connect(m_settings, &QAction::triggered, this, [this] {
        if (m_parts.showSettings)
            m_parts.showSettings();
    });
    m_quit = file->addAction(tr("Quit"));
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_quit->setMenuRole(QAction::QuitRole);
    connect(m_quit, &QAction::triggered, this, [this] {
        if (m_parts.quit)
            m_parts.quit();
    });

    QMenu* view = menuBar->addMenu(tr("&View"));
    AppearanceSettings* appearance = m_parts.appearance;
    m_zoomIn = view->addAction(tr("Zoom In"));
    m_zoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    connect(m_zoomIn, &QAction::triggered, this, [appearance] {
        if (appearance->interfaceZoom() < maximumZoom)
            appearance->setInterfaceZoom(appearance->interfaceZoom() + zoomStep);
    });
    m_zoomOut = view->addAction(tr("Zoom Out"));
    m_zoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    connect(m_zoomOut, &QAction::triggered, this, [appearance] {
        if (appearance->interfaceZoom() > minimumZoom)
            appearance->setInterfaceZoom(appearance->interfaceZoom() - zoomStep);
    });
    m_actualSize = view->addAction(tr("Actual Size"));
    m_actualSize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    connect(m_actualSize, &QAction::triggered, this, [appearance] { appearance->setInterfaceZoom(1.0); });

    QMenu* navigate = menuBar->addMenu(tr("&Navigate"));
    m_quickGoTo = navigate->addAction(tr("Quick Go To\u2026"));
    m_quickGoTo->setShortcut(MenuShortcuts::quickGoTo());
    connect(m_quickGoTo, &QAction::triggered, this,
            [held] { held->present(AppPresentation::plain(AppPresentation::Kind::quickGoTo)); });
    m_commandPalette = navigate->addAction(tr("Command Palette\u2026"));
    m_commandPalette->setShortcut(MenuShortcuts::commandPalette());
    connect(m_commandPalette, &QAction::triggered, this,
            [held] { held->present(AppPresentation::plain(AppPresentation::Kind::commandPalette)); });
    m_constellation = navigate->addAction(tr("Constellation"));
    m_constellation->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    connect(m_constellation, &QAction::triggered, this, [held] { held->navigate(SidebarSelection::constellation()); });
    navigate->addSeparator();
    m_refresh = navigate->addAction(tr("Refresh"));
    m_refresh->setShortcut(MenuShortcuts::refresh());
    // The task holds the session, never the menu.
    connect(m_refresh, &QAction::triggered, this, [held] { held->refresh(); });

    QMenu* task = menuBar->addMenu(tr("&Task"));
    m_editTask = task->addAction(tr("Edit Task"));
    m_editTask->setShortcut(MenuShortcuts::editTask());
    connect(m_editTask, &QAction::triggered, this, [this, held] {
        if (const std::optional<VikunjaTask> selected = selectedTask())
            held->present(AppPresentation::editTask(*selected));
    });
    m_toggleDone = task->addAction(tr("Complete Task"));
    connect(m_toggleDone, &QAction::triggered, this, [this, held] {
        if (const std::optional<VikunjaTask> selected = selectedTask())
            held->toggleDone(selected->id);
    });
    m_toggleFlag = task->addAction(tr("Flag Task"));
    connect(m_toggleFlag, &QAction::triggered, this, [this, held] {
        if (const std::optional<VikunjaTask> selected = selectedTask())
            held->toggleFavorite(selected->id);
    });
    m_priorityMenu = task->addMenu(tr("Priority"));
    const QList<TaskPriority> priorities = TaskPriority::allCases();
    for (const TaskPriority priority : priorities) {
        QAction* item = m_priorityMenu->addAction(priority.title());
        connect(item, &QAction::triggered, this, [this, held, priority] {
            if (const std::optional<VikunjaTask> selected = selectedTask())
                held->setPriority(selected->id, priority);
        });
    }
    task->addSeparator();
    m_duplicate = task->addAction(tr("Duplicate Task"));
    connect(m_duplicate, &QAction::triggered, this, [this, held] {
        if (const std::optional<VikunjaTask> selected = selectedTask())
            held->duplicateTask(*selected);
    });
    task->addSeparator();
    m_deleteTask = task->addAction(tr("Delete Task\u2026"));
    m_deleteTask->setShortcut(MenuShortcuts::deleteTask());
    connect(m_deleteTask, &QAction::triggered, this, [this, held] {
        if (const std::optional<VikunjaTask> selected = selectedTask())
            held->requestTaskDeletion(selected->id);
    });

    // Everything the states read.
    const auto changed = [this] { update(); };
    connect(session, &AppSession::phaseChanged, this, changed);
    connect(session, &AppSession::presentationChanged, this, changed);
    connect(session, &AppSession::selectedTaskIDChanged, this, changed);
    connect(session, &AppSession::tasksChanged, this, changed);
    connect(session, &AppSession::mutatingTaskIDsChanged, this, changed);
    connect(session, &AppSession::writableProjectIDsChanged, this, changed);
    connect(session, &AppSession::writableProjectPathsChanged, this, changed);
    connect(session, &AppSession::isConnectingServerChanged, this, changed);
    connect(session, &AppSession::activeRefreshChanged, this, changed);
    connect(session, &AppSession::isSavingTaskChanged, this, changed);
    connect(appearance, &AppearanceSettings::interfaceZoomChanged, this, changed);
    if (m_parts.constellation)
        connect(m_parts.constellation, &ConstellationSettings::isEnabledChanged, this, changed);

    qApp->installEventFilter(this);
    update();
}

MainMenus::~MainMenus()
{
    qApp->removeEventFilter(this);
}

QAction* MainMenus::action(const QString& text) const
{
    const QList<QAction*> actions = m_menuBar->findChildren<QAction*>();
    for (QAction* candidate : actions) {
        if (candidate->text() == text)
            return candidate;
    }
    return nullptr;
}

bool MainMenus::canPresent() const
{
    return m_parts.session->phase() == SessionPhase::signedIn && !m_parts.session->presentation();
}

std::optional<VikunjaTask> MainMenus::selectedTask() const
{
    const std::optional<qint64> id = m_parts.session->selectedTaskID();
    if (!id)
        return std::nullopt;
    // Only the open list counts: a task picked from the completed list or a saved filter is not in it.
    return m_parts.session->openTask(*id);
}

bool MainMenus::taskRule() const
{
    if (!canPresent())
        return false;
    const std::optional<VikunjaTask> selected = selectedTask();
    return selected && m_parts.session->canModifyTask(*selected);
}

void MainMenus::update()
{
    const AppSession* session = m_parts.session;
    const bool signedIn = session->phase() == SessionPhase::signedIn;

    m_newTask->setEnabled(m_parts.router && m_parts.router->hasNewTaskSheet() && canPresent() &&
                          !session->writableProjectPaths().isEmpty() && !session->isSavingTask());
    if (m_quickEntry)
        m_quickEntry->setEnabled(signedIn);

    const double zoom = m_parts.appearance->interfaceZoom();
    m_zoomIn->setEnabled(zoom < maximumZoom);
    m_zoomOut->setEnabled(zoom > minimumZoom);
    m_actualSize->setEnabled(zoom != 1.0);

    m_quickGoTo->setEnabled(canPresent());
    m_commandPalette->setEnabled(canPresent());
    m_constellation->setVisible(!m_parts.constellation || m_parts.constellation->isEnabled());
    m_constellation->setEnabled(signedIn && m_constellation->isVisible());
    m_refresh->setEnabled(signedIn && !session->activeRefresh());

    const bool taskEnabled = taskRule();
    const std::optional<VikunjaTask> selected = selectedTask();
    m_editTask->setEnabled(taskEnabled);
    m_toggleDone->setEnabled(taskEnabled);
    m_toggleDone->setText(selected && selected->done ? tr("Reopen Task") : tr("Complete Task"));
    m_toggleFlag->setEnabled(taskEnabled);
    m_toggleFlag->setText(selected && selected->isFavorite ? tr("Remove Flag") : tr("Flag Task"));
    m_priorityMenu->setEnabled(taskEnabled);
    m_priorityMenu->menuAction()->setEnabled(taskEnabled);
    const QList<QAction*> priorityItems = m_priorityMenu->actions();
    for (QAction* item : priorityItems)
        item->setEnabled(taskEnabled);
    m_duplicate->setEnabled(taskEnabled);
    m_deleteTask->setEnabled(taskEnabled);
}

bool MainMenus::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && isEditableTextField(watched)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Backspace && key->modifiers() == Qt::ControlModifier) {
            // The field deletes the word; "Delete Task…" answers the chord only elsewhere.
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
