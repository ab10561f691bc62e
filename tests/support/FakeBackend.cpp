/*
 * Plays the server in memory for tests. An operation describes its call in a FakeCall, awaits
 * enter(), and only then reads or changes the lists this object holds, so a refused or cancelled
 * call leaves them as they were. enter() logs the call, runs the test's hook, and lets it succeed,
 * fail or wait, as the rules and scripts say. New records draw their ids from the shared counter
 * nextID, and setResultID() notes the id on the logged call, found by the index that enter()
 * returned.
 */
#include "FakeBackend.h"

#include "Backend/APIError.h"
#include "Core/AsyncHelpers.h"
#include "Core/FileSystemError.h"
#include "Core/KovraError.h"

#include <QCoroTimer>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <coroutine>

namespace {

// The operation text is also the key that scripts and rules are looked up by, so it has to match
// what a test passes to script() or behaveWhen() letter for letter.
FakeCall callOf(const char* operation, CancellationToken token)
{
    FakeCall call;
    call.operation = QString::fromLatin1(operation);
    call.token = std::move(token);
    return call;
}

// Suspends until the next turn of the event loop of the calling thread.
struct NextTurn
{
    // False even when nothing is pending, so that the coroutine gives up control every time and
    // code after the call runs before the answer arrives.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        // The handle has to be captured before resume() is asked to continue it.
        AsyncHelpers::ResumePoint point;
        point.capture(handle);
        point.resume();
    }
    void await_resume() const noexcept {}
};

// Returns the error and leaves the throw to the caller, which keeps the end of each lookup visible
// in the coroutine itself. Updates and reads of an unknown id use it; deletions do not.
APIError notFound()
{
    return APIError::http(404, std::nullopt, QStringLiteral("The record does not exist."));
}

} // namespace

// FakeBehaviour

FakeBehaviour FakeBehaviour::refuse(qint64 status)
{
    // The status also goes into the message: refuse(403) reads "Refused with status 403."
    return failWith(APIError::http(status, std::nullopt, QStringLiteral("Refused with status %1.").arg(status)));
}

FakeBehaviour FakeBehaviour::transport(TransportError::Condition condition)
{
    return failWith(TransportError(condition));
}

FakeBehaviour FakeBehaviour::cancelled()
{
    // Lets a call end as cancelled although its token was not stopped.
    return failWith(CancellationError());
}

// The error must not be null, because enter() hands it to std::rethrow_exception, which requires a
// real exception. The same pointer may be thrown many times, so one rule can fail any number of
// calls.
FakeBehaviour FakeBehaviour::fail(std::exception_ptr error)
{
    FakeBehaviour behaviour;
    behaviour.kind = Kind::fail;
    behaviour.error = std::move(error);
    return behaviour;
}

// Carries no error: a held call that is released succeeds, and it fails only if its token is
// cancelled.
FakeBehaviour FakeBehaviour::hold()
{
    FakeBehaviour behaviour;
    behaviour.kind = Kind::hold;
    return behaviour;
}

// Scripting and recording

FakeTaskBackend::FakeTaskBackend() = default;
FakeTaskBackend::~FakeTaskBackend() = default;

// Adds behind what is already scripted, so several calls to script() build one queue. One
// behaviour serves one call: with refuse(500) as the only entry for "readTask", the first read
// fails and later ones succeed.
void FakeTaskBackend::script(const QString& operation, QList<FakeBehaviour> behaviours)
{
    m_scripts[operation].append(std::move(behaviours));
}

// Unlike a script entry, a rule is not used up; it answers every matching call for as long as the
// object lives. `matches` must hold a function, since it is called without a check.
void FakeTaskBackend::behaveWhen(const QString& operation, std::function<bool(const FakeCall&)> matches,
                                 FakeBehaviour behaviour)
{
    m_rules.append(Rule{operation, std::move(matches), std::move(behaviour)});
}

