// The launcher in a run of the real program over a local workspace: the Command Palette completes the selected
// task and the workspace file holds it; Quick Go To shows a project found by typing part of its name.
#include "LocalProgramRun.h"
#include "SessionTesting.h"
#include "TaskOutcome.h"

#include "UI/Launcher/CommandLauncherView.h"
#include "UI/Shell/MainView.h"
#include "UI/Shell/PresentationSheet.h"
#include "UI/Shell/RootView.h"

#include <QLineEdit>

#include <ctime>

namespace {

// Activates the window, sends the shortcut to it, then polls until the main view's sheet shows a
// launcher whose search field has the focus. Returns null if the window never becomes active or
// the launcher doesn't appear in time, so callers check the pointer before typing into it.
CommandLauncherView* openLauncher(LocalProgramRun& run, Qt::KeyboardModifiers modifiers, Qt::Key key)
{
    run.window().activateWindow();
    if (!QTest::qWaitForWindowActive(&run.window()))
        return nullptr;
    QTest::keyClick(&run.window(), key, modifiers);
    CommandLauncherView* view = nullptr;
    const auto shown = [&] {
        // Looked up afresh on each poll: the main view may not exist yet, and the sheet's screen
        // can be of another type, in which case the cast gives null.
        MainView* main = run.window().rootView()->mainView();
        view = main ? qobject_cast<CommandLauncherView*>(main->sheet()->screen()) : nullptr;
        return view && view->searchField()->hasFocus();
    };
    return QTest::qWaitFor(shown) ? view : nullptr;
}

} // namespace

class LauncherEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The C library reads TZ again only when told to, hence the tzset() that follows.
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void thePaletteCompletesTheSelectedTask()
    {
        QTemporaryDir folder;
        LocalProgramRun run(folder);
        QVERIFY(run.open());
        AppSession& session = run.session();
        const qint64 projectID = *session.writableProjectIDs().cbegin();
        const auto created = runToEnd(
            session.createTaskAndReturn(QStringLiteral("Water plants"), QString(), std::nullopt, projectID, true));
        // Two layers: the outer value says that the call finished with a result, the inner one
        // that the result holds a task. Both are needed before the ID is read.
        QVERIFY(created.value && *created.value);
        const qint64 id = (*created.value)->id;
        // The palette command acts on the selected task, so the selection has to be in place
        // before the launcher opens.
        SessionTesting::of(session).setSelectedTaskID(id);

        CommandLauncherView* view = openLauncher(run, Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_P);
        QVERIFY(view);
        QTest::keyClicks(view->searchField(), QStringLiteral("complete"));
        QTest::keyClick(view->searchField(), Qt::Key_Return);
        QTRY_VERIFY(!session.presentation());
        // The sheet can close before the change is stored, so the workspace is polled rather than
        // read once.
        QTRY_VERIFY(storedTask(run.workspace, id).value(QStringLiteral("done")).toBool());
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    }

    void quickGoToShowsAProjectFoundByTyping()
    {
        QTemporaryDir folder;
        LocalProgramRun run(folder);
        QVERIFY(run.open());
        AppSession& session = run.session();
        ProjectDraft draft;
        draft.title = QStringLiteral("Errands");
        const auto errands = runToEnd(session.createProject(draft));
        QVERIFY(errands.value && *errands.value);

        CommandLauncherView* view = openLauncher(run, Qt::ControlModifier, Qt::Key_K);
        QVERIFY(view);
        // "rrand" lies inside "Errands" and does not begin it, so a search by prefix alone would
        // fail here.
        QTest::keyClicks(view->searchField(), QStringLiteral("rrand"));
        QTest::keyClick(view->searchField(), Qt::Key_Return);
        QTRY_COMPARE(session.selection(),
                     std::optional<SidebarSelection>(SidebarSelection::project((*errands.value)->id)));
        QTRY_VERIFY(!session.presentation());
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    }
};

QTEST_MAIN(LauncherEndToEndTest)
#include "tst_launcherendtoend.moc"
