/*
 * Checks the rules for showing a single task in detail: how items wrap into rows, how related
 * tasks are grouped under headings, which metadata rows appear and with what text and style, and
 * how a date reads relative to now. The wrapping, metadata and relative date tests are driven by
 * tables, while grouping and the full row order are each checked on one richly filled task. The
 * current time, zone and locale are passed in for the dated rules, so the expected texts are
 * fixed.
 */
#include "CalendarTesting.h"

#include "Model/FlowArithmetic.h"
#include "Model/RelativeDateFormat.h"
#include "Model/TaskDates.h"
#include "Model/TaskMetadataRows.h"
#include "Model/TaskRelationGroups.h"

#include <QtTest>

using namespace CalendarTesting;
using Row = TaskMetadataRow;
// Lets a whole task be stored in a test column.
Q_DECLARE_METATYPE(VikunjaTask)

namespace {

VikunjaTask related(qint64 id, const QString& title, bool done = false)
{
    // Fields other than these three keep their defaults. The metadata table relies on that: a row
    // there sets what it needs and expects nothing else to show.
    VikunjaTask t;
    t.id = id;
    t.title = title;
    t.done = done;
    return t;
}

// "Heading: title, title" per group.
QStringList describe(const QList<TaskRelationGroup>& groups)
{
    QStringList out;
    for (const TaskRelationGroup& group : groups) {
        QStringList titles;
        // The id is added after the title so that tasks with equal titles can be told apart, as in
        // Same#12 and Same#14.
        for (const VikunjaTask& t : group.tasks)
            titles.append(t.title + QLatin1Char('#') + QString::number(t.id));
        out.append(TaskRelationGroups::heading(group.kind) + QStringLiteral(": ") + titles.join(QStringLiteral(", ")));
    }
    return out;
}

const Row* find(const QList<Row>& rows, Row::Kind kind)
{
    // The pointer refers into the list passed in, so it is valid only while that list lives
    // unchanged. With several rows of a kind the first is returned, and with none a null pointer.
    for (const Row& row : rows) {
        if (row.kind == kind)
            return &row;
    }
    return nullptr;
}

} // namespace

class TestTaskDetailRules : public QObject
{
    Q_OBJECT

private slots:
    void flow_data()
    {
        QTest::addColumn<QList<QSizeF>>("sizes");
        QTest::addColumn<double>("width"); // negative: none
        QTest::addColumn<QList<QPointF>>("points");
        QTest::addColumn<QSizeF>("size");
        // The gap is 6 both between items and between rows. On one row the items start at 0, 30 +
        // 6 = 36 and 36 + 40 + 6 = 82, which makes the row 102 wide and 20 high, the height of its
        // tallest item.
        const QList<QSizeF> three{{30, 10}, {40, 20}, {20, 10}};
        QTest::newRow("no children") << QList<QSizeF>{} << 100.0 << QList<QPointF>{} << QSizeF(0, 0);
        QTest::newRow("no width: one row")
            << three << -1.0 << QList<QPointF>{{0, 0}, {36, 0}, {82, 0}} << QSizeF(102, 20);
        // At width 0 nothing fits beside anything else, yet a row still takes one item. The rows
        // start at 0, 10 + 6 = 16 and 16 + 20 + 6 = 42, and the total height is 52.
        QTest::newRow("width 0: a row each")
            << three << 0.0 << QList<QPointF>{{0, 0}, {0, 16}, {0, 42}} << QSizeF(40, 52);
        // The first two items need 30 + 6 + 40 = 76, exactly the width, so they share a row. The
        // third starts at 20 + 6 = 26, below the taller of the two.
        QTest::newRow("exact fit stays") << three << 76.0 << QList<QPointF>{{0, 0}, {36, 0}, {0, 26}} << QSizeF(76, 36);
        // One unit less moves the second item down, where the third fits beside it at 40 + 6 = 46.
        // The reported width is 66, the widest row, and not the 75 on offer.
        QTest::newRow("one short wraps") << three << 75.0 << QList<QPointF>{{0, 0}, {0, 16}, {46, 16}}
                                         << QSizeF(66, 36);
        // An item wider than the limit gets a row to itself and isn't shrunk, so the reported
        // width grows to 200.
        QTest::newRow("too wide alone overflows") << QList<QSizeF>{{10, 10}, {200, 12}, {10, 10}} << 50.0
                                                  << QList<QPointF>{{0, 0}, {0, 16}, {0, 34}} << QSizeF(200, 44);
    }
    void flow()
    {
        QFETCH(QList<QSizeF>, sizes);
        QFETCH(double, width);
        QFETCH(QList<QPointF>, points);
        QFETCH(QSizeF, size);
        // Zero is a real width with a result of its own, so the table marks "no limit" with a
        // negative number, which becomes an empty optional here.
        const FlowArithmetic::Placement placed =
            FlowArithmetic::layout(sizes, width < 0 ? std::nullopt : std::optional<double>(width), 6);
        QCOMPARE(placed.points, points);
        QCOMPARE(placed.size, size);
    }

