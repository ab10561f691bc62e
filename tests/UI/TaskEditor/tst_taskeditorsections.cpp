// The six form sections of the task editor over a real draft holder, on the offscreen platform: what each shows,
// what the user's typing, clicks, steps, menu entries and the colour dialog write, and that nothing is written
// unless the user changed it. Pictures of each section go to pictures/ beside the test.
#include "CalendarTesting.h"

#include "Session/AppearanceSettings.h"
#include "Session/TaskDraftHolder.h"
#include "Session/UserDefaults.h"
#include "UI/Common/BusyIndicator.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/TaskEditor/DateToggleEditor.h"
#include "UI/TaskEditor/DisclosureGroup.h"
#include "UI/TaskEditor/Int64Stepper.h"
#include "UI/TaskEditor/ReminderEditorRow.h"
#include "UI/TaskEditor/TaskBasicsSection.h"
#include "UI/TaskEditor/TaskColorEditor.h"
#include "UI/TaskEditor/TaskOrganizationSection.h"
#include "UI/TaskEditor/TaskProgressSection.h"
#include "UI/TaskEditor/TaskRemindersSection.h"
#include "UI/TaskEditor/TaskRepeatSection.h"
#include "UI/TaskEditor/TaskScheduleSection.h"

#include "../UITesting.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using CalendarTesting::local;

