/*
 * Checks how a task becomes a list row, from content through measured heights to a live widget.
 * The tests fix the moment, the calendar and the locale, build content from a task, and flatten
 * its items into short strings that can be compared with tables of expected text. The shape
 * computed straight from the inputs is held against the shape of the finished content, and the
 * height taken alone against the full layout. Tests that need a real widget put rows into a host
 * window, show it, and then send clicks and wheel events or save pictures. Fresh settings are made
 * before each test, so that nothing set in one reaches the next.
 */
#include "Session/AppearanceSettings.h"
#include "Session/UserDefaults.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/TaskList/TaskRow.h"
#include "UI/TaskList/TaskRowContent.h"
#include "UI/TaskList/TaskRowPainter.h"

#include "../UITesting.h"
#include "CalendarTesting.h"

#include <QApplication>
#include <QPalette>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace CalendarTesting;

namespace {

// ICU puts a narrow no-break space before the day period.
const QString nnbsp = QString(QChar(0x202F));

// The calendar is built on the first call and then shared by reference. Dates in the tests are
// parsed with it and rows read them with it, so midnight in a test is midnight for the row.
const Calendar& newYork()
{
    static const Calendar calendar = zone(QStringLiteral("America/New_York"));
    return calendar;
}

// Wednesday 10 March 2027, 15:00 in New York.
Instant rowNow()
{
    return local(newYork(), QStringLiteral("2027-03-10 15:00"));
}

// The tint's numeric value is the index into the table, so the names must stay in the order in
// which RowTint declares its values. A new tint needs its name at the same position, or the names
// after it shift and the last value reads past the end.
QString tintName(RowTint tint)
{
    static const char* names[] = {"primary", "secondary", "tertiary", "accent", "red",
                                  "orange",  "yellow",    "white",    "hex"};
    return QString::fromLatin1(names[int(tint)]);
}

// Indexed by the kind's numeric value, under the same rule as tintName: the fifteen names must
// follow the declaration order of TaskRowItem::Kind.
QString kindName(TaskRowItem::Kind kind)
{
    static const char* names[] = {"dot",      "title",       "flag",   "sync",      "project",
                                  "id",       "start",       "due",    "completed", "priority",
                                  "progress", "attachments", "repeat", "assignees", "label"};
    return QString::fromLatin1(names[int(kind)]);
}

// One item as "kind 'text' symbol tint weight {label}", leaving out what is empty or default.
QString describe(const TaskRowItem& item)
{
    // The kind comes first and is written even when everything else is default, so an item never
    // disappears from the result.
    QStringList parts{kindName(item.kind)};
    if (!item.text.isEmpty())
        parts.append(QLatin1Char('\'') + item.text + QLatin1Char('\''));
    if (!item.symbol.isEmpty())
        parts.append(item.symbol);
    // Secondary is the default and stays unwritten, so an expected string without a tint does
    // assert the secondary tint. A hex tint writes its colour, such as #ff0000, instead of the
    // word hex.
    if (item.tint != RowTint::secondary)
        parts.append(item.tint == RowTint::hex ? item.hexColor : tintName(item.tint));
    // Only medium and semibold have a word. Any other weight is left out and reads the same as the
    // normal one.
    if (item.weight == QFont::Medium)
        parts.append(QStringLiteral("medium"));
    if (item.weight == QFont::DemiBold)
        parts.append(QStringLiteral("semibold"));
    // Initials are run together without a separator, so A, b and É read as AbÉ. A list holding one
    // empty initial still adds an empty part, which shows as two spaces in a row.
    if (!item.initials.isEmpty())
        parts.append(item.initials.join(QString()));
    // The label is written only where it differs from the visible text. The value stands inside
    // the same braces, so a value on an item without a separate label does not show here.
    if (!item.accessibilityLabel.isEmpty() && item.accessibilityLabel != item.text)
        parts.append(QLatin1Char('{') + item.accessibilityLabel +
                     (item.accessibilityValue.isEmpty() ? QString() : QLatin1Char(' ') + item.accessibilityValue) +
                     QLatin1Char('}'));
    return parts.join(QLatin1Char(' '));
}

// An empty list gives an empty string, which is how the tables below express that a line is
// absent.
QString describe(const QList<TaskRowItem>& items)
{
    QStringList out;
    for (const TaskRowItem& item : items)
        out.append(describe(item));
    return out.join(QStringLiteral(" | "));
}

// The id 7 is what the circle's test expects back from its callback, and project 5 is the id that
// project() gives out.
VikunjaTask task(const QString& title)
{
    VikunjaTask t;
    t.id = 7;
    t.title = title;
    t.projectID = 5;
    return t;
}

// The colour is stored as given. Callers pass it with or without the leading hash, or empty for a
// project without a colour.
Project project(const QString& title, const QString& color)
{
    Project p;
    p.id = 5;
    p.title = title;
    p.hexColor = color;
    return p;
}

// Either name may be empty, which lets the tests reach the fallback from name to username and the
// case with neither.
VikunjaUser user(qint64 id, const QString& name, const QString& username)
{
    VikunjaUser u;
    u.id = id;
    u.name = name;
    u.username = username;
    return u;
}

// The locale is set explicitly because the expected strings hold US English wording and a 12-hour
// clock, and would otherwise depend on the machine.
TaskRowContent contentOf(const TaskRowInputs& inputs, Instant now = rowNow())
{
    return TaskRowContent::make(inputs, now, newYork(), QLocale(QLocale::English, QLocale::UnitedStates));
}

// What a list lays a row out by before it makes the content: the same as the content's own.
TaskRowShape shapeOf(const TaskRowInputs& inputs, Instant now = rowNow())
{
    // The project goes in as a pointer into the inputs' own optional, or null when there is none,
    // so the inputs must outlive this call.
    return TaskRowShape::of(TaskRowSource::of(inputs.task, inputs.project ? &*inputs.project : nullptr,
                                              inputs.isUpdating, inputs.isPendingSync, inputs.canModify, now,
                                              newYork()));
}

// A task that fills the title line, the secondary line, the badge strip and the label line at
// once. The sync mark and the project are not part of a task, so callers add those through the
// inputs.
VikunjaTask everyBadge()
{
    VikunjaTask t = task(QStringLiteral("Plan the trip"));
    t.hexColor = QStringLiteral("e8590c");
    t.isFavorite = true;
    t.identifier = QStringLiteral("TRIP-4");
    // Midnight on the day before rowNow(), so it reads as Yesterday and is overdue.
    t.dueDate = local(newYork(), QStringLiteral("2027-03-09 00:00"));
    t.priority = 4;
    t.percentDone = 0.5;
    // Default attachments are enough, since the row is only checked for their number.
    t.attachments = {TaskAttachment(), TaskAttachment()};
    t.repeatAfter = 86400;
    t.assignees = {user(1, QStringLiteral("Ada"), QStringLiteral("ada")), user(2, QString(), QStringLiteral("bob")),
                   user(3, QStringLiteral("Cy"), QString())};
    // Nine labels with ids 40 to 48. Even ones are stored with a hash before the colour and odd
    // ones without, so both spellings pass through the content and the painting.
    for (int i = 0; i < 9; ++i) {
        VikunjaLabel label;
        label.id = 40 + i;
        label.title = QStringLiteral("Label %1").arg(i);
        label.hexColor = i % 2 ? QStringLiteral("1973ff") : QStringLiteral("#2f9e44");
        t.labels.append(label);
    }
    return t;
}

} // namespace

