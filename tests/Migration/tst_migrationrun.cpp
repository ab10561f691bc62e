/*
 * Drives complete migration runs of a local workspace against a scripted fake server and checks
 * the requests sent, the progress reports, the notes and the journal left on disk. A typical test
 * builds a snapshot, lets migrationOf aim it at a journal file in the test's temporary folder,
 * runs it with runToEnd or start, and reads the journal back with journalOnDisk. That journal
 * links one attempt to the next: tests of resuming either run twice in the same folder or save a
 * prepared journal first. Failures come from scripted answers, from call hooks that make disk
 * writes fail, and from cancellation sources. A few tests at the top need no run and pin the error
 * classification, the destination key and fixed texts.
 */
#include "Backend/APIError.h"
#include "Backend/SessionFailures.h"
#include "Backend/TransportError.h"
#include "Core/FileSystemError.h"
#include "LocalWorkspace/LocalStoreError.h"
#include "Migration/WorkspaceMigration.h"
#include "Offline/OfflineStore.h"

#include "FakeBackend.h"
#include "FileSizeLimit.h"
#include "LeftoverFiles.h"
#include "LocalStoreTesting.h"
#include "MigrationTesting.h"
#include "TaskOutcome.h"

#include <QtTest>

#include <memory>
#include <stdexcept>

// QtTest stores data columns as metatypes, so the types that addColumn and QFETCH name below must
// be declared to the metatype system. The declarations belong at global scope, ahead of their
// first use in a data function.
Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(FakeBehaviour)
Q_DECLARE_METATYPE(MigrationProgress::Stage)

namespace {

using namespace MigrationTesting;
using Stage = MigrationProgress::Stage;

// The key that journals in these tests are bound to, unless a test builds a foreign one. It is
// computed during static initialisation, so the key function has to work before main has created
// an application object.
const QString kDestination =
    OfflineStore::key(QUrl(QStringLiteral("https://tasks.example.com")), QStringLiteral("alice"));

// Parent 0 stands for the top level, and an empty identifier means a refused creation gets no
// second try without it. Tests that count creations rely on that default.
Project project(qint64 id, const QString& title, qint64 parent = 0, bool archived = false,
                const QString& identifier = {})
{
    Project p;
    p.id = id;
    p.title = title;
    p.parentProjectID = parent;
    p.isArchived = archived;
    p.identifier = identifier;
    // Derived from the id so that the small ids used here get distinct, rising positions: id 1
    // gives 65536, id 3 gives 196608.
    p.position = double(id) * 65536;
    p.maxPermission = 1;
    return p;
}

// The label ids are the snapshot's own, not server ids: storedTask(1, 1, {1}) is task 1 in project
// 1, carrying the snapshot's label 1.
StoredTask storedTask(qint64 id, qint64 projectID, QList<qint64> labelIDs = {})
{
    StoredTask stored;
    stored.task.id = id;
    stored.task.title = QStringLiteral("Task %1").arg(id);
    stored.task.projectID = projectID;
    stored.labelIDs = std::move(labelIDs);
    return stored;
}

// Stands in for reading an attachment from disk. Snapshots with an attachment need such a source
// once the run reaches the uploads, since migrationOf sets none.
QCoro::Task<QByteArray> someBytes(qint64, CancellationToken)
{
    co_return QByteArray("bytes");
}

// Cancels the run while its bytes are read.
QCoro::Task<QByteArray> bytesCancelling(CancellationSource* source)
{
    // The cancel comes first and the bytes are still delivered, so the read itself succeeds. What
    // stops the upload can then only be the run's own look at its token after the await.
    source->cancel();
    co_return QByteArray("bytes");
}

// A backend whose task creation completes just as the run is cancelled.
class CancelledOnCreation : public FakeBackend
{
public:
    explicit CancelledOnCreation(CancellationSource& source)
        : m_source(source)
    {}

    // Lets the base class do the whole creation first, so the call is recorded and the task has
    // its id, and cancels only afterwards. The run thus receives a valid result together with a
    // token that is already cancelled.
    QCoro::Task<VikunjaTask> createTask(QString title, QString description, std::optional<Instant> dueDate,
                                        qint64 projectID, CancellationToken token = {}) override
    {
        VikunjaTask created = co_await FakeBackend::createTask(title, description, dueDate, projectID, token);
        // Must stay after the await above: cancelling earlier would hand an already cancelled
        // token to the creation, and the test is about a creation that succeeds.
        m_source.cancel();
        co_return created;
    }

private:
    // Held by reference, so the source has to be declared before the backend and outlive it, as
    // the test using this class does.
    CancellationSource& m_source;
};

// Builds one direction only. A pair as the workspace stores it takes two calls, such as 1 blocking
// 2 and 2 blocked by 1.
StoredRelation relation(qint64 task, qint64 other, TaskRelationKind kind)
{
    StoredRelation r;
    r.taskID = task;
    r.otherTaskID = other;
    r.kind = kind;
    return r;
}

// Keeps the order of the calls, which is what the ordering tests compare. The title comes from the
// project draft, else from the label draft, and a call with neither gives its text.
QStringList titlesOf(const QList<FakeCall>& calls)
{
    QStringList titles;
    for (const FakeCall& call : calls)
        titles.append(call.projectDraft ? call.projectDraft->title
                      : call.labelDraft ? call.labelDraft->title
                                        : call.text);
    return titles;
}

} // namespace

class TestMigrationRun : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every test function and before every row of a data-driven one, so
    // rows do not see each other's journal either.
    void init();

    void failureClassification_data();
    void failureClassification();
    void destinationKey();
    void refusalText();
    void stageTitles_data();
    void stageTitles();

    void emptyWorkspaceOnlyFinishes();
    void leftoversOfKilledJournalSavesGo();
    void totalCountsEveryStageAtStart();
    void backendWithoutCommentsCountsThemAtOnce();

    void projectsGoParentsFirst();
    void projectDraftIsSentAsStored();
    void projectWithIDZeroIsNoParent();
    void identifierFallback_data();
    void identifierFallback();
    void refusedProjectLeavesChildrenAtTopLevel();
    void archivingGoesChildrenFirst();
    void refusedArchivingIsNotTriedAgain();

    void labelsAreCreatedAsStored();
    void refusedLabelIsNotedAndRetriedLater();
    void endingFailureStopsAfterItsReport_data();
    void endingFailureStopsAfterItsReport();

    void noteAboutTasksLeftOnServer();
    void resumedRunCreatesNothingTwice();
    void foreignJournalIsReplacedAtFirstSave();
    void unreadableJournalStopsTheRun();

    void cancelledBeforeStartDoesNothing();
    void cancellingAbortsTheCallInFlight();

    void failedSaveAfterCreationEndsTheRun();
    void failedSaveAfterRefusalEndsTheRun();
    void failedFinishingSaveFailsTheRun();
    void failedSaveEndsTheRunInEveryStage_data();
    void failedSaveEndsTheRunInEveryStage();

    void backendDroppedDuringAnUploadOutlivesTheRun();
    void cancellationIsCheckedAgainAfterEveryAwait();
    void anotherProcessKeepsTheRunOut();

private:
    // Takes the snapshot by value, so a test can run the same snapshot several times and get an
    // equal migration for each attempt.
    WorkspaceMigration migrationOf(WorkspaceSnapshot snapshot) const;
    // One item for every stage: an archived project, a label, two tasks (the first labelled), a relation between
    // them, an attachment and a comment of the first.
    static WorkspaceSnapshot everyStage();
    // Reads the file anew on each call. Tests that compare states before and after an attempt
    // therefore keep the returned copy.
    MigrationJournal journalOnDisk() const;

    // Owned through a pointer so that init can replace it. Destroying the old folder object
    // removes the folder and what is in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Evaluated on each call because the folder changes with every test. The file name also
    // matters to the test of leftovers, whose temporary file must begin with it.
    QString journalPath() const { return m_dir->filePath(QStringLiteral("migration.json")); }
};

