#include "Backend/TaskBackend.h"

#include <QtTest>

namespace {

// A backend with only the base interface, and one with every companion, as both real backends have.
class PlainBackend : public TaskBackend
{
public:
    // A backend may have no API version at all, which is nullopt here; FullBackend covers the
    // other case by returning v2.
    std::optional<APIVersion> apiVersion() const override { return std::nullopt; }
    TaskDescriptionFormat descriptionFormat() const override { return TaskDescriptionFormat::markdown; }

    // The one operation of this class that looks at its token; the others leave the parameter
    // unnamed. Cancellation tests therefore have to go through listProjects.
    QCoro::Task<QList<Project>> listProjects(CancellationToken token) override
    {
        // Thrown inside a coroutine, the CancellationError is kept in the returned Task and
        // surfaces when that task is awaited, not at the call itself.
        token.throwIfCancelled();
        // One default project, not an empty list, so that a caller can tell a completed call from
        // an empty default result: operationsTakeATrailingToken expects a size of 1.
        co_return QList<Project>{Project{}};
    }
    // co_return is what makes such a body a coroutine, so even an empty answer is delivered
    // through a Task like a real one.
    QCoro::Task<QList<VikunjaLabel>> listLabels(CancellationToken) override { co_return {}; }
    QCoro::Task<QList<VikunjaTask>> listTasks(std::optional<qint64>, CancellationToken) override { co_return {}; }
    QCoro::Task<VikunjaTask> readTask(qint64 id, CancellationToken) override
    {
        VikunjaTask task;
        // Echoes the id and leaves the other fields at their defaults, so the answer can be traced
        // back to the request.
        task.id = id;
        co_return task;
    }
    QCoro::Task<Project> createProject(ProjectDraft draft, CancellationToken) override
    {
        Project project;
        // Only the title is carried over, and it is the normalized one: a draft titled "  Garden "
        // comes back as "Garden".
        project.title = draft.normalized().title;
        co_return project;
    }
    QCoro::Task<Project> updateProject(qint64, ProjectDraft, CancellationToken) override { co_return {}; }
    // The bare co_return has to stay. Without it the body would be an ordinary function that
    // promises a Task and returns nothing.
    QCoro::Task<void> deleteProject(qint64, CancellationToken) override { co_return; }
    QCoro::Task<VikunjaLabel> createLabel(LabelDraft, CancellationToken) override { co_return {}; }
    QCoro::Task<VikunjaLabel> updateLabel(qint64, LabelDraft, CancellationToken) override { co_return {}; }
    QCoro::Task<void> deleteLabel(qint64, CancellationToken) override { co_return; }
    QCoro::Task<VikunjaTask> createTask(QString, QString, std::optional<Instant>, qint64, CancellationToken) override
    {
        co_return {};
    }
    QCoro::Task<VikunjaTask> updateTask(VikunjaTask task, bool, CancellationToken) override { co_return task; }
    QCoro::Task<VikunjaTask> updateTaskFrom(VikunjaTask known, VikunjaTask task, TaskFieldSet,
                                            CancellationToken) override
    {
        // The earlier state and the field set play no part here: the edited task is returned
        // whole, with no merging of single fields.
        Q_UNUSED(known);
        co_return task;
    }
    QCoro::Task<void> deleteTask(qint64, CancellationToken) override { co_return; }
    QCoro::Task<VikunjaTask> duplicateTask(qint64, CancellationToken) override { co_return {}; }
    QCoro::Task<QList<VikunjaLabel>> replaceTaskLabels(qint64, QList<VikunjaLabel> labels, CancellationToken) override
    {
        co_return labels;
    }
    QCoro::Task<void> addTaskLabel(qint64, qint64, CancellationToken) override { co_return; }
    QCoro::Task<void> removeTaskLabel(qint64, qint64, CancellationToken) override { co_return; }
    QCoro::Task<QList<VikunjaUser>> replaceTaskAssignees(qint64, QList<VikunjaUser>, CancellationToken) override
    {
        co_return {};
    }
    QCoro::Task<QList<VikunjaUser>> listAssignableUsers(qint64, QString, CancellationToken) override { co_return {}; }
    QCoro::Task<QList<TaskAttachment>> listTaskAttachments(qint64, CancellationToken) override { co_return {}; }
    QCoro::Task<TaskAttachmentUploadResult> uploadTaskAttachments(qint64, QList<TaskUploadFile>,
                                                                  CancellationToken) override
    {
        co_return {};
    }
    QCoro::Task<void> deleteTaskAttachment(qint64, qint64, CancellationToken) override { co_return; }
    QCoro::Task<TaskRelation> addTaskRelation(qint64 taskID, qint64 otherTaskID, TaskRelationKind kind,
                                              CancellationToken) override
    {
        // Built from the arguments in the order the aggregate declares its fields, so the two ids
        // and the kind come back as passed and the two optional values stay empty.
        co_return TaskRelation{taskID, otherTaskID, kind, std::nullopt, std::nullopt};
    }
    QCoro::Task<void> deleteTaskRelation(qint64, qint64, TaskRelationKind, CancellationToken) override { co_return; }
    QCoro::Task<QList<ProjectView>> listProjectViews(qint64, CancellationToken) override { co_return {}; }
    QCoro::Task<QList<Bucket>> listBuckets(qint64, qint64, CancellationToken) override { co_return {}; }
    QCoro::Task<ConstellationSystemLoad> loadConstellationSystem(qint64, CancellationToken) override { co_return {}; }
    QCoro::Task<TaskBucketMove> moveTaskToBucket(qint64, qint64, qint64, qint64, CancellationToken) override
    {
        co_return {};
    }
    QCoro::Task<std::optional<ConstellationSummary>> constellationSummary(qint64, QTimeZone, CancellationToken) override
    {
        co_return std::nullopt;
    }
    // Nothing to drop, since this class holds no data of its own.
    void invalidate() override {}
};

// TaskBackend is not listed as a base; it comes in through the companion interfaces. The
// conversion from FullBackend* to TaskBackend* in the test compiles only while the object has a
// single, unambiguous TaskBackend part.
class FullBackend : public QObject, public AttachmentDownloading, public CommentingBackend, public CompletedTasksBackend
{
public:
    std::optional<APIVersion> apiVersion() const override { return APIVersion::v2; }
    TaskDescriptionFormat descriptionFormat() const override { return TaskDescriptionFormat::markdown; }
    // This and the following forwarders leave the token unnamed and do not pass it on, so the
    // inner call runs with the default token. They are also plain functions, not coroutines: they
    // hand back the Task made by the inner backend as it is.
    QCoro::Task<QList<Project>> listProjects(CancellationToken) override { return base().listProjects(); }
    QCoro::Task<QList<VikunjaLabel>> listLabels(CancellationToken) override { return base().listLabels(); }
    QCoro::Task<QList<VikunjaTask>> listTasks(std::optional<qint64> id, CancellationToken) override
    {
        return base().listTasks(id);
    }
    QCoro::Task<VikunjaTask> readTask(qint64 id, CancellationToken) override { return base().readTask(id); }
    QCoro::Task<Project> createProject(ProjectDraft d, CancellationToken) override { return base().createProject(d); }
    QCoro::Task<Project> updateProject(qint64 id, ProjectDraft d, CancellationToken) override
    {
        return base().updateProject(id, d);
    }
    QCoro::Task<void> deleteProject(qint64 id, CancellationToken) override { return base().deleteProject(id); }
    QCoro::Task<VikunjaLabel> createLabel(LabelDraft d, CancellationToken) override { return base().createLabel(d); }
    QCoro::Task<VikunjaLabel> updateLabel(qint64 id, LabelDraft d, CancellationToken) override
    {
        return base().updateLabel(id, d);
    }
    QCoro::Task<void> deleteLabel(qint64 id, CancellationToken) override { return base().deleteLabel(id); }
    QCoro::Task<VikunjaTask> createTask(QString t, QString d, std::optional<Instant> due, qint64 p,
                                        CancellationToken) override
    {
        // The order matters when editing: title and description are both QString, so swapping them
        // would still compile.
        return base().createTask(t, d, due, p);
    }
    QCoro::Task<VikunjaTask> updateTask(VikunjaTask t, bool c, CancellationToken) override
    {
        return base().updateTask(t, c);
    }
    QCoro::Task<VikunjaTask> updateTaskFrom(VikunjaTask k, VikunjaTask t, TaskFieldSet f, CancellationToken) override
    {
        return base().updateTaskFrom(k, t, f);
    }
    QCoro::Task<void> deleteTask(qint64 id, CancellationToken) override { return base().deleteTask(id); }
    QCoro::Task<VikunjaTask> duplicateTask(qint64 id, CancellationToken) override { return base().duplicateTask(id); }
    QCoro::Task<QList<VikunjaLabel>> replaceTaskLabels(qint64 id, QList<VikunjaLabel> l, CancellationToken) override
    {
        return base().replaceTaskLabels(id, l);
    }
    QCoro::Task<void> addTaskLabel(qint64 t, qint64 l, CancellationToken) override { return base().addTaskLabel(t, l); }
    QCoro::Task<void> removeTaskLabel(qint64 t, qint64 l, CancellationToken) override
    {
        // Task id first, then label id. Both are qint64, so the compiler cannot notice an
        // exchange.
        return base().removeTaskLabel(t, l);
    }
    QCoro::Task<QList<VikunjaUser>> replaceTaskAssignees(qint64 id, QList<VikunjaUser> a, CancellationToken) override
    {
        return base().replaceTaskAssignees(id, a);
    }
    QCoro::Task<QList<VikunjaUser>> listAssignableUsers(qint64 p, QString q, CancellationToken) override
    {
        return base().listAssignableUsers(p, q);
    }
    QCoro::Task<QList<TaskAttachment>> listTaskAttachments(qint64 id, CancellationToken) override
    {
        return base().listTaskAttachments(id);
    }
    QCoro::Task<TaskAttachmentUploadResult> uploadTaskAttachments(qint64 id, QList<TaskUploadFile> f,
                                                                  CancellationToken) override
    {
        return base().uploadTaskAttachments(id, f);
    }
    QCoro::Task<void> deleteTaskAttachment(qint64 t, qint64 a, CancellationToken) override
    {
        return base().deleteTaskAttachment(t, a);
    }
    QCoro::Task<TaskRelation> addTaskRelation(qint64 t, qint64 o, TaskRelationKind k, CancellationToken) override
    {
        return base().addTaskRelation(t, o, k);
    }
    QCoro::Task<void> deleteTaskRelation(qint64 t, qint64 o, TaskRelationKind k, CancellationToken) override
    {
        return base().deleteTaskRelation(t, o, k);
    }
    QCoro::Task<QList<ProjectView>> listProjectViews(qint64 p, CancellationToken) override
    {
        return base().listProjectViews(p);
    }
    QCoro::Task<QList<Bucket>> listBuckets(qint64 p, qint64 v, CancellationToken) override
    {
        return base().listBuckets(p, v);
    }
    QCoro::Task<ConstellationSystemLoad> loadConstellationSystem(qint64 p, CancellationToken) override
    {
        return base().loadConstellationSystem(p);
    }
    QCoro::Task<TaskBucketMove> moveTaskToBucket(qint64 t, qint64 p, qint64 v, qint64 b, CancellationToken) override
    {
        // Four ids of the same type follow each other here; they must keep the order of the
        // interface: task, project, view, bucket.
        return base().moveTaskToBucket(t, p, v, b);
    }
    QCoro::Task<std::optional<ConstellationSummary>> constellationSummary(qint64 p, QTimeZone z,
                                                                          CancellationToken) override
    {
        return base().constellationSummary(p, z);
    }
    void invalidate() override {}