namespace {

// The one zone the schedule and reminder sections get and the expected times are worked out in.
// Tests on wall-clock times rely on its winter offset of one hour and its jump in late March.
Calendar berlin()
{
    return CalendarTesting::zone(QStringLiteral("Europe/Berlin"));
}

// 2027-01-15 09:00 in Berlin, with seconds and milliseconds that the pickers must keep.
const Instant kNow = Instant::fromMSecs(1'800'000'000'000 + 17'250);
// The extra 42.5 seconds make this 17:30:42.500, a moment that a picker cutting its value to
// minutes would alter. kNow does the same with 17.25 seconds.
const Instant kDue = local(berlin(), QStringLiteral("2027-01-20 17:30")).addMSecs(42'500);

// Builds a fresh task on each call, so a test can alter its copy and still compare with an
// untouched one. The values are picked to be easily damaged: a no-break space and a line break in
// the description, a due date with milliseconds, a progress between two tenths. There is no start
// date and no colour, and the tests for those fields count on that.
VikunjaTask sampleTask()
{
    VikunjaTask task;
    task.id = 7;
    task.title = QStringLiteral("Renew passport");
    task.description = QStringLiteral("Bring\u00a0photos\nand the old one");
    task.projectID = 5;
    task.dueDate = kDue;
    task.percentDone = 0.25;
    task.labels = {VikunjaLabel{1, QStringLiteral("Home"), QStringLiteral("00ff00")}};
    return task;
}

// Offers the ids 5 and 6 only, so a task in any other project, such as 99, has no entry in the
// picker. The second path holds an ampersand, which a control could take for a shortcut mark.
QList<ProjectPath> projects()
{
    QList<ProjectPath> paths;
    // The first element spells out the pair type, and the list's element type is deduced from it;
    // the second can then be a bare pair of braces.
    for (const auto& [id, path] : {std::pair<qint64, const char*>{5, "Errands"}, {6, "Errands / Post & Mail"}}) {
        Project project;
        project.id = id;
        project.title = QString::fromUtf8(path);
        paths.append(ProjectPath{project, QString::fromUtf8(path)});
    }
    return paths;
}

// The user's choice of the item titled `text`.
void choose(QComboBox* combo, const QString& text)
{
    // A failing QVERIFY2 returns from this helper, not from the test that called it. The test is
    // marked as failed but runs on with the old choice, so the first message, which names the
    // item, is the one to read.
    QVERIFY2(UITesting::choose(combo, text), qPrintable(text));
}

// The fixture behind each test: one holder, six sections that all work on it, and a shown window
// around them. Sections are not connected to each other here; what one writes reaches another
// through the holder. Member order matters, as destruction runs backwards: surface goes before
// holder, appearance and defaults, and the folder with the settings file goes last.
struct Editor
{
    QTemporaryDir folder;
    std::shared_ptr<QSettings> defaults = UserDefaults::openFile(folder.filePath(QStringLiteral("defaults.json")));
    AppearanceSettings appearance{defaults};
    // A clock that stands still, so that dates the editor fills in by itself can be compared with
    // kNow to the millisecond.
    TaskDraftHolder holder{[] { return kNow; }};
    QScrollArea* scroll = new QScrollArea;
    std::unique_ptr<AppScaledSurface> surface;
    TaskBasicsSection* basics = nullptr;
    TaskOrganizationSection* organization = nullptr;
    TaskScheduleSection* schedule = nullptr;
    TaskRemindersSection* reminders = nullptr;
    TaskRepeatSection* repeat = nullptr;
    TaskProgressSection* progress = nullptr;

    explicit Editor(const VikunjaTask& task = sampleTask(),
                    TaskDescriptionFormat format = TaskDescriptionFormat::markdown)
    {
        // The draft is loaded before any section exists, so the sections start from the task's
        // values and not from an empty draft that changes under them.
        holder.load(task, format);
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        basics = new TaskBasicsSection(&holder, content);
        organization = new TaskOrganizationSection(&holder, content);
        organization->setProjects(projects());
        // Label 1 has a proper colour, label 2 a text that is no colour and an ampersand in its
        // title. Both peculiarities are checked in theOrganizationSection.
        organization->setLabels({VikunjaLabel{1, QStringLiteral("Home"), QStringLiteral("00ff00")},
                                 VikunjaLabel{2, QStringLiteral("Bills & Forms"), QStringLiteral("nope")}});
        schedule = new TaskScheduleSection(&holder, berlin(), content);
        reminders = new TaskRemindersSection(&holder, berlin(), content);
        repeat = new TaskRepeatSection(&holder, content);
        progress = new TaskProgressSection(&holder, content);
        // The list type is written out because the six pointers have different classes, from which
        // no common element type could be deduced.
        for (QWidget* section :
             std::initializer_list<QWidget*>{basics, organization, schedule, reminders, repeat, progress})
            layout->addWidget(section);
        // The stretch takes the spare height of the tall window, so that a section's height
        // follows its own content. The reminder test compares row heights and needs this.
        layout->addStretch(1);
        scroll->setWidget(content);
        scroll->setWidgetResizable(true);
        surface = std::make_unique<AppScaledSurface>(&appearance, scroll);
        surface->resize(600, 2200);
        // isVisible() is true only when all parents of a widget are shown too, so without this
        // call each check that a control is visible would fail.
        surface->show();
        // Lets the pending show and layout events run, so that tests can read heights right after
        // construction.
        QCoreApplication::processEvents();
    }

    const TaskDraft& draft() const { return holder.draft(); }
    void picture(QWidget* widget, const QString& name) const { UITesting::savePicture(widget, name); }
};

} // namespace

// Qt Test runs the private slots in the order they are declared. Each builds its own Editor, so no
// test depends on what an earlier one typed. A failing QVERIFY or QCOMPARE leaves its slot at
// once, which is why size checks stand before indexed access.
class TestTaskEditorSections : public QObject
{
    Q_OBJECT

private slots:
    // Sections built over a loaded draft with values no control can hold exactly write nothing: a progress between
    // tenths, dates with seconds, a reminder amount and a repeat count above their steppers, a project not offered.
    void noControlWritesUnlessTheUserChangesIt()
    {
        VikunjaTask task = sampleTask();
        // Not among the ids from projects(), so the picker has nothing to select.
        task.projectID = 99;
        task.startDate = kNow.addSecs(3600);
        // 60000 seconds before the due date are 1000 whole minutes but no whole number of hours,
        // so the row has to show minutes, with an amount one above the stepper's top of 999. The
        // second reminder has a fixed time with odd milliseconds.
        task.reminders = {TaskReminder{kDue, -60000, TaskReminderRelation::dueDate},
                          TaskReminder{kNow.addMSecs(333), 0, TaskReminderRelation::none}};
        // Not divisible by 60, so no unit larger than seconds can hold it without loss.
        task.repeatAfter = 123457;
        task.hexColor = QStringLiteral("#abcdef");
        TaskDraftHolder probe([] { return kNow; });
        Editor editor(task);
        // The spy starts after the sections were built and counts later signals only. A value
        // altered during construction is caught by hasChanges() below, which compares the draft
        // with the loaded task.
        QSignalSpy changed(&editor.holder, &TaskDraftHolder::draftChanged);
        // From here to processEvents(), everything that makes controls build, lay out or reformat
        // themselves without user input: expanding, resizing, zooming, changing the locale. A
        // control that reports its refreshed value as an edit would show up in the spy.
        editor.organization->labelGroup()->setExpanded(true);
        editor.organization->assigneeGroup()->setExpanded(true);
        editor.surface->resize(700, 2400);
        editor.appearance.setInterfaceZoom(1.5);
        editor.progress->setLocale(QLocale(QLocale::German, QLocale::Germany));
        QCoreApplication::processEvents();
        QCOMPARE(changed.size(), 0);
        QVERIFY(!editor.holder.hasChanges());

        // Index -1 means no selection. Falling back to the first entry would move the task to
        // project 5 as soon as the picker wrote its value.
        QCOMPARE(editor.organization->projectPicker()->currentIndex(), -1);
        QCOMPARE(editor.draft().projectID, 99);
        // The slider counts tenths: 0.25 is 2.5 steps, shown as 3. Writing that back would turn
        // 25% into 30%, so the next line checks that the draft still has 0.25.
        QCOMPARE(editor.progress->progressSlider()->value(), 3);
        QCOMPARE(editor.draft().percentDone, 0.25);
        QCOMPARE(editor.repeat->countStepper()->text(), QStringLiteral("Every 123457"));
        const QList<ReminderEditorRow*> rows = editor.reminders->rows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0]->amountStepper()->text(), QStringLiteral("1000"));
        QCOMPARE(rows[0]->unitPicker()->currentText(), QStringLiteral("Minutes"));
        // A value put back makes the draft equal again.
        editor.basics->titleField()->selectAll();
        // The typed letter replaces the selected title. This shows that hasChanges() does react,
        // without which the checks above would prove little.
        QTest::keyClicks(editor.basics->titleField(), QStringLiteral("X"));
        QVERIFY(editor.holder.hasChanges());
        editor.basics->titleField()->selectAll();
        QTest::keyClicks(editor.basics->titleField(), task.title);
        QVERIFY(!editor.holder.hasChanges());
        // The repeat count above the stepper's limit can only go down.
        QVERIFY(!editor.repeat->countStepper()->upButton()->isEnabled());
    }