// Qt Test runs each private slot as a test, and pairs a slot with the one of the same name ending
// in _data, whose rows it runs one by one. The two must agree on column names and types, because
// QFETCH looks columns up by name at run time.
class TestTaskRow : public QObject
{
    Q_OBJECT

private:
    // Declared before the settings so that it is destroyed after them: members go in reverse
    // order, and the folder that holds the settings file must outlast its user.
    QTemporaryDir m_folder;
    std::unique_ptr<AppearanceSettings> m_appearance;

    // A surface at `zoom` holding rows one under another, shown offscreen.
    struct Host
    {
        // The host owns the surface. The layout pointer is only borrowed, as the layout belongs to
        // the content widget it was created on.
        std::unique_ptr<AppScaledSurface> surface;
        QVBoxLayout* layout = nullptr;

        Host(AppearanceSettings* appearance, int width)
        {
            auto* content = new QWidget;
            layout = new QVBoxLayout(content);
            layout->setSpacing(0);
            layout->setContentsMargins(0, 0, 0, 0);
            // The settings are passed as a plain pointer. Hosts are locals of a test, while the
            // settings live until the next init(), so they outlast every host.
            surface = std::make_unique<AppScaledSurface>(appearance, content);
            // The width is the one under test. The height is just a start, as show() adjusts the
            // size once the rows are in.
            surface->resize(width, 40);
        }
        // Gives the row the fixed clock, calendar and locale before it joins the layout, so that
        // its text matches what contentOf() would produce. The returned row belongs to its parent
        // widget and must not be deleted by the caller.
        TaskRow* add(TaskRowInputs inputs, TaskRow::Toggle toggle = {})
        {
            auto* row = new TaskRow(std::move(inputs), std::move(toggle));
            row->setClock([] { return rowNow(); });
            row->setCalendarSource([] { return newYork(); });
            row->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
            layout->addWidget(row);
            return row;
        }
        // Call this after the rows are added, since the size is adjusted here, and before sending
        // events or taking a picture. A failed QVERIFY leaves only this helper: the test is marked
        // as failed, but the caller's next statements still run.
        void show()
        {
            surface->show();
            surface->adjustSize();
            QVERIFY(QTest::qWaitForWindowExposed(surface.get()));
        }
    };

private slots:
    // Qt Test calls this before each test function and again before each of its data rows, so
    // every one starts from its own settings file.
    void init()
    {
        // The counter survives between calls and is raised before use, giving d1.json, d2.json and
        // so on. A reused name would bring back what an earlier test had stored.
        static int counter = 0;
        m_appearance = std::make_unique<AppearanceSettings>(
            UserDefaults::openFile(m_folder.filePath(QStringLiteral("d%1.json").arg(++counter))));
    }

