// The sidebar over a session: its rows and badges, the highlight following the selection both ways, the arrow keys
// and right presses, the stored collapsed set and archive switch, the menus, the offline strip, and loading the
// tasks once however often it is shown. The last case runs against the loopback Vikunja after a real sign-in.
#include "FakeBackend.h"
#include "SessionTesting.h"
#include "TaskOutcome.h"

#include "SessionFakes.h"
#include "SignInFixture.h"

#include "../UITesting.h"
#include "SidebarTesting.h"

#include "Session/AppearanceSettings.h"
#include "Session/ConstellationSettings.h"
#include "UI/Sidebar/OfflineStatusBar.h"
#include "UI/Sidebar/SidebarItemModel.h"
#include "UI/Sidebar/SidebarView.h"
#include "UI/Style/AppScaledSurface.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QMenu>
#include <QScrollBar>
#include <QToolButton>
#include <QtTest>

namespace {

using SidebarTesting::project;

// A task with only the fields the sidebar counts by; the title comes from the id, so id 10 gives
// "Task 10".
VikunjaTask task(qint64 id, qint64 projectID, bool favourite = false)
{
    VikunjaTask t;
    t.id = id;
    t.title = QStringLiteral("Task %1").arg(id);
    t.projectID = projectID;
    t.isFavorite = favourite;
    return t;
}

// A signed-in session with a fake backend, and the sidebar over it. Members are destroyed in
// reverse order, so the surface goes before the settings, the context and the session it was built
// on; keep it declared after them.
struct Sidebar
{
    SessionFixture fixture;
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    std::unique_ptr<ConstellationSettings> constellation;
    std::unique_ptr<AppearanceSettings> appearance;
    AppContext context;
    std::unique_ptr<AppScaledSurface> surface;
    // Borrowed, and null until open() runs. Each open() replaces it, so indexes and buttons taken
    // before reopen() belong to the earlier view.
    SidebarView* view = nullptr;

    // Only the session is prepared here. Cases can still change projects, stored values or backend
    // behaviour before open() creates the view.
    Sidebar()
    {
        AppSession& session = *fixture.session;
        SessionTesting::of(session).setMode(WorkspaceMode::server);
        SessionTesting::of(session).setClient(backend);
        SessionTesting::of(session).setPhase(SessionPhase::signedIn);
        // Garden is a child of Home. The negative id makes Soon a saved filter, which is listed
        // under Filters and not under Projects.
        session.applyProjectSnapshot({project(1, QStringLiteral("Home")), project(2, QStringLiteral("Garden"), 1),
                                      project(3, QStringLiteral("Work")), project(-2, QStringLiteral("Soon"))});
        SessionTesting::of(session).setLabelCatalog(
            {VikunjaLabel{7, QStringLiteral("Errands"), QStringLiteral("00ff00")}});
        // Both settings objects and the view use the fixture's one store, which is how a value
        // written by one view reaches the next.
        constellation = std::make_unique<ConstellationSettings>(fixture.defaults);
        appearance = std::make_unique<AppearanceSettings>(fixture.defaults);
        context.session = &session;
        context.defaults = fixture.defaults;
        context.constellation = constellation.get();
        context.appearance = appearance.get();
    }

    // Passing false creates the view without showing it, for checking what happens before the
    // first showing.
    void open(bool show = true)
    {
        view = new SidebarView(context);
        surface = std::make_unique<AppScaledSurface>(appearance.get(), view);
        surface->resize(280, 640);
        if (show) {
            surface->show();
            QVERIFY(QTest::qWaitForWindowExposed(surface.get()));
        }
    }
    // Plays a restart: the old surface is gone before the new view is built, while the session and
    // the stored values stay.
    void reopen()
    {
        surface.reset();
        open();
    }