    QCoro::Task<QByteArray> downloadTaskAttachment(qint64, qint64, CancellationToken) override
    {
        // Fixed content that companionsAreFoundAtRunTime compares against, which proves that the
        // call reached this override.
        co_return QByteArrayLiteral("bytes");
    }
    QCoro::Task<QList<TaskComment>> listComments(qint64, CancellationToken) override { co_return {}; }
    QCoro::Task<TaskComment> createComment(qint64 taskID, QString comment, CancellationToken) override
    {
        // The task id and the text are echoed, so a comment created for task 7 reports taskID 7.
        // The three optional fields stay empty.
        co_return TaskComment{1, taskID, comment, std::nullopt, std::nullopt, std::nullopt};
    }
    QCoro::Task<TaskComment> updateComment(qint64, qint64, QString, CancellationToken) override { co_return {}; }
    QCoro::Task<void> deleteComment(qint64, qint64, CancellationToken) override { co_return; }
    QCoro::Task<CompletedTaskPage> listCompletedTasks(std::optional<qint64>, qint64, qint64, CancellationToken) override
    {
        co_return CompletedTaskPage{};
    }

    // Called through the interface, where the token defaults.
    TaskBackend& base() { return plain; }
    PlainBackend plain;
};

// QCoro::waitFor never returns when the awaited task throws, so catch inside a coroutine of our own.
template <class T> QCoro::Task<bool> endsCancelled(QCoro::Task<T> task)
{
    // The catch turns the expected exception into a normal result, so the outer waitFor gets a
    // bool. Any other exception type passes through and brings back the problem described above.
    try {
        // A QCoro task can be moved but not copied, hence the move out of the parameter.
        co_await std::move(task);
    } catch (const CancellationError&) {
        co_return true;
    }
    // Reached when the task finished without being cancelled; the calling test then fails on the
    // false value.
    co_return false;
}

} // namespace

