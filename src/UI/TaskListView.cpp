#include "UI/TaskListView.h"

#include "Session/AppSession.h"
#include "Session/StoredSetting.h"
#include "UI/BusyIndicator.h"
#include "UI/ContentUnavailableView.h"
#include "UI/IconTable.h"
#include "UI/LoadMoreFooter.h"
#include "UI/TaskActionsMenu.h"
#include "UI/TaskSortMenu.h"
#include "UI/TextStyles.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

TaskListWidget::TaskListWidget(QWidget* parent)
    : QListView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setUniformItemSizes(false);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
}

void TaskListWidget::mousePressEvent(QMouseEvent* event)
{
    // Item views select on any press; a right-click only opens the menu.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void TaskListWidget::contextMenuEvent(QContextMenuEvent* event)
{
    int row = -1;
    QPoint at = event->pos();
    if (event->reason() == QContextMenuEvent::Keyboard) {
        row = currentIndex().row();
        at = visualRect(currentIndex()).center();
    } else {
        row = indexAt(event->pos()).row();
    }
    if (row >= 0)
        emit menuRequested(row, at);
    event->accept();
}

TaskListView::TaskListView(const AppContext& context, QWidget* parent, AppShellKind shellKind)
    : QWidget(parent)
    , m_context(context)
    , m_session(context.session)
    , m_shellKind(shellKind)
    , m_smartListSort(new StoredSetting(context.defaults, QStringLiteral("taskListSort.smartList"),
                                        QStringLiteral("dueDate"), this))
    , m_projectSort(
          new StoredSetting(context.defaults, QStringLiteral("taskListSort.project"), QStringLiteral("dueDate"), this))
    , m_tagSort(
          new StoredSetting(context.defaults, QStringLiteral("taskListSort.tag"), QStringLiteral("dueDate"), this))
    , m_title(new QLabel)
    , m_search(new QLineEdit)
    , m_listOptions(new QToolButton)
    , m_sortMenu(new TaskSortMenu(context))
    , m_list(new TaskListWidget)
    , m_model(new TaskListViewModel(this))
    , m_empty(new ContentUnavailableView(AppIcon::taskDone, QString(), QString()))
    , m_loading(new QWidget)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(8, 6, 8, 6);
    m_title->setTextFormat(Qt::PlainText);
    TextStyles::apply(m_title, TextStyle::title3);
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
    connect(options, &QMenu::aboutToShow, this,
            [this, showCompleted] { showCompleted->setChecked(m_showCompleted && m_showCompleted->boolValue()); });
    connect(showCompleted, &QAction::triggered, this, [this](bool on) {
        if (m_showCompleted)
            m_showCompleted->setValue(on);
    });
    m_listOptions->setMenu(options);
    header->addWidget(m_listOptions);
    header->addWidget(m_sortMenu);
    layout->addLayout(header);
    layout->addWidget(m_list, 1);

    m_list->setModel(m_model);
    m_delegate = new TaskListViewDelegate(m_list, [this](const TaskListEntry& entry) {
        if (!m_session)
            return;
        if (entry.kind == TaskListEntry::Kind::completedTask)
            m_session->reopenCompletedTask(entry.inputs.task.id);
        else
            m_session->toggleDone(entry.inputs.task.id);
    });
    m_list->setItemDelegate(m_delegate);

    // The overlays sit over the list's viewport and let clicks through except on their buttons.
    m_empty->setParent(m_list->viewport());
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_loading->setParent(m_list->viewport());
    auto* loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addStretch();
    loadingLayout->addWidget(new BusyIndicator(24), 0, Qt::AlignHCenter);
    auto* loadingLabel = new QLabel(tr("Loading Tasks…"));
    loadingLabel->setAlignment(Qt::AlignCenter);
    loadingLayout->addWidget(loadingLabel);
    loadingLayout->addStretch();
    m_loading->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(0);
    connect(&m_coalesce, &QTimer::timeout, this, [this] {
        update(m_pendingReset);
        m_pendingReset = false;
    });
    m_spinner.setInterval(BusyIndicator::frameMSecs);
    connect(&m_spinner, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + BusyIndicator::degreesPerFrame) % 360;
        m_delegate->setSpinnerAngle(m_angle);
        if (!m_session)
            return;
        // Only the rows in flight are painted again.
        for (const qint64 id : m_session->mutatingTaskIDs()) {
            const int row = m_model->rowOf(id);
            if (row >= 0)
                m_list->viewport()->update(m_list->visualRect(m_model->index(row)));
        }
    });

    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (m_session)
            m_session->setSearchText(text);
    });
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WidgetWithChildrenShortcut);
    connect(find, &QShortcut::activated, m_search, [this] { m_search->setFocus(Qt::ShortcutFocusReason); });

    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        if (m_applyingSelection || !m_session)
            return;
        const TaskListEntry* entry = m_model->entry(index.row());
        if (entry && entry->isTask())
            m_session->setSelectedTaskID(entry->inputs.task.id);
    });
    connect(m_list, &TaskListWidget::menuRequested, this, &TaskListView::openMenu);
    for (StoredSetting* sort : {m_smartListSort, m_projectSort, m_tagSort})
        connect(sort, &StoredSetting::changed, this, &TaskListView::scheduleUpdate);

    if (m_session) {
        AppSession* s = m_session;
        for (auto signal : {&AppSession::tasksChanged, &AppSession::searchTextChanged, &AppSession::projectsByIDChanged,
                            &AppSession::mutatingTaskIDsChanged, &AppSession::pendingSyncTaskIDsChanged,
                            &AppSession::writableProjectIDsChanged, &AppSession::phaseChanged,
                            &AppSession::isConnectingServerChanged, &AppSession::completedTasksChanged,
                            &AppSession::completedTasksScopeChanged, &AppSession::completedTasksHasMoreChanged,
                            &AppSession::completedTasksLoadFailedChanged, &AppSession::isLoadingCompletedTasksChanged,
                            &AppSession::isLoadingTasksChanged, &AppSession::calendarDayChanged})
            connect(s, signal, this, &TaskListView::scheduleUpdate);
        connect(s, &AppSession::selectionChanged, this, &TaskListView::destinationChanged);
        connect(s, &AppSession::selectedTaskIDChanged, this, &TaskListView::syncSelectionFromSession);
        connect(s, &AppSession::searchTextChanged, this, [this] {
            if (m_session && m_search->text() != m_session->searchText())
                m_search->setText(m_session->searchText());
        });
        connect(s, &AppSession::mutatingTaskIDsChanged, this, &TaskListView::updateSpinner);
        m_search->setText(s->searchText());
    }
    destinationChanged();
}