void FakeTaskBackend::refuseWhen(const QString& operation, std::function<bool(const FakeCall&)> matches, qint64 status)
{
    behaveWhen(operation, std::move(matches), FakeBehaviour::refuse(status));
}

// Raises a counter instead of setting a flag. All calls held now see the number change and go on,
// while a call held later starts from the new number and waits for the next release.
void FakeTaskBackend::releaseHeld()
{
    ++m_releases;
}

// Gives copies in the order the calls arrived, failed and cancelled ones included. A result id set
// after this returns does not show up in them.
QList<FakeCall> FakeTaskBackend::callsOf(const QString& operation) const
{
    QList<FakeCall> result;
    for (const FakeCall& call : m_calls) {
        if (call.operation == operation)
            result.append(call);
    }
    return result;
}

QStringList FakeTaskBackend::operations() const
{
    QStringList names;
    for (const FakeCall& call : m_calls)
        names.append(call.operation);
    return names;
}

// Not a mere lookup: it may take an entry off the script, so it must run once per call. Rules come
// first, in the order they were added, and a call that a rule answers leaves the script untouched.
FakeBehaviour FakeTaskBackend::behaviourFor(const FakeCall& call)
{
    for (const Rule& rule : std::as_const(m_rules)) {
        if (rule.operation == call.operation && rule.matches(call))
            return rule.behaviour;
    }
    auto it = m_scripts.find(call.operation);
    // A script that has been used up stays in the map as an empty list, and takeFirst() must not
    // be called on one.
    if (it != m_scripts.end() && !it->isEmpty())
        return it->takeFirst();
    return FakeBehaviour::succeed();
}

// Gives back the call's position in m_calls, not a reference, because other calls may be appended
// while this one is suspended, and that can move the list's storage.
QCoro::Task<qsizetype> FakeTaskBackend::enter(FakeCall call)
{
    // Logged before anything can throw, so tests also see the calls that were refused or
    // cancelled.
    m_calls.append(call);
    const qsizetype index = m_calls.size() - 1;
    // Runs ahead of the token check and the choice of behaviour, so a hook that cancels the token
    // or scripts an answer still affects this very call.
    if (onCall)
        onCall(call);
    // As a real backend does: a call made with a cancelled token fails at once.
    call.token.throwIfCancelled();
    // Chosen after the token check, so a call that arrives cancelled uses up no script entry. It
    // is also chosen before any suspension, so entries go to calls in the order they were made,
    // not the order they finish.
    const FakeBehaviour behaviour = behaviourFor(call);
    // A held call waits for its release whatever `resumption` says, and skips the extra turn
    // below.
    if (behaviour.kind == FakeBehaviour::Kind::hold) {
        // Held from the call on (a release right after it lets it go), and answered from the event loop.
        co_await holdUntilReleased(call.token);
        co_return index;
    }
    // In the other mode nothing here suspends, and the result or error is ready by the time the
    // call returns to its caller.
    if (resumption == FakeResumption::eventLoop) {
        co_await NextTurn{};
        // As the request core does: a call whose token stopped while it was on its way ends cancelled.
        call.token.throwIfCancelled();
    }
    // Comes after the wait, so a scripted failure arrives as late as a success would, and a
    // cancellation during the wait takes precedence over it.
    if (behaviour.kind == FakeBehaviour::Kind::fail)
        std::rethrow_exception(behaviour.error);
    co_return index;
}

// Polls every millisecond, which needs a running event loop in the calling thread. If m_releases
// is 2 on entry, the next releaseHeld() makes it 3 and the loop ends at its next check.
QCoro::Task<void> FakeTaskBackend::holdUntilReleased(CancellationToken token)
{
    // Counted before the first suspension, so a test finds the call held as soon as it has been
    // made.
    ++m_held;
    const quint64 releases = m_releases;
    while (!token.isCancelled() && m_releases == releases)
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    // Lowered before the throw below, so that a cancelled call does not stay counted as held. If
    // release and cancellation fall together, the call ends cancelled.
    --m_held;
    token.throwIfCancelled();
}