    // Expected strings are in the format of describe(). The inputs list the task, the project,
    // then updating, pending sync and may modify, in that order.
    void secondaryLineAndTitleLine_data()
    {
        QTest::addColumn<TaskRowInputs>("inputs");
        QTest::addColumn<QString>("titleLine");
        QTest::addColumn<QString>("secondary");

        QTest::newRow("plain") << TaskRowInputs{task(QStringLiteral("Plain")), {}} << "title 'Plain' primary"
                               << "";
        // The title holds markup and an ampersand on purpose: both must come out as typed, neither
        // interpreted nor escaped.
        VikunjaTask colored = task(QStringLiteral("<b>Colour</b> & flag"));
        colored.hexColor = QStringLiteral("#ff0000");
        colored.isFavorite = true;
        QTest::newRow("colour, flag, title verbatim")
            << TaskRowInputs{colored, {}}
            << "dot #ff0000 | title '<b>Colour</b> & flag' primary | flag star.fill "
               "yellow {Flagged}"
            << "";

        // The secondary line's order: sync mark, project, identifier, start, due, completion, priority.
        VikunjaTask all = task(QStringLiteral("All"));
        all.identifier = QStringLiteral("HOME-12");
        // Friday is two days after rowNow(), so the start is still ahead and is shown, by weekday
        // and with its time. The due date on the next line falls at midnight and is shown as the
        // bare weekday.
        all.startDate = local(newYork(), QStringLiteral("2027-03-12 09:00"));
        all.dueDate = local(newYork(), QStringLiteral("2027-03-13 00:00"));
        all.priority = 3;
        QTest::newRow("every secondary item")
            << TaskRowInputs{all, project(QStringLiteral("Home"), QString()), false, true, true}
            << "title 'All' primary"
            << "sync arrow.triangle.2.circlepath {Waiting to sync} | project 'Home' {Project Home} | id 'HOME-12' | "
               "start 'Starts Friday, 9:00" +
                   nnbsp +
                   "AM' moon.zzz | due 'Saturday' calendar | priority 'High' orange "
                   "semibold {Priority High}";

        VikunjaTask overdueTimed = task(QStringLiteral("Timed"));
        // Six hours before rowNow() on the same day. With a time of day the date counts as passed,
        // which turns it red although it is still today.
        overdueTimed.dueDate = local(newYork(), QStringLiteral("2027-03-10 09:00"));
        QTest::newRow("due earlier today with a time: overdue")
            << TaskRowInputs{overdueTimed, {}} << "title 'Timed' primary"
            << "due 'Today, 9:00" + nnbsp + "AM' exclamationmark.circle red medium";
        VikunjaTask todayWhole = task(QStringLiteral("Whole day"));
        // This instant is also before rowNow(), yet midnight stands for the whole day. The task is
        // therefore due today, in orange with the plain calendar symbol, and not overdue.
        todayWhole.dueDate = local(newYork(), QStringLiteral("2027-03-10 00:00"));
        QTest::newRow("due today at midnight: today all day")
            << TaskRowInputs{todayWhole, {}} << "title 'Whole day' primary"
            << "due 'Today' calendar orange medium";
        VikunjaTask yesterday = task(QStringLiteral("Late"));
        // A whole-day date becomes overdue once its day is over, and then takes the same red and
        // symbol as a missed time.
        yesterday.dueDate = local(newYork(), QStringLiteral("2027-03-09 00:00"));
        QTest::newRow("due yesterday") << TaskRowInputs{yesterday, {}} << "title 'Late' primary"
                                       << "due 'Yesterday' exclamationmark.circle red medium";

        // The missing tint after the title asserts secondary. Being done does not soften the due
        // date, which stays red, and two days back it is written as a date instead of a day name.
        // The completion shows the time alone, with the fuller wording in its label.
        VikunjaTask done = task(QStringLiteral("Done"));
        done.done = true;
        done.doneAt = local(newYork(), QStringLiteral("2027-03-10 14:30"));
        done.dueDate = local(newYork(), QStringLiteral("2027-03-08 00:00"));
        QTest::newRow("done: secondary title, completion time, due still overdue")
            << TaskRowInputs{done, {}} << "title 'Done'"
            << "due 'Mar 8' exclamationmark.circle red medium | completed '2:30" + nnbsp +
                   "PM' checkmark.circle "
                   "{Completed at 2:30" +
                   nnbsp + "PM}";
        // Without a completion instant there is nothing to write, so the item is dropped instead
        // of showing a blank time.
        VikunjaTask doneUndated = task(QStringLiteral("Done, no date"));
        doneUndated.done = true;
        QTest::newRow("done without a completion date") << TaskRowInputs{doneUndated, {}} << "title 'Done, no date'"
                                                        << "";
        VikunjaTask pastStart = task(QStringLiteral("Started"));
        // Only a start still ahead is shown. Once it has passed, the whole secondary line is empty
        // here.
        pastStart.startDate = local(newYork(), QStringLiteral("2027-03-01 08:00"));
        QTest::newRow("a start in the past shows nothing") << TaskRowInputs{pastStart, {}} << "title 'Started' primary"
                                                           << "";
        // The repeat marker sits on the detail line after the date it moves, with its word.
        VikunjaTask monthly = task(QStringLiteral("Rent"));
        // The mode alone makes this task repeat, as no interval is set. A check of repeatAfter by
        // itself would miss it.
        monthly.repeatMode = 1;
        monthly.dueDate = local(newYork(), QStringLiteral("2027-03-13 00:00"));
        QTest::newRow("monthly repeat without an interval, after the date")
            << TaskRowInputs{monthly, {}} << "title 'Rent' primary"
            << "due 'Saturday' calendar | repeat 'Repeating' repeat";
        // The repeat marker does not depend on a date: with none it stands alone on the line.
        VikunjaTask undated = task(QStringLiteral("Water"));
        undated.repeatAfter = 86400;
        QTest::newRow("repeat without dates") << TaskRowInputs{undated, {}} << "title 'Water' primary"
                                              << "repeat 'Repeating' repeat";
        // The counterpart of the two cases above: mode 0 with interval 0 is no repeat.
        VikunjaTask mode0 = task(QStringLiteral("Once"));
        mode0.repeatMode = 0;
        mode0.repeatAfter = 0;
        QTest::newRow("no repeat") << TaskRowInputs{mode0, {}} << "title 'Once' primary"
                                   << "";
        // The third argument is false, so the container withholds the project and the row shows no
        // trace of it, although one was passed in.
        QTest::newRow("project without colour, not showing project")
            << TaskListRowContainer::inputs(task(QStringLiteral("T")), project(QStringLiteral("Home"), QString()),
                                            false, false, false, true)
            << "title 'T' primary"
            << "";
    }