QString TaskListView::showCompletedTasksKey(std::optional<qint64> projectID)
{
    return QStringLiteral("completedTasksVisible.project.") +
           (projectID ? QString::number(*projectID) : QStringLiteral("none"));
}

std::optional<qint64> TaskListView::projectID() const
{
    if (!m_session || !m_session->selection() || m_session->selection()->kind() != SidebarSelection::Kind::project)
        return std::nullopt;
    return m_session->selection()->id();
}

TaskListSortOption TaskListView::sortOption() const
{
    const std::optional<SidebarSelection> selection = m_session ? m_session->selection() : std::nullopt;
    StoredSetting* setting = m_smartListSort;
    if (selection && selection->kind() == SidebarSelection::Kind::project)
        setting = m_projectSort;
    else if (selection && selection->kind() == SidebarSelection::Kind::label)
        setting = m_tagSort;
    return TaskSortMenu::readOption(setting->stringValue());
}

bool TaskListView::showsCompleted() const
{
    const std::optional<qint64> project = projectID();
    if (!project || !m_showCompleted || !m_showCompleted->boolValue() || !m_session)
        return false;
    const std::optional<CompletedTasksScope>& scope = m_session->completedTasksScope();
    if (!scope || !(*scope == CompletedTasksScope::project(*project)))
        return false;
    // A failed first page hides the section.
    return !(m_session->completedTasksLoadFailed() && m_session->completedTasks().isEmpty());
}

