/*
 * Gathers what the sidebar needs from the session and the settings into one SidebarInput and turns
 * that into rows. Signals that affect the rows only request a change through `m_change`; the
 * receiver of `changed()` then asks for `rows()`. That call compares the fresh input with the last
 * one and either recounts the cached rows or builds them anew.
 */
#include "UI/Sidebar/SidebarModel.h"

#include "Session/AppSession.h"
#include "Session/ConstellationSettings.h"
#include "Session/StoredSetting.h"

SidebarModel::SidebarModel(const AppContext& context, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_showArchivedProjects(new StoredSetting(context.defaults, showArchivedProjectsKey, false, this))
    , m_change(this, [this] { emit changed(); })
{
    AppSession* session = m_context.session;
    const auto schedule = [this] { m_change.request(); };
    for (auto signal : {&AppSession::tasksChanged, &AppSession::calendarDayChanged, &AppSession::projectsChanged,
                        &AppSession::savedFiltersChanged, &AppSession::modeChanged, &AppSession::labelSummariesChanged})
        connect(session, signal, this, schedule);
    // This signal covers several groups of session state, of which only the projects group affects
    // the rows.
    connect(session, &AppSession::changed, this, [schedule](AppSession::Group group) {
        if (group == AppSession::Group::projects)
            schedule();
    });
    connect(session, &AppSession::selectionChanged, this, &SidebarModel::selectionChanged);
    if (m_context.constellation)
        connect(m_context.constellation, &ConstellationSettings::isEnabledChanged, this, schedule);
    // The toggle's own state is announced at once, while the rows wait for the coalesced change.
    connect(m_showArchivedProjects, &StoredSetting::changed, this, [this] {
        emit archivedShownChanged();
        m_change.request();
    });
}

QList<SidebarRow> SidebarModel::rows(const QLocale& locale) const
{
    SidebarInput in = input();
    // The order matters: the cached input must exist before it is compared, and the rows are
    // recounted in place only once the shapes match. Another locale forces a build because it can
    // reorder the favourites. When `recount` refuses, it has written nothing.
    const bool recounted = m_builtInput && m_builtLocale == locale && SidebarRows::sameShape(*m_builtInput, in) &&
                           SidebarRows::recount(m_builtRows, in);
    if (!recounted) {
        m_builtRows = SidebarRows::build(in, locale);
        m_builtLocale = locale;
    }
    // Stored after a recount too, so that it always describes `m_builtRows`.
    m_builtInput = std::move(in);
    return m_builtRows;
}

std::optional<SidebarSelection> SidebarModel::selection() const
{
    return m_context.session->selection();
}

bool SidebarModel::showsArchivedProjects() const
{
    return m_showArchivedProjects->boolValue();
}

void SidebarModel::setShowsArchivedProjects(bool shown)
{
    m_showArchivedProjects->setValue(shown);
}

SidebarInput SidebarModel::input() const
{
    const AppSession* session = m_context.session;
    SidebarInput in;
    in.smartListCounts = session->smartListCounts();
    // Without a settings object the star chart counts as enabled.
    in.constellationEnabled = !m_context.constellation || m_context.constellation->isEnabled();
    in.projects = session->projects();
    in.projectTree = session->projectTree();
    in.isLoadingProjects = session->isLoadingProjects();
    in.showArchivedProjects = m_showArchivedProjects->boolValue();
    in.mode = session->mode();
    in.savedFilters = session->savedFilters();
    in.labelSummaries = session->labelSummaries();
    in.projectTaskCounts = session->projectTaskCounts();
    return in;
}