    void theBasicsSection()
    {
        Editor editor;
        QCOMPARE(editor.basics->header(), QStringLiteral("Task"));
        QCOMPARE(editor.basics->footer(), QString());
        QCOMPARE(editor.basics->titleField()->text(), QStringLiteral("Renew passport"));
        // typedText() is used because QPlainTextEdit's toPlainText() turns no-break spaces into
        // ordinary ones, and the sample description has one.
        QCOMPARE(TaskBasicsSection::typedText(editor.basics->descriptionEditor()), sampleTask().description);
        QVERIFY(editor.basics->descriptionEditor()->height() >= 140);

        QTest::keyClicks(editor.basics->titleField(), QStringLiteral("  "));
        QCOMPARE(editor.draft().title, QStringLiteral("Renew passport  "));
        QPlainTextEdit* description = editor.basics->descriptionEditor();
        // The text cursor has to be moved first, or the typed words could land in front of the
        // loaded text and the expected string, which appends them, would not match.
        description->moveCursor(QTextCursor::End);
        QTest::keyClicks(description, QStringLiteral(" too "));
        QTest::keyClick(description, Qt::Key_Return);
        // As typed: the no-break space kept, the new line a line feed, nothing trimmed.
        QCOMPARE(editor.draft().description, sampleTask().description + QStringLiteral(" too \n"));
        editor.basics->completedSwitch()->click();
        editor.basics->favoriteSwitch()->click();
        QVERIFY(editor.draft().done);
        QVERIFY(editor.draft().isFavorite);
        editor.picture(editor.basics, QStringLiteral("taskeditor-basics"));

        editor.appearance.setInterfaceZoom(1.5);
        QCoreApplication::processEvents();
        // The minimum height of 140 at normal zoom times 1.5 gives 210.
        QVERIFY(description->minimumHeight() >= 210);
        editor.picture(editor.surface.get(), QStringLiteral("taskeditor-zoom150"));
    }