    void secondaryLineAndTitleLine()
    {
        QFETCH(TaskRowInputs, inputs);
        QFETCH(QString, titleLine);
        QFETCH(QString, secondary);
        const TaskRowContent content = contentOf(inputs);
        QCOMPARE(describe(content.titleLine), titleLine);
        QCOMPARE(describe(content.secondaryLine), secondary);
        QCOMPARE(content.titleStruckOut, inputs.task.done);
        // Run for every row of the table, so each kind of secondary item is also checked for
        // counting the same in the shape as in the content.
        QVERIFY(shapeOf(inputs) == content.shape());
    }

    // Values below 3, including negative ones, show nothing. From 5 upwards the wording no longer
    // changes, so 9 reads the same as 5.
    void priorities_data()
    {
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("-1") << qint64(-1) << "";
        QTest::newRow("0") << qint64(0) << "";
        QTest::newRow("1") << qint64(1) << "";
        QTest::newRow("2") << qint64(2) << "";
        QTest::newRow("3") << qint64(3) << "priority 'High' orange semibold {Priority High}";
        QTest::newRow("4") << qint64(4) << "priority 'Urgent' red semibold {Priority Urgent}";
        QTest::newRow("5") << qint64(5) << "priority 'DO NOW' red semibold {Priority DO NOW}";
        QTest::newRow("9") << qint64(9) << "priority 'DO NOW' red semibold {Priority DO NOW}";
    }

    // The task has nothing else for the secondary line, so the whole line is the priority item or
    // empty.
    void priorities()
    {
        QFETCH(qint64, stored);
        QFETCH(QString, shown);
        VikunjaTask t = task(QStringLiteral("P"));
        t.priority = stored;
        QCOMPARE(describe(contentOf({t, {}}).secondaryLine), shown);
    }

    // The fraction column is compared only where a progress item exists. In the other rows its 0.0
    // is a filler.
    void badgeStrip_data()
    {
        QTest::addColumn<VikunjaTask>("input");
        QTest::addColumn<QString>("badges");
        QTest::addColumn<double>("fraction");

        VikunjaTask none = task(QStringLiteral("N"));
        QTest::newRow("nothing for the strip") << none << "" << 0.0;
        VikunjaTask quarter = none;
        quarter.percentDone = 0.25;
        QTest::newRow("progress") << quarter << "progress accent {Progress 25%}" << 0.25;
        // The label tells the stored value, 170%, while the fraction used for drawing is held at
        // 1.0.
        VikunjaTask over = none;
        over.percentDone = 1.7;
        QTest::newRow("progress above one stays within the bar") << over << "progress accent {Progress 170%}" << 1.0;
        VikunjaTask files = none;
        files.attachments = {TaskAttachment(), TaskAttachment()};
        QTest::newRow("two attachments") << files << "attachments '2' paperclip {2 attachments}" << 0.0;
        VikunjaTask oneFile = none;
        oneFile.attachments = {TaskAttachment()};
        QTest::newRow("one attachment") << oneFile << "attachments '1' paperclip {1 attachment}" << 0.0;
        // The repeat marker belongs to the secondary line, so a repeating task must not open a
        // badge strip of its own.
        VikunjaTask repeating = none;
        repeating.repeatAfter = 86400;
        QTest::newRow("a repeat alone makes no strip") << repeating << "" << 0.0;
        // The initials come from the first three only: A from the name Ada, b from the username
        // because the name is empty, and É from the name. The label still lists all five.
        VikunjaTask five = none;
        five.assignees = {user(1, QStringLiteral("Ada"), QStringLiteral("ada")),
                          user(2, QString(), QStringLiteral("bob")), user(3, QStringLiteral("Élodie"), QString()),
                          user(4, QStringLiteral("Dan"), QString()), user(5, QString(), QStringLiteral("eve"))};
        QTest::newRow("five assignees: three drawn, all read")
            << five << "assignees white AbÉ {Assigned to Ada, bob, Élodie, Dan, eve}" << 0.0;
        // One assignee without a name still makes an item, whose single initial is empty. That
        // empty part causes the double space in the expected string, so it must stay.
        VikunjaTask nobody = none;
        nobody.assignees = {user(1, QString(), QString())};
        QTest::newRow("an assignee without any name") << nobody << "assignees white  {Assigned to }" << 0.0;
    }

