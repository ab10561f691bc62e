/*
 * Runs a list of tasks on top of a session: session signals schedule an update, the update has the
 * subclass rebuild the model, and then selection, spinner and overlays are brought in line with
 * the new rows. Input goes the other way, from the list widget and the delegate to the session,
 * which is asked to select, finish or reopen a task. A flag keeps the two directions of the
 * selection from feeding each other. The session is held weakly, so the handlers check it before
 * they use it.
 */
#include "UI/TaskListViewBase.h"

#include "Session/AppSession.h"
#include "UI/BusyIndicator.h"
#include "UI/LoadMoreFooter.h"
#include "UI/TaskActionsMenu.h"
#include "UI/TextStyles.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QVBoxLayout>

TaskListWidget::TaskListWidget(QWidget* parent)
    : QListView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // Rows fill the list's width.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
}

void TaskListWidget::mousePressEvent(QMouseEvent* event)
{
    // Item views select on any press; a right-click only opens the menu.
    if (event->button() == Qt::RightButton) {
        // Returning before the base class keeps the current row as it is; a changed current row
        // would also change the session's selected task. The context menu event arrives
        // separately.
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void TaskListWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // The menu key has no useful pointer position, so it takes the current row and the centre of
    // its rectangle.
    QModelIndex index = event->reason() == QContextMenuEvent::Keyboard ? currentIndex() : indexAt(event->pos());
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? visualRect(index).center() : event->pos();
    // The index is invalid over empty space, or when the menu key is pressed with no current row;
    // then no menu is asked for.
    if (index.isValid())
        emit menuRequested(index.row(), at);
    event->accept();
}

TaskListViewBase::TaskListViewBase(const AppContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_session(context.session)
    , m_layout(new QVBoxLayout(this))
    , m_title(new QLabel)
    , m_list(new TaskListWidget)
    , m_model(new TaskListViewModel(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_title->setTextFormat(Qt::PlainText);
    TextStyles::apply(m_title, TextStyle::title3);
    // setModel creates the selection model that is connected to below, so it has to come first.
    // Setting another model later would replace the selection model and lose that connection.
    m_list->setModel(m_model);
    m_delegate = new TaskListViewDelegate(m_list, [this](const TaskListEntry& entry) { toggle(entry); });
    m_list->setItemDelegate(m_delegate);

    m_coalesce.setSingleShot(true);
    m_coalesce.setInterval(0);
    connect(&m_coalesce, &QTimer::timeout, this, [this] { updateNow(m_pendingReset); });
    m_spinner.setInterval(BusyIndicator::frameMSecs);
    connect(&m_spinner, &QTimer::timeout, this, [this] {
        // The angle wraps to stay within 0 to 359: a step of 30 would take 350 to 20.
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
    // Rows made current by syncSelectionFromSession are ignored here. A line that is not a task
    // leaves the session's selection as it was.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        if (m_applyingSelection || !m_session)
            return;
        const TaskListEntry* entry = m_model->entry(index.row());
        if (entry && entry->isTask())
            m_session->setSelectedTaskID(entry->inputs.task.id);
    });
    connect(m_list, &TaskListWidget::menuRequested, this, &TaskListViewBase::openMenu);
    if (m_session) {
        connect(m_session.data(), &AppSession::selectedTaskIDChanged, this,
                &TaskListViewBase::syncSelectionFromSession);
        connect(m_session.data(), &AppSession::mutatingTaskIDsChanged, this, &TaskListViewBase::updateSpinner);
    }
}

void TaskListViewBase::toggle(const TaskListEntry& entry)
{
    if (!m_session)
        return;
    // A completed row has its own call to the session; a task row of another kind goes through
    // toggleDone.
    if (entry.kind == TaskListEntry::Kind::completedTask)
        m_session->reopenCompletedTask(entry.inputs.task.id);
    else
        m_session->toggleDone(entry.inputs.task.id);
}

void TaskListViewBase::scheduleUpdate()
{
    // The signals of one session change give one update, at the end of the event-loop turn.
    if (!m_coalesce.isActive())
        m_coalesce.start();
}

void TaskListViewBase::updateNow(bool reset)
{
    // A direct call also covers an update that was already scheduled, so the timer must not fire
    // for it again.
    m_coalesce.stop();
    m_pendingReset = false;
    if (!m_session)
        return;
    // The rows come first: the selection sync looks up its row in the model that this call fills.
    rebuild(reset);
    syncSelectionFromSession();
    updateSpinner();
    // The viewport can change size without this widget being resized, for instance when the
    // vertical scroll bar appears, so the overlays are fitted here too.
    for (const QPointer<QWidget>& overlay : m_overlays) {
        if (overlay)
            overlay->setGeometry(m_list->viewport()->rect());
    }
}

// Maps each task's id to its present entry, for taskEntry to compare with. The pointers refer to
// the model's own entries, so they must be used before the model is given new lines.
QHash<qint64, const TaskListEntry*> TaskListViewBase::currentRows() const
{
    QHash<qint64, const TaskListEntry*> rows;
    for (const TaskListEntry& entry : m_model->entries()) {
        if (entry.isTask())
            rows.insert(entry.inputs.task.id, &entry);
    }
    return rows;
}

// Needs a live session and does not check for one; updateNow calls rebuild only when there is one.
TaskListEntry TaskListViewBase::taskEntry(const VikunjaTask& task, bool showsProject, bool isPendingSync,
                                          TaskListEntry::Kind kind,
                                          const QHash<qint64, const TaskListEntry*>& previous) const
{
    TaskListEntry entry;
    entry.kind = kind;
    std::optional<Project> project;
    const auto found = m_session->projectsByID().constFind(task.projectID);
    if (found != m_session->projectsByID().cend())
        project = *found;
    entry.inputs =
        TaskListRowContainer::inputs(task, project, showsProject, m_session->mutatingTaskIDs().contains(task.id),
                                     isPendingSync, m_session->canModifyTask(task));
    // The content of an unchanged row is kept: dates are formatted once per row, not once per change.
    const auto old = previous.constFind(task.id);
    // The kind is compared as well as the inputs, so a task that went from open to completed gets
    // new content.
    if (old != previous.cend() && (*old)->kind == kind && (*old)->inputs == entry.inputs)
        entry.content = (*old)->content;
    else
        entry.content = TaskRowContent::make(entry.inputs, m_session->now(), Calendar::system());
    return entry;
}

void TaskListViewBase::updateFooter(bool isLoading, std::function<void()> action)
{
    // With 21 entries this is row 20; with none it is -1, and the check below has to turn that
    // away.
    const int row = int(m_model->entries().size()) - 1;
    const TaskListEntry* last = m_model->entry(row);
    if (!last || last->kind != TaskListEntry::Kind::footer)
        return;
    const QModelIndex index = m_model->index(row);
    // The view owns its index widgets and may delete the footer along with its row, which the
    // QPointer notices. A footer still in place is reused and keeps the action it was made with;
    // the new `action` is then dropped.
    if (!m_footer || m_list->indexWidget(index) != m_footer) {
        m_footer = new LoadMoreFooter(isLoading, std::move(action));
        m_list->setIndexWidget(index, m_footer);
    }
    m_footer->setLoading(isLoading);
}

// The viewport becomes the overlay's owner. Changing the parent hides a widget, so the caller has
// to show it afterwards.
void TaskListViewBase::addOverlay(QWidget* overlay)
{
    overlay->setParent(m_list->viewport());
    overlay->setGeometry(m_list->viewport()->rect());
    m_overlays.append(overlay);
}

QWidget* TaskListViewBase::addLoadingOverlay(const QString& label)
{
    auto* overlay = new QWidget;
    auto* layout = new QVBoxLayout(overlay);
    layout->addStretch();
    layout->addWidget(new BusyIndicator(24), 0, Qt::AlignHCenter);
    auto* text = new QLabel(label);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addStretch();
    overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child that is not hidden explicitly would appear together with its parent.
    overlay->hide();
    addOverlay(overlay);
    return overlay;
}

void TaskListViewBase::syncSelectionFromSession()
{
    if (!m_session)
        return;
    // The session's selection reaches the list; a model update never writes it back.
    m_applyingSelection = true;
    const std::optional<qint64> selected = m_session->selectedTaskID();
    const int row = selected ? m_model->rowOf(*selected) : -1;
    if (row >= 0) {
        const QModelIndex index = m_model->index(row);
        // Without this check each update would scroll the list back to the selected row while the
        // user is looking elsewhere.
        if (m_list->currentIndex() != index) {
            m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            m_list->scrollTo(index);
        }
    } else {
        // clear() drops the current index too and so emits currentChanged, which the flag keeps
        // from reaching the session. A task selected there but absent from this list stays
        // selected.
        m_list->selectionModel()->clear();
    }
    m_applyingSelection = false;
}

void TaskListViewBase::openMenu(int row, const QPoint& at)
{
    const TaskListEntry* entry = m_model->entry(row);
    if (!entry || !entry->isTask())
        return;
    auto* menu = new TaskActionsMenu(m_context, entry->inputs.task, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup returns at once, so the menu has to live on the heap and delete itself when closed.
    // The point is in viewport coordinates, not those of the list.
    menu->popup(m_list->viewport()->mapToGlobal(at));
}

void TaskListViewBase::updateSpinner()
{
    // The timer runs only while some task is in flight, so an idle list causes no repaints.
    if (m_session && !m_session->mutatingTaskIDs().isEmpty())
        m_spinner.start();
    else
        m_spinner.stop();
}

void TaskListViewBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The overlays belong to no layout, so nothing else resizes them.
    for (const QPointer<QWidget>& overlay : m_overlays) {
        if (overlay)
            overlay->setGeometry(m_list->viewport()->rect());
    }
}

void TaskListViewBase::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        // The delegate is invalidated before the new layout, because that layout asks it for the
        // row sizes again.
        m_delegate->invalidate();
        m_list->doItemsLayout();
    }
    QWidget::changeEvent(event);
}
