// A local workspace moved whole: into a second local store, and through the server client into a small stateful
// Vikunja of either API generation, then read back through the destination's own backend interface.

#include "Backend/TransportError.h"
#include "LocalWorkspace/LocalStore.h"
#include "Migration/WorkspaceMigration.h"
#include "Offline/OfflineStore.h"
#include "Server/APIClient.h"

#include "MigrationTesting.h"
#include "ServerTesting.h"
#include "StatefulVikunja.h"
#include "TaskOutcome.h"
#include "VikunjaTestServer.h"

#include <QtTest>

#include <memory>
#include <stdexcept>

using namespace MigrationTesting;

namespace {

// The tests hand this key to the migration as its destination and use it again to load the
// journal. Both sides need the same value, because a journal kept for another destination loads as
// a fresh one, and verifyDestination would then stop at isFinished. The move into a second local
// store uses it too, although no server is involved there.
const QString kDestination = OfflineStore::key(QUrl(QStringLiteral("http://127.0.0.1")), QStringLiteral("ada"));

// The value of a finished task, or its error thrown here.
template <class T> T await(QCoro::Task<T> task)
{
    // runToEnd reports a task that did not finish as an outcome instead of throwing. That case is
    // checked first, then the error, so the value is dereferenced only after both are ruled out.
    TaskOutcome<T> outcome = runToEnd(std::move(task), 20000);
    if (!outcome.finished)
        throw std::runtime_error("timed out");
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    // A void task has no value to hand back, so this branch has to be dropped at compile time.
    // Everything else is moved out of the outcome, which dies with this call.
    if constexpr (!std::is_void_v<T>)
        return std::move(*outcome.value);
}

// A parent of 0 means a project at the top level, which is also what verifyDestination expects of
// "Home".
ProjectDraft draft(const QString& title, qint64 parent = 0)
{
    ProjectDraft d;
    d.title = title;
    d.parentProjectID = parent;
    return d;
}

// A binary file that would upset a careless multipart reader: line breaks, a NUL and a boundary-like line.
const QByteArray kPhoto = QByteArrayLiteral("\x89PNG\r\n\x1a\n\0\0--KovraBoundary-\r\n--\r\nend");
const QByteArray kPlan = QByteArrayLiteral("Beds: north, south\n");

// The ampersand, the angle brackets and the line break all look different in HTML. A text that was
// not converted, or was converted twice, therefore cannot pass for the right one.
const QString kPlanDescription = QStringLiteral("Dig & <sow>\nwater");
const QString kComment = QStringLiteral("Looks good & <fine>\nsecond line");

// What a destination holds after the move, read through its backend interface.
struct Expected
{
    // Both texts depend on the format the destination keeps: the source text as it is for
    // Markdown, the escaped form with <br> for HTML.
    QString planDescription;
    QString comment;
    // Sorted; a new local store starts with an inbox of its own.
    QStringList projectTitles = {"Archive", "Garden", "Home", "Inbox", "Old notes"};
};

// Of several projects with one title only the last stays in the map, as with the two inboxes of a
// second local store. Look up only titles that are unique, and count projects in the list, not
// here.
QMap<QString, Project> projectsByTitle(const QList<Project>& projects)
{
    QMap<QString, Project> result;
    for (const Project& project : projects)
        result.insert(project.title, project);
    return result;
}

// Sorted, so that a comparison does not depend on the order in which a destination returns its
// labels.
QStringList titlesOf(const QList<VikunjaLabel>& labels)
{
    QStringList titles;
    for (const VikunjaLabel& label : labels)
        titles.append(label.title);
    titles.sort();
    return titles;
}

// "blocking: Buy seeds" per related task, sorted.
QStringList relatedOf(const VikunjaTask& task)
{
    // The relation kind is the key of the map and the related tasks are its value, so one task can
    // give several lines per kind. Sorting the finished lines makes the result independent of both
    // orders.
    QStringList result;
    for (auto it = task.relatedTasks.cbegin(); it != task.relatedTasks.cend(); ++it) {
        for (const VikunjaTask& other : it.value())
            result.append(it.key() + QStringLiteral(": ") + other.title);
    }
    result.sort();
    return result;
}

} // namespace