bool TaskListView::isShowingPopulatedCompletedSection() const
{
    return showsCompleted() && !m_session->completedTasks().isEmpty();
}

void TaskListView::destinationChanged()
{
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
    m_pendingReset = true;
    update(true);
    m_pendingReset = false;
    startCompletedLoad();
}

void TaskListView::startCompletedLoad()
{
    const std::pair<std::optional<qint64>, bool> trigger{projectID(), m_showCompleted && m_showCompleted->boolValue()};
    if (m_completedTrigger == trigger)
        return;
    m_completedTrigger = trigger;
    if (!m_session || !trigger.first || !trigger.second)
        return;
    const CompletedTasksScope scope = CompletedTasksScope::project(*trigger.first);
    if (m_session->completedTasksScope() && *m_session->completedTasksScope() == scope)
        return; // the pages already loaded stay
    m_session->loadMoreCompletedTasks(scope);
}

void TaskListView::scheduleUpdate()
{
    // The signals of one session change give one update, at the end of the event-loop turn.
    if (!m_coalesce.isActive())
        m_coalesce.start();
}

TaskListEntry TaskListView::taskEntry(const VikunjaTask& task, bool showsProject, TaskListEntry::Kind kind,
                                      const QHash<qint64, const TaskListEntry*>& previous) const
{
    TaskListEntry entry;
    entry.kind = kind;
    std::optional<Project> project;
    if (kind == TaskListEntry::Kind::task) {
        const auto found = m_session->projectsByID().constFind(task.projectID);
        if (found != m_session->projectsByID().cend())
            project = *found;
        entry.inputs = TaskListRowContainer::inputs(
            task, project, showsProject, m_session->mutatingTaskIDs().contains(task.id),
            m_session->pendingSyncTaskIDs().contains(task.id), m_session->canModifyTask(task));
    } else {
        entry.inputs = {task, std::nullopt, m_session->mutatingTaskIDs().contains(task.id), false,
                        m_session->canModifyTask(task)};
    }
    // The content of an unchanged row is kept: dates are formatted once per row, not once per change.
    const auto old = previous.constFind(task.id);
    if (old != previous.cend() && (*old)->kind == kind && (*old)->inputs == entry.inputs)
        entry.content = (*old)->content;
    else
        entry.content = TaskRowContent::make(entry.inputs, m_session->now(), Calendar::system());
    return entry;
}

void TaskListView::update(bool reset)
{
    if (!m_session)
        return;
    m_title->setText(m_session->selectedTitle());
    QHash<qint64, const TaskListEntry*> previous;
    if (!reset) {
        for (const TaskListEntry& entry : m_model->entries()) {
            if (entry.isTask())
                previous.insert(entry.inputs.task.id, &entry);
        }
    }
    const std::optional<qint64> project = projectID();
    const bool showsProject = !project;
    QList<TaskListEntry> entries;
    const TaskListSortOption sort = sortOption();
    if (sort == TaskListSortOption::dueDate) {
        for (const TaskSectionGroup& group : m_session->visibleTaskSections()) {
            TaskListEntry header;
            header.kind = TaskListEntry::Kind::header;
            header.section = group.section;
            header.count = group.tasks.size();
            entries.append(header);
            for (const VikunjaTask& task : group.tasks)
                entries.append(taskEntry(task, showsProject, TaskListEntry::Kind::task, previous));
        }
    } else {
        for (const VikunjaTask& task : m_session->visibleTasksFlat(sort))
            entries.append(taskEntry(task, showsProject, TaskListEntry::Kind::task, previous));
    }
    if (showsCompleted()) {
        TaskListEntry header;
        header.kind = TaskListEntry::Kind::completedHeader;
        entries.append(header);
        for (const VikunjaTask& task : m_session->completedTasks())
            entries.append(taskEntry(task, false, TaskListEntry::Kind::completedTask, previous));
        if (m_session->completedTasksHasMore()) {
            TaskListEntry footer;
            footer.kind = TaskListEntry::Kind::footer;
            entries.append(footer);
        }
    }
    m_model->apply(std::move(entries), reset);
    updateFooter();
    updateOverlay();
    syncSelectionFromSession();
    updateSpinner();
}