// Projects and labels

// Records kept here are returned as const: QCoro's `co_return` of a non-const lvalue moves it away.
QCoro::Task<QList<Project>> FakeTaskBackend::listProjects(CancellationToken token)
{
    co_await enter(callOf("listProjects", std::move(token)));
    // Read after the wait, so a held call answers with the projects as they are at its release,
    // not as they were when it was made.
    co_return std::as_const(projects);
}

QCoro::Task<QList<VikunjaLabel>> FakeTaskBackend::listLabels(CancellationToken token)
{
    co_await enter(callOf("listLabels", std::move(token)));
    co_return std::as_const(labels);
}

QCoro::Task<Project> FakeTaskBackend::createProject(ProjectDraft draft, CancellationToken token)
{
    FakeCall call = callOf("createProject", std::move(token));
    // Copied, not moved, because the draft is needed again after enter() to fill the project.
    call.projectDraft = draft;
    const qsizetype index = co_await enter(std::move(call));
    Project project;
    // Projects, labels, tasks, attachments and comments share this counter, so ids it hands out do
    // not repeat across kinds. A test that puts in records with ids of its own has to keep them
    // clear of it.
    project.id = nextID++;
    project.title = draft.title;
    project.description = draft.description;
    project.identifier = draft.identifier;
    project.hexColor = draft.hexColor;
    project.parentProjectID = draft.parentProjectID;
    project.isArchived = draft.isArchived;
    project.isFavorite = draft.isFavorite;
    project.maxPermission = 2;
    projects.append(project);
    setResultID(index, project.id);
    co_return project;
}

QCoro::Task<Project> FakeTaskBackend::updateProject(qint64 id, ProjectDraft draft, CancellationToken token)
{
    FakeCall call = callOf("updateProject", std::move(token));
    call.ids = {id};
    call.projectDraft = draft;
    co_await enter(std::move(call));
    // The search starts after the wait and does not suspend again. Keep it so: a reference into
    // the list held across a co_await could dangle once another call adds or removes a project.
    for (Project& project : projects) {
        if (project.id != id)
            continue;
        // Every field of the draft is written, so an empty one clears the stored value. The id and
        // maxPermission stay as they are.
        project.title = draft.title;
        project.description = draft.description;
        project.identifier = draft.identifier;
        project.hexColor = draft.hexColor;
        project.parentProjectID = draft.parentProjectID;
        project.isArchived = draft.isArchived;
        project.isFavorite = draft.isFavorite;
        co_return std::as_const(project);
    }
    throw notFound();
}

QCoro::Task<void> FakeTaskBackend::deleteProject(qint64 id, CancellationToken token)
{
    FakeCall call = callOf("deleteProject", std::move(token));
    call.ids = {id};
    co_await enter(std::move(call));
    // An unknown id is no error here, unlike in updateProject(). Tasks of the deleted project stay
    // in `tasks`.
    projects.removeIf([id](const Project& project) { return project.id == id; });
}

QCoro::Task<VikunjaLabel> FakeTaskBackend::createLabel(LabelDraft draft, CancellationToken token)
{
    FakeCall call = callOf("createLabel", std::move(token));
    call.labelDraft = draft;
    const qsizetype index = co_await enter(std::move(call));
    // Being const, the label is copied by co_return and not moved.
    const VikunjaLabel label{nextID++, draft.title, draft.hexColor};
    labels.append(label);
    setResultID(index, label.id);
    co_return label;
}

QCoro::Task<VikunjaLabel> FakeTaskBackend::updateLabel(qint64 id, LabelDraft draft, CancellationToken token)
{
    FakeCall call = callOf("updateLabel", std::move(token));
    call.ids = {id};
    call.labelDraft = draft;
    co_await enter(std::move(call));
    // Changes the catalog only. Tasks carry their own copies of labels, which keep the old title
    // and color.
    for (VikunjaLabel& label : labels) {
        if (label.id == id) {
            label.title = draft.title;
            label.hexColor = draft.hexColor;
            co_return std::as_const(label);
        }
    }
    throw notFound();
}

