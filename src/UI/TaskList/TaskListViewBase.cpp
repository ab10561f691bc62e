#include "UI/TaskList/TaskListViewBase.h"

#include "Session/AppSession.h"
#include "UI/Common/BusyIndicator.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"
#include "UI/TaskList/LoadMoreFooter.h"
#include "UI/TaskList/TaskActionsMenu.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {
// The width of one swipe button, in points.
constexpr double swipeButtonPoints = 74;
// A sideways scroll without phases ends after this pause.
constexpr int wheelPauseMSecs = 180;

} // namespace

TaskListWidget::TaskListWidget(QWidget* parent)
    : QListView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // Rows fill the list's width.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    m_wheelPause.setSingleShot(true);
    m_wheelPause.setInterval(wheelPauseMSecs);
    connect(&m_wheelPause, &QTimer::timeout, this, &TaskListWidget::releaseSwipe);
    // A scroll of the list closes the open row.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_swipe && !m_swipe->isTracking)
            closeSwipe();
    });
}

void TaskListWidget::mousePressEvent(QMouseEvent* event)
{
    // A press anywhere but on the revealed buttons (which take their own clicks) closes the open row.
    if (m_swipe && !m_swipe->isTracking) {
        closeSwipe();
        m_swallowRelease = true;
        event->accept();
        return;
    }
    // Item views select on any press; a right-click only opens the menu.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton)
        m_pressAt = event->position().toPoint();
    QListView::mousePressEvent(event);
}

void TaskListWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_swallowRelease) {
        event->accept();
        return;
    }
    if (m_dragging) {
        moveSwipe(m_dragStartOffset + (event->position().x() - m_pressAt->x()));
        event->accept();
        return;
    }
    if (m_pressAt && (event->buttons() & Qt::LeftButton)) {
        const QPoint moved = event->position().toPoint() - *m_pressAt;
        if (std::abs(moved.x()) >= QApplication::startDragDistance() && std::abs(moved.x()) > std::abs(moved.y())) {
            const QPoint start = *m_pressAt;
            m_pressAt.reset();
            if (beginSwipe(start)) {
                m_pressAt = start;
                m_dragging = true;
                m_dragStartOffset = m_swipe->offset;
                moveSwipe(m_dragStartOffset + moved.x());
                event->accept();
                return;
            }
        }
    }
    QListView::mouseMoveEvent(event);
}

void TaskListWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // The release of the press that closed a row clicks nothing (not the circle under it).
    if (std::exchange(m_swallowRelease, false)) {
        event->accept();
        return;
    }
    if (m_dragging) {
        // The drag ends here: the circle under the pointer is not clicked.
        m_dragging = false;
        m_pressAt.reset();
        releaseSwipe();
        event->accept();
        return;
    }
    m_pressAt.reset();
    QListView::mouseReleaseEvent(event);
}

void TaskListWidget::wheelEvent(QWheelEvent* event)
{
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
    const bool tracking = m_swipe && m_swipe->isTracking && !m_dragging;
    // The momentum after a swipe's fingers lifted moves nothing.
    if (event->phase() == Qt::ScrollMomentum) {
        event->accept();
        return;
    }
    if (tracking) {
        if (event->phase() == Qt::ScrollEnd) {
            releaseSwipe();
        } else {
            moveSwipe(m_swipe->offset + delta.x());
            if (event->phase() == Qt::NoScrollPhase)
                m_wheelPause.start();
        }
        event->accept();
        return;
    }
    const bool sideways = delta.x() != 0 && std::abs(delta.x()) > std::abs(delta.y());
    if (sideways && !m_dragging && beginSwipe(event->position().toPoint())) {
        moveSwipe(m_swipe->offset + delta.x());
        if (event->phase() == Qt::NoScrollPhase)
            m_wheelPause.start();
        event->accept();
        return;
    }
    if (event->phase() == Qt::ScrollEnd) {
        event->accept();
        return;
    }
    if (m_swipe && delta.y() != 0)
        closeSwipe();
    QListView::wheelEvent(event);
}

void TaskListWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_swipe) {
        closeSwipe();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
        // The desktop's other menu key; the platform turns the menu key itself into a context menu event.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint(), event->modifiers());
        contextMenuEvent(&menu);
        event->accept();
        return;
    }
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    if (plain && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Delete) && currentIndex().isValid()) {
        if (event->key() == Qt::Key_Space)
            emit toggleRequested(currentIndex().row());
        else
            emit deleteRequested(currentIndex().row());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void TaskListWidget::resizeEvent(QResizeEvent* event)
{
    closeSwipe();
    QListView::resizeEvent(event);
    // A row's height follows its width (a title wraps onto a second line): a new width lays the rows out again
    // before they are painted, or a taller row's detail line would run into the next one. The list view itself does
    // so only when its height changes. A width that changes while it lays out (its scroll bar came or went) is
    // laid out once that layout is over.
    if (event->size().width() == event->oldSize().width())
        return;
    if (state() == NoState)
        doItemsLayout();
    else
        scheduleDelayedItemsLayout();
}

bool TaskListWidget::beginSwipe(const QPoint& point)
{
    const QModelIndex index = indexAt(point);
    const auto* model = qobject_cast<const TaskListViewModel*>(this->model());
    const TaskListEntry* entry = model && index.isValid() ? model->entry(index.row()) : nullptr;
    if (!entry || !entry->isTask() || !m_swipeProvider)
        return false;
    const qint64 taskID = entry->taskID;
    if (m_swipe && m_swipe->taskID == taskID) {
        m_swipe->isTracking = true;
        return true;
    }
    // Labels that overflow their line scroll sideways themselves.
    const QRect rect = visualRect(index);
    const auto* delegate = qobject_cast<const TaskListViewDelegate*>(itemDelegate());
    if (delegate) {
        const TaskRowPainter::Geometry geometry =
            TaskRowPainter::layout(entry->content(), rect.width(), delegate->metrics());
        if (geometry.labelsWidth > geometry.labelLine.width() &&
            geometry.labelLine.translated(rect.topLeft()).contains(point))
            return false;
    }
    TaskSwipeActions actions = m_swipeProvider(index.row());
    if (actions.leading.isEmpty() && actions.trailing.isEmpty())
        return false;
    closeSwipe();
    m_swipe = Swipe{taskID, std::move(actions), 0, true};
    return true;
}

double TaskListWidget::buttonWidth() const
{
    return swipeButtonPoints * AppScaledSurface::zoomFactor(this);
}

QRect TaskListWidget::swipedRowRect() const
{
    const auto* model = qobject_cast<const TaskListViewModel*>(this->model());
    const int row = m_swipe && model ? model->rowOf(m_swipe->taskID) : -1;
    return row >= 0 ? visualRect(model->index(row)) : QRect();
}

void TaskListWidget::moveSwipe(double offset)
{
    if (!m_swipe)
        return;
    const QRect rect = swipedRowRect();
    const TaskSwipeActions& actions = m_swipe->actions;
    // The leading side travels the row's width when its action may run on release; otherwise as far as its
    // buttons reach.
    const bool fullLeading = !actions.leading.isEmpty() && actions.leading.first().allowsFullSwipe;
    const double leadingReach = fullLeading ? rect.width() : actions.leading.size() * buttonWidth();
    const double trailingReach = actions.trailing.size() * buttonWidth();
    m_swipe->offset = std::clamp(offset, -trailingReach, leadingReach);
    placeButtons();
    emit swipeChanged(m_swipe->taskID, m_swipe->offset);
    viewport()->update(rect);
}

void TaskListWidget::placeButtons()
{
    const QRect rect = swipedRowRect();
    const double offset = m_swipe ? m_swipe->offset : 0;
    if (!m_swipe || offset == 0 || rect.isNull()) {
        delete m_swipeButtons;
        m_buttonsCount = -1;
        return;
    }
    const bool leading = offset > 0;
    const QList<TaskSwipeAction>& actions = leading ? m_swipe->actions.leading : m_swipe->actions.trailing;
    if (!m_swipeButtons || m_buttonsLeading != leading || m_buttonsCount != actions.size()) {
        delete m_swipeButtons;
        m_swipeButtons = new TaskSwipeButtons(actions, viewport());
        m_buttonsLeading = leading;
        m_buttonsCount = int(actions.size());
        connect(m_swipeButtons, &TaskSwipeButtons::triggered, this, [this, leading](int i) {
            if (!m_swipe)
                return;
            const QList<TaskSwipeAction>& list = leading ? m_swipe->actions.leading : m_swipe->actions.trailing;
            if (i >= 0 && i < list.size())
                runAction(list.at(i));
        });
        m_swipeButtons->show();
    }
    const int width = int(std::lround(std::abs(offset)));
    m_swipeButtons->setGeometry(leading ? QRect(rect.left(), rect.top(), width, rect.height())
                                        : QRect(rect.right() + 1 - width, rect.top(), width, rect.height()));
}

void TaskListWidget::releaseSwipe()
{
    m_wheelPause.stop();
    if (!m_swipe)
        return;
    m_swipe->isTracking = false;
    const double offset = m_swipe->offset;
    const QRect rect = swipedRowRect();
    const TaskSwipeActions& actions = m_swipe->actions;
    // Past half the row to the right, the leading action runs; a trailing swipe never runs one by itself.
    if (offset > rect.width() / 2.0 && !actions.leading.isEmpty() && actions.leading.first().allowsFullSwipe) {
        const TaskSwipeAction action = actions.leading.first();
        closeSwipe();
        if (action.isEnabled && action.run)
            action.run();
        return;
    }
    const QList<TaskSwipeAction>& side = offset > 0 ? actions.leading : actions.trailing;
    const double open = side.size() * buttonWidth();
    if (open > 0 && std::abs(offset) >= open / 2)
        moveSwipe(offset > 0 ? open : -open);
    else
        closeSwipe();
}

void TaskListWidget::runAction(const TaskSwipeAction& action)
{
    const TaskSwipeAction copy = action;
    closeSwipe();
    if (copy.isEnabled && copy.run)
        copy.run();
}

void TaskListWidget::closeSwipe()
{
    m_wheelPause.stop();
    m_dragging = false;
    if (!m_swipe)
        return;
    const QRect rect = swipedRowRect();
    m_swipe.reset();
    delete m_swipeButtons;
    m_buttonsCount = -1;
    emit swipeChanged(std::nullopt, 0);
    viewport()->update(rect.isNull() ? viewport()->rect() : rect);
}

void TaskListWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QModelIndex index = event->reason() == QContextMenuEvent::Keyboard ? currentIndex() : indexAt(event->pos());
    const QPoint at = event->reason() == QContextMenuEvent::Keyboard ? visualRect(index).center() : event->pos();
    if (index.isValid())
        emit menuRequested(index.row(), at);
    event->accept();
}