    void theOrganizationSection()
    {
        Editor editor;
        TaskOrganizationSection* section = editor.organization;
        QCOMPARE(section->header(), QStringLiteral("Organization"));
        QCOMPARE(section->projectPicker()->currentText(), QStringLiteral("Errands"));
        // Paths verbatim in the picker.
        QCOMPARE(section->projectPicker()->itemText(1), QStringLiteral("Errands / Post & Mail"));
        QCOMPARE(section->labelGroup()->value(), QStringLiteral("1"));
        QCOMPARE(section->assigneeGroup()->value(), QStringLiteral("None"));
        QVERIFY(!section->labelGroup()->isExpanded());
        QVERIFY(!section->labelSwitch(1)); // built on first expansion

        // The click expands the group, and that builds the switches. Asking for labelSwitch(2)
        // before it would give null, as for label 1 above.
        section->labelGroup()->headerButton()->click();
        QCheckBox* bills = section->labelSwitch(2);
        QVERIFY(bills);
        // In a check box text a single ampersand marks a shortcut letter and is not drawn, so it
        // is doubled. Screen readers get the accessible name, which has to stay as written.
        QCOMPARE(bills->text(), QStringLiteral("Bills && Forms"));
        QCOMPARE(bills->accessibleName(), QStringLiteral("Bills & Forms"));
        QVERIFY(section->labelSwitch(1)->isChecked());
        // The header counts the chosen ids of the draft: {1} becomes {1, 2} here, then {2} after
        // label 1 is clicked off, and {2, 77} once the unknown id is put in, which reads 2 again.
        bills->click();
        QCOMPARE(editor.draft().labelIDs, (QSet<qint64>{1, 2}));
        QCOMPARE(section->labelGroup()->value(), QStringLiteral("2"));
        section->labelSwitch(1)->click();
        QCOMPARE(section->labelGroup()->value(), QStringLiteral("1"));
        // An id the catalogue no longer has still counts.
        editor.holder.update([](TaskDraft& d) { d.labelIDs.insert(77); });
        QCOMPARE(section->labelGroup()->value(), QStringLiteral("2"));
        // A dot for a colour text that is no colour takes the highlight colour.
        const QImage dot = bills->icon().pixmap(10, 10).toImage();
        // The pixel in the middle is compared, away from the dot's edge, where smoothing would mix
        // in the background.
        QCOMPARE(dot.pixelColor(5, 5).rgb(), bills->palette().color(QPalette::Highlight).rgb());
        editor.picture(section, QStringLiteral("taskeditor-organization"));

        // The group is still expanded from the click above, so the text shown in place of the
        // switches is really visible.
        section->setLabels({});
        QVERIFY(section->labelsEmptyText()->isVisible());
        QCOMPARE(section->labelsEmptyText()->text(), QStringLiteral("No labels are available."));

        section->assigneeGroup()->headerButton()->click();
        QCOMPARE(section->assigneesEmptyText()->text(), QStringLiteral("No users can be assigned in this project."));
        QStringList queries;
        section->setAssigneeQueryEdited([&](const QString& query) { queries.append(query); });
        // A single space already counts as a search: it is passed on untrimmed, and the empty list
        // then says that nothing matches instead of that nobody can be assigned.
        QTest::keyClick(section->assigneeSearch(), Qt::Key_Space);
        QCOMPARE(queries, QStringList{QStringLiteral(" ")});
        QCOMPARE(section->assigneesEmptyText()->text(), QStringLiteral("No matching users."));
        section->setLoadingAssignees(true);
        QVERIFY(section->assigneeProgress()->isVisible());
        section->setLoadingAssignees(false);
        // User 8 has an empty first text, so its switch has to fall back to the second one, "ada".
        // User 9 has it the other way round.
        section->setAssignees({VikunjaUser{8, {}, QStringLiteral("ada")}, VikunjaUser{9, QStringLiteral("Grace"), {}}});
        QVERIFY(!section->assigneesEmptyText()->isVisible());
        QCOMPARE(section->assigneeSwitch(8)->text(), QStringLiteral("ada"));
        section->assigneeSwitch(9)->click();
        QCOMPARE(editor.draft().assigneeIDs, QSet<qint64>{9});
        QCOMPARE(section->assigneeGroup()->value(), QStringLiteral("1"));

        choose(section->projectPicker(), QStringLiteral("Errands / Post & Mail"));
        QCOMPARE(editor.draft().projectID, 6);
        editor.picture(section, QStringLiteral("taskeditor-organization-assignees"));
    }

