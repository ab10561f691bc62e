/*
 * Joins a task list widget to the screen model and the session, leaving the lines themselves to
 * rebuild(), which a subclass supplies. A change of the model reaches updateNow(), which rebuilds
 * the lines and then puts the selection, the spinner and the overlays right. User input on a row
 * goes the other way, as a command to the session. `m_applyingSelection` tells the two directions
 * apart: while it is set, a new current row is not taken for the user's choice. The session may go
 * away before the view, so it is checked before use.
 */
#include "UI/TaskList/TaskListViewBase.h"

#include "Session/AppSession.h"
#include "UI/Common/BusyIndicator.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"
#include "UI/TaskList/LoadMoreFooter.h"
#include "UI/TaskList/TaskActionsMenu.h"

#include <QLabel>
#include <QScopedValueRollback>
#include <QVBoxLayout>

#include <utility>

TaskListViewBase::TaskListViewBase(const AppContext& context, TaskListModel::List list, QWidget* parent)
    : TaskListViewBase(context, std::make_unique<TaskListModel>(context.session, list), parent)
{}

TaskListViewBase::TaskListViewBase(const AppContext& context, std::unique_ptr<TaskListModel> model, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_session(context.session)
    , m_model(model.release())
    , m_layout(new QVBoxLayout(this))
    , m_title(new QLabel)
    , m_list(new TaskListWidget)
    , m_itemModel(new TaskListItemModel(this))
{
    // The unique_ptr released the model in the initialiser list; from here on it is deleted with
    // the view, as its child.
    m_model->setParent(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_title->setTextFormat(Qt::PlainText);
    TextStyles::apply(m_title, TextStyle::title3);
    // A task line's row is read from the session's record through the screen model.
    m_itemModel->setRowReader(m_model);
    m_list->setModel(m_itemModel);
    m_delegate = new TaskListViewDelegate(m_list, [this](const TaskListEntry& entry) { toggle(entry); });
    m_list->setItemDelegate(m_delegate);

    connect(m_model, &TaskListModel::changed, this, [this] { updateNow(false); });
    m_spinner.setInterval(BusyIndicator::frameMSecs);
    connect(&m_spinner, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + BusyIndicator::degreesPerFrame) % 360;
        m_delegate->setSpinnerAngle(m_angle);
        // Only the rows in flight are painted again.
        for (const qint64 id : m_model->tasksInFlight()) {
            // A task in flight may have no line in this list; rowOf() is then negative and nothing
            // is painted for it.
            const int row = m_itemModel->rowOf(id);
            if (row >= 0)
                m_list->viewport()->update(m_list->visualRect(m_itemModel->index(row)));
        }
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        if (m_applyingSelection || !m_session)
            return;
        const std::optional<TaskListEntry> entry = m_itemModel->entry(index.row());
        if (entry && entry->isTask())
            m_session->selectTask(entry->taskID);
    });
    connect(m_list, &TaskListWidget::menuRequested, this, &TaskListViewBase::openMenu);
    connect(m_list, &TaskListWidget::toggleRequested, this, [this](int row) {
        const std::optional<TaskListEntry> entry = m_itemModel->entry(row);
        if (entry && entry->isTask() && entry->content().toggleEnabled())
            toggle(*entry);
    });
    connect(m_list, &TaskListWidget::deleteRequested, this, [this](int row) {
        const std::optional<TaskListEntry> entry = m_itemModel->entry(row);
        // Through the same confirmation as the menu, which offers it on rows the user may change.
        if (entry && entry->isTask() && entry->content().canModify && m_session) {
            if (const std::optional<VikunjaTask> task = m_model->task(*entry))
                m_session->requestTaskDeletion(*task);
        }
    });
    m_list->setSwipeProvider([this](int row) { return swipeActions(row); });
    connect(m_list, &TaskListWidget::swipeChanged, this,
            [this](std::optional<qint64> taskID, double offset) { m_delegate->setSwipe(taskID, offset); });
    // A row that leaves, comes or moves closes the open row; an edit keeps it open.
    connect(m_itemModel, &QAbstractItemModel::rowsRemoved, m_list, &TaskListWidget::closeSwipe);
    connect(m_itemModel, &QAbstractItemModel::rowsInserted, m_list, &TaskListWidget::closeSwipe);
    connect(m_itemModel, &QAbstractItemModel::rowsMoved, m_list, &TaskListWidget::closeSwipe);
    connect(m_itemModel, &QAbstractItemModel::modelReset, m_list, &TaskListWidget::closeSwipe);
    connect(m_model, &TaskListModel::selectedTaskChanged, this, &TaskListViewBase::syncSelectionFromSession);
    connect(m_model, &TaskListModel::tasksInFlightChanged, this, &TaskListViewBase::updateSpinner);
}

