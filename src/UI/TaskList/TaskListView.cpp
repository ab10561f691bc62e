/*
 * Shows the open tasks of the current destination under a header with search, options and sort,
 * and adds a project's completed tasks when its toggle is on. A changed sort or toggle schedules
 * an update, while a new destination rebuilds at once. Both end in rebuild(), which takes the
 * lines from the screen model, hands them to the item model and then sets the footer and the
 * overlay. Commands go to the session, when there is one.
 */
#include "UI/TaskList/TaskListView.h"

#include "Session/AppSession.h"
#include "Session/StoredSetting.h"
#include "UI/Common/BusyIndicator.h"
#include "UI/Common/ContentUnavailableView.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"
#include "UI/TaskList/LoadMoreFooter.h"
#include "UI/TaskList/TaskActionsMenu.h"
#include "UI/TaskList/TaskSortMenu.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TaskListView::TaskListView(const AppContext& context, QWidget* parent, AppShellKind shellKind)
    : TaskListView(context, std::make_unique<TaskListModel>(context.session, TaskListModel::List::open), parent,
                   shellKind)
{}

TaskListView::TaskListView(const AppContext& context, std::unique_ptr<TaskListModel> model, QWidget* parent,
                           AppShellKind shellKind)
    : TaskListViewBase(context, std::move(model), parent)
    , m_shellKind(shellKind)
    , m_smartListSort(new StoredSetting(context.defaults, QStringLiteral("taskListSort.smartList"),
                                        QStringLiteral("dueDate"), this))
    , m_projectSort(
          new StoredSetting(context.defaults, QStringLiteral("taskListSort.project"), QStringLiteral("dueDate"), this))
    , m_tagSort(
          new StoredSetting(context.defaults, QStringLiteral("taskListSort.tag"), QStringLiteral("dueDate"), this))
    , m_search(new QLineEdit)
    , m_listOptions(new QToolButton)
    , m_sortMenu(new TaskSortMenu(context))
    , m_empty(new ContentUnavailableView(AppIcon::taskDone, QString(), QString()))
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 6, 8, 6);
    header->addWidget(m_title, 1);
    m_search->setPlaceholderText(tr("Search Tasks"));
    m_search->setClearButtonEnabled(true);
    header->addWidget(m_search);
    m_listOptions->setText(tr("List Options"));
    m_listOptions->setToolTip(tr("List Options"));
    m_listOptions->setIcon(IconTable::symbolIcon(u"line.3.horizontal.decrease.circle"));
    m_listOptions->setPopupMode(QToolButton::InstantPopup);
    auto* options = new QMenu(m_listOptions);
    QAction* showCompleted = options->addAction(tr("Show Completed"));
    showCompleted->setCheckable(true);
    // `m_showCompleted` is replaced at each change of destination, so the check mark is read
    // through the member whenever the menu opens.
    connect(options, &QMenu::aboutToShow, this,
            [this, showCompleted] { showCompleted->setChecked(m_showCompleted && m_showCompleted->boolValue()); });
    // triggered comes from the user's choice and not from setChecked(), so refreshing the check
    // mark above writes nothing back.
    connect(showCompleted, &QAction::triggered, this, [this](bool on) {
        if (m_showCompleted)
            m_showCompleted->setValue(on);
    });
    m_listOptions->setMenu(options);
    header->addWidget(m_listOptions);
    header->addWidget(m_sortMenu);
    m_layout->addLayout(header);
    m_layout->addWidget(m_list, 1);

    // The overlays sit over the list's viewport and let clicks through except on their buttons.
    addOverlay(m_empty);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_loading = addLoadingOverlay(tr("Loading Tasks…"));

    // textEdited leaves out text set by code, so the setText() calls below do not start a search
    // of their own.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_session)
            m_session->search(text);
    });
    // From anywhere in the window: the sidebar, the detail pane, a button.
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, m_search, [this] {
        m_search->setFocus(Qt::ShortcutFocusReason);
        m_search->selectAll();
    });
    m_search->installEventFilter(this);
    // Search, then the rows; the header's buttons come after them.
    setTabOrder(m_search, m_list);

    for (StoredSetting* sort : {m_smartListSort, m_projectSort, m_tagSort})
        connect(sort, &StoredSetting::changed, this, &TaskListView::scheduleUpdate);

    connect(m_model, &TaskListModel::destinationChanged, this, &TaskListView::destinationChanged);
    // Setting the same text again would move the cursor to the end while the user types in the
    // middle, so equal text is left alone.
    connect(m_model, &TaskListModel::searchTextChanged, this, [this] {
        if (m_search->text() != m_model->searchText())
            m_search->setText(m_model->searchText());
    });
    m_search->setText(m_model->searchText());
    // Last, because it runs rebuild(), which needs the title and both overlays in place;
    // `m_loading` is null until addLoadingOverlay() returns.
    destinationChanged();
}

QString TaskListView::showCompletedTasksKey(std::optional<qint64> projectID)
{
    return QStringLiteral("completedTasksVisible.project.") +
           (projectID ? QString::number(*projectID) : QStringLiteral("none"));
}

std::optional<qint64> TaskListView::projectID() const
{
    return m_model->destinationProjectID();
}

// One stored order serves all projects and one all labels; any other destination, or none, uses
// the smart list's.
TaskListSortOption TaskListView::sortOption() const
{
    const std::optional<SidebarSelection> selection = m_model->destination();
    StoredSetting* setting = m_smartListSort;
    if (selection && selection->kind() == SidebarSelection::Kind::project)
        setting = m_projectSort;
    else if (selection && selection->kind() == SidebarSelection::Kind::label)
        setting = m_tagSort;
    return TaskSortMenu::readOption(setting->stringValue());
}

