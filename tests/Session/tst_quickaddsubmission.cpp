// Turning one typed line into a created task: the sheet's draft rules, the plan worked out before anything is sent
// (project, due date, description, extras, repeat), and the sequence of session calls it makes, against the
// recording backend and against the loopback Vikunja in both API generations.
#include "BackendSession.h"
#include "CalendarTesting.h"
#include "SessionTesting.h"
#include "StatefulVikunja.h"
#include "VikunjaTestServer.h"
#include "WritableProjectPath.h"

#include "Server/APIClient.h"
#include "Session/QuickAddSubmission.h"

#include <QTest>

#include <limits>

using CalendarTesting::local;

namespace {

// Two writable projects with ids 5 and 6, in this order. The order matters: when no usable
// preference is given, reconciliation falls back to the first entry, so 5. Ids such as 7 and 9 in
// the tables below are deliberately outside this list.
const QList<ProjectPath> kWritable{writableProjectPath(5, QStringLiteral("Errands")),
                                   writableProjectPath(6, QStringLiteral("Home"))};

VikunjaLabel label(qint64 id, const QString& title)
{
    return VikunjaLabel{id, title, QString()};
}

Calendar berlin()
{
    return CalendarTesting::zone(QStringLiteral("Europe/Berlin"));
}

// 2027-01-15, a Friday, 09:00 in Berlin.
const Instant kNow = Instant::fromSecs(1'800'000'000);

// Fixes the clock, zone and projects, so a plan depends only on the input and the labels. The
// labels default to none; a test that is about a known tag has to pass its own.
QuickAddPlan planFor(const QuickAddInput& input, const QList<VikunjaLabel>& labels = {})
{
    return QuickAddSubmission::plan(input, kNow, berlin(), kWritable, labels);
}

// The recording backend's calls, with the created ids, as "createTask 1001", "updateTask 1001", "createLabel",
// "addTaskLabel 1001 10".
QStringList callLog(const FakeBackend& backend)
{
    // Ids are appended in the order the backend recorded them. A creation in project 5 therefore
    // reads "createTask 5", and a call recorded without ids is just its operation name. Comparing
    // the whole list checks order and count as well as content.
    QStringList log;
    for (const FakeCall& call : backend.calls()) {
        QString line = call.operation;
        for (qint64 id : call.ids)
            line += QLatin1Char(' ') + QString::number(id);
        log.append(line);
    }
    return log;
}

// A session on the recording backend, prepared with the same projects as kWritable and with two
// known labels, 10 and 11. Plans made through it read projects and labels from the session itself,
// so planning and running work from one state.
struct Submission : BackendSession
{
    Submission()
    {
        // This setup must leave the call log empty, because the tests compare the log from its
        // very first entry.
        SessionTesting::of(session).setWritableProjectPaths(kWritable);
        withLabels({label(10, QStringLiteral("home")), label(11, QStringLiteral("Urgent"))});
    }

    // Plans a line for project 5 with no surface date, notes or reveal. Known tags are matched
    // against the session's catalog, so "home" resolves to 10 and "Urgent" to 11, while another
    // name counts as a label to create.
    QuickAddPlan planFor(const QString& line, bool magic = true)
    {
        QuickAddInput input;
        input.line = line;
        input.projectID = 5;
        // The same id as projectID marks the project as an automatic choice, which lets a typed
        // "+Home" replace it with 6. With a different id, or none, project 5 would count as picked
        // and stay.
        input.reconciledProjectID = 5;
        input.isMagicEnabled = magic;
        return QuickAddSubmission::plan(input, now, berlin(), session->writableProjectPaths(), session->labelCatalog());
    }
    // Returns while the run may still be waiting for the backend. Callers wait for the outcome's
    // finished flag through eventually() before they read get(). The surface only guards the
    // callback: finish is not called once that object is destroyed.
    std::shared_ptr<TaskOutcome<std::optional<VikunjaTask>>> start(const QuickAddPlan& plan, QObject* surface = nullptr,
                                                                   std::function<void(bool)> finish = {})
    {
        return watch(QuickAddSubmission::run(session.get(), plan, surface, std::move(finish)));
    }
};

} // namespace

// The draft and plan tests are plain calls without a session. The sequence tests each build their
// own Submission, so the call log starts empty and the first created id is 1001 every time. Qt
// Test runs a slot once per row of the slot with the same name plus "_data".
class TestQuickAddSubmission : public QObject
{
    Q_OBJECT

private slots:
    // The sheet's draft

