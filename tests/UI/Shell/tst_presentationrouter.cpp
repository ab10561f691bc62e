// The router: a fresh screen for each presentation it has one for, none for the rest, and the settings sheet.
#include "../Session/SessionFakes.h"
#include "../Settings/SettingsTesting.h"
#include "../UITesting.h"

#include "UI/Capture/QuickAddView.h"
#include "UI/Launcher/CommandLauncherView.h"
#include "UI/ProjectInfo/ProjectInfoView.h"
#include "UI/Settings/PresentedSettingsView.h"
#include "UI/Shell/HostedScreen.h"
#include "UI/Shell/PresentationRouter.h"

#include <QPushButton>
#include <QtTest>

namespace {

class StandInScreen : public HostedScreen
{
public:
    explicit StandInScreen(QString shown)
        : shownTitle(std::move(shown))
    {}
    QString shownTitle;
};

Project project(qint64 id)
{
    Project p;
    p.id = id;
    p.title = QStringLiteral("Errands");
    return p;
}

} // namespace

class TestPresentationRouter : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SessionFixture> m_fixture;
    std::unique_ptr<SettingsObjects> m_objects;

private slots:
    void init()
    {
        m_fixture = std::make_unique<SessionFixture>();
        m_objects = std::make_unique<SettingsObjects>(m_fixture->defaults);
        m_fixture->session->setMode(WorkspaceMode::server);
        m_fixture->session->setServerAddress(QStringLiteral("https://tasks.example.com"));
        m_fixture->session->setUsername(QStringLiteral("ada"));
    }
    void cleanup()
    {
        m_objects.reset();
        m_fixture.reset();
    }

    void casesWithoutAScreenGiveNone_data();
    void casesWithoutAScreenGiveNone();
    void settingsSheetIsFreshEachTime();
    void newTaskGivesAFreshNewTaskSheet();
    void launcherCasesGiveAFreshLauncher();
    void projectInfoShowsThePresentedProject();
    void registeredScreenGetsTheRecordItHolds();
    void settingsSheetSectionsAndDone();
};

void TestPresentationRouter::casesWithoutAScreenGiveNone_data()
{
    QTest::addColumn<int>("kind");
    using K = AppPresentation::Kind;
    for (K kind : {K::editTask, K::newProject, K::editProject, K::editLabel, K::newLabel, K::connectServer})
        QTest::newRow(qPrintable(QString::number(int(kind)))) << int(kind);
}

void TestPresentationRouter::casesWithoutAScreenGiveNone()
{
    QFETCH(int, kind);
    const PresentationRouter router(m_objects->context(m_fixture->session.get()));
    const auto which = AppPresentation::Kind(kind);
    AppPresentation presentation = AppPresentation::plain(which);
    if (which == AppPresentation::Kind::editTask)
        presentation = AppPresentation::editTask(VikunjaTask{});
    else if (which == AppPresentation::Kind::editProject)
        presentation = AppPresentation::editProject(project(3));
    QVERIFY(!router.hasScreen(which));
    QCOMPARE(router.makeScreen(presentation), nullptr);
}

void TestPresentationRouter::newTaskGivesAFreshNewTaskSheet()
{
    const PresentationRouter router(m_objects->context(m_fixture->session.get()));
    QVERIFY(router.hasNewTaskSheet());
    const AppPresentation newTask = AppPresentation::plain(AppPresentation::Kind::newTask);
    std::unique_ptr<HostedScreen> first(router.makeScreen(newTask));
    std::unique_ptr<HostedScreen> second(router.makeScreen(newTask));
    QVERIFY(qobject_cast<QuickAddView*>(first.get()));
    QVERIFY(first != second);
    QCOMPARE(first->windowTitle(), QStringLiteral("New Task"));
}

void TestPresentationRouter::launcherCasesGiveAFreshLauncher()
{
    const PresentationRouter router(m_objects->context(m_fixture->session.get()));
    using K = AppPresentation::Kind;
    for (const auto& [kind, mode] : {std::pair(K::quickGoTo, CommandLauncherMode::quickGoTo),
                                    std::pair(K::commandPalette, CommandLauncherMode::commandPalette)}) {
        std::unique_ptr<HostedScreen> screen(router.makeScreen(AppPresentation::plain(kind)));
        auto* launcher = qobject_cast<CommandLauncherView*>(screen.get());
        QVERIFY(launcher);
        QCOMPARE(launcher->mode(), mode);
        QCOMPARE(launcher->query(), QString());
        QCOMPARE(launcher->windowTitle(), CommandLauncherView::title(mode));
    }
}

void TestPresentationRouter::projectInfoShowsThePresentedProject()
{
    const PresentationRouter router(m_objects->context(m_fixture->session.get()));
    QVERIFY(router.hasScreen(AppPresentation::Kind::projectInfo));
    std::unique_ptr<HostedScreen> screen(router.makeScreen(AppPresentation::projectInfo(project(3))));
    QVERIFY(qobject_cast<ProjectInfoView*>(screen.get()));
    QCOMPARE(screen->windowTitle(), QStringLiteral("Errands"));
}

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
    PresentationRouter router(m_objects->context(m_fixture->session.get()));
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
    QCOMPARE(static_cast<StandInScreen*>(info.get())->shownTitle, QStringLiteral("Errands"));
    std::unique_ptr<HostedScreen> a(router.makeScreen(AppPresentation::plain(AppPresentation::Kind::newTask)));
    std::unique_ptr<HostedScreen> b(router.makeScreen(AppPresentation::plain(AppPresentation::Kind::newTask)));
    QVERIFY(a && b && a != b);
}

void TestPresentationRouter::settingsSheetSectionsAndDone()
{
    AppSession& session = *m_fixture->session;
    FakeUpdater* updater = nullptr;
    std::unique_ptr<SoftwareUpdates> updates = updatesWithController(&updater);
    // The context offers the chord; the sheet still leaves it to the settings window.
    const PresentationRouter router(m_objects->context(&session));
    session.setPresentation(AppPresentation::plain(AppPresentation::Kind::settings));
    std::unique_ptr<HostedScreen> screen(router.makeScreen(*session.presentation()));
    auto* sheet = qobject_cast<PresentedSettingsView*>(screen.get());
    QVERIFY(sheet);
    QCOMPARE(sheet->form()->sectionHeaders(),
             (QStringList{"Connection", "Reminders", "Appearance", "Constellation", "Quick Add Magic", QString()}));
    QVERIFY(sheet->minimumSize().width() >= 480);
    QVERIFY(sheet->minimumSize().height() >= 560);
    const QSize atOne = sheet->minimumSize();
    m_objects->appearance.setInterfaceZoom(1.5);
    QVERIFY(sheet->minimumSize().width() >= 720);
    QVERIFY(sheet->minimumSize().height() > atOne.height());
    m_objects->appearance.setInterfaceZoom(1.0);

    sheet->resize(sheet->minimumSize());
    UITesting::savePicture(sheet, QStringLiteral("settings-sheet"));
    QCOMPARE(sheet->doneButton()->text(), QStringLiteral("Done"));
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    QVERIFY(!session.presentation().has_value());
}

QTEST_MAIN(TestPresentationRouter)
#include "tst_presentationrouter.moc"