QCoro::Task<void> FakeTaskBackend::deleteLabel(qint64 id, CancellationToken token)
{
    FakeCall call = callOf("deleteLabel", std::move(token));
    call.ids = {id};
    co_await enter(std::move(call));
    // Labels already on tasks are left there, and an unknown id passes without an error.
    labels.removeIf([id](const VikunjaLabel& label) { return label.id == id; });
}

// Tasks

QCoro::Task<QList<VikunjaTask>> FakeTaskBackend::listTasks(std::optional<qint64> projectID, CancellationToken token)
{
    FakeCall call = callOf("listTasks", std::move(token));
    // Without a project the ids stay empty, which is how a test tells a call for all projects from
    // one for a single project.
    if (projectID)
        call.ids = {*projectID};
    co_await enter(std::move(call));
    QList<VikunjaTask> result;
    for (const VikunjaTask& task : std::as_const(tasks)) {
        // Completed tasks are left out, as listCompletedTasks() serves those. The ones in `tasks`
        // can still be read by id.
        if (!task.done && (!projectID || task.projectID == *projectID))
            result.append(task);
    }
    co_return result;
}

QCoro::Task<VikunjaTask> FakeTaskBackend::readTask(qint64 id, CancellationToken token)
{
    FakeCall call = callOf("readTask", std::move(token));
    call.ids = {id};
    co_await enter(std::move(call));
    for (const VikunjaTask& task : std::as_const(tasks)) {
        if (task.id == id)
            co_return task;
    }
    throw notFound();
}

QCoro::Task<VikunjaTask> FakeTaskBackend::createTask(QString title, QString description, std::optional<Instant> dueDate,
                                                     qint64 projectID, CancellationToken token)
{
    FakeCall call = callOf("createTask", std::move(token));
    // Holds the project's id, as the task has none yet; the new task's id is noted through
    // setResultID().
    call.ids = {projectID};
    call.text = title;
    call.description = description;
    call.dueDate = dueDate;
    const qsizetype index = co_await enter(std::move(call));
    VikunjaTask task;
    task.id = nextID++;
    task.title = title;
    task.description = description;
    task.dueDate = dueDate;
    task.projectID = projectID;
    tasks.append(task);
    setResultID(index, task.id);
    co_return task;
}

// No coroutine of its own: it passes on a write of all fields, with the task standing in for the
// known state too. It is therefore logged once, by updateTaskFrom().
QCoro::Task<VikunjaTask> FakeTaskBackend::updateTask(VikunjaTask task, bool descriptionChanged, CancellationToken token)
{
    return updateTaskFrom(task, task, TaskFieldSet::all(descriptionChanged), std::move(token));
}

QCoro::Task<VikunjaTask> FakeTaskBackend::updateTaskFrom(VikunjaTask known, VikunjaTask task, TaskFieldSet changed,
                                                         CancellationToken token)
{
    Q_UNUSED(known);
    // Logged under the same name as a plain update, so one script or rule covers both ways in.
    FakeCall call = callOf("updateTask", std::move(token));
    call.ids = {task.id};
    call.task = task;
    call.descriptionChanged = changed.contains(TaskFieldSet::description);
    call.fields = changed;
    co_await enter(std::move(call));
    for (VikunjaTask& stored : tasks) {
        // A set of all fields replaces the stored task outright, even when it excludes the
        // description. With a smaller set, the stored task stays the base and apply() works on it.
        if (stored.id == task.id) {
            // The whole task when every field is written, as before this fake knew of fields.
            if (changed == TaskFieldSet::all(true) || changed == TaskFieldSet::all(false))
                stored = task;
            else
                changed.apply(task, stored);
            // A copy: QCoro moves the value a coroutine returns.
            co_return VikunjaTask(stored);
        }
    }
    throw notFound();
}