// Each test starts from a new source workspace that init builds in a temporary folder, runs a
// migration made by migrationTo, and ends in verifyDestination. Titles tie the two sides together:
// m_localTask leads from a title to the local id, and the journal leads from there to the id at
// the destination.
class TestMigrationEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void intoSecondLocalStore();
    void throughServerClient_data();
    void throughServerClient();
    void resumesAfterTransportFailure_data();
    void resumesAfterTransportFailure();

private:
    // Fills the source workspace: nested and archived projects, labels, tasks with labels, relations in both
    // directions, attachments (one the cover of its task) and comments.
    void buildSource();
    WorkspaceMigration migrationTo(TaskDescriptionFormat format);
    // Reads the destination back and compares it with the source; `journal` maps the local ids.
    void verifyDestination(TaskBackend& destination, const Expected& expected);
    void verifyServerHoldsEachRecordOnce(const StatefulVikunja& vikunja);

    // Holds the source store, the journal and, for the local move, the destination store. It is
    // declared before m_source so that it is also destroyed after it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LocalStore> m_source;
    QMap<QString, qint64> m_localTask; // title to local id
};

// Qt Test calls this before each test function and again before each data row, so no row sees the
// records or the journal of an earlier one.
void TestMigrationEndToEnd::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_source = std::make_unique<LocalStore>(m_dir->filePath(QStringLiteral("source")));
    await(m_source->open());
    buildSource();
}

void TestMigrationEndToEnd::cleanup()
{
    // The store has to go before the folder, because QTemporaryDir deletes its directory when it
    // is destroyed and would otherwise pull the files away from an open store.
    m_source.reset();
    m_localTask.clear();
    m_dir.reset();
}

