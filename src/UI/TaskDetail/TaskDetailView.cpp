#include "UI/TaskDetail/TaskDetailView.h"

#include "Session/AppSession.h"
#include "UI/Common/BusyIndicator.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"
#include "UI/TaskDetail/AttachmentsSection.h"
#include "UI/TaskDetail/CommentRow.h"
#include "UI/TaskDetail/CommentsSection.h"
#include "UI/TaskDetail/RelationsSection.h"
#include "UI/TaskDetail/TaskDescriptionSection.h"
#include "UI/TaskDetail/TaskDetailHeader.h"
#include "UI/TaskDetail/TaskDetailMetadata.h"
#include "UI/TaskDetail/TaskDetailModel.h"
#include "UI/TaskList/TaskActionsMenu.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace {

QToolButton* barButton(const QString& name, const QString& symbol, const QString& text, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setIcon(IconTable::symbolIcon(symbol));
    button->setText(text);
    button->setToolTip(text);
    button->setAccessibleName(text);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

} // namespace

TaskDetailView::TaskDetailView(const AppContext& context, qint64 taskID, std::optional<VikunjaTask> fallbackTask,
                               QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("detail.pane"));
    AppSession* session = m_context.session;
    m_model = new TaskDetailModel(session, taskID, std::move(fallbackTask), this);

    m_stack = new QStackedLayout(this);

    m_loading = new QWidget(this);
    m_loading->setObjectName(QStringLiteral("detail.loading"));
    auto* loadingLayout = new QVBoxLayout(m_loading);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(new BusyIndicator(0, m_loading), 0, Qt::AlignHCenter);
    auto* loadingLabel = new QLabel(tr("Loading Task…"), m_loading);
    loadingLabel->setObjectName(QStringLiteral("detail.loadingLabel"));
    loadingLayout->addWidget(loadingLabel, 0, Qt::AlignHCenter);
    loadingLayout->addStretch(1);
    m_stack->addWidget(m_loading);

    m_content = new QWidget(this);
    auto* contentLayout = new QVBoxLayout(m_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);

    m_bar = new QWidget(m_content);
    m_bar->setObjectName(QStringLiteral("detail.bar"));
    m_copyLink = barButton(QStringLiteral("detail.copyLink"), QStringLiteral("link"), tr("Copy Link"), m_bar);
    m_edit = barButton(QStringLiteral("detail.edit"), QStringLiteral("square.and.pencil"), tr("Edit"), m_bar);
    m_actions =
        barButton(QStringLiteral("detail.actions"), QStringLiteral("ellipsis.circle"), tr("Task Actions"), m_bar);
    m_actions->setPopupMode(QToolButton::InstantPopup);
    m_actionsMenu = new TaskActionsMenu(m_context, VikunjaTask(), m_actions);
    m_actionsMenu->setObjectName(QStringLiteral("detail.actionsMenu"));
    m_actions->setMenu(m_actionsMenu);
    auto* barLayout = new QHBoxLayout(m_bar);
    barLayout->addStretch(1);
    barLayout->addWidget(m_copyLink);
    barLayout->addWidget(m_edit);
    barLayout->addWidget(m_actions);
    contentLayout->addWidget(m_bar);

    m_scroll = new QScrollArea(m_content);
    m_scroll->setObjectName(QStringLiteral("detail.scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_page = new QWidget(m_scroll);
    m_page->setObjectName(QStringLiteral("detail.page"));
    auto* pageLayout = new QHBoxLayout(m_page);
    m_column = new QWidget(m_page);
    m_column->setObjectName(QStringLiteral("detail.column"));
    // Placed at the top left, they paint nothing of their own: when they grow, only the new room needs painting,
    // not the whole page (a comment added below the visible part repaints nothing on screen).
    m_page->setAttribute(Qt::WA_StaticContents);
    m_column->setAttribute(Qt::WA_StaticContents);
    pageLayout->addWidget(m_column, 1);
    // On a wide pane the column stays at the top left.
    pageLayout->addStretch(0);
    auto* column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    m_header = new TaskDetailHeader(m_column);
    m_metadata = new TaskDetailMetadata(m_column);
    m_description = new TaskDescriptionSection(m_column);
    m_comments = new CommentsSection(session, m_column);
    m_attachments = new AttachmentsSection(session, m_column);
    m_relations = new RelationsSection(m_column);
    column->addWidget(m_header);
    column->addWidget(m_metadata);
    column->addWidget(m_description);
    column->addWidget(m_comments);
    column->addWidget(m_attachments);
    column->addWidget(m_relations);
    column->addStretch(1);
    m_scroll->setWidget(m_page);
    contentLayout->addWidget(m_scroll, 1);
    m_stack->addWidget(m_content);

    connect(m_model, &TaskDetailModel::changed, this, &TaskDetailView::apply);
    connect(m_header, &TaskDetailHeader::toggleRequested, m_model, [this] { m_model->toggleCompletion(); });
    connect(m_header, &TaskDetailHeader::copyIdentifierRequested, m_model, [this] { m_model->copyIdentifier(); });
    connect(m_header, &TaskDetailHeader::copyIDRequested, m_model, [this] { m_model->copyID(); });
    connect(m_copyLink, &QToolButton::clicked, m_model, [this] { m_model->copyLink(); });
    connect(m_edit, &QToolButton::clicked, m_model, [this] { m_model->edit(); });
    connect(m_relations, &RelationsSection::openRequested, m_model,
            [this](const VikunjaTask& related) { m_model->openRelated(related); });
    connect(m_comments, &CommentsSection::commentSent, this, [this](qint64 commentID) {
        m_sentCommentID = commentID;
        revealSentComment();
    });

    applyMetrics();
    apply();
}

qint64 TaskDetailView::taskID() const
{
    return m_model->taskID();
}

void TaskDetailView::setTaskID(qint64 taskID)
{
    if (taskID != m_model->taskID())
        m_sentCommentID.reset();
    m_model->setTaskID(taskID);
    if (isVisible())
        m_model->startLoading();
}

bool TaskDetailView::isShowingContent() const
{
    return m_stack->currentWidget() == m_content;
}

void TaskDetailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_model->startLoading();
}

