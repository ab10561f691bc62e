#include "UI/TaskDetail/CommentsSection.h"

#include "UI/Common/BusyIndicator.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"
#include "UI/TaskDetail/CommentComposer.h"
#include "UI/TaskDetail/CommentRow.h"
#include "UI/TaskDetail/LayoutHold.h"

#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

CommentsSection::CommentsSection(AppSession* session, QWidget* parent)
    : QWidget(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("comments.section"));
    m_heading = new QLabel(tr("Comments"), this);
    TextStyles::apply(m_heading, TextStyle::headline);
    m_loading = new BusyIndicator(0, this);
    m_loading->setObjectName(QStringLiteral("comments.loading"));
    m_empty = new QLabel(tr("No comments yet"), this);
    m_empty->setObjectName(QStringLiteral("comments.empty"));
    QPalette palette = m_empty->palette();
    palette.setColor(QPalette::WindowText, ViewColors::tertiary(this));
    m_empty->setPalette(palette);
    m_list = new QWidget(this);
    m_list->setObjectName(QStringLiteral("comments.list"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(AppScaledSurface::scaled(16, this));
    m_composer = new CommentComposer(session, this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(AppScaledSurface::scaled(14, this));
    layout->addWidget(m_heading);
    layout->addWidget(m_loading, 0, Qt::AlignHCenter);
    layout->addWidget(m_empty);
    layout->addWidget(m_list);
    layout->addWidget(m_composer);

    connect(m_composer, &CommentComposer::sent, this, &CommentsSection::commentSent);

    // One shortcut that chooses: two enabled ones on the same key would make Qt fire neither.
    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(keys, this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, &CommentsSection::submit);
    }
}

QList<CommentRow*> CommentsSection::rows() const
{
    QList<CommentRow*> out;
    for (qint64 id : m_order)
        out.append(m_rows.value(id));
    return out;
}

void CommentsSection::setState(const TaskDetailModel::State& state)
{
    if (!state.task)
        return;
    const VikunjaTask& task = *state.task;
    const LayoutHold hold({layout(), m_listLayout});
    if (!m_hasTask || task.id != m_taskID) {
        // Another task: nothing of the last one's comments, editor or draft carries over.
        m_hasTask = true;
        m_taskID = task.id;
        // The rows themselves are kept for the next task's comments: building them is most of a switch. A row
        // whose save is still on its way goes, so that its answer reaches no other comment.
        for (CommentRow* row : std::as_const(m_rows))
            setAside(row);
        m_rows.clear();
        m_order.clear();
        m_editing.reset();
        m_composer->reset();
    }
    m_composer->setTask(task);
    m_composer->setAllowed(state.canComment, state.isOffline);

    QList<qint64> order;
    order.reserve(state.comments.size());
    for (const TaskComment& comment : state.comments) {
        CommentRow* row = m_rows.value(comment.id);
        const bool joining = !row;
        if (joining && !m_spare.isEmpty()) {
            row = m_spare.takeLast();
        } else if (joining) {
            row = new CommentRow(m_session, m_list);
            connect(row, &CommentRow::editRequested, this, [this](qint64 id) { setEditing(id); });
            connect(row, &CommentRow::editCancelled, this, [this] { setEditing(std::nullopt); });
            // A successful save closes whatever editor is open.
            connect(row, &CommentRow::saved, this, [this] { setEditing(std::nullopt); });
        }
        row->setComment(comment, task, state.format);
        row->setModifiable(state.modifiableCommentIDs.contains(comment.id));
        if (joining) {
            m_rows.insert(comment.id, row);
            // Shown at its final size: showing a widget lays it out at the size it has.
            if (isVisible())
                row->resize(width(), row->heightForWidth(width()));
            row->show();
        }
        order.append(comment.id);
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!order.contains(it.key())) {
            if (m_editing == it.key())
                m_editing.reset();
            setAside(it.value());
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    if (order != m_order) {
        m_order = order;
        // Only rows out of place move: an appended comment leaves the others where they are.
        for (qsizetype i = 0; i < m_order.size(); ++i) {
            CommentRow* row = m_rows.value(m_order[i]);
            QLayoutItem* item = m_listLayout->itemAt(int(i));
            if (item && item->widget() == row)
                continue;
            m_listLayout->removeWidget(row);
            m_listLayout->insertWidget(int(i), row);
        }
    }
    for (qsizetype i = 0; i < m_order.size(); ++i)
        m_rows.value(m_order[i])->setDividerVisible(i + 1 < m_order.size());

    const bool none = state.comments.isEmpty();
    m_loading->setVisible(none && state.isLoadingComments);
    m_empty->setVisible(none && !state.isLoadingComments);
    m_list->setVisible(!none);
}

void CommentsSection::setAside(CommentRow* row)
{
    // Out of the layout first: a held layout doesn't drop the item of a widget deleted under it.
    m_listLayout->removeWidget(row);
    if (row->isSaving() || m_spare.size() >= maximumSpareRows) {
        delete row;
        return;
    }
    row->endEditing();
    row->hide();
    m_spare.append(row);
}

void CommentsSection::setEditing(std::optional<qint64> commentID)
{
    if (m_editing && m_editing != commentID) {
        if (CommentRow* row = m_rows.value(*m_editing))
            row->endEditing();
    }
    m_editing = commentID;
    if (commentID) {
        if (CommentRow* row = m_rows.value(*commentID))
            row->beginEditing();
    }
}

void CommentsSection::submit()
{
    if (m_editing) {
        if (CommentRow* row = m_rows.value(*m_editing))
            row->save();
        return;
    }
    m_composer->send();
}