class TestBackendInterfaces : public QObject
{
    Q_OBJECT

private slots:
    void companionsAreFoundAtRunTime()
    {
        FullBackend full;
        // From here on the static type is the bare interface, as for a caller that does not know
        // which backend it was given. The casts below have to work from the dynamic type.
        TaskBackend* backend = &full;
        QVERIFY(dynamic_cast<CommentingBackend*>(backend));
        QVERIFY(dynamic_cast<CompletedTasksBackend*>(backend));
        auto* downloading = dynamic_cast<AttachmentDownloading*>(backend);
        QVERIFY(downloading);
        // The refinement shares the one TaskBackend of the object.
        QCOMPARE(static_cast<TaskBackend*>(downloading), backend);
        // The token is left out, so the default declared by the companion interface is used as
        // well.
        QCOMPARE(QCoro::waitFor(downloading->downloadTaskAttachment(1, 2)), QByteArrayLiteral("bytes"));
        const TaskComment comment = QCoro::waitFor(dynamic_cast<CommentingBackend*>(backend)->createComment(7, "x"));
        QCOMPARE(comment.taskID, qint64(7));

        PlainBackend plain;
        // The same pointer now refers to a backend without companions. A cast to a missing
        // interface yields null, which is how a caller learns that the feature is not offered.
        backend = &plain;
        QVERIFY(!dynamic_cast<CommentingBackend*>(backend));
        QVERIFY(!dynamic_cast<CompletedTasksBackend*>(backend));
        QVERIFY(!dynamic_cast<AttachmentDownloading*>(backend));
    }

