// The router: a fresh screen for each presentation it has one for, none for the rest, and the settings sheet.
#include "../Settings/SettingsTesting.h"
#include "../UITesting.h"
#include "SessionFakes.h"
#include "SessionTesting.h"

#include "UI/Capture/QuickAddView.h"
#include "UI/Launcher/CommandLauncherView.h"
#include "UI/ProjectInfo/ProjectInfoView.h"
#include "UI/Settings/PresentedSettingsView.h"
#include "UI/Shell/HostedScreen.h"
#include "UI/Shell/PresentationRouter.h"
#include "UI/TaskEditor/TaskEditorModel.h"
#include "UI/TaskEditor/TaskEditorView.h"

#include <QPushButton>
#include <QtTest>

namespace {

// A minimal screen for the registration test. It keeps the text it was built with, so a test can
// see what the factory received.
class StandInScreen : public HostedScreen
{
public:
    explicit StandInScreen(QString shown)
        : shownTitle(std::move(shown))
    {}
    QString shownTitle;
};

// Every project gets the same title whatever its id, which is why the tests expect "Errands" for
// both project 3 and project 99.
Project project(qint64 id)
{
    Project p;
    p.id = id;
    p.title = QStringLiteral("Errands");
    return p;
}

} // namespace

// Each test builds its own router from a context over the fixture's session and the settings
// objects. Screens come back from makeScreen as raw pointers that the tests take into a unique_ptr
// at once, so a failed check that returns early still frees them.
class TestPresentationRouter : public QObject
{
    Q_OBJECT

private:
    // Declared before m_objects, which is built from this fixture's defaults, so that the fixture
    // is destroyed after it.
    std::unique_ptr<SessionFixture> m_fixture;
    std::unique_ptr<SettingsObjects> m_objects;

private slots:
    // Runs before every test function and before every data row, so no row sees the session or
    // settings state left by another.
    void init()
    {
        m_fixture = std::make_unique<SessionFixture>();
        m_objects = std::make_unique<SettingsObjects>(m_fixture->defaults);
        SessionTesting::of(m_fixture->session).setMode(WorkspaceMode::server);
        SessionTesting::of(m_fixture->session).setServerAddress(QStringLiteral("https://tasks.example.com"));
        SessionTesting::of(m_fixture->session).setUsername(QStringLiteral("ada"));
    }
    // Runs after a failed test too. The order is the reverse of init: the settings objects go
    // before the fixture whose defaults they were built from.
    void cleanup()
    {
        m_objects.reset();
        m_fixture.reset();
    }

    void everyCaseHasAScreen_data();
    void everyCaseHasAScreen();
    void settingsSheetIsFreshEachTime();
    void newTaskGivesAFreshNewTaskSheet();
    void launcherCasesGiveAFreshLauncher();
    void projectInfoShowsThePresentedProject();
    void editTaskOpensTheEditorOnThePresentedTask();
    void structureEditorsAndConnectSheet_data();
    void structureEditorsAndConnectSheet();
    void registeredScreenGetsTheRecordItHolds();
    void settingsSheetSectionsAndDone();
};

// The list is written by hand, so a new kind is covered only once it is added here. Rows are named
// after the enum's number, and that number is what a failure report shows.
void TestPresentationRouter::everyCaseHasAScreen_data()
{
    QTest::addColumn<int>("kind");
    using K = AppPresentation::Kind;
    for (K kind : {K::editTask, K::newProject, K::editProject, K::editLabel, K::projectInfo, K::newTask, K::quickGoTo,
                   K::commandPalette, K::settings, K::newLabel, K::connectServer})
        QTest::newRow(qPrintable(QString::number(int(kind)))) << int(kind);
}

// Only asks whether a screen exists for the kind; nothing is built, so no project, task or label
// record is needed.
void TestPresentationRouter::everyCaseHasAScreen()
{
    QFETCH(int, kind);
    const PresentationRouter router(m_objects->context(m_fixture->session.get()));
    QVERIFY(router.hasScreen(AppPresentation::Kind(kind)));
}

void TestPresentationRouter::newTaskGivesAFreshNewTaskSheet()
{
    const PresentationRouter router(m_objects->context(m_fixture->session.get()));
    QVERIFY(router.hasNewTaskSheet());
    const AppPresentation newTask = AppPresentation::plain(AppPresentation::Kind::newTask);
    std::unique_ptr<HostedScreen> first(router.makeScreen(newTask));
    std::unique_ptr<HostedScreen> second(router.makeScreen(newTask));
    QVERIFY(qobject_cast<QuickAddView*>(first.get()));
    // Both screens are alive at this point, so different addresses prove that they are two objects
    // and not one handed out twice.
    QVERIFY(first != second);
    QCOMPARE(first->windowTitle(), QStringLiteral("New Task"));
}

