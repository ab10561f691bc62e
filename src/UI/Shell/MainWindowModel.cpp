/*
 * Tells the signed-in page what to show and when to ask again. The answers are read from the
 * session at each call and no copy is kept, so they cannot fall behind it. Changes that touch the
 * toolbar go through m_toolbar, which merges them, while those of the destination and the selected
 * task are passed on directly.
 */
#include "UI/Shell/MainWindowModel.h"

#include "Session/AppSession.h"
#include "Session/ConstellationSettings.h"

MainWindowModel::MainWindowModel(const AppContext& context, bool hasNewTaskSheet, bool hasConstellationView,
                                 QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_hasNewTaskSheet(hasNewTaskSheet)
    , m_hasConstellationView(hasConstellationView)
    , m_toolbar(this, [this] { emit toolbarChanged(); })
{
    AppSession* session = m_context.session;
    const auto toolbar = [this] { m_toolbar.request(); };
    // The braced list needs entries of one type, so a signal with other parameters has to be
    // connected separately.
    for (auto signal :
         {&AppSession::writableProjectPathsChanged, &AppSession::presentationChanged, &AppSession::activeRefreshChanged,
          &AppSession::projectsByIDChanged, &AppSession::selectionChanged})
        connect(session, signal, this, toolbar);
    connect(session, &AppSession::selectionChanged, this, &MainWindowModel::contentChanged);
    connect(session, &AppSession::selectedTaskIDChanged, this, &MainWindowModel::detailChanged);
    if (m_context.constellation)
        connect(m_context.constellation, &ConstellationSettings::isEnabledChanged, this,
                &MainWindowModel::constellationSettingChanged);
}

bool MainWindowModel::canCreateTask() const
{
    const AppSession* session = m_context.session;
    // Without its sheet the button would open nothing.
    return m_hasNewTaskSheet && !session->writableProjectPaths().isEmpty() && !session->presentation();
}

// Empty also when the project is not in the session's map or its description is only white space.
std::optional<Project> MainWindowModel::infoProject() const
{
    const std::optional<SidebarSelection>& selection = m_context.session->selection();
    if (!selection || selection->kind() != SidebarSelection::Kind::project || !selection->id())
        return std::nullopt;
    const auto found = m_context.session->projectsByID().constFind(*selection->id());
    if (found == m_context.session->projectsByID().cend() || found->description.trimmed().isEmpty())
        return std::nullopt;
    return *found;
}

bool MainWindowModel::canRefresh() const
{
    return !m_context.session->activeRefresh();
}

// No selection counts as all tasks. A chart selection that fails one of the tests falls through to
// the task list.
MainWindowModel::ContentKind MainWindowModel::contentKind() const
{
    const std::optional<SidebarSelection>& selection = m_context.session->selection();
    const SidebarSelection::Kind kind = selection ? selection->kind() : SidebarSelection::Kind::all;
    if (kind == SidebarSelection::Kind::constellation && m_context.constellation &&
        m_context.constellation->isEnabled() && m_hasConstellationView)
        return ContentKind::constellation;
    if (kind == SidebarSelection::Kind::completed)
        return ContentKind::completed;
    if (kind == SidebarSelection::Kind::savedFilter)
        return ContentKind::savedFilter;
    return ContentKind::taskList;
}

// 0 stands for no selection or one without an id; the value means a filter only while
// contentKind() is savedFilter.
qint64 MainWindowModel::savedFilterID() const
{
    const std::optional<SidebarSelection>& selection = m_context.session->selection();
    return selection ? selection->id().value_or(0) : 0;
}

QString MainWindowModel::selectedTitle() const
{
    return m_context.session->selectedTitle();
}

std::optional<qint64> MainWindowModel::selectedTaskID() const
{
    return m_context.session->selectedTaskID();
}

void MainWindowModel::constellationSettingChanged()
{
    // The chart switched off while shown: back to all tasks.
    const std::optional<SidebarSelection>& selection = m_context.session->selection();
    if (!m_context.constellation->isEnabled() && selection &&
        selection->kind() == SidebarSelection::Kind::constellation)
        m_context.session->navigate(SidebarSelection::all());
    // Needed even when the selection stays put: switching the chart on while it is the selected
    // destination turns taskList into constellation. A surplus signal costs little, as the page
    // keeps a view of the same kind.
    emit contentChanged();
}
