/*
 * Checks the functions that turn a stored workspace into the tasks, pages and summaries a caller
 * sees. Each test builds a snapshot or loads a prepared file, opens a LocalStoreCore on it and
 * passes that core to LocalStoreReading. Identifiers, sorted labels, attachments and related tasks
 * are worked out at read time, so some tests change the snapshot between two reads and expect the
 * second to follow. The clock and the locale are fixed once for the whole run, and the core is
 * closed after each test. The last tests check that reading needs an open store and writes
 * nothing.
 */
#include "Fixtures.h"
#include "LocalStoreTesting.h"

#include "LocalWorkspace/LocalStoreReading.h"

#include <QLocale>
#include <QtTest>

#include <functional>
#include <limits>

using namespace LocalStoreTesting;

namespace {

// Used as page number and page size, where a plain product or sum of the two would overflow a
// signed 64-bit integer, which is undefined behaviour in C++.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// 2024-05-01T10:00:00Z
constexpr Instant kNow = Instant::fromSecs(1714557600);

// Negative values lie before kNow: -5 gives the instant 300 seconds earlier.
Instant minutesAfterNow(qint64 minutes)
{
    return kNow.addSecs(minutes * 60);
}

// The id also serves as the index, so task 1 in a project with identifier "A" reads as "A-1". A
// task can be done without a completion time; passing std::nullopt builds that case.
StoredTask doneTask(qint64 id, qint64 projectID, std::optional<Instant> doneAt)
{
    StoredTask stored = storedTask(id, projectID, id);
    stored.task.done = true;
    stored.task.doneAt = doneAt;
    return stored;
}

} // namespace

