#pragma once

// An in-memory backend for tests of what drives a backend (the session, the migration). It records every call
// with its arguments, answers with records it keeps itself, and can be scripted per operation to refuse with an
// HTTP status, fail with a transport error or any other error, or hold a call in flight until the caller's token
// is cancelled (or the test releases it).
//
// Like the real backends it answers from the event loop, never from the caller's own stack: a call is recorded (and
// its behaviour chosen) at once, and its outcome comes on a later turn, in call order. `resumption` set to
// `FakeResumption::immediate` answers inside the call instead, for the rare test that needs exactly that.
//
//     FakeBackend backend;
//     backend.script("createLabel", {FakeBehaviour::succeed(), FakeBehaviour::refuse(401)});
//     backend.refuseWhen("createProject", [](const FakeCall& c) { return c.projectDraft->title == "B"; }, 400);
//
// FakeTaskBackend has no comment operations, for tests of a backend without them; FakeBackend has them all.

#include "Backend/TaskBackend.h"
#include "Backend/TransportError.h"

#include <QList>
#include <QMap>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

// What one call does.
struct FakeBehaviour
{
    enum class Kind { succeed, fail, hold };

    Kind kind = Kind::succeed;
    std::exception_ptr error;

    static FakeBehaviour succeed() { return {}; }
    // Refuses as the server would: APIError::http with this status.
    static FakeBehaviour refuse(qint64 status);
    static FakeBehaviour
    transport(TransportError::Condition condition = TransportError::Condition::cannotConnectToHost);
    static FakeBehaviour cancelled();
    static FakeBehaviour fail(std::exception_ptr error);
    template <class E> static FakeBehaviour failWith(E error)
    {
        return fail(std::make_exception_ptr(std::move(error)));
    }
    // Stays in flight until the call's token is cancelled (then fails with CancellationError) or the test calls
    // releaseHeld() (then succeeds).
    static FakeBehaviour hold();
};

// When a call's outcome reaches its caller.
enum class FakeResumption {
    // On a later turn of the event loop, as every real backend answers.
    eventLoop,
    // Inside the call, before it returns to the caller.
    immediate,
};

// One recorded call. Only the members that the operation takes are set; ids are in argument order.
struct FakeCall
{
    QString operation;
    QList<qint64> ids;
    std::optional<ProjectDraft> projectDraft;
    std::optional<LabelDraft> labelDraft;
    std::optional<VikunjaTask> task;
    bool descriptionChanged = false;
    // An update's fields: every one for `updateTask`.
    TaskFieldSet fields;
    QString text; // a title, comment or query
    QString description;
    std::optional<Instant> dueDate;
    QList<VikunjaLabel> labels;
    QList<VikunjaUser> users;
    QList<TaskUploadFile> files;
    std::optional<TaskRelationKind> kind;
    CancellationToken token;
    // The id of the record the call created, when it succeeded in creating one.
    std::optional<qint64> resultID;
};

class FakeTaskBackend : public AttachmentDownloading, public CompletedTasksBackend
{
public:
    FakeTaskBackend();
    ~FakeTaskBackend() override;

    // Scripting

    // Behaviours for the next calls of `operation`, one per call, in order; then calls succeed again.
    void script(const QString& operation, QList<FakeBehaviour> behaviours);
    // Checked before the script: calls for which `matches` holds behave as given (every time).
    void behaveWhen(const QString& operation, std::function<bool(const FakeCall&)> matches, FakeBehaviour behaviour);
    void refuseWhen(const QString& operation, std::function<bool(const FakeCall&)> matches, qint64 status);
    // Runs at every call, after it is recorded and before it behaves; may change the script or cancel a token.
    std::function<void(const FakeCall&)> onCall;
    // When set, answers every upload that succeeds (instead of storing each file), e.g. to reject files.
    std::function<TaskAttachmentUploadResult(const FakeCall&)> uploadAnswer;

