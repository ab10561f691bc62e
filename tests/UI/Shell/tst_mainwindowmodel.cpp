/*
 * Checks how the main window's model turns session state into toolbar, content and detail changes.
 * Each test builds a Rig over a fixture session, sets state through SessionTesting, then reads
 * signal counts from a QSignalSpy and the resulting values from the model. Toolbar changes are
 * expected only after the event loop has run, while content and detail changes are expected inside
 * the setter call itself.
 */
#include "SessionTesting.h"
#include "UI/Shell/MainWindowModel.h"

#include "Session/AppSession.h"
#include "Session/ConstellationSettings.h"
#include "SessionFakes.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Runs the event loop three times, so that work queued by already queued work also gets its chance
// before a test looks at the results.
void turn()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

Project project(qint64 id, const QString& description)
{
    Project made;
    made.id = id;
    made.title = QStringLiteral("Project %1").arg(id);
    made.description = description;
    return made;
}

// Member order matters: session and constellation are initialised from fixture, and the model is
// built last, in the constructor body, once context has its pointers. Destruction runs the other
// way, so the model goes before everything it was given.
struct Rig
{
    SessionFixture fixture;
    AppSession& session = *fixture.session;
    ConstellationSettings constellation{fixture.defaults};
    AppContext context;
    std::unique_ptr<MainWindowModel> presentation;

    explicit Rig(bool hasSheet = true, bool hasChart = true)
    {
        context.session = &session;
        context.defaults = fixture.defaults;
        context.constellation = &constellation;
        presentation = std::make_unique<MainWindowModel>(context, hasSheet, hasChart);
    }
};

} // namespace

class MainWindowModelTest : public QObject
{
    Q_OBJECT

private slots:
    void theToolbarChangesOncePerTurn()
    {
        Rig rig;
        QSignalSpy toolbar(rig.presentation.get(), &MainWindowModel::toolbarChanged);
        QVERIFY(!rig.presentation->canCreateTask());
        // Project 5 appears twice with different descriptions: blank here, "Notes" in the map
        // below. Since a blank description offers no information, the info project expected later
        // fits only the map's copy.
        SessionTesting::of(rig.session)
            .setWritableProjectPaths({ProjectPath{project(5, QString()), QStringLiteral("Home")}});
        SessionTesting::of(rig.session)
            .setProjectsByID({{5, project(5, QStringLiteral("Notes"))}, {6, project(6, QStringLiteral(" \n"))}});
        SessionTesting::of(rig.session).setSelection(SidebarSelection::project(5));
        // Three session changes have been made, yet nothing may be emitted until the event loop
        // runs; afterwards they count as one signal.
        QCOMPARE(toolbar.size(), 0);
        turn();
        QCOMPARE(toolbar.size(), 1);
        QVERIFY(rig.presentation->canCreateTask());
        QCOMPARE(rig.presentation->infoProject()->id, 5);
        QVERIFY(rig.presentation->canRefresh());

        // A sheet on screen presents nothing more; a blank description offers no information.
        SessionTesting::of(rig.session).setPresentation(AppPresentation::plain(AppPresentation::Kind::newTask));
        SessionTesting::of(rig.session).setSelection(SidebarSelection::project(6));
        turn();
        // The spy keeps counting from its creation, so 2 means one more signal for this second
        // pair of changes.
        QCOMPARE(toolbar.size(), 2);
        QVERIFY(!rig.presentation->canCreateTask());
        QVERIFY(!rig.presentation->infoProject());
        QVERIFY(!Rig(false).presentation->canCreateTask());
    }

    // Qt Test calls this first, then runs the test once per row. The destination column is an
    // index into the array in the test body, and both must stay in the same order.
    void theContentFollowsTheDestinationAtOnce_data()
    {
        QTest::addColumn<int>("destination");
        QTest::addColumn<bool>("hasChart");
        QTest::addColumn<int>("kind");
        using K = MainWindowModel::ContentKind;
        QTest::newRow("all") << 0 << true << int(K::taskList);
        QTest::newRow("project") << 1 << true << int(K::taskList);
        QTest::newRow("completed") << 2 << true << int(K::completed);
        QTest::newRow("saved filter") << 3 << true << int(K::savedFilter);
        QTest::newRow("star chart") << 4 << true << int(K::constellation);
        // The same destination as the row above, but with no chart view to show it, so the task
        // list is expected instead.
        QTest::newRow("star chart, no view") << 4 << false << int(K::taskList);
    }

    void theContentFollowsTheDestinationAtOnce()
    {
        QFETCH(int, destination);
        QFETCH(bool, hasChart);
        QFETCH(int, kind);
        const SidebarSelection destinations[] = {SidebarSelection::all(), SidebarSelection::project(3),
                                                 SidebarSelection::completed(), SidebarSelection::savedFilter(-2),
                                                 SidebarSelection::constellation()};
        Rig rig(true, hasChart);
        rig.constellation.setEnabled(true);
        // Today is not among the destinations, so every row makes a real change of selection and
        // must emit.
        SessionTesting::of(rig.session).setSelection(SidebarSelection::today());
        QSignalSpy content(rig.presentation.get(), &MainWindowModel::contentChanged);
        SessionTesting::of(rig.session).setSelection(destinations[destination]);
        // There is no turn() before this check: the signal has to arrive during setSelection.
        QCOMPARE(content.size(), 1);
        QCOMPARE(int(rig.presentation->contentKind()), kind);
    }

    void theChartSwitchedOffWhileShownGoesBackToAllTasks()
    {
        Rig rig;
        rig.constellation.setEnabled(true);
        SessionTesting::of(rig.session).setSelection(SidebarSelection::constellation());
        QSignalSpy content(rig.presentation.get(), &MainWindowModel::contentChanged);
        rig.constellation.setEnabled(false);
        QCOMPARE(rig.session.selection(), SidebarSelection::all());
        // A lower bound, because the setting and the selection both change in this one step.
        QVERIFY(content.size() >= 1);
        QCOMPARE(rig.presentation->contentKind(), MainWindowModel::ContentKind::taskList);

        // Created after the chart is gone, so it counts only the task selection below.
        QSignalSpy detail(rig.presentation.get(), &MainWindowModel::detailChanged);
        SessionTesting::of(rig.session).setSelectedTaskID(4);
        QCOMPARE(detail.size(), 1);
        QCOMPARE(rig.presentation->selectedTaskID(), 4);
    }
};

// The moc include must follow, because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_MAIN(MainWindowModelTest)
#include "tst_mainwindowmodel.moc"