    void relationGroups()
    {
        VikunjaTask task = related(1, QStringLiteral("Shown"));
        // The entries are inserted in another order than the groups are expected in, so the order
        // must come from the grouping itself.
        task.relatedTasks.insert(QStringLiteral("blocking"), {related(2, QStringLiteral("b"))});
        task.relatedTasks.insert(QStringLiteral("blocked"), {related(3, QStringLiteral("a"))});
        task.relatedTasks.insert(QStringLiteral("duplicates"), {related(4, QStringLiteral("d"))});
        task.relatedTasks.insert(QStringLiteral("copiedfrom"), {related(5, QStringLiteral("c"))});
        task.relatedTasks.insert(QStringLiteral("follows"), {related(6, QStringLiteral("f"))});
        task.relatedTasks.insert(QStringLiteral("duplicateof"), {related(7, QStringLiteral("o"))});
        // Within a group titles sort without regard to case and with digits by value: Task 1, task
        // 2, Task 10. The two tasks titled Same stay in the order 12, 14.
        task.relatedTasks.insert(QStringLiteral("subtask"),
                                 {related(10, QStringLiteral("Task 10")), related(11, QStringLiteral("task 2")),
                                  related(12, QStringLiteral("Same")), related(13, QStringLiteral("Task 1")),
                                  related(14, QStringLiteral("Same"))});
        // A kind with an empty list gets no heading, and the unknown kind in the next line is left
        // out with its task.
        task.relatedTasks.insert(QStringLiteral("parenttask"), {});
        task.relatedTasks.insert(QStringLiteral("sibling"), {related(20, QStringLiteral("unknown"))});
        QCOMPARE(
            describe(TaskRelationGroups::grouped(task, QLocale::c())),
            (QStringList{"Subtasks: Same#12, Same#14, Task 1#13, task 2#11, Task 10#10", "Blocked By: a#3",
                         "Blocks: b#2", "Follows: f#6", "Duplicate Of: o#7", "Duplicates: d#4", "Copied From: c#5"}));

        // When the only entry is empty, the result has no groups at all.
        VikunjaTask none = related(1, QStringLiteral("Shown"));
        none.relatedTasks.insert(QStringLiteral("related"), {});
        QVERIFY(TaskRelationGroups::grouped(none).isEmpty());

        QStringList headings;
        // Goes through the display order itself, which also covers kinds that have no tasks above,
        // such as Parent and Precedes.
        for (TaskRelationKind kind : TaskRelationGroups::displayOrder())
            headings.append(TaskRelationGroups::heading(kind));
        QCOMPARE(headings, (QStringList{"Subtasks", "Parent", "Related", "Blocked By", "Blocks", "Precedes", "Follows",
                                        "Duplicate Of", "Duplicates", "Copied From", "Copied To"}));
    }

