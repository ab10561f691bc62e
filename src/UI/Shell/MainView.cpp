/*
 * Builds the signed-in page, a toolbar over a splitter with three columns, and keeps it in step
 * with MainWindowModel. The model's signals drive updateToolbar(), updateContent() and
 * updateDetail(); the last two keep or replace a column's view, then settle the splitter's room
 * and the window title. The constructor calls the same three methods once their widgets exist, so
 * first display and later changes take one path. What is on screen is recorded in m_contentKind,
 * m_detailTaskID and m_sizesBeforeChart, which the updates compare against before they rebuild or
 * resize anything.
 */
#include "UI/Shell/MainView.h"

#include "Session/AppSession.h"
#include "Session/AppearanceSettings.h"
#include "UI/Common/ContentUnavailableView.h"
#include "UI/Shell/ConfirmationAlerts.h"
#include "UI/Shell/MainWindowModel.h"
#include "UI/Shell/PresentationRouter.h"
#include "UI/Shell/PresentationSheet.h"
#include "UI/Shell/WindowPlacement.h"
#include "UI/Sidebar/SidebarListView.h"
#include "UI/Sidebar/SidebarView.h"
#include "UI/Style/IconTable.h"
#include "UI/TaskDetail/TaskDetailView.h"
#include "UI/TaskList/CompletedTaskListView.h"
#include "UI/TaskList/SavedFilterTaskListView.h"
#include "UI/TaskList/TaskListView.h"

#include <QAction>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include <array>
#include <cmath>
#include <utility>

namespace {

QWidget* makeColumn(const QString& name, QWidget* parent)
{
    auto* column = new QWidget(parent);
    column->setObjectName(name);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return column;
}

// Puts `view` in `column` in place of whatever it showed; the old view goes later, since the change may come
// from inside one of its own handlers.
void replaceColumnView(QWidget* column, QPointer<QWidget>& current, QWidget* view)
{
    // A view already destroyed reads as null here and is skipped. Hiding at once matters because
    // deleteLater() leaves the old widget in the layout until the event loop gets to it, and only
    // a hidden widget takes no room beside the new one.
    if (current) {
        current->hide();
        current->deleteLater();
    }
    current = view;
    if (view)
        column->layout()->addWidget(view);
}

} // namespace