QCoro::Task<void> FakeTaskBackend::deleteTask(qint64 id, CancellationToken token)
{
    FakeCall call = callOf("deleteTask", std::move(token));
    call.ids = {id};
    co_await enter(std::move(call));
    // Comments, attachments and relations of the task stay in their lists.
    tasks.removeIf([id](const VikunjaTask& task) { return task.id == id; });
}

QCoro::Task<VikunjaTask> FakeTaskBackend::duplicateTask(qint64 id, CancellationToken token)
{
    FakeCall call = callOf("duplicateTask", std::move(token));
    call.ids = {id};
    const qsizetype index = co_await enter(std::move(call));
    for (const VikunjaTask& task : std::as_const(tasks)) {
        if (task.id == id) {
            // Made before the append below, which may move the list's storage and leave `task`
            // dangling. For the same reason the loop has to be left right after the append.
            const VikunjaTask copy = task.withID(nextID++);
            tasks.append(copy);
            setResultID(index, copy.id);
            co_return copy;
        }
    }
    throw notFound();
}

QCoro::Task<QList<VikunjaLabel>> FakeTaskBackend::replaceTaskLabels(qint64 taskID, QList<VikunjaLabel> newLabels,
                                                                    CancellationToken token)
{
    FakeCall call = callOf("replaceTaskLabels", std::move(token));
    call.ids = {taskID};
    call.labels = newLabels;
    co_await enter(std::move(call));
    // An unknown task id raises no error; the labels are handed back all the same.
    for (VikunjaTask& task : tasks) {
        if (task.id == taskID)
            task.labels = newLabels;
    }
    co_return newLabels;
}

// Only logs the call and applies its scripted behaviour. The labels of the stored task do not
// change, so tests check the ids, task first and label second, through callsOf().
QCoro::Task<void> FakeTaskBackend::addTaskLabel(qint64 taskID, qint64 labelID, CancellationToken token)
{
    FakeCall call = callOf("addTaskLabel", std::move(token));
    call.ids = {taskID, labelID};
    co_await enter(std::move(call));
}

// Like addTaskLabel(), this leaves the stored task alone.
QCoro::Task<void> FakeTaskBackend::removeTaskLabel(qint64 taskID, qint64 labelID, CancellationToken token)
{
    FakeCall call = callOf("removeTaskLabel", std::move(token));
    call.ids = {taskID, labelID};
    co_await enter(std::move(call));
}

QCoro::Task<QList<VikunjaUser>> FakeTaskBackend::replaceTaskAssignees(qint64 taskID, QList<VikunjaUser> assignees,
                                                                      CancellationToken token)
{
    FakeCall call = callOf("replaceTaskAssignees", std::move(token));
    call.ids = {taskID};
    call.users = assignees;
    co_await enter(std::move(call));
    // Echoes the list it was given; the stored task keeps its assignees.
    co_return assignees;
}

QCoro::Task<QList<VikunjaUser>> FakeTaskBackend::listAssignableUsers(qint64 projectID, QString query,
                                                                     CancellationToken token)
{
    FakeCall call = callOf("listAssignableUsers", std::move(token));
    call.ids = {projectID};
    call.text = query;
    co_await enter(std::move(call));
    // Neither the project nor the query narrows the answer. Both are logged, and the test decides
    // what `assignableUsers` holds.
    co_return std::as_const(assignableUsers);
}

// Attachments and relations

QCoro::Task<QList<TaskAttachment>> FakeTaskBackend::listTaskAttachments(qint64 taskID, CancellationToken token)
{
    FakeCall call = callOf("listTaskAttachments", std::move(token));
    call.ids = {taskID};
    co_await enter(std::move(call));
    QList<TaskAttachment> result;
    for (const TaskAttachment& attachment : std::as_const(attachments)) {
        if (attachment.taskID == taskID)
            result.append(attachment);
    }
    co_return result;
}

