// The project and tag sheets and the connect sheet in the real program over a local workspace in a temporary
// folder: a project from the sidebar with a typed colour, a sub-project under it, a tag renamed, and then the
// workspace moved to the loopback Vikunja from the settings window.

#include "LocalProgramRun.h"
#include "StatefulVikunja.h"
#include "VikunjaTestServer.h"

#include "../UI/SidebarTesting.h"
#include "UI/ConnectServer/ConnectServerView.h"
#include "UI/ProjectEditor/ColorField.h"
#include "UI/ProjectEditor/LabelEditorView.h"
#include "UI/ProjectEditor/ProjectEditorView.h"
#include "UI/Settings/LocalWorkspaceSection.h"
#include "UI/Settings/SettingsView.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Shell/SheetDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Finds sheets, projects and tags afresh at each call, since they come and go while the program
// runs. Each lookup has a plain "not there" answer, so it can be polled with qWaitFor.
struct ProgramRun : LocalProgramRun
{
    using LocalProgramRun::LocalProgramRun;

    SidebarView* sidebar() const { return window().findChild<SidebarView*>(); }
    // The visible sheet of type `Screen` in any dialog of the program's windows.
    template <class Screen> Screen* sheet() const
    {
        // Dialogs are windows of their own, so the search starts from the top-level widgets.
        // Hidden ones are passed over, so a sheet that is closed but not yet deleted counts as
        // gone, which waitForClose relies on.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(top);
            if (dialog && dialog->isVisible())
                if (auto* screen = dialog->findChild<Screen*>())
                    return screen;
        }
        return nullptr;
    }
    template <class Screen> bool waitForSheet() const
    {
        return QTest::qWaitFor([this] { return sheet<Screen>() != nullptr; });
    }
    template <class Screen> bool waitForClose() const
    {
        // Up to 20 seconds instead of the default five, as a sheet may stay open until its work is
        // done.
        return QTest::qWaitFor([this] { return sheet<Screen>() == nullptr; }, 20000);
    }
    // The first project with this title, or null while there is none.
    const Project* project(const QString& title) const
    {
        for (const Project& candidate : session().projects())
            if (candidate.title == title)
                return &candidate;
        return nullptr;
    }
    // An optional, so that a missing tag is not mistaken for an id.
    std::optional<qint64> labelID(const QString& title) const
    {
        for (const VikunjaLabel& label : session().labelCatalog())
            if (label.title == title)
                return label.id;
        return std::nullopt;
    }
};

} // namespace

class StructureEditorsEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    // The steps find menu entries and actions by their English text, so the locale is set before
    // the program opens a window.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void projectsTagsAndTheMoveToAServer()
    {
        QTemporaryDir folder;
        ProgramRun run(folder);
        QVERIFY(run.open());
        SidebarView* sidebar = run.sidebar();

        // 1. "New Project", with a typed "#ff8800" that the field leaves as "ff8800".
        QVERIFY(UITesting::clickSidebarButton(sidebar, QStringLiteral("sidebar.newProject")));
        QVERIFY(run.waitForSheet<ProjectEditorView>());
        auto* projectSheet = run.sheet<ProjectEditorView>();
        QTest::keyClicks(projectSheet->nameField(), QStringLiteral("Garden"));
        QTest::keyClicks(projectSheet->colorField()->lineEdit(), QStringLiteral("#ff8800"));
        QCOMPARE(projectSheet->colorField()->text(), QStringLiteral("ff8800"));
        QTest::mouseClick(projectSheet->confirmButton(), Qt::LeftButton);
        QVERIFY(run.waitForClose<ProjectEditorView>());
        // The sheet being gone is not taken as proof that the session lists the project, so that
        // is awaited on its own before the pointer is used below.
        QVERIFY(QTest::qWaitFor([&] { return run.project(QStringLiteral("Garden")); }));
        const qint64 garden = run.project(QStringLiteral("Garden"))->id;
        QCOMPARE(run.project(QStringLiteral("Garden"))->hexColor, QStringLiteral("ff8800"));
        QVERIFY(UITesting::sidebarShows(sidebar, SidebarSelection::project(garden)));

        // 2. "New Sub-project…" under it.
        QVERIFY(UITesting::triggerSidebarMenu(sidebar, SidebarSelection::project(garden),
                                              QStringLiteral("New Sub-project…")));
        QVERIFY(run.waitForSheet<ProjectEditorView>());
        projectSheet = run.sheet<ProjectEditorView>();
        // The sheet was opened from Garden's row and must already have it as the parent; the test
        // does not choose it.
        QCOMPARE(projectSheet->parentPicker()->currentText(), QStringLiteral("Garden"));
        QTest::keyClicks(projectSheet->nameField(), QStringLiteral("Beds"));
        // Confirmed with Return here and with the button in step 1, so both ways are exercised.
        QTest::keyClick(projectSheet->nameField(), Qt::Key_Return);
        QVERIFY(run.waitForClose<ProjectEditorView>());
        QVERIFY(QTest::qWaitFor([&] { return run.project(QStringLiteral("Beds")); }));
        QCOMPARE(run.project(QStringLiteral("Beds"))->parentProjectID, garden);

        // 3. A tag, then "Edit Tag…" renames it.
        QVERIFY(UITesting::clickSidebarButton(sidebar, QStringLiteral("sidebar.newTag")));
        QVERIFY(run.waitForSheet<LabelEditorView>());
        QTest::keyClicks(run.sheet<LabelEditorView>()->nameField(), QStringLiteral("Home"));
        QTest::keyClick(run.sheet<LabelEditorView>()->nameField(), Qt::Key_Return);
        QVERIFY(run.waitForClose<LabelEditorView>());
        QVERIFY(QTest::qWaitFor([&] { return run.labelID(QStringLiteral("Home")).has_value(); }));
        // The id can be dereferenced because the wait above ended with the tag present.
        QVERIFY(UITesting::triggerSidebarMenu(sidebar, SidebarSelection::label(*run.labelID(QStringLiteral("Home"))),
                                              QStringLiteral("Edit Tag…")));
        QVERIFY(run.waitForSheet<LabelEditorView>());
        auto* tagSheet = run.sheet<LabelEditorView>();
        QCOMPARE(tagSheet->nameField()->text(), QStringLiteral("Home"));
        // Makes the typed name replace the old one wherever the sheet put the cursor.
        tagSheet->nameField()->selectAll();
        QTest::keyClicks(tagSheet->nameField(), QStringLiteral("House"));
        QTest::mouseClick(tagSheet->confirmButton(), Qt::LeftButton);
        QVERIFY(run.waitForClose<LabelEditorView>());
        QVERIFY(QTest::qWaitFor([&] { return run.labelID(QStringLiteral("House")).has_value(); }));
        // With "House" present and "Home" gone, the tag was renamed and not added a second time.
        QVERIFY(!run.labelID(QStringLiteral("Home")));

        // 4. Settings, "Connect a Server…", the loopback server and its account, "Connect".
        VikunjaTestServer server;
        // The server starts only now, so the three steps above ran with the local workspace alone.
        StatefulVikunja vikunja(server, 2);
        QAction* settingsAction = nullptr;
        // Searched by text among all actions of the main window; the pointer stays null when none
        // matches, which the check below catches.
        for (QAction* action : run.window().findChildren<QAction*>())
            if (action->text() == QStringLiteral("Settings…"))
                settingsAction = action;
        QVERIFY(settingsAction);
        settingsAction->trigger();
        auto* settings = qobject_cast<SettingsWindow*>(run.app->settingsWindow());
        QVERIFY(settings);
        auto* section = settings->findChild<LocalWorkspaceSection*>();
        QVERIFY(section);
        section->connectButton()->click();
        QVERIFY(run.waitForSheet<ConnectServerView>());
        ConnectServerView* connect = run.sheet<ConnectServerView>();
        // The address is asked of the running server, not written into the test.
        QTest::keyClicks(connect->serverField(), server.baseUrl().toString());
        QTest::keyClicks(connect->usernameField(), QStringLiteral("ada"));
        QTest::keyClicks(connect->passwordField(), QStringLiteral("secret"));
        QTest::mouseClick(connect->connectButton(), Qt::LeftButton);
        // The move sends the workspace over HTTP before the mode changes, so it gets 30 seconds.
        // Only then is the sheet expected to close.
        QVERIFY(QTest::qWaitFor([&] { return run.session().mode() == WorkspaceMode::server; }, 30000));
        QVERIFY(run.waitForClose<ConnectServerView>());
        // The settings window stays the same object while its content changes to that of a server
        // workspace. The new section is looked up by name, and the old `section` pointer is not
        // used again.
        QVERIFY(QTest::qWaitFor([&] {
            return settings->findChild<QWidget*>(QStringLiteral("settings.section.connection")) != nullptr;
        }));
        QVERIFY(run.errors.isEmpty());
        // Asked of the server's own data and not of the session, so this shows that the project,
        // its colour, the sub-project and the tag really arrived.
        const Project* onServer = vikunja.projectTitled(QStringLiteral("Garden"));
        QVERIFY(onServer);
        QCOMPARE(onServer->hexColor, QStringLiteral("ff8800"));
        QVERIFY(vikunja.projectTitled(QStringLiteral("Beds")));
        // One label in all: the renamed tag came over once, and nothing was left under its first
        // name.
        QCOMPARE(vikunja.labels.size(), 1);
        QCOMPARE(vikunja.labels.first().title, QStringLiteral("House"));
        // The server gives its own ids, so the one read here is used instead of `garden`, which
        // belonged to the local workspace.
        const qint64 serverGarden = onServer->id;
        // The sidebar is looked up again at each poll instead of using the pointer from the start,
        // as the move may have replaced it.
        QVERIFY(QTest::qWaitFor(
            [&] { return UITesting::sidebarShows(run.sidebar(), SidebarSelection::project(serverGarden)); }));
    }
};

QTEST_MAIN(StructureEditorsEndToEndTest)
#include "tst_structureeditorsendtoend.moc"
