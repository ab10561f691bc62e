// Project and label editing: changes go to the backend first and the lists are reloaded; one change at a time;
// the confirmations, the 404 that counts as done, the selection leaving what was deleted, and the failure reports.
#include "FakeBackend.h"
#include "SessionFakes.h"
#include "SessionTesting.h"
#include "TaskOutcome.h"

#include "Backend/APIError.h"
#include "Session/AppSession.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Compared character by character with errorMessage() in the unreachable row of
// failuresAreReported, including the curly apostrophe, so a change to the session's wording has to
// be made here as well.
const QString kUnreachable =
    QStringLiteral("Kovra can’t reach the server right now. Projects and tags can only be changed while it can.");

// A parent of 0 makes a top-level project. Only the fields that these tests rely on are set; the
// others keep the defaults of Project.
Project project(qint64 id, const QString& title, qint64 parent = 0)
{
    Project p;
    p.id = id;
    p.title = title;
    p.parentProjectID = parent;
    p.maxPermission = 2;
    return p;
}

// The title follows from the id, so task(10, 1) is "Task 10" in project 1. Labels are taken by
// value and moved in, which leaves the caller's list untouched when it passes one it still needs,
// as the fixture does with backend->labels.
VikunjaTask task(qint64 id, qint64 projectID, QList<VikunjaLabel> labels = {})
{
    VikunjaTask t;
    t.id = id;
    t.title = QStringLiteral("Task %1").arg(id);
    t.projectID = projectID;
    t.labels = std::move(labels);
    return t;
}

// Gives a draft that differs from an empty one by its title alone, for tests where the content of
// the change does not matter.
ProjectDraft titled(const QString& title)
{
    ProjectDraft draft;
    draft.title = title;
    return draft;
}

// A signed-in server session whose lists already match a small fake backend. The backend is shared
// with the session, so a test can alter its stored data or script its replies after the session
// has it, and the next reload sees the change. Each test builds its own instance, which keeps
// selections, errors and pending confirmations from carrying over.
struct StructureSession : SessionFixture
{
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();

    StructureSession()
    {
        SessionTesting::of(session).setMode(WorkspaceMode::server);
        SessionTesting::of(session).setServerAddress(QStringLiteral("https://tasks.example.com"));
        // The tree is Home (1) > Child (2) > Grandchild (3), with Work (4) on its own. Grandchild
        // stands before Child on purpose: code that walks the list once and expects parents first
        // would miss it.
        backend->projects = {project(1, QStringLiteral("Home")), project(3, QStringLiteral("Grandchild"), 2),
                             project(2, QStringLiteral("Child"), 1), project(4, QStringLiteral("Work"))};
        backend->labels = {VikunjaLabel{7, QStringLiteral("Errands"), QStringLiteral("ff0000")}};
        // Deleting project 1 affects tasks 10 and 11, while 12 stays in Work. Task 11 is the only
        // one with label 7, and labelsAreUpdatedAndDeleted reaches it by its position, tasks[1],
        // so the order matters.
        backend->tasks = {task(10, 1), task(11, 3, backend->labels), task(12, 4)};
        SessionTesting::of(session).setClient(backend);
        SessionTesting::of(session).setPhase(SessionPhase::signedIn);
        // The data, the client and the phase have to be in place before this refresh, since it
        // fills the project, label and task lists that the tests start from.
        runToEnd(session->refresh());
        // Drops the calls made by the refresh, so that operations() in a test lists only what the
        // test itself caused.
        backend->clearCalls();
    }
};

} // namespace

// QFETCH and addColumn carry FakeBehaviour through QVariant, which needs the type declared to the
// meta-type system. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(FakeBehaviour)

class TestSessionProjects : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cache;