void TaskListView::updateFooter()
{
    const int row = int(m_model->entries().size()) - 1;
    const TaskListEntry* last = m_model->entry(row);
    if (!last || last->kind != TaskListEntry::Kind::footer) {
        return;
    }
    const QModelIndex index = m_model->index(row);
    if (!m_footer || m_list->indexWidget(index) != m_footer) {
        m_footer = new LoadMoreFooter(false, [this] {
            if (const std::optional<qint64> project = projectID(); project && m_session)
                m_session->loadMoreCompletedTasks(CompletedTasksScope::project(*project));
        });
        m_list->setIndexWidget(index, m_footer);
    }
    m_footer->setLoading(m_session->isLoadingCompletedTasks());
}

QString TaskListView::overlayState() const
{
    if (m_loading->isVisibleTo(m_list->viewport()))
        return QStringLiteral("loading");
    if (m_empty->isVisibleTo(m_list->viewport()))
        return m_empty->title();
    return {};
}

void TaskListView::updateOverlay()
{
    const bool loading = m_session->isLoadingTasks() && m_session->tasks().isEmpty();
    const bool empty = !loading && m_session->visibleTasks().isEmpty() && !isShowingPopulatedCompletedSection();
    m_loading->setVisible(loading);
    m_empty->setVisible(empty);
    if (empty && m_session->searchText().isEmpty()) {
        m_empty->setSymbol(AppIcon::taskDone);
        m_empty->setTitle(tr("No Open Tasks"));
        m_empty->setDescription(tr("You’re all caught up."));
    } else if (empty) {
        m_empty->setSymbol(AppIcon::search);
        m_empty->setTitle(tr("No Results"));
        m_empty->setDescription(tr("Try another search."));
    }
    m_empty->setGeometry(m_list->viewport()->rect());
    m_loading->setGeometry(m_list->viewport()->rect());
}

void TaskListView::syncSelectionFromSession()
{
    if (!m_session)
        return;
    // The session's selection reaches the list; a model update never writes it back.
    m_applyingSelection = true;
    const std::optional<qint64> selected = m_session->selectedTaskID();
    const int row = selected ? m_model->rowOf(*selected) : -1;
    if (row >= 0) {
        const QModelIndex index = m_model->index(row);
        if (m_list->currentIndex() != index) {
            m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            m_list->scrollTo(index);
        }
    } else {
        m_list->selectionModel()->clear();
    }
    m_applyingSelection = false;
}

void TaskListView::openMenu(int row, const QPoint& at)
{
    const TaskListEntry* entry = m_model->entry(row);
    if (!entry || !entry->isTask())
        return;
    auto* menu = new TaskActionsMenu(m_context, entry->inputs.task, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_list->viewport()->mapToGlobal(at));
}

void TaskListView::updateSpinner()
{
    if (m_session && !m_session->mutatingTaskIDs().isEmpty())
        m_spinner.start();
    else
        m_spinner.stop();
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

void TaskListView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_empty->setGeometry(m_list->viewport()->rect());
    m_loading->setGeometry(m_list->viewport()->rect());
}

void TaskListView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        m_delegate->invalidate();
        m_list->doItemsLayout();
    }
    QWidget::changeEvent(event);
}