void TestPresentationRouter::editTaskOpensTheEditorOnThePresentedTask()
{
    const PresentationRouter router(m_objects->context(m_fixture->session.get()));
    QVERIFY(router.hasScreen(AppPresentation::Kind::editTask));
    // The task exists only inside the presentation and is never put into the session, so the title
    // read back from the editor's model has to come from the presented value.
    VikunjaTask task;
    task.id = 7;
    task.title = QStringLiteral("Renew passport");
    std::unique_ptr<HostedScreen> screen(router.makeScreen(AppPresentation::editTask(task)));
    auto* editor = qobject_cast<TaskEditorView*>(screen.get());
    QVERIFY(editor);
    QCOMPARE(editor->windowTitle(), QStringLiteral("Edit Task"));
    QCOMPARE(editor->model()->task().title, QStringLiteral("Renew passport"));
}

void TestPresentationRouter::launcherCasesGiveAFreshLauncher()
{
    const PresentationRouter router(m_objects->context(m_fixture->session.get()));
    using K = AppPresentation::Kind;
    // Pairs each presentation kind with the launcher mode it must open in. The launcher must also
    // start with an empty query.
    for (const auto& [kind, mode] : {std::pair(K::quickGoTo, CommandLauncherMode::quickGoTo),
                                     std::pair(K::commandPalette, CommandLauncherMode::commandPalette)}) {
        std::unique_ptr<HostedScreen> screen(router.makeScreen(AppPresentation::plain(kind)));
        auto* launcher = qobject_cast<CommandLauncherView*>(screen.get());
        QVERIFY(launcher);
        QCOMPARE(launcher->mode(), mode);
        QCOMPARE(launcher->query(), QString());
        // Compared with the view's own title function, so a change of wording there needs no
        // change here.
        QCOMPARE(launcher->windowTitle(), CommandLauncherView::title(mode));
    }
}

// The window title must be the presented project's own title, not a fixed caption as for the other
// sheets.
void TestPresentationRouter::projectInfoShowsThePresentedProject()
{
    const PresentationRouter router(m_objects->context(m_fixture->session.get()));
    QVERIFY(router.hasScreen(AppPresentation::Kind::projectInfo));
    std::unique_ptr<HostedScreen> screen(router.makeScreen(AppPresentation::projectInfo(project(3))));
    QVERIFY(qobject_cast<ProjectInfoView*>(screen.get()));
    QCOMPARE(screen->windowTitle(), QStringLiteral("Errands"));
}

// The which column is an index into the presentations array in the test body, so rows and array
// entries must be kept in step. For example, row "edit tag" carries 4 and picks the editLabel
// entry.
void TestPresentationRouter::structureEditorsAndConnectSheet_data()
{
    QTest::addColumn<int>("which");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("title");
    QTest::newRow("new project") << 0 << "ProjectEditorView"
                                 << "New Project";
    // Differs from the row above only in passing project 3 where the other passes nullopt; the
    // view and the title stay the same.
    QTest::newRow("new sub-project") << 1 << "ProjectEditorView"
                                     << "New Project";
    QTest::newRow("edit project") << 2 << "ProjectEditorView"
                                  << "Edit Project";
    QTest::newRow("new tag") << 3 << "LabelEditorView"
                             << "New Tag";
    QTest::newRow("edit tag") << 4 << "LabelEditorView"
                              << "Edit Tag";
    QTest::newRow("connect a server") << 5 << "ConnectServerView"
                                      << "Connect a Server";
}

void TestPresentationRouter::structureEditorsAndConnectSheet()
{
    QFETCH(int, which);
    QFETCH(QString, type);
    QFETCH(QString, title);
    const PresentationRouter router(m_objects->context(m_fixture->session.get()));
    // All six values are built for each row and one is used. The order must match the numbers in
    // the data function.
    const AppPresentation presentations[] = {
        AppPresentation::newProject(std::nullopt),
        AppPresentation::newProject(3),
        AppPresentation::editProject(project(3)),
        AppPresentation::plain(AppPresentation::Kind::newLabel),
        AppPresentation::editLabel(VikunjaLabel{7, QStringLiteral("Home"), QString()}),
        AppPresentation::plain(AppPresentation::Kind::connectServer)};
    std::unique_ptr<HostedScreen> screen(router.makeScreen(presentations[which]));
    // QVERIFY returns from the test on failure, which keeps a null screen from being dereferenced
    // below.
    QVERIFY(screen);
    // Checks the type by its meta-object name, so the views' headers are not needed here. The name
    // is the one moc records for the class, so renaming a view means changing the data rows too.
    QCOMPARE(QString::fromLatin1(screen->metaObject()->className()), type);
    QCOMPARE(screen->windowTitle(), title);
}

