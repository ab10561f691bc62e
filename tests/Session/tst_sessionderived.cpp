/*
 * The tests check what AppSession derives from its tasks, projects, labels, selection and clock:
 * list membership, search text, sections, sorted lists, counts, titles and the effect of server
 * replies. Slots that need a session build their own SessionFixture, so no state passes between
 * them. They write state through SessionTesting::of, then read the session's public results or,
 * through SessionTesting::d, its internal ones. The order of writes matters, because a later
 * change of the tasks, selection or search can drop the selected task, and time moves only when a
 * test assigns fixture.now.
 */
#include "SessionFakes.h"
#include "SessionTesting.h"

#include "Session/AppSession.h"

#include <QSignalSpy>
#include <QTest>

#include <ctime>

namespace {

// The fixture's clock: Friday 2027-01-15 08:00 UTC; the tests run in UTC.
const Instant kNow = Instant::fromSecs(1'800'000'000);

// Offsets may be negative or fractional: hours(-9) is Thursday 23:00 and hours(0.5) is Friday
// 08:30.
Instant hours(double h)
{
    // The multiplication is done in double and only the product is cut to whole milliseconds.
    // Casting h first would turn half an hour into zero.
    return kNow.addMSecs(qint64(h * 3'600'000));
}

// Calls fill this with designated initializers, which C++ requires in declaration order. Moving a
// field can therefore break calls such as {.id = 1, .dueHours = 3, .startHours = 1}.
struct Spec
{
    qint64 id = 0;
    QString title{};
    // Empty means the task has no date at all, while 0 would mean a date exactly at kNow, so a
    // plain number could not express both.
    std::optional<double> dueHours{};
    std::optional<double> startHours{};
    // Several tests select project 1 without naming it in their tasks, so changing this default
    // empties their lists.
    qint64 projectID = 1;
    qint64 priority = 0;
    bool favorite = false;
    QList<VikunjaLabel> labels{};
    QString description{};
    QString identifier{};
    bool done = false;
};

VikunjaTask make(const Spec& spec)
{
    VikunjaTask task;
    task.id = spec.id;
    // An untitled spec with id 3 becomes "Task 3". Tests lean on this for searching and for a
    // predictable title order. It also means that make cannot produce an empty title, which is why
    // tiedTasks fills its records directly.
    task.title = spec.title.isEmpty() ? QStringLiteral("Task %1").arg(spec.id) : spec.title;
    if (spec.dueHours)
        task.dueDate = hours(*spec.dueHours);
    if (spec.startHours)
        task.startDate = hours(*spec.startHours);
    task.projectID = spec.projectID;
    task.priority = spec.priority;
    task.isFavorite = spec.favorite;
    task.labels = spec.labels;
    task.description = spec.description;
    task.identifier = spec.identifier;
    task.done = spec.done;
    return task;
}

VikunjaLabel label(qint64 id, const QString& title, const QString& color = {})
{
    return VikunjaLabel{id, title, color};
}

// Permission 1 stands for a project that can be written to and 0 for one that cannot, as the
// default project test expects. Negative ids are used for saved filters.
Project project(qint64 id, const QString& title, qint64 parent = 0, qint64 permission = 1, bool archived = false)
{
    Project p;
    p.id = id;
    p.title = title;
    p.parentProjectID = parent;
    p.maxPermission = permission;
    p.isArchived = archived;
    return p;
}

// Keeps the order of the list, so comparing the result checks both which tasks are there and how
// they are sorted.
QList<qint64> ids(const QList<VikunjaTask>& tasks)
{
    QList<qint64> result;
    for (const VikunjaTask& task : tasks)
        result.append(task.id);
    return result;
}

// The bounds of Monday 2027-01-11 10:00 UTC.
TaskDateBounds mondayBounds()
{
    const Instant monday = Instant::fromSecs(1'799'661'600); // 2027-01-11T10:00:00Z
    return TaskDateBounds(monday, Calendar(QTimeZone::utc()));
}

// Counts from Monday 00:00, ten hours before the instant mondayBounds uses. An argument of 9 is
// thus an hour in the past for those bounds, 11 is an hour ahead, and 24 is the first instant of
// Tuesday.
Instant mondayAt(double hoursFromMidnight)
{
    return Instant::fromSecs(1'799'625'600).addMSecs(qint64(hoursFromMidnight * 3'600'000));
}

// Lists full of ties for the session order: few due dates and priorities, titles alike but for case, accents,
// width or their last characters, and repeated ids (records that tie on everything), told apart by their
// descriptions so that equal lists have their records in the same order.
QList<VikunjaTask> tiedTasks(int count)
{
    // "Plan 10" sorts before "Plan 9" by characters but after it by number, and the two long
    // titles differ only in their last word, so a comparison that stops early cannot tell them
    // apart.
    const QStringList titles{"task",
                             "Task",
                             "TASK",
                             u"Ｔａｓｋ"_qs,
                             "item",
                             u"ítem"_qs,
                             u"Ärger"_qs,
                             "Arger",
                             "",
                             "A title alike in its first sixteen characters and more: one",
                             "A title alike in its first sixteen characters and more: two",
                             "Plan 10",
                             "Plan 9"};
    QList<VikunjaTask> tasks;
    // Each field steps through its values with its own period, so the combinations vary without
    // any randomness. The same count gives the same list each time, which the sort test uses to
    // check that its base list was left alone.
    for (int i = 0; i < count; ++i) {
        VikunjaTask task;
        // With 240 records the modulus is 121, so ids repeat after 121 records: records 0 and 121
        // both get id 0.
        task.id = (i * 7) % (count / 2 + 1);
        // Because 5 and 13 share no factor, any 13 records in a row use each title once.
        task.title = titles[(i * 5) % titles.size()];
        // Every fourth record has no due date. The others fall on one of five full hours, from
        // 08:00 to 12:00 on Friday.
        if (i % 4 != 0)
            task.dueDate = hours(double((i * 3) % 5));
        task.priority = (i * 11) % 3;
        task.description = QString::number(i);
        tasks.append(task);
    }
    return tasks;
}

} // namespace

// QtTest carries table values in QVariant, so both types must be known to the meta-type system
// before addColumn and QFETCH can use them.
Q_DECLARE_METATYPE(SidebarSelection)
Q_DECLARE_METATYPE(std::optional<double>)

class TestSessionDerived : public QObject
{
    Q_OBJECT

private slots:
    // Membership

    void membership_data()
    {
        QTest::addColumn<std::optional<double>>("due");
        QTest::addColumn<std::optional<double>>("start");
        QTest::addColumn<bool>("today");
        QTest::addColumn<bool>("upcoming");
        QTest::addColumn<bool>("forecast");
        using O = std::optional<double>;
        // Hours from Monday 00:00; bounds at Monday 10:00.
        QTest::newRow("due Monday 23:59") << O(23.99) << O() << true << false << true;
        // The bounds are taken at 10:00, so a start at 11:00 still defers the task. That removes
        // it from today, although it is due that day, but leaves it in the forecast.
        QTest::newRow("due Monday, starts 11:00") << O(23.99) << O(11) << false << false << true;
        // Minus 192 hours is Sunday 3 January. An overdue task still counts as today.
        QTest::newRow("due the Sunday before") << O(-24 * 8) << O() << true << false << true;
        // The end of the day is exclusive: a due date exactly at midnight already belongs to
        // Tuesday, so it is upcoming and not today.
        QTest::newRow("due Tuesday 00:00") << O(24) << O() << false << true << true;
        // The start, on Wednesday, is in the future, yet the task stays upcoming. Deferral takes a
        // task out of today only.
        QTest::newRow("due in a year, deferred") << O(24 * 365) << O(48) << false << true << true;
        // A start at 09:00 has passed by 10:00, so it no longer holds the task back.
        QTest::newRow("started an hour ago") << O(12) << O(9) << true << false << true;
        QTest::newRow("no due date") << O() << O() << false << false << false;
    }

    void membership()
    {
        QFETCH(std::optional<double>, due);
        QFETCH(std::optional<double>, start);
        QFETCH(bool, today);
        QFETCH(bool, upcoming);
        QFETCH(bool, forecast);
        // Dates are set afterwards with mondayAt, because make would count the hours from kNow on
        // Friday.
        VikunjaTask task = make({.id = 1});
        if (due)
            task.dueDate = mondayAt(*due);
        if (start)
            task.startDate = mondayAt(*start);
        const TaskDateBounds bounds = mondayBounds();
        QCOMPARE(AppSession::Private::matchesSelection(task, SidebarSelection::today(), bounds), today);
        QCOMPARE(AppSession::Private::matchesSelection(task, SidebarSelection::upcoming(), bounds), upcoming);
        QCOMPARE(AppSession::Private::matchesSelection(task, SidebarSelection::forecast(), bounds), forecast);
        // These three accept the task in every row, whatever its dates. Even completed does so for
        // a task that is not done, so this check alone does not separate done tasks from open
        // ones.
        for (const SidebarSelection always :
             {SidebarSelection::all(), SidebarSelection::constellation(), SidebarSelection::completed()})
            QVERIFY(AppSession::Private::matchesSelection(task, always, bounds));
        // A task record cannot show that it belongs to a saved filter, so the answer here is no
        // for every row.
        QVERIFY(!AppSession::Private::matchesSelection(task, SidebarSelection::savedFilter(-2), bounds));
    }

    void membershipByRecord()
    {
        const TaskDateBounds bounds = mondayBounds();
        // One record carries a project, a label and the favorite mark, so each kind of selection
        // can be asked once with the matching id and once with a wrong one.
        const VikunjaTask task = make({.id = 1, .projectID = 4, .favorite = true, .labels = {label(7, "a")}});
        QVERIFY(AppSession::Private::matchesSelection(task, SidebarSelection::project(4), bounds));
        QVERIFY(!AppSession::Private::matchesSelection(task, SidebarSelection::project(5), bounds));
        QVERIFY(AppSession::Private::matchesSelection(task, SidebarSelection::label(7), bounds));
        QVERIFY(!AppSession::Private::matchesSelection(task, SidebarSelection::label(8), bounds));
        QVERIFY(AppSession::Private::matchesSelection(task, SidebarSelection::favorites(), bounds));
        QVERIFY(!AppSession::Private::matchesSelection(make({.id = 2}), SidebarSelection::favorites(), bounds));
        QVERIFY(!AppSession::Private::matchesSelection(make({.id = 2}), SidebarSelection::label(7), bounds));
    }

    // Search text

    void searchableText_data()
    {
        QTest::addColumn<bool>("markdown");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("text");
        // Only the exact spelling <br> turns into a line break. The next two rows show that <br/>
        // and <BR> are removed like other tags, which joins the words around them.
        QTest::newRow("line break and entity") << false << "one<br>two &amp; more"
                                               << "one\ntwo & more";
        QTest::newRow("self-closing break leaves nothing") << false << "one<br/>two"
                                                           << "onetwo";
        QTest::newRow("upper-case break is a tag") << false << "one<BR>two"
                                                   << "onetwo";
        // Of the comment, only the opener up to the blank is removed. Its content and the closing
        // --> remain in the text.
        QTest::newRow("tags and comment opener go") << false << "<p>Hi <b>there</b></p><!-- x -->"
                                                    << "Hi there x -->";
        // A "<" opens a tag only when something other than a blank or a digit follows it, so
        // comparisons in prose stay searchable.
        QTest::newRow("< before a blank or digit stays") << false << "a < b <3"
                                                         << "a < b <3";
        QTest::newRow("plain html text as is") << false << "just text"
                                               << "just text";
        // In markdown the <i> tags and the asterisks stay. Decoding &lt;b&gt; yields a literal
        // <b>, which must not then be removed as a tag.
        QTest::newRow("markdown decodes entities only") << true << "**a** &lt;b&gt; <i>c</i>"
                                                        << "**a** <b> <i>c</i>";
    }

    void searchableText()
    {
        QFETCH(bool, markdown);
        QFETCH(QString, description);
        QFETCH(QString, text);
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        // The other rows keep the fixture's starting format, which has to be the HTML one for
        // their expected texts to hold.
        if (markdown)
            SessionTesting::of(s).setDescriptionFormat(TaskDescriptionFormat::markdown);
        const VikunjaTask task = make({.id = 3, .description = description});
        QCOMPARE(SessionTesting::d(s).searchableText(task), text);
        // The cache entry, keyed by task id, stores the raw description next to the derived text.
        // Comparing the raw form is how a stale entry can be recognised.
        QCOMPARE(SessionTesting::d(s).searchCache().value(3).wire, description);
    }

    void editedDescriptionIsReadAgain()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        VikunjaTask task = make({.id = 3, .description = "old words"});
        SessionTesting::of(s).setTasks({task});
        SessionTesting::of(s).setSearchText("new");
        // This first call also fills the cache for id 3 with the old text. Without it the next
        // check would pass even if stale entries were served.
        QVERIFY(!SessionTesting::d(s).matchesSearch(task));
        // The id stays the same and the session's own list is not rewritten, so only the changed
        // description can show that the cached text is out of date.
        task.description = QStringLiteral("brand new words");
        QVERIFY(SessionTesting::d(s).matchesSearch(task));
        QCOMPARE(SessionTesting::d(s).searchCache().value(3).text, QString("brand new words"));
    }

    void search_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("empty") << "" << QList<qint64>{42, 7, 8, 9, 10};
        // Task 42 matches by its id and task 7 by its identifier PRJ-42. "Question 42" has no hash
        // in its title, so it is found only by the next row's plain number.
        QTest::newRow("hash and number") << "#42" << QList<qint64>{42, 7};
        QTest::newRow("number alone") << "42" << QList<qint64>{42, 7, 8};
        QTest::newRow("case and accents ignored") << "CAFE" << QList<qint64>{9};
        QTest::newRow("accented query") << "café" << QList<qint64>{9};
        QTest::newRow("description") << "dentist" << QList<qint64>{10};
        // The description holds "&amp;amp;" in its raw form, so the query matches only because the
        // decoded text is searched.
        QTest::newRow("decoded entity in description") << "Tom & Jerry" << QList<qint64>{10};
        // The blank is part of the query. "Buy milk" starts with the word and has no blank before
        // it, so nothing is found.
        QTest::newRow("not trimmed") << " Buy" << QList<qint64>{};
        QTest::newRow("no match") << "zzz" << QList<qint64>{};
    }

    void search()
    {
        QFETCH(QString, query);
        QFETCH(QList<qint64>, expected);
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        SessionTesting::of(s).setTasks(
            {make({.id = 42, .title = "Buy milk"}), make({.id = 7, .title = "Other", .identifier = "PRJ-42"}),
             make({.id = 8, .title = "Question 42"}), make({.id = 9, .title = "Visit the Café"}),
             make({.id = 10, .title = "Call", .description = "<p>dentist</p> Tom &amp; Jerry"})});
        SessionTesting::of(s).setSearchText(query);
        QList<qint64> got = ids(SessionTesting::d(s).visibleTasks());
        // Both lists are sorted by id because this test asks only which tasks match, not in which
        // order they are shown.
        std::sort(got.begin(), got.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(got, expected);
    }

    // Label index

    void labelIndex()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        // Id 7 appears twice in the catalog and the first entry wins. The two labels titled "Same"
        // are listed with 5 before 4, so that the order by id expected below cannot come from the
        // input.
        SessionTesting::of(s).setLabelCatalog({label(7, "Errand", "red"), label(7, "Second copy"), label(3, "Unused"),
                                               label(5, "Same"), label(4, "Same")});
        QCOMPARE(s.labelsByID().value(7).title, QString("Errand"));
        SessionTesting::of(s).setTasks(
            {make({.id = 1, .labels = {label(7, "Errand!", "blue"), label(7, "Errand!", "blue")}}),
             make({.id = 2, .labels = {label(7, "Errand!", "blue"), label(0, "Zero"), label(9, "Open only")}}),
             make({.id = 3, .labels = {label(11, "Done only")}, .done = true})});

        // The copy carried by an open task replaces the catalog's entry, here with another title
        // and color.
        QCOMPARE(s.labelsByID().value(7), label(7, "Errand!", "blue"));
        // Label id 0 is left out of the index even though an open task carries it. Label 11 is
        // left out because only a done task has it.
        QVERIFY(!s.labelsByID().contains(0));
        QVERIFY(!s.labelsByID().contains(11));
        // Label 7 counts 2: task 1 carries it twice but counts once, and task 2 adds one. Label 9
        // is missing from the catalog and still gets a row, while catalog labels that no open task
        // uses are listed with 0. Of the two equal titles, the lower id comes first.
        const QList<TaskLabelSummary> expected{
            {7, label(7, "Errand!", "blue"), 2},
            {9, label(9, "Open only"), 1},
            {4, label(4, "Same"), 0},
            {5, label(5, "Same"), 0},
            {3, label(3, "Unused"), 0},
        };
        QCOMPARE(s.labelSummaries(), expected);
    }

    void projectCountsIncludeDoneTasks()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        // Project 2 has one open and one done task and must count 2, unlike the label counts,
        // which leave done tasks out.
        SessionTesting::of(s).setTasks({make({.id = 1, .projectID = 2}), make({.id = 2, .projectID = 2, .done = true}),
                                        make({.id = 3, .projectID = 5})});
        QCOMPARE(s.projectTaskCounts(), (AppSession::CountsByID{{2, 2}, {5, 1}}));
        SessionTesting::of(s).setTasks({});
        QVERIFY(s.projectTaskCounts().isEmpty());
    }