void TaskDetailView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        m_model->refreshNow();
    else if (event->type() == QEvent::FontChange)
        applyMetrics();
}

void TaskDetailView::applyMetrics()
{
    const double zoom = AppScaledSurface::zoomFactor(this);
    const int padding = int(28 * zoom);
    m_page->layout()->setContentsMargins(padding, padding, padding, padding);
    m_column->setMaximumWidth(int(720 * zoom));
    m_column->layout()->setSpacing(int(24 * zoom));
    m_header->layout()->setSpacing(int(14 * zoom));
}

void TaskDetailView::apply()
{
    const TaskDetailModel::State& state = m_model->state();
    if (!state.task) {
        m_stack->setCurrentWidget(m_loading);
        return;
    }
    const VikunjaTask& task = *state.task;
    // Each part is given only what changed since the last refresh: a new comment touches the comments alone.
    const std::optional<TaskDetailModel::State> shown = std::exchange(m_shown, state);
    const bool taskChanged = !shown || shown->task != state.task;
    const bool headerChanged = taskChanged || shown->link != state.link || shown->canEdit != state.canEdit ||
                               shown->isUpdating != state.isUpdating || shown->canModify != state.canModify;
    // The comments' dates follow the clock and the locale as the facts do.
    const bool rowsChanged = !shown || shown->rows != state.rows;
    const bool commentsChanged = taskChanged || rowsChanged || shown->comments != state.comments ||
                                 shown->isLoadingComments != state.isLoadingComments ||
                                 shown->canComment != state.canComment || shown->isOffline != state.isOffline ||
                                 shown->modifiableCommentIDs != state.modifiableCommentIDs ||
                                 shown->format != state.format;
    const bool attachmentsChanged = taskChanged || shown->attachments != state.attachments;

    QList<QWidget*> changed;
    if (headerChanged) {
        setWindowTitle(task.title);
        m_copyLink->setVisible(state.link.has_value());
        m_edit->setEnabled(state.canEdit);
        m_actionsMenu->setTask(task);
        m_header->setID(task.id);
        m_header->setTitle(task.title);
        m_header->setIdentifier(task.identifier);
        m_header->setHexColor(task.hexColor);
        m_header->setDone(task.done);
        m_header->setFavorite(task.isFavorite);
        m_header->setUpdating(state.isUpdating);
        m_header->setCanModify(state.canModify);
        changed.append(m_header);
    }
    if (rowsChanged) {
        m_metadata->setRows(state.rows);
        changed.append(m_metadata);
    }
    if (taskChanged) {
        m_description->setContent(m_model->description());
        m_relations->setTask(task);
        changed.append({m_description, m_relations});
    }
    if (commentsChanged) {
        m_comments->setState(state);
        changed.append(m_comments);
    }
    if (attachmentsChanged) {
        m_attachments->setAttachments(task.id, state.attachments);
        m_attachments->setVisible(!state.attachments.isEmpty());
        changed.append(m_attachments);
    }
    m_stack->setCurrentWidget(m_content);
    relayout(changed);
    revealSentComment();
}

void TaskDetailView::revealSentComment()
{
    if (!m_sentCommentID)
        return;
    CommentRow* row = m_comments->row(*m_sentCommentID);
    if (!row || !m_scroll->isVisible())
        return;
    m_sentCommentID.reset();
    // Only as far as it takes: the pane stays where the user was when the row already shows.
    m_scroll->ensureWidgetVisible(row, 0, 0);
}

namespace {

// `widget` and, depth first, every shown widget a layout of it places.
void collectLaidOut(QWidget* widget, QList<QWidget*>& out)
{
    out.append(widget);
    if (!widget->layout())
        return;
    for (QObject* child : widget->children()) {
        auto* inner = qobject_cast<QWidget*>(child);
        if (inner && !inner->isHidden() && !inner->isWindow())
            collectLaidOut(inner, out);
    }
}

} // namespace

// Lays the column out in one pass from the outside in. Left to Qt, a change deep in a section is laid out level by
// level from the inside out, one turn of the event loop each and each level first at its old size: a comment list
// that grew would squeeze the description above it for a turn, resizing and repainting it twice.
void TaskDetailView::relayout(const QList<QWidget*>& sections)
{
    if (sections.isEmpty() || !m_scroll->isVisible())
        return;
    QList<QWidget*> inner;
    for (QWidget* section : sections) {
        if (!section->isHidden())
            collectLaidOut(section, inner);
    }
    // Size hints go stale from the inside out; the page's height is asked for with all of them fresh.
    for (auto it = inner.crbegin(); it != inner.crend(); ++it)
        (*it)->updateGeometry();
    m_column->updateGeometry();
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_scroll, &request);
    m_page->layout()->activate();
    m_column->layout()->activate();
    for (QWidget* widget : std::as_const(inner)) {
        if (QLayout* layout = widget->layout())
            layout->activate();
    }
    // Each layout laid out tells its parent to look again; all sizes are right now, so that second look changes
    // nothing, and is taken here rather than over the next turns.
    for (auto it = inner.crbegin(); it != inner.crend(); ++it) {
        if (QLayout* layout = (*it)->layout())
            layout->activate();
    }
    m_column->layout()->activate();
    m_page->layout()->activate();
}