TaskListViewBase::TaskListViewBase(const AppContext& context, TaskListPresentation::List list, QWidget* parent)
    : TaskListViewBase(context, std::make_unique<TaskListPresentation>(context.session, list), parent)
{}

TaskListViewBase::TaskListViewBase(const AppContext& context, std::unique_ptr<TaskListPresentation> presentation,
                                   QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_session(context.session)
    , m_presentation(presentation.release())
    , m_layout(new QVBoxLayout(this))
    , m_title(new QLabel)
    , m_list(new TaskListWidget)
    , m_model(new TaskListViewModel(this))
{
    m_presentation->setParent(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_title->setTextFormat(Qt::PlainText);
    TextStyles::apply(m_title, TextStyle::title3);
    m_list->setModel(m_model);
    m_delegate = new TaskListViewDelegate(m_list, [this](const TaskListEntry& entry) { toggle(entry); });
    m_list->setItemDelegate(m_delegate);

    connect(m_presentation, &TaskListPresentation::changed, this, [this] { updateNow(false); });
    m_spinner.setInterval(BusyIndicator::frameMSecs);
    connect(&m_spinner, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + BusyIndicator::degreesPerFrame) % 360;
        m_delegate->setSpinnerAngle(m_angle);
        // Only the rows in flight are painted again.
        for (const qint64 id : m_presentation->tasksInFlight()) {
            const int row = m_model->rowOf(id);
            if (row >= 0)
                m_list->viewport()->update(m_list->visualRect(m_model->index(row)));
        }
    });
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
        if (m_applyingSelection || !m_session)
            return;
        const TaskListEntry* entry = m_model->entry(index.row());
        if (entry && entry->isTask())
            m_session->selectTask(entry->taskID);
    });
    connect(m_list, &TaskListWidget::menuRequested, this, &TaskListViewBase::openMenu);
    connect(m_list, &TaskListWidget::toggleRequested, this, [this](int row) {
        const TaskListEntry* entry = m_model->entry(row);
        if (entry && entry->isTask() && entry->content().toggleEnabled())
            toggle(*entry);
    });
    connect(m_list, &TaskListWidget::deleteRequested, this, [this](int row) {
        const TaskListEntry* entry = m_model->entry(row);
        // Through the same confirmation as the menu, which offers it on rows the user may change.
        if (entry && entry->isTask() && entry->content().canModify && m_session) {
            if (const std::optional<VikunjaTask> task = m_presentation->task(*entry))
                m_session->requestTaskDeletion(*task);
        }
    });
    m_list->setSwipeProvider([this](int row) { return swipeActions(row); });
    connect(m_list, &TaskListWidget::swipeChanged, this,
            [this](std::optional<qint64> taskID, double offset) { m_delegate->setSwipe(taskID, offset); });
    // A row that leaves, comes or moves closes the open row; an edit keeps it open.
    connect(m_model, &QAbstractItemModel::rowsRemoved, m_list, &TaskListWidget::closeSwipe);
    connect(m_model, &QAbstractItemModel::rowsInserted, m_list, &TaskListWidget::closeSwipe);
    connect(m_model, &QAbstractItemModel::rowsMoved, m_list, &TaskListWidget::closeSwipe);
    connect(m_model, &QAbstractItemModel::modelReset, m_list, &TaskListWidget::closeSwipe);
    connect(m_presentation, &TaskListPresentation::selectedTaskChanged, this,
            &TaskListViewBase::syncSelectionFromSession);
    connect(m_presentation, &TaskListPresentation::tasksInFlightChanged, this, &TaskListViewBase::updateSpinner);
}

