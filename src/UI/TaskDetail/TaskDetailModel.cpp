/*
 * Gathers what the session knows about one task into a single state value and emits `changed` only
 * when that value differs. Session signals lead to `scheduleRefresh`, which requests a
 * `refreshNow` through `m_refresh`; construction and a new id refresh directly. `startLoading`
 * sends for detail, attachments and comments, whose results come back through the session and its
 * signals. The remaining methods pass user actions to the session or copy text, working from the
 * last state.
 */
#include "UI/TaskDetail/TaskDetailModel.h"

#include "Model/Calendar.h"
#include "Session/AppSession.h"
#include "Session/TaskLookup.h"
#include "UI/TaskList/TaskLink.h"

namespace {

// Job A: the attachments, with the detail alongside unless the task is known only from elsewhere. The pane reads
// what they store in the session; their ends are not its business.
QCoro::Task<void> loadDetailAndAttachments(QPointer<AppSession> session, qint64 id, bool withDetail)
{
    // A QCoro task starts running when it is called, so the attachments are already under way
    // while the detail is loaded. Awaiting this call at once would put the two one after the
    // other.
    QCoro::Task<QList<TaskAttachment>> attachments = session->loadAttachments(id);
    // The session is checked again because it may be gone once control has been handed out; the
    // `QPointer` turns null then.
    if (withDetail && session)
        co_await session->loadTaskDetail(id);
    co_await std::move(attachments);
}

QCoro::Task<void> loadComments(QPointer<AppSession> session, qint64 id)
{
    co_await session->loadComments(id);
}

} // namespace