// A row of the completed section is reopened by its own session call; any other goes through
// toggleDone().
void TaskListViewBase::toggle(const TaskListEntry& entry)
{
    if (!m_session)
        return;
    if (entry.kind == TaskListEntry::Kind::completedTask)
        m_session->reopenCompletedTask(entry.taskID);
    else
        m_session->toggleDone(entry.taskID);
}

// Gives nothing for a row without a task or once the session is gone. A row the user may not
// change still gets its buttons, disabled. The actions hold copies of the id or the task and a
// guarded pointer to the session, so one that runs after the row has left still names the right
// task, and one that runs after the session has gone does nothing.
TaskSwipeActions TaskListViewBase::swipeActions(int row) const
{
    const std::optional<TaskListEntry> entry = m_itemModel->entry(row);
    const std::optional<VikunjaTask> found = entry ? m_model->task(*entry) : std::nullopt;
    if (!found || !m_session)
        return {};
    const VikunjaTask& task = *found;
    const qint64 id = task.id;
    const bool canModify = entry->content().canModify;
    const QPointer<AppSession> session = m_session;
    TaskSwipeActions actions;
    if (entry->kind == TaskListEntry::Kind::completedTask) {
        // The fields are positional: title, symbol, tint, isEnabled, allowsFullSwipe, run. Only
        // the leading action allows a full swipe, so Delete takes a click on its button.
        actions.leading.append({tr("Reopen"), QStringLiteral("arrow.uturn.backward.circle"), ViewColors::accent(this),
                                canModify, true, [session, id] {
                                    if (session)
                                        session->reopenCompletedTask(id);
                                }});
        actions.trailing.append(
            {tr("Delete"), QStringLiteral("trash"), ViewColors::red(), canModify, false, [session, task] {
                 if (session)
                     session->requestTaskDeletion(task);
             }});
        return actions;
    }
    actions.leading.append({tr("Complete"), QStringLiteral("checkmark.circle.fill"), QColor(0x34, 0xc7, 0x59),
                            canModify, true, [session, id] {
                                if (session)
                                    session->toggleDone(id);
                            }});
    const bool flagged = task.isFavorite;
    // Flag and Unflag share one command; `flagged` picks only the label and the symbol.
    actions.trailing.append({flagged ? tr("Unflag") : tr("Flag"),
                             flagged ? QStringLiteral("star.slash") : QStringLiteral("star"), ViewColors::yellow(),
                             canModify, false, [session, id] {
                                 if (session)
                                     session->toggleFavorite(id);
                             }});
    if (offersTomorrowSwipe()) {
        actions.trailing.append(
            {tr("Tomorrow"), QStringLiteral("sunrise"), ViewColors::orange(), canModify, false, [session, id] {
                 if (session)
                     session->reschedule(id, RescheduleTarget::tomorrow);
             }});
    }
    return actions;
}

void TaskListViewBase::setTitle(const QString& title)
{
    m_title->setText(title);
    setWindowTitle(title);
}

void TaskListViewBase::scheduleUpdate()
{
    m_model->scheduleChange();
}

