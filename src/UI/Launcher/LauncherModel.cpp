/*
 * Answers queries with rows built from the session and turns an activated row into a call on that
 * session. Session signals drop the kept text forms and request one coalesced changed signal,
 * after which the view reads the rows again. The session is held by a guarded pointer, so rows,
 * activate and dismiss each test it and do nothing useful once it is gone.
 */
#include "UI/Launcher/LauncherModel.h"

#include "Session/AppSession.h"
#include "Session/ConstellationSettings.h"
#include "UI/Launcher/CommandLauncherView.h"

LauncherModel::LauncherModel(const AppContext& context, CommandLauncherMode mode, QObject* parent)
    : QObject(parent)
    , m_context(context)
    , m_session(context.session)
    , m_mode(mode)
    , m_changed(this, [this] { emit changed(); })
{
    if (!m_session)
        return;
    const auto changed = [this] {
        // The kept forms go at once: a query typed before the next turn reads the new session.
        m_folds.sessionChanged();
        m_changed.request();
    };
    AppSession* session = m_session;
    // A session value that the rows read needs its signal in this list; without it, the shown rows
    // would stay stale until the next keystroke or another signal.
    connect(session, &AppSession::selectedTaskIDChanged, this, changed);
    connect(session, &AppSession::tasksChanged, this, changed);
    connect(session, &AppSession::projectPathsChanged, this, changed);
    connect(session, &AppSession::projectsByIDChanged, this, changed);
    connect(session, &AppSession::writableProjectPathsChanged, this, changed);
    connect(session, &AppSession::writableProjectIDsChanged, this, changed);
    connect(session, &AppSession::savedFiltersChanged, this, changed);
    connect(session, &AppSession::labelSummariesChanged, this, changed);
    connect(session, &AppSession::modeChanged, this, changed);
    connect(session, &AppSession::phaseChanged, this, changed);
    connect(session, &AppSession::activeRefreshChanged, this, changed);
    connect(session, &AppSession::isSavingTaskChanged, this, changed);
    connect(session, &AppSession::isSavingStructureChanged, this, changed);
    connect(session, &AppSession::isConnectingServerChanged, this, changed);
    connect(session, &AppSession::mutatingTaskIDsChanged, this, changed);
    connect(session, &AppSession::clientChanged, this, changed);
    if (m_context.constellation)
        connect(m_context.constellation, &ConstellationSettings::isEnabledChanged, this, changed);
}

LauncherModel::~LauncherModel() = default;

QList<LauncherRow> LauncherModel::rows(const QString& query)
{
    // A request still pending is answered by this read.
    m_changed.cancel();
    if (!m_session)
        return {};
    // Missing settings count as enabled; only settings that are present and switched off turn this
    // to false.
    const bool constellation = !m_context.constellation || m_context.constellation->isEnabled();
    return CommandLauncherView::filteredRows(m_mode, query, m_session, constellation, &m_folds);
}

void LauncherModel::activate(const LauncherRow& row)
{
    // Tested again because the row is a snapshot and the session may have gone since it was made.
    if (!row.isEnabled || !m_session)
        return;
    AppSession* session = m_session;
    // Only the field that belongs to the case is read; the factory functions leave the others at
    // their defaults.
    switch (row.kind.kind) {
    case LauncherRowKind::Case::action:
        CommandLauncherView::perform(row.kind.action, session);
        return;
    case LauncherRowKind::Case::destination:
        session->navigate(row.kind.destination);
        return;
    case LauncherRowKind::Case::task:
        session->revealTask(row.kind.taskID);
        return;
    }
}

void LauncherModel::dismiss()
{
    if (m_session)
        m_session->dismissPresentation();
}