// The steps depend on each other: parents come before children because a child needs the parent's
// id, tasks come before whatever hangs on them, and archiving comes last. Adding a record here
// also changes the 21 steps, the server counts and the titles expected further down.
void TestMigrationEndToEnd::buildSource()
{
    LocalStore& store = *m_source;
    ProjectDraft homeDraft = draft(QStringLiteral("Home"));
    homeDraft.identifier = QStringLiteral("HOME");
    homeDraft.hexColor = QStringLiteral("1973ff");
    const Project home = await(store.createProject(homeDraft));
    ProjectDraft gardenDraft = draft(QStringLiteral("Garden"), home.id);
    gardenDraft.description = QStringLiteral("Beds & borders");
    gardenDraft.isFavorite = true;
    const Project garden = await(store.createProject(gardenDraft));
    const Project archive = await(store.createProject(draft(QStringLiteral("Archive"))));
    const Project oldNotes = await(store.createProject(draft(QStringLiteral("Old notes"), archive.id)));

    const VikunjaLabel urgent =
        await(store.createLabel(LabelDraft{QStringLiteral("Urgent"), QStringLiteral("e8e8e8")}));
    const VikunjaLabel later = await(store.createLabel(LabelDraft{QStringLiteral("Later"), QStringLiteral("ff0000")}));

    const Instant due = Instant::fromSecs(1'800'000'000);
    VikunjaTask plan = await(store.createTask(QStringLiteral("Plan beds"), kPlanDescription, due, garden.id));
    VikunjaTask seeds = await(store.createTask(QStringLiteral("Buy seeds"), QString(), std::nullopt, garden.id));
    const VikunjaTask water =
        await(store.createTask(QStringLiteral("Water plants"), QStringLiteral("Daily"), std::nullopt, home.id));
    const VikunjaTask tax = await(store.createTask(QStringLiteral("Tax 2019"), QString(), std::nullopt, oldNotes.id));
    // Only the ids are kept, since the task copies made so far lack the labels, relations and
    // files added below.
    for (const VikunjaTask& task : {plan, seeds, water, tax})
        m_localTask.insert(task.title, task.id);

    await(store.replaceTaskLabels(plan.id, {urgent, later}));
    await(store.replaceTaskLabels(seeds.id, {later}));
    // The direction matters: "Plan beds" is the blocking side, so "Buy seeds" has to show the
    // inverse, "blocked: Plan beds". The second relation is added from "Water plants", so its
    // effect on "Plan beds" is visible only as an inverse.
    await(store.addTaskRelation(plan.id, seeds.id, TaskRelationKind::blocking));
    await(store.addTaskRelation(water.id, plan.id, TaskRelationKind::related));

    const TaskAttachmentUploadResult planFile = await(store.uploadTaskAttachments(
        plan.id, {TaskUploadFile{QStringLiteral("plan.txt"), QStringLiteral("text/plain"), kPlan}}));
    // The quotation marks in the file name test the quoting of names in an upload, where a bare
    // quote would end the name early. The name has to come back with both marks.
    await(store.uploadTaskAttachments(
        water.id, {TaskUploadFile{QStringLiteral("photo \"final\".png"), QStringLiteral("image/png"), kPhoto}}));

    // Fields that only the update carries, and a cover image that names a local attachment.
    plan = await(store.readTask(plan.id));
    plan.priority = 3;
    plan.percentDone = 0.5;
    plan.hexColor = QStringLiteral("00ff00");
    plan.isFavorite = true;
    plan.startDate = Instant::fromSecs(1'799'000'000);
    // This id is valid only in the source. It is set so that verifyDestination can show that the
    // move leaves it out and the destination reports 0.
    plan.coverImageAttachmentID = planFile.success.value(0).id;
    await(store.updateTask(plan, false));
    // Read again because the copy from createTask is older than the label and the relation, and
    // the update should start from the current state.
    seeds = await(store.readTask(seeds.id));
    seeds.done = true;
    await(store.updateTask(seeds, false));

    // Comments are written through the same interface that verifyDestination later uses to read
    // them back.
    CommentingBackend& comments = store;
    await(comments.createComment(plan.id, kComment));
    // "Tax 2019" lies in the project archived below, so the move also has to bring a comment over
    // from an archived project.
    await(comments.createComment(tax.id, QStringLiteral("Filed")));

    // Children first: a project under an archived one cannot be changed any more.
    ProjectDraft archivedChild = draft(QStringLiteral("Old notes"), archive.id);
    // Title and parent are the ones the project was created with, so this draft differs from the
    // first one only in the flag.
    archivedChild.isArchived = true;
    await(store.updateProject(oldNotes.id, archivedChild));
    ProjectDraft archivedParent = draft(QStringLiteral("Archive"));
    archivedParent.isArchived = true;
    await(store.updateProject(archive.id, archivedParent));
}

// The snapshot is taken at the time of the call, so changes made to the source afterwards are not
// part of the move. The result refers to m_source and must not be run after cleanup.
WorkspaceMigration TestMigrationEndToEnd::migrationTo(TaskDescriptionFormat format)
{
    WorkspaceMigration migration;
    migration.snapshot = await(m_source->exportSnapshot());
    // verifyDestination loads the journal from this same path, so change both together.
    migration.journalURL = m_dir->filePath(QStringLiteral("source/migration.json"));
    migration.destination = kDestination;
    migration.targetFormat = format;
    LocalStore* source = m_source.get();
    // Attachment bytes are fetched through this callback by their local id when the migration asks
    // for them. The lambda holds a plain pointer, so the store has to outlive every run of the
    // migration.
    migration.attachmentData = [source](qint64 id, CancellationToken token) {
        return source->attachmentData(id, std::move(token));
    };
    return migration;
}

// A failed check here returns only from this method, not from the calling test, but Qt Test still
// counts the test as failed. Projects are read first because the later checks need their ids at
// the destination.
void TestMigrationEndToEnd::verifyDestination(TaskBackend& destination, const Expected& expected)
{
    const MigrationJournal journal =
        MigrationJournal::load(m_dir->filePath(QStringLiteral("source/migration.json")), kDestination);
    // An unusable or missing journal would load as a fresh one with empty maps. This check stops
    // such a case before the lookups below turn every task id into 0.
    QVERIFY(journal.isFinished);

    const QList<Project> projectList = await(destination.listProjects());
    QStringList projectTitles;
    for (const Project& project : projectList)
        projectTitles.append(project.title);
    // The sorted list is compared rather than the map built below, because the map would hide a
    // project that was created twice.
    projectTitles.sort();
    QCOMPARE(projectTitles, expected.projectTitles);
    const QMap<QString, Project> projects = projectsByTitle(projectList);
    QCOMPARE(projects["Home"].parentProjectID, 0);
    QCOMPARE(projects["Garden"].parentProjectID, projects["Home"].id);
    QCOMPARE(projects["Old notes"].parentProjectID, projects["Archive"].id);
    QCOMPARE(projects["Home"].identifier, QStringLiteral("HOME"));
    QCOMPARE(projects["Home"].hexColor, QStringLiteral("1973ff"));
    QCOMPARE(projects["Garden"].description, QStringLiteral("Beds & borders"));
    QVERIFY(projects["Garden"].isFavorite);
    QVERIFY(projects["Archive"].isArchived);
    QVERIFY(projects["Old notes"].isArchived);
    QVERIFY(!projects["Home"].isArchived);
    QVERIFY(!projects["Garden"].isArchived);

    const QList<VikunjaLabel> labels = await(destination.listLabels());
    QCOMPARE(titlesOf(labels), (QStringList{"Later", "Urgent"}));

    // Goes from the title to the local id, from there to its decimal key and on to the id at the
    // destination. A task with the local id 7, for example, is found under "7" in taskIDs. A gap
    // in either map gives 0 or a lookup under "0", so the read or the checks after it fail.
    auto read = [&](const QString& title) {
        return await(destination.readTask(journal.taskIDs.value(MigrationJournal::key(m_localTask.value(title)))));
    };
    const VikunjaTask plan = read(QStringLiteral("Plan beds"));
    const VikunjaTask seeds = read(QStringLiteral("Buy seeds"));
    const VikunjaTask water = read(QStringLiteral("Water plants"));
    const VikunjaTask tax = read(QStringLiteral("Tax 2019"));

    QCOMPARE(plan.title, QStringLiteral("Plan beds"));
    // Compared with the ids the destination gave its own projects, since the local project ids
    // mean nothing there.
    QCOMPARE(plan.projectID, projects["Garden"].id);
    QCOMPARE(water.projectID, projects["Home"].id);
    QCOMPARE(tax.projectID, projects["Old notes"].id);
    QCOMPARE(plan.description, expected.planDescription);
    QCOMPARE(plan.dueDate, std::optional<Instant>(Instant::fromSecs(1'800'000'000)));
    QCOMPARE(plan.startDate, std::optional<Instant>(Instant::fromSecs(1'799'000'000)));
    QCOMPARE(plan.priority, 3);
    QCOMPARE(plan.percentDone, 0.5);
    QCOMPARE(plan.hexColor, QStringLiteral("00ff00"));
    QVERIFY(plan.isFavorite);
    // The local cover image id names no attachment of the destination (or another one).
    QCOMPARE(plan.coverImageAttachmentID, 0);
    QVERIFY(seeds.done);
    QVERIFY(!plan.done);

    QCOMPARE(titlesOf(plan.labels), (QStringList{"Later", "Urgent"}));
    QCOMPARE(titlesOf(seeds.labels), QStringList{"Later"});
    QVERIFY(water.labels.isEmpty());

    // Each link is checked from both ends. "Plan beds" has one relation that was added to it and
    // one that it has only as the inverse of the link from "Water plants".
    QCOMPARE(relatedOf(plan), (QStringList{"blocking: Buy seeds", "related: Water plants"}));
    QCOMPARE(relatedOf(seeds), QStringList{"blocked: Plan beds"});
    QCOMPARE(relatedOf(water), QStringList{"related: Plan beds"});

    // The destination arrives as a plain TaskBackend, and downloads belong to a separate
    // interface. The cast gives null if the object does not implement it, so the check has to come
    // before the first use.
    auto* downloading = dynamic_cast<AttachmentDownloading*>(&destination);
    QVERIFY(downloading);
    QCOMPARE(plan.attachments.size(), 1);
    QCOMPARE(plan.attachments.at(0).file.name, QStringLiteral("plan.txt"));
    QCOMPARE(await(downloading->downloadTaskAttachment(plan.id, plan.attachments.at(0).id)), kPlan);
    QCOMPARE(water.attachments.size(), 1);
    QCOMPARE(water.attachments.at(0).file.name, QStringLiteral("photo \"final\".png"));
    QCOMPARE(water.attachments.at(0).file.mimeType, QStringLiteral("image/png"));
    // Compares every byte, including the NULs and the line that looks like a boundary. A transfer
    // that stopped at either would return a shorter file.
    QCOMPARE(await(downloading->downloadTaskAttachment(water.id, water.attachments.at(0).id)), kPhoto);

    auto* commenting = dynamic_cast<CommentingBackend*>(&destination);
    QVERIFY(commenting);
    const QList<TaskComment> planComments = await(commenting->listComments(plan.id));
    QCOMPARE(planComments.size(), 1);
    QCOMPARE(planComments.at(0).comment, expected.comment);
    // value(0) gives an empty comment for an empty list, so a lost comment fails the comparison
    // instead of reading past the end.
    QCOMPARE(await(commenting->listComments(tax.id)).value(0).comment, QStringLiteral("Filed"));
    // A task without comments has to stay without them, which shows that none was attached to the
    // wrong task.
    QVERIFY(await(commenting->listComments(seeds.id)).isEmpty());
}

// Looks into the server's own records instead of asking the client, so a record that was sent
// twice shows up in the count even if a listing would not reveal it.
void TestMigrationEndToEnd::verifyServerHoldsEachRecordOnce(const StatefulVikunja& vikunja)
{
    QCOMPARE(vikunja.projects.size(), 5); // with the local inbox
    QCOMPARE(vikunja.labels.size(), 2);
    QCOMPARE(vikunja.tasks.size(), 4);
    QCOMPARE(vikunja.relations.size(), 4); // two links, each with the inverse the server adds
    QCOMPARE(vikunja.attachments.size(), 2);
    QCOMPARE(vikunja.comments.size(), 2);
}

// Into a second local store

void TestMigrationEndToEnd::intoSecondLocalStore()
{
    // A local variable, so the destination store is gone before cleanup deletes the folder it lies
    // in.
    LocalStore destination(m_dir->filePath(QStringLiteral("destination")));
    await(destination.open());

    const Attempt attempt = runToEnd(migrationTo(destination.descriptionFormat()), destination);
    QVERIFY2(attempt.succeeded(), qPrintable(messageOf(attempt.outcome->error)));
    // Joining the notes makes a failure print their text, where a check for an empty list would
    // only say that there were some.
    QCOMPARE(attempt.notes().join(u'\n'), QString());
    // 5 projects (the inbox too), 2 labels, 4 tasks, 2 with labels, 2 relation pairs, 2 attachments, 2 comments,
    // 2 archived projects.
    QCOMPARE(attempt.reports->last(), QStringLiteral("finishing 21/21"));
    // The inbox of the source arrives as a project of its own next to the one the new store
    // already has, so the title is expected twice. The texts stay as they are because they are not
    // converted here.
    verifyDestination(
        destination,
        Expected{kPlanDescription, kComment, {"Archive", "Garden", "Home", "Inbox", "Inbox", "Old notes"}});
}

// Through the server client

void TestMigrationEndToEnd::throughServerClient_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("planDescription");
    QTest::addColumn<QString>("comment");

    // Version 1 keeps HTML: the description is converted by the move, the comment by the client.
    QTest::newRow("API version 1") << 1 << QStringLiteral("Dig &amp; &lt;sow&gt;<br>water")
                                   << QStringLiteral("Looks good &amp; &lt;fine&gt;<br>second line");
    QTest::newRow("API version 2") << 2 << kPlanDescription << kComment;
}

void TestMigrationEndToEnd::throughServerClient()
{
    QFETCH(int, version);
    QFETCH(QString, planDescription);
    QFETCH(QString, comment);

    // The client talks to the server, and the stateful Vikunja answers through it. Declared in
    // this order, they are destroyed in reverse, so the server outlives both of its users.
    VikunjaTestServer server;
    StatefulVikunja vikunja(server, version);
    APIClient client(server.baseUrl());
    client.setToken(QStringLiteral("api-token"), AuthMethod::apiToken);
    // Discovery has to come before the format is asked for, since the format follows from the API
    // version: HTML for 1, Markdown for 2. The migration gets its target format from the same
    // call.
    await(client.discover());
    QCOMPARE(client.descriptionFormat(), version == 1 ? TaskDescriptionFormat::html : TaskDescriptionFormat::markdown);

    const Attempt attempt = runToEnd(migrationTo(client.descriptionFormat()), client);
    QVERIFY2(attempt.succeeded(), qPrintable(messageOf(attempt.outcome->error)));
    // An upload the server took is no note, whichever generation answered it.
    QCOMPARE(attempt.notes().join(u'\n'), QString());
    QCOMPARE(attempt.reports->last(), QStringLiteral("finishing 21/21"));

    verifyServerHoldsEachRecordOnce(vikunja);
    // The server kept no local ids it could mistake for its own.
    QCOMPARE(vikunja.taskTitled(QStringLiteral("Plan beds"))->task.coverImageAttachmentID, 0);
    QCOMPARE(vikunja.taskTitled(QStringLiteral("Plan beds"))->task.bucketID, 0);
    verifyDestination(client, Expected{planDescription, comment});
}

void TestMigrationEndToEnd::resumesAfterTransportFailure_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");

    // Six kinds of request for two API versions give twelve rows, each of which breaks the move at
    // a different step.
    for (const int version : {1, 2}) {
        // The generations use different verbs: version 1 creates with PUT and changes with POST,
        // version 2 creates with POST and changes with PATCH. POST alone therefore does not tell
        // creating from changing.
        const QString create = version == 2 ? QStringLiteral("POST") : QStringLiteral("PUT");
        const QString change = version == 2 ? QStringLiteral("PATCH") : QStringLiteral("POST");
        const QByteArray v = "v" + QByteArray::number(version);
        QTest::addRow("%s, creating a task", v.constData())
            << version << create << QStringLiteral("^projects/\\d+/tasks$");
        // The anchors keep the pattern to the task itself: "tasks/7" matches, "tasks/7/relations"
        // does not.
        QTest::addRow("%s, updating a task", v.constData()) << version << change << QStringLiteral("^tasks/\\d+$");
        QTest::addRow("%s, linking tasks", v.constData())
            << version << create << QStringLiteral("^tasks/\\d+/relations$");
        QTest::addRow("%s, uploading a file", v.constData())
            << version << create << QStringLiteral("^tasks/\\d+/attachments$");
        QTest::addRow("%s, posting a comment", v.constData())
            << version << create << QStringLiteral("^tasks/\\d+/comments$");
        QTest::addRow("%s, archiving", v.constData()) << version << change << QStringLiteral("^projects/\\d+$");
    }
}

void TestMigrationEndToEnd::resumesAfterTransportFailure()
{
    QFETCH(int, version);
    QFETCH(QString, method);
    QFETCH(QString, path);

    VikunjaTestServer server;
    StatefulVikunja vikunja(server, version);
    APIClient client(server.baseUrl());
    client.setToken(QStringLiteral("api-token"), AuthMethod::apiToken);
    // The unanswered request times out in a fraction of a second; every other one keeps its own time.
    ServerTesting::setTimeoutScale(client, 0.01, method, QRegularExpression(path));
    await(client.discover());
    // Built once and used for both runs, so the second works from the same snapshot and finds the
    // journal the first one left at the same path.
    const WorkspaceMigration migration = migrationTo(client.descriptionFormat());

    // Only one matching request goes unanswered, so the same request gets its answer in the second
    // run.
    vikunja.dropNext(method, QRegularExpression(path));
    const Attempt first = runToEnd(migration, client);
    QVERIFY(first.finished());
    // Shows that the first run really reached the chosen request. A pattern that matches nothing
    // would leave the drop waiting and test no failure at all.
    QVERIFY(!vikunja.hasPendingDrop());
    const auto transport = first.outcome->errorAs<TransportError>();
    QVERIFY2(transport, qPrintable(messageOf(first.outcome->error)));
    QCOMPARE(transport->condition(), TransportError::Condition::timedOut);

    // Has to pick up from the journal: what the first run recorded as done is skipped, and the
    // rest is sent now.
    const Attempt second = runToEnd(migration, client);
    QVERIFY2(second.succeeded(), qPrintable(messageOf(second.outcome->error)));
    // A record sent twice would be refused (a relation) or show up twice.
    QCOMPARE(second.notes().join(u'\n'), QString());
    verifyServerHoldsEachRecordOnce(vikunja);
    verifyDestination(
        client, Expected{version == 1 ? QStringLiteral("Dig &amp; &lt;sow&gt;<br>water") : kPlanDescription,
                         version == 1 ? QStringLiteral("Looks good &amp; &lt;fine&gt;<br>second line") : kComment});
}

// Runs with an event loop but without a GUI. The moc file is included below because the class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMigrationEndToEnd)
#include "tst_migrationendtoend.moc"