TaskDetailModel::TaskDetailModel(AppSession* session, qint64 taskID, std::optional<VikunjaTask> fallbackTask,
                                 QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_taskID(taskID)
    , m_fallback(std::move(fallbackTask))
    , m_refresh(this, [this] { refreshNow(); })
{
    // The signals carry different arguments, and the slot takes none, so one helper connects them
    // all.
    const auto follow = [this](auto signal) { connect(m_session, signal, this, &TaskDetailModel::scheduleRefresh); };
    follow(&AppSession::tasksChanged);
    follow(&AppSession::savedFilterTasksChanged);
    follow(&AppSession::mutatingTaskIDsChanged);
    follow(&AppSession::presentationChanged);
    follow(&AppSession::attachmentsByTaskIDChanged);
    follow(&AppSession::loadingAttachmentTaskIDsChanged);
    follow(&AppSession::commentsByTaskIDChanged);
    follow(&AppSession::loadingCommentTaskIDsChanged);
    follow(&AppSession::isOfflineChanged);
    follow(&AppSession::modeChanged);
    follow(&AppSession::serverAddressChanged);
    follow(&AppSession::writableProjectIDsChanged);
    follow(&AppSession::writableProjectPathsChanged);
    follow(&AppSession::phaseChanged);
    follow(&AppSession::isConnectingServerChanged);
    follow(&AppSession::calendarDayChanged);
    // This signal covers many groups; only the two named here ask for a refresh.
    connect(m_session, &AppSession::changed, this, [this](AppSession::Group group) {
        if (group == AppSession::Group::completedTasks || group == AppSession::Group::connection)
            scheduleRefresh();
    });
    // Fills the state at once. Nobody outside can be connected yet, so the owner has to read the
    // state itself after construction.
    refreshNow();
}

// Shows the new task from what the session already holds. Loading is a separate step:
// `startLoading` has to be called again for the new id.
void TaskDetailModel::setTaskID(qint64 taskID)
{
    if (taskID == m_taskID)
        return;
    m_taskID = taskID;
    // The fallback was handed over for the previous id.
    m_fallback.reset();
    refreshNow();
}

void TaskDetailModel::scheduleRefresh()
{
    m_refresh.request();
}

// The first match wins: open tasks, completed tasks, saved filter tasks, then the fallback, so a
// copy held by the session goes before the one handed in. The result is a copy and doesn't point
// into the session's lists.
std::optional<VikunjaTask> TaskDetailModel::resolve() const
{
    if (const VikunjaTask* open = TaskLookup::pointerIn(m_session->tasks(), m_taskID))
        return *open;
    if (const VikunjaTask* completed = TaskLookup::pointerIn(m_session->completedTasks(), m_taskID))
        return *completed;
    if (const VikunjaTask* filtered = TaskLookup::pointerIn(m_session->savedFilterTasks(), m_taskID))
        return *filtered;
    if (m_fallback && m_fallback->id == m_taskID)
        return m_fallback;
    return std::nullopt;
}

void TaskDetailModel::refreshNow()
{
    // This run covers whatever a pending request would have picked up.
    m_refresh.cancel();
    if (!m_session)
        return;
    const AppSession& session = *m_session;
    // Starts from defaults, so for a task that can't be found everything but the offline flag and
    // the format stays at its default.
    State next;
    next.task = resolve();
    next.isOffline = session.isOffline();
    next.format = session.descriptionFormat();
    if (next.task) {
        const VikunjaTask& task = *next.task;
        next.isUpdating = session.mutatingTaskIDs().contains(task.id);
        next.canModify = session.canModifyTask(task);
        // Editing is also blocked while the session presents something, which is why
        // `presentationChanged` is followed.
        next.canEdit = next.canModify && !session.presentation();
        next.link = TaskLink::make(session, task.id);
        next.attachments = session.attachments(task.id);
        next.comments = session.commentsByTaskID().value(task.id);
        next.isLoadingComments = session.loadingCommentTaskIDs().contains(task.id);
        next.canComment = session.canComment(task);
        // Without the right to comment, the set of modifiable comments stays empty, whatever the
        // single comments would allow.
        if (next.canComment) {
            for (const TaskComment& comment : next.comments) {
                if (session.canModifyComment(comment))
                    next.modifiableCommentIDs.insert(comment.id);
            }
        }
        // The due colours change with the clock: worked out again at most once a minute for the same task.
        RowsKey key{task, session.calendarDay(), QLocale(), session.now().msecs() / 60'000};
        if (m_rowsKey && *m_rowsKey == key) {
            next.rows = m_state.rows;
        } else {
            next.rows = TaskMetadataRows::rows(task, session.now(), Calendar::system());
            m_rowsKey = std::move(key);
        }
        // Compared by value: another task with the same text, or a new format alone, keeps what was prepared.
        if (!m_descriptionWire || *m_descriptionWire != task.description) {
            // The prepared description lives outside the state and is updated before `changed`
            // goes out, so a listener finds the new one.
            m_descriptionWire = task.description;
            m_description = DescriptionContent::fromWire(task.description, next.format);
            ++m_descriptionPreparations;
        }
    }
    // Many session signals concern other tasks; they end here without a signal.
    if (next == m_state)
        return;
    m_state = std::move(next);
    emit changed();
}

// Loads once per id, however often it is called. Only the last id is remembered, so going from 5
// to 8 and back to 5 loads 5 again.
void TaskDetailModel::startLoading()
{
    if (!m_session || m_loadedID == m_taskID)
        return;
    m_loadedID = m_taskID;
    const AppSession& session = *m_session;
    // Read once, now: a task known only from the completed list, a saved filter or the fallback gets no detail load.
    const bool open = TaskLookup::pointerIn(session.tasks(), m_taskID);
    // An id found nowhere counts as not known elsewhere, so it does get the detail load, just like
    // an open task.
    const bool knownElsewhere = !open && (TaskLookup::pointerIn(session.completedTasks(), m_taskID) ||
                                          TaskLookup::pointerIn(session.savedFilterTasks(), m_taskID) ||
                                          (m_fallback && m_fallback->id == m_taskID));
    // Neither call is awaited, so comments don't wait for the attachments.
    loadDetailAndAttachments(m_session, m_taskID, !knownElsewhere);
    loadComments(m_session, m_taskID);
}

void TaskDetailModel::toggleCompletion()
{
    if (!m_session || !m_state.task)
        return;
    // Nothing waits: the header shows the write through `mutatingTaskIDs`.
    if (m_state.task->done)
        m_session->reopenCompletedTask(m_state.task->id);
    else
        m_session->toggleDone(m_state.task->id);
}

void TaskDetailModel::copyLink() const
{
    if (m_state.link)
        TaskLink::copy(*m_state.link);
}

// Copies the link when there is one, otherwise the bare identifier text.
void TaskDetailModel::copyIdentifier() const
{
    if (m_state.link)
        TaskLink::copy(*m_state.link);
    else if (m_state.task)
        TaskLink::copyText(m_state.task->identifier);
}

void TaskDetailModel::copyID() const
{
    if (m_state.task)
        TaskLink::copyText(QString::number(m_state.task->id));
}

// Checks `canEdit` itself, so a call while something is presented does nothing.
void TaskDetailModel::edit()
{
    if (m_session && m_state.task && m_state.canEdit)
        m_session->present(AppPresentation::editTask(*m_state.task));
}

void TaskDetailModel::openRelated(const VikunjaTask& related)
{
    if (!m_session)
        return;
    // A task in the open list can be revealed there; one outside it is presented for editing from
    // the copy passed in.
    if (TaskLookup::pointerIn(m_session->tasks(), related.id))
        m_session->revealTask(related.id);
    else
        m_session->present(AppPresentation::editTask(related));
}
