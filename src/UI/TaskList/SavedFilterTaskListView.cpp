/*
 * Loads the tasks of one saved filter through the session and shows them as rows, or an overlay
 * while there are none. Showing the view, changing the filter, the refresh button and F5 all go
 * through load, which marks the view as loading, updates it and starts the coroutine runLoad. The
 * reply lands in the members that rebuild turns into rows and overlays. m_loadedFilterID names the
 * filter whose load last finished, well or badly, and is compared with m_filterProjectID to tell
 * whether a load is due.
 */
#include "UI/TaskList/SavedFilterTaskListView.h"

#include "Session/AppSession.h"
#include "UI/Common/BusyIndicator.h"
#include "UI/Common/ContentUnavailableView.h"
#include "UI/Style/IconTable.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

SavedFilterTaskListView::SavedFilterTaskListView(const AppContext& context, qint64 filterProjectID, QString title,
                                                 QWidget* parent)
    : TaskListViewBase(context, TaskListModel::List::savedFilter, parent)
    , m_filterProjectID(filterProjectID)
    , m_refresh(new QToolButton)
    , m_unavailable(new ContentUnavailableView(AppIcon::filter, QString()))
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 6, 8, 6);
    header->addWidget(m_title, 1);
    setTitle(title);
    m_refresh->setObjectName(QStringLiteral("savedFilter.refresh"));
    m_refresh->setText(tr("Refresh"));
    m_refresh->setToolTip(tr("Refresh"));
    m_refresh->setAccessibleName(tr("Refresh"));
    m_refresh->setIcon(IconTable::symbolIcon(u"arrow.clockwise"));
    connect(m_refresh, &QToolButton::clicked, this, [this] { load(true); });
    header->addWidget(m_refresh);
    m_layout->addLayout(header);
    m_layout->addWidget(m_list, 1);

    m_loading = addLoadingOverlay(tr("Loading Tasks…"));
    // Clicks and wheel turns pass through the message to the list below it.
    m_unavailable->setAttribute(Qt::WA_TransparentForMouseEvents);
    addOverlay(m_unavailable);

    updateNow(true);
}

void SavedFilterTaskListView::setFilter(qint64 filterProjectID, QString title)
{
    // Set before the test, so a filter that was merely renamed gets its new title without a load.
    setTitle(title);
    if (filterProjectID == m_filterProjectID)
        return;
    m_filterProjectID = filterProjectID;
    load(false);
}

void SavedFilterTaskListView::showEvent(QShowEvent* event)
{
    TaskListViewBase::showEvent(event);
    load(false);
}

void SavedFilterTaskListView::keyPressEvent(QKeyEvent* event)
{
    // F5 is the list's pull to refresh: a forced load that a running one does not block.
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        load(true);
        event->accept();
        return;
    }
    TaskListViewBase::keyPressEvent(event);
}

void SavedFilterTaskListView::load(bool force)
{
    // A failed load records its filter too, so showing the view again does not retry it; the
    // refresh button and F5 do, as they force.
    if (!force && m_loadedFilterID == m_filterProjectID)
        return;
    const bool switching = m_loadedFilterID != m_filterProjectID;
    if (switching) {
        // Another filter's rows must not stand under the new title. A forced load of the same
        // filter keeps its rows until the reply comes.
        m_tasks.clear();
        m_loadFailed = false;
    }
    m_isLoading = true;
    updateNow(switching);
    runLoad(this, m_filterProjectID, ++m_loadGeneration);
}

// Static, with a guarded pointer and copied arguments, because the view can be destroyed while the
// coroutine waits; no member is touched after the wait until the pointer has been tested.
QCoro::Task<void> SavedFilterTaskListView::runLoad(QPointer<SavedFilterTaskListView> self, qint64 filterID,
                                                   qint64 generation)
{
    if (!self || !self->m_session)
        co_return;
    const std::optional<QList<VikunjaTask>> found = co_await self->m_session->loadSavedFilterTasks(filterID);
    // The view may be gone, and a newer load owns the state.
    if (!self || self->m_loadGeneration != generation)
        co_return;
    self->m_isLoading = false;
    if (found) {
        self->m_tasks = *found;
        self->m_loadFailed = false;
    } else {
        // The earlier tasks stay, so a failed refresh leaves the old rows on screen; rebuild shows
        // the failure when there are none.
        self->m_loadFailed = true;
    }
    self->m_loadedFilterID = filterID;
    self->updateNow(false);
}

void SavedFilterTaskListView::rebuild(bool reset)
{
    m_itemModel->apply(m_model->taskLines(*m_itemModel, m_tasks, reset), reset);
    m_refresh->setEnabled(!m_isLoading);

    const bool empty = m_tasks.isEmpty();
    m_loading->setVisible(m_isLoading && empty);
    bool unavailable = false;
    if (m_isLoading || !empty) {
        unavailable = false;
    } else if (m_loadFailed && m_model->isOffline()) {
        unavailable = true;
        m_unavailable->setSymbol(AppIcon::offline);
        m_unavailable->setTitle(tr("Can’t Reach the Server"));
        m_unavailable->setDescription(tr("This filter needs the server. It will load once Kovra can reach it again."));
    } else if (m_loadFailed) {
        unavailable = true;
        m_unavailable->setSymbol(AppIcon::warning);
        m_unavailable->setTitle(tr("Couldn’t Load This Filter"));
        m_unavailable->setDescription(tr("Pull to refresh, or try again from the toolbar."));
    } else if (m_loadedFilterID == m_filterProjectID) {
        // An empty list means no matches once a load for this very filter has finished; before
        // that neither overlay is shown.
        unavailable = true;
        m_unavailable->setSymbol(AppIcon::filter);
        m_unavailable->setTitle(tr("No Matching Tasks"));
        m_unavailable->setDescription(QString());
    }
    m_unavailable->setVisible(unavailable);
}

QString SavedFilterTaskListView::overlayState() const
{
    // Asked relative to the viewport, so the answer does not depend on whether the window itself
    // is on screen.
    if (m_loading->isVisibleTo(m_list->viewport()))
        return QStringLiteral("loading");
    if (m_unavailable->isVisibleTo(m_list->viewport()))
        return m_unavailable->title();
    return {};
}