    SidebarItemModel* model() const { return view->model(); }
    QTreeView* list() const { return view->list(); }
    // The section is needed because a favourite project has one row among the favourites and
    // another under Projects. Headers are skipped even when the title matches. The result is an
    // invalid index when nothing is found, which cases use to check that a row is absent.
    QModelIndex find(const QString& title, SidebarRow::Section section) const
    {
        for (const QModelIndex& index : model()->allIndexes()) {
            const SidebarRow row = SidebarItemModel::row(index);
            if (row.title == title && row.section == section && row.kind != SidebarRow::Kind::header)
                return index;
        }
        return {};
    }
    QModelIndex projectRow(const QString& title) const { return find(title, SidebarRow::Section::projects); }
    QStringList titles() const
    {
        QStringList out;
        for (const QModelIndex& index : model()->allIndexes())
            out.append(SidebarItemModel::row(index).title);
        return out;
    }
    // Gives one title per highlighted row, so a project shown in two places appears twice.
    QStringList highlighted() const
    {
        QStringList out;
        for (const QModelIndex& index : list()->selectionModel()->selectedIndexes())
            out.append(SidebarItemModel::row(index).title);
        return out;
    }
    QToolButton* button(const char* name) const { return view->findChild<QToolButton*>(QString::fromLatin1(name)); }
    // Brings the view up to date at once. Cases call it after changing the session, before reading
    // rows that a refresh has to produce.
    void settle() const { view->refreshNow(); }
    void click(const QModelIndex& index, Qt::MouseButton button = Qt::LeftButton) const
    {
        // A row scrolled out of sight has its rectangle outside the viewport, and the click would
        // miss it.
        list()->scrollTo(index);
        QTest::mouseClick(list()->viewport(), button, {}, list()->visualRect(index).center());
    }
};

} // namespace

// Each case except the last builds its own Sidebar, so no selection or stored value carries over
// from one to the next.
class TestSidebar : public QObject
{
    Q_OBJECT

private slots:
    // The badge texts below depend on the grouping sign: 1200 reads as 1,200 in this locale.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void rowsShowWhatTheSessionHolds()
    {
        Sidebar s;
        s.open();
        QCOMPARE(s.titles(), (QStringList{"Tasks", "All Tasks", "Today", "Upcoming", "Forecast", "Favorites",
                                          "Completed", "Constellation", "Projects", "Home", "Garden", "Work", "Filters",
                                          "Soon", "Tags", "Errands"}));
        // Headers and placeholders carry no destination and are not enabled; the rest can be chosen.
        const QModelIndex header = s.model()->headerIndex(SidebarRow::Section::tasks);
        QCOMPARE(s.model()->flags(header), Qt::NoItemFlags);
        QVERIFY(s.model()->flags(s.projectRow(QStringLiteral("Home"))) & Qt::ItemIsSelectable);
        // The header buttons are real, named tool buttons.
        QCOMPARE(s.button("sidebar.newProject")->accessibleName(), QStringLiteral("New Project"));
        QCOMPARE(s.button("sidebar.newTag")->accessibleName(), QStringLiteral("New Tag"));
        QCOMPARE(s.button("sidebar.newTag")->toolTip(), QStringLiteral("New Tag"));
        QTest::mouseClick(s.button("sidebar.newTag"), Qt::LeftButton);
        QCOMPARE(s.fixture.session->presentation(), AppPresentation::plain(AppPresentation::Kind::newLabel));
        // The request for a new tag is still in the session, so this also shows that the second
        // button replaces it.
        QTest::mouseClick(s.button("sidebar.newProject"), Qt::LeftButton);
        QCOMPARE(s.fixture.session->presentation(), AppPresentation::newProject(std::nullopt));

        // The star chart switched off drops its row; a local workspace drops the filters.
        s.constellation->setEnabled(false);
        SessionTesting::of(s.fixture.session).setMode(WorkspaceMode::local);
        // One refresh takes in both changes, the settings and the workspace mode.
        s.settle();
        QVERIFY(!s.titles().contains(QStringLiteral("Constellation")));
        QVERIFY(!s.titles().contains(QStringLiteral("Filters")));
        // The buttons survive every rebuild.
        QVERIFY(s.button("sidebar.newProject")->isVisible());
        UITesting::savePicture(s.surface.get(), QStringLiteral("sidebar-local"));
    }