    void operationsTakeATrailingToken()
    {
        PlainBackend plain;
        TaskBackend& backend = plain;
        // Without a token the call must run to its end and return the single project.
        QCOMPARE(QCoro::waitFor(backend.listProjects()).size(), 1);
        CancellationSource source;
        // Cancelled before the call, so the token is already set when listProjects checks it. No
        // timing is involved and the outcome is the same on each run.
        source.cancel();
        QVERIFY(QCoro::waitFor(endsCancelled(backend.listProjects(source.token()))));
        // Here the token is left out behind several other arguments, which works only because it
        // is the last parameter.
        const TaskRelation relation = QCoro::waitFor(backend.addTaskRelation(1, 2, TaskRelationKind::blocking));
        QCOMPARE(relation.relationKind, TaskRelationKind::blocking);
    }

    void normalizesProjectDrafts()
    {
        // Each text field exercises a different rule. The title loses its outer blanks and line
        // break, the identifier also an ideographic space and a tab, and the colour goes from "#ff
        // 88 00 aa" to "ff8800": no hash sign, no blanks, and nothing after six digits.
        const ProjectDraft draft{QStringLiteral("  Garden \n"),
                                 QStringLiteral("  keep my spaces "),
                                 QStringLiteral(" \u3000gard\u00e9n\t"),
                                 QStringLiteral("#ff 88 00 aa"),
                                 4,
                                 true,
                                 false};
        const ProjectDraft normalized = draft.normalized();
        QCOMPARE(normalized.title, QStringLiteral("Garden"));
        // The description is user text and is kept with its outer blanks.
        QCOMPARE(normalized.description, draft.description);
        QCOMPARE(normalized.identifier, QStringLiteral("GARD\u00c9N"));
        QCOMPARE(normalized.hexColor, QStringLiteral("ff8800"));
        QCOMPARE(normalized.parentProjectID, qint64(4));
        QVERIFY(normalized.isArchived && !normalized.isFavorite);
        // Normalizing twice must change nothing, so a draft that has already been through it can
        // be passed on without harm.
        QCOMPARE(normalized.normalized(), normalized);

        // Full upper-casing, whatever the user's locale.
        const QLocale saved;
        // Under Turkish rules a small i becomes a dotted capital İ. The expected "STRASSE-I" has a
        // plain I, so a locale-aware conversion would fail here. The ß becomes SS, which makes the
        // result one character longer than the input.
        QLocale::setDefault(QLocale(QLocale::Turkish));
        ProjectDraft turkish;
        turkish.identifier = QStringLiteral("stra\u00dfe-i");
        QCOMPARE(turkish.normalized().identifier, QStringLiteral("STRASSE-I"));
        QCOMPARE(turkish.normalized().normalized(), turkish.normalized());
        // The default locale belongs to the whole process; without this line later slots would run
        // under the Turkish one.
        QLocale::setDefault(saved);

        // Equality must look at the second value too: the first is "a" on both sides.
        QVERIFY(!(LabelDraft{QStringLiteral("a"), QStringLiteral("b")} ==
                  LabelDraft{QStringLiteral("a"), QStringLiteral("c")}));
    }