    void theScheduleSection()
    {
        Editor editor;
        TaskScheduleSection* section = editor.schedule;
        QCOMPARE(section->footer(), QStringLiteral("A future start date defers the task until work should begin."));
        DateToggleEditor* due = section->dueDateEditor();
        QVERIFY(due->toggle()->isChecked());
        QVERIFY(due->picker()->isVisible());
        QCOMPARE(due->picker()->dateTime().time(), QTime(17, 30, 42, 500));

        // Switching off clears the flag and hides the picker but keeps the date in the draft.
        // Switching on again therefore brings back kDue with its milliseconds, and the draft
        // equals the loaded task.
        due->toggle()->click();
        QVERIFY(!editor.draft().hasDueDate);
        QVERIFY(!due->picker()->isVisible());
        due->toggle()->click();
        QCOMPARE(editor.draft().dueDate, kDue);
        QVERIFY(!editor.holder.hasChanges());

        // A task without a start date shows the moment the editor was opened.
        DateToggleEditor* start = section->startDateEditor();
        start->toggle()->click();
        QCOMPARE(CalendarTesting::localText(berlin(), editor.draft().startDate), QStringLiteral("2027-01-15 09:00"));
        QCOMPARE(start->picker()->dateTime().time().hour(), 9);
        // localText() above goes down to minutes only; this compares the whole moment, so the
        // 17.25 seconds have to arrive in the draft as well.
        QCOMPARE(editor.draft().startDate, kNow);

        // The wall clock is read in the calendar's zone: a time the spring jump skips becomes the jump.
        start->picker()->setDateTime(QDateTime(QDate(2027, 3, 28), QTime(2, 30), Qt::UTC));
        // Berlin's clocks go from 02:00 to 03:00 that night, at 01:00 UTC. The skipped 02:30
        // becomes that very moment, 03:00 local time, and not 03:30. The picker's value is given
        // in UTC so that it can hold a wall-clock time that does not exist in Berlin.
        QCOMPARE(editor.draft().startDate, CalendarTesting::at("2027-03-28T01:00:00Z"));
        editor.picture(section, QStringLiteral("taskeditor-schedule"));
    }