QCoro::Task<TaskAttachmentUploadResult>
FakeTaskBackend::uploadTaskAttachments(qint64 taskID, QList<TaskUploadFile> files, CancellationToken token)
{
    FakeCall call = callOf("uploadTaskAttachments", std::move(token));
    call.ids = {taskID};
    call.files = files;
    const qsizetype index = co_await enter(std::move(call));
    // A test's own answer replaces the default one completely: no file is read and nothing is
    // stored. It gets the logged call, files included.
    if (uploadAnswer)
        co_return uploadAnswer(m_calls.at(index));
    TaskAttachmentUploadResult result;
    for (const TaskUploadFile& file : std::as_const(files)) {
        // A file sent by its path is read as a server would receive it.
        QByteArray data = file.data;
        // A path takes precedence over bytes given directly. The file is opened only after the
        // wait, so it has to exist until the call is answered, not just when it is made.
        if (!file.sourcePath.isEmpty()) {
            QFile source(file.sourcePath);
            // Ends the whole upload, but files earlier in the list have been stored by then and
            // stay stored.
            if (!source.open(QIODevice::ReadOnly))
                throw FileSystemError(FileSystemError::Operation::read, file.sourcePath, source.errorString());
            data = source.readAll();
        }
        TaskAttachment attachment;
        attachment.id = nextID++;
        attachment.taskID = taskID;
        // The size is that of the bytes actually read, and the file shares the attachment's id.
        attachment.file = TaskAttachmentFile{attachment.id, file.name, file.mimeType, data.size()};
        attachments.append(attachment);
        attachmentBytes.insert(attachment.id, data);
        result.success.append(attachment);
        setResultID(index, attachment.id);
    }
    co_return result;
}

QCoro::Task<void> FakeTaskBackend::deleteTaskAttachment(qint64 taskID, qint64 attachmentID, CancellationToken token)
{
    FakeCall call = callOf("deleteTaskAttachment", std::move(token));
    call.ids = {taskID, attachmentID};
    co_await enter(std::move(call));
    // Matched by attachment id alone; the task id is only logged.
    attachments.removeIf([attachmentID](const TaskAttachment& a) { return a.id == attachmentID; });
    // The bytes have to go with the record, or a later download would still succeed.
    attachmentBytes.remove(attachmentID);
}

QCoro::Task<QByteArray> FakeTaskBackend::downloadTaskAttachment(qint64 taskID, qint64 attachmentID,
                                                                CancellationToken token)
{
    FakeCall call = callOf("downloadTaskAttachment", std::move(token));
    call.ids = {taskID, attachmentID};
    co_await enter(std::move(call));
    // Tested by key and not by content, so that a stored empty file downloads as empty bytes and
    // only a missing one fails.
    if (!attachmentBytes.contains(attachmentID))
        throw notFound();
    co_return attachmentBytes.value(attachmentID);
}

QCoro::Task<TaskRelation> FakeTaskBackend::addTaskRelation(qint64 taskID, qint64 otherTaskID, TaskRelationKind kind,
                                                           CancellationToken token)
{
    FakeCall call = callOf("addTaskRelation", std::move(token));
    call.ids = {taskID, otherTaskID};
    call.kind = kind;
    co_await enter(std::move(call));
    TaskRelation relation;
    relation.taskID = taskID;
    relation.otherTaskID = otherTaskID;
    relation.relationKind = kind;
    // Stored in the given direction only, with no inverse for the other task and no check for
    // duplicates.
    relations.append(relation);
    co_return relation;
}