// Works on LocalStoreCore directly, with no asynchronous calls, so results and exceptions arrive
// in the calling test. openWith returns a reference to a core that the base holds; use it only
// until the store is closed.
class TestLocalStoreReading : public QObject, private CoreWorkspace
{
    Q_OBJECT

private:
    // Opens the stored JSON text instead of a snapshot built in code, so the broken references
    // also go through the loading step.
    LocalStoreCore& openFixture() { return openWith(Fixtures::read(QStringLiteral("local/dangling-references.json"))); }

private slots:
    // Runs once, before any store is opened. The default locale is set so that whatever follows
    // it, such as the sorting of text, does not vary with the machine the tests run on.
    void initTestCase()
    {
        QVERIFY(isValid());
        setNow(kNow); // for every store opened here
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Qt Test calls this after each test function and data row, even when a check has failed, so
    // the next one starts without an open store.
    void cleanup() { closeStore(); }

    // Materialisation

    void identifiersFollowTheProject()
    {
        WorkspaceSnapshot s;
        // Project 2 has no identifier, so its task falls back to "#" and the index. Both tasks
        // have index 7, which leaves the project as the only cause of the difference.
        s.projects = {project(1, 0, QStringLiteral("HOME")), project(2)};
        s.tasks = {storedTask(1, 1, 7), storedTask(2, 2, 7)};
        LocalStoreCore& core = openWith(s);

        QCOMPARE(LocalStoreReading::readTask(core, 1).identifier, QStringLiteral("HOME-7"));
        QCOMPARE(LocalStoreReading::readTask(core, 2).identifier, QStringLiteral("#7"));

        // Only the project record changes, yet the task must read as "WORK-7": the identifier is
        // put together on each read, so a rename needs no pass over the tasks.
        core.mutatingSnapshot([](WorkspaceSnapshot& w) { w.projects[0].edit().identifier = QStringLiteral("WORK"); });
        QCOMPARE(LocalStoreReading::readTask(core, 1).identifier, QStringLiteral("WORK-7"));
        // Nothing was written to the task itself.
        QCOMPARE(core.snapshot().tasks[0]->task.identifier, QString());

        // Half a surrogate pair reads as U+FFFD, as every text does.
        core.mutatingSnapshot(
            [](WorkspaceSnapshot& w) { w.projects[0].edit().identifier = u"W"_qs + QChar(char16_t(0xD800)); });
        QCOMPARE(LocalStoreReading::readTask(core, 1).identifier, u"W\uFFFD-7"_qs);
    }

    void labelsAreResolvedAndSorted_data()
    {
        QTest::addColumn<QStringList>("titles"); // label i + 1 has titles[i]
        QTest::addColumn<QList<qint64>>("labelIDs");
        QTest::addColumn<QList<qint64>>("expected");

        QTest::newRow("case is ignored") << QStringList{"beta", "x", "Alpha"} << QList<qint64>{3, 1}
                                         << QList<qint64>{3, 1};
        // Compared character by character, "Item 10" would come first because "1" sorts before
        // "9"; here the digits count as the numbers 10 and 9.
        QTest::newRow("numbers by value")
            << QStringList{"Item 10", "Item 9"} << QList<qint64>{1, 2} << QList<qint64>{2, 1};
        // "Id order" means the order in the task's own list, not ascending ids. Labels 2 and 1
        // have the same title and stay as listed, 2 before 1, so the sort has to be stable.
        QTest::newRow("equal titles keep the id order")
            << QStringList{"Same", "Same", "Earlier"} << QList<qint64>{2, 1, 3} << QList<qint64>{3, 2, 1};
        // There is no label 5. The id is passed over without an error, and the remaining two are
        // sorted as usual.
        QTest::newRow("missing label skipped")
            << QStringList{"b", "a"} << QList<qint64>{1, 5, 2} << QList<qint64>{2, 1};
        QTest::newRow("repeated id repeats")
            << QStringList{"b", "a"} << QList<qint64>{1, 2, 1} << QList<qint64>{2, 1, 1};
    }

    void labelsAreResolvedAndSorted()
    {
        QFETCH(QStringList, titles);
        QFETCH(QList<qint64>, labelIDs);
        QFETCH(QList<qint64>, expected);
        WorkspaceSnapshot s;
        s.projects = {project(1)};
        for (qsizetype i = 0; i < titles.size(); ++i)
            s.labels.append(label(i + 1, titles[i]));
        s.tasks = {storedTask(1, 1, 1, labelIDs)};
        LocalStoreCore& core = openWith(s);

        const VikunjaTask task = LocalStoreReading::readTask(core, 1);
        QCOMPARE(idsOf(task.labels), expected);
        // Label ids start at 1 and list positions at 0, so label 3 must carry titles[2]. This
        // catches a sort that moves ids and titles apart.
        for (const VikunjaLabel& l : task.labels)
            QCOMPARE(l.title, titles[l.id - 1]);
    }

    // The tasks of one listing that carry the same labels, named in any order, each read them in title order; a
    // label renamed since reads anew in the next listing.
    void tasksOfAListingWithTheSameLabels()
    {
        WorkspaceSnapshot s;
        s.projects = {project(1)};
        s.labels = {label(1, QStringLiteral("b")), label(2, QStringLiteral("a"))};
        s.tasks = {storedTask(1, 1, 1, {1, 2}), storedTask(2, 1, 2, {2, 1}), storedTask(3, 1, 3),
                   storedTask(4, 1, 4, {1, 2})};
        LocalStoreCore& core = openWith(s);
        // Each call makes a new listing, and the ids are collected task by task in listing order.
        // The lambda refers to the open core, so it sees the rename made between the two calls.
        const auto listed = [&] {
            QList<QList<qint64>> labels;
            for (const VikunjaTask& task : LocalStoreReading::listTasks(core, std::nullopt))
                labels.append(idsOf(task.labels));
            return labels;
        };

        QCOMPARE(listed(), (QList<QList<qint64>>{{2, 1}, {2, 1}, {}, {2, 1}}));
        // Label 1 goes from "b" to "0", which sorts before "a", so {2, 1} turns into {1, 2}. A
        // sorted label list kept from the first listing would fail here.
        core.mutatingSnapshot([](WorkspaceSnapshot& w) { w.labels[0].edit().title = QStringLiteral("0"); });
        QCOMPARE(listed(), (QList<QList<qint64>>{{1, 2}, {1, 2}, {}, {1, 2}}));
    }

    void relatedTasksAreFilledIn()
    {
        WorkspaceSnapshot s;
        s.projects = {project(1, 0, QStringLiteral("HOME"))};
        s.labels = {label(1, QStringLiteral("zeta")), label(2, QStringLiteral("alpha"))};
        s.tasks = {storedTask(1, 1, 1), storedTask(2, 1, 2, {1, 2}), storedTask(3, 1, 3)};
        // Stored with the task on purpose: a copy inside another task's relations shows this
        // stored text, while a direct read of the task builds the identifier from its project.
        s.tasks[1].edit().task.identifier = QStringLiteral("HOME-2");
        // A second record of task 3 (a hand-edited file): the first one is the task.
        StoredTask again = storedTask(3, 1, 4);
        again.task.title = QStringLiteral("Second record");
        s.tasks.append(again);
        s.relations = {
            {1, 2, TaskRelationKind::subtask, minutesAfterNow(-5)},
            {2, 1, TaskRelationKind::parentTask, minutesAfterNow(-5)},
            {1, 3, TaskRelationKind::subtask, std::nullopt},
            {3, 1, TaskRelationKind::parentTask, std::nullopt},
            {1, 3, TaskRelationKind::blocking, std::nullopt},
            // To a task that is not there: left out.
            {1, 9, TaskRelationKind::related, std::nullopt},
        };
        s.attachments = {TaskAttachment{7, 2, std::nullopt, std::nullopt, TaskAttachmentFile{7, "a", "text/plain", 1}}};
        LocalStoreCore& core = openWith(s);

        const VikunjaTask a = LocalStoreReading::readTask(core, 1);
        // The map returns its keys in sorted order, whatever the order of the rows. There is no
        // "related" key, since the only such row leads to missing task 9: a kind without a single
        // existing task leaves no empty list behind.
        QCOMPARE(a.relatedTasks.keys(), (QStringList{"blocking", "subtask"}));
        // Within one kind the tasks follow the order of the relation rows. Task 3 appears under
        // two kinds, as it has a row for each.
        QCOMPARE(idsOf(a.relatedTasks.value("subtask")), (QList<qint64>{2, 3}));
        QCOMPARE(idsOf(a.relatedTasks.value("blocking")), (QList<qint64>{3}));
        QCOMPARE(a.relatedTasks.value("blocking").first().title, QStringLiteral("Task 3"));

        // The copy of b: its labels in id order, unsorted, and nothing else filled in.
        const VikunjaTask copyOfB = a.relatedTasks.value("subtask").first();
        QCOMPARE(idsOf(copyOfB.labels), (QList<qint64>{1, 2}));
        QVERIFY(copyOfB.attachments.isEmpty());
        QVERIFY(copyOfB.relatedTasks.isEmpty());

        // Read directly, the same task is filled in completely: its labels come in title order,
        // "alpha" (2) before "zeta" (1), and its attachment and its own relations are there.
        const VikunjaTask b = LocalStoreReading::readTask(core, 2);
        QCOMPARE(b.relatedTasks.keys(), (QStringList{"parenttask"}));
        QCOMPARE(idsOf(b.relatedTasks.value("parenttask")), (QList<qint64>{1}));
        QCOMPARE(idsOf(b.labels), (QList<qint64>{2, 1}));
        QCOMPARE(b.attachments.size(), 1);
        QCOMPARE(b.attachments.first().id, 7);

        // b itself shows a new project identifier at once; its copy under a keeps the one stored with b.
        core.mutatingSnapshot([](WorkspaceSnapshot& w) { w.projects[0].edit().identifier = QStringLiteral("WORK"); });
        QCOMPARE(LocalStoreReading::readTask(core, 2).identifier, QStringLiteral("WORK-2"));
        QCOMPARE(LocalStoreReading::readTask(core, 1).relatedTasks.value("subtask").first().identifier,
                 QStringLiteral("HOME-2"));
    }

    // A hand-edited file whose references lead nowhere reads without error.
    void danglingReferencesAreTolerated()
    {
        LocalStoreCore& core = openFixture();

        const VikunjaTask first = LocalStoreReading::readTask(core, 1);
        // The first of two projects with id 1 counts.
        QCOMPARE(first.identifier, QStringLiteral("HOME-7"));
        // Label 2 is gone; label 1 is named twice; the stored label list means nothing.
        QCOMPARE(idsOf(first.labels), (QList<qint64>{3, 1, 1}));
        // The related task 42 does not exist; the relation from the missing task 77 is nobody's.
        QCOMPARE(first.relatedTasks.keys(), (QStringList{"subtask"}));
        QCOMPARE(idsOf(first.relatedTasks.value("subtask")), (QList<qint64>{2}));
        QCOMPARE(first.attachments.size(), 1);
        QCOMPARE(first.attachments.first().file.name, QStringLiteral("list.txt"));

        const VikunjaTask second = LocalStoreReading::readTask(core, 2);
        // Task 2 is in project 99, which has no record, so there is no project identifier to build
        // from. The task still reads and stays in the listing.
        QCOMPARE(second.identifier, QStringLiteral("GONE-4"));
        QVERIFY(second.labels.isEmpty());
        // value(0) gives a default task if the list is empty, so a missing relation shows up as a
        // failed comparison and not as an access out of range.
        const VikunjaTask parent = second.relatedTasks.value("parenttask").value(0);
        QCOMPARE(parent.id, 1);
        // The copy is not materialised: stored identifier, labels in id order.
        QCOMPARE(parent.identifier, QStringLiteral("STALE-7"));
        QCOMPARE(idsOf(parent.labels), (QList<qint64>{1, 3, 1}));

        QCOMPARE(LocalStoreReading::readTask(core, 3).identifier, QStringLiteral("#1"));

        // Open tasks: the missing project is not archived; the sub-project of an archived one counts on its own.
        QCOMPARE(idsOf(LocalStoreReading::listTasks(core, std::nullopt)), (QList<qint64>{1, 2, 3}));
        // The filter compares the project id held by the task, so a project without a record can
        // still be listed.
        QCOMPARE(idsOf(LocalStoreReading::listTasks(core, 99)), (QList<qint64>{2}));
        QCOMPARE(LocalStoreReading::listTaskAttachments(core, 50).size(), 1);

        const CompletedTaskPage done = LocalStoreReading::listCompletedTasks(core, std::nullopt, 1, 30);
        QCOMPARE(idsOf(done.tasks), (QList<qint64>{5}));
        QCOMPARE(done.tasks.first().identifier, QStringLiteral("HOME-8"));
    }

    // Listing and reading

    void listsOpenTasksOfUnarchivedProjects()
    {
        WorkspaceSnapshot s;
        s.projects = {project(1), project(2, 0, {}, true), project(3)};
        // Stored order is 5, 2, 3, 4, 1. Task 3 drops out because project 2 is archived, task 4
        // because it is done, which leaves 5, 2, 1.
        s.tasks = {storedTask(5, 3), storedTask(2, 1), storedTask(3, 2), doneTask(4, 1, kNow), storedTask(1, 1)};
        LocalStoreCore& core = openWith(s);

        // Creation order, not id order.
        QCOMPARE(idsOf(LocalStoreReading::listTasks(core, std::nullopt)), (QList<qint64>{5, 2, 1}));
        QCOMPARE(idsOf(LocalStoreReading::listTasks(core, 1)), (QList<qint64>{2, 1}));
        // Asking for an archived project by id does not bring its tasks back, and an unknown
        // project gives an empty list instead of an error.
        QVERIFY(LocalStoreReading::listTasks(core, 2).isEmpty());
        QVERIFY(LocalStoreReading::listTasks(core, 404).isEmpty());
    }

    void readsAnyTask()
    {
        WorkspaceSnapshot s;
        s.projects = {project(1), project(2, 0, QStringLiteral("OLD"), true)};
        s.tasks = {doneTask(1, 1, kNow), storedTask(2, 2, 3)};
        LocalStoreCore& core = openWith(s);

        // A read by id skips the filters of the listing: a done task and a task in an archived
        // project both come back.
        const VikunjaTask done = LocalStoreReading::readTask(core, 1);
        QVERIFY(done.done);
        QCOMPARE(done.doneAt, std::optional<Instant>(kNow));
        QCOMPARE(LocalStoreReading::readTask(core, 2).identifier, QStringLiteral("OLD-3"));

        try {
            LocalStoreReading::readTask(core, 3);
            // Reached only when readTask did not throw; without it the test would pass even if the
            // missing task were read without an error.
            QFAIL("no error");
        } catch (const LocalStoreError& error) {
            QCOMPARE(error.kind(), LocalStoreError::Kind::taskNotFound);
            QCOMPARE(error.statusCode(), std::optional<qint64>(404));
        }
    }

    void listsAttachmentsOfOneTask()
    {
        WorkspaceSnapshot s;
        s.projects = {project(1)};
        s.tasks = {storedTask(1, 1), storedTask(2, 1)};
        // Task 1 owns attachments 5 and 3, with one of task 2 stored between them. The result must
        // keep that stored order, so 5 comes before 3.
        for (const auto& [id, taskID] : QList<std::pair<qint64, qint64>>{{5, 1}, {2, 2}, {3, 1}}) {
            TaskAttachment a;
            a.id = id;
            a.taskID = taskID;
            a.file.id = id;
            s.attachments.append(a);
        }
        LocalStoreCore& core = openWith(s);

        const QList<TaskAttachment> attachments = LocalStoreReading::listTaskAttachments(core, 1);
        QCOMPARE(attachments.size(), 2);
        QCOMPARE(attachments[0].id, 5);
        QCOMPARE(attachments[1].id, 3);
        // An unknown task gives an empty list here, whereas readTask throws taskNotFound.
        QVERIFY(LocalStoreReading::listTaskAttachments(core, 9).isEmpty());
    }

    // Completed pages

    void completedTasksAreOrderedAndFiltered()
    {
        WorkspaceSnapshot s;
        s.projects = {project(1, 0, QStringLiteral("A")), project(2), project(3, 0, {}, true)};
        s.labels = {label(1, "b"), label(2, "a")};
        s.tasks = {doneTask(1, 1, minutesAfterNow(0)),
                   doneTask(2, 1, std::nullopt),
                   doneTask(3, 1, minutesAfterNow(120)),
                   doneTask(4, 1, minutesAfterNow(0)),
                   doneTask(5, 2, minutesAfterNow(60)),
                   doneTask(6, 3, minutesAfterNow(180)),
                   storedTask(7, 1)};
        s.tasks[0].edit().labelIDs = {1, 2};
        LocalStoreCore& core = openWith(s);

        const CompletedTaskPage all = LocalStoreReading::listCompletedTasks(core, std::nullopt, 1, 30);
        // Latest completion first: 3 at +120 minutes, 5 at +60, then 4 and 1 at the same instant
        // with the higher id first, and last 2, which has no time. Task 6 would lead at +180, but
        // its project is archived; task 7 is still open.
        QCOMPARE(idsOf(all.tasks), (QList<qint64>{3, 5, 4, 1, 2}));
        QVERIFY(!all.hasMore);
        // Materialised like every other read.
        QCOMPARE(all.tasks[3].identifier, QStringLiteral("A-1"));
        QCOMPARE(idsOf(all.tasks[3].labels), (QList<qint64>{2, 1}));

        QCOMPARE(idsOf(LocalStoreReading::listCompletedTasks(core, 1, 1, 30).tasks), (QList<qint64>{3, 4, 1, 2}));
        // Project 3 does have a done task, number 6, so the empty result comes from the archived
        // flag.
        QVERIFY(LocalStoreReading::listCompletedTasks(core, 3, 1, 30).tasks.isEmpty());
    }

    void completedPages_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("page");
        QTest::addColumn<qint64>("perPage");
        QTest::addColumn<QList<qint64>>("expected"); // first and last id of the page, or empty
        QTest::addColumn<bool>("hasMore");

        // Pages count from 1. With 65 done tasks and 30 per page, page 1 holds 65 to 36, page 2
        // holds 35 to 6 and page 3 holds 5 to 1.
        QTest::newRow("65: page 1") << 65 << qint64(1) << qint64(30) << QList<qint64>{65, 36} << true;
        QTest::newRow("65: page 2") << 65 << qint64(2) << qint64(30) << QList<qint64>{35, 6} << true;
        QTest::newRow("65: page 3") << 65 << qint64(3) << qint64(30) << QList<qint64>{5, 1} << false;
        QTest::newRow("65: page 4") << 65 << qint64(4) << qint64(30) << QList<qint64>{} << false;
        // A page below 1 or a page size of 0 is no error: it gives an empty page that reports no
        // more tasks, although 65 exist.
        QTest::newRow("page 0") << 65 << qint64(0) << qint64(30) << QList<qint64>{} << false;
        QTest::newRow("negative page") << 65 << qint64(-1) << qint64(30) << QList<qint64>{} << false;
        QTest::newRow("page size 0") << 65 << qint64(1) << qint64(0) << QList<qint64>{} << false;
        // Here the last page is exactly full, so hasMore cannot be taken from the page being full;
        // it depends on whether a task follows.
        QTest::newRow("60: page 2 is the last") << 60 << qint64(2) << qint64(30) << QList<qint64>{30, 1} << false;
        QTest::newRow("none done") << 0 << qint64(1) << qint64(30) << QList<qint64>{} << false;
        QTest::newRow("largest page size") << 65 << qint64(1) << kMax << QList<qint64>{65, 1} << false;
        // Computed directly, the start (page - 1) * perPage would already overflow in this row and
        // the next. In the last row the start is kMax itself and still fits, but adding the page
        // size to it would not.
        QTest::newRow("largest page") << 65 << kMax << qint64(30) << QList<qint64>{} << false;
        QTest::newRow("largest page of largest size") << 65 << kMax << kMax << QList<qint64>{} << false;
        QTest::newRow("page 2 of largest size") << 65 << qint64(2) << kMax << QList<qint64>{} << false;
    }