    void theRemindersSection()
    {
        VikunjaTask task = sampleTask();
        // Without this the due date would be on, and the relative reminder added below would be
        // valid from the start and show no warning.
        task.dueDate.reset();
        Editor editor(task);
        TaskRemindersSection* section = editor.reminders;
        QCOMPARE(section->header(), QStringLiteral("Reminders"));
        QCOMPARE(section->footer(),
                 QStringLiteral("Reminders may use a fixed time or move automatically with the task’s dates."));
        QVERIFY(section->rows().isEmpty());

        // Triggering the action stands in for the menu entry, so no popup has to be opened.
        section->addAbsoluteAction()->trigger();
        QCOMPARE(section->rows().size(), 1);
        ReminderEditorRow* absolute = section->rows()[0];
        QCOMPARE(absolute->modePicker()->currentText(), QStringLiteral("At a Date and Time"));
        QVERIFY(absolute->datePicker()->isVisible());
        QCOMPARE(editor.draft().reminders[0].absoluteDate, kNow);

        // No task date on: the due date, its warning and a red footer.
        section->addRelativeAction()->trigger();
        ReminderEditorRow* relative = section->rows()[1];
        QCOMPARE(relative->referencePicker()->currentText(), QStringLiteral("Due Date"));
        QCOMPARE(relative->unitPicker()->currentText(), QStringLiteral("Days"));
        QCOMPARE(relative->timingPicker()->currentText(), QStringLiteral("Before"));
        QCOMPARE(relative->amountStepper()->text(), QStringLiteral("1"));
        QVERIFY(relative->warning()->isVisible());
        // The warning belongs to the row at fault. A reminder with a fixed time needs no task
        // date, so its row stays without one, while the footer speaks for the whole section.
        QVERIFY(!absolute->warning()->isVisible());
        QVERIFY(section->isFooterWarning());
        QCOMPARE(section->footer(),
                 QStringLiteral("Relative reminders need a matching task date and an interval of at least one."));
        // Once laid out, the warning sits under the pickers; it gives its room back when it goes.
        QTRY_VERIFY(relative->warning()->height() > 0);
        const QWidget* reference = relative->referencePicker();
        // Both positions are mapped into the row, since the two widgets may have different parents
        // and their own y values could not be compared.
        QVERIFY(relative->warning()->mapTo(relative, QPoint()).y() >
                reference->mapTo(relative, QPoint()).y() + reference->height());
        // Kept for the comparison after the warning has gone. That one uses QTRY_VERIFY because
        // the layout shrinks the row in a later event, not within the click.
        const int withWarning = relative->height();
        editor.picture(section, QStringLiteral("taskeditor-reminders-warning"));

        // The date switched on under "Date and Time" mends it.
        editor.schedule->dueDateEditor()->toggle()->click();
        QVERIFY(!relative->warning()->isVisible());
        QTRY_VERIFY(relative->height() < withWarning);
        QVERIFY(!section->isFooterWarning());
        // Off again, so the warning returns. Then the reference moves to the start date, which is
        // still off, and switching that on clears the warning: what counts is the date the
        // reminder refers to, not whether the task has some date.
        editor.schedule->dueDateEditor()->toggle()->click();
        QVERIFY(relative->warning()->isVisible());
        choose(relative->referencePicker(), QStringLiteral("Start Date"));
        editor.schedule->startDateEditor()->toggle()->click();
        QVERIFY(!relative->warning()->isVisible());

        // With only the start date on, a new relative reminder counts from it.
        section->addRelativeAction()->trigger();
        QCOMPARE(section->rows()[2]->referencePicker()->currentText(), QStringLiteral("Start Date"));
        QCOMPARE(editor.draft().reminders[2].reference, ReminderReference::startDate);

        // The stepper: not below 1, not above 999.
        Int64Stepper* amount = relative->amountStepper();
        QVERIFY(!amount->downButton()->isEnabled());
        // Sets the amount through the holder instead of clicking hundreds of times. The row has to
        // pick up 998 from the draft, so that one click leads to 999 and the button goes off at
        // the limit.
        editor.holder.updateReminder(relative->reminderID(), [](TaskReminderDraft& r) { r.relativeAmount = 998; });
        amount->upButton()->click();
        QCOMPARE(editor.draft().reminders[1].relativeAmount, 999);
        QVERIFY(!amount->upButton()->isEnabled());

        // Switching the mode away and back keeps the relative values.
        choose(relative->unitPicker(), QStringLiteral("Hours"));
        choose(relative->timingPicker(), QStringLiteral("After"));
        choose(relative->modePicker(), QStringLiteral("At a Date and Time"));
        // The relative controls are hidden in the fixed-time mode but their values stay in the
        // draft, which is what lets the switch back restore Hours, After and 999.
        QVERIFY(!relative->amountStepper()->isVisible());
        choose(relative->modePicker(), QStringLiteral("Relative to Task Date"));
        QCOMPARE(relative->unitPicker()->currentText(), QStringLiteral("Hours"));
        QCOMPARE(relative->timingPicker()->currentText(), QStringLiteral("After"));
        QCOMPARE(relative->amountStepper()->text(), QStringLiteral("999"));

        // The trash button removes its own row only; the others keep their widgets.
        const QUuid third = editor.draft().reminders[2].id();
        ReminderEditorRow* thirdRow = section->rows()[2];
        // The clicked button sits in the row that is being removed, so relative is not used after
        // this line.
        relative->removeButton()->click();
        QCoreApplication::processEvents();
        QCOMPARE(editor.draft().reminders.size(), 2);
        // Compares pointers: the section must take out one row and leave the rest, not rebuild the
        // list, which would replace the widgets the user may be working in.
        QCOMPARE(section->rows(), (QList<ReminderEditorRow*>{absolute, thirdRow}));
        // The third reminder moves from index 2 to 1, so it is recognised by its id and not by its
        // position.
        QCOMPARE(editor.draft().reminders[1].id(), third);
        QCoreApplication::processEvents();
        editor.picture(section, QStringLiteral("taskeditor-reminders"));
    }