// The context must carry a session: the model built here reads it without a check.
MainView::MainView(const AppContext& context, MainViewServices services, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_services(std::move(services))
{
    setObjectName(QStringLiteral("main.signedIn"));
    AppSession* session = m_context.session;

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_toolBar = new QToolBar(this);
    m_toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_newTask = m_toolBar->addAction(IconTable::icon(AppIcon::add), tr("New Task"));
    m_projectInfo = m_toolBar->addAction(IconTable::icon(AppIcon::info), tr("Project Info"));
    m_refresh = m_toolBar->addAction(IconTable::icon(AppIcon::refresh), tr("Refresh"));
    layout->addWidget(m_toolBar);

    m_splitter = new QSplitter(Qt::Horizontal, this);
    m_splitter->setChildrenCollapsible(false);
    m_sidebarColumn = makeColumn(QStringLiteral("main.sidebar"), m_splitter);
    m_contentColumn = makeColumn(QStringLiteral("main.content"), m_splitter);
    m_detailColumn = makeColumn(QStringLiteral("main.detail"), m_splitter);
    m_splitter->addWidget(m_sidebarColumn);
    m_splitter->addWidget(m_contentColumn);
    m_splitter->addWidget(m_detailColumn);
    // Only the content and detail columns take the width a growing window gains; the sidebar's
    // factor stays 0, so it keeps the width the user gave it.
    m_splitter->setStretchFactor(1, 1);
    m_splitter->setStretchFactor(2, 1);
    layout->addWidget(m_splitter, 1);
    m_sidebar = new SidebarView(m_context, m_sidebarColumn);
    m_sidebarColumn->layout()->addWidget(m_sidebar);

    // Work the buttons start holds the session, never this view.
    const QPointer<AppSession> held(session);
    connect(m_newTask, &QAction::triggered, this, [held] {
        if (held)
            held->present(AppPresentation::plain(AppPresentation::Kind::newTask));
    });
    // The project is looked up again at the click, because the button's visibility is updated only
    // once per turn and may lag behind the selection.
    connect(m_projectInfo, &QAction::triggered, this, [this] {
        if (const std::optional<Project> project = infoProject())
            m_context.session->present(AppPresentation::projectInfo(*project));
    });
    // The action is disabled with the same delay, so a second trigger can arrive while a refresh
    // runs; the check keeps it from starting another.
    connect(m_refresh, &QAction::triggered, this, [held] {
        if (held && !held->activeRefresh())
            held->refresh();
    });

    m_model = new MainWindowModel(m_context, m_services.router && m_services.router->hasNewTaskSheet(),
                                  bool(m_services.constellationView), this);
    connect(m_model, &MainWindowModel::toolbarChanged, this, &MainView::updateToolbar);
    connect(m_model, &MainWindowModel::contentChanged, this, &MainView::updateContent);
    connect(m_model, &MainWindowModel::detailChanged, this, &MainView::updateDetail);
    if (m_context.appearance)
        connect(m_context.appearance, &AppearanceSettings::interfaceZoomChanged, this, &MainView::applyColumnWidths);

    m_sheet = new PresentationSheet(session, m_services.router, m_context.appearance, this);
    m_alerts = new ConfirmationAlerts(std::make_unique<ConfirmationAlertsModel>(session), this);

    applyColumnWidths();
    // The stored width is the one at zoom 1, since the handler below divides by the zoom before
    // saving. A stored 250 at zoom 1.2 gives 300 pixels.
    const std::optional<double> sidebarWidth = WindowPlacement::sidebarWidth(m_context.defaults.get());
    const QList<int> sizes{sidebarWidth ? int(std::lround(*sidebarWidth * zoom())) : sidebarIdealWidth,
                           contentIdealWidth, contentIdealWidth};
    m_splitter->setSizes(sizes);
    updateToolbar();
    updateContent();
    updateDetail();
    // Opened on the star chart: the splitter is not laid out yet, so the sizes to give back are these.
    if (m_sizesBeforeChart) {
        // With no stored width, leaving the chart gives back 250, 390, 390, and the request made
        // now is 250, 780, 0.
        m_sizesBeforeChart = sizes;
        m_splitter->setSizes({sizes[0], sizes[1] + sizes[2], 0});
    }
    // The width the user drags the sidebar to comes back at the next start.
    connect(m_splitter, &QSplitter::splitterMoved, this,
            [this] { WindowPlacement::saveSidebarWidth(m_context.defaults.get(), m_sidebarColumn->width() / zoom()); });
    m_sheet->sync();
}

MainView::~MainView() = default;

// Disconnecting comes first, so that nothing the deletions set off can run this page's updates.
// The sheet and the alerts are deleted directly, not later, and are gone when this returns. The
// model stays, so infoProject() can still be called.
void MainView::retire()
{
    disconnect(m_context.session, nullptr, this, nullptr);
    disconnect(m_model, nullptr, this, nullptr);
    delete m_sheet;
    m_sheet = nullptr;
    delete m_alerts;
    m_alerts = nullptr;
}

std::optional<Project> MainView::infoProject() const
{
    return m_model->infoProject();
}

void MainView::updateToolbar()
{
    m_newTask->setEnabled(m_model->canCreateTask());
    m_projectInfo->setVisible(m_model->infoProject().has_value());
    m_refresh->setEnabled(m_model->canRefresh());
}

// Runs at every change of destination, though the kind often stays the same: going from all tasks
// to a project keeps the one task list on screen.
void MainView::updateContent()
{
    const ContentKind wanted = m_model->contentKind();
    // m_contentKind starts as taskList before there is a view, so the null test is what makes the
    // first call build one. The cast below relies on the kind and the view being replaced
    // together.
    if (m_contentView && wanted == m_contentKind) {
        // The same kind keeps its view: a saved filter's list keeps its state from one filter to the next.
        if (wanted == ContentKind::savedFilter)
            static_cast<SavedFilterTaskListView*>(m_contentView.data())
                ->setFilter(m_model->savedFilterID(), m_model->selectedTitle());
        return;
    }
    QWidget* view = nullptr;
    switch (wanted) {
    case ContentKind::constellation:
        // The model reports this kind only if it was told that the function exists, so the call
        // needs no test of its own.
        view = m_services.constellationView(m_context, m_contentColumn);
        break;
    case ContentKind::completed:
        view = new CompletedTaskListView(m_context, CompletedTasksScope::all(), m_contentColumn);
        break;
    case ContentKind::savedFilter:
        view =
            new SavedFilterTaskListView(m_context, m_model->savedFilterID(), m_model->selectedTitle(), m_contentColumn);
        break;
    case ContentKind::taskList:
        view = new TaskListView(m_context, m_contentColumn);
        break;
    }
    // Stored before applyChartRoom() reads it. The replaced view can still signal a title change
    // until it is deleted, but updateTitle() reads the current views and not the sender.
    m_contentKind = wanted;
    replaceColumnView(m_contentColumn, m_contentView, view);
    if (view)
        connect(view, &QWidget::windowTitleChanged, this, &MainView::updateTitle);
    applyChartRoom();
    // Called by hand because a title set in the view's constructor came before the connection.
    updateTitle();
}

void MainView::updateDetail()
{
    // Returning here leaves m_detailTaskID empty, so the title stays with the content column and
    // no readable width is reserved.
    if (!m_services.detailPane) {
        m_detailColumn->hide();
        return;
    }
    const std::optional<qint64> taskID = m_model->selectedTaskID();
    // With nothing selected at the first call both ids are empty and equal; the view test still
    // lets the empty state be built.
    if (m_detailView && m_detailTaskID == taskID)
        return;
    // A new selection goes to the pane on screen: it keeps its scroll position and its loaded state.
    if (auto* pane = qobject_cast<TaskDetailView*>(m_detailView.data()); pane && taskID) {
        // The room needs no update on this path: a pane on screen means a task was already open,
        // and the reserved width depends on there being a task, not on which one.
        m_detailTaskID = taskID;
        pane->setTaskID(*taskID);
        updateTitle();
        return;
    }
    // Set before the two calls at the end, which both read it. Going from no task to task 3 builds
    // a pane, from 3 to 8 reuses a TaskDetailView, and from 8 to none builds the empty state.
    m_detailTaskID = taskID;
    QWidget* view = nullptr;
    if (taskID)
        view = m_services.detailPane(m_context, *taskID, m_detailColumn);
    else
        view = new ContentUnavailableView(AppIcon::checkmark, tr("Select a Task"),
                                          tr("Choose a task to see its details."), m_detailColumn);
    replaceColumnView(m_detailColumn, m_detailView, view);
    if (view)
        connect(view, &QWidget::windowTitleChanged, this, &MainView::updateTitle);
    applyChartRoom();
    updateTitle();
}

void MainView::updateTitle()
{
    // The empty state of the detail column has no title of its own: the content column's shows.
    QString title = m_detailTaskID && m_detailView ? m_detailView->windowTitle() : QString();
    // A task pane that has no title yet falls back here too, and its later title change runs this
    // method again.
    if (title.isEmpty() && m_contentView)
        title = m_contentView->windowTitle();
    setWindowTitle(title);
}

double MainView::zoom() const
{
    return m_context.appearance ? m_context.appearance->interfaceZoom() : 1.0;
}

// At zoom 1.5 the sidebar may be 315 to 510 pixels wide and the content column at least 450. The
// detail column's minimum follows the zoom as well, hence the call at the end.
void MainView::applyColumnWidths()
{
    const double zoom = this->zoom();
    const auto scaled = [zoom](int width) { return int(std::lround(width * zoom)); };
    m_sidebarColumn->setMinimumWidth(scaled(sidebarMinimumWidth));
    m_sidebarColumn->setMaximumWidth(scaled(sidebarMaximumWidth));
    m_contentColumn->setMinimumWidth(scaled(contentMinimumWidth));
    applyChartRoom();
}

void MainView::applyChartRoom()
{
    const bool chart = m_contentKind == ContentKind::constellation;
    // A task opened from the chart keeps a readable width.
    const int readable = chart && m_detailTaskID ? int(std::lround(contentMinimumWidth * zoom())) : 0;
    if (m_detailColumn->minimumWidth() != readable)
        m_detailColumn->setMinimumWidth(readable);
    // A held value doubles as the mark that the chart has the room. Without this test a second
    // call during the chart would overwrite the saved sizes with the chart's own.
    if (chart == m_sizesBeforeChart.has_value())
        return;
    if (chart) {
        // The chart takes the window's extra width; the detail column keeps its minimum.
        const QList<int> sizes = m_splitter->sizes();
        m_sizesBeforeChart = sizes;
        m_splitter->setStretchFactor(2, 0);
        // Sizes of 250, 390 and 460 become a request for 250, 850 and 0. The columns cannot
        // collapse, so the splitter raises the 0 to the detail column's minimum.
        m_splitter->setSizes({sizes[0], sizes[1] + sizes[2], 0});
    } else {
        m_splitter->setStretchFactor(2, 1);
        // The exchange hands over the saved sizes and clears the mark in one step. If the window
        // was resized meanwhile, the splitter spreads the difference over the columns.
        m_splitter->setSizes(*std::exchange(m_sizesBeforeChart, std::nullopt));
    }
}

// Child widgets pass Tab and Shift+Tab up to their parent, so the request gets here from inside
// the columns. The base class then walks the chain just sorted, in either direction.
bool MainView::focusNextPrevChild(bool next)
{
    // Ordered at each press: the columns' views come and go, and their widgets join the chain at its end.
    orderFocusChain();
    return QWidget::focusNextPrevChild(next);
}

void MainView::orderFocusChain()
{
    // The sidebar's list, then the content column, then the detail column; the sidebar's own buttons come last.
    enum Group { sidebarList, content, detail, sidebarRest, groupCount };
    // Widgets are collected first and relinked afterwards, because setTabOrder() changes the very
    // chain the loop walks.
    std::array<QList<QWidget*>, groupCount> groups;
    QWidget* const first = nextInFocusChain();
    // The chain is a ring through the whole window, so the walk ends at this view or, failing
    // that, back at its start. Widgets outside the columns, such as the toolbar's, join no group.
    for (QWidget* widget = first; widget && widget != this;) {
        // Only what Tab stops at: a compound widget's stop is the part it hands its focus to.
        if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy() && widget->window() == window()) {
            // Tested before the sidebar column, which contains the list and would otherwise claim
            // it for the last group.
            if (widget == m_sidebar->list())
                groups[sidebarList].append(widget);
            else if (m_contentColumn->isAncestorOf(widget))
                groups[content].append(widget);
            else if (m_detailColumn->isAncestorOf(widget))
                groups[detail].append(widget);
            else if (m_sidebarColumn->isAncestorOf(widget))
                groups[sidebarRest].append(widget);
        }
        widget = widget->nextInFocusChain();
        if (widget == first)
            break;
    }
    // Carried across groups, so an empty one leaves no gap: groups of a, then b and c, then none,
    // then d link a to b, b to c and c to d.
    QWidget* previous = nullptr;
    for (const QList<QWidget*>& group : groups) {
        for (QWidget* widget : group) {
            if (previous)
                setTabOrder(previous, widget);
            previous = widget;
        }
    }
}