    void draftValidity_data()
    {
        // Column names and types must match the QFETCH lines exactly. That is why the ids below
        // are written as qint64(5): a plain 5 would be an int, and Qt Test rejects a value whose
        // type differs from its column.
        QTest::addColumn<QString>("title");
        QTest::addColumn<qint64>("projectID"); // 0: none
        QTest::addColumn<bool>("withProjects");
        QTest::addColumn<bool>("valid");
        QTest::newRow("title and a writable project") << "Renew" << qint64(5) << true << true;
        // Blanks, line breaks and tabs alone do not make a title, so testing for an empty string
        // would not be enough.
        QTest::newRow("blank title") << " \n\t" << qint64(5) << true << false;
        QTest::newRow("no project") << "Renew" << qint64(0) << true << false;
        // Having an id is not enough either; it must still be in the writable list, which holds 5
        // and 6.
        QTest::newRow("project no longer writable") << "Renew" << qint64(7) << true << false;
        QTest::newRow("no writable projects") << "Renew" << qint64(5) << false << false;
    }
    void draftValidity()
    {
        QFETCH(QString, title);
        QFETCH(qint64, projectID);
        QFETCH(bool, withProjects);
        QFETCH(bool, valid);
        TaskEntryDraft draft;
        draft.title = title;
        // Zero in the table leaves the optional unset, which is the state of a sheet where no
        // project has been chosen yet.
        if (projectID)
            draft.projectID = projectID;
        QCOMPARE(draft.isValid(withProjects ? kWritable : QList<ProjectPath>{}), valid);
    }

    // Covers the fallback chain: keep a pick that is still writable, else take the preferred
    // project if it is writable, else the first one, else none. A fallback is also stored as the
    // reconciled id, which later marks it as an automatic choice.
    void draftProjectReconciliation_data()
    {
        QTest::addColumn<qint64>("picked"); // 0: none
        QTest::addColumn<qint64>("preferred");
        QTest::addColumn<bool>("withProjects");
        QTest::addColumn<qint64>("chosen");
        QTest::addColumn<qint64>("reconciled");
        // A pick that stays writable is kept, and so is what the sheet chose before (here: none).
        QTest::newRow("picked and writable") << qint64(6) << qint64(5) << true << qint64(6) << qint64(0);
        QTest::newRow("the default") << qint64(0) << qint64(6) << true << qint64(6) << qint64(6);
        // Pick 7 is not in the list, so preferred 6 is taken and both fields become 6. The lost
        // pick no longer counts as one, and a typed project may replace the new choice.
        QTest::newRow("picked one gone, the default") << qint64(7) << qint64(6) << true << qint64(6) << qint64(6);
        QTest::newRow("default not writable, the first") << qint64(0) << qint64(9) << true << qint64(5) << qint64(5);
        QTest::newRow("no default, the first") << qint64(0) << qint64(0) << true << qint64(5) << qint64(5);
        // With an empty list even the former pick 6 is dropped, so the draft cannot keep pointing
        // at a project it may not write to.
        QTest::newRow("none writable") << qint64(6) << qint64(6) << false << qint64(0) << qint64(0);
    }
    void draftProjectReconciliation()
    {
        QFETCH(qint64, picked);
        QFETCH(qint64, preferred);
        QFETCH(bool, withProjects);
        QFETCH(qint64, chosen);
        QFETCH(qint64, reconciled);
        TaskEntryDraft draft;
        // The field is set directly instead of through pickProject(), so reconciledProjectID
        // starts unset and the first row can show that a kept pick leaves it alone.
        if (picked)
            draft.projectID = picked;
        draft.reconcileProjectSelection(preferred ? std::optional<qint64>(preferred) : std::nullopt,
                                        withProjects ? kWritable : QList<ProjectPath>{});
        QCOMPARE(draft.projectID.value_or(0), chosen);
        QCOMPARE(draft.reconciledProjectID.value_or(0), reconciled);
    }

    // The current project is kept while it is in the list; otherwise the fallback is used, and
    // without one the result is 0. Here 4 is not in {7, 9}, so it gives 9 with the fallback and 0
    // without.
    void panelProjectResolution()
    {
        QCOMPARE(QuickAddSubmission::resolvedProjectID(7, {7, 9}, 9), 7);
        QCOMPARE(QuickAddSubmission::resolvedProjectID(4, {7, 9}, 9), 9);
        QCOMPARE(QuickAddSubmission::resolvedProjectID(4, {7, 9}, std::nullopt), 0);
    }