    // Calls held in flight right now, and letting them all go on (they then succeed).
    int heldCount() const { return m_held; }
    void releaseHeld();

    // What happened

    const QList<FakeCall>& calls() const { return m_calls; }
    QList<FakeCall> callsOf(const QString& operation) const;
    // Operation names in call order.
    QStringList operations() const;
    void clearCalls() { m_calls.clear(); }

    // What the fake holds, created and changed by the calls.
    QList<Project> projects;
    QList<VikunjaLabel> labels;
    QList<VikunjaTask> tasks;
    QList<TaskRelation> relations;
    QList<TaskAttachment> attachments;
    QList<TaskComment> comments;
    QMap<qint64, QByteArray> attachmentBytes;
    // Views of every project and buckets of every view; the listings answer those of the asked project or view.
    QList<ProjectView> views;
    QList<Bucket> buckets;
    // What the star chart's load adds to the project's tasks, and its answer to a summary (none: no summary).
    QHash<qint64, QList<ConstellationBucketMembership>> memberships;
    bool truncated = false;
    std::optional<ConstellationSummary> summary;
    // The users every project may assign, as the backend lists them.
    QList<VikunjaUser> assignableUsers;

    FakeResumption resumption = FakeResumption::eventLoop;

    // The first id handed to a record the fake creates; each creation takes the next.
    qint64 nextID = 1001;
    std::optional<APIVersion> version = APIVersion::v2;
    TaskDescriptionFormat format = TaskDescriptionFormat::markdown;
    bool invalidated = false;

    // TaskBackend

    std::optional<APIVersion> apiVersion() const override { return version; }
    TaskDescriptionFormat descriptionFormat() const override { return format; }

    QCoro::Task<QList<Project>> listProjects(CancellationToken token = {}) override;
    QCoro::Task<QList<VikunjaLabel>> listLabels(CancellationToken token = {}) override;
    QCoro::Task<QList<VikunjaTask>> listTasks(std::optional<qint64> projectID, CancellationToken token = {}) override;
    QCoro::Task<VikunjaTask> readTask(qint64 id, CancellationToken token = {}) override;

    QCoro::Task<Project> createProject(ProjectDraft draft, CancellationToken token = {}) override;
    QCoro::Task<Project> updateProject(qint64 id, ProjectDraft draft, CancellationToken token = {}) override;
    QCoro::Task<void> deleteProject(qint64 id, CancellationToken token = {}) override;

    QCoro::Task<VikunjaLabel> createLabel(LabelDraft draft, CancellationToken token = {}) override;
    QCoro::Task<VikunjaLabel> updateLabel(qint64 id, LabelDraft draft, CancellationToken token = {}) override;
    QCoro::Task<void> deleteLabel(qint64 id, CancellationToken token = {}) override;

    QCoro::Task<VikunjaTask> createTask(QString title, QString description, std::optional<Instant> dueDate,
                                        qint64 projectID, CancellationToken token = {}) override;
    QCoro::Task<VikunjaTask> updateTask(VikunjaTask task, bool descriptionChanged,
                                        CancellationToken token = {}) override;
    // Recorded as an "updateTask" call; only the changed fields are stored.
    QCoro::Task<VikunjaTask> updateTaskFrom(VikunjaTask known, VikunjaTask task, TaskFieldSet changed,
                                            CancellationToken token = {}) override;
    QCoro::Task<void> deleteTask(qint64 id, CancellationToken token = {}) override;
    QCoro::Task<VikunjaTask> duplicateTask(qint64 id, CancellationToken token = {}) override;

