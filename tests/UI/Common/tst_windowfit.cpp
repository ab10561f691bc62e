// Windows on a laptop's screen: 1280 by 720 points (1920 by 1080 pixels at 150 %), with a window manager's frame
// that is known only once a window is shown (the offscreen platform draws none: the test gives it). Every window and
// sheet opens with its frame inside the free area, and none asks for more room than such a screen has.

#include "../LaptopScreen.h"
#include "../Settings/SettingsTesting.h"
#include "../UITesting.h"
#include "BackendSession.h"
#include "SessionTesting.h"

#include "UI/Common/WindowFit.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Shell/MainView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PresentationRouter.h"
#include "UI/Shell/PresentationSheet.h"
#include "UI/Shell/RootView.h"
#include "UI/TaskDetail/AttachmentPreviewWindow.h"

#include <QApplication>
#include <QImage>
#include <QMoveEvent>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A signed-in session with a project, a label and a task, the settings objects and the real sheets.
struct Rig : BackendSession
{
    // The window is handed a bare pointer to the router, so it has to go first at the end. Members
    // are destroyed in reverse order, so the order here (objects, router, window) must stay.
    SettingsObjects objects{defaults};
    std::unique_ptr<PresentationRouter> router;
    std::unique_ptr<MainWindow> window;
    Project project;
    VikunjaLabel label;
    VikunjaTask task = taskNamed(7, QStringLiteral("Water the plants"));

    // The session is filled before the main window is built, so the window's views find the
    // project, the label and the task from the start.
    Rig()
    {
        project.id = 5;
        project.title = QStringLiteral("Home");
        label.id = 3;
        label.title = QStringLiteral("errand");
        SessionTesting::of(session).setServerAddress(QStringLiteral("https://tasks.example.com"));
        SessionTesting::of(session).setProjects({project});
        SessionTesting::of(session).setWritableProjectPaths({ProjectPath{project, project.title}});
        SessionTesting::of(session).setLabelCatalog({label});
        withTasks({task});
        router = std::make_unique<PresentationRouter>(context());
        MainWindow::Parts parts;
        // Not owned by the window: the Rig keeps the router and must hold it for as long as the
        // window lives.
        parts.services.router = router.get();
        window = std::make_unique<MainWindow>(context(), std::move(parts));
    }
    // Takes the window down while the router, the settings objects and the session it was built on
    // are all still whole.
    ~Rig() { window.reset(); }

    AppContext context() { return objects.context(session.get()); }
    // The dialog on show at this moment, looked up afresh on each call. Null when the root view
    // has no main view or no sheet is open; the window itself must exist.
    QDialog* sheet() const
    {
        MainView* view = window->rootView()->mainView();
        return view ? view->sheet()->dialog() : nullptr;
    }
};

} // namespace

class TestWindowFit : public QObject
{
    Q_OBJECT