    void metadataRows_data()
    {
        QTest::addColumn<VikunjaTask>("task");
        // Kind, tint and weight travel as integers, so their enum types need no registration; the
        // test casts the kind back.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("texts"); // empty: the row is absent
        QTest::addColumn<int>("tint");
        QTest::addColumn<int>("weight");

        const Calendar cal = zone(QStringLiteral("Europe/Berlin"));
        // The expected text is made with the same formatter and locale, so these rows check which
        // date is shown and how it is styled, not how a date is written.
        const auto longText = [&](Instant i) { return DueDateFormat::longText(i, cal, QLocale::c()); };
        // Applies the setter to a fresh task straight away and stores the result. Tint and weight
        // may be left out when the row is expected in primary color and regular weight.
        const auto row = [&](const char* name, std::function<void(VikunjaTask&)> set, Row::Kind kind, QStringList texts,
                             Row::Tint tint = Row::Tint::primary, Row::Weight weight = Row::Weight::regular) {
            VikunjaTask t = related(1, QStringLiteral("T"));
            set(t);
            QTest::newRow(name) << t << int(kind) << texts << int(tint) << int(weight);
        };
        // The test's current time is 2026-03-11 10:30 in Berlin: the first date has passed, the
        // second is later the same day, and the third is midnight nine days on.
        const Instant yesterday = local(cal, QStringLiteral("2026-03-10 09:00"));
        const Instant tonight = local(cal, QStringLiteral("2026-03-11 20:00"));
        const Instant later = local(cal, QStringLiteral("2026-03-20 00:00"));
        row(
            "due overdue", [&](VikunjaTask& t) { t.dueDate = yesterday; }, Row::Kind::due, {longText(yesterday)},
            Row::Tint::red, Row::Weight::medium);
        row(
            "due today", [&](VikunjaTask& t) { t.dueDate = tonight; }, Row::Kind::due, {longText(tonight)},
            Row::Tint::orange, Row::Weight::medium);
        row(
            "due upcoming", [&](VikunjaTask& t) { t.dueDate = later; }, Row::Kind::due, {longText(later)},
            Row::Tint::secondary);
        // The deferral row is accented while the start lies ahead and turns secondary once it has
        // passed.
        row(
            "defer future", [&](VikunjaTask& t) { t.startDate = later; }, Row::Kind::deferUntil, {longText(later)},
            Row::Tint::accent);
        row(
            "defer past", [&](VikunjaTask& t) { t.startDate = yesterday; }, Row::Kind::deferUntil,
            {longText(yesterday)}, Row::Tint::secondary);
        row("end", [&](VikunjaTask& t) { t.endDate = later; }, Row::Kind::end, {longText(later)});
        row(
            "priority low", [](VikunjaTask& t) { t.priority = 1; }, Row::Kind::priority, {"Low"}, Row::Tint::secondary);
        row(
            "priority medium", [](VikunjaTask& t) { t.priority = 2; }, Row::Kind::priority, {"Medium"},
            Row::Tint::yellow);
        row(
            "priority high", [](VikunjaTask& t) { t.priority = 3; }, Row::Kind::priority, {"High"}, Row::Tint::orange,
            Row::Weight::semibold);
        row(
            "priority urgent", [](VikunjaTask& t) { t.priority = 4; }, Row::Kind::priority, {"Urgent"}, Row::Tint::red,
            Row::Weight::semibold);
        // A priority above those with names of their own still gets a row, while a negative one,
        // below, gets none.
        row(
            "priority 9", [](VikunjaTask& t) { t.priority = 9; }, Row::Kind::priority, {"DO NOW"}, Row::Tint::red,
            Row::Weight::semibold);
        row("priority negative", [](VikunjaTask& t) { t.priority = -1; }, Row::Kind::priority, {});
        row("progress 0", [](VikunjaTask& t) { t.percentDone = 0; }, Row::Kind::progress, {});
        row("progress full", [](VikunjaTask& t) { t.percentDone = 1.0; }, Row::Kind::progress, {"100%"});
        row("no repeat", [](VikunjaTask& t) { t.repeatMode = 0; }, Row::Kind::repeats, {});
        // Mode 1 is enough for a repeat row, though repeatAfter is left unset.
        row("monthly", [](VikunjaTask& t) { t.repeatMode = 1; }, Row::Kind::repeats, {"Monthly"});
        row("assignees",
            [](VikunjaTask& t) {
                // Bob has no display name, so the user name stands in for it.
                t.assignees = {VikunjaUser{1, QStringLiteral("Ada"), QStringLiteral("ada")},
                               VikunjaUser{2, QString(), QStringLiteral("bob")},
                               VikunjaUser{3, QStringLiteral("Cy"), QStringLiteral("cy")}};
            },
            Row::Kind::assignedTo, {"Ada, bob, and Cy"});
        row("created by",
            [&](VikunjaTask& t) {
                // The user name contains %1 and must come out unchanged. Inserting it into a
                // pattern before the date would let the date replace that marker.
                t.created = yesterday;
                t.createdBy = VikunjaUser{1, QString(), QStringLiteral("ada%1")};
            },
            Row::Kind::created, {longText(yesterday) + " by ada%1"});
        row("created by nobody",
            [&](VikunjaTask& t) {
                // With neither a name nor a user name, the word "by" is dropped along with the
                // name.
                t.created = yesterday;
                t.createdBy = VikunjaUser{1, QString(), QString()};
            },
            Row::Kind::created, {longText(yesterday)});
        row("updated",
            [&](VikunjaTask& t) {
                // The creator is set here too, but the updated row shows the date alone.
                t.updated = yesterday;
                t.createdBy = VikunjaUser{1, QStringLiteral("Ada"), QString()};
            },
            Row::Kind::updated, {longText(yesterday)});
        row("completed",
            [&](VikunjaTask& t) {
                t.done = true;
                t.doneAt = yesterday;
            },
            Row::Kind::completed, {longText(yesterday)});
        // A completion date left on a task that isn't done shows no row.
        row("reopened keeps no completion", [&](VikunjaTask& t) { t.doneAt = yesterday; }, Row::Kind::completed, {});
    }
    void metadataRows()
    {
        QFETCH(VikunjaTask, task);
        QFETCH(int, kind);
        QFETCH(QStringList, texts);
        QFETCH(int, tint);
        QFETCH(int, weight);
        const Calendar cal = zone(QStringLiteral("Europe/Berlin"));
        const QList<Row> rows =
            TaskMetadataRows::rows(task, local(cal, QStringLiteral("2026-03-11 10:30")), cal, QLocale::c());
        const Row* row = find(rows, Row::Kind(kind));
        // Empty texts mean that the field yields no row, and as nothing else was set, the whole
        // list must be empty.
        if (texts.isEmpty()) {
            QVERIFY(!row);
            QVERIFY(rows.isEmpty());
            return;
        }
        // QVERIFY leaves the function when it fails, so the pointer is not used below if the row
        // is missing.
        QVERIFY(row);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(row->texts, texts);
        QCOMPARE(int(row->tint), tint);
        QCOMPARE(int(row->weight), weight);
    }