void TaskListViewBase::toggle(const TaskListEntry& entry)
{
    if (!m_session)
        return;
    if (entry.kind == TaskListEntry::Kind::completedTask)
        m_session->reopenCompletedTask(entry.taskID);
    else
        m_session->toggleDone(entry.taskID);
}

TaskSwipeActions TaskListViewBase::swipeActions(int row) const
{
    const TaskListEntry* entry = m_model->entry(row);
    const std::optional<VikunjaTask> found = entry ? m_presentation->task(*entry) : std::nullopt;
    if (!found || !m_session)
        return {};
    const VikunjaTask& task = *found;
    const qint64 id = task.id;
    const bool canModify = entry->content().canModify;
    const QPointer<AppSession> session = m_session;
    TaskSwipeActions actions;
    if (entry->kind == TaskListEntry::Kind::completedTask) {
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
    m_presentation->scheduleChange();
}

void TaskListViewBase::updateNow(bool reset)
{
    m_presentation->cancelChange();
    // The lines stay as they were once the session is gone; a view made without one shows its model.
    if (m_context.session && !m_session)
        return;
    {
        // The list moves its current row off a row that leaves; that is no choice of the user's.
        const QScopedValueRollback applying(m_applyingSelection, true);
        rebuild(reset);
    }
    syncSelectionFromSession();
    updateSpinner();
    for (const QPointer<QWidget>& overlay : m_overlays) {
        if (overlay)
            overlay->setGeometry(m_list->viewport()->rect());
    }
}

void TaskListViewBase::updateFooter(bool isLoading, std::function<void()> action)
{
    const int row = m_model->rowCount() - 1;
    const TaskListEntry* last = m_model->entry(row);
    if (!last || last->kind != TaskListEntry::Kind::footer)
        return;
    const QModelIndex index = m_model->index(row);
    if (!m_footer || m_list->indexWidget(index) != m_footer) {
        m_footer = new LoadMoreFooter(isLoading, std::move(action));
        m_list->setIndexWidget(index, m_footer);
    }
    m_footer->setLoading(isLoading);
}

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

void TaskListViewBase::syncSelectionFromSession()
{
    // The session's selection reaches the list; a model update never writes it back.
    m_applyingSelection = true;
    const std::optional<qint64> selected = m_presentation->selectedTaskID();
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

void TaskListViewBase::openMenu(int row, const QPoint& at)
{
    const TaskListEntry* entry = m_model->entry(row);
    const std::optional<VikunjaTask> task = entry ? m_presentation->task(*entry) : std::nullopt;
    if (!task)
        return;
    auto* menu = new TaskActionsMenu(m_context, *task, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_list->viewport()->mapToGlobal(at));
}

void TaskListViewBase::updateSpinner()
{
    if (m_presentation->hasTasksInFlight())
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
        m_delegate->invalidate();
        m_list->doItemsLayout();
    }
    QWidget::changeEvent(event);
}