QCoro::Task<void> FakeTaskBackend::deleteTaskRelation(qint64 taskID, qint64 otherTaskID, TaskRelationKind kind,
                                                      CancellationToken token)
{
    FakeCall call = callOf("deleteTaskRelation", std::move(token));
    call.ids = {taskID, otherTaskID};
    call.kind = kind;
    co_await enter(std::move(call));
    // All three parts have to match. Removing 1 to 2 leaves a relation from 2 to 1 in place, as
    // well as one of another kind.
    relations.removeIf([&](const TaskRelation& r) {
        return r.taskID == taskID && r.otherTaskID == otherTaskID && r.relationKind == kind;
    });
}

// Kanban, constellation, completed tasks

QCoro::Task<QList<ProjectView>> FakeTaskBackend::listProjectViews(qint64 projectID, CancellationToken token)
{
    FakeCall call = callOf("listProjectViews", std::move(token));
    call.ids = {projectID};
    co_await enter(std::move(call));
    QList<ProjectView> result;
    for (const ProjectView& view : std::as_const(views)) {
        if (view.projectID == projectID)
            result.append(view);
    }
    co_return result;
}

QCoro::Task<QList<Bucket>> FakeTaskBackend::listBuckets(qint64 projectID, qint64 viewID, CancellationToken token)
{
    FakeCall call = callOf("listBuckets", std::move(token));
    call.ids = {projectID, viewID};
    co_await enter(std::move(call));
    QList<Bucket> result;
    for (const Bucket& bucket : std::as_const(buckets)) {
        // The view alone decides; the project id is only logged.
        if (bucket.projectViewID == viewID)
            result.append(bucket);
    }
    co_return result;
}

QCoro::Task<ConstellationSystemLoad> FakeTaskBackend::loadConstellationSystem(qint64 projectID, CancellationToken token)
{
    FakeCall call = callOf("loadConstellationSystem", std::move(token));
    call.ids = {projectID};
    co_await enter(std::move(call));
    ConstellationSystemLoad load;
    // Completed tasks count here too, unlike in listTasks().
    for (const VikunjaTask& task : std::as_const(tasks)) {
        if (task.projectID == projectID)
            load.tasks.append(task);
    }
    // `memberships` is keyed by task id and may cover several projects, so only entries of tasks
    // loaded above are passed on.
    for (auto it = memberships.cbegin(); it != memberships.cend(); ++it) {
        if (std::any_of(load.tasks.cbegin(), load.tasks.cend(), [&](const VikunjaTask& t) { return t.id == it.key(); }))
            load.memberships.insert(it.key(), it.value());
    }
    // Taken from the test as it stands, not worked out from the number of tasks.
    load.truncated = truncated;
    co_return load;
}

QCoro::Task<TaskBucketMove> FakeTaskBackend::moveTaskToBucket(qint64 taskID, qint64 projectID, qint64 viewID,
                                                              qint64 bucketID, CancellationToken token)
{
    FakeCall call = callOf("moveTaskToBucket", std::move(token));
    call.ids = {taskID, projectID, viewID, bucketID};
    co_await enter(std::move(call));
    TaskBucketMove move;
    move.taskID = taskID;
    move.bucketID = bucketID;
    move.projectViewID = viewID;
    // As the server does: a move into the view's done bucket completes the task.
    const bool intoDone = std::any_of(views.cbegin(), views.cend(), [&](const ProjectView& view) {
        // A doneBucketID of 0 means the view has no done bucket; without that check a move to
        // bucket 0 would complete the task. In view 3 with done bucket 12, a move to 12 completes
        // it and a move to 11 does not.
        return view.id == viewID && view.doneBucketID != 0 && view.doneBucketID == bucketID;
    });
    for (VikunjaTask& task : tasks) {
        if (task.id == taskID) {
            task.bucketID = bucketID;
            // Only ever sets the flag: moving a completed task to another bucket does not reopen
            // it.
            if (intoDone)
                task.done = true;
            // Copied last, so the answer carries the new bucket and the done flag. For an unknown
            // task id it keeps its initial value and the move still succeeds.
            move.task = task;
        }
    }
    co_return move;
}

