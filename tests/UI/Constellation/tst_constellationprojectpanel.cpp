// The project panel of the star chart, with its header, statistic cells and card: figures from the server, from
// the local store or counted from the loaded tasks, the failure row and Retry, a late reply for another star, and
// the scanner's matches.

#include "LocalStoreTesting.h"
#include "PanelTesting.h"

#include "UI/Common/ProjectDot.h"
#include "UI/Constellation/ConstellationPanelCard.h"
#include "UI/Constellation/ConstellationPanelHeader.h"
#include "UI/Constellation/ConstellationPanelRow.h"
#include "UI/Constellation/ConstellationProjectPanel.h"
#include "UI/Constellation/ConstellationStatCell.h"

#include <QPushButton>
#include <QToolButton>

namespace {

// Stands in a cell while its figure is still loading. The dash on the next line stands for a
// figure that the finished load could not supply, so the two tell "not yet" from "not known".
const QString ellipsis = QString(QChar(0x2026));
const QString dash = QString(QChar(0x2014));

// Id 5 gives "Home" and any other id gives "Work & play", whose ampersand would vanish if a label
// took it for a shortcut mark. An empty identifier stands for a project without one, which leaves
// the header without a subtitle.
Project homeProject(qint64 id = 5, const QString& identifier = QStringLiteral("HOME"))
{
    Project p;
    p.id = id;
    p.title = id == 5 ? QStringLiteral("Home") : QStringLiteral("Work & play");
    p.identifier = identifier;
    p.hexColor = QStringLiteral("1973ff");
    return p;
}

// Reads the cells in the order findChildren walks the widget tree, and the tests index by that
// order: 0 sub-projects, 1 total, 2 open, 3 share done, 4 overdue, 5 due soon. Moving a cell in
// the panel shifts the expected lists.
QStringList cellValues(const QWidget* panel)
{
    QStringList values;
    for (const ConstellationStatCell* cell : panel->findChildren<ConstellationStatCell*>())
        values.append(cell->value());
    return values;
}

ConstellationSummary serverSummary()
{
    ConstellationSummary s;
    s.total = 12;
    s.active = 9;
    s.done = 3;
    s.doneRatio = 0.25;
    s.overdue = 2;
    s.dueSoon = 4;
    s.countsDoneWork = true;
    return s;
}

} // namespace

// Each test builds its own PanelSession, whose fake backend can be told to hold, refuse or answer
// the summary request. The panel is then read from outside through its cells, its phase and its
// named child widgets, so renaming an object in the panel breaks the lookups here.
class TestConstellationProjectPanel : public QObject
{
    Q_OBJECT

    struct Shown
    {
        // The panel's callbacks write into this log, so a test can compare the calls and their
        // order with a plain list of strings. The two pointers below do not own their widgets.
        CallLog log;
        ConstellationProjectPanel* panel = nullptr;
        ConstellationPanelCard* card = nullptr;
    };

