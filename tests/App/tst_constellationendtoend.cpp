// The star chart in a run of the real program over a local workspace, driven by the keyboard alone: Tab reaches the
// chart, the arrows move the focus, Return enters a star's system, Space selects a body, Return opens its task
// (the selected task changes) and Escape steps back one layer at a time.
#include "FakeReduceMotionSource.h"
#include "LocalProgramRun.h"
#include "SessionTesting.h"
#include "TaskOutcome.h"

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
        LocalProgramRun run(folder, [](KovraApplication::Parts& parts) {
            // Still, so that nothing depends on the clock's frames.
            auto motion = std::make_shared<FakeReduceMotionSource>();
            motion->setReducesMotion(true);
            parts.reduceMotion = motion;
        });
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
};

QTEST_MAIN(ConstellationEndToEndTest)
#include "tst_constellationendtoend.moc"