    void completedPages()
    {
        QFETCH(int, count);
        QFETCH(qint64, page);
        QFETCH(qint64, perPage);
        QFETCH(QList<qint64>, expected);
        QFETCH(bool, hasMore);
        WorkspaceSnapshot s;
        s.projects = {project(1)};
        // Later ids were done later, so pages run from the highest id down.
        for (qint64 id = 1; id <= count; ++id)
            s.tasks.append(doneTask(id, 1, minutesAfterNow(id)));
        // One open task is added beyond the done ones. It must appear on no page, and in the "none
        // done" row it is the only task in the workspace.
        s.tasks.append(storedTask(count + 1, 1));
        LocalStoreCore& core = openWith(s);

        const CompletedTaskPage result = LocalStoreReading::listCompletedTasks(core, std::nullopt, page, perPage);
        QCOMPARE(result.hasMore, hasMore);
        if (expected.isEmpty()) {
            QVERIFY(result.tasks.isEmpty());
        } else {
            QCOMPARE(result.tasks.first().id, expected[0]);
            QCOMPARE(result.tasks.last().id, expected[1]);
            // The ids run down without gaps, so first minus last plus one is the size: 65 - 36 + 1
            // = 30 for the first page.
            QCOMPARE(result.tasks.size(), expected[0] - expected[1] + 1);
        }
    }