    QCoro::Task<QList<VikunjaLabel>> replaceTaskLabels(qint64 taskID, QList<VikunjaLabel> newLabels,
                                                       CancellationToken token = {}) override;
    QCoro::Task<void> addTaskLabel(qint64 taskID, qint64 labelID, CancellationToken token = {}) override;
    QCoro::Task<void> removeTaskLabel(qint64 taskID, qint64 labelID, CancellationToken token = {}) override;
    QCoro::Task<QList<VikunjaUser>> replaceTaskAssignees(qint64 taskID, QList<VikunjaUser> assignees,
                                                         CancellationToken token = {}) override;
    QCoro::Task<QList<VikunjaUser>> listAssignableUsers(qint64 projectID, QString query,
                                                        CancellationToken token = {}) override;

    QCoro::Task<QList<TaskAttachment>> listTaskAttachments(qint64 taskID, CancellationToken token = {}) override;
    QCoro::Task<TaskAttachmentUploadResult> uploadTaskAttachments(qint64 taskID, QList<TaskUploadFile> files,
                                                                  CancellationToken token = {}) override;
    QCoro::Task<void> deleteTaskAttachment(qint64 taskID, qint64 attachmentID, CancellationToken token = {}) override;

    QCoro::Task<TaskRelation> addTaskRelation(qint64 taskID, qint64 otherTaskID, TaskRelationKind kind,
                                              CancellationToken token = {}) override;
    QCoro::Task<void> deleteTaskRelation(qint64 taskID, qint64 otherTaskID, TaskRelationKind kind,
                                         CancellationToken token = {}) override;

    QCoro::Task<QList<ProjectView>> listProjectViews(qint64 projectID, CancellationToken token = {}) override;
    QCoro::Task<QList<Bucket>> listBuckets(qint64 projectID, qint64 viewID, CancellationToken token = {}) override;
    QCoro::Task<ConstellationSystemLoad> loadConstellationSystem(qint64 projectID,
                                                                 CancellationToken token = {}) override;
    QCoro::Task<TaskBucketMove> moveTaskToBucket(qint64 taskID, qint64 projectID, qint64 viewID, qint64 bucketID,
                                                 CancellationToken token = {}) override;
    QCoro::Task<std::optional<ConstellationSummary>> constellationSummary(qint64 projectID, QTimeZone timeZone,
                                                                          CancellationToken token = {}) override;

    void invalidate() override { invalidated = true; }

    // AttachmentDownloading, CompletedTasksBackend

    QCoro::Task<QByteArray> downloadTaskAttachment(qint64 taskID, qint64 attachmentID,
                                                   CancellationToken token = {}) override;
    QCoro::Task<CompletedTaskPage> listCompletedTasks(std::optional<qint64> projectID, qint64 page, qint64 perPage,
                                                      CancellationToken token = {}) override;

protected:
    // Records the call, runs the hook and behaves as scripted: returns to succeed, throws to fail. Returns the
    // index of the recorded call, for setting its result id.
    QCoro::Task<qsizetype> enter(FakeCall call);
    void setResultID(qsizetype callIndex, qint64 id) { m_calls[callIndex].resultID = id; }

private:
    struct Rule
    {
        QString operation;
        std::function<bool(const FakeCall&)> matches;
        FakeBehaviour behaviour;
    };

    FakeBehaviour behaviourFor(const FakeCall& call);
    QCoro::Task<void> holdUntilReleased(CancellationToken token);

    QList<FakeCall> m_calls;
    QMap<QString, QList<FakeBehaviour>> m_scripts;
    QList<Rule> m_rules;
    int m_held = 0;
    quint64 m_releases = 0;
};

class FakeBackend : public FakeTaskBackend, public CommentingBackend
{
public:
    QCoro::Task<QList<TaskComment>> listComments(qint64 taskID, CancellationToken token = {}) override;
    QCoro::Task<TaskComment> createComment(qint64 taskID, QString comment, CancellationToken token = {}) override;
    QCoro::Task<TaskComment> updateComment(qint64 taskID, qint64 commentID, QString comment,
                                           CancellationToken token = {}) override;
    QCoro::Task<void> deleteComment(qint64 taskID, qint64 commentID, CancellationToken token = {}) override;
};
