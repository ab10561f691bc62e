// Saving the task editor's draft: each field of the task it becomes, the description rule in both formats, the
// reminders kept, dropped and following a moved date, the repeat, the labels and assignees resolved against what the
// editor offers; only what the user changed written over a copy changed elsewhere meanwhile; then the hand-off to the
// real session over the recording backend, the local store on disk and the loopback Vikunja in both API generations.
#include "BackendSession.h"
#include "LocalStoreTesting.h"
#include "SessionTesting.h"
#include "StatefulVikunja.h"
#include "VikunjaTestServer.h"

#include "Server/APIClient.h"
#include "Session/TaskDraftSave.h"

#include <QTest>

#include <functional>
#include <limits>

namespace {

// The negative -kMax is representable too, so both signs can serve as a reminder period without
// overflowing in the test itself.
constexpr qint64 kMax = std::numeric_limits<qint64>::max();
// Both instants are fixed so that expected dates can be compared exactly. kDue lies 100000 seconds
// after kNow, so a reminder an hour or two before it still falls after "now".
const Instant kNow = Instant::fromSecs(1'800'000'000);
const Instant kDue = Instant::fromSecs(1'800'100'000);

// Every draft in these tests takes its "now" from here. A date switched on without being set
// therefore comes out as exactly kNow, which several expectations rely on.
SessionClock fixedClock()
{
    return [] { return kNow; };
}

// Depends on the id alone: two calls with the same id give equal values, so whole label lists can
// be compared instead of ids.
VikunjaLabel label(qint64 id)
{
    return VikunjaLabel{id, QStringLiteral("label %1").arg(id), QStringLiteral("ff0000")};
}

VikunjaUser user(qint64 id)
{
    return VikunjaUser{id, {}, QStringLiteral("user%1").arg(id)};
}

// The stored task most tests start from. It has no labels, assignees, start date, end date or
// repeat, so whatever of these shows up in a save came from the draft. The description holds a
// non-breaking space entity that plain text loses, and the reminder's date agrees with its period:
// kDue less 3600 seconds.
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

// Gives the draft as the editor holds it right after opening the task. The tests use it twice
// over: as the draft to edit, and as the untouched baseline that the save compares the edited
// draft with.
TaskDraft loaded(const VikunjaTask& task, TaskDescriptionFormat format)
{
    TaskDraft draft(fixedClock());
    draft.load(task, format, fixedClock());
    return draft;
}

// Builds a save for the case where nothing changed elsewhere: the baseline is loaded afresh from
// the same task that is passed as the current copy. The format has to be the one the draft was
// loaded with, since the baseline's description is read in it. On offer are labels 1 to 3 and
// users 8 and 9; a test that needs others calls TaskDraftSaving::build itself.
TaskDraftSave build(const TaskDraft& draft, TaskDescriptionFormat format = TaskDescriptionFormat::html,
                    const VikunjaTask& task = sheetTask())
{
    return TaskDraftSaving::build(draft, loaded(task, format), task, {label(1), label(2), label(3)}, {user(8), user(9)},
                                  format);
}

// One field of the task: a change made to it elsewhere while the sheet is open, the user's change in the draft, and
// that change as the saved task carries it.
struct FieldCase
{
    // Applied to the current copy only, never to the baseline, so the save sees it as a change the
    // user did not make.
    std::function<void(VikunjaTask&)> elsewhere;
    std::function<void(TaskDraft&)> here;
    // Applied on top of the change made elsewhere, so it must also undo what that change left in
    // the same field.
    std::function<void(VikunjaTask&)> saved;
};

// Keyed by the name used in the test rows. The map is built anew for each call, and its keys come
// out sorted, so the rows run in alphabetical order rather than in the order written here.
QMap<QString, FieldCase> fieldCases()
{
    return {
        {"title",
         {[](VikunjaTask& t) { t.title = "Renamed elsewhere"; }, [](TaskDraft& d) { d.title = " Renamed here "; },
          [](VikunjaTask& t) { t.title = "Renamed here"; }}},
        {"description",
         {[](VikunjaTask& t) { t.description = QStringLiteral("<p>Elsewhere</p>"); },
          [](TaskDraft& d) { d.description = "a & b"; },
          [](VikunjaTask& t) { t.description = QStringLiteral("a &amp; b"); }}},
        {"done",
         {[](VikunjaTask& t) { t.done = true; }, [](TaskDraft& d) { d.done = true; },
          [](VikunjaTask& t) { t.done = true; }}},
        {"favourite",
         {[](VikunjaTask& t) { t.isFavorite = true; }, [](TaskDraft& d) { d.isFavorite = true; },
          [](VikunjaTask& t) { t.isFavorite = true; }}},
        {"project",
         {[](VikunjaTask& t) { t.projectID = 6; }, [](TaskDraft& d) { d.projectID = 8; },
          [](VikunjaTask& t) { t.projectID = 8; }}},
        {"due date",
         {[](VikunjaTask& t) { t.dueDate = kDue.addSecs(86400); }, [](TaskDraft& d) { d.hasDueDate = false; },
          [](VikunjaTask& t) { t.dueDate.reset(); }}},
        {"start date",
         {[](VikunjaTask& t) { t.startDate = kNow.addSecs(60); },
          [](TaskDraft& d) {
              // Switch and date are both set here, while the end date below only has its switch
              // turned on and so is saved as the clock's kNow.
              d.hasStartDate = true;
              d.startDate = kDue;
          },
          [](VikunjaTask& t) { t.startDate = kDue; }}},
        {"end date",
         {[](VikunjaTask& t) { t.endDate = kNow.addSecs(60); }, [](TaskDraft& d) { d.hasEndDate = true; },
          [](VikunjaTask& t) { t.endDate = kNow; }}},
        {"priority",
         {[](VikunjaTask& t) { t.priority = 4; }, [](TaskDraft& d) { d.priority = 2; },
          [](VikunjaTask& t) { t.priority = 2; }}},
        {"progress",
         {[](VikunjaTask& t) { t.percentDone = 0.5; }, [](TaskDraft& d) { d.percentDone = 0.25; },
          [](VikunjaTask& t) { t.percentDone = 0.25; }}},
        {"colour",
         {[](VikunjaTask& t) { t.hexColor = QStringLiteral("00FF00"); }, [](TaskDraft& d) { d.hexColor = " #ab12cd"; },
          [](VikunjaTask& t) { t.hexColor = QStringLiteral("AB12CD"); }}},
        {"repeat",
         {[](VikunjaTask& t) { t.repeatAfter = 86400; },
          [](TaskDraft& d) {
              d.hasRepeat = true;
              d.repeatMode = 1;
          },
          [](VikunjaTask& t) {
              t.repeatMode = 1;
              // Mode 1 goes out without an interval, so the 86400 set elsewhere has to be cleared
              // along with the change of mode.
              t.repeatAfter = 0;
          }}},
    };
}

// Keeps the order of the list, so a comparison with expected ids checks the order as well as the
// membership.
QList<qint64> idsOf(const QList<VikunjaLabel>& labels)
{
    QList<qint64> ids;
    for (const VikunjaLabel& l : labels)
        ids.append(l.id);
    return ids;
}

QList<qint64> idsOf(const QList<VikunjaUser>& users)
{
    QList<qint64> ids;
    for (const VikunjaUser& u : users)
        ids.append(u.id);
    return ids;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data fills the rows for the test
// of the same name. Such a pair has to be renamed together, or the test runs without its rows.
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
        QVERIFY(!save.fields.contains(TaskFieldSet::description));
        // The edits carry the complete resulting lists, not the differences, so they equal the
        // default only because this task has no labels or assignees.
        QCOMPARE(save.edits, TaskRelationshipEdits{});
    }

    void theDescription_data()
    {
        QTest::addColumn<TaskDescriptionFormat>("format");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        // The draft holds plain text, so markup characters are escaped and the line break becomes
        // a tag.
        QTest::newRow("html escaped") << TaskDescriptionFormat::html << "a & b < c > d\nnext"
                                      << "a &amp; b &lt; c &gt; d<br>next";
        // What is typed is five literal characters, not an entity. Escaping the ampersand once
        // more makes the reader see exactly what was typed.
        QTest::newRow("html escapes an entity again") << TaskDescriptionFormat::html << "&amp;"
                                                      << "&amp;amp;";
        // Nothing is escaped, and the surrounding spaces and the line break stay, unlike in a
        // title, which is trimmed.
        QTest::newRow("markdown as typed") << TaskDescriptionFormat::markdown << "  *a* & b\n  "
                                           << "  *a* & b\n  ";
    }
    void theDescription()
    {
        QFETCH(TaskDescriptionFormat, format);
        QFETCH(QString, typed);
        // The row's format is used for loading and for building alike; otherwise the baseline and
        // the draft would be read by different rules.
        TaskDraft draft = loaded(sheetTask(), format);
        draft.description = typed;
        const TaskDraftSave save = build(draft, format);
        QTEST(save.task.description.toString(), "sent");
        QVERIFY(save.fields.contains(TaskFieldSet::description));
    }

    // The stored text has one precomposed character, the draft an "e" followed by a combining
    // accent. The two differ as QStrings but are canonically equivalent, so the save must not
    // count this as an edit, and the stored spelling stays.
    void anEquivalentDescriptionIsUnchanged()
    {
        VikunjaTask task = sheetTask();
        task.description = QStringLiteral("Caf\u00e9");
        TaskDraft draft = loaded(task, TaskDescriptionFormat::markdown);
        draft.description = QStringLiteral("Cafe\u0301");
        const TaskDraftSave save = build(draft, TaskDescriptionFormat::markdown, task);
        QCOMPARE(save.task.description, task.description);
        QVERIFY(!save.fields.contains(TaskFieldSet::description));
    }

    void theEditedFields()
    {
        TaskDraft draft = loaded(sheetTask(), TaskDescriptionFormat::html);
        // The padding and the newline are trimmed from the saved title.
        draft.title = QStringLiteral("  Renew passport and ID \n");
        draft.done = true;
        draft.isFavorite = true;
        draft.projectID = 6;
        // The ids are a set and carry no order. The saved list comes out as 1, 3, and 44 is left
        // out because no label on offer has that id.
        draft.labelIDs = {3, 1, 44}; // 44 is no longer offered
        draft.assigneeIDs = {9};
        draft.hasDueDate = false;
        // Only the switch is turned on; the date stays the one the draft took from its clock, so
        // kNow is expected below.
        draft.hasStartDate = true;
        draft.priority = 4;
        draft.percentDone = 0.3;
        // Normalised on saving: the space and the hash go, and the digits become upper case,
        // giving AB12CD.
        draft.hexColor = QStringLiteral(" #ab12cd");
        const TaskDraftSave save = build(draft);
        const VikunjaTask& task = save.task;
        QCOMPARE(task.title, QStringLiteral("Renew passport and ID"));
        QVERIFY(task.done && task.isFavorite);
        QCOMPARE(task.projectID, 6);
        QCOMPARE(task.labels, (QList<VikunjaLabel>{label(1), label(3)}));
        QCOMPARE(task.assignees, QList<VikunjaUser>{user(9)});
        // The edits repeat the full lists of the saved task, so the two must not drift apart.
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
        // One day later. Reminders relative to the due date must be computed from this date, not
        // from the one the sheet was opened with.
        const Instant moved = kDue.addSecs(86400);
        TaskDraft draft = loaded(sheetTask(), TaskDescriptionFormat::html);
        draft.dueDate = moved;
        draft.hasEndDate = true;
        // The end date is set to the old due date, so a reminder counted from the wrong reference
        // would be a day off and show up in the comparison.
        draft.endDate = kDue;
        TaskReminderDraft absolute(kNow);
        TaskReminderDraft twoHours = draft.reminders[0];
        // Reference and direction stay at their defaults, which here mean before the due date: 2
        // hours become a period of -7200.
        twoHours = TaskReminderDraft(kNow, ReminderMode::relative);
        twoHours.relativeAmount = 2;
        twoHours.relativeUnit = ReminderIntervalUnit::hour;
        // 15 minutes after the end date: the period is +900, positive because of the direction,
        // and the date is kDue plus 900 seconds.
        TaskReminderDraft afterEnd(kNow, ReminderMode::relative, ReminderReference::endDate);
        afterEnd.relativeAmount = 15;
        afterEnd.relativeUnit = ReminderIntervalUnit::minute;
        afterEnd.direction = ReminderDirection::after;
        TaskReminderDraft fromStart(kNow, ReminderMode::relative, ReminderReference::startDate); // start is off
        TaskReminderDraft zero(kNow, ReminderMode::relative);
        // An amount of zero is dropped on saving, like the reminder whose reference date is
        // switched off.
        zero.relativeAmount = 0;
        // The rows to be dropped stand between and after the valid ones, so the expected list also
        // shows that the rest keep the order of the draft.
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
    // years the server holds rather than overflowing. The rows are new to the sheet's task, so they are all sent.
    void aHugeLoadedPeriodIsSentAndItsDateClamped()
    {
        const VikunjaTask task = sheetTask();
        TaskDraft draft = loaded(task, TaskDescriptionFormat::html);
        // Takes out the sheet's own reminder, so that the indexes below count just the three rows
        // added here.
        draft.reminders.clear();
        // The first two periods would overflow if simply added to the due date. The third is 60000
        // seconds, or 1000 minutes, and needs no clamping.
        for (const qint64 period : {kMax, -kMax, qint64(1000 * 60)})
            draft.reminders.append(
                TaskReminderDraft::fromReminder(TaskReminder{kDue, period, TaskReminderRelation::dueDate}));
        const QList<TaskReminder> sent = build(draft, {}, task).task.reminders;
        QCOMPARE(sent.size(), 3);
        // The period survives as loaded; just the date computed from it is held at the bound.
        QCOMPARE(sent[0].relativePeriod, kMax);
        QCOMPARE(sent[0].reminder.msecs(), TaskDraftSaving::latestMSecs);
        QCOMPARE(sent[1].relativePeriod, -kMax);
        QCOMPARE(sent[1].reminder.msecs(), TaskDraftSaving::earliestMSecs);
        QCOMPARE(sent[2].relativePeriod, 60000);
        // The second argument is in seconds: starting 5 seconds before the limit and adding 10
        // would land 5 seconds past it, so the limit itself is returned.
        QCOMPARE(TaskDraftSaving::addingClamped(Instant::fromMSecs(TaskDraftSaving::latestMSecs - 5000), 10).msecs(),
                 TaskDraftSaving::latestMSecs);
    }

    void theRepeat_data()
    {
        QTest::addColumn<bool>("hasRepeat");
        // The whole-number columns are qint64, and Qt Test insists on the exact type, hence the LL
        // suffixes in the rows.
        QTest::addColumn<qint64>("mode");
        QTest::addColumn<qint64>("every");
        QTest::addColumn<TaskIntervalUnit>("unit");
        QTest::addColumn<qint64>("repeatAfter");
        QTest::addColumn<qint64>("repeatMode");
        // The draft still holds mode 2 and an interval of 3 days, but with the switch off neither
        // may reach the task.
        QTest::newRow("off keeps nothing") << false << 2LL << 3LL << TaskIntervalUnit::day << 0LL << 0LL;
        // The 3 days left in the draft are ignored in mode 1, so the interval goes out as 0.
        QTest::newRow("monthly") << true << 1LL << 3LL << TaskIntervalUnit::day << 0LL << 1LL;
        // 3 times 86400 seconds is 259200.
        QTest::newRow("every 3 days from completion") << true << 2LL << 3LL << TaskIntervalUnit::day << 259200LL << 2LL;
        // 2 times 7 times 86400 seconds is 1209600.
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
        // The cast gives the value the type of the column, which QTEST compares against.
        QTEST(qint64(task.repeatMode), "repeatMode");
    }

    void eachFieldTheUserLeftKeepsTheCurrentCopy_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("editedHere");
        // keys() returns a list of its own, so the loop can go on after the temporary map is gone.
        for (const QString& field : fieldCases().keys()) {
            QTest::addRow("%s changed elsewhere", qPrintable(field)) << field << false;
            QTest::addRow("%s changed here too", qPrintable(field)) << field << true;
        }
    }
    // The session's copy took a change made elsewhere while the sheet was open: a field the user left keeps it, a
    // field the user changed takes the user's value, and nothing else moves.
    void eachFieldTheUserLeftKeepsTheCurrentCopy()
    {
        QFETCH(QString, field);
        QFETCH(bool, editedHere);
        const FieldCase change = fieldCases().value(field);
        VikunjaTask opened = sheetTask();
        // Without reminders, the due date case changes one field alone: switching the date off
        // would otherwise drop the reminder as well.
        opened.reminders.clear();
        // Loaded before the change made elsewhere, so it records what the user saw on opening. The
        // save tells the user's edits from foreign ones by comparing the draft with this, not with
        // the current copy.
        const TaskDraft initial = loaded(opened, TaskDescriptionFormat::html);
        TaskDraft draft = initial;
        VikunjaTask current = opened;
        change.elsewhere(current);
        // Starts from the changed copy, so a field that the save wrongly puts back to its opened
        // value fails the comparison.
        VikunjaTask expected = current;
        if (editedHere) {
            change.here(draft);
            change.saved(expected);
        }
        // Another field renamed here, so the save is never empty.
        if (field != QLatin1String("title")) {
            draft.title = QStringLiteral("Renamed here");
            expected.title = draft.title;
        }
        const TaskDraftSave save =
            TaskDraftSaving::build(draft, initial, current, {label(1)}, {user(8)}, TaskDescriptionFormat::html);
        QCOMPARE(save.task, expected);
        // The description is marked as written only when the user edited it; a change made
        // elsewhere must not set the mark.
        QCOMPARE(save.fields.contains(TaskFieldSet::description), editedHere && field == QLatin1String("description"));
    }

    void labelsAndAssigneesAddedAndRemoved_data()
    {
        // The same ids stand for labels and for assignees, so each row checks the merge of both
        // lists.
        QTest::addColumn<QList<qint64>>("opened");
        QTest::addColumn<QList<qint64>>("current");
        QTest::addColumn<QList<qint64>>("chosen");
        QTest::addColumn<QList<qint64>>("saved");
        using Ids = QList<qint64>;
        // The user's list equals the opened one, so there is nothing to apply, and the current
        // list stays even though it differs from the choice.
        QTest::newRow("untouched keeps one added elsewhere") << Ids{1, 2} << Ids{1, 2, 3} << Ids{1, 2} << Ids{1, 2, 3};
        QTest::newRow("untouched keeps one removed elsewhere") << Ids{1, 2} << Ids{1} << Ids{1, 2} << Ids{1};
        // What the current copy has keeps its place and the user's addition goes to the end, hence
        // 1, 3, 2.
        QTest::newRow("added here beside one added elsewhere") << Ids{1} << Ids{1, 3} << Ids{1, 2} << Ids{1, 3, 2};
        // Opened less chosen leaves 2 as the one removal. Taken from the current 1, 2, 3 it gives
        // 1, 3; writing the chosen list as it is would lose 3.
        QTest::newRow("removed here, one added elsewhere stays") << Ids{1, 2} << Ids{1, 2, 3} << Ids{1} << Ids{1, 3};
        QTest::newRow("removed here and elsewhere") << Ids{1, 2} << Ids{1} << Ids{1} << Ids{1};
        // The user's addition is already in the current copy and must not appear twice.
        QTest::newRow("added here and elsewhere, once") << Ids{} << Ids{2} << Ids{2} << Ids{2};
        QTest::newRow("added here but no longer offered") << Ids{1} << Ids{1} << Ids{1, 44} << Ids{1};
    }
    void labelsAndAssigneesAddedAndRemoved()
    {
        QFETCH(QList<qint64>, opened);
        QFETCH(QList<qint64>, current);
        QFETCH(QList<qint64>, chosen);
        VikunjaTask task = sheetTask();
        for (const qint64 id : opened) {
            task.labels.append(label(id));
            task.assignees.append(user(id));
        }
        // Has to be taken before the lists are refilled below: the same task object plays the
        // opened copy first and the current copy afterwards.
        const TaskDraft initial = loaded(task, TaskDescriptionFormat::html);
        TaskDraft draft = initial;
        draft.labelIDs = QSet<qint64>(chosen.begin(), chosen.end());
        draft.assigneeIDs = draft.labelIDs;
        task.labels.clear();
        task.assignees.clear();
        for (const qint64 id : current) {
            task.labels.append(label(id));
            task.assignees.append(user(id));
        }
        const TaskDraftSave save = TaskDraftSaving::build(draft, initial, task, {label(1), label(2), label(3)},
                                                          {user(1), user(2), user(3)}, TaskDescriptionFormat::html);
        QTEST(idsOf(save.task.labels), "saved");
        QTEST(idsOf(save.task.assignees), "saved");
        // The edits hold the merged lists, including what was added elsewhere, not just the user's
        // own changes.
        QCOMPARE(save.edits, (TaskRelationshipEdits{save.task.labels, save.task.assignees}));
    }

    // Reminders as a list: the rows the user removed or edited take out their stored reminder, new and edited rows go
    // in, and what changed elsewhere stays.
    void remindersAddedAndRemoved()
    {
        const TaskReminder hourBefore{kDue.addSecs(-3600), -3600, TaskReminderRelation::dueDate};
        const TaskReminder atNoon{kNow, 0, TaskReminderRelation::none};
        const TaskReminder fromElsewhere{kNow.addSecs(500), 0, TaskReminderRelation::none};
        VikunjaTask task = sheetTask();
        task.reminders = {hourBefore, atNoon};
        const TaskDraft initial = loaded(task, TaskDescriptionFormat::html);

        // Elsewhere: one added, and the due date moved with the relative reminder's date.
        VikunjaTask current = task;
        // The reminder's date moves by the same day as the due date while its period stays -3600.
        current.dueDate = kDue.addSecs(86400);
        current.reminders = {TaskReminder{kDue.addSecs(86400 - 3600), -3600, TaskReminderRelation::dueDate}, atNoon,
                             fromElsewhere};

        // Untouched here: the current list as it is.
        TaskDraft draft = initial;
        draft.title = QStringLiteral("Renamed");
        QCOMPARE(TaskDraftSaving::build(draft, initial, current, {}, {}, TaskDescriptionFormat::html).task.reminders,
                 current.reminders);

        // Here: the absolute one removed, the relative one made two hours, one added.
        draft.reminders.removeAt(1);
        // The loaded period of 3600 seconds is held as 1 hour, so changing the amount alone gives
        // -7200.
        draft.reminders[0].relativeAmount = 2;
        draft.reminders.append(TaskReminderDraft(kNow.addSecs(1000)));
        const TaskDraftSave save = TaskDraftSaving::build(draft, initial, current, {}, {}, TaskDescriptionFormat::html);
        // The edited one falls two hours before the due date as moved elsewhere.
        const QList<TaskReminder> expected{
            fromElsewhere, TaskReminder{kDue.addSecs(86400 - 7200), -7200, TaskReminderRelation::dueDate},
            TaskReminder{kNow.addSecs(1000), 0, TaskReminderRelation::none}};
        // The stored original of the edited row is gone although its date was moved elsewhere, so
        // finding it by the date seen on opening would not do. What remains of the current list
        // comes first, then the edited and new rows in the order of the draft.
        QCOMPARE(save.task.reminders, expected);
        // The due date the user left keeps the current copy's.
        QCOMPARE(save.task.dueDate, current.dueDate);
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
        // Optional, so that a callback that never came can be told from one that answered false.
        std::optional<bool> answered;
        QCoro::Task<bool> running =
            TaskDraftSaving::run(s.session.get(), save, &receiver, [&](bool saved) { answered = saved; });
        QVERIFY(runToEnd(std::move(running)).get());
        QCOMPARE(answered, std::optional(true));
        const QList<FakeCall> updates = s.backend->callsOf(QStringLiteral("updateTask"));
        // Checked before indexing, since the lines below read the first call directly.
        QCOMPARE(updates.size(), 1);
        QCOMPARE(updates[0].task->title, QStringLiteral("Renew passport and ID"));
        // The description was not edited, and that has to reach the backend along with the rest of
        // the task.
        QVERIFY(!updates[0].descriptionChanged);
        // Labels travel in a call of their own, with the complete list. value(0) yields an empty
        // call if there was none, so the comparison fails instead of reading past the end.
        QCOMPARE(s.backend->callsOf(QStringLiteral("replaceTaskLabels")).value(0).labels,
                 QList<VikunjaLabel>{label(2)});
        // The session's own copy has taken the new title too, not just the backend.
        QCOMPARE(s.openTask(7).title, QStringLiteral("Renew passport and ID"));

        // Refused: false, and the session has said why.
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::refuse(400)});
        // Clears the earlier answer, so that the false below can only come from the second run.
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
        // On the heap, so that it can be destroyed while the test still holds the running save.
        auto* receiver = new QObject;
        bool called = false;
        auto outcome =
            watch(TaskDraftSaving::run(s.session.get(), build(loaded(sheetTask(), TaskDescriptionFormat::html)),
                                       receiver, [&](bool) { called = true; }));
        // Must come before the wait: once the save has finished, the callback would already have
        // been made.
        delete receiver;
        QVERIFY(waitUntilFinished(outcome));
        // The save itself still succeeds without its receiver; just the callback is left out.
        QVERIFY(outcome->get());
        QVERIFY(!called);
    }

