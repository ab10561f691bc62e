// The task panel of the star chart: its facts and their colours, the label strip, the action block following the
// session (hidden, shown, disabled while a change is in flight), the toggle, the menus and their checkmarks, and
// each control calling its closure once.

#include "PanelTesting.h"

#include "Model/Calendar.h"
#include "UI/Common/LabelChip.h"
#include "UI/Constellation/ConstellationPanelCard.h"
#include "UI/Constellation/ConstellationPanelHeader.h"
#include "UI/Constellation/ConstellationPanelStyle.h"
#include "UI/Constellation/ConstellationTaskPanel.h"

#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>

#include <functional>

namespace {

using Fact = ConstellationTaskPanel::Fact;

// Flattens the facts into "title=value/tint" strings, so that one list comparison checks their
// order, text and colour together. For example, a priority of 3 becomes "Priority=High/orange".
QStringList describe(const QList<Fact>& facts)
{
    QStringList out;
    for (const Fact& fact : facts) {
        // A tint that is neither red nor orange reads as "secondary", so a new tint would have to
        // be added here before a row could tell it apart.
        const QString tint = fact.tint == Fact::Tint::red      ? QStringLiteral("red")
                             : fact.tint == Fact::Tint::orange ? QStringLiteral("orange")
                                                               : QStringLiteral("secondary");
        out.append(fact.title + QLatin1Char('=') + fact.value + QLatin1Char('/') + tint);
    }
    return out;
}

// Three buckets with the ids 100, 101 and 102 in view 7. The tests name the current orbit by these
// ids and pick menu items by position, so item 1 goes with id 101.
QList<Bucket> orbits()
{
    QList<Bucket> list;
    for (int i = 0; i < 3; ++i) {
        Bucket b;
        b.id = 100 + i;
        // The middle title carries an ampersand on purpose, because a menu would otherwise take it
        // as the mark of a shortcut letter.
        b.title = QList<QString>{QStringLiteral("To Do"), QStringLiteral("R&D"), QStringLiteral("Done")}[i];
        b.projectViewID = 7;
        list.append(b);
    }
    return list;
}

// Returns the texts as the actions hold them, so a doubled "&&" stays visible to the caller. With
// checkedOnly the result is the list of marked items, which is empty when no item is marked.
QStringList itemTexts(const QMenu* menu, bool checkedOnly = false)
{
    QStringList out;
    for (const QAction* action : menu->actions()) {
        if (!checkedOnly || action->isChecked())
            out.append(action->text());
    }
    return out;
}

} // namespace

// An edit of the panel's task.
using TaskEdit = std::function<void(VikunjaTask&)>;
// The test table stores the edits in a QVariant, which needs the type declared first. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace and before the first
// addColumn with this type.
Q_DECLARE_METATYPE(TaskEdit)

class TestConstellationTaskPanel : public QObject
{
    Q_OBJECT

    struct Shown
    {
        // The closures for priority and move hold a reference to this log, so a Shown has to stay
        // in place and alive while its panel can still be clicked.
        CallLog log;
        // Null until showPanel fills it, and not deleted by this struct. The lookups below go
        // through it without a check.
        ConstellationTaskPanel* panel = nullptr;

        // Searches the panel anew on each call, because setValues may replace the buttons. Returns
        // null when there is no such button, which is how the tests see that the orbit menu was
        // left out.
        QToolButton* control(const QString& name) const
        {
            return panel->findChild<QToolButton*>(QStringLiteral("constellation.panel.") + name);
        }
        // The one widget around the controls that change the task. Hiding or disabling it acts on
        // the buttons inside, while Open Task stands apart from it.
        QWidget* actionBlock() const
        {
            return panel->findChild<QWidget*>(QStringLiteral("constellation.panel.actions"));
        }
    };

    // Builds closures that only write to the log and never change the task. One list comparison at
    // the end of a test then shows the order of the calls and how often each came.
    static ConstellationTaskPanel::Actions actions(CallLog& log)
    {
        ConstellationTaskPanel::Actions a;
        a.onToggleDone = log.note(QStringLiteral("toggle"));
        a.onPostponeOneDay = log.note(QStringLiteral("postpone"));
        // The argument goes into the entry, so choosing Low is logged as "priority 1" and a wrong
        // value shows up as well as a missing call.
        a.onSetPriority = [&log](TaskPriority p) { log.calls.append(QStringLiteral("priority %1").arg(p.rawValue())); };
        a.onMove = [&log](Bucket b) { log.calls.append(QStringLiteral("move %1").arg(b.id)); };
        a.onOpen = log.note(QStringLiteral("open"));
        a.onClose = log.note(QStringLiteral("close"));
        return a;
    }