void TaskListViewBase::updateNow(bool reset)
{
    // This pass covers a change already scheduled, so that one is dropped rather than causing a
    // second rebuild.
    m_model->cancelChange();
    // The lines stay as they were once the session is gone; a view made without one shows its model.
    if (m_context.session && !m_session)
        return;
    {
        // The list moves its current row off a row that leaves; that is no choice of the user's.
        const QScopedValueRollback applying(m_applyingSelection, true);
        rebuild(reset);
    }
    // Outside the block above, since it sets and clears `m_applyingSelection` itself. It undoes
    // any move the list made during the rebuild by returning to the session's task.
    syncSelectionFromSession();
    updateSpinner();
    // New lines can bring or remove a scroll bar and so change the viewport's size without a
    // resize of this view.
    for (const QPointer<QWidget>& overlay : m_overlays) {
        if (overlay)
            overlay->setGeometry(m_list->viewport()->rect());
    }
}

// Does nothing unless the last line is a footer. An existing footer widget keeps the action it was
// made with and `action` is dropped, so an action has to read what may change, such as the current
// project, when it runs.
void TaskListViewBase::updateFooter(bool isLoading, std::function<void()> action)
{
    const int row = m_itemModel->rowCount() - 1;
    const std::optional<TaskListEntry> last = m_itemModel->entry(row);
    if (!last || last->kind != TaskListEntry::Kind::footer)
        return;
    const QModelIndex index = m_itemModel->index(row);
    // A model reset or the removal of the footer line makes the list discard the widget, so a new
    // one is made when the line does not carry `m_footer`.
    if (!m_footer || m_list->indexWidget(index) != m_footer) {
        m_footer = new LoadMoreFooter(isLoading, std::move(action));
        m_list->setIndexWidget(index, m_footer);
    }
    m_footer->setLoading(isLoading);
}

// Reparenting hides a widget, so the caller shows it afterwards. The viewport owns the overlay
// from here; `m_overlays` serves to keep it at the viewport's size, which no layout does.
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
    overlay->hide();
    addOverlay(overlay);
    return overlay;
}

// No selected task, or one without a line here, clears the list's current row; the flag keeps that
// from the session, whose selected task stays.
void TaskListViewBase::syncSelectionFromSession()
{
    // The session's selection reaches the list; a model update never writes it back.
    m_applyingSelection = true;
    const std::optional<qint64> selected = m_model->selectedTaskID();
    const int row = selected ? m_itemModel->rowOf(*selected) : -1;
    if (row >= 0) {
        const QModelIndex index = m_itemModel->index(row);
        // Scrolling only on a change lets the user scroll away from the selected task without each
        // update pulling the list back.
        if (m_list->currentIndex() != index) {
            m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            m_list->scrollTo(index);
        }
    } else {
        m_list->selectionModel()->clear();
    }
    m_applyingSelection = false;
}

void TaskListViewBase::openMenu(int row, const QPoint& at)
{
    const std::optional<TaskListEntry> entry = m_itemModel->entry(row);
    const std::optional<VikunjaTask> task = entry ? m_model->task(*entry) : std::nullopt;
    if (!task)
        return;
    // popup() returns at once, so the menu lives on the heap and deletes itself on closing.
    auto* menu = new TaskActionsMenu(m_context, *task, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_list->viewport()->mapToGlobal(at));
}

// Runs the timer only while a task is in flight, so an idle list is not repainted for the spinner.
void TaskListViewBase::updateSpinner()
{
    if (m_model->hasTasksInFlight())
        m_spinner.start();
    else
        m_spinner.stop();
}

void TaskListViewBase::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (const QPointer<QWidget>& overlay : m_overlays) {
        if (overlay)
            overlay->setGeometry(m_list->viewport()->rect());
    }
}

void TaskListViewBase::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        // The delegate is invalidated before the new layout, which asks it for row sizes.
        m_delegate->invalidate();
        m_list->doItemsLayout();
    }
    QWidget::changeEvent(event);
}
