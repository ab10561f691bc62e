// The star chart in runs of the real program. Over a local workspace, driven by the keyboard alone: Tab reaches the
// chart, the arrows move the focus, Return enters a star's system, Space selects a body, Return opens its task
// (the selected task changes) and Escape steps back one layer at a time. Signed in to the loopback server, driven by
// the pointer: the sidebar, a double click on a star, the orbit grouping, a move and a completion the server
// receives, Escape and the Map/List switch.
#include "../UI/SidebarTesting.h"
#include "FakeReduceMotionSource.h"
#include "LocalProgramRun.h"
#include "SessionTesting.h"
#include "StatefulVikunja.h"
#include "TaskOutcome.h"
#include "VikunjaTestServer.h"

#include "UI/Constellation/ConstellationTaskPanel.h"

#include "UI/Constellation/ConstellationPanelCard.h"
#include "UI/Constellation/ConstellationProjectPanel.h"
#include "UI/Constellation/ConstellationStage.h"
#include "UI/Constellation/ConstellationView.h"
#include "UI/Shell/MainView.h"
#include "UI/Shell/RootView.h"

#include <QToolButton>

#include <ctime>

namespace {

ConstellationView* chartOf(LocalProgramRun& run)
{
    MainView* main = run.window().rootView()->mainView();
    return main ? qobject_cast<ConstellationView*>(main->contentView()) : nullptr;
}

void press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(widget, Qt::Key(key), modifiers);
}

// Still, so that nothing depends on the clock's frames.
void holdStill(KovraApplication::Parts& parts)
{
    auto motion = std::make_shared<FakeReduceMotionSource>();
    motion->setReducesMotion(true);
    parts.reduceMotion = motion;
}

// The entry titled `text` of `menu`, or null.
QAction* menuEntry(QMenu* menu, const QString& text)
{
    if (!menu)
        return nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The loopback server's garden: a project with a list view and two kanban views ("Status", whose "Done" bucket
// completes, then "Season"), two open tasks in a bucket of each, and a second project.
void plantGarden(StatefulVikunja& vikunja)
{
    Project garden;
    garden.id = 1;
    garden.title = QStringLiteral("Garden");
    garden.maxPermission = 2;
    Project errands = garden;
    errands.id = 2;
    errands.title = QStringLiteral("Errands");
    vikunja.projects = {garden, errands};

    const auto view = [](qint64 id, const QString& title, ProjectViewKind kind, double position, qint64 done) {
        ProjectView v;
        v.id = id;
        v.projectID = 1;
        v.title = title;
        v.viewKind = kind;
        v.position = position;
        v.doneBucketID = done;
        if (kind == ProjectViewKind::kanban)
            v.bucketConfigurationMode = BucketConfigurationMode::manual;
        return v;
    };
    vikunja.views = {view(11, QStringLiteral("List"), ProjectViewKind::list, 100, 0),
                     view(12, QStringLiteral("Status"), ProjectViewKind::kanban, 200, 23),
                     view(13, QStringLiteral("Season"), ProjectViewKind::kanban, 300, 0)};
    const auto bucket = [](qint64 id, qint64 viewID, const QString& title, double position) {
        Bucket b;
        b.id = id;
        b.projectViewID = viewID;
        b.title = title;
        b.position = position;
        return b;
    };
    vikunja.buckets = {bucket(21, 12, QStringLiteral("To Do"), 1),   bucket(22, 12, QStringLiteral("Doing"), 2),
                       bucket(23, 12, QStringLiteral("Done"), 3),    bucket(31, 13, QStringLiteral("Spring"), 1),
                       bucket(32, 13, QStringLiteral("Summer"), 2)};
    for (const auto& [id, title] : {std::pair<qint64, QString>(40, QStringLiteral("Sow beans")),
                                    std::pair<qint64, QString>(41, QStringLiteral("Mow the lawn"))}) {
        StatefulVikunja::TaskRow row;
        row.task.id = id;
        row.task.title = title;
        row.task.projectID = 1;
        row.task.index = id;
        vikunja.tasks.append(row);
    }
    vikunja.taskBuckets.insert(40, {21, 31});
    vikunja.taskBuckets.insert(41, {21, 32});
}

} // namespace

class ConstellationEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void aKeyboardOnlyPassOverALocalWorkspace()
    {
        QTemporaryDir folder;
        LocalProgramRun run(folder, holdStill);
        QVERIFY(run.open());
        AppSession& session = run.session();
        const qint64 projectID = *session.writableProjectIDs().cbegin();
        QList<qint64> taskIDs;
        for (const QString& title : {QStringLiteral("Water plants"), QStringLiteral("Pay rent")}) {
            const auto created = runToEnd(session.createTaskAndReturn(title, QString(), std::nullopt, projectID, true));
            QVERIFY(created.value && *created.value);
            taskIDs.append((*created.value)->id);
        }

        session.select(SidebarSelection::constellation());
        QTRY_VERIFY(chartOf(run));
        ConstellationView* view = chartOf(run);
        ConstellationScreenState& chart = view->state();
        QTRY_VERIFY(!chart.galaxy().stars.isEmpty());
        QVERIFY(chart.galaxy().starsByID().contains(projectID));

        // Tab from the header reaches the chart.
        run.window().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&run.window()));
        view->backButton()->parentWidget()->setFocus();
        view->mapButton()->setFocus();
        for (int i = 0; i < 40 && !view->stage()->hasFocus(); ++i)
            press(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(view->stage()->hasFocus());
        QVERIFY(chart.isSceneFocused());

        // An arrow focuses a star; for the one project of the workspace Space selects it and the card shows the
        // store's own figures.
        press(view->stage(), Qt::Key_Right);
        QTRY_VERIFY(chart.focusedID().has_value());
        chart.setFocusedID(projectID);
        press(view->stage(), Qt::Key_Space);
        QCOMPARE(chart.selection(), ConstellationSelection::project(projectID));
        QTRY_VERIFY(qobject_cast<ConstellationProjectPanel*>(view->card()->content()));
        auto* panel = qobject_cast<ConstellationProjectPanel*>(view->card()->content());
        QTRY_COMPARE(panel->phase(), ConstellationProjectPanel::LoadPhase::ready);
        QVERIFY(panel->summary()->countsDoneWork);
        QCOMPARE(panel->summary()->total, 2);

        // Return enters the focused star's system.
        press(view->stage(), Qt::Key_Return);
        QCOMPARE(chart.level(), ConstellationLevel::system(projectID));
        QTRY_VERIFY(chart.scene().has_value() && !chart.loadingRequest());
        QTRY_COMPARE(view->title(), session.projectsByID().value(projectID).title);
        // A local workspace has no kanban views: every task lies in the unsorted band, and there is no menu.
        QVERIFY(view->orbitMenuButton()->isHidden());
        QCOMPARE(chart.scene()->bodies.size(), 2);
        for (const OrbitBand& band : chart.scene()->model.bands)
            QVERIFY(band.isUnsorted());
        QVERIFY(!view->showsCard());

        // The arrows focus a body, Space selects it, Return opens its task.
        press(view->stage(), Qt::Key_Down);
        QTRY_VERIFY(chart.focusedID().has_value());
        const qint64 focused = *chart.focusedID();
        QVERIFY(taskIDs.contains(focused));
        press(view->stage(), Qt::Key_Space);
        QCOMPARE(chart.selection(), ConstellationSelection::task(focused));
        press(view->stage(), Qt::Key_Return);
        QTRY_COMPARE(session.selectedTaskID(), focused);

        // Escape: the selection, then the system, then nothing is left.
        press(view->stage(), Qt::Key_Escape);
        QCOMPARE(chart.selection(), std::nullopt);
        QCOMPARE(chart.level(), ConstellationLevel::system(projectID));
        press(view->stage(), Qt::Key_Escape);
        QCOMPARE(chart.level(), ConstellationLevel::galaxy());
        press(view->stage(), Qt::Key_Escape);
        QCOMPARE(chart.level(), ConstellationLevel::galaxy());
        QTRY_COMPARE(view->title(), QStringLiteral("Constellation"));

        // Ctrl+0 is the menu's interface zoom, not the chart's fit.
        const bool follows = chart.followsViewport();
        chart.setFollowsViewport(false);
        press(view->stage(), Qt::Key_0, Qt::ControlModifier);
        QVERIFY(!chart.followsViewport());
        chart.setFollowsViewport(follows);

        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    }

    void aPointerPassSignedInToTheServer()
    {
        VikunjaTestServer server;
        StatefulVikunja vikunja(server, 2);
        plantGarden(vikunja);
        QTemporaryDir folder;
        LocalProgramRun run(folder, [&server](KovraApplication::Parts& parts) {
            holdStill(parts);
            // Signed in before: the address, the account and its token are saved.
            parts.defaults->remove(QStringLiteral("workspaceMode"));
            parts.defaults->setValue(QStringLiteral("serverAddress"), server.baseUrl().toString());
            parts.defaults->setValue(QStringLiteral("username"), QStringLiteral("ada"));
            auto keychain = std::make_shared<InMemoryKeychain>();
            keychain->put(KeychainTokenStore::service, KeychainTokenStore::account(server.baseUrl()), "tk_saved");
            parts.tokenStore = std::make_shared<KeychainTokenStore>(keychain);
        });
        QVERIFY(run.open());
        AppSession& session = run.session();
        QCOMPARE(session.mode(), WorkspaceMode::server);
        QTRY_COMPARE(session.tasks().size(), 2);

        // Constellation in the sidebar shows the galaxy of both projects.
        auto* sidebar = run.window().findChild<SidebarView*>();
        QVERIFY(UITesting::sidebarShows(sidebar, SidebarSelection::constellation()));
        const QModelIndex row = sidebar->model()->indexesFor(SidebarSelection::constellation()).first();
        sidebar->list()->scrollTo(row);
        QTest::mouseClick(sidebar->list()->viewport(), Qt::LeftButton, {}, sidebar->list()->visualRect(row).center());
        QTRY_VERIFY(chartOf(run));
        ConstellationView* view = chartOf(run);
        ConstellationScreenState& chart = view->state();
        QTRY_COMPARE(chart.galaxy().stars.size(), 2);
        QCOMPARE(view->title(), QStringLiteral("Constellation"));

        // A double click on the garden's star opens its system, grouped by the first kanban view.
        view->renderNow();
        const GalaxyStar star = chart.galaxy().starsByID().value(1);
        const QPoint onStar = view->stage()->viewport().viewPoint(star.position).toPoint();
        QVERIFY(view->stage()->rect().contains(onStar));
        QTest::mouseDClick(view->stage(), Qt::LeftButton, {}, onStar);
        QCOMPARE(chart.level(), ConstellationLevel::system(1));
        QTRY_VERIFY(chart.scene().has_value() && !chart.loadingRequest());
        QTRY_COMPARE(view->title(), QStringLiteral("Garden"));
        QCOMPARE(chart.scene()->viewID, 12);
        QCOMPARE(chart.scene()->bodies.size(), 2);
        QCOMPARE(chart.scene()->currentBucketID(40), 21);

        // "Group Orbits By" lists both kanban views and switches to the second.
        view->renderNow();
        QVERIFY(!view->orbitMenuButton()->isHidden());
        QAction* status = menuEntry(view->orbitMenu(), QStringLiteral("Status"));
        QAction* season = menuEntry(view->orbitMenu(), QStringLiteral("Season"));
        QVERIFY(status && season && !menuEntry(view->orbitMenu(), QStringLiteral("List")));
        QVERIFY(status->isChecked() && !season->isChecked());
        season->trigger();
        QTRY_VERIFY(chart.scene().has_value() && chart.scene()->viewID == 13 && !chart.loadingRequest());
        QCOMPARE(chart.scene()->currentBucketID(41), 32);
        view->renderNow();
        QVERIFY(menuEntry(view->orbitMenu(), QStringLiteral("Season"))->isChecked());
        menuEntry(view->orbitMenu(), QStringLiteral("Status"))->trigger();
        QTRY_VERIFY(chart.scene().has_value() && chart.scene()->viewID == 12 && !chart.loadingRequest());

        // The card of a body moves its task to another orbit: the server receives the move.
        chart.setSelection(ConstellationSelection::task(40));
        view->renderNow();
        QTRY_VERIFY(qobject_cast<ConstellationTaskPanel*>(view->card()->content()));
        auto* orbit = view->card()->findChild<QToolButton*>(QStringLiteral("constellation.panel.orbit"));
        QVERIFY(orbit);
        QAction* doing = menuEntry(orbit->menu(), QStringLiteral("Doing"));
        QVERIFY(doing);
        doing->trigger();
        QCOMPARE(chart.scene()->currentBucketID(40), 22);
        QTRY_VERIFY(vikunja.writes().contains(QStringLiteral("PUT projects/1/views/12/buckets/22/tasks")));
        QTRY_VERIFY(session.mutatingTaskIDs().isEmpty());
        QCOMPARE(vikunja.taskBuckets.value(40), (QList<qint64>{31, 22}));
        QCOMPARE(chart.scene()->currentBucketID(40), 22);

        // Completed from the rebuilt card: the server receives the update.
        view->renderNow();
        auto* toggle = view->card()->findChild<QToolButton*>(QStringLiteral("constellation.panel.toggleDone"));
        QVERIFY(toggle);
        QCOMPARE(toggle->text(), QStringLiteral("Complete"));
        toggle->click();
        QTRY_VERIFY(vikunja.writes().contains(QStringLiteral("PATCH tasks/40")));
        QTRY_VERIFY(vikunja.task(40)->task.done);
        QTRY_VERIFY(session.mutatingTaskIDs().isEmpty());
        const std::optional<qsizetype> held = session.indexOfTask(40);
        QVERIFY(!held || session.tasks().at(*held).done);

        // Escape: the selection, then back to the galaxy.
        press(view->stage(), Qt::Key_Escape);
        QCOMPARE(chart.selection(), std::nullopt);
        press(view->stage(), Qt::Key_Escape);
        QCOMPARE(chart.level(), ConstellationLevel::galaxy());
        QTRY_COMPARE(view->title(), QStringLiteral("Constellation"));

        // The Map/List switch shows the same galaxy as a list and back.
        view->listButton()->click();
        QVERIFY(chart.showsList());
        view->renderNow();
        QVERIFY(view->listAlternative()->isVisible());
        QVERIFY(!view->stage()->isVisible());
        view->mapButton()->click();
        QVERIFY(!chart.showsList());
        view->renderNow();
        QVERIFY(view->stage()->isVisible());
        QCOMPARE(chart.level(), ConstellationLevel::galaxy());

        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    }
};

QTEST_MAIN(ConstellationEndToEndTest)
#include "tst_constellationendtoend.moc"