    // A loaded amount above 999 shows unchanged and can only be lowered; below 999 it cannot go back above.
    void aLargeLoadedAmountOnlyStepsDown()
    {
        VikunjaTask task = sampleTask();
        task.reminders = {TaskReminder{kDue, -60000, TaskReminderRelation::dueDate}};
        Editor editor(task);
        Int64Stepper* amount = editor.reminders->rows()[0]->amountStepper();
        QCOMPARE(amount->text(), QStringLiteral("1000"));
        QVERIFY(!amount->upButton()->isEnabled());
        // One step from 1000 lands on 999, the highest amount the stepper allows. The way up stays
        // closed there, so 1000 cannot be reached again.
        amount->downButton()->click();
        QCOMPARE(editor.draft().reminders[0].relativeAmount, 999);
        QVERIFY(!amount->upButton()->isEnabled());
        QVERIFY(!editor.draft().hasInvalidReminder());
    }

    void theRepeatSection()
    {
        Editor editor;
        TaskRepeatSection* section = editor.repeat;
        QCOMPARE(section->header(), QStringLiteral("Repeating Interval"));
        QCOMPARE(section->footer(), QString());
        QVERIFY(!section->modePicker()->isVisible());

        // Switching on a repeat the task never had starts from one second, the smallest interval,
        // which is why the down button is off.
        section->repeatSwitch()->click();
        QVERIFY(editor.draft().hasRepeat);
        QCOMPARE(section->modePicker()->currentText(), QStringLiteral("From the Scheduled Date"));
        QCOMPARE(section->countStepper()->text(), QStringLiteral("Every 1"));
        QCOMPARE(section->unitPicker()->currentText(), QStringLiteral("Seconds"));
        QCOMPARE(section->footer(), QStringLiteral("Advances the task from its existing scheduled date."));
        QVERIFY(!section->countStepper()->downButton()->isEnabled());

        // Two clicks from 1 give 3. Changing the unit afterwards leaves the count alone: 3 seconds
        // become 3 days, with no conversion.
        section->countStepper()->upButton()->click();
        section->countStepper()->upButton()->click();
        choose(section->unitPicker(), QStringLiteral("Days"));
        choose(section->modePicker(), QStringLiteral("From Completion Date"));
        QCOMPARE(editor.draft().repeatEvery, 3);
        QCOMPARE(editor.draft().repeatUnit, TaskIntervalUnit::day);
        QCOMPARE(section->footer(), QStringLiteral("Schedules the next occurrence from the day you complete it."));

        // A monthly repeat has no count or unit, so both controls go. The draft keeps 3 and Days,
        // and they are back when another mode is chosen or the repeat is switched off and on.
        choose(section->modePicker(), QStringLiteral("Monthly"));
        QVERIFY(!section->countStepper()->isVisible());
        QVERIFY(!section->unitPicker()->isVisible());
        QCOMPARE(section->footer(), QStringLiteral("Repeats on the same day each month."));
        editor.picture(section, QStringLiteral("taskeditor-repeat-monthly"));
        choose(section->modePicker(), QStringLiteral("From the Scheduled Date"));
        QCOMPARE(section->countStepper()->text(), QStringLiteral("Every 3"));
        QCOMPARE(section->unitPicker()->currentText(), QStringLiteral("Days"));

        section->repeatSwitch()->click();
        QVERIFY(!section->modePicker()->isVisible());
        section->repeatSwitch()->click();
        QCOMPARE(section->countStepper()->text(), QStringLiteral("Every 3"));

        // Written past the stepper, as a loaded task could have it: at this size the way up has to
        // be closed.
        editor.holder.update([](TaskDraft& d) { d.repeatEvery = 99999; });
        QVERIFY(!section->countStepper()->upButton()->isEnabled());
        editor.picture(section, QStringLiteral("taskeditor-repeat"));
    }