    void badgeStrip()
    {
        QFETCH(VikunjaTask, input);
        QFETCH(QString, badges);
        QFETCH(double, fraction);
        const TaskRowContent content = contentOf({input, {}});
        QCOMPARE(describe(content.badges), badges);
        QVERIFY(shapeOf({input, {}}) == content.shape());
        // find() gives null when the strip has no progress item, so the comparison is skipped in
        // those rows.
        if (const TaskRowItem* progress = content.find(TaskRowItem::Kind::progress))
            QCOMPARE(progress->fraction, fraction);
    }

    // An initial is what a reader sees as one character, which can take several QChars. Taking
    // just the first QChar would drop the accent in the first case and split a surrogate pair in
    // the third. With neither name the result is empty.
    void initialIsOnePerceivedCharacter()
    {
        QCOMPARE(assigneeInitial(user(1, QStringLiteral("e\u0301mile"), {})), QStringLiteral("e\u0301"));
        QCOMPARE(assigneeInitial(user(1, QString(), QStringLiteral("zoe"))), QStringLiteral("z"));
        QCOMPARE(assigneeInitial(user(1, QString::fromUtf8("\xF0\x9F\x91\x8D ok"), {})),
                 QString::fromUtf8("\xF0\x9F\x91\x8D"));
        QCOMPARE(assigneeInitial(user(1, {}, {})), QString());
    }