void TestMigrationRun::init()
{
    // The new folder exists before the old one is removed, so the two paths differ, and a test
    // starts without a journal unless it writes one.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Also serves to prepare journals: migrationOf({}).save(journal) uses nothing but the path and
// destination set here. The source of attachment bytes stays unset, so tests that reach the
// uploads must fill it in themselves.
WorkspaceMigration TestMigrationRun::migrationOf(WorkspaceSnapshot snapshot) const
{
    WorkspaceMigration migration;
    migration.snapshot = std::move(snapshot);
    migration.journalURL = journalPath();
    migration.destination = kDestination;
    migration.targetFormat = TaskDescriptionFormat::markdown;
    return migration;
}

MigrationJournal TestMigrationRun::journalOnDisk() const
{
    // A fresh journal of another destination tells "no usable file" apart from an empty journal.
    return MigrationJournal::load(journalPath(), kDestination);
}

// Classification, key, note text

void TestMigrationRun::failureClassification_data()
{
    // At most one of the three flags is true in a row. The classes exclude each other, and the row
    // for HTTP 401 belongs to none of them: it is neither a lost connection nor the refusal of a
    // single item, yet it ends a run, as endingFailureStopsAfterItsReport shows.
    QTest::addColumn<std::exception_ptr>("error");
    QTest::addColumn<bool>("transport");
    QTest::addColumn<bool>("cancellation");
    QTest::addColumn<bool>("perItem");

    using C = TransportError::Condition;
    // The server's own error code is optional, since a gateway answering in place of the server
    // has none to give.
    auto http = [](qint64 status, std::optional<qint64> code = std::nullopt) {
        return std::make_exception_ptr(APIError::http(status, code, QStringLiteral("Bad gateway")));
    };
    auto transport = [](C condition) { return std::make_exception_ptr(TransportError(condition)); };

    QTest::newRow("timed out") << transport(C::timedOut) << true << false << false;
    QTest::newRow("cannot connect") << transport(C::cannotConnectToHost) << true << false << false;
    QTest::newRow("host not found") << transport(C::cannotFindHost) << true << false << false;
    QTest::newRow("DNS") << transport(C::dnsLookupFailed) << true << false << false;
    QTest::newRow("connection lost") << transport(C::networkConnectionLost) << true << false << false;
    QTest::newRow("no network") << transport(C::notConnectedToInternet) << true << false << false;
    QTest::newRow("resource unavailable") << transport(C::resourceUnavailable) << true << false << false;
    QTest::newRow("TLS handshake") << transport(C::secureConnectionFailed) << true << false << false;
    // The certificate conditions are split: one that is not valid yet counts as a transport
    // failure, while the untrusted and expired ones below count against the item.
    QTest::newRow("certificate not yet valid") << transport(C::serverCertificateNotYetValid) << true << false << false;
    QTest::newRow("certificate untrusted") << transport(C::serverCertificateUntrusted) << false << false << true;
    QTest::newRow("certificate expired") << transport(C::serverCertificateExpired) << false << false << true;
    QTest::newRow("unsupported URL") << transport(C::unsupportedURL) << false << false << true;
    QTest::newRow("other transport") << transport(C::other) << false << false << true;
    QTest::newRow("cancelled") << std::make_exception_ptr(CancellationError()) << false << true << false;
    // Among the 5xx statuses tested, 502, 503 and 504 count as transport failures. The rows for
    // 500, 501 and 505 pin both edges of that range, so a check for "500 and above" would fail
    // here.
    QTest::newRow("HTTP 502") << http(502) << true << false << false;
    QTest::newRow("HTTP 503") << http(503) << true << false << false;
    // A server code in the answer must not turn a gateway status into a refusal of the item: the
    // status alone decides.
    QTest::newRow("HTTP 504 with server code") << http(504, 5001) << true << false << false;
    QTest::newRow("HTTP 500") << http(500) << false << false << true;
    QTest::newRow("HTTP 501") << http(501) << false << false << true;
    QTest::newRow("HTTP 505") << http(505) << false << false << true;
    // With all three flags false, a caller cannot take "not transport and not cancelled" to mean a
    // refusal that can be noted and skipped.
    QTest::newRow("HTTP 401") << http(401) << false << false << false;
    QTest::newRow("HTTP 404") << http(404) << false << false << true;
    QTest::newRow("HTTP 400") << http(400) << false << false << true;
    QTest::newRow("invalid response") << std::make_exception_ptr(APIError::invalidResponse()) << false << false << true;
    QTest::newRow("not signed in") << std::make_exception_ptr(APIError::notSignedIn()) << false << false << true;
    QTest::newRow("local store") << std::make_exception_ptr(LocalStoreError::archivedProject()) << false << false
                                 << true;
    QTest::newRow("decoding") << std::make_exception_ptr(
                                     DecodingError(DecodingError::Kind::DataCorrupted, QStringLiteral("bad")))
                              << false << false << true;
    QTest::newRow("file system") << std::make_exception_ptr(FileSystemError(FileSystemError::Operation::write,
                                                                            QStringLiteral("/x/m.json"),
                                                                            QStringLiteral("Is a directory")))
                                 << false << false << true;
    QTest::newRow("standard error") << std::make_exception_ptr(std::runtime_error("boom")) << false << false << true;
    // An int derives from no exception class, so code that rethrows the pointer and catches
    // std::exception alone would let it escape. Such a value has to end up as a per-item refusal
    // too.
    QTest::newRow("not an exception class") << std::make_exception_ptr(42) << false << false << true;
}

void TestMigrationRun::failureClassification()
{
    QFETCH(std::exception_ptr, error);
    QFETCH(bool, transport);
    QFETCH(bool, cancellation);
    QFETCH(bool, perItem);

    // The three questions are asked about the same error, so a row also proves that the other two
    // classes reject it.
    QCOMPARE(SessionFailures::isTransportFailure(error), transport);
    QCOMPARE(SessionFailures::isCancellation(error), cancellation);
    QCOMPARE(SessionFailures::isPerItemRefusal(error), perItem);
}

void TestMigrationRun::destinationKey()
{
    const QUrl url(QStringLiteral("https://tasks.example.com"));
    // The digest is written out because keys are stored in journals. If the derivation changed,
    // existing journals would count as another destination's and be ignored, and the next attempt
    // would create their contents on the server a second time.
    QCOMPARE(OfflineStore::key(url, QStringLiteral("alice")),
             QStringLiteral("d8ca79da475234dd5b7f61ad9199c166a8f70b33c0579416e3fe75740d90d314"));
    // Letter case does not matter, in the address or the user name (beyond ASCII too); a trailing slash does.
    QCOMPARE(OfflineStore::key(QUrl(QStringLiteral("HTTPS://Tasks.Example.COM")), QStringLiteral("ALICE")),
             OfflineStore::key(url, QStringLiteral("alice")));
    QCOMPARE(OfflineStore::key(url, QStringLiteral("ÄLICE")), OfflineStore::key(url, QStringLiteral("älice")));
    // Because the slash counts, the same server entered with and without it yields two
    // destinations, and a journal written for one is not used for the other.
    QCOMPARE(OfflineStore::key(QUrl(QStringLiteral("https://tasks.example.com/")), QStringLiteral("alice")),
             QStringLiteral("62fa5f4519e83ef365e6cab4306958a587bc56482d9fd0b0f21fe3a1eedaf4b1"));
}

void TestMigrationRun::refusalText()
{
    // Pins the order of preference for the text after the item's name: a given reason wins, then
    // the error's own message, and with neither the fixed words "unknown reason".
    const auto error = std::make_exception_ptr(APIError::http(400, std::nullopt, QStringLiteral("Invalid data.")));
    QCOMPARE(WorkspaceMigration::refusal(QStringLiteral("Errands"), error, std::nullopt),
             QStringLiteral("Errands: Invalid data."));
    QCOMPARE(WorkspaceMigration::refusal(QStringLiteral("Errands"), error, QStringLiteral("its project is gone")),
             QStringLiteral("Errands: its project is gone"));
    // A null exception pointer must be recognised before any attempt to rethrow it, since
    // rethrowing null is undefined behaviour.
    QCOMPARE(WorkspaceMigration::refusal(QStringLiteral("Errands"), nullptr, std::nullopt),
             QStringLiteral("Errands: unknown reason"));
}

void TestMigrationRun::stageTitles_data()
{
    // The texts are compared exactly, including the single ellipsis character at the end, so three
    // separate dots would fail.
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<QString>("title");

    QTest::newRow("projects") << Stage::projects << QStringLiteral("Creating projects…");
    QTest::newRow("labels") << Stage::labels << QStringLiteral("Creating labels…");
    QTest::newRow("tasks") << Stage::tasks << QStringLiteral("Uploading tasks…");
    QTest::newRow("relations") << Stage::relations << QStringLiteral("Linking related tasks…");
    QTest::newRow("attachments") << Stage::attachments << QStringLiteral("Uploading attachments…");
    QTest::newRow("comments") << Stage::comments << QStringLiteral("Copying comments…");
    QTest::newRow("archiving") << Stage::archiving << QStringLiteral("Archiving projects…");
    QTest::newRow("finishing") << Stage::finishing << QStringLiteral("Finishing…");
}

void TestMigrationRun::stageTitles()
{
    QFETCH(Stage, stage);
    QFETCH(QString, title);
    QCOMPARE(MigrationProgress::title(stage), title);
}

// The frame

void TestMigrationRun::emptyWorkspaceOnlyFinishes()
{
    FakeBackend backend;
    const Attempt attempt = runToEnd(migrationOf({}), backend);
    QVERIFY(attempt.outcome->value);
    QVERIFY(attempt.notes().isEmpty());
    QVERIFY(backend.calls().isEmpty());
    // The finishing step is reported even when there is nothing to count, so whoever shows the
    // progress has to cope with a total of 0 and must not divide by it.
    QCOMPARE(*attempt.reports, QStringList{QStringLiteral("finishing 0/0")});

    // Comparing the whole journal, not just the flag, also proves that an empty run leaves no
    // stray record behind.
    MigrationJournal expected = MigrationJournal::fresh(kDestination);
    expected.isFinished = true;
    QCOMPARE(journalOnDisk(), expected);
}

// A journal save killed in an earlier run leaves QSaveFile's temporary file; the run removes it once it holds the
// folder, and nothing that is not a journal's.
void TestMigrationRun::leftoversOfKilledJournalSavesGo()
{
    // Both files carry the same random-looking ending, so the part before it is the sole
    // difference. The clean-up must go by the journal's full name: a pattern covering any file
    // with such an ending would delete the other one as well.
    const QString leftover = m_dir->filePath(QStringLiteral("migration.json.OwGhdi"));
    const QString otherFile = m_dir->filePath(QStringLiteral("workspace.json.OwGhdi"));
    QVERIFY(LeftoverFiles::put(leftover));
    QVERIFY(LeftoverFiles::put(otherFile));
    FakeBackend backend;
    // The snapshot is empty on purpose: the clean-up belongs to the run itself and does not wait
    // for an item to be saved.
    QVERIFY(runToEnd(migrationOf({}), backend).outcome->value);
    QVERIFY(!QFile::exists(leftover));
    QVERIFY(QFile::exists(otherFile));
}

void TestMigrationRun::totalCountsEveryStageAtStart()
{
    // 3 projects (1 archived), 2 labels, 4 tasks (1 with labels), relations forming 2 pairs, 1 attachment and
    // 2 comments: 3 + 2 + 4 + 1 + 2 + 1 + 2 + 1 = 16.
    WorkspaceSnapshot snapshot;
    snapshot.projects = {project(1, QStringLiteral("Home")), project(2, QStringLiteral("Old"), 0, true),
                         project(3, QStringLiteral("Work"))};
    snapshot.labels = {VikunjaLabel{1, QStringLiteral("Urgent"), {}}, VikunjaLabel{2, QStringLiteral("Later"), {}}};
    snapshot.tasks = {storedTask(1, 1, {1}), storedTask(2, 1), storedTask(3, 3), storedTask(4, 3)};
    // Four stored rows make two pairs: blocking and blocked mirror each other, and so do the two
    // related rows. Counting rows instead of pairs would give a total of 18.
    snapshot.relations = {relation(1, 2, TaskRelationKind::blocking), relation(2, 1, TaskRelationKind::blocked),
                          relation(1, 2, TaskRelationKind::related), relation(2, 1, TaskRelationKind::related)};
    TaskAttachment attachment;
    attachment.id = 1;
    attachment.taskID = 1;
    snapshot.attachments = {attachment};
    snapshot.comments = {TaskComment{1, 1, QStringLiteral("a"), {}, {}, {}},
                         TaskComment{2, 2, QStringLiteral("b"), {}, {}, {}}};

    // A resumed attempt counts what it will skip: the total comes from the workspace alone.
    MigrationJournal journal = MigrationJournal::fresh(kDestination);
    // Project 1 counts as created under server id 501, so the run skips it, and still the first
    // report must read 1 of 16 and not 1 of 15.
    journal.projectIDs.insert(QStringLiteral("1"), 501);
    migrationOf({}).save(journal);

    FakeBackend backend;
    CancellationSource source;
    // The callback cancels at the first report, which belongs to the skipped project. Project 2
    // then ends with the cancellation but is still reported, because a report marks the end of an
    // item whether or not it succeeded. Hence two reports and no third.
    const Attempt attempt =
        runToEnd(migrationOf(snapshot), backend, source.token(), [&](const MigrationProgress&) { source.cancel(); });
    QCOMPARE(*attempt.reports, (QStringList{QStringLiteral("projects 1/16"), QStringLiteral("projects 2/16")}));
    QVERIFY(attempt.outcome->errorAs<CancellationError>());
}

void TestMigrationRun::backendWithoutCommentsCountsThemAtOnce()
{
    WorkspaceSnapshot snapshot;
    snapshot.projects = {project(1, QStringLiteral("Old"), 0, true)};
    snapshot.comments = {TaskComment{1, 1, QStringLiteral("a"), {}, {}, {}},
                         TaskComment{2, 1, QStringLiteral("b"), {}, {}, {}}};
    // This backend offers no comments. The total still includes them: 1 project, 2 comments and 1
    // archiving make 4.
    FakeTaskBackend backend;
    const Attempt attempt = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(attempt.outcome->value);
    // The count jumps from 1 to 4 without a report for the comments stage: both comments are added
    // at once, giving 3, and the archiving is the fourth item.
    QCOMPARE(*attempt.reports, (QStringList{QStringLiteral("projects 1/4"), QStringLiteral("archiving 4/4"),
                                            QStringLiteral("finishing 4/4")}));
    QVERIFY(attempt.notes().isEmpty());
    // Counted does not mean copied. Recording the comments as done would make a later attempt skip
    // them even against a backend that can take them.
    QVERIFY(journalOnDisk().commentsDone.isEmpty());
}

// Projects and archiving

void TestMigrationRun::projectsGoParentsFirst()
{
    // Stored child before parent, a missing parent, a cycle and a project naming itself.
    WorkspaceSnapshot snapshot;
    snapshot.projects = {project(3, QStringLiteral("C"), 2), project(1, QStringLiteral("A")),
                         project(2, QStringLiteral("B"), 1), project(4, QStringLiteral("D"), 99),
                         project(5, QStringLiteral("E"), 6), project(6, QStringLiteral("F"), 5),
                         project(7, QStringLiteral("G"), 7), project(8, QStringLiteral("H"), 4)};
    FakeBackend backend;
    const Attempt attempt = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(attempt.outcome->value);

    const QList<FakeCall> creations = backend.callsOf(QStringLiteral("createProject"));
    // The project stored first, C, waits for B, which waits for A, so the stored order C, A, B
    // becomes A, B, C. The missing parent of D, the loop between E and F and G's link to itself
    // must neither stall the ordering nor drop a project.
    QCOMPARE(titlesOf(creations), (QStringList{"A", "B", "C", "D", "E", "F", "G", "H"}));
    // Finds the id the fake server gave out for a title, which works because titles are unique in
    // this snapshot. An unknown title gives -1, so a missing creation shows up as a failed
    // comparison.
    auto serverIDOf = [&](const QString& title) {
        for (const FakeCall& call : creations) {
            if (call.projectDraft->title == title)
                return *call.resultID;
        }
        return qint64(-1);
    };
    // These are server ids: a child can only name its parent once the parent's creation has been
    // answered, which is why the order above matters.
    QList<qint64> parents;
    for (const FakeCall& call : creations)
        parents.append(call.projectDraft->parentProjectID);
    // D's parent does not exist; E is created before F, so F lands under E; G names itself; H goes under D.
    QCOMPARE(parents, (QList<qint64>{0, serverIDOf("A"), serverIDOf("B"), 0, 0, serverIDOf("E"), 0, serverIDOf("D")}));

    const MigrationJournal journal = journalOnDisk();
    // Projects whose parent link could not be kept are recorded like the others, so a later
    // attempt does not create them again.
    QCOMPARE(journal.projectIDs.size(), 8);
    QCOMPARE(journal.projectIDs.value(QStringLiteral("3")), serverIDOf("C"));
    QVERIFY(journal.isFinished);
    QCOMPARE(attempt.reports->first(), QStringLiteral("projects 1/8"));
    QCOMPARE(attempt.reports->at(7), QStringLiteral("projects 8/8"));
}

void TestMigrationRun::projectDraftIsSentAsStored()
{
    // The blanks around the title, the markup and the ampersand are there to be damaged by any
    // trimming, escaping or conversion. The migration asks for markdown descriptions, yet a
    // project's text has to arrive unchanged.
    Project stored = project(12, QStringLiteral("  Errands "), 0, true, QStringLiteral("err"));
    stored.description = QStringLiteral("Line <b>one</b>\nline two & more");
    stored.hexColor = QStringLiteral("#e8e8e8");
    stored.isFavorite = true;
    WorkspaceSnapshot snapshot;
    snapshot.projects = {stored};
    FakeBackend backend;
    const Attempt attempt = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(attempt.outcome->value);

    // Leaves isArchived and the parent at their defaults, which the first request must match. The
    // whole draft is compared, so an extra field set by the run would show.
    ProjectDraft expected;
    expected.title = stored.title;
    expected.description = stored.description;
    expected.identifier = stored.identifier;
    expected.hexColor = stored.hexColor;
    expected.isFavorite = true;
    // Created unarchived; archived with the same fields once everything else is there.
    QCOMPARE(backend.operations(), (QStringList{"createProject", "updateProject"}));
    QCOMPARE(*backend.calls().at(0).projectDraft, expected);
    expected.isArchived = true;
    QCOMPARE(*backend.calls().at(1).projectDraft, expected);
    // The update goes to the id the server returned for the creation, not to the local id 12.
    QCOMPARE(backend.calls().at(1).ids, QList<qint64>{*backend.calls().at(0).resultID});
    QCOMPARE(journalOnDisk().projectIDs.value(QStringLiteral("12")), *backend.calls().at(0).resultID);
    // This list holds local ids, while projectIDs maps the local id, written as a string, to the
    // server's. Mixing the two up would make a later attempt archive again or skip the wrong
    // project.
    QCOMPARE(journalOnDisk().archivedProjectsDone, QList<qint64>{12});
}

void TestMigrationRun::projectWithIDZeroIsNoParent()
{
    // A hand-edited workspace may hold a project with id 0: parent 0 still means the top level, so a later
    // top-level project does not land under it, whether created or archived.
    WorkspaceSnapshot snapshot;
    // Once Zero is created the journal has an entry for "0". A plain lookup of parent 0 would then
    // find it and put Top under Zero, so 0 has to be ruled out before the lookup.
    snapshot.projects = {project(0, QStringLiteral("Zero")), project(1, QStringLiteral("Top"), 0, true),
                         project(2, QStringLiteral("Child"), 1)};
    FakeBackend backend;
    const Attempt attempt = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(attempt.outcome->value);

    QCOMPARE(backend.operations(), (QStringList{"createProject", "createProject", "createProject", "updateProject"}));
    QList<qint64> parents;
    for (const FakeCall& call : backend.calls())
        parents.append(call.projectDraft->parentProjectID);
    const MigrationJournal journal = journalOnDisk();
    QVERIFY(journal.projectIDs.contains(QStringLiteral("0")));
    // Three creations and one archiving: Zero and Top at the top level, Child under the server's
    // id for Top, and Top again at the top level when it is archived.
    QCOMPARE(parents, (QList<qint64>{0, 0, journal.projectIDs.value(QStringLiteral("1")), 0}));
}

void TestMigrationRun::identifierFallback_data()
{
    QTest::addColumn<QString>("identifier");
    // One status for each expected request, in order: {400, 0} refuses the first creation and lets
    // the second succeed.
    QTest::addColumn<QList<qint64>>("statuses"); // the answers to the creations, 0 for success
    QTest::addColumn<int>("creations");
    QTest::addColumn<QStringList>("identifiersSent");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<bool>("created");

    // A refusal may be about the identifier alone, so the project is tried once more without it.
    // The first refusal leaves no note when the second try succeeds.
    QTest::newRow("refused identifier, second creation succeeds")
        << QStringLiteral("ERR") << QList<qint64>{400, 0} << 2 << QStringList{"ERR", ""} << QStringList{} << true;
    QTest::newRow("empty identifier is not tried twice") << QString() << QList<qint64>{400} << 1 << QStringList{""}
                                                         << QStringList{"Errands: Refused with status 400."} << false;
    // The two statuses differ so that the note tells which error was kept: 404 from the second
    // try, not 400 from the first.
    QTest::newRow("both refused: the second error is noted")
        << QStringLiteral("ERR") << QList<qint64>{400, 404} << 2 << QStringList{"ERR", ""}
        << QStringList{"Errands: Refused with status 404."} << false;
    // A 502 says nothing about the identifier. Trying again without it would cost the project its
    // identifier because of a passing fault, so the run ends after one request.
    QTest::newRow("gateway error is no refusal of the identifier")
        << QStringLiteral("ERR") << QList<qint64>{502} << 1 << QStringList{"ERR"} << QStringList{} << false;
}

void TestMigrationRun::identifierFallback()
{
    QFETCH(QString, identifier);
    QFETCH(QList<qint64>, statuses);
    QFETCH(int, creations);
    QFETCH(QStringList, identifiersSent);
    QFETCH(QStringList, notes);
    QFETCH(bool, created);

    WorkspaceSnapshot snapshot;
    snapshot.projects = {project(1, QStringLiteral("Errands"), 0, false, identifier)};
    FakeBackend backend;
    QList<FakeBehaviour> script;
    for (qint64 status : statuses)
        script.append(status == 0 ? FakeBehaviour::succeed() : FakeBehaviour::refuse(status));
    backend.script(QStringLiteral("createProject"), script);

    const Attempt attempt = runToEnd(migrationOf(snapshot), backend);
    const QList<FakeCall> calls = backend.callsOf(QStringLiteral("createProject"));
    QCOMPARE(calls.size(), creations);
    QStringList sent;
    for (const FakeCall& call : calls)
        sent.append(call.projectDraft->identifier);
    QCOMPARE(sent, identifiersSent);
    QCOMPARE(journalOnDisk().projectIDs.contains(QStringLiteral("1")), created);
    // The row with 502 ends the run with an error, so its result carries no notes to compare. The
    // other rows finish, and there the notes decide.
    if (statuses.first() == 502) {
        QVERIFY(attempt.outcome->errorAs<APIError>());
        // The failed project is still reported, and no finishing report follows.
        QCOMPARE(*attempt.reports, QStringList{QStringLiteral("projects 1/1")});
    } else {
        QCOMPARE(attempt.notes(), notes);
    }
}

void TestMigrationRun::refusedProjectLeavesChildrenAtTopLevel()
{
    WorkspaceSnapshot snapshot;
    snapshot.projects = {project(1, QStringLiteral("Parent"), 0, true), project(2, QStringLiteral("Child"), 1),
                         project(3, QStringLiteral("Other"))};
    FakeBackend backend;
    // The projects here have no identifier, so the refused one is not tried a second time and
    // there are exactly three creations.
    backend.refuseWhen(
        QStringLiteral("createProject"), [](const FakeCall& c) { return c.projectDraft->title == "Parent"; }, 400);

    const Attempt attempt = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(attempt.outcome->value);
    QCOMPARE(attempt.notes(), QStringList{QStringLiteral("Parent: Refused with status 400.")});
    // The child is created at the top level without a note; the refused project is not archived, but its
    // archiving step still counts.
    QCOMPARE(backend.operations(), (QStringList{"createProject", "createProject", "createProject"}));
    QCOMPARE(backend.calls().at(1).projectDraft->parentProjectID, qint64(0));
    // Three projects and one archiving give the total of 4. Without counting the skipped
    // archiving, the run would finish at 3 of 4.
    QCOMPARE(*attempt.reports,
             (QStringList{"projects 1/4", "projects 2/4", "projects 3/4", "archiving 4/4", "finishing 4/4"}));
    const MigrationJournal journal = journalOnDisk();
    QVERIFY(!journal.projectIDs.contains(QStringLiteral("1")));
    QVERIFY(journal.archivedProjectsDone.isEmpty());
}

void TestMigrationRun::archivingGoesChildrenFirst()
{
    WorkspaceSnapshot snapshot;
    // In dependency order these stand as Parent, Open, Child, Lost. Walking back gives Lost, Child
    // and Parent, with Open passed over because it is not archived.
    snapshot.projects = {project(1, QStringLiteral("Parent"), 0, true), project(2, QStringLiteral("Open")),
                         project(3, QStringLiteral("Child"), 1, true), project(4, QStringLiteral("Lost"), 77, true)};
    FakeBackend backend;
    const Attempt attempt = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(attempt.outcome->value);

    const QList<FakeCall> updates = backend.callsOf(QStringLiteral("updateProject"));
    // Walked from the end of the dependency order: the orphan, then the child, then its parent.
    QCOMPARE(titlesOf(updates), (QStringList{"Lost", "Child", "Parent"}));
    const MigrationJournal journal = journalOnDisk();
    QCOMPARE(updates.at(1).ids, QList<qint64>{journal.projectIDs.value(QStringLiteral("3"))});
    // The archiving request sends the project's other fields again. Its parent has to be the
    // server's id for Parent, since 0 would mean the top level.
    QCOMPARE(updates.at(1).projectDraft->parentProjectID, journal.projectIDs.value(QStringLiteral("1")));
    // Local ids in the order they were finished: Lost is 4, Child is 3 and Parent is 1.
    QCOMPARE(journal.archivedProjectsDone, (QList<qint64>{4, 3, 1}));
    // Projects that are not archived make no archiving report.
    QCOMPARE(attempt.reports->mid(4),
             (QStringList{"archiving 5/7", "archiving 6/7", "archiving 7/7", "finishing 7/7"}));
}

void TestMigrationRun::refusedArchivingIsNotTriedAgain()
{
    WorkspaceSnapshot snapshot;
    snapshot.projects = {project(1, QStringLiteral("Old"), 0, true, QStringLiteral("OLD"))};
    FakeBackend backend;
    // Created without its identifier by the fallback; the archiving sends it again and is refused.
    backend.script(QStringLiteral("createProject"), {FakeBehaviour::refuse(400)});
    // The refusal of the archiving is what gets noted. The earlier one, for the identifier, was
    // made good by the second creation and must not appear among the notes.
    backend.script(QStringLiteral("updateProject"), {FakeBehaviour::refuse(400)});

    const Attempt first = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(first.outcome->value);
    QCOMPARE(backend.callsOf(QStringLiteral("updateProject")).at(0).projectDraft->identifier, QStringLiteral("OLD"));
    QCOMPARE(first.notes(), QStringList{QStringLiteral("Old: Refused with status 400.")});
    // Recorded as done although it was refused. This differs from a refused label or project,
    // which leaves no record and is tried again by the next attempt.
    QCOMPARE(journalOnDisk().archivedProjectsDone, QList<qint64>{1});

    // Forgets the first attempt's requests, so an empty list afterwards proves that the second
    // attempt sent nothing.
    backend.clearCalls();
    const Attempt second = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(second.outcome->value);
    QVERIFY(backend.calls().isEmpty());
    QVERIFY(second.notes().isEmpty());
    // Skipped items are reported like processed ones, so the progress of a resumed run starts at 1
    // and reaches the same total.
    QCOMPARE(*second.reports, (QStringList{"projects 1/2", "archiving 2/2", "finishing 2/2"}));
}

// Labels

void TestMigrationRun::labelsAreCreatedAsStored()
{
    WorkspaceSnapshot snapshot;
    // The titles differ only in their blanks, and one id is negative. Neither may be normalised:
    // trimming would make the titles equal, and the sign has to survive in the journal's string
    // keys.
    snapshot.labels = {VikunjaLabel{7, QStringLiteral(" Urgent "), QStringLiteral("#FF0000")},
                       VikunjaLabel{-3, QStringLiteral("Urgent"), QString()}};
    FakeBackend backend;
    const Attempt attempt = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(attempt.outcome->value);

    const QList<FakeCall> calls = backend.callsOf(QStringLiteral("createLabel"));
    QCOMPARE(calls.size(), 2); // the same title twice is sent twice
    QCOMPARE(*calls.at(0).labelDraft, (LabelDraft{QStringLiteral(" Urgent "), QStringLiteral("#FF0000")}));
    QCOMPARE(*calls.at(1).labelDraft, (LabelDraft{QStringLiteral("Urgent"), QString()}));
    const MigrationJournal journal = journalOnDisk();
    // Records go by local id, not by title, so labels with similar titles keep separate server
    // ids.
    QCOMPARE(journal.labelIDs, (QMap<QString, qint64>{{QStringLiteral("7"), *calls.at(0).resultID},
                                                      {QStringLiteral("-3"), *calls.at(1).resultID}}));
    QCOMPARE(*attempt.reports, (QStringList{"labels 1/2", "labels 2/2", "finishing 2/2"}));
}

void TestMigrationRun::refusedLabelIsNotedAndRetriedLater()
{
    WorkspaceSnapshot snapshot;
    snapshot.labels = {VikunjaLabel{1, QStringLiteral("One"), {}}, VikunjaLabel{2, QStringLiteral("Two"), {}},
                       VikunjaLabel{3, QStringLiteral("Three"), {}}};
    FakeBackend backend;
    // The script covers the first two creations. A call past its end succeeds, which is why label
    // 3 is created.
    backend.script(QStringLiteral("createLabel"), {FakeBehaviour::succeed(), FakeBehaviour::refuse(400)});

    const Attempt first = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(first.outcome->value);
    QCOMPARE(first.notes(), QStringList{QStringLiteral("Two: Refused with status 400.")});
    // The refused label has no entry, and that gap is what makes the next attempt send it again
    // while skipping 1 and 3.
    QCOMPARE(journalOnDisk().labelIDs.keys(), (QStringList{"1", "3"}));

    backend.clearCalls();
    const Attempt second = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(second.outcome->value);
    QCOMPARE(titlesOf(backend.callsOf(QStringLiteral("createLabel"))), QStringList{"Two"});
    QVERIFY(second.notes().isEmpty());
    QCOMPARE(journalOnDisk().labelIDs.keys(), (QStringList{"1", "2", "3"}));
}

void TestMigrationRun::endingFailureStopsAfterItsReport_data()
{
    QTest::addColumn<FakeBehaviour>("failure");
    QTest::addColumn<QString>("message");

    // None of these failures counts as the refusal of a single item, so none may be noted and
    // passed over. They end the run whether or not the connection is to blame.
    QTest::newRow("401") << FakeBehaviour::refuse(401) << QStringLiteral("Refused with status 401.");
    QTest::newRow("502") << FakeBehaviour::refuse(502) << QStringLiteral("Refused with status 502.");
    // The expected text is taken from the same exception type, so the row checks that the message
    // passes through unchanged and does not depend on its wording.
    QTest::newRow("transport") << FakeBehaviour::transport(TransportError::Condition::timedOut)
                               << TransportError(TransportError::Condition::timedOut).message();
    QTest::newRow("cancelled in the call") << FakeBehaviour::cancelled() << CancellationError().message();
}

void TestMigrationRun::endingFailureStopsAfterItsReport()
{
    QFETCH(FakeBehaviour, failure);
    QFETCH(QString, message);

    // The third of five labels fails, after a refused project whose note is dropped with the run.
    WorkspaceSnapshot snapshot;
    snapshot.projects = {project(1, QStringLiteral("P"))};
    for (qint64 id = 1; id <= 5; ++id)
        snapshot.labels.append(VikunjaLabel{id, QStringLiteral("L%1").arg(id), {}});
    FakeBackend backend;
    // A 404 is a per-item refusal, so the run goes on to the labels. The project has no
    // identifier, so this one scripted answer is enough.
    backend.script(QStringLiteral("createProject"), {FakeBehaviour::refuse(404)});
    backend.script(QStringLiteral("createLabel"), {FakeBehaviour::succeed(), FakeBehaviour::succeed(), failure});

    const Attempt attempt = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(attempt.outcome->failed());
    QCOMPARE(messageOf(attempt.outcome->error), message);
    // One project and five labels make 6. The failing third label is the fourth item and still
    // gets its report, while the fourth and fifth labels are neither sent nor reported.
    QCOMPARE(*attempt.reports, (QStringList{"projects 1/6", "labels 2/6", "labels 3/6", "labels 4/6"}));
    QCOMPARE(backend.callsOf(QStringLiteral("createLabel")).size(), 3);
    const MigrationJournal journal = journalOnDisk();
    // Labels 1 and 2 survive because the journal is saved after each item and not just at the end.
    // The unset finished flag shows that the run broke off.
    QCOMPARE(journal.labelIDs.keys(), (QStringList{"1", "2"}));
    QVERIFY(!journal.isFinished);
}

// Resuming

void TestMigrationRun::noteAboutTasksLeftOnServer()
{
    WorkspaceSnapshot snapshot;
    snapshot.projects = {project(1, QStringLiteral("Old"), 0, true)};
    snapshot.labels = {VikunjaLabel{1, QStringLiteral("Bad"), {}}};
    FakeBackend backend;
    backend.script(QStringLiteral("createLabel"), {FakeBehaviour::refuse(400)});
    backend.script(QStringLiteral("updateProject"), {FakeBehaviour::refuse(412)});

    // Three tasks created by an earlier attempt, none of them in the workspace any more.
    MigrationJournal journal = MigrationJournal::fresh(kDestination);
    // The local ids 1 to 3 do not occur in the snapshot, which has no tasks at all. The note comes
    // from comparing these records with the workspace.
    journal.taskIDs = {{QStringLiteral("1"), 11}, {QStringLiteral("2"), 12}, {QStringLiteral("3"), 13}};
    migrationOf({}).save(journal);

    const Attempt attempt = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(attempt.outcome->value);
    // The notes follow the order of the stages: the label first, then the tasks left behind, and
    // the archiving last.
    QCOMPARE(attempt.notes(),
             (QStringList{QStringLiteral("Bad: Refused with status 400."),
                          QStringLiteral("Still on the server, not in this workspace: 3 tasks migrated in an earlier "
                                         "attempt. Remove them by hand if that was intentional."),
                          QStringLiteral("Old: Refused with status 412.")}));
    // The run only tells the user about such tasks. They may have been removed from the workspace
    // by mistake, so deleting them is left to the user.
    QVERIFY(!backend.operations().contains(QStringLiteral("deleteTask")));

    // Now the label, the project and its archiving are recorded as well, so nothing is sent or
    // refused and the note about the single task stands alone, with "task" in the singular.
    journal.taskIDs = {{QStringLiteral("1"), 11}};
    journal.labelIDs = {{QStringLiteral("1"), 21}};
    journal.projectIDs = {{QStringLiteral("1"), 31}};
    journal.archivedProjectsDone = {1};
    migrationOf({}).save(journal);
    const Attempt again = runToEnd(migrationOf(snapshot), backend);
    QCOMPARE(again.notes(), QStringList{QStringLiteral("Still on the server, not in this workspace: 1 task migrated "
                                                       "in an earlier attempt. Remove them by hand if that was "
                                                       "intentional.")});
}

void TestMigrationRun::resumedRunCreatesNothingTwice()
{
    WorkspaceSnapshot snapshot;
    // A chain of three, so that the interrupted project C depends on one created in the first
    // attempt. The total is 3 projects, 2 labels and 1 archiving, that is 6.
    snapshot.projects = {project(1, QStringLiteral("A")), project(2, QStringLiteral("B"), 1),
                         project(3, QStringLiteral("C"), 2, true)};
    snapshot.labels = {VikunjaLabel{1, QStringLiteral("X"), {}}, VikunjaLabel{2, QStringLiteral("Y"), {}}};
    FakeBackend backend;

    // The connection drops at the project C.
    backend.refuseWhen(
        QStringLiteral("createProject"), [](const FakeCall& c) { return c.projectDraft->title == "C"; }, 503);
    const Attempt first = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(first.outcome->errorAs<APIError>());
    QCOMPARE(*first.reports, (QStringList{"projects 1/6", "projects 2/6", "projects 3/6"}));
    const MigrationJournal interrupted = journalOnDisk();
    // C is missing because its creation failed. A and B keep their server ids for the next
    // attempt.
    QCOMPARE(interrupted.projectIDs.keys(), (QStringList{"1", "2"}));

    // The next attempt, against a server that answers again, goes on from the journal.
    FakeBackend resumed;
    // Ids given out in the second attempt start at 5001, which tells them apart from those of the
    // first. The parent check below thus proves that B's id came from the journal.
    resumed.nextID = 5001;
    const Attempt second = runToEnd(migrationOf(snapshot), resumed);
    QVERIFY(second.outcome->value);
    QCOMPARE(titlesOf(resumed.callsOf(QStringLiteral("createProject"))), QStringList{"C"});
    // C goes under the B of the first attempt, whose server id the journal kept.
    QCOMPARE(resumed.callsOf(QStringLiteral("createProject")).at(0).projectDraft->parentProjectID,
             interrupted.projectIDs.value(QStringLiteral("2")));
    QCOMPARE(titlesOf(resumed.callsOf(QStringLiteral("createLabel"))), (QStringList{"X", "Y"}));
    QCOMPARE(*second.reports, (QStringList{"projects 1/6", "projects 2/6", "projects 3/6", "labels 4/6", "labels 5/6",
                                           "archiving 6/6", "finishing 6/6"}));
    const MigrationJournal done = journalOnDisk();
    // An existing record keeps its id when a later attempt saves the journal again.
    QCOMPARE(done.projectIDs.value(QStringLiteral("1")), interrupted.projectIDs.value(QStringLiteral("1")));
    QVERIFY(done.isFinished);

    // A journal that records everything (finished or not) makes no request at all and finishes again.
    FakeBackend third;
    const Attempt last = runToEnd(migrationOf(snapshot), third);
    QVERIFY(last.outcome->value);
    QVERIFY(third.calls().isEmpty());
    // The seven reports are the same number as in the second attempt: six items, here all skipped,
    // and the finishing.
    QCOMPARE(last.reports->size(), 7);
    // Running once more on a finished journal changes nothing in it, so repeating a completed
    // migration has no effect.
    QCOMPARE(journalOnDisk(), done);
}

void TestMigrationRun::foreignJournalIsReplacedAtFirstSave()
{
    WorkspaceSnapshot snapshot;
    snapshot.labels = {VikunjaLabel{1, QStringLiteral("X"), {}}};

    // Another account's journal recording the same local label: ignored, so the label is created here.
    MigrationJournal foreign = MigrationJournal::fresh(kDestination.toUpper());
    foreign.labelIDs.insert(QStringLiteral("1"), 99);
    WorkspaceMigration other = migrationOf({});
    other.destination = foreign.destination;
    other.save(foreign);

    FakeBackend backend;
    const Attempt attempt = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(attempt.outcome->value);
    QCOMPARE(backend.callsOf(QStringLiteral("createLabel")).size(), 1);
    const MigrationJournal journal = journalOnDisk();
    QCOMPARE(journal.destination, kDestination);
    // The id is the one given out by this run, not the 99 of the foreign journal, so the old
    // records were not merged in.
    QCOMPARE(journal.labelIDs.value(QStringLiteral("1")), *backend.calls().at(0).resultID);
}

void TestMigrationRun::unreadableJournalStopsTheRun()
{
    // Starting afresh would create everything the journal records a second time, and the first save would
    // overwrite the records.
    WorkspaceSnapshot snapshot;
    snapshot.labels = {VikunjaLabel{1, QStringLiteral("X"), {}}};
    // A folder in the journal's place exists but cannot be read as a file. Unlike a file without
    // read permission, it fails in the same way for a privileged user.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("migration.json")));
    FakeBackend backend;
    const Attempt attempt = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(attempt.outcome->errorAs<FileSystemError>());
    QVERIFY(attempt.reports->isEmpty());
    QVERIFY(backend.calls().isEmpty());
    // The folder is still there, so the run did not clear the obstacle away and write a journal of
    // its own.
    QVERIFY(QFileInfo(journalPath()).isDir());
}

// Cancellation

void TestMigrationRun::cancelledBeforeStartDoesNothing()
{
    WorkspaceSnapshot snapshot;
    snapshot.projects = {project(1, QStringLiteral("A"))};
    FakeBackend backend;
    CancellationSource source;
    source.cancel();
    const Attempt attempt = runToEnd(migrationOf(snapshot), backend, source.token());
    QVERIFY(attempt.outcome->errorAs<CancellationError>());
    QVERIFY(attempt.reports->isEmpty());
    QVERIFY(backend.calls().isEmpty());
    // A missing file matters as much as the missing requests: a run cancelled in time leaves no
    // trace that a later attempt would have to interpret.
    QVERIFY(!QFile::exists(journalPath()));
}

void TestMigrationRun::cancellingAbortsTheCallInFlight()
{
    WorkspaceSnapshot snapshot;
    snapshot.projects = {project(1, QStringLiteral("A")), project(2, QStringLiteral("B"))};
    snapshot.labels = {VikunjaLabel{1, QStringLiteral("X"), {}}};
    FakeBackend backend;
    // The held call gives no answer until it is released or cancelled, so the run stays inside its
    // first request while the test looks at it.
    backend.script(QStringLiteral("createProject"), {FakeBehaviour::hold()});
    CancellationSource source;

    // Uses start instead of runToEnd, which would wait for an end that cannot come while the call
    // is held.
    const Attempt attempt = start(migrationOf(snapshot), backend, source.token());
    QTRY_COMPARE(backend.heldCount(), 1);
    // Nothing reaches the disk before the first item is done.
    QVERIFY(!QFile::exists(journalPath()));
    QVERIFY(!attempt.finished());

    source.cancel();
    QVERIFY(waitUntilFinished(attempt.outcome));
    QVERIFY(attempt.outcome->errorAs<CancellationError>());
    // Two projects and one label make 3. The aborted project is reported, but B is not begun.
    QCOMPARE(*attempt.reports, QStringList{QStringLiteral("projects 1/3")});
    QCOMPARE(backend.operations(), QStringList{QStringLiteral("createProject")});
    QVERIFY(!QFile::exists(journalPath()));
    // The run's own token went with the call, which is what let it abort.
    QVERIFY(backend.calls().at(0).token.stopToken() == source.token().stopToken());
}

// Journal saves that fail

void TestMigrationRun::failedSaveAfterCreationEndsTheRun()
{
    WorkspaceSnapshot snapshot;
    snapshot.labels = {VikunjaLabel{1, QStringLiteral("X"), {}}, VikunjaLabel{2, QStringLiteral("Y"), {}},
                       VikunjaLabel{3, QStringLiteral("Z"), {}}};
    FakeBackend backend;
    // The disk refuses every write from the second label's creation on: the save after it fails, which ends the
    // run.
    std::optional<FileSizeLimit> fullDisk;
    backend.onCall = [&](const FakeCall& call) {
        // The hook acts while Y's creation is being called, so the save for X has already
        // succeeded and the next write to fail is the one that should record Y.
        if (call.labelDraft && call.labelDraft->title == "Y")
            fullDisk.emplace(16);
    };
    const Attempt attempt = runToEnd(migrationOf(snapshot), backend);
    // Ends the limit before the checks, so it does not affect what they write themselves.
    fullDisk.reset();

    QVERIFY(attempt.outcome->errorAs<FileSystemError>());
    QCOMPARE(*attempt.reports, (QStringList{"labels 1/3", "labels 2/3"}));
    QCOMPARE(backend.callsOf(QStringLiteral("createLabel")).size(), 2);
    // Label Y now exists on the server without a record here. Going on would add more such items
    // with each creation, which is why a failed save has to end the run. The file from the last
    // good save stays readable.
    QCOMPARE(journalOnDisk().labelIDs.keys(), QStringList{QStringLiteral("1")});
}

void TestMigrationRun::failedSaveAfterRefusalEndsTheRun()
{
    WorkspaceSnapshot snapshot;
    snapshot.projects = {project(1, QStringLiteral("A")), project(2, QStringLiteral("B"))};
    snapshot.labels = {VikunjaLabel{1, QStringLiteral("X"), {}}};
    FakeBackend backend;
    std::optional<FileSizeLimit> fullDisk;
    backend.onCall = [&](const FakeCall& call) {
        if (call.projectDraft && call.projectDraft->title == "B")
            fullDisk.emplace(16);
    };
    // On its own this 400 would lead to a note and the run would go on to the labels. The journal
    // is also saved after a refusal, and here that save fails.
    backend.refuseWhen(
        QStringLiteral("createProject"), [](const FakeCall& c) { return c.projectDraft->title == "B"; }, 400);
    const Attempt attempt = runToEnd(migrationOf(snapshot), backend);
    fullDisk.reset();

    QVERIFY(attempt.outcome->errorAs<FileSystemError>());
    QCOMPARE(*attempt.reports, (QStringList{"projects 1/3", "projects 2/3"}));
    QVERIFY(backend.callsOf(QStringLiteral("createLabel")).isEmpty());
    // The failed save left the previous file intact, with A recorded. B would be missing in any
    // case, because it was refused.
    QCOMPARE(journalOnDisk().projectIDs.keys(), QStringList{QStringLiteral("1")});
}

void TestMigrationRun::failedFinishingSaveFailsTheRun()
{
    WorkspaceSnapshot snapshot;
    snapshot.labels = {VikunjaLabel{1, QStringLiteral("X"), {}}};
    FakeBackend backend;
    std::optional<FileSizeLimit> fullDisk;
    // The last item's report comes after its save; from then on the disk is full.
    const Attempt attempt =
        runToEnd(migrationOf(snapshot), backend, {}, [&](const MigrationProgress&) { fullDisk.emplace(16); });
    fullDisk.reset();

    QVERIFY(attempt.outcome->errorAs<FileSystemError>());
    // There is no finishing report, because that one comes after the final save, which failed.
    QCOMPARE(*attempt.reports, QStringList{QStringLiteral("labels 1/1")});
    const MigrationJournal journal = journalOnDisk();
    QCOMPARE(journal.labelIDs.size(), 1);
    // The label is recorded but the journal does not claim to be finished, which is how the next
    // attempt knows there is still an end to write.
    QVERIFY(!journal.isFinished);

    // The next attempt skips what was copied and finishes.
    backend.clearCalls();
    const Attempt again = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(again.outcome->value);
    QVERIFY(backend.calls().isEmpty());
    QVERIFY(journalOnDisk().isFinished);
}

WorkspaceSnapshot TestMigrationRun::everyStage()
{
    WorkspaceSnapshot snapshot;
    snapshot.projects = {project(1, QStringLiteral("A"), 0, true)};
    snapshot.labels = {VikunjaLabel{1, QStringLiteral("X"), {}}};
    // The second task is there as the other end of the relation. It also lets a test see that a
    // failure at the first task keeps the second from being sent.
    snapshot.tasks = {storedTask(1, 1, {1}), storedTask(2, 1)};
    snapshot.relations = {relation(1, 2, TaskRelationKind::blocking), relation(2, 1, TaskRelationKind::blocked)};
    TaskAttachment attachment;
    attachment.id = 1;
    attachment.taskID = 1;
    attachment.file.name = QStringLiteral("a.txt");
    snapshot.attachments = {attachment};
    TaskComment comment;
    comment.id = 1;
    comment.taskID = 1;
    comment.comment = QStringLiteral("hello");
    snapshot.comments = {comment};
    return snapshot;
}

void TestMigrationRun::failedSaveEndsTheRunInEveryStage_data()
{
    QTest::addColumn<QString>("operation");
    // Names one request from each stage that talks to the server, in snapshot terms one item each,
    // apart from the two tasks. The name serves both as the row's title and as its value.
    for (const char* operation : {"createProject", "createLabel", "createTask", "addTaskRelation",
                                  "uploadTaskAttachments", "createComment", "updateProject"})
        QTest::newRow(operation) << QString::fromLatin1(operation);
}

void TestMigrationRun::failedSaveEndsTheRunInEveryStage()
{
    QFETCH(QString, operation);
    WorkspaceMigration migration = migrationOf(everyStage());
    migration.attachmentData = someBytes;
    FakeBackend backend;
    // The disk is full only for the save right after the call: a save failure is no refusal of the item, even
    // when the disk takes the next write again.
    std::optional<FileSizeLimit> fullDisk;
    // For the row createLabel, the project is saved normally, the label's call fills the disk and
    // its save fails. If the run took that for a refusal and went on, createTask would clear the
    // disk, later saves would work and the run would end without an error.
    backend.onCall = [&](const FakeCall& call) {
        if (call.operation == operation)
            fullDisk.emplace(16);
        else
            fullDisk.reset();
    };
    const Attempt attempt = runToEnd(migration, backend);
    fullDisk.reset();

    QVERIFY(attempt.outcome->errorAs<FileSystemError>());
    // Nothing was sent after the failure, and the item was not sent twice. For createTask the
    // count of 1 also shows that the second task was not begun.
    QCOMPARE(backend.operations().last(), operation);
    QCOMPARE(backend.operations().count(operation), 1);
}

// Backends and awaits

void TestMigrationRun::backendDroppedDuringAnUploadOutlivesTheRun()
{
    WorkspaceMigration migration = migrationOf(everyStage());
    migration.attachmentData = someBytes;
    auto backend = std::make_shared<FakeBackend>();
    // Kept outside the backend and shared with the hook, because the backend no longer exists when
    // the list is checked.
    auto operations = std::make_shared<QStringList>();
    backend->onCall = [operations](const FakeCall& call) { operations->append(call.operation); };
    backend->script(QStringLiteral("uploadTaskAttachments"), {FakeBehaviour::hold()});
    // Watches the backend's lifetime without prolonging it, which a second shared pointer would
    // do.
    const std::weak_ptr<FakeBackend> watched = backend;

    const Attempt attempt = start(migration, backend);
    QTRY_COMPARE_WITH_TIMEOUT(backend->heldCount(), 1, 20000);
    // The session drops the client while the upload is in flight.
    FakeBackend* const raw = backend.get();
    backend.reset();
    QVERIFY(!watched.expired());
    raw->releaseHeld();
    QVERIFY(waitUntilFinished(attempt.outcome, 20000));

    QVERIFY(attempt.succeeded());
    // The run went on with the backend it kept and let go of it at its end.
    QCOMPARE(operations->count(QStringLiteral("createComment")), 1);
    // A backend still alive here would mean that the run, though finished, holds on to it and with
    // it to whatever connection it keeps.
    QVERIFY(watched.expired());
}

void TestMigrationRun::cancellationIsCheckedAgainAfterEveryAwait()
{
    {
        // Cancelled while the task is being created: the created task is recorded, nothing more is sent.
        WorkspaceSnapshot snapshot;
        snapshot.projects = {project(1, QStringLiteral("A"))};
        snapshot.tasks = {storedTask(1, 1)};
        CancellationSource source;
        CancelledOnCreation backend(source);
        const Attempt attempt = runToEnd(migrationOf(snapshot), backend, source.token());
        QVERIFY(attempt.outcome->errorAs<CancellationError>());
        // An update of the task would normally be the next thing to go wrong here: the token was
        // cancelled while the creation was awaited, so it has to be looked at again before another
        // request.
        QVERIFY(backend.callsOf(QStringLiteral("updateTask")).isEmpty());
        // The created task is saved despite the cancellation. Without the record, the next attempt
        // would create it a second time.
        QCOMPARE(journalOnDisk().taskIDs.size(), 1);
    }
    {
        // Cancelled while an attachment's bytes are read: the upload is not sent.
        WorkspaceSnapshot snapshot = everyStage();
        snapshot.projects[0].edit().isArchived = false;
        WorkspaceMigration migration = migrationOf(snapshot);
        CancellationSource source;
        // The lambda is no coroutine itself: it passes a pointer to one, whose frame keeps its own
        // copy. A coroutine lambda with captures would depend on the lambda object still existing
        // whenever it resumes.
        migration.attachmentData = [&source](qint64, CancellationToken) { return bytesCancelling(&source); };
        FakeBackend backend;
        const Attempt attempt = runToEnd(migration, backend, source.token());
        QVERIFY(attempt.outcome->errorAs<CancellationError>());
        QVERIFY(backend.callsOf(QStringLiteral("uploadTaskAttachments")).isEmpty());
    }
}

void TestMigrationRun::anotherProcessKeepsTheRunOut()
{
    WorkspaceSnapshot snapshot;
    snapshot.labels = {VikunjaLabel{1, QStringLiteral("X"), {}}};
    FakeBackend backend;
    {
        LocalStoreTesting::LockHoldingProcess other;
        // The answer "locked" confirms that the other process holds the folder before the run
        // tries for it, so the refusal does not depend on timing.
        QCOMPARE(other.start(m_dir->path()), QStringLiteral("locked"));
        const Attempt refused = runToEnd(migrationOf(snapshot), backend);
        const auto error = refused.outcome->errorAs<FolderInUseError>();
        QVERIFY(error);
        QCOMPARE(error->message(), QStringLiteral("This workspace is open in another Kovra window."));
        QVERIFY(backend.calls().isEmpty());
        // The folder is claimed before anything is sent or written, so a run that is kept out
        // leaves the other process's files alone.
        QVERIFY(!QFile::exists(journalPath()));
    }

    // The workspace's own store in this process shares the folder with the run.
    LocalStore store(m_dir->path());
    // Here the folder is held within this process, and the run has to join that hold. Claiming the
    // folder anew, as a stranger would, would make migrating an open workspace impossible.
    QVERIFY(runToEnd(store.open(), 20000).finished);
    const Attempt attempt = runToEnd(migrationOf(snapshot), backend);
    QVERIFY(attempt.succeeded());
    LocalStoreTesting::LockHoldingProcess other;
    // The run has ended but the store is still open, so another process must still be refused. A
    // run that gave up the shared lock at its end would leave the open workspace unprotected.
    QCOMPARE(other.start(m_dir->path()), QStringLiteral("This workspace is open in another Kovra window."));
}

KOVRA_LOCK_HOLDING_TEST_MAIN(TestMigrationRun)

#include "tst_migrationrun.moc"