    void badgesUpdateInPlaceAndRowsRebuildOnlyForNewShapes()
    {
        Sidebar s;
        s.open();
        QList<VikunjaTask> tasks;
        // Ids 101 to 1300, all in project 3, the first two marked favourite. That makes 1200 for
        // Work and All Tasks and 2 for Favorites.
        for (qint64 i = 1; i <= 1200; ++i)
            tasks.append(task(100 + i, 3, i <= 2));
        SessionTesting::of(s.fixture.session).setTasks(tasks);
        s.settle();
        // A persistent index becomes invalid when its row is removed, so its staying valid later
        // shows that the row was kept.
        QPersistentModelIndex work = s.projectRow(QStringLiteral("Work"));
        QSignalSpy removed(s.model(), &QAbstractItemModel::rowsRemoved);
        QCOMPARE(work.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Work, 1,200"));
        QCOMPARE(SidebarItemModel::row(s.find(QStringLiteral("All Tasks"), SidebarRow::Section::tasks)).count, 1200);
        QCOMPARE(SidebarItemModel::row(s.find(QStringLiteral("Favorites"), SidebarRow::Section::tasks)).count, 2);

        // A new number format redraws the badges and what is read out.
        s.view->setLocale(QLocale(QLocale::German, QLocale::Germany));
        QCOMPARE(s.projectRow(QStringLiteral("Work")).data(Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Work, 1.200"));
        s.view->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
        // Looked up again and the spy emptied, so that rows removed by the locale changes do not
        // count against the next step.
        work = s.projectRow(QStringLiteral("Work"));
        removed.clear();

        // One more task: the badge changes, no row is rebuilt, and only the rows whose count changed are written.
        QSignalSpy written(s.model(), &QAbstractItemModel::dataChanged);
        // Not a favourite and placed in project 3, so only All Tasks and Work go from 1200 to
        // 1201; Favorites stays at 2.
        tasks.append(task(5000, 3));
        SessionTesting::of(s.fixture.session).setTasks(tasks);
        // The same list is set a second time before the refresh; the repeat must not cause a
        // rebuild or write further rows.
        SessionTesting::of(s.fixture.session).setTasks(tasks);
        s.settle();
        QVERIFY(work.isValid());
        QCOMPARE(removed.count(), 0);
        QCOMPARE(SidebarItemModel::row(work).count, 1201);
        QCOMPARE(work.data(Qt::AccessibleTextRole).toString(), QStringLiteral("Work, 1,201"));
        // A set of titles, so a row written more than once counts once. What matters is which rows
        // were touched, not how often.
        QSet<QString> writtenRows;
        for (const QList<QVariant>& change : std::as_const(written))
            writtenRows.insert(SidebarItemModel::row(change.at(0).toModelIndex()).title);
        QCOMPARE(writtenRows, (QSet<QString>{QStringLiteral("All Tasks"), QStringLiteral("Work")}));

        // A new project rebuilds, keeping the scroll position.
        s.surface->resize(280, 160);
        s.list()->verticalScrollBar()->setValue(s.list()->verticalScrollBar()->maximum());
        const int scrolled = s.list()->verticalScrollBar()->value();
        // Without this, the last comparison would also pass for a list that was at the top all the
        // time.
        QVERIFY(scrolled > 0);
        // Adds Zoo and keeps the rest. The list only gets longer, so the earlier scroll value is
        // still within range after the rebuild.
        s.fixture.session->applyProjectSnapshot({project(1, QStringLiteral("Home")),
                                                 project(2, QStringLiteral("Garden"), 1),
                                                 project(3, QStringLiteral("Work")), project(4, QStringLiteral("Zoo")),
                                                 project(-2, QStringLiteral("Soon"))});
        s.settle();
        QVERIFY(removed.count() > 0);
        QVERIFY(s.projectRow(QStringLiteral("Zoo")).isValid());
        QCOMPARE(s.list()->verticalScrollBar()->value(), scrolled);
    }

    void lengthsFollowTheInterfaceZoom()
    {
        Sidebar s;
        s.open();
        const QModelIndex home = s.projectRow(QStringLiteral("Home"));
        const int height = s.list()->visualRect(home).height();
        s.appearance->setInterfaceZoom(1.5);
        // The row is looked up afresh on each attempt, as an index taken before the zoom may not
        // survive it.
        QTRY_VERIFY(s.list()->visualRect(s.projectRow(QStringLiteral("Home"))).height() > height);
        QVERIFY(s.list()->indentation() > 12);
    }

    void selectionFollowsBothWays()
    {
        Sidebar s;
        // A favourite, so that one destination has two rows, which the highlight check below
        // needs.
        Project home = project(1, QStringLiteral("Home"));
        home.isFavorite = true;
        s.fixture.session->applyProjectSnapshot({home, project(3, QStringLiteral("Work"))});
        s.open();
        QCOMPARE(s.highlighted(), QStringList{"All Tasks"});

        // A choice elsewhere moves the highlight without writing back; a favourite shows in both places.
        QSignalSpy writes(s.fixture.session.get(), &AppSession::selectionChanged);
        SessionTesting::of(s.fixture.session).setSelection(SidebarSelection::project(1));
        // The one change is the test's own; the view must not answer it with a second.
        QCOMPARE(writes.count(), 1);
        QCOMPARE(s.highlighted(), (QStringList{"Home", "Home"}));

        // A click writes once.
        s.click(s.projectRow(QStringLiteral("Work")));
        QCOMPARE(s.fixture.session->selection(), SidebarSelection::project(3));
        QCOMPARE(writes.count(), 2);
        QCOMPARE(s.highlighted(), QStringList{"Work"});

        // A right press opens nothing by itself and moves nothing.
        s.click(s.projectRow(QStringLiteral("Home")), Qt::RightButton);
        QCOMPARE(s.fixture.session->selection(), SidebarSelection::project(3));
        QCOMPARE(writes.count(), 2);

        // The arrow keys pass over headers and placeholders.
        s.list()->setFocus();
        // At least one header lies between Constellation and the next project row. Down has to
        // pass it, and Up has to pass it again on the way back.
        SessionTesting::of(s.fixture.session).setSelection(SidebarSelection::constellation());
        QTest::keyClick(s.list(), Qt::Key_Down);
        QCOMPARE(s.fixture.session->selection(), SidebarSelection::project(1));
        QTest::keyClick(s.list(), Qt::Key_Up);
        QCOMPARE(s.fixture.session->selection(), SidebarSelection::constellation());
        // All Tasks is the first row that can be chosen, with only its header above, so Up must
        // leave the selection alone.
        SessionTesting::of(s.fixture.session).setSelection(SidebarSelection::all());
        QTest::keyClick(s.list(), Qt::Key_Up);
        QCOMPARE(s.fixture.session->selection(), SidebarSelection::all());
        // Clicking a header chooses nothing.
        s.click(s.model()->headerIndex(SidebarRow::Section::tasks));
        QCOMPARE(s.fixture.session->selection(), SidebarSelection::all());
        // The highlight may be put back a moment after the click, hence the wait.
        QTRY_COMPARE(s.highlighted(), QStringList{"All Tasks"});
    }

    void collapsedProjectsAreStoredAndRestored()
    {
        Sidebar s;
        // Deliberately untidy. The later checks show what is read from it: 5 and +7 count as 5 and
        // 7, while abc, the empty entry and the 9 with a space before it are dropped.
        s.fixture.defaults->setValue(SidebarView::collapsedProjectsKey, QStringLiteral("5,abc,,+7, 9"));
        s.open();
        const QModelIndex home = s.projectRow(QStringLiteral("Home"));
        // Home has id 1, which is not in the stored list, so it starts open.
        QVERIFY(s.list()->isExpanded(home));
        // Restoring after a rebuild wrote nothing.
        QCOMPARE(s.fixture.defaults->value(SidebarView::collapsedProjectsKey).toString(),
                 QStringLiteral("5,abc,,+7, 9"));
        s.list()->collapse(home);
        // Collapsing Home adds 1 and writes the list out tidied, in rising order. The ids 5 and 7
        // are kept although the session holds no such projects.
        QCOMPARE(s.fixture.defaults->value(SidebarView::collapsedProjectsKey).toString(), QStringLiteral("1,5,7"));
        // Leaves out the saved filter, so the set of rows changes and the list has to be rebuilt
        // with Home still collapsed.
        s.fixture.session->applyProjectSnapshot({project(1, QStringLiteral("Home")),
                                                 project(2, QStringLiteral("Garden"), 1),
                                                 project(3, QStringLiteral("Work"))});
        s.settle();
        QVERIFY(!s.list()->isExpanded(s.projectRow(QStringLiteral("Home"))));

        s.reopen();
        QVERIFY(!s.list()->isExpanded(s.projectRow(QStringLiteral("Home"))));
        UITesting::savePicture(s.surface.get(), QStringLiteral("sidebar-collapsed"));
        s.list()->expand(s.projectRow(QStringLiteral("Home")));
        // Opening Home takes out only its own id: 1,5,7 becomes 5,7.
        QCOMPARE(s.fixture.defaults->value(SidebarView::collapsedProjectsKey).toString(), QStringLiteral("5,7"));
    }

    void theArchiveSwitch()
    {
        Sidebar s;
        // Attic is archived inside a project that is not, Old is archived at the top level and a
        // favourite. Together they cover a hidden child, a hidden root and a hidden favourite.
        Project attic = project(4, QStringLiteral("Attic"), 3);
        attic.isArchived = true;
        Project old = project(5, QStringLiteral("Old"));
        old.isArchived = true;
        old.isFavorite = true;
        s.fixture.session->applyProjectSnapshot(
            {project(1, QStringLiteral("Home")), project(3, QStringLiteral("Work")), attic, old});
        s.open();
        // Belongs to the first view; after reopen() the button has to be looked up again.
        QToolButton* toggle = s.button("sidebar.showArchived");
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Show Archived Projects"));
        QCOMPARE(toggle->toolTip(), QStringLiteral("Show Archived Projects"));
        QCOMPARE(toggle->property("systemImage").toString(), QStringLiteral("archivebox"));
        QVERIFY(!s.projectRow(QStringLiteral("Attic")).isValid());
        QVERIFY(!s.projectRow(QStringLiteral("Old")).isValid());
        // Archived favourites are never among the favourites.
        QVERIFY(!s.titles().contains(QStringLiteral("Favorite Projects")));
        // Attic is the only child of Work, so while it is hidden Work must not appear to have
        // anything to open.
        QVERIFY(!s.model()->hasChildren(s.projectRow(QStringLiteral("Work"))));

        QTest::mouseClick(toggle, Qt::LeftButton);
        // The stored value and the button's name and symbol change with the click itself; the rows
        // are read only after a refresh.
        QCOMPARE(s.fixture.defaults->value(SidebarView::showArchivedProjectsKey).toBool(), true);
        QCOMPARE(toggle->accessibleName(), QStringLiteral("Hide Archived Projects"));
        QCOMPARE(toggle->property("systemImage").toString(), QStringLiteral("archivebox.fill"));
        s.settle();
        QVERIFY(s.projectRow(QStringLiteral("Attic")).isValid());
        QVERIFY(s.model()->hasChildren(s.projectRow(QStringLiteral("Work"))));
        QVERIFY(SidebarItemModel::row(s.projectRow(QStringLiteral("Old"))).isArchived);
        UITesting::savePicture(s.surface.get(), QStringLiteral("sidebar-archived"));

        // The switch is kept across launches.
        s.reopen();
        QVERIFY(s.projectRow(QStringLiteral("Attic")).isValid());
        QCOMPARE(s.button("sidebar.showArchived")->accessibleName(), QStringLiteral("Hide Archived Projects"));
    }

    void menusOpenFromThePointerAndTheKeyboard()
    {
        Sidebar s;
        Project shared = project(3, QStringLiteral("Shared"));
        // Permission 0 is read-only, unlike the 2 that the helper gives, so the entries that would
        // change the project must be disabled.
        shared.maxPermission = 0;
        s.fixture.session->applyProjectSnapshot({project(1, QStringLiteral("Home")), shared});
        s.open();
        // Leaves out separators and disabled entries, so a comparison shows exactly what the user
        // could choose.
        const auto enabledEntries = [](QMenu* menu) {
            QStringList out;
            for (QAction* action : menu->actions()) {
                if (!action->isSeparator() && action->isEnabled())
                    out.append(action->text());
            }
            return out;
        };

        const QModelIndex index = s.projectRow(QStringLiteral("Shared"));
        // The event goes to the viewport, so its position is in viewport coordinates, with the
        // matching global point beside it.
        QContextMenuEvent pointer(QContextMenuEvent::Mouse, s.list()->visualRect(index).center(),
                                  s.list()->viewport()->mapToGlobal(s.list()->visualRect(index).center()));
        QApplication::sendEvent(s.list()->viewport(), &pointer);
        // The menu is still open when sendEvent returns, so it can be found as the active popup.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(enabledEntries(menu), (QStringList{"Add to Favorites", "Project Info…"}));
        // The menu did not move the selection.
        QCOMPARE(s.fixture.session->selection(), SidebarSelection::all());
        // Closed so that the next active popup can only be the menu opened by the key.
        menu->close();

        // The menu key opens the menu of the current row.
        SessionTesting::of(s.fixture.session).setSelection(SidebarSelection::project(1));
        // The positions are left at zero; the row must come from the current index and not from
        // the point.
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), QPoint());
        QApplication::sendEvent(s.list()->viewport(), &key);
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction* archive = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Archive Project…"))
                archive = action;
        }
        QVERIFY(archive);
        QCOMPARE(archive->property("systemImage").toString(), QStringLiteral("archivebox"));
        // Triggering the entry only files a request with the id and title in the session.
        archive->trigger();
        QCOMPARE(s.fixture.session->pendingProjectArchive(), (PendingProjectArchive{1, QStringLiteral("Home")}));
        menu->close();

        // Tags have their own; smart lists have none.
        QVERIFY(s.view->makeContextMenu(s.find(QStringLiteral("Errands"), SidebarRow::Section::tags)));
        QVERIFY(!s.view->makeContextMenu(s.find(QStringLiteral("Today"), SidebarRow::Section::tasks)));
    }