    // Builds the panel inside a floating card and shows it, handing the widgets back through
    // shown. It fills a struct passed by reference because the callbacks are made from the log
    // inside that struct, which must be the one the test reads later.
    static void showPanel(PanelSession& s, Shown& shown, const Project& project, int childCount = 2,
                          QList<VikunjaTask> matches = {})
    {
        ConstellationProjectPanel::Actions actions;
        actions.onEnterSystem = shown.log.note(QStringLiteral("enter"));
        actions.onOpenTask = shown.log.noteWith<qint64>(QStringLiteral("open"));
        actions.onClose = shown.log.note(QStringLiteral("close"));
        shown.panel = new ConstellationProjectPanel(s.session.get(), project, childCount, std::move(matches), actions);
        shown.card = new ConstellationPanelCard(true, shown.panel);
        s.show(shown.card);
    }

private slots:
    // The source column steers the fake backend and also names the saved picture. The values
    // column lists the six cells in the order of cellValues, and the last two columns say whether
    // the note and the failure row are visible after the load.
    void figuresWhileLoadingThenFromEachSource_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<bool>("note");
        QTest::addColumn<bool>("failed");
        QTest::newRow("server") << QStringLiteral("server")
                                << QStringList{QStringLiteral("2"),   QStringLiteral("12"), QStringLiteral("9"),
                                               QStringLiteral("25%"), QStringLiteral("2"),  QStringLiteral("4")}
                                << false << false;
        // Counted from the open tasks here: no total or ratio, and the note says why.
        QTest::newRow("counted") << QStringLiteral("counted") << QStringList{QStringLiteral("2"), dash,
                                                                             QStringLiteral("3"), dash,
                                                                             QStringLiteral("1"), QStringLiteral("1")}
                                 << true << false;
        // The sub-project count survives a failure because the caller passes it to the panel and
        // it is not part of the reply. The other five cells depend on the load and fall back to
        // the dash.
        QTest::newRow("failed") << QStringLiteral("failed")
                                << QStringList{QStringLiteral("2"), dash, dash, dash, dash, dash} << false << true;
    }
    void figuresWhileLoadingThenFromEachSource()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, values);
        QFETCH(bool, note);
        QFETCH(bool, failed);
        PanelSession s;
        // Three tasks belong to the shown project: one an hour overdue, one due in an hour and one
        // without a date. The fourth belongs to project 6 and must not be counted, which gives the
        // row "counted" its 3 open, 1 overdue and 1 due soon.
        VikunjaTask late = taskNamed(1, QStringLiteral("Pay the rent"));
        late.dueDate = s.now.addSecs(-3600);
        VikunjaTask soon = taskNamed(2, QStringLiteral("Call the plumber"));
        soon.dueDate = s.now.addSecs(3600);
        s.withTasks({late, soon, taskNamed(3, QStringLiteral("Paint the fence")),
                     taskNamed(4, QStringLiteral("Elsewhere"), 6)});
        // Only the server row gives the backend a summary. In the row "counted" the reply brings
        // no figures, and the panel has to count the session's open tasks instead.
        if (source == QLatin1String("server"))
            s.backend->summary = serverSummary();
        // A refusal comes back without being held, so the loading state can be examined only in
        // the other two rows. Holding the reply keeps the panel in that state until releaseHeld,
        // without depending on timing.
        s.backend->script(QStringLiteral("constellationSummary"),
                          {source == QLatin1String("failed") ? FakeBehaviour::refuse(500) : FakeBehaviour::hold()});

        Shown shown;
        showPanel(s, shown, homeProject());
        if (source != QLatin1String("failed")) {
            // While the reply is held: the count of sub-projects, and an ellipsis in every other cell.
            QCOMPARE(cellValues(shown.panel),
                     (QStringList{QStringLiteral("2"), ellipsis, ellipsis, ellipsis, ellipsis, ellipsis}));
            QCOMPARE(shown.panel->phase(), ConstellationProjectPanel::LoadPhase::loading);
            QVERIFY(!shown.panel->findChild<QWidget*>(QStringLiteral("constellation.panel.failure"))->isVisible());
            if (source == QLatin1String("server"))
                s.picture(QStringLiteral("projectpanel-loading"));
            s.backend->releaseHeld();
        }
        // Waits for the end of loading and not for ready, because the refused row ends in failed.
        // The settle call after it lets the row and note visibility catch up before they are
        // compared.
        QTRY_VERIFY(shown.panel->phase() != ConstellationProjectPanel::LoadPhase::loading);
        s.settle();
        QCOMPARE(cellValues(shown.panel), values);
        QCOMPARE(shown.panel->findChild<QWidget*>(QStringLiteral("constellation.panel.note"))->isVisible(), note);
        QCOMPARE(shown.panel->findChild<QWidget*>(QStringLiteral("constellation.panel.failure"))->isVisible(), failed);
        s.picture(QStringLiteral("projectpanel-") + source);
        // One request for each outcome: a failed load does not ask again by itself, it waits for
        // Retry.
        QCOMPARE(s.count(QStringLiteral("constellationSummary")), 1);
    }

    // Follows a refused load through Retry. The second reply is held, so the test can look at the
    // panel between the click and the answer, when the failure must already be gone and the
    // figures not yet there.
    void retryLoadsAgainAndShowsTheNewReply()
    {
        PanelSession s;
        // The scripted behaviours are used in order, one per call: the first load is refused and
        // the second is held. The summary may be set from the start because the refusal keeps it
        // from reaching the panel.
        s.backend->script(QStringLiteral("constellationSummary"), {FakeBehaviour::refuse(500), FakeBehaviour::hold()});
        s.backend->summary = serverSummary();
        Shown shown;
        showPanel(s, shown, homeProject());
        QTRY_COMPARE(shown.panel->phase(), ConstellationProjectPanel::LoadPhase::failed);

        auto* retry = shown.panel->findChild<QPushButton*>(QStringLiteral("constellation.panel.retry"));
        QVERIFY(retry && retry->isVisible());
        QTest::mouseClick(retry, Qt::LeftButton);
        // The attempt number counts retries and not loads, so it is 1 here although this is the
        // second request.
        QCOMPARE(shown.panel->loadAttempt(), 1);
        // The new load clears the old state first.
        QCOMPARE(cellValues(shown.panel).mid(1), QStringList(5, ellipsis));
        QVERIFY(!retry->isVisible());
        s.backend->releaseHeld();
        QTRY_COMPARE(shown.panel->phase(), ConstellationProjectPanel::LoadPhase::ready);
        QCOMPARE(cellValues(shown.panel).at(1), QStringLiteral("12"));
        QCOMPARE(s.count(QStringLiteral("constellationSummary")), 2);
    }

    // The panel is reused when the selection moves, so a reply must be matched to the star it was
    // asked for. Here the replies come back in the reverse order of the requests, and the figures
    // of the star selected last have to stay.
    void anotherStarsFiguresWinOverTheFirstStarsLateReply()
    {
        PanelSession s;
        // Only the first call is scripted. The request for the second star finds nothing left in
        // the script and is answered normally, so it overtakes the held one.
        s.backend->script(QStringLiteral("constellationSummary"), {FakeBehaviour::hold()});
        Shown shown;
        showPanel(s, shown, homeProject(5));
        QCOMPARE(s.count(QStringLiteral("constellationSummary")), 1);

        // The selection moves to another star while the first reply is held.
        ConstellationSummary second = serverSummary();
        second.total = 40;
        s.backend->summary = second;
        // Changes id, title, identifier and child count at once: star 6 is "Work & play", has no
        // identifier and has 0 sub-projects. The new id makes the panel start a second load while
        // the first is still open.
        shown.panel->setProject(homeProject(6, QString()), 0, {});
        QTRY_COMPARE(shown.panel->phase(), ConstellationProjectPanel::LoadPhase::ready);
        QCOMPARE(cellValues(shown.panel).mid(0, 2), (QStringList{QStringLiteral("0"), QStringLiteral("40")}));
        // Index 1 is the second request. It must name star 6, otherwise the figures of the old
        // star would be shown under the new title.
        QCOMPARE(s.backend->callsOf(QStringLiteral("constellationSummary")).at(1).ids, QList<qint64>{6});
        // Header of the new star: no identifier, so no subtitle.
        auto* header = shown.panel->findChild<ConstellationPanelHeader*>();
        QCOMPARE(header->title(), QStringLiteral("Work & play"));
        QVERIFY(!header->findChild<QLabel*>(QStringLiteral("constellation.panel.subtitle")));

        // The first star's reply arrives late, with other figures: dropped.
        ConstellationSummary first = serverSummary();
        // The total of 7 differs from the 40 on screen. If the late reply were taken over, the
        // cell would show it; with equal figures the test could not tell.
        first.total = 7;
        s.backend->summary = first;
        s.backend->releaseHeld();
        QTRY_COMPARE(s.backend->heldCount(), 0);
        // The held count reaches 0 when the reply is let go, which can be before the panel has
        // handled it. Settling gives a wrongly accepted reply the time to appear before the cells
        // are compared.
        s.settle();
        QCOMPARE(cellValues(shown.panel).at(1), QStringLiteral("40"));
        QCOMPARE(shown.panel->summary()->total, qint64(40));

        // The same star handed again (new matches) loads nothing.
        shown.panel->setProject(homeProject(6, QString()), 0, {taskNamed(9, QStringLiteral("Match"), 6)});
        s.settle();
        QCOMPARE(s.count(QStringLiteral("constellationSummary")), 2);
    }

    // In local mode the figures come from the store on disk, which also knows the finished tasks.
    // One open and one done task make a total of 2, 1 open and 50%, and no note is needed.
    void aLocalWorkspaceCountsItsDoneWork()
    {
        // Declared before the session so that it is destroyed after it: the directory holding the
        // store's files is then removed last.
        QTemporaryDir dir;
        PanelSession s;
        const auto [store, project, created] =
            LocalStoreTesting::openStoreWithOneTask(dir.filePath(QStringLiteral("Kovra")));
        // Makes the second task in two steps, since it is first created open and then written back
        // as done. runToEnd drives each store operation to its end, so both writes are finished
        // before the panel asks for figures.
        VikunjaTask old = runToEnd(store->createTask(QStringLiteral("Old"), {}, std::nullopt, project.id)).get();
        old.done = true;
        runToEnd(store->updateTask(old, false)).get();
        SessionTesting::of(s.session).setMode(WorkspaceMode::local);
        SessionTesting::of(s.session).setClient(store);
        // The session is given the open task alone. A total of 2 can therefore come only from the
        // store; counting the session's tasks would give 1.
        SessionTesting::of(s.session).setTasks({created});

        Shown shown;
        showPanel(s, shown, project, 0);
        QTRY_COMPARE(shown.panel->phase(), ConstellationProjectPanel::LoadPhase::ready);
        QCOMPARE(cellValues(shown.panel),
                 (QStringList{QStringLiteral("0"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("50%"),
                              QStringLiteral("0"), QStringLiteral("0")}));
        QVERIFY(!shown.panel->findChild<QWidget*>(QStringLiteral("constellation.panel.note"))->isVisible());
        // The card is given null content while the store, the session and the directory are all
        // still alive. Nothing reads shown.panel after this call.
        shown.card->setContent(nullptr);
    }

    // The number of rows is the smaller of count and 5, and the remainder goes into the "more"
    // line: 9 matches give 5 rows and "+4 more". Five is the boundary, where the list is full but
    // nothing is left to count.
    void atMostFiveMatchesAndTheRestCounted_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("more");
        QTest::newRow("none") << 0 << 0 << QString();
        QTest::newRow("five") << 5 << 5 << QString();
        QTest::newRow("six") << 6 << 5 << QStringLiteral("+1 more");
        QTest::newRow("nine") << 9 << 5 << QStringLiteral("+4 more");
    }
    void atMostFiveMatchesAndTheRestCounted()
    {
        QFETCH(int, count);
        QFETCH(int, rows);
        QFETCH(QString, more);
        PanelSession s;
        s.backend->summary = serverSummary();
        QList<VikunjaTask> matches;
        for (int i = 0; i < count; ++i) {
            // Ids start at 20, so the second row, clicked at the end, carries task 21.
            VikunjaTask t = taskNamed(20 + i, QStringLiteral("Match %1").arg(i));
            // Overdue, due today, upcoming, and no date.
            if (i % 4 == 0)
                t.dueDate = s.now.addSecs(-2 * 86'400);
            // The expected texts put s.now at 9:00 on January 15, local time. Two days earlier is
            // "Jan 13, 9:00", three hours later is "Today, 12:00", and twenty days later is "Feb
            // 4, 9:00".
            if (i % 4 == 1)
                t.dueDate = s.now.addSecs(3 * 3600);
            if (i % 4 == 2)
                t.dueDate = s.now.addSecs(20 * 86'400);
            matches.append(t);
        }
        // Markup in a title must appear as typed and not as bold text, and the title is long
        // enough to be cut. Both are checked on the first row below.
        if (count == 6)
            matches[0].title = QStringLiteral("<b>A task whose long title is cut to one line in the panel</b>");
        Shown shown;
        showPanel(s, shown, homeProject(), 2, matches);
        QTRY_COMPARE(shown.panel->phase(), ConstellationProjectPanel::LoadPhase::ready);

        auto* section = shown.panel->findChild<QWidget*>(QStringLiteral("constellation.panel.matches"));
        // Without matches the section is not created at all, so the lookup returns null; a hidden
        // section would fail here.
        QCOMPARE(bool(section), count > 0);
        const QList<QPushButton*> buttons =
            shown.panel->findChildren<QPushButton*>(QStringLiteral("constellation.panel.match"));
        QCOMPARE(buttons.size(), rows);
        QCOMPARE(shownTexts(shown.panel, QStringLiteral("constellation.panel.matches.more")),
                 more.isEmpty() ? QStringList() : QStringList{more});
        if (count == 0)
            return;
        QCOMPARE(shownTexts(shown.panel, QStringLiteral("constellation.panel.matches.heading")),
                 QStringList{QStringLiteral("Scanner Matches")});
        // Due texts and their colours; a match without a due date shows its title alone.
        const QList<QLabel*> dues = shown.panel->findChildren<QLabel*>(QStringLiteral("constellation.panel.match.due"));
        // One row in four has no date. With five rows the integer division 5 / 4 takes away 1,
        // which leaves 4 due labels: those of rows 0, 1, 2 and 4.
        QCOMPARE(dues.size(), std::min(rows, 5) - std::min(rows, 5) / 4);
        // The English time format puts a narrow no-break space before AM and PM. An ordinary space
        // in the expected text would look the same when printed and still fail.
        const QString narrow(QChar(0x202F));
        QCOMPARE(dues.at(0)->text(), QStringLiteral("Jan 13, 9:00") + narrow + QStringLiteral("AM"));
        QCOMPARE(dues.at(0)->palette().color(QPalette::WindowText), ViewColors::red());
        if (dues.size() > 1) {
            QCOMPARE(dues.at(1)->text(), QStringLiteral("Today, 12:00") + narrow + QStringLiteral("PM"));
            QCOMPARE(dues.at(1)->palette().color(QPalette::WindowText), ViewColors::orange());
            QCOMPARE(dues.at(2)->text(), QStringLiteral("Feb 4, 9:00") + narrow + QStringLiteral("AM"));
            // For an upcoming date the test asks only that the colour is clearly apart from red,
            // without fixing the exact shade.
            QVERIFY(distance(dues.at(2)->palette().color(QPalette::WindowText), ViewColors::red()) > 40);
        }
        auto* title = buttons.at(0)->findChild<QLabel*>(QStringLiteral("constellation.panel.match.title"));
        QCOMPARE(title->textFormat(), Qt::PlainText);
        if (count == 6) {
            QVERIFY(title->text().endsWith(QChar(0x2026)));
            s.picture(QStringLiteral("projectpanel-sixmatches"));
        }

        // Each row opens its task once; Enter Star System and Close call theirs.
        QTest::mouseClick(buttons.at(1), Qt::LeftButton);
        QTest::mouseClick(shown.panel->findChild<QPushButton*>(QStringLiteral("constellation.panel.enterSystem")),
                          Qt::LeftButton);
        QTest::mouseClick(shown.panel->findChild<ConstellationPanelHeader*>()->closeButton(), Qt::LeftButton);
        // Comparing the whole list proves three things at once: each click made one call, the
        // calls came in click order, and the row passed its own task's id, 20 + 1.
        QCOMPARE(shown.log.calls,
                 (QStringList{QStringLiteral("open 21"), QStringLiteral("enter"), QStringLiteral("close")}));
    }

    // The header cuts a long title so that it fits three lines, while the full text stays
    // available to a screen reader through the accessible name.
    void headerCutsItsTitleToThreeLines()
    {
        PanelSession s;
        const QString title = QStringLiteral("A very long project title that goes on and on, well past the width of "
                                             "the floating card, so that it needs more than three lines to be read "
                                             "in full by anyone");
        auto* header = new ConstellationPanelHeader(title, std::nullopt, QString(), {});
        // The width is fixed before the header is shown, so where the title wraps and where it is
        // cut do not depend on the surrounding layout.
        header->setFixedWidth(240);
        s.show(header);
        auto* label = header->findChild<QLabel*>(QStringLiteral("constellation.panel.title"));
        QVERIFY(header->shownTitle().endsWith(QChar(0x2026)));
        QVERIFY(header->shownTitle().size() < title.size());
        // Three line spacings are the limit. The 2 extra pixels leave room for rounding, far less
        // than a fourth line would need.
        QVERIFY(label->height() <= 3 * label->fontMetrics().lineSpacing() + 2);
        QCOMPARE(label->accessibleName(), title);
        QVERIFY(!header->findChild<QLabel*>(QStringLiteral("constellation.panel.subtitle")));
        // The close button still sits at the trailing edge, named for assistive technology.
        QCOMPARE(header->closeButton()->geometry().right(), header->contentsRect().right());
        QCOMPARE(QAccessible::queryAccessibleInterface(header->closeButton())->text(QAccessible::Name),
                 QStringLiteral("Close"));
        // A short title is kept whole; an empty colour gives the dot the faint fill.
        auto* shortHeader = new ConstellationPanelHeader(QStringLiteral("Home"), QStringLiteral("HOME"), QString(), {});
        QCOMPARE(shortHeader->shownTitle(), QStringLiteral("Home"));
        QCOMPARE(shortHeader->findChild<ProjectDot*>()->fillColor(), ViewColors::tertiary(shortHeader));
        // This header was never shown and has no parent, so nothing else would delete it.
        delete shortHeader;
    }

    // Places a plain cell, a tinted cell and a title-value row side by side. The tint may colour
    // the number alone, and a screen reader must meet the cell as one item with one name.
    void statCellIsOneElementTintedByItsValue()
    {
        PanelSession s;
        auto* box = new QWidget;
        auto* layout = new QHBoxLayout(box);
        // No tint is passed here, and the value then takes the primary text colour. The next cell
        // asks for red.
        auto* plain = new ConstellationStatCell(QStringLiteral("Open"), QStringLiteral("3"));
        auto* red =
            new ConstellationStatCell(QStringLiteral("Overdue"), QStringLiteral("2"), ConstellationStatCell::Tint::red);
        auto* row = new ConstellationPanelRow(QStringLiteral("Due"), new QLabel(QStringLiteral("Today")));
        layout->addWidget(plain);
        layout->addWidget(red);
        layout->addWidget(row);
        s.show(box);
        QCOMPARE(plain->valueColor(), ViewColors::primary(plain));
        QCOMPARE(red->valueColor(), ViewColors::red());
        const QColor caption = red->findChild<QLabel*>(QStringLiteral("constellation.panel.stat.title"))
                                   ->palette()
                                   .color(QPalette::WindowText);
        QCOMPARE(caption, ViewColors::secondary(red));

        // One element: the cell's name says both texts; the labels inside are hidden.
        QAccessibleInterface* cell = QAccessible::queryAccessibleInterface(red);
        // The spoken name puts the value before the title, "2 Overdue". The child labels are
        // marked invisible to accessibility, otherwise the same two texts would be read a second
        // time.
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("2 Overdue"));
        for (int i = 0; i < cell->childCount(); ++i)
            QVERIFY(cell->child(i)->state().invisible);
        QCOMPARE(row->title(), QStringLiteral("Due"));
        // findChild returns the first label it meets, which has to be the row's title. The value
        // is also a label, but compared with itself it could never lie to the right of its own
        // edge.
        QVERIFY(row->value()->geometry().left() > row->findChild<QLabel*>()->geometry().right());
    }

    // The second floating row repeats the first at zoom 1.5, because insets and card width are
    // computed from the zoom. The sheet takes its width from the backdrop and is checked at zoom 1
    // only.
    void theCardFloatsDarkOrFillsTheSheet_data()
    {
        QTest::addColumn<bool>("floating");
        QTest::addColumn<double>("zoom");
        QTest::newRow("floating") << true << 1.0;
        QTest::newRow("floating at 1.5") << true << 1.5;
        QTest::newRow("sheet") << false << 1.0;
    }
    void theCardFloatsDarkOrFillsTheSheet()
    {
        QFETCH(bool, floating);
        QFETCH(double, zoom);
        PanelSession s;
        s.backend->summary = serverSummary();
        // Set before the panel and card are built, so they are laid out at this zoom from the
        // start.
        s.appearance->setInterfaceZoom(zoom);
        ConstellationProjectPanel::Actions actions;
        auto* panel = new ConstellationProjectPanel(s.session.get(), homeProject(), 2,
                                                    {taskNamed(30, QStringLiteral("Water the plants"))}, actions);
        auto* card = new ConstellationPanelCard(floating, panel);
        s.show(card, QSize(floating ? 560 : 420, 640), floating ? Qt::AlignLeft | Qt::AlignTop : Qt::Alignment(),
               floating);
        QTRY_COMPARE(panel->phase(), ConstellationProjectPanel::LoadPhase::ready);
        s.settle();
        // The inset is 16 for the floating card and 20 for the sheet, multiplied by the zoom: 16 *
        // 1.5 gives 24 pixels on the left and at the top.
        const int inset = qRound((floating ? 16 : 20) * zoom);
        QCOMPARE(panel->geometry().left(), inset);
        QCOMPARE(panel->geometry().top(), inset);
        if (floating) {
            QCOMPARE(card->width(), qRound(320 * zoom));
            // Light text on the dark card, whatever the desktop's palette.
            QVERIFY(ViewColors::primary(panel).lightness() > 200);
            // Samples a pixel in the middle of the card, 4 pixels above its lower edge. That is
            // inside the inset, below the panel, so the colour read is the card's own fill and not
            // a letter or a cell.
            const QImage picture = card->grab().toImage();
            QVERIFY(QColor(picture.pixel(card->width() / 2, card->height() - 4)).lightness() < 60);
        } else {
            // The sheet is as wide as the backdrop less 16 on each side, and its text keeps the
            // backdrop's palette because it has no dark fill of its own.
            QCOMPARE(card->width(), s.backdrop->width() - 2 * 16);
            QCOMPARE(ViewColors::primary(panel), ViewColors::primary(s.backdrop));
        }
        // Spaces in the row's name become hyphens for the picture's name: "floating at 1.5" gives
        // "card-floating-at-1.5".
        s.picture(QStringLiteral("card-") +
                  QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    }
};

int main(int argc, char** argv)
{
    // The time zone is set before the application exists and before any date is converted, so the
    // due texts come out the same on a machine in another zone. The default locale below fixes
    // their wording and the AM and PM form in the same way.
    qputenv("TZ", "Europe/Berlin");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestConstellationProjectPanel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_constellationprojectpanel.moc"