    // A start one minute ahead defers the row (the circle too); evaluated after that minute it does not.
    void deferralAtAndAfterItsInstant()
    {
        VikunjaTask t = task(QStringLiteral("Later"));
        t.startDate = Instant::fromMSecs(rowNow().msecs() + 60'000);
        const TaskRowContent before = contentOf({t, {}});
        QVERIFY(before.isDeferred);
        QCOMPARE(before.opacity, 0.55);
        QVERIFY(before.find(TaskRowItem::Kind::start));
        // Evaluated at exactly the start instant, the row is no longer deferred: the start has to
        // lie strictly after the given moment. The start item goes away and the opacity returns to
        // 1.0 together with it.
        const TaskRowContent at = contentOf({t, {}}, *t.startDate);
        QVERIFY(!at.isDeferred);
        QCOMPARE(at.opacity, 1.0);
        QVERIFY(!at.find(TaskRowItem::Kind::start));
        // The shape depends on the moment too, since the start item's presence changes which lines
        // there are. It is therefore compared at both instants.
        QVERIFY(shapeOf({t, {}}) == before.shape());
        QVERIFY(shapeOf({t, {}}, *t.startDate) == at.shape());
    }

    void labelsInTheirOrderAndTheAccessibleText()
    {
        // The flags say not updating, pending sync and may modify. Pending sync is what puts
        // Waiting to sync into the text below.
        const TaskRowContent content =
            contentOf({everyBadge(), project(QStringLiteral("Trips"), QStringLiteral("1973ff")), false, true, true});
        QCOMPARE(content.labels.size(), 9);
        QCOMPARE(content.labels.first().text, QStringLiteral("Label 0"));
        QCOMPARE(content.labels.first().hexColor, QStringLiteral("#2f9e44"));
        QCOMPARE(content.labels.last().id, 48);
        // The order read aloud follows the lines of the row: the circle's action, title line,
        // secondary line, badges, then labels. Only the beginning is compared, up to the first
        // label.
        const QString text = content.accessibleText();
        QVERIFY2(
            text.startsWith(QStringLiteral("Mark Complete, Plan the trip, Flagged, Waiting to sync, Project Trips, "
                                           "TRIP-4, Yesterday, Repeating, Priority Urgent, Progress 50%, "
                                           "2 attachments, Assigned to Ada, bob, Cy, Label 0")),
            qPrintable(text));
    }

    // The third argument decides whether the project is handed on. Asking for it without having
    // one gives no project instead of an empty one. The last argument is the permission to modify,
    // false in the final case.
    void containerHandsTheProjectOnlyWhenShown()
    {
        const Project home = project(QStringLiteral("Home"), QStringLiteral("ff0000"));
        QCOMPARE(TaskListRowContainer::inputs(task(QStringLiteral("T")), home, false, true, true, false).project,
                 std::nullopt);
        QCOMPARE(
            TaskListRowContainer::inputs(task(QStringLiteral("T")), std::nullopt, true, false, false, true).project,
            std::nullopt);
        const TaskRowInputs shown =
            TaskListRowContainer::inputs(task(QStringLiteral("T")), home, true, true, true, false);
        QCOMPARE(shown.project, std::optional(home));
        QVERIFY(shown.isUpdating && shown.isPendingSync && !shown.canModify);
    }

    // Heights follow from the title fitting one line and the lines present, at any width and zoom.
    void heightsAtTwoWidthsAndTwoZooms()
    {
        QFont base = QApplication::font();
        base.setPointSizeF(13);
        for (const double zoom : {1.0, 1.5}) {
            QFont font = base;
            font.setPointSizeF(13 * zoom);
            const TaskRowMetrics metrics(font, zoom);
            const TaskRowContent shortTitle = contentOf({task(QStringLiteral("Short")), {}});
            const TaskRowContent longTitle = contentOf({task(QStringLiteral("A title long enough to need a second line "
                                                                            "when the row is narrow, and then some")),
                                                        {}});
            // Both widths grow with the zoom as the font does, so the long title breaks in the
            // same way at 1.0 and 1.5.
            const double wide = 2000 * zoom;
            const double narrow = 300 * zoom;
            // Padding 4 above and below the taller of the circle and the column.
            const auto rowOf = [&](double column) {
                // At zoom 1 this is 8 plus the taller part, and at zoom 1.5 it is 12 plus it,
                // rounded up to a whole number. The circle sets a minimum height when the column
                // is shorter.
                return std::ceil(2 * 4 * zoom + std::max(metrics.circleSide(), column));
            };
            const double oneLine = TaskRowPainter::height(shortTitle, wide, metrics);
            QCOMPARE(oneLine, rowOf(metrics.titleLineHeight()));
            QCOMPARE(TaskRowPainter::height(shortTitle, narrow, metrics), oneLine);
            QCOMPARE(TaskRowPainter::height(longTitle, wide, metrics), oneLine);
            const TaskRowPainter::Geometry twoLines = TaskRowPainter::layout(longTitle, narrow, metrics);
            QCOMPARE(twoLines.titleLines, 2);
            QCOMPARE(twoLines.height, rowOf(2 * metrics.titleLineHeight()));

            // Each further line adds its height and the column's spacing of 6.
            const TaskRowContent full = contentOf({everyBadge(), project(QStringLiteral("Trips"), {})});
            // Four lines have three gaps between them, 18 in total at zoom 1 and 27 at zoom 1.5.
            // The lines are the title, the caption, the badges and the chips.
            QCOMPARE(TaskRowPainter::height(full, wide, metrics),
                     rowOf(metrics.titleLineHeight() + 3 * 6 * zoom + metrics.captionLineHeight() +
                           metrics.badgeLineHeight() + metrics.chipHeight()));
            // The height alone skips measuring the chips; the full layout agrees with it and measures them.
            const TaskRowPainter::Geometry fullLayout = TaskRowPainter::layout(full, wide, metrics);
            QCOMPARE(fullLayout.height, TaskRowPainter::height(full, wide, metrics));
            QVERIFY(fullLayout.labelsWidth > 0);
        }
    }

    // A row's height tells the title's lines without shaping it where a cheap bound settles it: it must agree with
    // the shaped width (one line when that fits the title's room exactly) and with the full layout the painting uses.
    void heightAgreesWithTheShapedTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<double>("zoom");
        // The title's room is its shaped width plus this, and at least a pixel.
        QTest::addColumn<double>("slack");
        const QString latin = QStringLiteral("Renew the passport before the summer trip");
        // The titles cover cases where a sum of single character widths may differ from the shaped
        // width: kerning, joined scripts, right-to-left text, combining marks and characters that
        // take no ordinary space.
        const QList<std::pair<const char*, QString>> titles{
            {"plain", latin},
            {"accented", QStringLiteral("Crème brûlée für Zoë à l’été, señor")},
            {"wide glyphs", QStringLiteral("WWWMMMÆÆÆ@@@%%%WWWMMM")},
            {"kerned pairs", QStringLiteral("AVAVAV To Ty Yo LT P. F, WAVE")},
            {"CJK", QStringLiteral("会議の資料を金曜日までに準備する")},
            {"emoji", QStringLiteral("Party 🎉🎂👩‍👩‍👧 at eight")},
            {"RTL", QStringLiteral("مراجعة التقرير السنوي قبل الاجتماع")},
            {"mixed RTL", QStringLiteral("Call שלום עולם about Q3")},
            {"combining marks", QStringLiteral("Cafe\u0301 nai\u0308ve")},
            {"soft hyphen and tab", QStringLiteral("Re\u00ADport\tdue")},
            {"one character", QStringLiteral("W")},
        };
        // The value -0.5 is a marker and not a distance, and the test recognises it by an exact
        // comparison, so it cannot double as a real slack.
        const QList<std::pair<const char*, double>> slacks{
            {"at the edge", 0}, {"a hair short", -0.01}, {"roomy", 400}, {"half", -0.5}};
        for (const double zoom : {1.0, 1.5}) {
            for (const auto& [titleName, title] : titles) {
                for (const auto& [slackName, slack] : slacks) {
                    // "half" stands for half the title's own width.
                    QTest::addRow("%s, %s, %gx", titleName, slackName, zoom) << title << zoom << slack;
                }
            }
        }
    }