    // Puts the panel into its card and shows that in a window of fixed size. The pointer is set
    // before the window shows, so the lookups of Shown work as soon as this returns.
    static void showPanel(PanelSession& s, Shown& shown, ConstellationTaskPanel::Values values)
    {
        shown.panel = new ConstellationTaskPanel(s.session.get(), std::move(values), actions(shown.log));
        s.show(new ConstellationPanelCard(true, shown.panel), QSize(380, 460));
    }

    // A task that fills all five facts and the label strip. Several tests change one part of their
    // own copy, and rely on its having a due date, two assignees and two labels.
    static VikunjaTask fullTask(const Instant& now)
    {
        // The tags would turn into bold text if a label took the title as rich text.
        VikunjaTask t = taskNamed(7, QStringLiteral("Renew the <b>passport</b> before the trip"));
        // One hour after the given time, which the test of the full panel expects to show in
        // orange as due today.
        t.dueDate = now.addSecs(3600);
        t.priority = 4;
        t.percentDone = 0.4;
        // The second user has no name, only a user name, so the panel has to fall back to "bob".
        t.assignees = {VikunjaUser{2, QStringLiteral("Ada Lovelace"), QStringLiteral("ada")},
                       VikunjaUser{3, QString(), QStringLiteral("bob")}};
        // The key is the name of the relation that the Blocked By fact reads.
        t.relatedTasks[QStringLiteral("blocked")] = {taskNamed(8, QStringLiteral("Find the old passport"))};
        VikunjaLabel errands;
        errands.id = 30;
        errands.title = QStringLiteral("Errands");
        errands.hexColor = QStringLiteral("e8a317");
        VikunjaLabel calls;
        calls.id = 31;
        calls.title = QStringLiteral("Calls");
        calls.hexColor = QStringLiteral("4caf50");
        t.labels = {errands, calls};
        t.hexColor = QStringLiteral("ff006e");
        return t;
    }

private slots:
    // A row pairs an edit written in words with the facts it must produce. The edit touches a
    // single property, so a list with one entry also proves that the other facts stay away.
    void factsFollowTheirRules_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("facts");
        // The expected times have a narrow no-break space before AM and PM. It is given by its
        // code point because it can't be told from a plain space in the source.
        const QString narrow(QChar(0x202F));
        QTest::newRow("nothing") << QString() << QStringList();
        // 26 hours before Friday 09:00 is Thursday 07:00, so the day reads Yesterday and the fact
        // is red.
        QTest::newRow("overdue") << QStringLiteral("due -26h")
                                 << QStringList{QStringLiteral("Due=Yesterday, 7:00") + narrow +
                                                QStringLiteral("AM/red")};
        // Three hours after 09:00 is noon of the same day, which is still ahead but already
        // orange.
        QTest::newRow("due today") << QStringLiteral("due +3h")
                                   << QStringList{QStringLiteral("Due=Today, 12:00") + narrow +
                                                  QStringLiteral("PM/orange")};
        // 50 hours after Friday 09:00 is Sunday 11:00. A day this near is given by its weekday
        // name.
        QTest::newRow("upcoming") << QStringLiteral("due +50h")
                                  << QStringList{QStringLiteral("Due=Sunday, 11:00") + narrow +
                                                 QStringLiteral("AM/secondary")};
        // Medium is set but gives no fact; High, one step up, is the first of these rows that
        // does.
        QTest::newRow("medium") << QStringLiteral("priority 2") << QStringList();
        QTest::newRow("high") << QStringLiteral("priority 3") << QStringList{QStringLiteral("Priority=High/orange")};
        QTest::newRow("urgent") << QStringLiteral("priority 4") << QStringList{QStringLiteral("Priority=Urgent/red")};
        // A value above the named priorities takes the highest name instead of vanishing.
        QTest::newRow("beyond the scale")
            << QStringLiteral("priority 7") << QStringList{QStringLiteral("Priority=DO NOW/red")};
        // A finished task keeps its progress fact; only a progress of zero drops it, as the next
        // row shows.
        QTest::newRow("all done") << QStringLiteral("progress 1")
                                  << QStringList{QStringLiteral("Progress=100%/secondary")};
        QTest::newRow("no progress") << QStringLiteral("progress 0") << QStringList();
        QTest::newRow("assignees") << QStringLiteral("assignees")
                                   << QStringList{QStringLiteral("Assignees=Ada Lovelace, bob/secondary")};
        // The relation exists but lists no tasks, which must look the same as having no relation.
        QTest::newRow("blocked, empty") << QStringLiteral("blocked empty") << QStringList();
        QTest::newRow("blocked") << QStringLiteral("blocked")
                                 << QStringList{QStringLiteral("Blocked By=Find the key, Call the smith/secondary")};
    }
    // Calls the static function directly with a fixed time, so neither a session nor a widget is
    // needed and the result doesn't depend on the day the test runs.
    void factsFollowTheirRules()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, facts);
        const Instant now = Instant::fromSecs(1'800'000'000); // Friday, 09:00 in Berlin
        VikunjaTask task = taskNamed(1, QStringLiteral("Task"));
        // "due -26h" becomes "due" and "-26h". Splitting a null string still gives one empty word,
        // so words[0] exists in the row without a change.
        const QStringList words = change.split(QLatin1Char(' '));
        // Cuts off the "h" and counts in seconds: "-26h" gives -26 and then -93600.
        if (words[0] == QLatin1String("due"))
            task.dueDate = now.addSecs(words[1].chopped(1).toLongLong() * 3600);
        if (words[0] == QLatin1String("priority"))
            task.priority = words[1].toLongLong();
        if (words[0] == QLatin1String("progress"))
            task.percentDone = words[1].toDouble();
        if (words[0] == QLatin1String("assignees"))
            task.assignees = {VikunjaUser{2, QStringLiteral("Ada Lovelace"), QStringLiteral("ada")},
                              VikunjaUser{3, QString(), QStringLiteral("bob")}};
        // Both rows about blocking begin with the same word, so these two conditions compare the
        // whole text.
        if (change == QLatin1String("blocked empty"))
            task.relatedTasks[QStringLiteral("blocked")] = {};
        if (change == QLatin1String("blocked"))
            task.relatedTasks[QStringLiteral("blocked")] = {taskNamed(2, QStringLiteral("Find the key")),
                                                            taskNamed(3, QStringLiteral("Call the smith"))};
        // The clock times in the table hold only because main sets the time zone and the locale
        // before the tests run.
        QCOMPARE(describe(ConstellationTaskPanel::facts(task, now, Calendar::system())), facts);
    }

    // Checks the look of a filled panel first and then uses its controls in turn. The log is
    // compared once at the end, so an extra call from any step would show there.
    void showsTheTaskWithEveryFactAndItsActions()
    {
        PanelSession s;
        Shown shown;
        // 101 is the current orbit, the one titled "R&D", which the orbit menu must mark further
        // down.
        ConstellationTaskPanel::Values values{fullTask(s.now), QStringLiteral("Home"), orbits(), true, 101};
        s.withTasks({values.task});
        showPanel(s, shown, values);

        // No identifier: the project's title under the task's.
        auto* header = shown.panel->findChild<ConstellationPanelHeader*>();
        QCOMPARE(header->subtitle(), std::optional(QStringLiteral("Home")));
        QCOMPARE(shownTexts(shown.panel, QStringLiteral("constellation.panel.row.title")),
                 (QStringList{QStringLiteral("Due"), QStringLiteral("Priority"), QStringLiteral("Progress"),
                              QStringLiteral("Assignees"), QStringLiteral("Blocked By")}));
        const QList<QLabel*> factLabels =
            shown.panel->findChildren<QLabel*>(QStringLiteral("constellation.panel.fact.value"));
        // The values stand in the order of the titles above, so 0 is Due and 1 is Priority.
        QCOMPARE(factLabels.at(0)->palette().color(QPalette::WindowText), ViewColors::orange());
        QCOMPARE(factLabels.at(1)->palette().color(QPalette::WindowText), ViewColors::red());
        // Names and task titles are typed by people, so tags in them must appear as written.
        for (const QLabel* label : factLabels)
            QCOMPARE(label->textFormat(), Qt::PlainText);
        auto* strip = shown.panel->findChild<QScrollArea*>(QStringLiteral("constellation.panel.labels"));
        QVERIFY(strip && strip->isVisible());
        QCOMPARE(strip->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(strip->findChildren<LabelChip*>().size(), 2);
        QCOMPARE(strip->findChildren<LabelChip*>().at(0)->title(), QStringLiteral("Errands"));

        QVERIFY(shown.actionBlock()->isVisible());
        QVERIFY(shown.actionBlock()->isEnabled());
        QCOMPARE(shown.control(QStringLiteral("toggleDone"))->text(), QStringLiteral("Complete"));
        // The symbol's name is kept as a property of the button, because a drawn icon can't be
        // compared by name.
        QCOMPARE(shown.control(QStringLiteral("toggleDone"))->property("kovraSymbol").toString(),
                 QStringLiteral("checkmark.circle"));
        s.picture(QStringLiteral("taskpanel-full"));

        // Each control calls its closure at once and once; the current priority and orbit too.
        QTest::mouseClick(shown.control(QStringLiteral("toggleDone")), Qt::LeftButton);
        QTest::mouseClick(shown.control(QStringLiteral("postpone")), Qt::LeftButton);
        QMenu* priorities = shown.control(QStringLiteral("priority"))->menu();
        QCOMPARE(itemTexts(priorities),
                 (QStringList{QStringLiteral("Unset"), QStringLiteral("Low"), QStringLiteral("Medium"),
                              QStringLiteral("High"), QStringLiteral("Urgent"), QStringLiteral("DO NOW")}));
        // The closures only log, so the task still has priority 4 here and Urgent is the marked
        // item.
        QCOMPARE(itemTexts(priorities, true), QStringList{QStringLiteral("Urgent")});
        // The items stand in the order of the values from 0 to 5. Item 4 is the marked one, and
        // choosing it again must still call the closure; item 1 is Low.
        priorities->actions().at(4)->trigger();
        priorities->actions().at(1)->trigger();
        QMenu* orbitMenu = shown.control(QStringLiteral("orbit"))->menu();
        // A name from the server keeps its "&".
        QCOMPARE(itemTexts(orbitMenu),
                 (QStringList{QStringLiteral("To Do"), QStringLiteral("R&&D"), QStringLiteral("Done")}));
        // A menu shows "&&" as a single "&", so the doubled form is the escaped title of bucket
        // 101.
        QCOMPARE(itemTexts(orbitMenu, true), QStringList{QStringLiteral("R&&D")});
        // The first choice is the orbit the task is already in and the second is Done, which gives
        // "move 101" and then "move 102".
        orbitMenu->actions().at(1)->trigger();
        orbitMenu->actions().at(2)->trigger();
        QTest::mouseClick(shown.control(QStringLiteral("openTask")), Qt::LeftButton);
        QTest::mouseClick(header->closeButton(), Qt::LeftButton);
        QCOMPARE(shown.log.calls,
                 (QStringList{QStringLiteral("toggle"), QStringLiteral("postpone"), QStringLiteral("priority 4"),
                              QStringLiteral("priority 1"), QStringLiteral("move 101"), QStringLiteral("move 102"),
                              QStringLiteral("open"), QStringLiteral("close")}));
    }

    // The checked column lists the priority items that carry a mark, and orbitMenu says whether
    // the orbit button is there at all.
    void menusAndToggleFollowTheTask_data()
    {
        QTest::addColumn<bool>("done");
        QTest::addColumn<qint64>("priority");
        QTest::addColumn<bool>("acceptsMoves");
        QTest::addColumn<bool>("withBuckets");
        QTest::addColumn<QStringList>("checked");
        QTest::addColumn<bool>("orbitMenu");
        QTest::newRow("medium, moves") << false << qint64(2) << true << true << QStringList{QStringLiteral("Medium")}
                                       << true;
        // Beyond the scale: shown as DO NOW, but no item is the stored value.
        QTest::newRow("beyond the scale") << false << qint64(7) << true << true << QStringList() << true;
        // There are buckets, but the view takes no moves by hand, so the button is left out.
        QTest::newRow("no manual moves") << false << qint64(0) << false << true << QStringList{QStringLiteral("Unset")}
                                         << false;
        // Moves are allowed, but without buckets there is nowhere to move to. The orbit button
        // needs both conditions.
        QTest::newRow("no buckets") << true << qint64(5) << true << false << QStringList{QStringLiteral("DO NOW")}
                                    << false;
    }
    void menusAndToggleFollowTheTask()
    {
        QFETCH(bool, done);
        QFETCH(qint64, priority);
        QFETCH(bool, acceptsMoves);
        QFETCH(bool, withBuckets);
        QFETCH(QStringList, checked);
        QFETCH(bool, orbitMenu);
        PanelSession s;
        VikunjaTask task = taskNamed(7, QStringLiteral("Water the plants"));
        // With an identifier the header shows this instead of the project title "Home".
        task.identifier = QStringLiteral("HOME-7");
        task.done = done;
        task.priority = priority;
        s.withTasks({task});
        Shown shown;
        showPanel(s, shown,
                  {task, QStringLiteral("Home"), withBuckets ? orbits() : QList<Bucket>{}, acceptsMoves, std::nullopt});
        QCOMPARE(shown.panel->findChild<ConstellationPanelHeader*>()->subtitle(),
                 std::optional(QStringLiteral("HOME-7")));
        QCOMPARE(itemTexts(shown.control(QStringLiteral("priority"))->menu(), true), checked);
        QCOMPARE(bool(shown.control(QStringLiteral("orbit"))), orbitMenu);
        // The values name no current bucket, so the orbit menu marks nothing.
        if (orbitMenu)
            QVERIFY(itemTexts(shown.control(QStringLiteral("orbit"))->menu(), true).isEmpty());
        QToolButton* toggle = shown.control(QStringLiteral("toggleDone"));
        QCOMPARE(toggle->text(), done ? QStringLiteral("Reopen") : QStringLiteral("Complete"));
        QCOMPARE(toggle->property("kovraSymbol").toString(),
                 done ? QStringLiteral("arrow.uturn.backward") : QStringLiteral("checkmark.circle"));
        // Only one row has a done task, so the picture is written once.
        if (done)
            s.picture(QStringLiteral("taskpanel-done"));
    }

    // The closures call setValues while the click that started them is still being handled. The
    // panel must not destroy the button under its own signal.
    void theScreenMayRebuildThePanelFromAnAction()
    {
        // As the screen does after a change: the panel is handed the new task inside the button's own closure.
        PanelSession s;
        VikunjaTask task = taskNamed(7, QStringLiteral("Water the plants"));
        s.withTasks({task});
        // The closures capture this variable by reference. They are made before the panel, because
        // its constructor takes them, and see the real pointer by the time a click comes.
        ConstellationTaskPanel* panel = nullptr;
        ConstellationTaskPanel::Actions a;
        a.onToggleDone = [&] {
            VikunjaTask done = task;
            done.done = true;
            panel->setValues({done, QStringLiteral("Home"), orbits(), true, 100});
        };
        // The chosen bucket is handed back as the current orbit, so the mark in the menu has to
        // move to it.
        a.onMove = [&](Bucket bucket) { panel->setValues({task, QStringLiteral("Home"), orbits(), true, bucket.id}); };
        panel = new ConstellationTaskPanel(s.session.get(), {task, QStringLiteral("Home"), orbits(), true, 100}, a);
        s.show(new ConstellationPanelCard(true, panel));

        QTest::mouseClick(panel->findChild<QToolButton*>(QStringLiteral("constellation.panel.toggleDone")),
                          Qt::LeftButton);
        QCOMPARE(panel->findChild<QToolButton*>(QStringLiteral("constellation.panel.toggleDone"))->text(),
                 QStringLiteral("Reopen"));
        // Item 2 is Done with id 102. The menu is looked up again afterwards, since the one that
        // was used may have been replaced.
        panel->findChild<QToolButton*>(QStringLiteral("constellation.panel.orbit"))->menu()->actions().at(2)->trigger();
        QCOMPARE(itemTexts(panel->findChild<QToolButton*>(QStringLiteral("constellation.panel.orbit"))->menu(), true),
                 QStringList{QStringLiteral("Done")});
        // Once pending work has run, a second toggle would mean that replaced content was left in
        // the panel.
        s.settle();
        QCOMPARE(panel->findChildren<QToolButton*>(QStringLiteral("constellation.panel.toggleDone")).size(), 1);
    }

    // Edits to a full task, each with whether the panel has to build its content again. What the
    // panel doesn't draw, such as the description, must not cause that.
    void aNewCopyIsShownOnlyWhenItLooksDifferent_data()
    {
        QTest::addColumn<TaskEdit>("change");
        QTest::addColumn<bool>("rebuilt");
        // Captured by value below, because the edits run after this function has returned.
        const Instant later = Instant::fromMSecs(1'780'000'600'000);
        QTest::newRow("saved: its times") << TaskEdit([later](VikunjaTask& t) {
            t.updated = later;
            t.doneAt = later;
        }) << false;
        QTest::newRow("its description") << TaskEdit([](VikunjaTask& t) {
            t.description = QStringLiteral("Bring photos");
        }) << false;
        // Only the toggle's look follows.
        QTest::newRow("completed") << TaskEdit([](VikunjaTask& t) { t.done = true; }) << false;
        QTest::newRow("renamed") << TaskEdit([](VikunjaTask& t) { t.title = QStringLiteral("Renew the ID card"); })
                                 << true;
        // The date is optional and is read here without a check; fullTask always sets it.
        QTest::newRow("due a day later") << TaskEdit([](VikunjaTask& t) { t.dueDate = t.dueDate->addSecs(86'400); })
                                         << true;
        QTest::newRow("a label's colour")
            << TaskEdit([](VikunjaTask& t) { t.labels[0].hexColor = QStringLiteral("000000"); }) << true;
        // Takes Bob away from the list of two, so the text of the Assignees fact changes.
        QTest::newRow("another assignee") << TaskEdit([](VikunjaTask& t) { t.assignees.edit().removeLast(); }) << true;
    }
    // Tells a rebuild by the identity of the toggle button: the same object still in place means
    // the content was kept.
    void aNewCopyIsShownOnlyWhenItLooksDifferent()
    {
        QFETCH(TaskEdit, change);
        QFETCH(bool, rebuilt);
        PanelSession s;
        VikunjaTask task = fullTask(s.session->now());
        s.withTasks({task});
        Shown shown;
        showPanel(s, shown, {task, QStringLiteral("Home"), orbits(), true, 100});
        // A QPointer turns null when its button is deleted, whereas a plain pointer would dangle
        // after a rebuild.
        const QPointer<QToolButton> toggle = shown.control(QStringLiteral("toggleDone"));
        QVERIFY(toggle);
        change(task);
        shown.panel->setValues({task, QStringLiteral("Home"), orbits(), true, 100});
        s.settle();
        // A replaced button may be deleted already or only taken out of its parent and waiting for
        // that. Either one counts as rebuilt.
        QCOMPARE(toggle.isNull() || toggle->parent() == nullptr, rebuilt);
        // Whatever it shows, the panel now holds the new copy, which its actions work on.
        QVERIFY(shown.panel->values().task == task);
        // In the "completed" row the button stays the same object, so this also proves that its
        // text changes in place.
        QCOMPARE(shown.control(QStringLiteral("toggleDone"))->text(),
                 task.done ? QStringLiteral("Reopen") : QStringLiteral("Complete"));
    }

    // A wrapped fact's height is kept while nothing it reads changes, and follows its text, lines and font.
    void aWrappedFactsHeightFollowsItsText()
    {
        // The label is asked for its height directly, without a window. The width is 120
        // throughout, so only the text, the line limit and the font can change the answer.
        ConstellationPanelStyle::TintedLabel label(QStringLiteral("Ann"), TextStyle::caption,
                                                   ConstellationPanelStyle::Tint::secondary);
        label.setMaximumLines(2);
        // "Ann" fits on one line, which gives the height to compare with.
        const int line = label.heightForWidth(120);
        QCOMPARE(label.heightForWidth(120), line);
        label.setFullText(QStringLiteral("Ann Marie, Bob Stone, Carla Diaz, Dmitri Orlov, Eve Park"));
        // The five names need more than 120, so the text now uses both allowed lines. A height
        // still kept from "Ann" would fail the next check.
        const int two = label.heightForWidth(120);
        QVERIFY2(two > line, qPrintable(QStringLiteral("%1 after %2").arg(two).arg(line)));
        // Same text and same width, but a smaller limit, so the height kept for two lines may not
        // be used.
        label.setMaximumLines(1);
        QVERIFY(label.heightForWidth(120) < two);
        label.setMaximumLines(2);
        QFont larger = label.font();
        // This needs a font whose size is set in points, since pointSizeF is -1 for one set in
        // pixels.
        larger.setPointSizeF(larger.pointSizeF() * 2);
        label.setFont(larger);
        QVERIFY(label.heightForWidth(120) > two);
    }

    void aTaskTheUserMayNotChangeShowsNoActions_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("read-only") << QStringLiteral("read-only");
        QTest::newRow("moving") << QStringLiteral("moving");
        QTest::newRow("signed out") << QStringLiteral("signed out");
    }
    // The block is seen first and the state changes afterwards without a call to setValues, so the
    // panel has to follow the session by itself.
    void aTaskTheUserMayNotChangeShowsNoActions()
    {
        QFETCH(QString, state);
        PanelSession s;
        const VikunjaTask task = fullTask(s.now);
        s.withTasks({task});
        Shown shown;
        showPanel(s, shown, {task, QStringLiteral("Home"), orbits(), true, 100});
        QVERIFY(shown.actionBlock()->isVisible());

        s.inState(state);
        // This row also needs the session's own phase changed, which is done directly on the
        // session.
        if (state == QLatin1String("signed out"))
            SessionTesting::of(s.session).setPhase(SessionPhase::signedOut);
        QVERIFY(!shown.actionBlock()->isVisible());
        // Header, facts, labels and Open Task stay.
        QVERIFY(shown.control(QStringLiteral("openTask"))->isVisible());
        QVERIFY(shown.control(QStringLiteral("openTask"))->isEnabled());
        QVERIFY(shown.panel->findChild<QWidget*>(QStringLiteral("constellation.panel.facts"))->isVisible());
        QVERIFY(shown.panel->findChild<QWidget*>(QStringLiteral("constellation.panel.labels"))->isVisible());
        if (state == QLatin1String("read-only"))
            s.picture(QStringLiteral("taskpanel-readonly"));
    }

    void aChangeInFlightDisablesTheActionsUntilItEnds()
    {
        PanelSession s;
        VikunjaTask task = fullTask(s.now);
        task.labels.clear();
        s.withTasks({task});
        Shown shown;
        showPanel(s, shown, {task, QStringLiteral("Home"), orbits(), true, 100});

        // Scripted before the write starts. The hold keeps it open until releaseHeld, so the
        // checks in between don't race with its end.
        s.backend->script(QStringLiteral("updateTask"), {FakeBehaviour::hold()});
        // The call returns while the write is still open, and the task's id is already in the
        // session's set of running changes.
        auto running = watch(s.session->updateConstellationTask(task, [](VikunjaTask& t) { t.priority = 1; }));
        QVERIFY(s.session->mutatingTaskIDs().contains(task.id));
        // Shown, and disabled as a whole, while the write is held.
        QVERIFY(shown.actionBlock()->isVisible());
        QVERIFY(!shown.actionBlock()->isEnabled());
        // The button takes this from the disabled block around it.
        QVERIFY(!shown.control(QStringLiteral("toggleDone"))->isEnabled());
        QVERIFY(shown.control(QStringLiteral("openTask"))->isEnabled());
        s.picture(QStringLiteral("taskpanel-inflight"));
        // Qt doesn't deliver a click to a disabled widget, so the log must stay empty.
        QTest::mouseClick(shown.control(QStringLiteral("toggleDone")), Qt::LeftButton);
        QVERIFY(shown.log.calls.isEmpty());

        s.backend->releaseHeld();
        // The actions may come back only when the session has finished the change, so the test
        // waits for the end and not just for the release.
        QVERIFY(waitUntilFinished(running));
        QVERIFY(shown.actionBlock()->isVisible());
        QVERIFY(shown.actionBlock()->isEnabled());
    }
};

// Written out instead of using Qt's test macro, because the time zone and the locale have to be
// fixed before any test formats a date.
int main(int argc, char** argv)
{
    // Set before the application exists, so that no earlier lookup can settle on the machine's own
    // zone.
    qputenv("TZ", "Europe/Berlin");
    QApplication app(argc, argv);
    // Gives the English day names and the 12-hour clock that the expected texts use.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestConstellationTaskPanel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_constellationtaskpanel.moc"