// The section needs a project, its toggle on, and completed pages that belong to that same
// project: pages loaded for project 3 do not appear under project 7. If a later page fails, the
// tasks already there keep the section.
bool TaskListView::showsCompleted() const
{
    const std::optional<qint64> project = projectID();
    if (!project || !m_showCompleted || !m_showCompleted->boolValue() ||
        !m_model->completedScopeIs(CompletedTasksScope::project(*project)))
        return false;
    // A failed first page hides the section.
    return !(m_model->completedTasksLoadFailed() && !m_model->hasCompletedTasks());
}

bool TaskListView::isShowingPopulatedCompletedSection() const
{
    return showsCompleted() && m_model->hasCompletedTasks();
}

// The new toggle has to exist before updateNow(), since rebuild() reads it through
// showsCompleted(); the load follows once the view shows the new destination.
void TaskListView::destinationChanged()
{
    // The toggle is stored per project, so each destination gets its own setting object; deleting
    // the old one also ends its connection.
    delete m_showCompleted;
    m_showCompleted = new StoredSetting(m_context.defaults, showCompletedTasksKey(projectID()), false, this);
    connect(m_showCompleted, &StoredSetting::changed, this, [this] {
        scheduleUpdate();
        startCompletedLoad();
    });
    const std::optional<qint64> project = projectID();
    m_listOptions->setVisible(project && m_shellKind == AppShellKind::columns);
    m_sortMenu->setVisible(m_shellKind == AppShellKind::columns);
    if (project)
        m_listOptions->setObjectName(QStringLiteral("taskList.listOptions.") + QString::number(*project));
    updateNow(true);
    startCompletedLoad();
}

// Goes on only when the pair of project and toggle differs from the last one seen. For project 7,
// switching the toggle on turns {7, false} into {7, true} and leads to the load; a second call
// with {7, true} stops at the comparison. The pair is recorded even when nothing is loaded, so
// that switching off and on again counts as a change.
void TaskListView::startCompletedLoad()
{
    const std::pair<std::optional<qint64>, bool> trigger{projectID(), m_showCompleted && m_showCompleted->boolValue()};
    if (m_completedTrigger == trigger)
        return;
    m_completedTrigger = trigger;
    if (!m_session || !trigger.first || !trigger.second)
        return;
    const CompletedTasksScope scope = CompletedTasksScope::project(*trigger.first);
    if (m_model->completedScopeIs(scope))
        return; // the pages already loaded stay
    m_session->loadMoreCompletedTasks(scope);
}

void TaskListView::rebuild(bool reset)
{
    setTitle(m_model->title());
    bool hasOpenTasks = false;
    // openLines() fills `hasOpenTasks` on the way, so the overlay comes after it; the footer comes
    // after apply(), as it is attached to the model's last row.
    m_itemModel->apply(m_model->openLines(*m_itemModel, sortOption(), showsCompleted(), reset, &hasOpenTasks), reset);
    // The project is looked up when the action runs, not here: updateFooter() keeps an existing
    // footer with its first action, which may outlast this destination.
    updateFooter(m_model->isLoadingCompletedTasks(), [this] {
        if (const std::optional<qint64> project = projectID(); project && m_session)
            m_session->loadMoreCompletedTasks(CompletedTasksScope::project(*project));
    });
    updateOverlay(hasOpenTasks);
}

QString TaskListView::overlayState() const
{
    if (m_loading->isVisibleTo(m_list->viewport()))
        return QStringLiteral("loading");
    if (m_empty->isVisibleTo(m_list->viewport()))
        return m_empty->title();
    return {};
}

void TaskListView::updateOverlay(bool hasOpenTasks)
{
    const bool loading = m_model->isLoadingFirstTasks();
    // Loading wins over empty, so at most one overlay shows. A project with no open tasks but
    // three completed ones in view shows neither.
    const bool empty = !loading && !hasOpenTasks && !isShowingPopulatedCompletedSection();
    m_loading->setVisible(loading);
    m_empty->setVisible(empty);
    if (empty && m_model->searchText().isEmpty()) {
        m_empty->setSymbol(AppIcon::taskDone);
        m_empty->setTitle(tr("No Open Tasks"));
        m_empty->setDescription(tr("You’re all caught up."));
    } else if (empty) {
        m_empty->setSymbol(AppIcon::search);
        m_empty->setTitle(tr("No Results"));
        m_empty->setDescription(tr("Try another search."));
    }
}

bool TaskListView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !(key->modifiers() & ~Qt::KeypadModifier)) {
            // The field keeps Escape from window shortcuts: a first press clears, the next goes back to the rows.
            event->accept();
            // Qt sends ShortcutOverride before the key press. Accepting it makes the key arrive as
            // a KeyPress, and only that one acts, so a single press does not both clear the field
            // and leave it.
            if (event->type() == QEvent::ShortcutOverride)
                return true;
            if (!m_search->text().isEmpty()) {
                // clear() does not emit textEdited, so the session is told of the empty search
                // here.
                m_search->clear();
                if (m_session)
                    m_session->search(QString());
            } else {
                m_list->setFocus(Qt::OtherFocusReason);
            }
            return true;
        }
    }
    return TaskListViewBase::eventFilter(watched, event);
}

void TaskListView::keyPressEvent(QKeyEvent* event)
{
    // F5 only: the standard refresh key also holds Ctrl+R on some desktops, which the main menu uses.
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        if (m_session)
            m_session->refresh();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