    void workspaceModeWireForm()
    {
        QCOMPARE(WorkspaceModeWire::rawValue(WorkspaceMode::server), QStringLiteral("server"));
        QCOMPARE(WorkspaceModeWire::rawValue(WorkspaceMode::local), QStringLiteral("local"));
        // Matching is exact: "local" is found, while "Local" and the empty text give nullopt and
        // no fallback mode.
        QCOMPARE(WorkspaceModeWire::fromRawValue(u"local"), std::optional(WorkspaceMode::local));
        QCOMPARE(WorkspaceModeWire::fromRawValue(u"Local"), std::nullopt);
        QCOMPARE(WorkspaceModeWire::fromRawValue(u""), std::nullopt);
        QCOMPARE(JSONCoding::decode<WorkspaceMode>("\"server\""), WorkspaceMode::server);
        // Decoding is stricter than fromRawValue: an unknown word raises DecodingError instead of
        // giving an empty result. The number 0 is refused as well, so an enumerator's position is
        // not accepted in place of its name.
        QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<WorkspaceMode>("\"cloud\""));
        QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<WorkspaceMode>("0"));
    }
};

// No window system is needed, because the macro creates a QCoreApplication only.
QTEST_GUILESS_MAIN(TestBackendInterfaces)
#include "tst_backendinterfaces.moc"
