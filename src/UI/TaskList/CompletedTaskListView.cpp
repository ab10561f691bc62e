/*
 * Shows the completed tasks of one scope, with overlays for loading, failure and an empty list.
 * Being shown triggers load, which asks the session for tasks if the model holds another scope.
 * Then rebuild turns the model's lines into rows and picks the overlay; the footer and the retry
 * button request more through the same session call.
 */
#include "UI/TaskList/CompletedTaskListView.h"

#include "Session/AppSession.h"
#include "UI/Common/BusyIndicator.h"
#include "UI/Common/ContentUnavailableView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CompletedTaskListView::CompletedTaskListView(const AppContext& context, CompletedTasksScope scope, QWidget* parent)
    : TaskListViewBase(context, TaskListModel::List::completed, parent)
    , m_scope(scope)
    , m_unavailable(new ContentUnavailableView(AppIcon::taskDone, QString()))
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 6, 8, 6);
    header->addWidget(m_title, 1);
    setTitle(tr("Completed"));
    m_layout->addLayout(header);
    m_layout->addWidget(m_list, 1);

    m_loading = addLoadingOverlay(tr("Loading Completed Tasks…"));
    addOverlay(m_unavailable);
    connect(m_unavailable->setButton(tr("Try Again")), &QPushButton::clicked, this, [this] {
        if (m_session)
            m_session->loadMoreCompletedTasks(m_scope);
    });

    updateNow(true);
}

bool CompletedTaskListView::scopeMatches() const
{
    return m_model->completedScopeIs(m_scope);
}

void CompletedTaskListView::load()
{
    // The pages of this scope already loaded stay; another scope's list is switched.
    if (m_session && !scopeMatches())
        m_session->loadMoreCompletedTasks(m_scope);
}

void CompletedTaskListView::showEvent(QShowEvent* event)
{
    // The scope is checked at each showing, since the model may have been switched to another one
    // while this view was hidden.
    TaskListViewBase::showEvent(event);
    load();
}

void CompletedTaskListView::rebuild(bool reset)
{
    // While the model holds another scope, its failure state says nothing about this one and is
    // ignored, and the view counts as loading.
    const bool matches = scopeMatches();
    const bool failed = matches && m_model->completedTasksLoadFailed();
    const bool loading = !matches || m_model->isLoadingCompletedTasks();
    // Must come before the test for emptiness, which reads the first entry of the updated rows.
    m_itemModel->apply(m_model->completedLines(*m_itemModel, m_scope, reset), reset);
    // No group of tasks: nothing, or the footer alone.
    const std::optional<TaskListEntry> first = m_itemModel->entry(0);
    const bool empty = !first || first->kind == TaskListEntry::Kind::footer;
    updateFooter(loading, [this] {
        if (m_session)
            m_session->loadMoreCompletedTasks(m_scope);
    });

    // Overlays appear only when there are no task rows, and never both at once. If tasks are
    // already listed while more load, both stay hidden and the footer alone reflects the loading.
    m_loading->setVisible(loading && empty);
    m_unavailable->setVisible(!loading && empty);
    // A list that loaded but is empty has nothing to retry, so the button appears only after a
    // failure.
    m_unavailable->button()->setVisible(failed);
    // Each branch sets symbol, title and description, so nothing remains from an earlier state.
    if (failed && m_model->isOffline()) {
        m_unavailable->setSymbol(AppIcon::offline);
        m_unavailable->setTitle(tr("Can’t Reach the Server"));
        m_unavailable->setDescription(
            tr("Completed tasks need the server. They’ll load once Kovra can reach it again."));
    } else if (failed) {
        m_unavailable->setSymbol(AppIcon::warning);
        m_unavailable->setTitle(tr("Couldn’t Load Completed Tasks"));
        m_unavailable->setDescription(tr("Something went wrong loading this list."));
    } else {
        m_unavailable->setSymbol(AppIcon::taskDone);
        m_unavailable->setTitle(tr("No Completed Tasks"));
        m_unavailable->setDescription(tr("Tasks you finish will appear here."));
    }
}

QString CompletedTaskListView::overlayState() const
{
    // Asks whether the overlay would be visible if the viewport were, so the answer holds even
    // while the window isn't shown.
    if (m_loading->isVisibleTo(m_list->viewport()))
        return QStringLiteral("loading");
    if (m_unavailable->isVisibleTo(m_list->viewport()))
        return m_unavailable->title();
    return {};
}
