// Saving the task editor's draft: each field of the task it becomes, the description rule in both formats, the
// reminders kept, dropped and following a moved date, the repeat, the labels and assignees resolved against what the
// editor offers; then the hand-off to the real session over the recording backend, the local store on disk and the
// loopback Vikunja in both API generations.
#include "BackendSession.h"
#include "LocalStoreTesting.h"
#include "SessionTesting.h"
#include "StatefulVikunja.h"
#include "VikunjaTestServer.h"

#include "Server/APIClient.h"
#include "Session/TaskDraftSave.h"

#include <QTest>

#include <limits>

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
const Instant kNow = Instant::fromSecs(1'800'000'000);
const Instant kDue = Instant::fromSecs(1'800'100'000);

SessionClock fixedClock()
{
    return [] { return kNow; };
}

VikunjaLabel label(qint64 id)
{
    return VikunjaLabel{id, QStringLiteral("label %1").arg(id), QStringLiteral("ff0000")};
}

VikunjaUser user(qint64 id)
{
    return VikunjaUser{id, {}, QStringLiteral("user%1").arg(id)};
}

VikunjaTask sheetTask()
{
    VikunjaTask task;
    task.id = 7;
    task.title = QStringLiteral("Renew passport");
    task.description = QStringLiteral("<p>Bring&nbsp;photos</p>");
    task.projectID = 5;
    task.dueDate = kDue;
    task.identifier = QStringLiteral("#7");
    task.index = 7;
    task.bucketID = 3;
    task.attachments = {TaskAttachment{}};
    task.reminders = {TaskReminder{kDue.addSecs(-3600), -3600, TaskReminderRelation::dueDate}};
    return task;
}

TaskDraft loaded(const VikunjaTask& task, TaskDescriptionFormat format)
{
    TaskDraft draft(fixedClock());
    draft.load(task, format, fixedClock());
    return draft;
}

TaskDraftSave build(const TaskDraft& draft, TaskDescriptionFormat format = TaskDescriptionFormat::html,
                    const VikunjaTask& task = sheetTask())
{
    return TaskDraftSaving::build(draft, task, {label(1), label(2), label(3)}, {user(8), user(9)}, format);
}

} // namespace

class TestTaskDraftSave : public QObject
{
    Q_OBJECT

private slots:
    // An untouched draft gives back the task as it was, its original wire text byte for byte, even where the plain
    // text cannot reproduce it.
    void anUntouchedDraftGivesTheTaskBack()
    {
        const VikunjaTask task = sheetTask();
        const TaskDraftSave save = build(loaded(task, TaskDescriptionFormat::html));
        QCOMPARE(save.task, task);
        QVERIFY(!save.descriptionChanged);
        QCOMPARE(save.edits, TaskRelationshipEdits{});
    }

    void theDescription_data()
    {
        QTest::addColumn<TaskDescriptionFormat>("format");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("html escaped") << TaskDescriptionFormat::html << "a & b < c > d\nnext"
                                      << "a &amp; b &lt; c &gt; d<br>next";
        QTest::newRow("html escapes an entity again") << TaskDescriptionFormat::html << "&amp;"
                                                      << "&amp;amp;";
        QTest::newRow("markdown as typed") << TaskDescriptionFormat::markdown << "  *a* & b\n  "
                                           << "  *a* & b\n  ";
    }
    void theDescription()
    {
        QFETCH(TaskDescriptionFormat, format);
        QFETCH(QString, typed);
        TaskDraft draft = loaded(sheetTask(), format);
        draft.description = typed;
        const TaskDraftSave save = build(draft, format);
        QTEST(save.task.description, "sent");
        QVERIFY(save.descriptionChanged);
    }

    void anEquivalentDescriptionIsUnchanged()
    {
        VikunjaTask task = sheetTask();
        task.description = QStringLiteral("Caf\u00e9");
        TaskDraft draft = loaded(task, TaskDescriptionFormat::markdown);
        draft.description = QStringLiteral("Cafe\u0301");
        const TaskDraftSave save = build(draft, TaskDescriptionFormat::markdown, task);
        QCOMPARE(save.task.description, task.description);
        QVERIFY(!save.descriptionChanged);
    }

    void theEditedFields()
    {
        TaskDraft draft = loaded(sheetTask(), TaskDescriptionFormat::html);
        draft.title = QStringLiteral("  Renew passport and ID \n");
        draft.done = true;
        draft.isFavorite = true;
        draft.projectID = 6;
        draft.labelIDs = {3, 1, 44}; // 44 is no longer offered
        draft.assigneeIDs = {9};
        draft.hasDueDate = false;
        draft.hasStartDate = true;
        draft.priority = 4;
        draft.percentDone = 0.3;
        draft.hexColor = QStringLiteral(" #ab12cd");
        const TaskDraftSave save = build(draft);
        const VikunjaTask& task = save.task;
        QCOMPARE(task.title, QStringLiteral("Renew passport and ID"));
        QVERIFY(task.done && task.isFavorite);
        QCOMPARE(task.projectID, 6);
        QCOMPARE(task.labels, (QList<VikunjaLabel>{label(1), label(3)}));
        QCOMPARE(task.assignees, QList<VikunjaUser>{user(9)});
        QCOMPARE(save.edits, (TaskRelationshipEdits{task.labels, task.assignees}));
        QCOMPARE(task.dueDate, std::nullopt);
        QCOMPARE(task.startDate, std::optional(kNow));
        QCOMPARE(task.endDate, std::nullopt);
        QCOMPARE(task.priority, 4);
        QCOMPARE(task.percentDone, 0.3);
        QCOMPARE(task.hexColor, QStringLiteral("AB12CD"));
        // Carried through as the sheet had them.
        QCOMPARE(task.identifier, QStringLiteral("#7"));
        QCOMPARE(task.bucketID, 3);
        QCOMPARE(task.attachments.size(), 1);
        // The due date is off: its reminder goes with it.
        QVERIFY(task.reminders.isEmpty());
    }

    void theReminders()
    {
        const Instant moved = kDue.addSecs(86400);
        TaskDraft draft = loaded(sheetTask(), TaskDescriptionFormat::html);
        draft.dueDate = moved;
        draft.hasEndDate = true;
        draft.endDate = kDue;
        TaskReminderDraft absolute(kNow);
        TaskReminderDraft twoHours = draft.reminders[0];
        twoHours = TaskReminderDraft(kNow, ReminderMode::relative);
        twoHours.relativeAmount = 2;
        twoHours.relativeUnit = ReminderIntervalUnit::hour;
        TaskReminderDraft afterEnd(kNow, ReminderMode::relative, ReminderReference::endDate);
        afterEnd.relativeAmount = 15;
        afterEnd.relativeUnit = ReminderIntervalUnit::minute;
        afterEnd.direction = ReminderDirection::after;
        TaskReminderDraft fromStart(kNow, ReminderMode::relative, ReminderReference::startDate); // start is off
        TaskReminderDraft zero(kNow, ReminderMode::relative);
        zero.relativeAmount = 0;
        draft.reminders += {absolute, twoHours, fromStart, afterEnd, zero};

        const QList<TaskReminder> sent = build(draft).task.reminders;
        const QList<TaskReminder> expected{
            // The unchanged one follows the moved due date with its period.
            TaskReminder{moved.addSecs(-3600), -3600, TaskReminderRelation::dueDate},
            TaskReminder{kNow, 0, TaskReminderRelation::none},
            TaskReminder{moved.addSecs(-7200), -7200, TaskReminderRelation::dueDate},
            TaskReminder{kDue.addSecs(900), 900, TaskReminderRelation::endDate},
        };
        QCOMPARE(sent, expected);
    }

    // A loaded period beyond what the stepper allows goes out unchanged; the date it falls on is clamped to the
    // years the server holds rather than overflowing.
    void aHugeLoadedPeriodIsSentAndItsDateClamped()
    {
        VikunjaTask task = sheetTask();
        task.reminders = {TaskReminder{kDue, kMax, TaskReminderRelation::dueDate},
                          TaskReminder{kDue, -kMax, TaskReminderRelation::dueDate},
                          TaskReminder{kDue, 1000 * 60, TaskReminderRelation::dueDate}};
        const QList<TaskReminder> sent = build(loaded(task, TaskDescriptionFormat::html), {}, task).task.reminders;
        QCOMPARE(sent.size(), 3);
        QCOMPARE(sent[0].relativePeriod, kMax);
        QCOMPARE(sent[0].reminder.msecs(), TaskDraftSaving::latestMSecs);
        QCOMPARE(sent[1].relativePeriod, -kMax);
        QCOMPARE(sent[1].reminder.msecs(), TaskDraftSaving::earliestMSecs);
        QCOMPARE(sent[2].relativePeriod, 60000);
        QCOMPARE(TaskDraftSaving::addingClamped(Instant::fromMSecs(TaskDraftSaving::latestMSecs - 5000), 10).msecs(),
                 TaskDraftSaving::latestMSecs);
    }

    void theRepeat_data()
    {
        QTest::addColumn<bool>("hasRepeat");
        QTest::addColumn<qint64>("mode");
        QTest::addColumn<qint64>("every");
        QTest::addColumn<TaskIntervalUnit>("unit");
        QTest::addColumn<qint64>("repeatAfter");
        QTest::addColumn<qint64>("repeatMode");
        QTest::newRow("off keeps nothing") << false << 2LL << 3LL << TaskIntervalUnit::day << 0LL << 0LL;
        QTest::newRow("monthly") << true << 1LL << 3LL << TaskIntervalUnit::day << 0LL << 1LL;
        QTest::newRow("every 3 days from completion") << true << 2LL << 3LL << TaskIntervalUnit::day << 259200LL << 2LL;
        QTest::newRow("every 2 weeks") << true << 0LL << 2LL << TaskIntervalUnit::week << 1209600LL << 0LL;
    }
    void theRepeat()
    {
        QFETCH(bool, hasRepeat);
        QFETCH(qint64, mode);
        QFETCH(qint64, every);
        QFETCH(TaskIntervalUnit, unit);
        TaskDraft draft = loaded(sheetTask(), TaskDescriptionFormat::html);
        draft.hasRepeat = hasRepeat;
        draft.repeatMode = mode;
        draft.repeatEvery = every;
        draft.repeatUnit = unit;
        const VikunjaTask task = build(draft).task;
        QTEST(task.repeatAfter, "repeatAfter");
        QTEST(task.repeatMode, "repeatMode");
    }

    // The hand-off: what persistTask sends, and a refusal that leaves the caller to keep its draft.
    void theSessionStoresTheSave()
    {
        BackendSession s;
        s.withTasks({sheetTask()});
        TaskDraft draft = loaded(sheetTask(), TaskDescriptionFormat::html);
        draft.title = QStringLiteral("Renew passport and ID");
        draft.labelIDs = {2};
        const TaskDraftSave save = build(draft);

        QObject receiver;
        std::optional<bool> answered;
        QCoro::Task<bool> running =
            TaskDraftSaving::run(s.session.get(), save, &receiver, [&](bool saved) { answered = saved; });
        QVERIFY(runToEnd(std::move(running)).get());
        QCOMPARE(answered, std::optional(true));
        const QList<FakeCall> updates = s.backend->callsOf(QStringLiteral("updateTask"));
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates[0].task->title, QStringLiteral("Renew passport and ID"));
        QVERIFY(!updates[0].descriptionChanged);
        QCOMPARE(s.backend->callsOf(QStringLiteral("replaceTaskLabels")).value(0).labels,
                 QList<VikunjaLabel>{label(2)});
        QCOMPARE(s.openTask(7).title, QStringLiteral("Renew passport and ID"));

        // Refused: false, and the session has said why.
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::refuse(400)});
        answered.reset();
        QVERIFY(!runToEnd(TaskDraftSaving::run(s.session.get(), save, &receiver, [&](bool saved) {
                     answered = saved;
                 })).get());
        QCOMPARE(answered, std::optional(false));
        QVERIFY(s.session->errorMessage());
    }

    // The sheet may be gone when the session answers: nothing is called back then.
    void aGoneReceiverIsNotCalledBack()
    {
        BackendSession s;
        s.withTasks({sheetTask()});
        auto* receiver = new QObject;
        bool called = false;
        auto outcome =
            watch(TaskDraftSaving::run(s.session.get(), build(loaded(sheetTask(), TaskDescriptionFormat::html)),
                                       receiver, [&](bool) { called = true; }));
        delete receiver;
        QVERIFY(waitUntilFinished(outcome));
        QVERIFY(outcome->get());
        QVERIFY(!called);
    }

    // The real local store: "workspace.json" ends up holding the periods, the relation, the repeat and the labels.
    void theLocalStoreHoldsTheSave()
    {
        QTemporaryDir dir;
        BackendSession s;
        const QString folder = dir.filePath(QStringLiteral("Kovra"));
        const auto [store, project, created] = LocalStoreTesting::openStoreWithOneTask(folder);
        const VikunjaLabel urgent = LocalStoreTesting::await(
            store->createLabel(LabelDraft{QStringLiteral("Urgent"), QStringLiteral("e8e8e8")}));
        VikunjaTask other =
            LocalStoreTesting::await(store->createTask(QStringLiteral("Other"), {}, std::nullopt, project.id));
        SessionTesting::of(s.session).setMode(WorkspaceMode::local);
        SessionTesting::of(s.session).setDescriptionFormat(TaskDescriptionFormat::markdown);
        SessionTesting::of(s.session).setClient(store);
        SessionTesting::of(s.session).setWritableProjectIDs({project.id});
        SessionTesting::of(s.session).setTasks({created, other});

        TaskDraft draft = loaded(created, s.session->descriptionFormat());
        draft.hasDueDate = true;
        draft.dueDate = kDue;
        TaskReminderDraft before(kNow, ReminderMode::relative);
        before.relativeAmount = 90;
        before.relativeUnit = ReminderIntervalUnit::minute;
        draft.reminders = {before};
        draft.hasRepeat = true;
        draft.repeatMode = 2;
        draft.repeatEvery = 3;
        draft.repeatUnit = TaskIntervalUnit::day;
        draft.labelIDs = {urgent.id};
        const TaskDraftSave save = TaskDraftSaving::build(draft, created, {urgent}, {}, s.session->descriptionFormat());
        QVERIFY(runToEnd(TaskDraftSaving::run(s.session.get(), save)).get());

        const VikunjaTask stored = LocalStoreTesting::await(store->readTask(created.id));
        QCOMPARE(stored.reminders,
                 (QList<TaskReminder>{TaskReminder{kDue.addSecs(-5400), -5400, TaskReminderRelation::dueDate}}));
        QCOMPARE(stored.repeatAfter, 259200);
        QCOMPARE(stored.repeatMode, 2);
        QCOMPARE(stored.labels.value(0).id, urgent.id);
        const QByteArray file = LocalStoreTesting::readFile(QDir(folder).filePath(QStringLiteral("workspace.json")));
        QVERIFY(file.contains("-5400"));
        QVERIFY(file.contains("\"due_date\""));
        QVERIFY(file.contains("259200"));
    }

    // The real server client against the loopback Vikunja: generation 1 gets the escaped text, generation 2 the
    // typed one.
    void theServerHoldsTheSave_data()
    {
        QTest::addColumn<int>("generation");
        QTest::addColumn<TaskDescriptionFormat>("format");
        QTest::addColumn<QString>("stored");
        QTest::newRow("version 1") << 1 << TaskDescriptionFormat::html << "a&lt;b &amp; c<br>next";
        QTest::newRow("version 2") << 2 << TaskDescriptionFormat::markdown << "a<b & c\nnext";
    }
    void theServerHoldsTheSave()
    {
        QFETCH(int, generation);
        QFETCH(TaskDescriptionFormat, format);
        VikunjaTestServer server;
        StatefulVikunja vikunja(server, generation);
        Project errands;
        errands.id = 5;
        errands.title = QStringLiteral("Errands");
        errands.maxPermission = 2;
        vikunja.projects.append(errands);
        vikunja.labels.append(label(1));
        VikunjaTask task = sheetTask();
        task.attachments.clear();
        task.identifier.clear();
        task.bucketID = 0;
        vikunja.tasks.append(StatefulVikunja::TaskRow{task, {}});

        BackendSession s;
        SessionTesting::of(s.session).setDescriptionFormat(format);
        SessionTesting::of(s.session).setClient(std::make_shared<APIClient>(server.baseUrl()));
        SessionTesting::of(s.session).setTasks({task});

        TaskDraft draft = loaded(task, format);
        draft.description = QStringLiteral("a<b & c\nnext");
        draft.labelIDs = {1};
        draft.priority = 3;
        const TaskDraftSave save = TaskDraftSaving::build(draft, task, {label(1)}, {}, s.session->descriptionFormat());
        QVERIFY(runToEnd(TaskDraftSaving::run(s.session.get(), save)).get());

        const StatefulVikunja::TaskRow* row = vikunja.task(7);
        QVERIFY(row);
        QTEST(row->task.description, "stored");
        QCOMPARE(row->task.priority, 3);
        QCOMPARE(row->task.reminders.value(0).relativePeriod, -3600);
        QCOMPARE(row->labelIDs, QList<qint64>{1});
    }
};

QTEST_GUILESS_MAIN(TestTaskDraftSave)
#include "tst_taskdraftsave.moc"