    void equalWriteRaisesTheVersionSilently()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        const QList<VikunjaTask> tasks{make({.id = 1})};
        SessionTesting::of(s).setTasks(tasks);
        const qint64 version = s.tasksVersion();
        // The spy is connected after the first write, so it sees only what the second, equal write
        // emits.
        QSignalSpy changed(&s, &AppSession::tasksChanged);
        SessionTesting::of(s).setTasks(tasks);
        QCOMPARE(changed.count(), 0);
        // The version rises even when nothing changed. Values cached under the old version are
        // therefore rebuilt, though no listener is told of a change.
        QCOMPARE(s.tasksVersion(), version + 1);
    }

    // Selection check

    void selectionCheck_data()
    {
        QTest::addColumn<SidebarSelection>("selection");
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("inCompleted");
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<bool>("kept");
        QTest::newRow("visible") << SidebarSelection::all() << "" << false << qint64(1) << true;
        // Task 99 is in neither the task list nor the completed list, so nothing can keep it
        // selected.
        QTest::newRow("not in tasks") << SidebarSelection::all() << "" << false << qint64(99) << false;
        // Task 1 is in project 2, so selecting project 8 hides it.
        QTest::newRow("other project") << SidebarSelection::project(8) << "" << false << qint64(1) << false;
        QTest::newRow("search misses") << SidebarSelection::all() << "zzz" << false << qint64(1) << false;
        // For a saved filter the open tasks cannot tell what is shown, so even an id the session
        // does not hold stays selected.
        QTest::newRow("saved filter keeps anything")
            << SidebarSelection::savedFilter(-2) << "" << false << qint64(99) << true;
        // Task 1 is hidden by the selection of project 8, but its presence in the completed list
        // is enough to keep it.
        QTest::newRow("completed list holds it") << SidebarSelection::project(8) << "" << true << qint64(1) << true;
    }

    void selectionCheck()
    {
        QFETCH(SidebarSelection, selection);
        QFETCH(QString, search);
        QFETCH(bool, inCompleted);
        QFETCH(qint64, selected);
        QFETCH(bool, kept);
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        SessionTesting::of(s).setTasks({make({.id = 1, .projectID = 2}), make({.id = 2, .projectID = 8})});
        // The completed list has to be filled before the selection is written, since the check
        // looks there for the selected id.
        if (inCompleted)
            SessionTesting::of(s).setCompletedTasks({make({.id = selected, .done = true})});
        // The task is selected first, so that the writes of the selection and the search that
        // follow are able to drop it.
        SessionTesting::of(s).setSelectedTaskID(selected);
        SessionTesting::of(s).setSelection(selection);
        SessionTesting::of(s).setSearchText(search);
        QCOMPARE(s.selectedTaskID(), kept ? std::optional<qint64>(selected) : std::nullopt);
    }

    void writingTasksDropsAHiddenSelectionButNeverMovesIt()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        SessionTesting::of(s).setTasks({make({.id = 1}), make({.id = 2})});
        SessionTesting::of(s).setSelectedTaskID(1);
        // Task 2 is still visible and could take over, but the expected result is no selection at
        // all.
        SessionTesting::of(s).setTasks({make({.id = 2})});
        QVERIFY(!s.selectedTaskID());
    }

    void navigateClearsEvenForTheSameDestination()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        SessionTesting::of(s).setTasks({make({.id = 1})});
        SessionTesting::of(s).setSelection(SidebarSelection::project(1));
        SessionTesting::of(s).setSelectedTaskID(1);
        // "Task" matches the default title "Task 1", so this search does not drop the selection by
        // itself and the clearing below is the work of navigate.
        SessionTesting::of(s).setSearchText("Task");
        SessionTesting::of(s).setPresentation(AppPresentation::plain(AppPresentation::Kind::newTask));
        // The destination equals the current selection. Skipping the call as a no-op would leave
        // the presentation, the search and the selected task in place.
        s.navigate(SidebarSelection::project(1));
        QVERIFY(!s.presentation());
        QCOMPARE(s.searchText(), QString());
        QVERIFY(!s.selectedTaskID());
        QCOMPARE(s.selection(), std::optional(SidebarSelection::project(1)));
    }

    // Visible lists

    void sectionsInTheirFixedOrder()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        // Friday 08:00: tomorrow is Saturday, the week runs to next Friday 00:00.
        QList<VikunjaTask> tasks{
            make({.id = 1, .dueHours = 24 * 10}),               // later
            make({.id = 2}),                                    // someday
            make({.id = 3, .dueHours = -24, .startHours = 24}), // deferred, although overdue
            make({.id = 4, .dueHours = 20}),                    // tomorrow
            make({.id = 5, .dueHours = 2}),                     // today
            make({.id = 6, .dueHours = -9}),                    // overdue (yesterday 23:00)
            make({.id = 7, .dueHours = 24 * 3}),                // this week
        };
        SessionTesting::of(s).setTasks(tasks);
        // A group holds positions, not tasks. They index into s.tasks() and are meaningful only
        // for the list the sections were built from, so a write of the tasks calls for reading the
        // sections again.
        const QList<TaskSectionGroup> sections = s.visibleTaskSections();
        QList<TaskDateSection::Value> order;
        QList<qint64> members;
        for (const TaskSectionGroup& group : sections) {
            order.append(group.section.value());
            // The data has one task per section. This check makes sure that first() below speaks
            // for the whole group.
            QCOMPARE(group.positions.size(), 1);
            members.append(s.tasks().at(group.positions.first()).id);
        }
        // Task 3 is a day overdue but starts tomorrow, so it ends up last: deferral is decided
        // before the due date. Task 7, due Monday 08:00, falls within the week, and task 1, due
        // ten days ahead, is past it.
        QCOMPARE(order, (QList<TaskDateSection::Value>{TaskDateSection::overdue, TaskDateSection::today,
                                                       TaskDateSection::tomorrow, TaskDateSection::thisWeek,
                                                       TaskDateSection::later, TaskDateSection::someday,
                                                       TaskDateSection::deferred}));
        QCOMPARE(members, (QList<qint64>{6, 5, 4, 7, 1, 2, 3}));
    }

    void cachesFollowTheirKeys()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        // Deferred until an hour from now.
        SessionTesting::of(s).setTasks(
            {make({.id = 1, .dueHours = 3, .startHours = 1}), make({.id = 2, .title = "A", .dueHours = 5})});
        // At 08:00 task 2 is due today, while task 1 starts at 09:00 and sits in the deferred
        // section at the end. This read also fills the cache that the next steps test.
        QCOMPARE(s.visibleTaskSections().first().section, TaskDateSection(TaskDateSection::today));
        const QList<VikunjaTask> flat = s.visibleTasksFlat(TaskListSortOption::title);
        QCOMPARE(ids(flat), (QList<qint64>{2, 1}));

        // Two hours on, the same day: the start has passed but the cached sections stand.
        fixture.now = hours(2);
        QCOMPARE(s.visibleTaskSections().last().section, TaskDateSection(TaskDateSection::deferred));
        // A new day is a new key for the sections but not for the flat list.
        SessionTesting::of(s).setCalendarDay(hours(24));
        // The tasks are due on Friday at 11:00 and 13:00. One section, today, is expected, because
        // the rebuild judges them by the fixture's clock, Friday 10:00, where task 1 has started.
        // The day written above only makes the key new; judged by Saturday, both would be overdue.
        QCOMPARE(s.visibleTaskSections().size(), 1);
        QCOMPARE(s.visibleTaskSections().first().section, TaskDateSection(TaskDateSection::today));
        // This moves the clock back to Monday 04:00. The flat list shown under this selection does
        // not depend on the time, so it has to stay the same.
        fixture.now = hours(-100);
        QCOMPARE(ids(s.visibleTasksFlat(TaskListSortOption::title)), (QList<qint64>{2, 1}));
        // Any write of the tasks is a new key.
        SessionTesting::of(s).setTasks(s.tasks());
        // Seen from Monday 04:00, task 1 is deferred again and task 2 is due later in the week,
        // which makes two sections. The tasks are equal to the old ones, so only the raised
        // version caused the rebuild.
        QCOMPARE(s.visibleTaskSections().size(), 2);
    }

    // An edit after a start has passed, or on a new day, places the tasks it did not touch again too: they read as
    // a fresh build reads them.
    void editsAfterTheTimeMovedOnReadEveryTaskAgain()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        // Changes one title and writes the whole list back. The other tasks arrive unchanged,
        // which is what would tempt a partial update to keep their old placement.
        const auto renamed = [&](qint64 id) {
            QList<VikunjaTask> tasks = s.tasks();
            for (VikunjaTask& task : tasks)
                if (task.id == id)
                    task.title += QStringLiteral(" again");
            SessionTesting::of(s).setTasks(tasks);
        };
        // Flattens the groups into pairs of section and id, so one comparison covers the sections,
        // their members and the order of both.
        const auto sectionsOf = [&] {
            QList<std::pair<TaskDateSection::Value, qint64>> read;
            for (const TaskSectionGroup& group : s.visibleTaskSections())
                for (const qsizetype position : group.positions)
                    read.append({group.section.value(), s.tasks().at(position).id});
            return read;
        };

        // Task 1 is deferred for an hour.
        SessionTesting::of(s).setTasks(
            {make({.id = 1, .dueHours = 3, .startHours = 1}), make({.id = 2, .title = "A", .dueHours = 5})});
        QCOMPARE(sectionsOf().last(), std::pair(TaskDateSection::deferred, qint64(1)));
        fixture.now = hours(2);
        renamed(2);
        const auto afterTheStart = sectionsOf();
        // The clock reads 10:00, past task 1's start at 09:00. Only task 2 was renamed, yet task 1
        // has to move from deferred to today, where its earlier due date puts it first.
        QCOMPARE(afterTheStart, (QList<std::pair<TaskDateSection::Value, qint64>>{{TaskDateSection::today, 1},
                                                                                  {TaskDateSection::today, 2}}));

        // Today's list by title: task 3 is due tomorrow, then on the next day it is due today.
        fixture.now = kNow;
        SessionTesting::of(s).setSelection(SidebarSelection::today());
        SessionTesting::of(s).setTasks(
            {make({.id = 3, .title = "B", .dueHours = 20}), make({.id = 4, .title = "C", .dueHours = 2})});
        QCOMPARE(ids(s.visibleTasksFlat(TaskListSortOption::title)), (QList<qint64>{4}));
        fixture.now = hours(24);
        renamed(4);
        // On Saturday 08:00 task 3, due at 04:00, belongs to today, and task 4, due on Friday, is
        // overdue and stays in the list. Only task 4 was edited, so task 3 appears only if
        // untouched tasks are judged again. "B" sorts before "C again".
        QCOMPARE(ids(s.visibleTasksFlat(TaskListSortOption::title)), (QList<qint64>{3, 4}));
    }

    void sessionOrderIsAStableSortByPrecedes_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("the same records again") << "none";
        QTest::newRow("shared with another list") << "shared";
        QTest::newRow("texts decoded afresh") << "rebuffer";
        QTest::newRow("in reverse") << "reverse";
        QTest::newRow("a few new titles") << "rename";
        QTest::newRow("every title new") << "renameAll";
    }
    void sessionOrderIsAStableSortByPrecedes()
    {
        QFETCH(QString, change);
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        const QList<VikunjaTask> base = tiedTasks(240);
        // The session keeps title ranks from an earlier list; the next one is sorted with them.
        QList<VikunjaTask> earlier = base;
        // QList shares its buffer between copies. Detaching gives this list its own records, so
        // the warm-up sort starts from unshared data.
        earlier.detach();
        s.sortInSessionOrder(earlier);
        SessionTesting::of(s).setTasks(earlier);
        QList<VikunjaTask> list = base;
        // In the "shared" row the list still uses the same buffer as base when it is sorted, so
        // the sort must not write through to base. The check of base after the sort covers this.
        if (change != QLatin1String("shared"))
            list.detach();
        if (change == QLatin1String("rebuffer")) {
            // Building the string from a pointer and a size copies the characters. The text is
            // equal but lies in a new buffer, so recognising titles by their address alone would
            // fail here.
            for (VikunjaTask& task : list)
                task.title = QString(task.title.constData(), task.title.size());
        } else if (change == QLatin1String("reverse")) {
            // Reversing turns round the input order that a stable sort keeps for records that
            // compare equal, so reusing the earlier result would show.
            std::reverse(list.begin(), list.end());
        } else if (change == QLatin1String("rename")) {
            // Six of the 240 titles change: records 0, 80 and 160 become "Zebra", and 40, 120 and
            // 200 become "ánimo". The rest can still use the ranks from the earlier list.
            for (qsizetype i = 0; i < list.size(); i += 40)
                list[i].title = i % 80 ? u"ánimo"_qs : QStringLiteral("Zebra");
        } else if (change == QLatin1String("renameAll")) {
            // No earlier title survives. Upper case also makes "task", "Task" and "TASK" the same
            // text, which adds exact ties between titles.
            for (VikunjaTask& task : list)
                task.title = task.title.toUpper() + QStringLiteral(" again");
        }
        // The reference is a plain stable sort with the session's comparison. However the session
        // speeds up its own sort, the records must come out in exactly this order.
        QList<VikunjaTask> expected = list;
        std::stable_sort(expected.begin(), expected.end(), &AppSession::precedes);
        s.sortInSessionOrder(list);
        QCOMPARE(list, expected);
        QCOMPARE(base, tiedTasks(240));

        // The ranks kept with the sort serve the sorts of the list it became.
        SessionTesting::of(s).setTasks(list);
        QList<VikunjaTask> byTitle = list;
        // The reference for the title sort starts from the list already in session order, so
        // records that tie under the title comparison keep that order.
        std::stable_sort(byTitle.begin(), byTitle.end(), [](const VikunjaTask& a, const VikunjaTask& b) {
            return TaskListSort::precedes(a, b, TaskListSortOption::title);
        });
        QCOMPARE(s.visibleTasksFlat(TaskListSortOption::title), byTitle);
    }

    void flatListSortsAndFollowsTitles()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        // Numbers in titles compare by value, so "Task 2" comes before "Task 10". Comparing
        // character by character would give the reverse.
        SessionTesting::of(s).setTasks({make({.id = 1, .title = "Task 10"}), make({.id = 2, .title = "Task 2"})});
        QCOMPARE(ids(s.visibleTasksFlat(TaskListSortOption::title)), (QList<qint64>{2, 1}));
        // The kept title ranks must not hide a renamed task.
        SessionTesting::of(s).setTasks({make({.id = 1, .title = "Task 1"}), make({.id = 2, .title = "Task 2"})});
        QCOMPARE(ids(s.visibleTasksFlat(TaskListSortOption::title)), (QList<qint64>{1, 2}));
        // Neither task has a due date, so the sort by due date has to fall back on its
        // tie-breaking, which puts task 1 first.
        QCOMPARE(ids(s.visibleTasksFlat(TaskListSortOption::dueDate)), (QList<qint64>{1, 2}));
    }

    void destinationsOfTheVisibleList()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        SessionTesting::of(s).setTasks(
            {make({.id = 1, .dueHours = -30, .startHours = 20}), make({.id = 2, .projectID = 3})});
        // No selection at all behaves like the list of all tasks, both in its contents and in its
        // title.
        SessionTesting::of(s).setSelection(std::nullopt);
        QCOMPARE(ids(SessionTesting::d(s).visibleTasks()), (QList<qint64>{1, 2}));
        QCOMPARE(s.selectedTitle(), QString("All Tasks"));
        // The list is empty because no open task ever matches a saved filter.
        SessionTesting::of(s).setSelection(SidebarSelection::savedFilter(-2));
        QVERIFY(SessionTesting::d(s).visibleTasks().isEmpty());
        SessionTesting::of(s).setSelection(SidebarSelection::constellation());
        QCOMPARE(SessionTesting::d(s).visibleTasks().size(), 2);
        // Deferred to tomorrow but due yesterday: neither today nor upcoming.
        SessionTesting::of(s).setSelection(SidebarSelection::today());
        QVERIFY(SessionTesting::d(s).visibleTasks().isEmpty());
        SessionTesting::of(s).setSelection(SidebarSelection::upcoming());
        QVERIFY(SessionTesting::d(s).visibleTasks().isEmpty());
        SessionTesting::of(s).setSelection(SidebarSelection::project(3));
        QCOMPARE(ids(SessionTesting::d(s).visibleTasks()), (QList<qint64>{2}));
    }

    void neighbours()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        SessionTesting::of(s).setTasks(
            {make({.id = 1}), make({.id = 2}), make({.id = 3}), make({.id = 4, .projectID = 9})});
        SessionTesting::of(s).setSelection(SidebarSelection::project(1));
        // The neighbour is the next visible task. Task 3 is the last in project 1, so it gets the
        // one before it.
        QCOMPARE(SessionTesting::d(s).neighboringVisibleTaskID(1), std::optional<qint64>(2));
        QCOMPARE(SessionTesting::d(s).neighboringVisibleTaskID(3), std::optional<qint64>(2));
        // Task 4 is not visible while project 1 is selected, so it has no neighbour. Below, in
        // project 9, it is visible but alone, with the same result.
        QCOMPARE(SessionTesting::d(s).neighboringVisibleTaskID(4), std::nullopt);
        SessionTesting::of(s).setSelection(SidebarSelection::project(9));
        QCOMPARE(SessionTesting::d(s).neighboringVisibleTaskID(4), std::nullopt);
    }

    void countsAndBadge()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        // With no tasks written the counts are an empty hash and not a set of zeros.
        QVERIFY(s.smartListCounts().isEmpty());
        SessionTesting::of(s).setTasks({make({.id = 1, .dueHours = 2, .favorite = true}),
                                        make({.id = 2, .dueHours = 1, .startHours = 0.5}), // deferred until later today
                                        make({.id = 3, .dueHours = 48}), make({.id = 4})});
        // Task 2 is deferred until 08:30, so it counts in the forecast but not in today. The whole
        // hash is compared, so an added entry for completed or constellation would fail the test.
        const QHash<SidebarSelection, qint64> expected{{SidebarSelection::all(), 4},
                                                       {SidebarSelection::today(), 1},
                                                       {SidebarSelection::upcoming(), 1},
                                                       {SidebarSelection::forecast(), 3},
                                                       {SidebarSelection::favorites(), 1}};
        QCOMPARE(s.smartListCounts(), expected);
        QCOMPARE(s.actionableCount(), 1);
        // At 09:00 task 2 has started and joins task 1. No state was written in between, so the
        // count has to read the clock and cannot be a value kept from 08:00.
        fixture.now = hours(1);
        QCOMPARE(s.actionableCount(), 2);
    }

    void titles()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        // The negative id makes the second record a saved filter, so one snapshot supplies the
        // titles of both kinds.
        s.applyProjectSnapshot({project(4, "Home"), project(-2, "Week view")});
        SessionTesting::of(s).setLabelCatalog({label(7, "Errand")});
        // Ids the session does not know, such as project 5, label 8 and filter -3, fall back to a
        // general word for their kind.
        const std::pair<SidebarSelection, QString> cases[] = {
            {SidebarSelection::project(4), "Home"},
            {SidebarSelection::project(5), "Project"},
            {SidebarSelection::label(7), "Errand"},
            {SidebarSelection::label(8), "Label"},
            {SidebarSelection::savedFilter(-2), "Week view"},
            {SidebarSelection::savedFilter(-3), "Filter"},
            {SidebarSelection::today(), "Today"},
            {SidebarSelection::upcoming(), "Upcoming"},
            {SidebarSelection::forecast(), "Forecast"},
            {SidebarSelection::favorites(), "Favorites"},
            {SidebarSelection::constellation(), "Constellation"},
            {SidebarSelection::completed(), "Completed"},
            {SidebarSelection::all(), "All Tasks"},
        };
        for (const auto& [selection, title] : cases) {
            SessionTesting::of(s).setSelection(selection);
            QCOMPARE(s.selectedTitle(), title);
        }
    }

    void projectSnapshotAndDefaultProject()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        // The snapshot mixes the cases to sort out: a read-only project, an archived one, id 0,
        // the ids below zero, an archived filter and a second record with id 3. Zeta comes first,
        // so the lookup by id can show that the first record wins.
        s.applyProjectSnapshot({project(3, "Zeta"), project(1, "Alpha", 0, 0), project(2, "Archive", 0, 1, true),
                                project(0, "Zero"), project(-1, "Favourites"), project(-3, "Filter 10"),
                                project(-4, "Filter 2"), project(-5, "Old", 0, 1, true), project(3, "Duplicate")});
        QCOMPARE(s.projects().size(), 4);
        QCOMPARE(s.projectsByID().value(3).title, QString("Zeta"));
        // Only project 3 remains: Alpha has permission 0 and Archive is archived, and neither the
        // zero id nor the negative ones count as writable.
        QCOMPARE(s.writableProjectIDs(), (AppSession::IDSet{3}));
        QList<qint64> filters;
        for (const Project& filter : s.savedFilters())
            filters.append(filter.id);
        // Neither -1 nor the archived -5 is offered as a filter. "Filter 2" comes before "Filter
        // 10", although the snapshot has them the other way round.
        QCOMPARE(filters, (QList<qint64>{-4, -3}));

        // A read-only or archived selected project gives way to the first writable one.
        SessionTesting::of(s).setSelection(SidebarSelection::project(1));
        QCOMPARE(s.defaultProjectID(), std::optional<qint64>(3));
        SessionTesting::of(s).setSelection(SidebarSelection::project(2));
        QCOMPARE(s.defaultProjectID(), std::optional<qint64>(3));
        SessionTesting::of(s).setSelection(SidebarSelection::today());
        QCOMPARE(s.defaultProjectID(), std::optional<qint64>(3));
        // The new snapshot replaces the old one. Its only project is read-only, so there is no
        // default left to offer.
        s.applyProjectSnapshot({project(1, "Alpha", 0, 0)});
        QCOMPARE(s.defaultProjectID(), std::nullopt);
    }

    // Server replies

    void openReplyReplacesAndResorts()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        SessionTesting::of(s).setTasks({make({.id = 1, .dueHours = 1}), make({.id = 2, .dueHours = 2})});
        SessionTesting::of(s).setCompletedTasksScope(CompletedTasksScope::all());
        // Task 1 is put in both lists, so the test can show that a reply saying it is open also
        // removes it from the completed list.
        SessionTesting::of(s).setCompletedTasks({make({.id = 1, .done = true})});
        const qint64 token = SessionTesting::d(s).taskStateToken();
        s.applyServerTask(make({.id = 1, .title = "Moved", .dueHours = 3}));
        // The new due date, three hours ahead, moves task 1 behind task 2. Replacing the record in
        // its old place would break the session order.
        QCOMPARE(ids(s.tasks()), (QList<qint64>{2, 1}));
        QCOMPARE(s.tasks().last().title, QString("Moved"));
        QVERIFY(s.completedTasks().isEmpty());
        // One reply raises the token by exactly one, even though it changes both the open and the
        // completed list.
        QCOMPARE(SessionTesting::d(s).taskStateToken(), token + 1);
        // The later reply wins.
        s.applyServerTask(make({.id = 1, .title = "Again", .dueHours = 0.5}));
        QCOMPARE(ids(s.tasks()), (QList<qint64>{1, 2}));
        QCOMPARE(s.tasks().first().title, QString("Again"));
    }

    void foreignOpenReply()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        SessionTesting::of(s).setTasks({make({.id = 1, .projectID = 2})});
        SessionTesting::of(s).setSelection(SidebarSelection::project(2));
        SessionTesting::of(s).setCompletedTasks({make({.id = 5, .projectID = 9, .done = true})});
        const qint64 version = s.tasksVersion();
        // Task 5 is neither in the open list nor in the selected project. The open list and its
        // version stay as they are, but the reply still takes the task out of the completed list.
        s.applyServerTask(make({.id = 5, .projectID = 9}));
        QCOMPARE(s.tasksVersion(), version);
        QCOMPARE(ids(s.tasks()), (QList<qint64>{1}));
        QVERIFY(s.completedTasks().isEmpty());
        // One that belongs joins the list in its place.
        s.applyServerTask(make({.id = 0, .projectID = 2}));
        QCOMPARE(ids(s.tasks()), (QList<qint64>{0, 1}));
    }

    void doneReply()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        SessionTesting::of(s).setTasks({make({.id = 1, .projectID = 2}), make({.id = 2})});
        SessionTesting::of(s).setAttachmentsByTaskID({{1, {TaskAttachment{}}}, {2, {TaskAttachment{}}}});
        // The query is set so that matching reads the task's text into the cache. It is cleared
        // before task 1 is selected, because "Task 1" does not contain "x" and a hidden task would
        // lose the selection.
        SessionTesting::of(s).setSearchText("x");
        SessionTesting::d(s).matchesSearch(s.tasks().first());
        SessionTesting::of(s).setSearchText("");
        QVERIFY(SessionTesting::d(s).searchCache().contains(1));
        SessionTesting::of(s).setSelectedTaskID(1);
        // The scope must cover project 2, or the reply would not add the finished task to the
        // completed list.
        SessionTesting::of(s).setCompletedTasksScope(CompletedTasksScope::project(2));
        SessionTesting::of(s).setCompletedTasks({make({.id = 8, .projectID = 2, .done = true})});

        const VikunjaTask done = make({.id = 1, .projectID = 2, .done = true});
        // One done reply leads to several changes: the task leaves the open list, its attachments
        // and cached search text go, it joins the completed list and a resolution is published.
        // Task 2's attachments must survive.
        s.applyServerTask(done);
        QCOMPARE(ids(s.tasks()), (QList<qint64>{2}));
        QVERIFY(!s.attachmentsByTaskID().contains(1));
        QVERIFY(s.attachmentsByTaskID().contains(2));
        QVERIFY(!SessionTesting::d(s).searchCache().contains(1));
        QCOMPARE(ids(s.completedTasks()), (QList<qint64>{1, 8}));
        // The completed list did not hold it before the reply: the selection goes.
        QVERIFY(!s.selectedTaskID());
        // The resolution carries the record from the reply, so a reader of the feed does not need
        // the open list, which has already lost the task.
        QCOMPARE(s.taskResolutions().size(), 1);
        QCOMPARE(s.taskResolutions().first().kind, TaskResolution::Kind(TaskResolution::Completed{done}));

        // Not in the list, already in the completed list and selected: the upkeep runs, the entry is replaced in
        // place and the selection stays.
        SessionTesting::of(s).setSelectedTaskID(8);
        // Task 8 is not in the open list, so the second reply removes nothing from it, but the
        // version is still expected to rise by one.
        const qint64 version = s.tasksVersion();
        VikunjaTask again = make({.id = 8, .title = "Renamed", .projectID = 2, .done = true});
        s.applyServerTask(again);
        QCOMPARE(s.tasksVersion(), version + 1);
        QCOMPARE(ids(s.completedTasks()), (QList<qint64>{1, 8}));
        QCOMPARE(s.completedTasks().last().title, QString("Renamed"));
        QCOMPARE(s.selectedTaskID(), std::optional<qint64>(8));
        // A done reply for a task that was already completed publishes a resolution too.
        QCOMPARE(s.taskResolutions().size(), 2);
    }

    void completedListOfAnotherScopeIsLeftAlone()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        const VikunjaTask done = make({.id = 1, .projectID = 2, .done = true});
        // No scope has been set yet, so there is no completed list to add to. Project 3 then
        // refuses the task because it is in project 2, and only the scope of all tasks takes it.
        SessionTesting::d(s).noteTaskCompleted(done);
        QVERIFY(s.completedTasks().isEmpty());
        SessionTesting::of(s).setCompletedTasksScope(CompletedTasksScope::project(3));
        SessionTesting::d(s).noteTaskCompleted(done);
        QVERIFY(s.completedTasks().isEmpty());
        SessionTesting::of(s).setCompletedTasksScope(CompletedTasksScope::all());
        SessionTesting::d(s).noteTaskCompleted(done);
        QCOMPARE(ids(s.completedTasks()), (QList<qint64>{1}));
    }

    // Resolution feed

    void feedKeepsTheNewest256()
    {
        SessionFixture fixture;
        AppSession& s = *fixture.session;
        // Sequence numbers start at 1 and rise by one with each published entry, so here the
        // deleted id and the sequence are equal.
        for (qint64 i = 1; i <= 3; ++i) {
            SessionTesting::d(s).publishTaskResolution(TaskResolution::Deleted{i});
            QCOMPARE(SessionTesting::d(s).taskResolutionSequence(), i);
        }
        QCOMPARE(s.taskResolutions().first().sequence, 1);
        QCOMPARE(s.taskResolutions().last().sequence, 3);
        // Publishing 300 entries with room for 256 drops the oldest 44, so the feed runs from 45
        // to 300. The counter itself is not affected by the dropping.
        for (qint64 i = 4; i <= 300; ++i)
            SessionTesting::d(s).publishTaskResolution(TaskResolution::Deleted{i});
        QCOMPARE(s.taskResolutions().size(), 256);
        QCOMPARE(s.taskResolutions().first().sequence, 45);
        QCOMPARE(s.taskResolutions().last().sequence, 300);
        QCOMPARE(SessionTesting::d(s).taskResolutionSequence(), 300);
        // This entry says that the task known as -1 now has id 42. It carries both the old id and
        // the new record.
        SessionTesting::d(s).publishTaskResolution(TaskResolution::Rekeyed{-1, make({.id = 42})});
        // std::get_if gives null when the entry is of another kind, so the pointer is checked
        // before it is read.
        const auto* rekeyed = std::get_if<TaskResolution::Rekeyed>(&s.taskResolutions().last().kind);
        QVERIFY(rekeyed);
        QCOMPARE(rekeyed->oldID, -1);
        QCOMPARE(rekeyed->task.id, 42);
        // Clearing the session keeps the feed.
        SessionTesting::d(s).clearSessionState();
        // The 301 entries published so far still count after clearing. A restart would hand out
        // numbers that a reader of the feed has already seen.
        QCOMPARE(SessionTesting::d(s).taskResolutionSequence(), 301);
    }
};

// A hand-written main is needed because the time zone has to be set before the application object
// exists. kNow is built earlier, but from epoch seconds, which do not depend on the zone.
int main(int argc, char** argv)
{
    qputenv("TZ", "UTC");
    // tzset makes the C library read the changed variable, so local days begin at UTC midnight, as
    // the expected sections assume.
    tzset();
    // The tests use no windows, so the core application object is enough and no display is needed.
    QCoreApplication app(argc, argv);
    TestSessionDerived test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sessionderived.moc"
