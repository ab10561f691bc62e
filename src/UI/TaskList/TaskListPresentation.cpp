#include "UI/TaskList/TaskListPresentation.h"

#include "Session/AppSession.h"

#include <QList>

namespace {

using SessionSignal = void (AppSession::*)();

QList<SessionSignal> followedBy(TaskListPresentation::List list)
{
    switch (list) {
    case TaskListPresentation::List::open:
        return {&AppSession::tasksChanged,
                &AppSession::searchTextChanged,
                &AppSession::projectsByIDChanged,
                &AppSession::mutatingTaskIDsChanged,
                &AppSession::pendingSyncTaskIDsChanged,
                &AppSession::writableProjectIDsChanged,
                &AppSession::phaseChanged,
                &AppSession::isConnectingServerChanged,
                &AppSession::completedTasksChanged,
                &AppSession::completedTasksScopeChanged,
                &AppSession::completedTasksHasMoreChanged,
                &AppSession::completedTasksLoadFailedChanged,
                &AppSession::isLoadingCompletedTasksChanged,
                &AppSession::isLoadingTasksChanged,
                &AppSession::calendarDayChanged};
    case TaskListPresentation::List::completed:
        return {&AppSession::completedTasksChanged,
                &AppSession::completedTasksScopeChanged,
                &AppSession::completedTasksHasMoreChanged,
                &AppSession::completedTasksLoadFailedChanged,
                &AppSession::isLoadingCompletedTasksChanged,
                &AppSession::isOfflineChanged,
                &AppSession::projectsByIDChanged,
                &AppSession::mutatingTaskIDsChanged,
                &AppSession::writableProjectIDsChanged,
                &AppSession::phaseChanged,
                &AppSession::isConnectingServerChanged,
                &AppSession::calendarDayChanged};
    case TaskListPresentation::List::savedFilter:
        return {&AppSession::isOfflineChanged,          &AppSession::projectsByIDChanged,
                &AppSession::mutatingTaskIDsChanged,    &AppSession::pendingSyncTaskIDsChanged,
                &AppSession::writableProjectIDsChanged, &AppSession::phaseChanged,
                &AppSession::isConnectingServerChanged};
    }
    return {};
}

} // namespace

TaskListPresentation::TaskListPresentation(AppSession* session, List list, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_list(list)
    , m_change(this, [this] { emit changed(); })
{
    if (!session)
        return;
    const QList<SessionSignal> followed = followedBy(list);
    for (const SessionSignal signal : followed)
        connect(session, signal, this, [this] { m_change.request(); });
    connect(session, &AppSession::selectedTaskIDChanged, this, &TaskListPresentation::selectedTaskChanged);
    connect(session, &AppSession::mutatingTaskIDsChanged, this, &TaskListPresentation::tasksInFlightChanged);
    if (list == List::open) {
        connect(session, &AppSession::selectionChanged, this, &TaskListPresentation::destinationChanged);
        connect(session, &AppSession::searchTextChanged, this, &TaskListPresentation::searchTextChanged);
    }
}

AppSession* TaskListPresentation::session() const
{
    return m_session;
}

std::optional<qint64> TaskListPresentation::destinationProjectID() const
{
    if (!m_session || !m_session->selection() || m_session->selection()->kind() != SidebarSelection::Kind::project)
        return std::nullopt;
    return m_session->selection()->id();
}