QCoro::Task<std::optional<ConstellationSummary>>
FakeTaskBackend::constellationSummary(qint64 projectID, QTimeZone timeZone, CancellationToken token)
{
    // The prepared summary is the same for every zone and project.
    Q_UNUSED(timeZone);
    FakeCall call = callOf("constellationSummary", std::move(token));
    call.ids = {projectID};
    co_await enter(std::move(call));
    co_return std::as_const(summary);
}

QCoro::Task<CompletedTaskPage> FakeTaskBackend::listCompletedTasks(std::optional<qint64> projectID, qint64 page,
                                                                   qint64 perPage, CancellationToken token)
{
    FakeCall call = callOf("listCompletedTasks", std::move(token));
    // A missing project is logged as 0, so the page and its size keep their places at 1 and 2.
    call.ids = {projectID.value_or(0), page, perPage};
    co_await enter(std::move(call));
    QList<VikunjaTask> done;
    for (const VikunjaTask& task : std::as_const(tasks)) {
        if (task.done && (!projectID || task.projectID == *projectID))
            done.append(task);
    }
    CompletedTaskPage result;
    // Pages count from 1. With 70 completed tasks and 50 per page, page 1 starts at 0 and has more
    // to come, as 50 < 70; page 2 starts at 50, holds the last 20 and has none, as 100 is not
    // below 70.
    const qsizetype first = qsizetype((page - 1) * perPage);
    // Page 0, a page size of 0 or a page past the end gives an empty page instead of reading
    // outside the list.
    if (page >= 1 && perPage > 0 && first < done.size()) {
        result.tasks = done.mid(first, qsizetype(perPage));
        result.hasMore = first + perPage < done.size();
    }
    co_return result;
}

// Comments

QCoro::Task<QList<TaskComment>> FakeBackend::listComments(qint64 taskID, CancellationToken token)
{
    FakeCall call;
    call.operation = QStringLiteral("listComments");
    call.ids = {taskID};
    call.token = std::move(token);
    co_await enter(std::move(call));
    QList<TaskComment> result;
    for (const TaskComment& comment : std::as_const(comments)) {
        if (comment.taskID == taskID)
            result.append(comment);
    }
    co_return result;
}

QCoro::Task<TaskComment> FakeBackend::createComment(qint64 taskID, QString comment, CancellationToken token)
{
    FakeCall call;
    call.operation = QStringLiteral("createComment");
    call.ids = {taskID};
    call.text = comment;
    call.token = std::move(token);
    const qsizetype index = co_await enter(std::move(call));
    TaskComment created;
    created.id = nextID++;
    created.taskID = taskID;
    created.comment = comment;
    comments.append(created);
    setResultID(index, created.id);
    co_return created;
}

QCoro::Task<TaskComment> FakeBackend::updateComment(qint64 taskID, qint64 commentID, QString comment,
                                                    CancellationToken token)
{
    FakeCall call;
    call.operation = QStringLiteral("updateComment");
    call.ids = {taskID, commentID};
    call.text = comment;
    call.token = std::move(token);
    co_await enter(std::move(call));
    for (TaskComment& stored : comments) {
        // The comment has to belong to the given task; a right comment id under the wrong task
        // ends in a 404.
        if (stored.id == commentID && stored.taskID == taskID) {
            stored.comment = comment;
            co_return std::as_const(stored);
        }
    }
    throw notFound();
}

QCoro::Task<void> FakeBackend::deleteComment(qint64 taskID, qint64 commentID, CancellationToken token)
{
    FakeCall call;
    call.operation = QStringLiteral("deleteComment");
    call.ids = {taskID, commentID};
    call.token = std::move(token);
    co_await enter(std::move(call));
    // Both ids have to match here as well, but a miss passes silently where updateComment() would
    // fail.
    comments.removeIf([&](const TaskComment& c) { return c.id == commentID && c.taskID == taskID; });
}