private slots:
    // Qt Test runs this once before the other slots, so the variable is set before the first
    // session exists. Cache paths derived from it then land in a temporary directory that is
    // removed along with the test object.
    void initTestCase() { qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8()); }

    void draftsAreNormalisedAndListsReloaded()
    {
        StructureSession s;
        // One draft serves both the creation and the update. The title loses its surrounding white
        // space, "gdn" becomes "GDN", and "#12ab34ff" loses the leading # and the last two digits,
        // leaving "12ab34".
        ProjectDraft draft;
        draft.title = QStringLiteral("  Garden \n");
        draft.identifier = QStringLiteral("gdn");
        draft.hexColor = QStringLiteral("#12ab34ff");
        const auto created = runToEnd(s.session->createProject(draft)).get();
        QVERIFY(created.has_value());
        QCOMPARE(s.backend->operations(), QStringList({"createProject", "listProjects"}));
        // The draft is read from the recorded call, so this checks what was sent and not what the
        // session kept for itself.
        const ProjectDraft sent = *s.backend->callsOf("createProject").first().projectDraft;
        QCOMPARE(sent.title, QStringLiteral("Garden"));
        QCOMPARE(sent.identifier, QStringLiteral("GDN"));
        QCOMPARE(sent.hexColor, QStringLiteral("12ab34"));
        // The new project is found in the list fetched after the creation, under the id that the
        // call returned.
        QVERIFY(s.session->projectsByID().contains(created->id));
        QVERIFY(!s.session->isSavingStructure());

        s.backend->clearCalls();
        const bool updated = runToEnd(s.session->updateProject(4, draft)).get();
        QVERIFY2(updated,
                 qPrintable(s.session->errorMessage().value_or(QString()) + s.backend->operations().join(",")));
        // An update reloads the tasks as well as the projects, whereas the creation above stopped
        // after listProjects.
        QCOMPARE(s.backend->operations(), QStringList({"updateProject", "listProjects", "listTasks"}));
        QCOMPARE(s.session->projectsByID().value(4).title, QStringLiteral("Garden"));
    }

    void oneClickChangesSendTheProjectAsLoaded()
    {
        StructureSession s;
        QVERIFY(runToEnd(s.session->toggleProjectFavorite(4)).get());
        // Project 4 was loaded without the flag, so toggling has to send true. The next line then
        // checks the reloaded list, not just the request.
        QVERIFY(s.backend->callsOf("updateProject").first().projectDraft->isFavorite);
        QVERIFY(s.session->projectsByID().value(4).isFavorite);

        // The same flag again is still sent.
        s.backend->clearCalls();
        QVERIFY(runToEnd(s.session->setProjectArchived(4, false)).get());
        QCOMPARE(s.backend->callsOf("updateProject").size(), 1);
        // Besides checking the change itself, this puts project 4 into the archived state that the
        // refusal below depends on.
        QVERIFY(runToEnd(s.session->setProjectArchived(4, true)).get());
        QVERIFY(s.session->projectsByID().value(4).isArchived);

        // Archived: no favourite change is sent; an unknown project neither.
        s.backend->clearCalls();
        QVERIFY(!runToEnd(s.session->toggleProjectFavorite(4)).get());
        QVERIFY(!runToEnd(s.session->toggleProjectFavorite(99)).get());
        QVERIFY(!runToEnd(s.session->setProjectArchived(99, true)).get());
        // All three were turned down inside the session. A request followed by an error would have
        // left a call here.
        QVERIFY(s.backend->calls().isEmpty());
    }

    void aDeletionRequestCountsEveryDescendant()
    {
        StructureSession s;
        // The grandchild is listed before its parent.
        s.session->requestProjectDeletion(1);
        QVERIFY(s.session->isPresentingProjectDeletion());
        // Asking for a deletion only fills in the confirmation. For project 1 the descendants are
        // 2 and 3, which gives 2, and the open tasks are 10 in project 1 and 11 in project 3,
        // which also gives 2; task 12 belongs to project 4 and is left out.
        const PendingProjectDeletion pending = *s.session->pendingProjectDeletion();
        QCOMPARE(pending.title, QStringLiteral("Home"));
        QCOMPARE(pending.descendantCount, 2);
        QCOMPARE(pending.openTaskCount, 2);

        // An unknown id leaves the earlier confirmation standing instead of clearing or replacing
        // it.
        s.session->requestProjectDeletion(99);
        QCOMPARE(s.session->pendingProjectDeletion()->id, 1);
    }

    void deletingMovesTheSelectionToAllTasks_data()
    {
        // Project 1 is the one deleted in each row. Project 3 is two levels below it, so looking
        // only at direct children would leave the selection on a project that no longer exists.
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<bool>("alreadyGone");
        QTest::addColumn<bool>("selectionMoved");
        QTest::newRow("the deleted project") << qint64(1) << false << true;
        QTest::newRow("a sub-project that went with it") << qint64(3) << false << true;
        QTest::newRow("another project") << qint64(4) << false << false;
        QTest::newRow("already gone (404), sub-project selected") << qint64(3) << true << true;
    }
    void deletingMovesTheSelectionToAllTasks()
    {
        QFETCH(qint64, selected);
        QFETCH(bool, alreadyGone);
        QFETCH(bool, selectionMoved);
        StructureSession s;
        SessionTesting::of(s.session).setSelection(SidebarSelection::project(selected));
        // Sets up a pending confirmation so that the check after the deletion can show it being
        // cleared.
        s.session->requestProjectDeletion(1);
        // The backend drops the sub-projects too.
        s.backend->onCall = [&](const FakeCall& call) {
            if (call.operation == QLatin1String("deleteProject"))
                s.backend->projects.removeIf([](const Project& p) { return p.id <= 3; });
        };
        if (alreadyGone)
            s.backend->script(QStringLiteral("deleteProject"), {FakeBehaviour::refuse(404)});
        QVERIFY(runToEnd(s.session->deleteProject(1)).get());
        QVERIFY(!s.session->pendingProjectDeletion());
        // The 404 row expects the same three calls as the others: a project that is already gone
        // still leads to both reloads.
        QCOMPARE(s.backend->operations(), QStringList({"deleteProject", "listProjects", "listTasks"}));
        QCOMPARE(*s.session->selection(),
                 selectionMoved ? SidebarSelection::all() : SidebarSelection::project(selected));
        // value_or turns a missing message into an empty string, so a failing comparison prints
        // the unexpected message.
        QCOMPARE(s.session->errorMessage().value_or(QString()), QString());
        QVERIFY(!s.session->projectsByID().contains(1));
    }

    // The deletion gets a 404 and the project reload after it a 500, yet the result is true and no
    // message appears. The task list is still requested after the project list failed. A creation
    // is treated differently, see aCreatedProjectWhoseReloadFailsIsReportedAsAFailure.
    void aNotFoundDeletionIsDoneEvenWhenTheReloadFails()
    {
        StructureSession s;
        s.backend->script(QStringLiteral("deleteProject"), {FakeBehaviour::refuse(404)});
        s.backend->script(QStringLiteral("listProjects"), {FakeBehaviour::refuse(500)});
        QVERIFY(runToEnd(s.session->deleteProject(4)).get());
        QCOMPARE(s.session->errorMessage().value_or(QString()), QString());
        QVERIFY(s.backend->operations().contains(QStringLiteral("listTasks")));
    }

    void aSecondChangeIsRefusedWhileOneRuns()
    {
        StructureSession s;
        // The held reply keeps the first change running while the others are tried. watch starts
        // it without waiting for its end, which runToEnd could not do here because nothing would
        // release the reply.
        s.backend->script(QStringLiteral("updateProject"), {FakeBehaviour::hold()});
        const auto running = watch(s.session->toggleProjectFavorite(1));
        QVERIFY(s.session->isSavingStructure());
        s.session->requestProjectDeletion(4);
        QVERIFY(!runToEnd(s.session->deleteProject(4)).get());
        QVERIFY(!s.session->pendingProjectDeletion());
        // The confirmation is put in place directly, so the check after the refused deletion shows
        // that a refusal clears it too.
        SessionTesting::of(s.session).setPendingLabelDeletion(PendingLabelDeletion{7, QStringLiteral("Errands")});
        QVERIFY(!runToEnd(s.session->deleteLabel(7)).get());
        QVERIFY(!s.session->pendingLabelDeletion());
        QVERIFY(!runToEnd(s.session->updateLabel(7, LabelDraft{})).get());
        QVERIFY(!runToEnd(s.session->createProject(ProjectDraft{})).get().has_value());
        // Only the held update reached the backend; none of the four refused changes was sent or
        // queued.
        QCOMPARE(s.backend->operations(), QStringList({"updateProject"}));
        // The release has to come before the wait, since the update cannot finish while its reply
        // is held.
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(running));
        QVERIFY(running->get());
        QVERIFY(!s.session->isSavingStructure());
    }

    void failuresAreReported_data()
    {
        QTest::addColumn<FakeBehaviour>("behaviour");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("offline");
        // A transport failure gives the session's own text, a title and the offline state. An HTTP
        // refusal passes on the server's text, has no title and leaves the session online.
        QTest::newRow("server unreachable")
            << FakeBehaviour::transport() << kUnreachable << QStringLiteral("Server Unreachable") << true;
        QTest::newRow("refused") << FakeBehaviour::fail(std::make_exception_ptr(
                                        APIError::http(400, std::nullopt, QStringLiteral("Bad."))))
                                 << QStringLiteral("Bad.") << QString() << false;
    }
    void failuresAreReported()
    {
        QFETCH(FakeBehaviour, behaviour);
        QFETCH(QString, message);
        QFETCH(QString, title);
        QFETCH(bool, offline);
        for (const QString& operation :
             {QStringLiteral("createProject"), QStringLiteral("updateProject"), QStringLiteral("deleteProject"),
              QStringLiteral("updateLabel"), QStringLiteral("deleteLabel")}) {
            // A fresh session for each operation keeps the error and offline state of one from
            // satisfying the checks of the next. Two rows and five operations make ten cases.
            StructureSession s;
            s.backend->script(operation, {behaviour});
            // Starts as true so that the check below fails unless the chosen call really reports a
            // failure.
            bool result = true;
            if (operation == QLatin1String("createProject"))
                result = runToEnd(s.session->createProject(titled(QStringLiteral("X")))).get().has_value();
            else if (operation == QLatin1String("updateProject"))
                result = runToEnd(s.session->updateProject(4, titled(QStringLiteral("X")))).get();
            else if (operation == QLatin1String("deleteProject"))
                result = runToEnd(s.session->deleteProject(4)).get();
            else if (operation == QLatin1String("updateLabel"))
                result = runToEnd(s.session->updateLabel(7, LabelDraft{QStringLiteral("X"), QString()})).get();
            else
                result = runToEnd(s.session->deleteLabel(7)).get();
            // The operation is given as the failure text because the row name alone does not say
            // which turn of the loop went wrong.
            QVERIFY2(!result, qPrintable(operation));
            QCOMPARE(s.session->errorMessage().value_or(QString()), message);
            QCOMPARE(s.session->errorTitle().value_or(QString()), title);
            QCOMPARE(s.session->isOffline(), offline);
            QVERIFY(!s.session->isSavingStructure());
            // A failed change is not followed by a reload, so the failed call is the only one
            // recorded.
            QCOMPARE(s.backend->operations(), QStringList({operation}));
        }
    }

    void aCreatedProjectWhoseReloadFailsIsReportedAsAFailure()
    {
        StructureSession s;
        s.backend->script(QStringLiteral("listProjects"), {FakeBehaviour::fail(std::make_exception_ptr(APIError::http(
                                                              500, std::nullopt, QStringLiteral("Broken."))))});
        QVERIFY(!runToEnd(s.session->createProject(titled(QStringLiteral("New")))).get().has_value());
        QCOMPARE(s.session->errorMessage().value_or(QString()), QStringLiteral("Broken."));
        // The creation itself went through: four projects from the fixture and the new one make
        // five. The caller still gets no project, so a failure result here does not mean that
        // nothing was created.
        QCOMPARE(s.backend->projects.size(), 5);
    }

    void aReplyForAnotherBackendIsDropped()
    {
        StructureSession s;
        s.backend->script(QStringLiteral("deleteLabel"), {FakeBehaviour::hold()});
        const auto running = watch(s.session->deleteLabel(7));
        // The client is swapped while the deletion is still held, so its reply arrives for a
        // backend that the session no longer uses. Releasing first would test an ordinary
        // deletion.
        SessionTesting::of(s.session).setClient(std::make_shared<FakeBackend>());
        s.backend->releaseHeld();
        QVERIFY(waitUntilFinished(running));
        QVERIFY(!running->get());
        // The old backend sees no reloads after the dropped reply.
        QCOMPARE(s.backend->operations(), QStringList({"deleteLabel"}));
    }

    void labelsAreUpdatedAndDeleted()
    {
        StructureSession s;
        QVERIFY(
            runToEnd(s.session->updateLabel(7, LabelDraft{QStringLiteral("  "), QStringLiteral("#abcdef99")})).get());
        // A title of spaces is trimmed to an empty one and still sent, and "#abcdef99" is cut to
        // "abcdef" by the same rule as project colours.
        const LabelDraft sent = *s.backend->callsOf("updateLabel").first().labelDraft;
        QCOMPARE(sent.title, QString());
        QCOMPARE(sent.hexColor, QStringLiteral("abcdef"));
        // Tasks carry their own copies of their labels, so a label change reloads them along with
        // the label list.
        QCOMPARE(s.backend->operations(), QStringList({"updateLabel", "listLabels", "listTasks"}));

        // The backend drops the label from its tasks; the session shows it after the forced reload.
        SessionTesting::of(s.session).setSelection(SidebarSelection::label(7));
        SessionTesting::of(s.session).setPendingLabelDeletion(PendingLabelDeletion{7, QStringLiteral("Errands")});
        s.backend->onCall = [&](const FakeCall& call) {
            if (call.operation == QLatin1String("deleteLabel"))
                s.backend->tasks[1].labels.clear();
        };
        s.backend->clearCalls();
        QVERIFY(runToEnd(s.session->deleteLabel(7)).get());
        QVERIFY(!s.session->pendingLabelDeletion());
        QCOMPARE(*s.session->selection(), SidebarSelection::all());
        QCOMPARE(s.backend->operations(), QStringList({"deleteLabel", "listLabels", "listTasks"}));
        QVERIFY(s.session->labelCatalog().isEmpty());
        for (const VikunjaTask& t : s.session->tasks())
            QVERIFY(t.labels.isEmpty());

        // Already gone: done, without a word.
        s.backend->clearCalls();
        // The label has already left the catalog, yet the deletion is sent all the same: the
        // session does not look it up first, and it takes the 404 as success.
        s.backend->script(QStringLiteral("deleteLabel"), {FakeBehaviour::refuse(404)});
        QVERIFY(runToEnd(s.session->deleteLabel(7)).get());
        QCOMPARE(s.backend->operations(), QStringList({"deleteLabel", "listLabels", "listTasks"}));
        QCOMPARE(s.session->errorMessage().value_or(QString()), QString());
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The .moc include after it
// supplies the meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSessionProjects)
#include "tst_sessionprojects.moc"