    bool m_frameKnown = true;

private slots:
    // A failure here ends the whole run, as Qt Test does for initTestCase(). That is wanted: the
    // expected rectangles below hold only if the platform's screen really has the laptop's area.
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), LaptopScreen::area);
        // The address is handed over, not the value, so a test can change what shown windows
        // report as their frame halfway through.
        LaptopScreen::frameShownWindows(&m_frameKnown);
    }
    // Runs before each data row too. A test that fails while the frame is unknown returns early,
    // and the next one must not inherit that.
    void init() { m_frameKnown = true; }
    void cleanup()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            window->close();
        // A deferred delete waits for an event loop to come round, and none runs between two
        // tests. Sent here, windows closed above do not linger into the next row.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void fittedGeometry_data()
    {
        // The frame takes 2 points left, right and below and 36 above for the title bar: 1280 - 4
        // = 1276 and 720 - 38 = 682. An invalid QSize() stands for no minimum.
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QPoint>("centre");
        QTest::addColumn<QRect>("expected");
        // The area leaves 1276 by 682 points beside the frame.
        QTest::newRow("as large as the screen")
            << QSize(1280, 720) << QSize() << QPoint(640, 360) << QRect(2, 36, 1276, 682);
        // Centred on 1200, 700 it would run past the right and lower edges. The furthest it may go
        // is 1280 - 2 - 600 = 678 and 720 - 2 - 400 = 318.
        QTest::newRow("centred low and right, moved in")
            << QSize(600, 400) << QSize(300, 200) << QPoint(1200, 700) << QRect(678, 318, 600, 400);
        // 900 is cut to the 682 available, then the minimum raises it to 800. That cannot fit, so
        // the top edge wins at 36 and the bottom runs off. The x is 391, since a QRect from 391 to
        // 890 has its centre() at 640.
        QTest::newRow("held taller by its minimum, title bar on screen")
            << QSize(500, 900) << QSize(500, 800) << QPoint(640, 360) << QRect(391, 36, 500, 800);
    }
    void fittedGeometry()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, minimum);
        QFETCH(QPoint, centre);
        QFETCH(QRect, expected);
        // Area and frame are passed in, so the rows need neither a shown window nor a known frame.
        QCOMPARE(WindowFit::fittedGeometry(LaptopScreen::area, LaptopScreen::frame, size, minimum, centre), expected);
    }

    // Placed before the window manager has told its frame, a window as high as the screen is placed again once the
    // frame is known: smaller by the frame and moved in, its title bar on screen.
    void aWindowIsPlacedAgainOnceItsFrameIsKnown()
    {
        // Has to be set before show(), so that the first placement finds no frame to allow for.
        m_frameKnown = false;
        QWidget window;
        // As high as the whole area: it fits only as long as no frame is counted.
        window.resize(1100, 720);
        WindowFit::place(&window, nullptr);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(1100, 720));

        // The window manager moves the window as it puts its frame around it.
        m_frameKnown = true;
        // Old and new position are the same, so only the arrival of the event can set off the
        // second placement, not a changed position.
        QMoveEvent moved(window.pos(), window.pos());
        QCoreApplication::sendEvent(&window, &moved);
        // The height loses 36 above and 2 below, 720 to 682; the width of 1100 is under 1276 and
        // stays. Tried repeatedly, since the placement may come through the event loop.
        QTRY_COMPARE(window.size(), QSize(1100, 682));
        QVERIFY2(LaptopScreen::area.contains(LaptopScreen::outer(&window)),
                 qPrintable(LaptopScreen::text(LaptopScreen::outer(&window))));

        // Known, it is placed once: the user's own move stays.
        window.move(20, 0);
        // Gives a placement that was put off to the event loop its chance to run, so that the
        // check after it would notice one.
        QCoreApplication::processEvents();
        QCOMPARE(window.pos(), QPoint(20, 0));
    }

    void everyWindowOpensWithinTheScreen_data()
    {
        // Each name must match a branch of the test's chain word for word; one that matches none
        // leaves the window null and fails the row.
        QTest::addColumn<QString>("which");
        QTest::addColumn<double>("zoom");
        for (const char* which : {"main window", "settings window", "settings sheet", "new task", "edit task",
                                  "project info", "new project", "edit project", "new label", "edit label",
                                  "connect server", "quick go to", "command palette", "preview of a large picture",
                                  "preview of a broken picture", "preview of a text", "preview of a program"})
            QTest::newRow(which) << QString::fromLatin1(which) << 1.0;
        // Zoomed, most ask for more than the screen has: they scroll within it.
        for (const char* which :
             {"settings window", "settings sheet", "new task", "edit task", "project info", "new project",
              "edit project", "new label", "edit label", "connect server", "quick go to", "command palette"})
            QTest::addRow("%s, zoom 150 %%", which) << QString::fromLatin1(which) << 1.5;
    }

    // Whole with its frame in the free area, and no minimum larger than such a screen allows.
    void everyWindowOpensWithinTheScreen()
    {
        QFETCH(QString, which);
        QFETCH(double, zoom);
        Rig rig;
        // Set before any sheet is made and before the main window is shown, so what opens does so
        // at this zoom.
        rig.objects.appearance.setInterfaceZoom(zoom);
        QTemporaryDir files;
        // These windows belong to others and may be deleted under the test; the pointer then turns
        // null instead of dangling.
        QPointer<QWidget> window;
        if (which == QLatin1String("main window")) {
            window = rig.window.get();
        } else {
            // All but the main window's own row open over a main window that is shown and has
            // settled inside the area, as in real use.
            rig.window->show();
            QVERIFY(QTest::qWaitForWindowExposed(rig.window.get()));
            QTRY_VERIFY(LaptopScreen::area.contains(LaptopScreen::outer(rig.window.get())));
        }
        // Reads the dialog straight after asking for it, so the sheet must come up within
        // present(); otherwise null is returned and the row fails.
        const auto present = [&rig](const AppPresentation& presentation) {
            rig.session->present(presentation);
            return rig.sheet();
        };
        const auto preview = [&rig, &files](const QString& name, const QByteArray& bytes,
                                            AttachmentFiles::Route route) {
            const QString path = files.filePath(name);
            QFile file(path);
            // Empty bytes mean that the file is already there. Opening it for writing would
            // truncate it and wipe the large picture saved beforehand.
            if (!bytes.isEmpty() && file.open(QIODevice::WriteOnly))
                file.write(bytes);
            file.close();
            auto* made = new AttachmentPreviewWindow(path, name, route, rig.window.get());
            // Placed by hand, before it is shown, because the test makes the preview window
            // directly.
            WindowFit::place(made, rig.window.get());
            return made;
        };
        using Kind = AppPresentation::Kind;
        if (which == QLatin1String("settings window"))
            window = SettingsWindow::showOrRaise(rig.context(), rig.window.get());
        else if (which == QLatin1String("settings sheet"))
            window = present(AppPresentation::plain(Kind::settings));
        else if (which == QLatin1String("new task"))
            window = present(AppPresentation::plain(Kind::newTask));
        else if (which == QLatin1String("edit task"))
            window = present(AppPresentation::editTask(rig.task));
        else if (which == QLatin1String("project info"))
            window = present(AppPresentation::projectInfo(rig.project));
        else if (which == QLatin1String("new project"))
            window = present(AppPresentation::newProject(std::nullopt));
        else if (which == QLatin1String("edit project"))
            window = present(AppPresentation::editProject(rig.project));
        else if (which == QLatin1String("new label"))
            window = present(AppPresentation::plain(Kind::newLabel));
        else if (which == QLatin1String("edit label"))
            window = present(AppPresentation::editLabel(rig.label));
        else if (which == QLatin1String("connect server"))
            window = present(AppPresentation::plain(Kind::connectServer));
        else if (which == QLatin1String("quick go to"))
            window = present(AppPresentation::plain(Kind::quickGoTo));
        else if (which == QLatin1String("command palette"))
            window = present(AppPresentation::plain(Kind::commandPalette));
        else if (which == QLatin1String("preview of a large picture")) {
            // More pixels than the screen has both ways, so a window that simply took the
            // picture's size could not fit.
            QImage picture(4000, 3000, QImage::Format_RGB32);
            picture.fill(QColor(0x33, 0x66, 0x99));
            picture.save(files.filePath(QStringLiteral("large.png")));
            window = preview(QStringLiteral("large.png"), {}, AttachmentFiles::Route::image);
        } else if (which == QLatin1String("preview of a broken picture"))
            window = preview(QStringLiteral("broken.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(64, 'x'),
                             AttachmentFiles::Route::image);
        else if (which == QLatin1String("preview of a text"))
            window = preview(QStringLiteral("notes.txt"), QByteArray("one\ntwo\n"), AttachmentFiles::Route::text);
        else if (which == QLatin1String("preview of a program"))
            window = preview(QStringLiteral("setup.exe"), QByteArray("MZ"), AttachmentFiles::Route::keptBack);
        QVERIFY(window);
        // Needed for the main window and the previews, which have only been made so far; for one
        // already visible it changes nothing.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));

        const QSize minimum = window->minimumSize();
        // The last condition asks whether the minimum fits beside the frame: expandedTo() leaves
        // 1276 by 682 unchanged only if the minimum is no larger either way. A minimum of 500 by
        // 700 would give 1276 by 700 and fail.
        QVERIFY2(minimum.width() <= WindowFit::largestMinimum.width() &&
                     minimum.height() <= WindowFit::largestMinimum.height() &&
                     LaptopScreen::area.size().shrunkBy(LaptopScreen::frame).expandedTo(minimum) ==
                         LaptopScreen::area.size().shrunkBy(LaptopScreen::frame),
                 qPrintable(QStringLiteral("minimum %1x%2").arg(minimum.width()).arg(minimum.height())));
        QTRY_VERIFY2(LaptopScreen::area.contains(LaptopScreen::outer(window)),
                     qPrintable(LaptopScreen::text(LaptopScreen::outer(window))));
        // Makes the row's name fit for a file: "edit task, zoom 150 %" becomes
        // "edit-task-zoom-150-percent".
        QString tag = QString::fromLatin1(QTest::currentDataTag());
        tag.replace(QStringLiteral(" %"), QStringLiteral(" percent")).remove(u',').replace(u' ', u'-');
        UITesting::savePicture(window, QStringLiteral("laptop-") + tag);
    }
};

// Written out instead of QTEST_MAIN because the screen has to be chosen before QApplication is
// constructed, which is when Qt loads its platform and screens.
int main(int argc, char** argv)
{
    LaptopScreen::use();
    QApplication app(argc, argv);
    TestWindowFit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowfit.moc"