    // The real local store: "workspace.json" ends up holding the periods, the relation, the repeat and the labels.
    void theLocalStoreHoldsTheSave()
    {
        // Declared first so that it is destroyed last, after the session and the store that work
        // inside the folder.
        QTemporaryDir dir;
        BackendSession s;
        const QString folder = dir.filePath(QStringLiteral("Kovra"));
        const auto [store, project, created] = LocalStoreTesting::openStoreWithOneTask(folder);
        // The store assigns the id, so the draft below refers to the returned label rather than to
        // one made up here.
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
        // 90 minutes before the due date, which is a period of -5400 seconds.
        before.relativeAmount = 90;
        before.relativeUnit = ReminderIntervalUnit::minute;
        draft.reminders = {before};
        draft.hasRepeat = true;
        draft.repeatMode = 2;
        draft.repeatEvery = 3;
        draft.repeatUnit = TaskIntervalUnit::day;
        draft.labelIDs = {urgent.id};
        // The baseline is loaded again from the created task, because the draft has been edited in
        // place by now.
        const TaskDraftSave save = TaskDraftSaving::build(draft, loaded(created, s.session->descriptionFormat()),
                                                          created, {urgent}, {}, s.session->descriptionFormat());
        QVERIFY(runToEnd(TaskDraftSaving::run(s.session.get(), save)).get());

        // Read back through the store rather than from the session, whose copy could be right even
        // if nothing had been stored.
        const VikunjaTask stored = LocalStoreTesting::await(store->readTask(created.id));
        QCOMPARE(stored.reminders,
                 (QList<TaskReminder>{TaskReminder{kDue.addSecs(-5400), -5400, TaskReminderRelation::dueDate}}));
        QCOMPARE(stored.repeatAfter, 259200);
        QCOMPARE(stored.repeatMode, 2);
        QCOMPARE(stored.labels.value(0).id, urgent.id);
        // The raw file is searched as well, so a value held just in the store's memory would not
        // pass.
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
        // Server, simulated Vikunja and session are declared in this order so that the session,
        // which talks to the other two, is destroyed first.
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
        // The row keeps label ids beside the task, and they start out empty, so the id checked at
        // the end must have arrived through the save.
        vikunja.tasks.append(StatefulVikunja::TaskRow{task, {}});

        BackendSession s;
        SessionTesting::of(s.session).setDescriptionFormat(format);
        SessionTesting::of(s.session).setClient(std::make_shared<APIClient>(server.baseUrl()));
        // The session starts from the same task as the server, so the only differences are the
        // user's edits.
        SessionTesting::of(s.session).setTasks({task});

        TaskDraft draft = loaded(task, format);
        draft.description = QStringLiteral("a<b & c\nnext");
        draft.labelIDs = {1};
        draft.priority = 3;
        const TaskDraftSave save =
            TaskDraftSaving::build(draft, loaded(task, format), task, {label(1)}, {}, s.session->descriptionFormat());
        QVERIFY(runToEnd(TaskDraftSaving::run(s.session.get(), save)).get());

        const StatefulVikunja::TaskRow* row = vikunja.task(7);
        // The lookup gives a pointer, so it is checked before the lines below read through it.
        QVERIFY(row);
        QTEST(row->task.description.toString(), "stored");
        QCOMPARE(row->task.priority, 3);
        // The reminder was not touched in the draft and must survive a save that changes other
        // fields.
        QCOMPARE(row->task.reminders.value(0).relativePeriod, -3600);
        QCOMPARE(row->labelIDs, QList<qint64>{1});
    }
};

// Runs without a GUI application but still with an event loop, which the asynchronous saves need.
// The include that follows brings in the moc output, required because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(TestTaskDraftSave)
#include "tst_taskdraftsave.moc"