// As with the new task sheet, both screens are held at once so that their addresses can be
// compared.
void TestPresentationRouter::settingsSheetIsFreshEachTime()
{
    const PresentationRouter router(m_objects->context(m_fixture->session.get()));
    const AppPresentation settings = AppPresentation::plain(AppPresentation::Kind::settings);
    QVERIFY(router.hasScreen(AppPresentation::Kind::settings));
    std::unique_ptr<HostedScreen> first(router.makeScreen(settings));
    std::unique_ptr<HostedScreen> second(router.makeScreen(settings));
    QVERIFY(qobject_cast<PresentedSettingsView*>(first.get()));
    QVERIFY(qobject_cast<PresentedSettingsView*>(second.get()));
    QVERIFY(first != second);
    QCOMPARE(first->windowTitle(), QStringLiteral("Settings"));
}

void TestPresentationRouter::registeredScreenGetsTheRecordItHolds()
{
    // Not const, unlike the routers in the other tests, because registerScreen changes it.
    PresentationRouter router(m_objects->context(m_fixture->session.get()));
    // Project info already has a built-in screen, so this also shows that a registered factory
    // takes its place: the cast further down relies on getting a StandInScreen.
    router.registerScreen(AppPresentation::Kind::projectInfo,
                          [](const AppContext&, const AppPresentation& presentation) -> HostedScreen* {
                              return new StandInScreen(presentation.project()->title);
                          });
    router.registerScreen(AppPresentation::Kind::newTask, [](const AppContext&, const AppPresentation&) {
        return new StandInScreen(QStringLiteral("New Task"));
    });
    QVERIFY(router.hasNewTaskSheet());
    // No session look-up: the record in the value is what the screen gets, even one the session does not hold.
    std::unique_ptr<HostedScreen> info(router.makeScreen(AppPresentation::projectInfo(project(99))));
    QVERIFY(info);
    // A static_cast, because StandInScreen has no Q_OBJECT macro and qobject_cast needs one.
    QCOMPARE(static_cast<StandInScreen*>(info.get())->shownTitle, QStringLiteral("Errands"));
    std::unique_ptr<HostedScreen> a(router.makeScreen(AppPresentation::plain(AppPresentation::Kind::newTask)));
    std::unique_ptr<HostedScreen> b(router.makeScreen(AppPresentation::plain(AppPresentation::Kind::newTask)));
    QVERIFY(a && b && a != b);
}

// Follows one settings sheet through its sections, its scaling with the interface zoom and its
// Done button.
void TestPresentationRouter::settingsSheetSectionsAndDone()
{
    AppSession& session = *m_fixture->session;
    FakeUpdater* updater = nullptr;
    std::unique_ptr<SoftwareUpdates> updates = updatesWithController(&updater);
    // The context offers the chord; the sheet still leaves it to the settings window.
    const PresentationRouter router(m_objects->context(&session));
    // The presentation is set on the session, and the screen is made from the session's own value,
    // so that the last check can see Done clear it.
    SessionTesting::of(session).setPresentation(AppPresentation::plain(AppPresentation::Kind::settings));
    std::unique_ptr<HostedScreen> screen(router.makeScreen(*session.presentation()));
    auto* sheet = qobject_cast<PresentedSettingsView*>(screen.get());
    QVERIFY(sheet);
    // Compares the whole list, so order counts as well as names. The last section is expected to
    // have no header text.
    QCOMPARE(sheet->form()->sectionHeaders(),
             (QStringList{"Connection", "Reminders", "Appearance", "Constellation", "Quick Add Magic", QString()}));
    QVERIFY(sheet->minimumSize().width() >= 480);
    QVERIFY(sheet->minimumSize().height() >= 560);
    const QSize atOne = sheet->minimumSize();
    // The sheet that is already open must follow the zoom without being rebuilt. Width is held to
    // the scaled figure, 480 × 1.5 = 720, while height only has to grow.
    m_objects->appearance.setInterfaceZoom(1.5);
    QVERIFY(sheet->minimumSize().width() >= 720);
    QVERIFY(sheet->minimumSize().height() > atOne.height());
    // Back to normal size before the sheet is resized to its minimum and its picture saved.
    m_objects->appearance.setInterfaceZoom(1.0);

    sheet->resize(sheet->minimumSize());
    UITesting::savePicture(sheet, QStringLiteral("settings-sheet"));
    QCOMPARE(sheet->doneButton()->text(), QStringLiteral("Done"));
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    // Done must end the presentation in the session; the widget itself still belongs to the
    // unique_ptr above.
    QVERIFY(!session.presentation().has_value());
}

QTEST_MAIN(TestPresentationRouter)
#include "tst_presentationrouter.moc"