    void everyRowInOrder()
    {
        const Calendar cal = zone(QStringLiteral("UTC"));
        const Instant now = at("2026-03-11T10:00:00Z");
        // The task must be done, or its completion date would give no Completed row.
        VikunjaTask t = related(1, QStringLiteral("T"), true);
        t.dueDate = t.startDate = t.endDate = t.created = t.updated = t.doneAt = now;
        t.priority = 2;
        t.percentDone = 0.5;
        t.repeatAfter = 86400;
        t.reminders = {TaskReminder{now, -3600, TaskReminderRelation::dueDate}, TaskReminder{now, 0, {}}};
        t.assignees = {VikunjaUser{1, QStringLiteral("Ada"), {}}};
        VikunjaLabel label;
        label.id = 3;
        label.title = QStringLiteral("Errands");
        t.labels = {label};
        QStringList labels;
        const QList<Row> rows = TaskMetadataRows::rows(t, now, cal, QLocale::c());
        for (const Row& row : rows)
            labels.append(row.label);
        // This comparison also guards the indexes below: if rows are missing, the test ends here
        // before reading past the list.
        QCOMPARE(labels, (QStringList{"Due", "Defer Until", "End", "Priority", "Progress", "Repeats", "Reminders",
                                      "Assigned To", "Labels", "Created", "Updated", "Completed"}));
        QCOMPARE(rows[1].symbol, QStringLiteral("moon.zzz"));
        // The progress row carries the number as well as its text, 0.5 beside "50%".
        QCOMPARE(rows[4].fraction, 0.5);
        QCOMPARE(rows[4].texts, QStringList{"50%"});
        // Both reminders share one row, each with a text of its own. The first lies 3600 seconds
        // before the due date, hence one hour.
        QCOMPARE(rows[6].texts.size(), 2);
        QCOMPARE(rows[6].texts[0], QStringLiteral("1 hour before due"));
        QCOMPARE(rows[8].labels, QList<VikunjaLabel>{label});
    }

    void relativeDates_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("text");
        QTest::newRow("same instant") << "2026-03-11 10:30"
                                      << "now";
        QTest::newRow("a minute") << "2026-03-11 10:29"
                                  << "1 minute ago";
        // The difference is three and a half hours and is rounded down.
        QTest::newRow("hours") << "2026-03-11 07:00"
                               << "3 hours ago";
        // 24 and a half hours have passed, one full day, which reads as a word and not as a
        // number.
        QTest::newRow("yesterday") << "2026-03-10 10:00"
                                   << "yesterday";
        QTest::newRow("days") << "2026-03-08 10:30"
                              << "3 days ago";
        // Eight days make one full week; the 15 days of the next row make two.
        QTest::newRow("week") << "2026-03-03 10:30"
                              << "last week";
        QTest::newRow("weeks") << "2026-02-24 10:30"
                               << "2 weeks ago";
        // February 2026 has 28 days, so this is a full calendar month and reads as last month, not
        // as four weeks.
        QTest::newRow("month") << "2026-02-11 10:30"
                               << "last month";
        QTest::newRow("years") << "2024-01-01 10:30"
                               << "2 years ago";
        // 24 and a half hours ahead, the counterpart of the yesterday row.
        QTest::newRow("future") << "2026-03-12 11:00"
                                << "tomorrow";
        // Across the spring change (Berlin, 29 March): one calendar day, though only 23 hours.
        QTest::newRow("across daylight saving") << "2026-03-28 12:00"
                                                << "yesterday";
    }
    void relativeDates()
    {
        QFETCH(QString, date);
        QFETCH(QString, text);
        const Calendar cal = zone(QStringLiteral("Europe/Berlin"));
        // The daylight saving row needs a current time of its own and is recognized by its name,
        // so renaming the row means changing this text too. Comparing with a QByteArray compares
        // the characters and not the pointers.
        const QString nowText = QTest::currentDataTag() == QByteArray("across daylight saving")
                                    ? QStringLiteral("2026-03-29 12:00")
                                    : QStringLiteral("2026-03-11 10:30");
        QCOMPARE(RelativeDateFormat::text(local(cal, date), local(cal, nowText), cal, QLocale::c()), text);
    }
};

QTEST_GUILESS_MAIN(TestTaskDetailRules)
#include "tst_taskdetailrules.moc"