    // The plan

    void repeatTable_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<int>("unit");
        QTest::addColumn<bool>("monthly");
        QTest::addColumn<qint64>("repeatAfter"); // -1: no repeat written
        QTest::addColumn<qint64>("repeatMode");
        using Unit = ParsedRepeat::Unit;
        // Intervals are stored in seconds: 2 × 7 × 86400 = 1209600.
        QTest::newRow("2 weeks") << qint64(2) << int(Unit::weeks) << false << qint64(1209600) << qint64(0);
        QTest::newRow("3 days") << qint64(3) << int(Unit::days) << false << qint64(259200) << qint64(0);
        QTest::newRow("12 hours") << qint64(12) << int(Unit::hours) << false << qint64(43200) << qint64(0);
        // Without the monthly flag a month is a fixed 30 days: 2 × 30 × 86400 = 5184000. A year is
        // likewise 365 days, 31536000 seconds, so neither follows the calendar.
        QTest::newRow("2 months of 30 days") << qint64(2) << int(Unit::months) << false << qint64(5184000) << qint64(0);
        QTest::newRow("yearly") << qint64(1) << int(Unit::years) << false << qint64(31536000) << qint64(0);
        // The monthly flag switches to mode 1 and leaves the interval at 0, although amount and
        // unit alone would have given 30 days.
        QTest::newRow("monthly") << qint64(1) << int(Unit::months) << true << qint64(0) << qint64(1);
        // Zero and negative amounts give no repeat at all, rather than a stored interval of 0 or
        // less.
        QTest::newRow("0 days") << qint64(0) << int(Unit::days) << false << qint64(-1) << qint64(0);
        QTest::newRow("-2 years") << qint64(-2) << int(Unit::years) << false << qint64(-1) << qint64(0);
        const qint64 max = std::numeric_limits<qint64>::max();
        // Integer division gives 292471208677 years, the largest count whose seconds still fit in
        // a qint64. One year more would exceed the maximum. Signed overflow is undefined in C++,
        // so the range has to be checked before multiplying, not by looking at the product.
        QTest::newRow("largest that fits")
            << max / 31536000 << int(Unit::years) << false << (max / 31536000) * 31536000 << qint64(0);
        QTest::newRow("one more overflows")
            << max / 31536000 + 1 << int(Unit::years) << false << qint64(-1) << qint64(0);
        QTest::newRow("largest amount") << max << int(Unit::hours) << false << qint64(-1) << qint64(0);
    }
    void repeatTable()
    {
        QFETCH(qint64, amount);
        QFETCH(int, unit);
        QFETCH(bool, monthly);
        QFETCH(qint64, repeatAfter);
        QFETCH(qint64, repeatMode);
        const std::optional<QuickAddRepeat> repeat =
            QuickAddSubmission::repeatFor(ParsedRepeat{amount, ParsedRepeat::Unit(unit), monthly});
        // A negative expectation stands for no repeat. The early return keeps such rows away from
        // the dereferences below.
        if (repeatAfter < 0) {
            QVERIFY(!repeat);
            return;
        }
        // QVERIFY leaves the function when it fails, so the optional is only dereferenced when it
        // holds a value.
        QVERIFY(repeat);
        QCOMPARE(repeat->repeatAfter, repeatAfter);
        QCOMPARE(repeat->repeatMode, repeatMode);
    }

    // A repeat the parser reads but that cannot be stored writes no repeat; the rest of the line still counts.
    void unusableRepeatsWriteNone()
    {
        QuickAddInput input;
        input.line = QStringLiteral("Stretch every 0 days !2");
        input.projectID = 5;
        const QuickAddPlan plan = planFor(input);
        // The repeat words leave the title even though their repeat is dropped, so the user does
        // not get "Stretch every 0 days" as a task name.
        QCOMPARE(plan.title, QStringLiteral("Stretch"));
        QVERIFY(!plan.repeat);
        QCOMPARE(plan.priority, std::optional<qint64>(2));
        // The priority alone makes this true. With neither repeat nor priority the creation would
        // need no follow-up save.
        QVERIFY(plan.hasExtras());
    }

