/*
 * Works out which menu commands are offered, enabled or on, and carries them out on the session,
 * the appearance settings or the window's service callbacks. Nothing is cached: each question
 * reads the current state, and `changed()` tells the menus to ask again. Commands on a task share
 * `selectedTask()`, which is empty without a session, so a task in hand also means that the
 * session exists.
 */
#include "UI/Shell/MainMenusModel.h"

#include "Session/AppSession.h"
#include "Session/AppearanceSettings.h"
#include "Session/ConstellationSettings.h"

MainMenusModel::MainMenusModel(const AppContext& context, Services services, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_session(context.session)
    , m_services(std::move(services))
{
    // Everything the states read.
    if (AppSession* session = m_session) {
        // A state that `isEnabled` or `isOn` newly reads from the session needs its signal in this
        // list, or the menus keep showing the old answer.
        for (auto signal :
             {&AppSession::phaseChanged, &AppSession::presentationChanged, &AppSession::selectedTaskIDChanged,
              &AppSession::tasksChanged, &AppSession::mutatingTaskIDsChanged, &AppSession::writableProjectIDsChanged,
              &AppSession::writableProjectPathsChanged, &AppSession::isConnectingServerChanged,
              &AppSession::activeRefreshChanged, &AppSession::isSavingTaskChanged})
            connect(session, signal, this, &MainMenusModel::changed);
    }
    if (m_context.appearance)
        connect(m_context.appearance, &AppearanceSettings::interfaceZoomChanged, this, &MainMenusModel::changed);
    if (m_context.constellation)
        connect(m_context.constellation, &ConstellationSettings::isEnabledChanged, this, &MainMenusModel::changed);
}

bool MainMenusModel::isOffered(Command command) const
{
    switch (command) {
    case Command::quickEntry:
        return bool(m_services.presentQuickEntry);
    case Command::constellation:
        // Missing settings count as switched on; only settings that are present and disabled hide
        // the entry.
        return !m_context.constellation || m_context.constellation->isEnabled();
    default:
        return true;
    }
}

bool MainMenusModel::isEnabled(Command command) const
{
    switch (command) {
    case Command::newTask:
        // `canPresent()` has to come before the session calls: it is false without a session, and
        // the short circuit then protects the pointer.
        return m_services.hasNewTaskSheet && canPresent() && !m_session->writableProjectPaths().isEmpty() &&
               !m_session->isSavingTask();
    case Command::quickEntry:
        return isOffered(command) && isSignedIn();
    case Command::settings:
    case Command::quit:
        return true;
    case Command::zoomIn:
        return zoom() < maximumZoom;
    case Command::zoomOut:
        return zoom() > minimumZoom;
    case Command::actualSize:
        return zoom() != 1.0;
    case Command::quickGoTo:
    case Command::commandPalette:
        return canPresent();
    case Command::constellation:
        // Asks only for a signed-in session, not for `canPresent()`, because this command
        // navigates and opens no presentation.
        return isSignedIn() && isOffered(command);
    case Command::refresh:
        // Disabled while a refresh is running; `activeRefreshChanged` brings the menus back when
        // it ends.
        return isSignedIn() && !m_session->activeRefresh();
    case Command::editTask:
    case Command::toggleDone:
    case Command::toggleFlag:
    case Command::priority:
    case Command::duplicateTask:
    case Command::deleteTask:
        return canChangeSelectedTask();
    }
    return false;
}

// Only the done and flag commands have an on state; it decides the wording of their entries.
bool MainMenusModel::isOn(Command command) const
{
    const std::optional<VikunjaTask> selected = selectedTask();
    if (!selected)
        return false;
    if (command == Command::toggleDone)
        return selected->done;
    if (command == Command::toggleFlag)
        return selected->isFavorite;
    return false;
}

// Does not ask `isEnabled` again. The menus rely on disabled actions not firing, so any other
// caller should check first. The cases guard the session, the selected task or the callback they
// use.
void MainMenusModel::trigger(Command command)
{
    AppSession* session = m_session;
    switch (command) {
    case Command::newTask:
        if (session)
            session->present(AppPresentation::plain(AppPresentation::Kind::newTask));
        return;
    case Command::quickEntry:
        if (m_services.presentQuickEntry)
            m_services.presentQuickEntry();
        return;
    case Command::settings:
        if (m_services.showSettings)
            m_services.showSettings();
        return;
    case Command::quit:
        if (m_services.quit)
            m_services.quit();
        return;
    case Command::zoomIn:
        // Uses the same bound as `isEnabled`, so at the maximum a further call changes nothing.
        if (zoom() < maximumZoom)
            setZoom(zoom() + zoomStep);
        return;
    case Command::zoomOut:
        if (zoom() > minimumZoom)
            setZoom(zoom() - zoomStep);
        return;
    case Command::actualSize:
        setZoom(1.0);
        return;
    case Command::quickGoTo:
        if (session)
            session->present(AppPresentation::plain(AppPresentation::Kind::quickGoTo));
        return;
    case Command::commandPalette:
        if (session)
            session->present(AppPresentation::plain(AppPresentation::Kind::commandPalette));
        return;
    case Command::constellation:
        if (session)
            session->navigate(SidebarSelection::constellation());
        return;
    case Command::refresh:
        if (session)
            session->refresh();
        return;
    case Command::priority:
        // Needs a value that a command cannot carry; the priority items call `setPriority()`
        // instead.
        return;
    case Command::editTask:
        // The selection is looked up when the command runs, so a task that has gone since the menu
        // was updated is skipped.
        if (const std::optional<VikunjaTask> selected = selectedTask())
            session->present(AppPresentation::editTask(*selected));
        return;
    case Command::toggleDone:
        if (const std::optional<VikunjaTask> selected = selectedTask())
            session->toggleDone(selected->id);
        return;
    case Command::toggleFlag:
        if (const std::optional<VikunjaTask> selected = selectedTask())
            session->toggleFavorite(selected->id);
        return;
    case Command::duplicateTask:
        if (const std::optional<VikunjaTask> selected = selectedTask())
            session->duplicateTask(*selected);
        return;
    case Command::deleteTask:
        if (const std::optional<VikunjaTask> selected = selectedTask())
            session->requestTaskDeletion(selected->id);
        return;
    }
}

void MainMenusModel::setPriority(TaskPriority priority)
{
    // A selected task implies a session, so `m_session` needs no test of its own.
    if (const std::optional<VikunjaTask> selected = selectedTask())
        m_session->setPriority(selected->id, priority);
}

bool MainMenusModel::isSignedIn() const
{
    return m_session && m_session->phase() == SessionPhase::signedIn;
}

bool MainMenusModel::canPresent() const
{
    // One presentation at a time: while any is open, commands that would present another are
    // disabled, and so are those that change the selected task.
    return isSignedIn() && !m_session->presentation();
}

std::optional<VikunjaTask> MainMenusModel::selectedTask() const
{
    if (!m_session)
        return std::nullopt;
    const std::optional<qint64> id = m_session->selectedTaskID();
    if (!id)
        return std::nullopt;
    // An id alone is not enough; the result is empty if the session finds no task for it.
    return m_session->openTask(*id);
}

bool MainMenusModel::canChangeSelectedTask() const
{
    if (!canPresent())
        return false;
    const std::optional<VikunjaTask> selected = selectedTask();
    // Having a selection is not sufficient, since the session may refuse changes to that
    // particular task.
    return selected && m_session->canModifyTask(*selected);
}

double MainMenusModel::zoom() const
{
    // Without appearance settings the zoom reads 1.0, which leaves “Actual Size” disabled, and
    // `setZoom()` does nothing.
    return m_context.appearance ? m_context.appearance->interfaceZoom() : 1.0;
}

void MainMenusModel::setZoom(double zoom)
{
    if (m_context.appearance)
        m_context.appearance->setInterfaceZoom(zoom);
}