    void theProgressSection()
    {
        Editor editor;
        TaskProgressSection* section = editor.progress;
        QCOMPARE(section->header(), QStringLiteral("Progress and Appearance"));
        QCOMPARE(section->priorityPicker()->count(), 6);
        QCOMPARE(section->priorityPicker()->itemText(5), QStringLiteral("DO NOW"));
        // The text comes from the draft's 0.25 and not from the slider, which stands at 3 and
        // would give 30%.
        QCOMPARE(section->percentText(), QStringLiteral("25%"));
        choose(section->priorityPicker(), QStringLiteral("Urgent"));
        QCOMPARE(editor.draft().priority, 4);

        section->progressSlider()->setFocus();
        // One step from the shown 3 to 4 writes 0.4. The first move of the slider thus leaves the
        // loaded 0.25 for a whole tenth. QCOMPARE allows for rounding in doubles, so 0.4 need not
        // match to the last bit.
        QTest::keyClick(section->progressSlider(), Qt::Key_Right);
        QCOMPARE(editor.draft().percentDone, 0.4);
        QCOMPARE(section->percentText(), QStringLiteral("40%"));
        section->setLocale(QLocale(QLocale::German, QLocale::Germany));
        // German puts a space between number and sign. The two checks ask for a changed text that
        // still starts with 40, without fixing which kind of space the locale data uses.
        QVERIFY(section->percentText() != QStringLiteral("40%"));
        QVERIFY(section->percentText().startsWith(QStringLiteral("40")));
    }

    void theColourEditor()
    {
        Editor editor;
        TaskColorEditor* color = editor.progress->colorEditor();
        QVERIFY(!color->clearButton()->isVisible());
        QVERIFY(!color->errorText()->isVisible());
        QCOMPARE(color->hexField()->font().family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
        // The family is the system's fixed-width font, but the size has to follow the section, or
        // the field would not match the text around it.
        QCOMPARE(color->hexField()->font().pointSizeF(), editor.progress->font().pointSizeF());
        QCOMPARE(color->shownColor(), color->palette().color(QPalette::Highlight));

        // Four digits are not enough. The text still goes into the draft as typed, which makes the
        // whole draft invalid, rather than being held back until it is complete.
        QTest::keyClicks(color->hexField(), QStringLiteral("#ff88"));
        QCOMPARE(editor.draft().hexColor, QStringLiteral("#ff88"));
        QVERIFY(color->errorText()->isVisible());
        QCOMPARE(color->errorText()->text(), QStringLiteral("Enter a six-digit hexadecimal color."));
        QVERIFY(!editor.draft().isValid());
        editor.picture(editor.progress, QStringLiteral("taskeditor-color-error"));
        // Typing goes on at the end of the field, so "#ff88" grows to "#ff880a", six digits after
        // the sign, and the swatch takes that colour.
        QTest::keyClicks(color->hexField(), QStringLiteral("0a"));
        QCOMPARE(editor.draft().hexColor, QStringLiteral("#ff880a"));
        QVERIFY(!color->errorText()->isVisible());
        QVERIFY(color->clearButton()->isVisible());
        QCOMPARE(color->shownColor(), QColor(0xff, 0x88, 0x0a));
        editor.picture(editor.progress, QStringLiteral("taskeditor-progress"));

        color->clearButton()->click();
        QCOMPARE(editor.draft().hexColor, QString());
        QVERIFY(!color->clearButton()->isVisible());

        // Only spaces and "#": valid, nothing to clear.
        QTest::keyClicks(color->hexField(), QStringLiteral(" ## "));
        QVERIFY(!color->errorText()->isVisible());
        QVERIFY(!color->clearButton()->isVisible());

        // The dialog, opened window-modally, replaces any text by six upper-case digits.
        QTest::keyClicks(color->hexField(), QStringLiteral("zz"));
        // The dialog opens without blocking, so click() returns and the test can operate it. The
        // field holds " ## zz" at this point, no valid colour, and the dialog has to cope with
        // that.
        color->swatch()->click();
        QColorDialog* dialog = color->dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        // Six hexadecimal digits have no room for transparency, so the dialog must not offer it.
        QVERIFY(!dialog->testOption(QColorDialog::ShowAlphaChannel));
        dialog->setCurrentColor(QColor::fromRgbF(1, 0.5, 0));
        dialog->accept();
        // Half of 255 is 127.5 and has to round up to 128, hexadecimal 80; cutting it off would
        // give 7F. The dialog writes no leading "#", though typed text may have one.
        QCOMPARE(editor.draft().hexColor, QStringLiteral("FF8000"));
        QCOMPARE(color->hexField()->text(), QStringLiteral("FF8000"));
        QVERIFY(!color->errorText()->isVisible());
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // Set before any widget is built, so that texts such as "25%" do not depend on the machine's
    // language. The tests for German pass that locale to the section themselves.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestTaskEditorSections test;
    // The result is the number of failed tests, so the process ends with 0 only when all have
    // passed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_taskeditorsections.moc"