    void projectAndDuePrecedence_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("picked");
        QTest::addColumn<qint64>("reconciled"); // 0: none
        QTest::addColumn<QString>("surface");   // "sheet on", "sheet off", "panel today", "panel clear"
        QTest::addColumn<qint64>("projectID");
        QTest::addColumn<QString>("due"); // Berlin wall clock, or "none"
        QTest::addColumn<QString>("title");
        // What a form shows beside its controls: where each of the two came from.
        QTest::addColumn<QString>("marks");
        // The sheet's own date, with its time, beats a date in the line; the word still leaves the title.
        QTest::newRow("sheet, toggle on")
            << "Renew tomorrow" << qint64(5) << qint64(5) << "sheet on" << qint64(5) << "2027-01-20 14:30"
            << "Renew"
            << "date set aside";
        // With the toggle off the sheet's date is ignored, although it is still passed in.
        // "tomorrow" counts from 2027-01-15 and lands on midnight Berlin time of the 16th.
        QTest::newRow("sheet, toggle off")
            << "Renew tomorrow" << qint64(5) << qint64(5) << "sheet off" << qint64(5) << "2027-01-16 00:00"
            << "Renew"
            << "date from line";
        QTest::newRow("sheet, no date at all")
            << "Renew" << qint64(5) << qint64(5) << "sheet off" << qint64(5) << "none"
            << "Renew"
            << "";
        // Today means the start of the day, 00:00, not the 09:00 of kNow.
        QTest::newRow("panel today ignores the line")
            << "Renew tomorrow" << qint64(5) << qint64(5) << "panel today" << qint64(5) << "2027-01-15 00:00"
            << "Renew"
            << "date set aside";
        QTest::newRow("panel clear takes the line")
            << "Renew tomorrow" << qint64(5) << qint64(5) << "panel clear" << qint64(5) << "2027-01-16 00:00"
            << "Renew"
            << "date from line";
        QTest::newRow("panel clear, no date")
            << "Renew" << qint64(5) << qint64(5) << "panel clear" << qint64(5) << "none"
            << "Renew"
            << "";
        // "+" names a project: it wins over the automatic choice, never over a pick.
        QTest::newRow("typed project, automatic choice")
            << "Renew +Home" << qint64(5) << qint64(5) << "sheet off" << qint64(6) << "none"
            << "Renew"
            << "project from line";
        // Picked 5 and reconciled 6 differ, so 5 counts as chosen by hand. Home is recognised and
        // leaves the title, but it is reported as set aside instead of used.
        QTest::newRow("typed project, picked by hand")
            << "Renew +Home" << qint64(5) << qint64(6) << "panel clear" << qint64(5) << "none"
            << "Renew"
            << "project set aside";
        // An unset reconciled id is treated like a pick: only an id equal to the project makes the
        // choice automatic.
        QTest::newRow("typed project, nothing reconciled")
            << "Renew +Home" << qint64(5) << qint64(0) << "sheet off" << qint64(5) << "none"
            << "Renew"
            << "project set aside";
        // Garden is not a writable project, so nothing was recognised: the project stays 5 and
        // neither project mark is set.
        QTest::newRow("unknown project stays in the title")
            << "Renew +Garden" << qint64(5) << qint64(5) << "sheet off" << qint64(5) << "none"
            << "Renew"
            << "";
    }
    // Checks the rule twice for each row, once through the finished plan and once through
    // outcome(), which the forms use while the user types. Both must give the same project and
    // date, or a form would show something other than what gets created.
    void projectAndDuePrecedence()
    {
        QFETCH(QString, line);
        QFETCH(qint64, picked);
        QFETCH(qint64, reconciled);
        QFETCH(QString, surface);
        QFETCH(qint64, projectID);
        QFETCH(QString, due);
        QFETCH(QString, title);
        const Calendar calendar = berlin();
        QuickAddInput input;
        input.line = line;
        input.projectID = picked;
        if (reconciled)
            input.reconciledProjectID = reconciled;
        // The first word of the surface selects the kind of date control and the last word its
        // state. The sheet passes its date in both states, so the toggle alone decides whether it
        // counts.
        if (surface.startsWith(QLatin1String("sheet")))
            input.due = QuickAddDueChoice::sheet(surface.endsWith(QLatin1String("on")),
                                                 local(calendar, QStringLiteral("2027-01-20 14:30")));
        else
            input.due = QuickAddDueChoice::panel(surface.endsWith(QLatin1String("today")) ? RescheduleTarget::today
                                                                                          : RescheduleTarget::clear,
                                                 kNow, calendar);
        const QuickAddPlan plan = planFor(input);
        QCOMPARE(plan.projectID, projectID);
        QCOMPARE(CalendarTesting::localText(calendar, plan.dueDate), due);
        if (!line.contains(QLatin1String("Garden")))
            QCOMPARE(plan.title, title);

        // The forms show the same rule before submission.
        QFETCH(QString, marks);
        // Parsed with the same clock, zone, projects and empty label list that planFor() uses; any
        // difference here could make the two results disagree for reasons unrelated to the rule.
        const ParsedQuickAdd parsed = QuickAddMagic::parse(line, kNow, calendar, kWritable, {});
        const QuickAddOutcome shown = QuickAddSubmission::outcome(input, &parsed);
        QCOMPARE(shown.projectID, plan.projectID);
        QCOMPARE(shown.dueDate, plan.dueDate);
        // Project marks are collected before date marks, and the strings in the table depend on
        // that order.
        QStringList found;
        if (shown.projectFromLine)
            found.append(QStringLiteral("project from line"));
        if (shown.projectSetAside)
            found.append(QStringLiteral("project set aside"));
        if (shown.dueFromLine)
            found.append(QStringLiteral("date from line"));
        if (shown.dueSetAside)
            found.append(QStringLiteral("date set aside"));
        QCOMPARE(found.join(QStringLiteral(", ")), marks);
    }

    // A project picked by hand wins over a typed one, even when it is the one the sheet had chosen itself.
    void aProjectPickedByHandIsNoLongerAutomatic()
    {
        TaskEntryDraft draft;
        // An empty draft with preferred project 5 gets 5 in both fields, the state that counts as
        // automatic.
        draft.reconcileProjectSelection(5, kWritable);
        QCOMPARE(draft.reconciledProjectID, std::optional<qint64>(5));
        // Picking the same id changes no visible value, but it must end the automatic state.
        // Otherwise the equal ids would let "+Home" move the task to 6.
        draft.pickProject(5);
        QuickAddInput input;
        input.line = QStringLiteral("Renew +Home");
        input.projectID = *draft.projectID;
        input.reconciledProjectID = draft.reconciledProjectID;
        QCOMPARE(planFor(input).projectID, 5);
        // A later change of the writable list keeps the pick.
        draft.reconcileProjectSelection(6, kWritable);
        // The new preference 6 is ignored because 5 is still writable.
        QCOMPARE(draft.projectID, std::optional<qint64>(5));
    }

    // Magic off: the line is the title as typed, nothing else is read from it; the notes go as typed.
    void magicOffTakesTheLineAsTyped()
    {
        QuickAddInput input;
        // Holds a priority, a date, a known tag and a project as well as outer blanks, so reading
        // or trimming any part of it would show up in one of the checks below.
        input.line = QStringLiteral("  Call mum !3 tomorrow *home +Home ");
        input.description = QStringLiteral(" a<b &\nc ");
        input.projectID = 5;
        input.reconciledProjectID = 5;
        input.isMagicEnabled = false;
        const QuickAddPlan plan = planFor(input, {label(10, QStringLiteral("home"))});
        QCOMPARE(plan.title, input.line);
        QCOMPARE(plan.description, input.description);
        QCOMPARE(plan.projectID, 5);
        QVERIFY(!plan.dueDate);
        QVERIFY(!plan.hasExtras());
        QVERIFY(plan.labels.matchedLabels.isEmpty());
        QVERIFY(plan.labels.labelsToCreate.isEmpty());
        // With magic off there is nothing to preview, even for a line full of tokens.
        QVERIFY(!QuickAddSubmission::understood(input.line, false, kNow, berlin(), kWritable, {}));
    }

    void whatThePreviewShows_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("shown");
        QTest::newRow("blank") << " \n " << false;
        // A plain title yields no preview: it would only repeat what was typed.
        QTest::newRow("only a title") << "Renew passport" << false;
        QTest::newRow("a priority") << "Renew !3" << true;
        QTest::newRow("a known tag") << "Renew *home" << true;
    }
    void whatThePreviewShows()
    {
        QFETCH(QString, line);
        QFETCH(bool, shown);
        QCOMPARE(bool(QuickAddSubmission::understood(line, true, kNow, berlin(), kWritable,
                                                     {label(10, QStringLiteral("home"))})),
                 shown);
    }

    // The sequence

    void callsForEachKindOfLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("magic");
        // In these logs the id after createTask is the project, 5. The recording backend hands out
        // ids from 1001, here the task; the label created next gets 1002.
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("only a title") << "Renew passport" << true << QStringList{"createTask 5"};
        // The priority goes out in a second call, which can only follow the creation because it
        // needs the new task's id.
        QTest::newRow("only a priority") << "Renew !3" << true << QStringList{"createTask 5", "updateTask 1001"};
        // Known tags in parse order first, then the new one created (the list reloaded) and attached.
        QTest::newRow("two known tags and a new one")
            << "Renew *Urgent *fresh *home" << true
            << QStringList{"createTask 5",         "createLabel",          "listLabels",
                           "addTaskLabel 1001 11", "addTaskLabel 1001 10", "addTaskLabel 1001 1002"};
        QTest::newRow("magic off") << "Renew !3 *home tomorrow" << false << QStringList{"createTask 5"};
    }
    void callsForEachKindOfLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, magic);
        QFETCH(QStringList, calls);
        Submission s;
        // A counter rather than a flag, so a callback that comes twice is caught as well.
        int finished = 0;
        bool createdFlag = false;
        QObject surface;
        // The lambda holds references to locals of this test, so the run has to end before the
        // function returns; the wait below sees to that.
        const auto outcome = s.start(s.planFor(line, magic), &surface, [&](bool created) {
            ++finished;
            createdFlag = created;
        });
        QVERIFY(eventually([&] { return outcome->finished; }));
        QCOMPARE(callLog(*s.backend), calls);
        QCOMPARE(finished, 1);
        QVERIFY(createdFlag);
        QVERIFY(outcome->get().has_value());
        // The saving state must be released at the end, since the session refuses another creation
        // while it is set.
        QVERIFY(!s.session->isSavingTask());
        if (!magic)
            QCOMPARE(s.backend->callsOf(QStringLiteral("createTask")).value(0).text,
                     QStringLiteral("Renew !3 *home tomorrow"));
    }

    // Every extra is written onto one copy of the created task, saved once; the tags go to the created id.
    void extrasAreSavedTogether()
    {
        Submission s;
        const auto outcome = s.start(s.planFor(QStringLiteral("Water plants every 2 weeks !4 defer until monday")));
        QVERIFY(eventually([&] { return outcome->finished; }));
        // Priority, repeat and start date arrive in a single updateTask. Separate saves could
        // overwrite each other if each started from the task as it was created.
        const QList<FakeCall> saves = s.backend->callsOf(QStringLiteral("updateTask"));
        QCOMPARE(saves.size(), 1);
        const VikunjaTask saved = *saves.first().task;
        QCOMPARE(saved.id, 1001);
        QCOMPARE(saved.title, QStringLiteral("Water plants"));
        QCOMPARE(saved.priority, 4);
        QCOMPARE(saved.repeatAfter, 1209600);
        QCOMPARE(saved.repeatMode, 0);
        // The Monday after Friday 2027-01-15 is the 18th, again at local midnight.
        QCOMPARE(CalendarTesting::localText(berlin(), saved.startDate), QStringLiteral("2027-01-18 00:00"));
        // The notes already went out with the creation, so this save must not report them as
        // changed.
        QVERIFY(!saves.first().descriptionChanged);
    }

    void failedCreationKeepsEverything()
    {
        Submission s;
        s.backend->script(QStringLiteral("createTask"), {FakeBehaviour::refuse(500)});
        // A list records both how often the callback came and with which value.
        QList<bool> finishes;
        QObject surface;
        const auto outcome = s.start(s.planFor(QStringLiteral("Renew !3 *fresh")), &surface,
                                     [&](bool created) { finishes.append(created); });
        QVERIFY(eventually([&] { return outcome->finished; }));
        // Without a created id there is nothing to save extras or tags onto, so the sequence stops
        // before creating the label "fresh" as well.
        QCOMPARE(callLog(*s.backend), QStringList{"createTask 5"});
        QCOMPARE(finishes, QList<bool>{false});
        QVERIFY(!outcome->get());
        // The refusal is shown to the user, unlike the empty title in the next test.
        QVERIFY(!s.shown().isEmpty());
    }

    // A title made only of understood parts is empty: the session refuses silently, nothing is sent.
    void aLineOfOnlyTokensCreatesNothing()
    {
        Submission s;
        QList<bool> finishes;
        QObject surface;
        const auto outcome =
            s.start(s.planFor(QStringLiteral("*home !3")), &surface, [&](bool created) { finishes.append(created); });
        QVERIFY(eventually([&] { return outcome->finished; }));
        QVERIFY(s.backend->calls().isEmpty());
        QCOMPARE(finishes, QList<bool>{false});
        QCOMPARE(s.shown(), QString());
    }

    // The save and a tag fail: the sequence goes on, and the surface finishes as after a success.
    void failingLaterStepsStillFinish()
    {
        Submission s;
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::refuse(500)});
        s.backend->script(QStringLiteral("createLabel"), {FakeBehaviour::refuse(400)});
        QList<bool> finishes;
        QObject surface;
        const auto outcome = s.start(s.planFor(QStringLiteral("Renew !3 *fresh *home")), &surface,
                                     [&](bool created) { finishes.append(created); });
        QVERIFY(eventually([&] { return outcome->finished; }));
        // The refused label "fresh" leads to neither a reload nor an attach call, while the known
        // tag 10 is still attached after both failures.
        QCOMPARE(callLog(*s.backend),
                 (QStringList{"createTask 5", "updateTask 1001", "createLabel", "addTaskLabel 1001 10"}));
        // The callback reports whether the task was created, not whether every extra was stored.
        // Reporting false here would invite a second submission and a duplicate task.
        QCOMPARE(finishes, QList<bool>{true});
    }

    // While a creation is held, a second submission is refused by the session; the first one finishes.
    void aSecondCreationWaitsForNone()
    {
        Submission s;
        s.backend->script(QStringLiteral("createTask"), {FakeBehaviour::hold()});
        const auto first = s.start(s.planFor(QStringLiteral("First")));
        // The first creation must have reached the backend before the second starts; otherwise the
        // test would depend on which one gets there first.
        QVERIFY(eventually([&] { return s.backend->heldCount() == 1; }));
        QVERIFY(s.session->isSavingTask());
        const auto second = s.start(s.planFor(QStringLiteral("Second")));
        // The second run ends while the first is still held, which shows that it is refused and
        // not queued behind it.
        QVERIFY(eventually([&] { return second->finished; }));
        QVERIFY(!second->get());
        s.backend->releaseHeld();
        QVERIFY(eventually([&] { return first->finished; }));
        QVERIFY(first->get());
        QCOMPARE(s.backend->callsOf(QStringLiteral("createTask")).size(), 1);
    }

    // A surface that goes away mid-run is never called back; the sequence still ends.
    void aSurfaceGoneIsNotCalled()
    {
        Submission s;
        s.backend->script(QStringLiteral("createTask"), {FakeBehaviour::hold()});
        // Owned through a pointer so that it can be destroyed in the middle of the run.
        auto surface = std::make_unique<QObject>();
        int finishes = 0;
        const auto outcome =
            s.start(s.planFor(QStringLiteral("Renew *home")), surface.get(), [&](bool) { ++finishes; });
        QVERIFY(eventually([&] { return s.backend->heldCount() == 1; }));
        // Must stay between the wait and the release: the surface has to vanish while the creation
        // is pending, so that the run resumes without it.
        surface.reset();
        s.backend->releaseHeld();
        QVERIFY(eventually([&] { return outcome->finished; }));
        QCOMPARE(finishes, 0);
        QCOMPARE(callLog(*s.backend), (QStringList{"createTask 5", "addTaskLabel 1001 10"}));
    }

    // Unreachable server with offline files: the task is kept under -1, its extras and tag change queued, and the
    // new tag (which needs the server) left out.
    void offlineCreationQueuesItsExtras()
    {
        Submission s;
        s.withOfflineStore();
        s.backend->script(QStringLiteral("createTask"), {FakeBehaviour::transport()});
        // The predicate accepts each createLabel call, so the label cannot get through on a later
        // attempt either.
        s.backend->behaveWhen(
            QStringLiteral("createLabel"), [](const FakeCall&) { return true; }, FakeBehaviour::transport());
        QList<bool> finishes;
        QObject surface;
        const auto outcome = s.start(s.planFor(QStringLiteral("Renew !3 *home *fresh")), &surface,
                                     [&](bool created) { finishes.append(created); });
        QVERIFY(eventually([&] { return outcome->finished; }));
        QCOMPARE(finishes, QList<bool>{true});
        // Negative because no server has assigned an id yet; the queued changes refer to the task
        // by this local id.
        QCOMPARE(outcome->get()->id, -1);
        const VikunjaTask kept = s.openTask(-1);
        QCOMPARE(kept.priority, 3);
        QCOMPARE(kept.labels.size(), 1);
        QCOMPARE(kept.labels.first().id, 10);
        // The order matters for sending later: the creation comes first because the update and the
        // label change both need the task to exist.
        const QList<OutboxOperation> queued = s.queued();
        QCOMPARE(queued.size(), 3);
        QVERIFY(queued.at(0).as<OutboxOperation::CreateTask>());
        QCOMPARE(queued.at(1).as<OutboxOperation::UpdateTask>()->task.priority, 3);
        // Only "home" is queued. "fresh" never received an id, so there is nothing to attach.
        QCOMPARE(queued.at(2).as<OutboxOperation::SetLabels>()->labels.size(), 1);
        QVERIFY(s.session->pendingSyncTaskIDs().contains(-1));
    }

    // The real server client and the loopback Vikunja: the server ends up holding the whole task; on version 1
    // the notes arrive escaped once, on version 2 exactly as typed.
    void theServerHoldsTheWholeTask_data()
    {
        QTest::addColumn<int>("generation");
        QTest::addColumn<QString>("storedNotes");
        QTest::newRow("version 1") << 1 << "a&lt;b &amp; c<br>next line";
        QTest::newRow("version 2") << 2 << "a<b & c\nnext line";
    }
    void theServerHoldsTheWholeTask()
    {
        QFETCH(int, generation);
        QFETCH(QString, storedNotes);
        // Declared before the objects that use it. Locals are destroyed in reverse order, so the
        // server outlives both the Vikunja state and the session's client.
        VikunjaTestServer server;
        StatefulVikunja vikunja(server, generation);
        Project errands;
        errands.id = 5;
        errands.title = QStringLiteral("Errands");
        errands.maxPermission = 2;
        vikunja.projects.append(errands);
        vikunja.labels.append(label(10, QStringLiteral("home")));

        Submission s;
        // The session's "home" must carry the same id, 10, as on the server, or the plan would
        // refer to a label the server does not have.
        s.withLabels({label(10, QStringLiteral("home"))});
        // From here on the session talks HTTP to the loopback server and the recording backend is
        // bypassed, so this test checks stored rows instead of a call log.
        SessionTesting::of(s.session).setClient(std::make_shared<APIClient>(server.baseUrl()));

        QuickAddInput input;
        input.line = QStringLiteral("Renew passport !3 every 2 weeks defer until monday *home *fresh");
        input.description = QStringLiteral("a<b & c\nnext line");
        input.projectID = 5;
        input.reconciledProjectID = 5;
        input.reveal = true;
        // Planned directly because the fixture's planFor() takes only a line and a magic flag,
        // while this test also needs notes and reveal.
        const QuickAddPlan plan = QuickAddSubmission::plan(input, s.now, berlin(), s.session->writableProjectPaths(),
                                                           s.session->labelCatalog());
        const auto outcome = s.start(plan);
        QVERIFY(eventually([&] { return outcome->finished; }));
        QVERIFY(outcome->get());

        // Looked up by title, which also proves that all the tokens were removed from it before
        // sending.
        const StatefulVikunja::TaskRow* row = vikunja.taskTitled(QStringLiteral("Renew passport"));
        QVERIFY(row);
        QCOMPARE(row->task.projectID, 5);
        QCOMPARE(row->task.description, storedNotes);
        QCOMPARE(row->task.priority, 3);
        QCOMPARE(row->task.repeatAfter, 1209600);
        QCOMPARE(CalendarTesting::localText(berlin(), row->task.startDate), QStringLiteral("2027-01-18 00:00"));
        // The new tag was created on the server; attaching tags one at a time is a route the loopback Vikunja does
        // not serve, so the attach calls are checked against the recording backend above.
        QStringList labels;
        for (const VikunjaLabel& known : vikunja.labels)
            labels.append(known.title);
        // "home" was there at the start, so it is not created again; "fresh" is appended once
        // behind it.
        QCOMPARE(labels, (QStringList{"home", "fresh"}));
        // Revealed: selected in the session.
        QCOMPARE(s.session->selectedTaskID(), std::optional<qint64>(row->task.id));
    }
};

int main(int argc, char** argv)
{
    // The session's date rules use the system's zone.
    qputenv("TZ", "Europe/Berlin");
    // Created after the zone is set, so nothing reads the system's zone earlier. The application
    // object also provides the event loop that the asynchronous runs and the loopback server
    // depend on.
    QCoreApplication app(argc, argv);
    TestQuickAddSubmission test;
    // Zero only when all tests pass, so the exit code tells the test runner the result.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quickaddsubmission.moc"