    void theOfflineStripSitsBelowTheList()
    {
        Sidebar s;
        s.open();
        OfflineStatusBar* strip = s.view->findChild<OfflineStatusBar*>(QStringLiteral("sidebar.offlineStatus"));
        QVERIFY(strip);
        QVERIFY(!strip->isVisible());
        // Taken while the strip is hidden; the list must give up some of this height once the
        // strip appears.
        const int fullHeight = s.list()->height();
        SessionTesting::of(s.fixture.session).setIsOffline(true);
        SessionTesting::of(s.fixture.session).setPendingSyncTaskIDs({-1, -2, -3});
        QTRY_VERIFY(s.list()->height() < fullHeight);
        QCOMPARE(strip->text(), QStringLiteral("Offline — 3 tasks waiting to sync"));
        // QRect::bottom() is the last line inside the rectangle, so a strip directly below the
        // list passes.
        QVERIFY(strip->geometry().top() >= s.list()->geometry().bottom());
        UITesting::savePicture(s.surface.get(), QStringLiteral("sidebar-offline"));
    }

    void tasksAreLoadedOnceHoweverOftenItIsShown()
    {
        Sidebar s;
        s.backend->tasks = {task(10, 1)};
        // The view exists but is not shown yet; building it must not ask the backend for tasks.
        s.open(false);
        QCOMPARE(s.backend->callsOf(QStringLiteral("listTasks")).size(), 0);
        s.surface->show();
        QTRY_VERIFY(SessionTesting::d(*s.fixture.session).hasLoadedTasks());
        QCOMPARE(s.backend->callsOf(QStringLiteral("listTasks")).size(), 1);
        // Two more rounds of hiding and showing, now that the tasks are loaded.
        s.surface->hide();
        s.surface->show();
        s.surface->hide();
        s.surface->show();
        // Leaves time for an unwanted second request to reach the backend before the calls are
        // counted.
        QTest::qWait(20);
        QCOMPARE(s.backend->callsOf(QStringLiteral("listTasks")).size(), 1);
        // Task 10 belongs to project 1, so the single load is also what fills Home's badge.
        QCOMPARE(SidebarItemModel::row(s.projectRow(QStringLiteral("Home"))).count, 1);
    }

