/*
 * Runs the editing of one task on top of a session that may disappear first, so the session is
 * held by a guarded pointer. The constructor connects the signals, start() fills the draft and
 * launches the loads, and later changes to the session, the draft or the sheet's choices request a
 * recompute() that rebuilds the lists and emits changed(). Attachment, relation and duplication
 * actions raise a busy flag, run as coroutines and lower the flag when they come back. Saving
 * instead builds the draft's changes onto m_latestCopy, which followSession() keeps current.
 */
#include "UI/TaskEditor/TaskEditorModel.h"

#include "Core/SerialExecutor.h"
#include "Session/AppSession.h"
#include "Session/TaskDraftSave.h"
#include "Session/TaskLookup.h"
#include "Session/TextFolding.h"
#include "UI/TaskEditor/TaskAttachmentLoader.h"

#include <QScopeGuard>
#include <QTimer>

namespace {

// Each new query restarts this pause: keys typed 100 ms apart cause one search, 250 ms after the
// last of them.
constexpr int assigneeSearchPauseMSecs = 250;

} // namespace

TaskEditorModel::TaskEditorModel(AppSession* session, VikunjaTask task, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_task(std::move(task))
    , m_currentTask(m_task)
    , m_latestCopy(m_task)
{
    // The holder can outlive the session, so the clock checks the pointer at each reading and
    // falls back to the system's UTC time.
    const QPointer<AppSession> clockSource(session);
    m_holder = new TaskDraftHolder(
        [clockSource] {
            return clockSource ? clockSource->now() : Instant::fromDateTime(QDateTime::currentDateTimeUtc());
        },
        this);
    m_assigneeSearchTimer = new QTimer(this);
    m_assigneeSearchTimer->setSingleShot(true);
    m_assigneeSearchTimer->setInterval(assigneeSearchPauseMSecs);
    connect(m_assigneeSearchTimer, &QTimer::timeout, this, &TaskEditorModel::runSearch);
    connect(m_holder, &TaskDraftHolder::draftChanged, this, &TaskEditorModel::draftChanged);

    if (session) {
        // Of the session's signals only this one makes the candidates stale; the ones below spare
        // the scan over all tasks.
        connect(session, &AppSession::tasksChanged, this, [this] {
            m_candidatesDirty = true;
            scheduleRecompute();
        });
        for (auto signal : {&AppSession::labelCatalogChanged, &AppSession::writableProjectPathsChanged,
                            &AppSession::assignableUsersProjectIDChanged, &AppSession::isLoadingAssignableUsersChanged,
                            &AppSession::isSavingTaskChanged, &AppSession::mutatingTaskIDsChanged,
                            &AppSession::attachmentsByTaskIDChanged})
            connect(session, signal, this, &TaskEditorModel::scheduleRecompute);
        // Called directly rather than queued: it updates m_latestCopy alone, and no list is built
        // from that.
        connect(session, &AppSession::taskResolutionsChanged, this, &TaskEditorModel::followSession);
        // Resolutions from before the sheet opened are old news. If the last one has sequence 7,
        // only 8 and later count, so an earlier completion of this task cannot replace the copy
        // given to the constructor.
        if (!session->taskResolutions().isEmpty())
            m_seenResolution = session->taskResolutions().constLast().sequence;
        // A new search replaces the session's user list, so its users are noted first; a chosen
        // assignee missing from the next result can then still be listed.
        connect(session, &AppSession::assignableUsersChanged, this, [this] {
            if (m_session)
                rememberUsers(m_session->assignableUsers());
            scheduleRecompute();
        });
    }
    recompute();
}

TaskEditorModel::~TaskEditorModel() = default;

void TaskEditorModel::start()
{
    if (m_started)
        return;
    m_started = true;
    // Already loaded for this task: nothing to do, no network call.
    if (draft().taskID == m_task.id && m_task.id != 0)
        return;
    m_holder->load(m_task, m_session ? m_session->descriptionFormat() : TaskDescriptionFormat::markdown);
    // Taken after the load, so that later draft changes are compared with the project the task
    // started in.
    m_lastProjectID = draft().projectID;
    m_knownAssignees.clear();
    rememberUsers({});
    // The task's own assignees are known from the outset, so they can be listed before the user
    // load answers. The first entry wins if an id occurs twice.
    for (const VikunjaUser& user : std::as_const(m_task.assignees)) {
        if (!m_knownAssignees.contains(user.id))
            m_knownAssignees.insert(user.id, user);
    }
    recompute();
    if (m_session)
        load(this, m_session, m_task.id, m_task.projectID);
}

// Static, with guarded pointers instead of `this`, because the model or the session can be
// destroyed during any wait. QCoro tasks start when they are called, so users and detail run side
// by side even though they are awaited one after the other. The caller drops the returned task and
// the coroutine runs on by itself.
QCoro::Task<void> TaskEditorModel::load(QPointer<TaskEditorModel> self, QPointer<AppSession> session, qint64 id,
                                        qint64 projectID)
{
    // The users load beside the detail load; the attachments once the detail has come.
    QCoro::Task<QList<VikunjaUser>> users = session->loadAssignableUsers(projectID, QString());
    QCoro::Task<void> detail = session->loadTaskDetail(id);
    co_await detail;
    if (!self || !session) {
        co_await users;
        co_return;
    }
    QCoro::Task<QList<TaskAttachment>> attachments = session->loadAttachments(id);
    co_await users;
    co_await attachments;
}

// Joins the session's view (a save, or a change under way for this task) with the sheet's own
// flags. The flags also cover phases outside the session's calls, such as reading files before an
// upload.
bool TaskEditorModel::editorIsBusy() const
{
    if (m_session && (m_session->isSavingTask() || m_session->mutatingTaskIDs().contains(m_task.id)))
        return true;
    return m_isUploadingAttachments || m_isDeletingAttachment || m_isAddingRelation || m_isDeletingRelation ||
           m_isDuplicating;
}

// A draft without changes passes too; only its validity and the busy state count.
bool TaskEditorModel::canSave() const
{
    return draft().isValid() && !editorIsBusy();
}

// Both actions work on the session's copy and not on the draft, so unsaved edits would be missing
// from a duplicate and lost with a deletion.
bool TaskEditorModel::canDuplicateOrDelete() const
{
    return !hasUnsavedChanges() && !editorIsBusy();
}

void TaskEditorModel::scheduleRecompute()
{
    m_recomputeTurn.request();
}

void TaskEditorModel::refreshNow()
{
    recompute();
}

// Looks for the newest copy among the open tasks, then among the completed ones. If neither has
// the task, the copy from last time stays, so a save still has something to build on.
void TaskEditorModel::followSession()
{
    if (!m_session)
        return;
    if (std::optional<VikunjaTask> open = m_session->openTask(m_task.id)) {
        m_latestCopy = std::move(*open);
    } else if (std::optional<VikunjaTask> completed = TaskLookup::find(m_session->completedTasks(), m_task.id)) {
        m_latestCopy = std::move(*completed);
    }
    // A task completed while the sheet is open leaves the session's lists; the completion hands back its copy.
    for (const TaskResolution& resolution : m_session->taskResolutions()) {
        if (resolution.sequence <= m_seenResolution)
            continue;
        // Moves on for other tasks' resolutions as well, so each is examined once. This relies on
        // the list being in rising order of sequence.
        m_seenResolution = resolution.sequence;
        // The completion's copy counts only while the task is not open; otherwise it would
        // overwrite the open copy taken above.
        if (const auto* completed = std::get_if<TaskResolution::Completed>(&resolution.kind);
            completed && completed->task.id == m_task.id && !m_session->openTask(m_task.id))
            m_latestCopy = completed->task;
    }
}

void TaskEditorModel::recompute()
{
    // The work is done here and now, so a recompute already queued for this turn would only repeat
    // it.
    m_recomputeTurn.cancel();
    followSession();
    if (m_session) {
        // Falls back to the task as first given, even for a completed one; m_latestCopy is the one
        // that follows completions.
        m_currentTask = m_session->openTask(m_task.id).value_or(m_task);
        m_availableLabels = TaskEditorValues::availableLabels(m_session->labelCatalog(), m_task.labels);
        m_availableAssignees =
            TaskEditorValues::availableAssignees(m_session->assignableUsers(), m_session->assignableUsersProjectID(),
                                                 draft().projectID, draft().assigneeIDs, m_knownAssignees);
        m_attachments = m_session->attachments(m_task.id);
        if (m_candidatesDirty)
            recomputeCandidates();
    } else {
        m_currentTask = m_task;
        m_availableLabels = TaskEditorValues::availableLabels({}, m_task.labels);
        m_availableAssignees = TaskEditorValues::availableAssignees({}, std::nullopt, draft().projectID,
                                                                    draft().assigneeIDs, m_knownAssignees);
        m_attachments.clear();
        m_relationCandidates.clear();
    }
    emit changed();
}

// Needs a live session, which recompute() has checked. Tasks are taken in the session's order and
// the scan stops at the limit, so later matches appear only once the search text narrows the
// result. An empty text matches every task, and the edited task is left out because it cannot be
// related to itself.
void TaskEditorModel::recomputeCandidates()
{
    m_candidatesDirty = false;
    QList<VikunjaTask> candidates;
    // The session keeps the folded titles for its own search; the same cache serves here.
    const QString folded = TextFolding::folded(m_relationSearch);
    for (const VikunjaTask& candidate : m_session->tasks()) {
        if (candidate.id == m_task.id)
            continue;
        if (m_relationSearch.isEmpty() || m_session->foldedContains(candidate.title, folded) ||
            m_session->foldedContains(candidate.identifier, folded)) {
            candidates.append(candidate);
            if (candidates.size() == TaskEditorValues::candidateLimit)
                break;
        }
    }
    m_relationCandidates = std::move(candidates);
}

void TaskEditorModel::draftChanged()
{
    const qint64 projectID = draft().projectID;
    if (projectID != m_lastProjectID) {
        const qint64 old = m_lastProjectID;
        // Stored before the holder is updated below: if that update signals a draft change in
        // turn, the project already matches and the assignees are not cleared a second time.
        m_lastProjectID = projectID;
        // An old value of 0 means that no project was recorded yet. Going from 0 to 5 is the draft
        // being filled, and the assignees it came with must stay; going from 5 to 8 is a real move
        // and clears them.
        if (draft().taskID != 0 && old != 0) {
            // The chosen users belong to the old project.
            m_holder->update([](TaskDraft& d) { d.assigneeIDs.clear(); });
            setAssigneeQuery(QString());
            // The users come back through assignableUsersChanged, so the returned task is not
            // kept.
            if (m_session) {
                // Never cancelled: the session keeps the newest reply.
                m_session->loadAssignableUsers(projectID, QString());
            }
        }
    }
    scheduleRecompute();
}

// A later copy of a user replaces the earlier one, and entries stay after the search result that
// brought them is gone.
void TaskEditorModel::rememberUsers(const QList<VikunjaUser>& users)
{
    for (const VikunjaUser& user : users)
        m_knownAssignees.insert(user.id, user);
}

void TaskEditorModel::setAssigneeQuery(const QString& query)
{
    if (query == m_assigneeQuery)
        return;
    m_assigneeQuery = query;
    // Starting a running timer begins the pause anew, which is what folds fast typing into one
    // search.
    m_assigneeSearchTimer->start();
    scheduleRecompute();
}

void TaskEditorModel::firePendingAssigneeSearch()
{
    if (!m_assigneeSearchTimer->isActive())
        return;
    m_assigneeSearchTimer->stop();
    runSearch();
}

// Reads the project when the pause ends rather than when the text was typed, so a project changed
// in between is searched with its new id.
void TaskEditorModel::runSearch()
{
    if (m_session)
        m_session->loadAssignableUsers(draft().projectID, m_assigneeQuery);
}

void TaskEditorModel::setRelationKind(TaskRelationKind kind)
{
    if (kind == m_relationKind)
        return;
    m_relationKind = kind;
    scheduleRecompute();
}

void TaskEditorModel::setOtherTaskID(std::optional<qint64> id)
{
    if (id == m_otherTaskID)
        return;
    m_otherTaskID = id;
    scheduleRecompute();
}

// Leaves the chosen task as it is: search text and choice are separate, and a chosen task may drop
// out of the filtered candidates.
void TaskEditorModel::setRelationSearch(const QString& text)
{
    if (text == m_relationSearch)
        return;
    m_relationSearch = text;
    m_candidatesDirty = true;
    scheduleRecompute();
}

// The candidate may be an element of relationCandidates(). Both setters only queue the recompute
// that replaces that list, so the reference stays valid for the second call.
void TaskEditorModel::chooseCandidate(const VikunjaTask& candidate)
{
    setOtherTaskID(candidate.id);
    setRelationSearch(candidate.title);
}

void TaskEditorModel::setFlag(bool& flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    scheduleRecompute();
}

// Takes a member pointer so that a coroutine can name its flag without holding a reference into a
// model that may be gone by then.
void TaskEditorModel::finishAction(bool TaskEditorModel::*flag)
{
    setFlag(this->*flag, false);
}

// Common course of the session actions. The caller raises the flag first; this awaits the call,
// lowers the flag and hands the outcome to `after`, which is also run for a failure and may be
// empty. A session that is already gone counts as a failure. `call` and `after` are taken by value
// so that they live in the coroutine across the wait.
QCoro::Task<void> TaskEditorModel::act(QPointer<TaskEditorModel> self, QPointer<AppSession> session,
                                       bool TaskEditorModel::*flag, std::function<QCoro::Task<bool>(AppSession&)> call,
                                       std::function<void(TaskEditorModel&, bool)> after)
{
    bool result = false;
    if (session) {
        QCoro::Task<bool> running = call(*session);
        result = co_await running;
    }
    if (!self)
        co_return;
    // Lowered before `after` runs, so that whoever hears of the outcome finds this flag already
    // down.
    self->finishAction(flag);
    if (self && after)
        after(*self, result);
}

void TaskEditorModel::save()
{
    if (!canSave() || !m_session)
        return;
    // m_latestCopy may be waiting for a queued recompute; catching up here brings in a change made
    // earlier in the same turn.
    followSession();
    // Only what the user changed, onto the task as it is now: a change made elsewhere meanwhile stays.
    TaskDraftSave built = TaskDraftSaving::build(draft(), m_holder->initialDraft(), m_latestCopy, m_availableLabels,
                                                 m_availableAssignees, m_session->descriptionFormat());
    // The answer may come after the sheet is gone. On failure nothing is emitted, so the sheet
    // stays open with the draft in it.
    const QPointer<TaskEditorModel> self(this);
    TaskDraftSaving::run(m_session, std::move(built), this, [self](bool saved) {
        if (saved && self)
            emit self->dismissRequested();
    });
}

// A pick ends in one of three ways: an error is shown, an empty pick changes nothing and leaves an
// earlier message standing, or the upload starts and clears that message.
void TaskEditorModel::importAttachments(const AttachmentPick& pick)
{
    if (pick.error) {
        m_importErrorMessage = pick.error;
        scheduleRecompute();
        return;
    }
    if (pick.paths.isEmpty())
        return;
    m_isUploadingAttachments = true;
    m_importErrorMessage.reset();
    scheduleRecompute();
    // Made at the first import and then reused. The upload shares ownership, so the reader lasts
    // until the coroutine is done with it even if the model goes first.
    if (!m_fileReader)
        m_fileReader = std::make_shared<SerialExecutor>();
    upload(this, m_session, pick.paths, m_fileReader);
}

QCoro::Task<void> TaskEditorModel::upload(QPointer<TaskEditorModel> self, QPointer<AppSession> session,
                                          QStringList paths, std::shared_ptr<SerialExecutor> executor)
{
    // Down on every way out, a failure included; after the message, so that both show together.
    const auto finished = qScopeGuard([self] {
        if (self)
            self->finishAction(&TaskEditorModel::m_isUploadingAttachments);
    });
    const TaskAttachmentLoader::SizeLimit limit =
        session ? TaskAttachmentLoader::limitFor(session->mode(), session->instanceInfo())
                : TaskAttachmentLoader::limitFor(WorkspaceMode::local, std::nullopt);
    QCoro::Task<TaskAttachmentLoader::Result> reading =
        TaskAttachmentLoader::files(std::move(paths), limit, std::move(executor));
    TaskAttachmentLoader::Result read = co_await reading;
    if (!self)
        co_return;
    // One error stops the whole import: no file is uploaded, not even those that were read.
    if (read.error || !session) {
        self->m_importErrorMessage = read.error;
        co_return;
    }
    // The session's copy as it is now, after the files were checked. The session reports its own failures.
    QCoro::Task<bool> uploading = session->uploadAttachments(self->currentTaskNow(), std::move(read.files));
    co_await uploading;
}

void TaskEditorModel::requestAttachmentDeletion(const TaskAttachment& attachment)
{
    // Keeps id and name by value, because the attachment list may be rebuilt while the
    // confirmation is open.
    m_pendingAttachmentDeletion = PendingAttachmentDeletion{attachment.id, attachment.file.name};
    emit pendingAttachmentDeletionChanged();
}

void TaskEditorModel::clearPendingAttachmentDeletion()
{
    if (!m_pendingAttachmentDeletion)
        return;
    m_pendingAttachmentDeletion.reset();
    emit pendingAttachmentDeletionChanged();
}

void TaskEditorModel::confirmAttachmentDeletion()
{
    if (!m_pendingAttachmentDeletion)
        return;
    // Copied out because closing the dialog clears the pending attachment while the deletion is
    // still running.
    const qint64 attachmentID = m_pendingAttachmentDeletion->id;
    setFlag(m_isDeletingAttachment, true);
    const VikunjaTask current = currentTaskNow();
    act(this, m_session, &TaskEditorModel::m_isDeletingAttachment,
        [current, attachmentID](AppSession& s) { return s.deleteAttachment(current, attachmentID); }, {});
}

void TaskEditorModel::addRelation()
{
    if (!m_otherTaskID || *m_otherTaskID == m_task.id)
        return;
    // Task, kind and target are fixed at this moment; choices made while the request runs do not
    // alter it.
    const qint64 other = *m_otherTaskID;
    const TaskRelationKind kind = m_relationKind;
    const VikunjaTask current = currentTaskNow();
    setFlag(m_isAddingRelation, true);
    act(
        this, m_session, &TaskEditorModel::m_isAddingRelation,
        [current, other, kind](AppSession& s) { return s.changeRelation(current, other, kind, false); },
        [](TaskEditorModel& model, bool added) {
            // A failed attempt keeps the chosen task and the search text, so the user can try
            // again. Success clears both for the next relation.
            if (!added)
                return;
            model.setOtherTaskID(std::nullopt);
            model.setRelationSearch(QString());
        });
}

void TaskEditorModel::deleteRelation(const RelatedTaskItem& item)
{
    const VikunjaTask current = currentTaskNow();
    const qint64 other = item.task.id;
    const TaskRelationKind kind = item.kind;
    setFlag(m_isDeletingRelation, true);
    // The last argument of changeRelation() picks the direction: true removes the relation, false
    // adds it.
    act(this, m_session, &TaskEditorModel::m_isDeletingRelation,
        [current, other, kind](AppSession& s) { return s.changeRelation(current, other, kind, true); }, {});
}

void TaskEditorModel::duplicateTask()
{
    const VikunjaTask current = currentTaskNow();
    setFlag(m_isDuplicating, true);
    act(
        this, m_session, &TaskEditorModel::m_isDuplicating,
        [current](AppSession& s) { return s.duplicateTask(current); },
        [](TaskEditorModel& model, bool duplicated) {
            if (duplicated)
                emit model.dismissRequested();
        });
}

void TaskEditorModel::handOverForDeletion()
{
    if (!m_session)
        return;
    // The session's own deletion request skips a task that is not open (a completed one being edited).
    m_session->requestTaskDeletionAfterDismissingPresentation(currentTaskNow());
}

// m_currentTask can be one queued recompute behind, so the actions ask the session itself.
VikunjaTask TaskEditorModel::currentTaskNow() const
{
    return m_session ? m_session->openTask(m_task.id).value_or(m_task) : m_task;
}