    // Star system

    void starSystemLoad_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("truncated");
        // A system loads at most 600 tasks. Exactly 600 is still complete; 601 is the first count
        // to be cut and flagged.
        QTest::newRow("600") << 600 << false;
        QTest::newRow("601") << 601 << true;
        QTest::newRow("2000") << 2000 << true;
    }

    void starSystemLoad()
    {
        QFETCH(int, count);
        QFETCH(bool, truncated);
        WorkspaceSnapshot s;
        // The project is archived, which hides its tasks from the open and completed listings but
        // must not keep the system from loading.
        s.projects = {project(1, 0, QStringLiteral("S"), true), project(2)};
        // Stored from the highest id down, every third done, and tasks of another project in between.
        for (qint64 id = count; id >= 1; --id) {
            s.tasks.append(id % 3 == 0 ? doneTask(id, 1, kNow) : storedTask(id, 1, id));
            // For a count of 600 this adds six tasks to project 2 and brings the workspace to 606.
            // That row still expects no truncation, so the limit must apply to the tasks of the
            // requested project alone.
            if (id % 100 == 0)
                s.tasks.append(storedTask(count + id, 2));
        }
        LocalStoreCore& core = openWith(s);

        const ConstellationSystemLoad load = LocalStoreReading::loadConstellationSystem(core, 1);
        QCOMPARE(load.truncated, truncated);
        QVERIFY(load.memberships.isEmpty());
        const qsizetype kept = std::min(count, 600);
        QCOMPARE(load.tasks.size(), kept);
        // Ids must run from 1 upwards although they were stored downwards. Sorting therefore has
        // to come before the cut: for 601 tasks, cutting first would keep 601 to 2 and lose task
        // 1.
        for (qsizetype i = 0; i < kept; ++i)
            QCOMPARE(load.tasks[i].id, i + 1);
        QCOMPARE(load.tasks[1].identifier, QStringLiteral("S-2"));
        // Index 2 is task 3, one of those stored as done, so unlike the open listing a system
        // includes finished work.
        QVERIFY(load.tasks[2].done);

        QVERIFY(LocalStoreReading::loadConstellationSystem(core, 404).tasks.isEmpty());
    }

    void summaryCountsEveryTaskOfTheProject()
    {
        WorkspaceSnapshot s;
        s.projects = {project(1, 0, {}, true), project(2)};
        // Builds a task of project 1 with just the two fields the summary depends on here, due
        // date and done flag, set by the caller.
        const auto due = [](qint64 id, std::optional<Instant> dueDate, bool done = false) {
            StoredTask stored = storedTask(id, 1);
            stored.task.dueDate = dueDate;
            stored.task.done = done;
            return stored;
        };
        // One hour ahead of UTC: tomorrow ends at 2024-05-02T23:00:00Z.
        s.tasks = {
            due(1, kNow.addMSecs(-1)),                          // overdue
            due(2, kNow),                                       // due soon
            due(3, Instant::fromSecs(1714690800).addMSecs(-1)), // due soon, last instant
            due(4, Instant::fromSecs(1714690800)),              // after the window
            due(5, std::nullopt),
            due(6, kNow.addSecs(-86400), true), // done: neither
        };
        s.tasks.append(storedTask(7, 2));
        LocalStoreCore& core = openWith(s);

        // The zone decides where tomorrow ends. In UTC the window would run to
        // 2024-05-03T00:00:00Z, an hour later, and task 4 would count as due soon too. Its start
        // is included and its end is not: task 2, due exactly now, is due soon and not overdue.
        const auto summary = LocalStoreReading::constellationSummary(core, 1, QTimeZone(3600));
        QVERIFY(summary);
        QCOMPARE(summary->total, 6);
        QCOMPARE(summary->active, 5);
        QCOMPARE(summary->done, 1);
        // The share is taken of all six tasks, not of the five active ones. Task 6 was due a day
        // earlier, but being done it adds nothing to the overdue count.
        QCOMPARE(summary->doneRatio, 1.0 / 6.0);
        QCOMPARE(summary->overdue, 1);
        QCOMPARE(summary->dueSoon, 2);
        QVERIFY(summary->countsDoneWork);

        // Neither id has a project record or a task here. The result is still a summary, not an
        // empty optional, and it equals a default one with only countsDoneWork set; with a total
        // of 0 the ratio must not come from a division.
        for (const qint64 empty : {qint64(3), qint64(404)}) {
            const auto none = LocalStoreReading::constellationSummary(core, empty, QTimeZone(3600));
            QVERIFY(none);
            ConstellationSummary zero;
            zero.countsDoneWork = true;
            QCOMPARE(*none, zero);
        }
    }

    // Store state

    void readingNeedsAnOpenStore()
    {
        removeFolder();
        // Constructed but never opened. The folder was removed first, so the check at the end can
        // tell whether the constructor or a read created it.
        LocalStoreCore core(folder());
        // The completed listing is called with page 0 and size 0, which on an open store gives an
        // empty page. Here it must still fail, so the open check has to come before that early
        // result.
        const QList<std::function<void()>> reads = {
            [&] { LocalStoreReading::listTasks(core, std::nullopt); },
            [&] { LocalStoreReading::readTask(core, 1); },
            [&] { LocalStoreReading::listCompletedTasks(core, std::nullopt, 0, 0); },
            [&] { LocalStoreReading::listTaskAttachments(core, 1); },
            [&] { LocalStoreReading::loadConstellationSystem(core, 1); },
            [&] { LocalStoreReading::constellationSummary(core, 1, QTimeZone::utc()); },
        };
        for (const auto& read : reads)
            QCOMPARE(storeErrorOf(read), std::optional(LocalStoreError::Kind::notOpen));
        QVERIFY(!QDir(folder()).exists());
    }

    void readingWritesNothing()
    {
        LocalStoreCore& core = openFixture();
        const WorkspaceSnapshot before = core.snapshot();
        // With the file gone, a write by any of the reads below would create it again, which is
        // easier to detect than a rewrite with the same content. The copy taken before covers
        // changes in memory.
        QVERIFY(QFile::remove(workspaceFile()));

        LocalStoreReading::listTasks(core, std::nullopt);
        LocalStoreReading::readTask(core, 1);
        LocalStoreReading::listCompletedTasks(core, std::nullopt, 1, 30);
        LocalStoreReading::listTaskAttachments(core, 1);
        LocalStoreReading::loadConstellationSystem(core, 1);
        LocalStoreReading::constellationSummary(core, 1, QTimeZone::utc());

        QVERIFY(!QFile::exists(workspaceFile()));
        QVERIFY(core.snapshot() == before);
    }
};

// No GUI application is needed for these tests. The moc output has to follow the class, because it
// refers to the full definition above.
QTEST_GUILESS_MAIN(TestLocalStoreReading)
#include "tst_localstorereading.moc"