    void hidingTheSidebarStopsItsLoad()
    {
        Sidebar s;
        // Keeps the first request open, so that the sidebar can be hidden while the load is still
        // under way.
        s.backend->script(QStringLiteral("listTasks"), {FakeBehaviour::hold()});
        s.open();
        QTRY_COMPARE(s.backend->heldCount(), 1);
        // Taken from the recorded call; the copy still reports the cancellation that hiding causes
        // later.
        const CancellationToken token = s.backend->callsOf(QStringLiteral("listTasks")).first().token;
        QVERIFY(!token.isCancelled());
        s.surface->hide();
        // Cancelled as part of hiding, with no turn of the event loop in between. The held call
        // and the loading flag may take longer, so those are waited for.
        QVERIFY(token.isCancelled());
        QTRY_COMPARE(s.backend->heldCount(), 0);
        QTRY_VERIFY(!s.fixture.session->isLoadingTasks());
        // A stopped load is no failure to show, and the next showing loads again.
        QVERIFY(!s.fixture.session->errorMessage());
        s.surface->show();
        // Only one request was scripted to hang, so this one is answered and the load completes.
        QTRY_VERIFY(SessionTesting::d(*s.fixture.session).hasLoadedTasks());
    }

    void afterASignInItListsWhatTheServerHolds()
    {
        SignInFixture fixture;
        StatefulVikunja& vikunja = *fixture.vikunja;
        Project home = project(1, QStringLiteral("Home"));
        Project readOnly = project(2, QStringLiteral("Shared with me"));
        // Read-only, so that the menu at the end can be checked against a permission that came
        // from the server.
        readOnly.maxPermission = 0;
        Project attic = project(3, QStringLiteral("Attic"), 1);
        attic.isArchived = true;
        Project filter = project(-2, QStringLiteral("Due soon"));
        vikunja.projects = {home, readOnly, attic, filter};
        vikunja.labels = {VikunjaLabel{7, QStringLiteral("Errands"), QString()}};
        StatefulVikunja::TaskRow row;
        // One task in project 1 carrying label 7; it is what makes Home's badge 1 at the end.
        row.task = task(10, 1);
        row.task.index = 1;
        row.labelIDs = {7};
        vikunja.tasks = {row};

        AppSession& session = *fixture.session;
        // Starts signed out, so the signed-in phase checked below can only come from the sign-in
        // itself.
        SessionTesting::of(session).setPhase(SessionPhase::signedOut);
        SessionTesting::of(session).setServerAddress(fixture.address());
        SessionTesting::of(session).setUsername(QStringLiteral("ada"));
        QVERIFY(fixture.run(session.signIn(QStringLiteral("secret"), QString())));
        QCOMPARE(session.phase(), SessionPhase::signedIn);

        // The settings are declared before the surface and so are destroyed after it.
        ConstellationSettings constellation(fixture.defaults);
        AppearanceSettings appearance(fixture.defaults);
        AppContext context;
        context.session = &session;
        context.defaults = fixture.defaults;
        context.constellation = &constellation;
        auto* view = new SidebarView(context);
        AppScaledSurface surface(&appearance, view);
        surface.resize(300, 700);
        surface.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface));
        // Showing the sidebar starts the load; the badges mean something only once the tasks have
        // arrived.
        QTRY_VERIFY(SessionTesting::d(session).hasLoadedTasks());
        view->refreshNow();

        QStringList titles;
        for (const QModelIndex& index : view->model()->allIndexes())
            titles.append(SidebarItemModel::row(index).title);
        // On failure the message lists the titles that were found, joined by bars.
        QVERIFY2(titles.contains(QStringLiteral("Due soon")), qPrintable(titles.join(u'|')));
        QVERIFY(titles.contains(QStringLiteral("Shared with me")));
        QVERIFY(!titles.contains(QStringLiteral("Attic")));
        QVERIFY(titles.contains(QStringLiteral("Errands")));
        const QModelIndexList shared = view->model()->indexesFor(SidebarSelection::project(2));
        // The project is no favourite, so its destination has a single row and first() below is
        // the one under Projects.
        QCOMPARE(shared.size(), 1);
        // The menu is built but never opened here, and the unique_ptr deletes it at the end of the
        // case.
        std::unique_ptr<QMenu> menu(view->makeContextMenu(shared.first()));
        QStringList enabled;
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && action->isEnabled())
                enabled.append(action->text());
        }
        QCOMPARE(enabled, (QStringList{"Add to Favorites", "Project Info…"}));
        QCOMPARE(SidebarItemModel::row(view->model()->indexesFor(SidebarSelection::project(1)).first()).count, 1);
        UITesting::savePicture(&surface, QStringLiteral("sidebar-server"));
    }
};

// The class is declared in this source file, so the moc output is included after it.
QTEST_MAIN(TestSidebar)
#include "tst_sidebar.moc"