    void heightAgreesWithTheShapedTitle()
    {
        QFETCH(QString, title);
        QFETCH(double, zoom);
        QFETCH(double, slack);
        QFont font = QApplication::font();
        font.setPointSizeF(13 * zoom);
        const TaskRowContent content = contentOf({task(title), {}});
        const TaskRowMetrics probe(font, zoom);
        const double shaped = QFontMetricsF(probe.titleFont()).horizontalAdvance(title);
        // For a shaped width of 100 the four slacks give rooms of 100, 99.99, 500 and 50. The
        // lower limit of 1 keeps the room positive for very narrow titles.
        const double room = std::max(1.0, slack == -0.5 ? shaped / 2 : shaped + slack);
        // The row's width around that room: the side insets, the circle and its spacing.
        const double width = room + 2 * 8 * zoom + probe.circleSide() + 10 * zoom;
        // An exact fit counts as one line. A title that does not fit is expected to take two, even
        // a single character that offers nowhere to break.
        const int lines = shaped <= room ? 1 : 2;

        // Fresh metrics for each, so that neither reads a width the other measured.
        const TaskRowMetrics forHeight(font, zoom);
        const TaskRowMetrics forLayout(font, zoom);
        const double height = TaskRowPainter::height(content, width, forHeight);
        const TaskRowPainter::Geometry layout = TaskRowPainter::layout(content, width, forLayout);
        QCOMPARE(layout.titleLines, lines);
        QCOMPARE(height, layout.height);
        QCOMPARE(height, std::ceil(2 * 4 * zoom + std::max(probe.circleSide(), lines * probe.titleLineHeight())));
        // Asked again, with the width now measured and kept, the answer stays.
        QCOMPARE(TaskRowPainter::height(content, width, forLayout), height);
    }

    // Every pair of printable Latin-1 characters, in a room a hair short of its shaped width, takes two lines:
    // shaping (kerning above all) never makes a pair wider than the bound the height relies on.
    void noLatinPairOutgrowsTheBound()
    {
        QFont font = QApplication::font();
        font.setPointSizeF(13);
        const TaskRowMetrics metrics(font, 1);
        const QFontMetricsF shaper(metrics.titleFont());
        QList<QChar> printable;
        // Keeps 0x20 to 0x7E and 0xA0 to 0xFF without the soft hyphen at 0xAD, which leaves 190
        // characters and 36,100 pairs. The control characters in between are not printable.
        for (char16_t c = 0x20; c <= 0xFF; ++c) {
            if (c < 0x7F || (c >= 0xA0 && c != 0xAD))
                printable.append(QChar(c));
        }
        // Raised before each question, so every pair is asked under its own id and a width kept
        // for one pair cannot answer for another.
        qint64 id = 0;
        QStringList outgrown;
        for (const QChar first : printable) {
            for (const QChar second : printable) {
                const QString pair = QString(first) + second;
                const double shaped = shaper.horizontalAdvance(pair);
                // The room offered is 0.01 less than the pair needs, so an answer that it fits is
                // wrong. Pairs no wider than 0.02 are passed over, which keeps the room above
                // zero.
                if (shaped > 0.02 && metrics.titleFits(++id, pair, shaped - 0.01))
                    outgrown.append(pair);
            }
        }
        // Failing pairs are gathered first and reported together, so that one run shows all of
        // them instead of stopping at the first.
        QVERIFY2(outgrown.isEmpty(), qPrintable(outgrown.join(QStringLiteral(" | "))));
    }

    // A call is expected only when the row may be modified and no update is under way. Each of the
    // other rows breaks one of these two conditions.
    void circleCallsOnlyWhenAllowed_data()
    {
        QTest::addColumn<bool>("isUpdating");
        QTest::addColumn<bool>("canModify");
        QTest::addColumn<int>("calls");
        QTest::newRow("allowed") << false << true << 1;
        QTest::newRow("in flight") << true << true << 0;
        QTest::newRow("read-only") << false << false << 0;
    }

    void circleCallsOnlyWhenAllowed()
    {
        QFETCH(bool, isUpdating);
        QFETCH(bool, canModify);
        QFETCH(int, calls);
        // The click needs a shown row with a settled geometry, so the circle's position is asked
        // for only after show().
        Host host(m_appearance.get(), 500);
        QList<qint64> toggled;
        TaskRow* row = host.add({task(QStringLiteral("Click me")), {}, isUpdating, false, canModify},
                                [&](qint64 id) { toggled.append(id); });
        host.show();
        QTest::mouseClick(row, Qt::LeftButton, {}, row->circleRect().center());
        QCOMPARE(toggled.size(), calls);
        // A click on the title is the list's, not the circle's.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->circleRect().center().y()));
        QCOMPARE(toggled.size(), calls);
        // With no call the list is empty and has no first element. The 7 is the id that task()
        // gives.
        if (calls)
            QCOMPARE(toggled.first(), 7);
    }

    // One row has nine labels, too many for 420 pixels, and the other has a single one. Whether
    // the event is accepted matters as much as the offset, because an event the row ignores is
    // left for the list to scroll by.
    void labelLineScrollsSidewaysOnlyWhenItOverflows()
    {
        Host host(m_appearance.get(), 420);
        TaskRow* crowded = host.add({everyBadge(), {}});
        VikunjaTask few = task(QStringLiteral("Few labels"));
        few.labels = {everyBadge().labels.first()};
        TaskRow* roomy = host.add({few, {}});
        host.show();
        // Lays the row out again from its own content, width and font to find the middle of the
        // label line, then sends a wheel event there and reports whether the row took it. The zoom
        // of 1.0 has to match the surface, or the point could miss the line.
        const auto wheelAt = [](TaskRow* row, QPoint delta) {
            const TaskRowMetrics metrics(row->font(), 1.0);
            const QPointF at = TaskRowPainter::layout(row->content(), row->width(), metrics).labelLine.center();
            QWheelEvent wheel(at, row->mapToGlobal(at), delta, delta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(row, &wheel);
            return wheel.isAccepted();
        };
        QVERIFY(wheelAt(crowded, QPoint(-40, 0)));
        QVERIFY(crowded->labelOffset() > 0);
        const double scrolled = crowded->labelOffset();
        QVERIFY(!wheelAt(crowded, QPoint(0, -40))); // upright: the list scrolls
        QCOMPARE(crowded->labelOffset(), scrolled);
        // Far more than the line's whole length in the other direction: the offset stops at 0 and
        // does not go below, and the event still counts as used.
        QVERIFY(wheelAt(crowded, QPoint(4000, 0)));
        QCOMPARE(crowded->labelOffset(), 0.0);
        // With nothing to scroll the row must refuse even a sideways wheel and keep its offset at
        // 0.
        QVERIFY(!wheelAt(roomy, QPoint(-40, 0)));
        QCOMPARE(roomy->labelOffset(), 0.0);
        UITesting::savePicture(host.surface.get(), QStringLiteral("taskrow-labels-scrolled"));
    }

    void rowReadsItsPartsToAssistiveTechnology()
    {
        Host host(m_appearance.get(), 500);
        VikunjaTask t = task(QStringLiteral("Read me"));
        TaskRow* row = host.add({t, {}, false, true, true});
        host.show();
        QCOMPARE(row->accessibleName(), QStringLiteral("Mark Complete, Read me, Waiting to sync"));
        t.done = true;
        // The new inputs replace the old ones as a whole. Pending sync is not given again, so its
        // words leave the name, while the done flag turns the action into Mark Incomplete.
        row->setInputs({t, {}});
        QCOMPARE(row->accessibleName(), QStringLiteral("Mark Incomplete, Read me"));
    }

    // Saves pictures for a person to look at. No assertion here judges how the rows look.
    void pictures()
    {
        // Fills a host with the same rows each time, so the three pictures can be compared side by
        // side. Between them the rows cover plain, done, deferred, overdue, updating, read-only
        // and fully filled tasks, and a title cut after its second line.
        const auto rows = [](Host& host) {
            host.add({task(QStringLiteral("A plain task")), {}});
            VikunjaTask done = task(QStringLiteral("A task done this afternoon"));
            done.done = true;
            done.doneAt = local(newYork(), QStringLiteral("2027-03-10 14:30"));
            host.add({done, {}});
            VikunjaTask deferred = task(QStringLiteral("Deferred until Friday"));
            deferred.startDate = local(newYork(), QStringLiteral("2027-03-12 09:00"));
            host.add({deferred, {}});
            VikunjaTask overdue = task(QStringLiteral("Overdue"));
            overdue.dueDate = local(newYork(), QStringLiteral("2027-03-10 09:00"));
            host.add({overdue, project(QStringLiteral("Home"), QStringLiteral("e8590c"))});
            VikunjaTask today = task(QStringLiteral("Due today"));
            today.dueDate = local(newYork(), QStringLiteral("2027-03-10 00:00"));
            host.add({today, project(QStringLiteral("No colour"), QString()), true});
            VikunjaTask upcoming = task(QStringLiteral("Upcoming, waiting to sync"));
            upcoming.dueDate = local(newYork(), QStringLiteral("2027-03-19 00:00"));
            host.add({upcoming, {}, false, true, false});
            host.add({everyBadge(), project(QStringLiteral("Trips"), QStringLiteral("1973ff"))});
            host.add({task(QStringLiteral("A title long enough to need a second line when the row is narrow, and "
                                          "long enough again to be cut with an ellipsis at the end of its second "
                                          "line because it goes on and on")),
                      {}});
        };
        {
            Host host(m_appearance.get(), 460);
            rows(host);
            host.show();
            UITesting::savePicture(host.surface.get(), QStringLiteral("taskrows"));
        }
        {
            // The zoom is set before the host is built, and 690 is 460 times 1.5, so the rows
            // break as in the first picture. It goes back to 1.0 only after the picture is saved,
            // which leaves the dark picture at normal size.
            m_appearance->setInterfaceZoom(1.5);
            Host host(m_appearance.get(), 690);
            rows(host);
            host.show();
            UITesting::savePicture(host.surface.get(), QStringLiteral("taskrows-zoom150"));
            m_appearance->setInterfaceZoom(1.0);
        }
        {
            Host host(m_appearance.get(), 460);
            QPalette dark;
            dark.setColor(QPalette::Window, QColor(0x1e, 0x1e, 0x1e));
            dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
            dark.setColor(QPalette::Highlight, QColor(0x0a, 0x84, 0xff));
            dark.setColor(QPalette::HighlightedText, Qt::white);
            // Set on the surface, the palette passes down to the rows by Qt's inheritance. Filling
            // the background makes the surface paint the dark window colour behind them.
            host.surface->setPalette(dark);
            host.surface->setAutoFillBackground(true);
            rows(host);
            host.show();
            UITesting::savePicture(host.surface.get(), QStringLiteral("taskrows-dark"));
        }
    }
};

// Supplies main() with a QApplication, which the widgets need. The generated moc file is included
// after the class because a class with Q_OBJECT that is declared in a source file has its
// meta-object code compiled here.
QTEST_MAIN(TestTaskRow)
#include "tst_taskrow.moc"
