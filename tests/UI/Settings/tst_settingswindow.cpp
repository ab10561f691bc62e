// The settings window end to end: the real session against the loopback Vikunja (both API generations, a password
// and an API-token account, offline with a task waiting), signed out through its own confirmation, and a local
// workspace. Pictures of each state go to the build folder.
#include "../UITesting.h"
#include "ServerTesting.h"
#include "SessionTesting.h"
#include "SettingsTesting.h"
#include "SignInFixture.h"

#include "UI/Settings/SettingsWindow.h"
#include "UI/Settings/SignOutSection.h"

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

namespace {

// Matches the caption exactly and skips a button that was hidden explicitly. isHidden() is asked
// rather than isVisible(), so a button still counts while its box is not on screen yet. The
// nullptr at the end is a result the tests use too: it proves that a choice is not offered.
QAbstractButton* button(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* candidate : box->buttons())
        if (candidate->text() == text && !candidate->isHidden())
            return candidate;
    return nullptr;
}

// The whole window as a person sees it, at its own size.
void picture(SettingsWindow* window, const QString& name)
{
    // Layout and paint work still waiting in the event queue is done first, or the picture could
    // show the state before the last change.
    QCoreApplication::processEvents();
    UITesting::savePicture(window, name);
}

} // namespace

// Qt Test runs each private slot as a test of its own, once per row where a slot of the same name
// ending in _data supplies rows. The tests share no members: each builds its own fixture, settings
// objects and main window, so none depends on the order they run in.
class TestSettingsWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs after each test and each row. Objects given to deleteLater() are destroyed here for all
    // receivers, so none of them lives on into the next row.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void signedInAndSignedOutThroughTheDialog_data();
    void signedInAndSignedOutThroughTheDialog();
    void offlineWithATaskWaitingSendsFirst_data();
    void offlineWithATaskWaitingSendsFirst();
    void localWorkspace();
    void oneWindowBuiltAnewAfterClosingAndClosedWithTheMainWindow();
    void scrollsWhereTheScreenIsTooSmall();
    void closesFromTheKeyboard_data();
    void closesFromTheKeyboard();
    void opensWithinTheScreen_data();
    void opensWithinTheScreen();
};

// Two API generations times two ways to sign in: four rows, each going through the whole test.
void TestSettingsWindow::signedInAndSignedOutThroughTheDialog_data()
{
    QTest::addColumn<int>("generation");
    QTest::addColumn<bool>("withToken");
    QTest::newRow("v1, password") << 1 << false;
    QTest::newRow("v2, password") << 2 << false;
    QTest::newRow("v1, API token") << 1 << true;
    QTest::newRow("v2, API token") << 2 << true;
}

void TestSettingsWindow::signedInAndSignedOutThroughTheDialog()
{
    QFETCH(int, generation);
    QFETCH(bool, withToken);
    SignInFixture f(generation);
    f.addProjectWithTask();
    SettingsObjects objects(f.defaults);
    // Neither form of signIn() below is given an address, so the session must know it beforehand.
    SessionTesting::of(f.session).setServerAddress(f.address());
    if (withToken) {
        QVERIFY(f.run(f.session->signIn(QStringLiteral("tk_abc"))));
    } else {
        SessionTesting::of(f.session).setUsername(QStringLiteral("ada"));
        QVERIFY(f.run(f.session->signIn(QStringLiteral("secret"), QString())));
    }
    QCOMPARE(f.session->phase(), SessionPhase::signedIn);

    // Declared after the fixture and the settings objects, so it is destroyed before them. The
    // settings window is its child and goes with it, while the session it shows still exists.
    QWidget main;
    main.show();
    SettingsWindow* window = SettingsWindow::showOrRaise(objects.context(f.session.get()), &main);
    QVERIFY(window);
    QCOMPARE(window->windowTitle(), QStringLiteral("Settings"));
    QVERIFY(window->isWindow());
    QVERIFY(window->width() >= 480 && window->height() >= 560);
    SettingsSection* connection = window->form()->sections().constFirst();
    QCOMPARE(connection->header(), QStringLiteral("Connection"));
    QCOMPARE(connection->rowValue(QStringLiteral("Server")), f.session->serverAddress());
    QCOMPARE(connection->rowValue(QStringLiteral("API")),
             generation == 2 ? QStringLiteral("V2") : QStringLiteral("V1"));
    // Checked before the pointer is followed two lines down.
    QVERIFY(f.session->instanceInfo());
    QVERIFY(showsIn(connection->row(QStringLiteral("Vikunja Version")), connection));
    QCOMPARE(connection->rowValue(QStringLiteral("Vikunja Version")), f.session->instanceInfo()->version);
    // Just one of the two rows may show: with a password the name ("ada"), with a token the kind
    // of sign-in.
    QCOMPARE(showsIn(connection->row(QStringLiteral("Signed in as")), connection), !withToken);
    QCOMPARE(showsIn(connection->row(QStringLiteral("Signed in with")), connection), withToken);
    if (withToken)
        QCOMPARE(connection->rowValue(QStringLiteral("Signed in with")), QStringLiteral("API Token"));
    else
        QCOMPARE(connection->rowValue(QStringLiteral("Signed in as")), QStringLiteral("ada"));
    // While online and signed in there is nothing to report, so neither the status row nor the
    // footer may appear. The offline test expects both.
    QVERIFY(!showsIn(connection->row(QStringLiteral("Status")), connection));
    QVERIFY(connection->footer().isEmpty());
    picture(window, withToken ? QStringLiteral("settings-window-api-token-v%1").arg(generation)
                              : QStringLiteral("settings-window-online-v%1").arg(generation));

    // The section goes once signed out.
    QPointer<SignOutSection> signOut = qobject_cast<SignOutSection*>(window->form()->sections().constLast());
    // The cast is null when the last section is of another type, so this also checks that signing
    // out stands at the end of the form.
    QVERIFY(signOut);
    // The click returns while the box is still open, and only then is the box fetched. A
    // confirmation that blocked in exec() would hang the test here.
    QTest::mouseClick(signOut->signOutButton(), Qt::LeftButton);
    QPointer<QMessageBox> box = signOut->confirmation();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Sign out of Kovra?"));
    // Nothing is queued in this test, so the box must not offer to send first.
    QVERIFY(!button(box, QStringLiteral("Try Sending, Then Sign Out")));
    // The recorded requests are emptied so that the logout route found below can only come from
    // this click.
    f.server.clearRequests();
    QTest::mouseClick(button(box, QStringLiteral("Sign Out")), Qt::LeftButton);
    QTRY_COMPARE(f.session->phase(), SessionPhase::signedOut);
    // The box may be deleted or merely closed. The QPointer covers the first case, isVisible() the
    // second.
    QTRY_VERIFY(!box || !box->isVisible());
    QVERIFY(f.routes().contains(generation == 2 ? QStringLiteral("POST logout") : QStringLiteral("POST user/logout")));
    QVERIFY(!f.savedToken());
    // Signed out of a server account, the form still shows the server's sections, but as the main window does it
    // follows the session: nothing of the account is left, and no "Sign Out".
    QTRY_VERIFY(!qobject_cast<SignOutSection*>(window->form()->sections().constLast()));
    // The button may be gone or only hidden; either will do. isVisibleTo() asks about its
    // visibility relative to the window.
    QVERIFY(!window->findChild<QPushButton*>(QStringLiteral("settings.signOut")) ||
            !window->findChild<QPushButton*>(QStringLiteral("settings.signOut"))->isVisibleTo(window));
    // Fetched again instead of reusing the earlier pointer, since the form's sections change with
    // the session.
    connection = window->form()->sections().constFirst();
    QCOMPARE(connection->header(), QStringLiteral("Connection"));
    QVERIFY(showsIn(connection->row(QStringLiteral("Status")), connection));
    QCOMPARE(connection->rowValue(QStringLiteral("Status")), QStringLiteral("Signed Out"));
    // The row name is passed on as the failure message, so a failing loop tells which row was
    // still showing.
    for (const char* row : {"Server", "API", "Vikunja Version", "Signed in as", "Signed in with", "Waiting to Sync"})
        QVERIFY2(!showsIn(connection->row(QString::fromLatin1(row)), connection), row);
    QVERIFY(connection->footer().isEmpty());
    picture(window, QStringLiteral("settings-window-signed-out-v%1").arg(generation));

    // Signed in again: the account and a fresh sign-out section come back.
    if (withToken)
        QVERIFY(f.run(f.session->signIn(QStringLiteral("tk_abc"))));
    else
        QVERIFY(f.run(f.session->signIn(QStringLiteral("secret"), QString())));
    QCOMPARE(f.session->phase(), SessionPhase::signedIn);
    // The form follows the session through the event loop, so the section is waited for, although
    // the phase has already changed.
    QTRY_VERIFY(qobject_cast<SignOutSection*>(window->form()->sections().constLast()));
    connection = window->form()->sections().constFirst();
    QTRY_COMPARE(connection->rowValue(QStringLiteral("Server")), f.session->serverAddress());
    QVERIFY(!showsIn(connection->row(QStringLiteral("Status")), connection));
    QVERIFY(qobject_cast<SignOutSection*>(window->form()->sections().constLast())->signOutButton()->isEnabled());
}

void TestSettingsWindow::offlineWithATaskWaitingSendsFirst_data()
{
    QTest::addColumn<int>("generation");
    QTest::newRow("v1") << 1;
    QTest::newRow("v2") << 2;
}

// Two attempts at "Try Sending, Then Sign Out" in a row: the first gets no answer and must leave
// the user signed in with the task still queued, the second goes through and ends signed out.
void TestSettingsWindow::offlineWithATaskWaitingSendsFirst()
{
    QFETCH(int, generation);
    SignInFixture f(generation);
    f.addProjectWithTask();
    SettingsObjects objects(f.defaults);
    SessionTesting::of(f.session).setServerAddress(f.address());
    SessionTesting::of(f.session).setUsername(QStringLiteral("ada"));
    QVERIFY(f.run(f.session->signIn(QStringLiteral("secret"), QString())));
    f.session->createTaskOffline(QStringLiteral("Buy stamps"), QString(), std::nullopt, 1, false);
    QVERIFY(f.session->isOffline());
    // This one queued task is what appears below as "1 task" in the row and as "1 unsent change"
    // in the box, both in the singular.
    QCOMPARE(f.session->pendingSyncTaskIDs().size(), 1);

    QWidget main;
    main.show();
    SettingsWindow* window = SettingsWindow::showOrRaise(objects.context(f.session.get()), &main);
    SettingsSection* connection = window->form()->sections().constFirst();
    QCOMPARE(connection->rowValue(QStringLiteral("Status")), QStringLiteral("Offline"));
    QCOMPARE(connection->rowValue(QStringLiteral("Waiting to Sync")), QStringLiteral("1 task"));
    QVERIFY(connection->footer().startsWith(QStringLiteral("Kovra can’t reach the server.")));
    picture(window, QStringLiteral("settings-window-offline-v%1").arg(generation));

    // The server does not answer the creation: the run ends with the change still queued and the user signed in.
    const QString create = generation == 2 ? QStringLiteral("POST") : QStringLiteral("PUT");
    // The cast reaches the concrete client, whose timeouts the next lines change; it gives null if
    // the session uses another kind.
    const auto client = std::dynamic_pointer_cast<APIClient>(f.session->client());
    QVERIFY(client);
    // Anchored at both ends, so that only the task list of project 1 matches and no longer route
    // that merely contains it.
    const QRegularExpression tasksRoute(QStringLiteral("^projects/1/tasks$"));
    // A dropped request ends only when its timeout runs out. For this one method and route the
    // timeout shrinks to a hundredth, which keeps the wait short and leaves other requests alone.
    ServerTesting::setTimeoutScale(*client, 0.01, create, tasksRoute);
    f.vikunja->dropNext(create, tasksRoute);
    // The section goes once signed out.
    QPointer<SignOutSection> signOut = qobject_cast<SignOutSection*>(window->form()->sections().constLast());
    QTest::mouseClick(signOut->signOutButton(), Qt::LeftButton);
    QMessageBox* box = signOut->confirmation();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("This device has 1 unsent change. Signing out now will lose it unless you "
                                         "send it first."));
    QAbstractButton* sendFirst = button(box, QStringLiteral("Try Sending, Then Sign Out"));
    QVERIFY(sendFirst);
    QTest::mouseClick(sendFirst, Qt::LeftButton);
    // Checked right after the click, without waiting: sending has to be marked as begun at once,
    // and the button locked so that a second sign-out cannot start meanwhile.
    QVERIFY(signOut->isSendingBeforeSignOut());
    QVERIFY(!signOut->signOutButton()->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!signOut->isSendingBeforeSignOut(), 60000);
    // The drop has been used up, so the creation really was attempted. Without this check, a run
    // that ended before sending anything would pass as well.
    QVERIFY(!f.vikunja->hasPendingDrop());
    QVERIFY(signOut->signOutButton()->isEnabled());
    QCOMPARE(f.session->phase(), SessionPhase::signedIn);
    // A failed send must not cost the user the change: it is still in the queue.
    QCOMPARE(f.session->pendingSyncTaskIDs().size(), 1);

    // Answered this time: sent, then signed out.
    ServerTesting::setTimeoutScale(*client, 1.0);
    QTest::mouseClick(signOut->signOutButton(), Qt::LeftButton);
    box = signOut->confirmation();
    QVERIFY(box);
    f.server.clearRequests();
    QTest::mouseClick(button(box, QStringLiteral("Try Sending, Then Sign Out")), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(f.session->phase(), SessionPhase::signedOut, 60000);
    // Looked up on the server's side: the task arrived there and was not just removed from the
    // queue.
    QVERIFY(f.vikunja->taskTitled(QStringLiteral("Buy stamps")));
    QVERIFY(f.routes().contains(generation == 2 ? QStringLiteral("POST logout") : QStringLiteral("POST user/logout")));
    QTRY_VERIFY(!signOut);
}

void TestSettingsWindow::localWorkspace()
{
    SignInFixture f;
    SettingsObjects objects(f.defaults);
    QVERIFY(f.run(f.session->useLocalWorkspace()));
    QCOMPARE(f.session->mode(), WorkspaceMode::local);
    QWidget main;
    main.show();
    SettingsWindow* window = SettingsWindow::showOrRaise(objects.context(f.session.get()), &main);
    const QStringList headers = window->form()->sectionHeaders();
    QCOMPARE(headers.constFirst(), QStringLiteral("Workspace"));
    // No section here may go without a header.
    QVERIFY(!headers.contains(QString()));
    QCOMPARE(window->form()->sections().constFirst()->rowValue(QStringLiteral("Workspace")),
             QStringLiteral("On This Device"));
    picture(window, QStringLiteral("settings-window-local"));
}

void TestSettingsWindow::oneWindowBuiltAnewAfterClosingAndClosedWithTheMainWindow()
{
    SignInFixture f;
    SettingsObjects objects(f.defaults);
    // Address and name are only set on the session; this test never signs in.
    SessionTesting::of(f.session).setServerAddress(QStringLiteral("https://tasks.example.com"));
    SessionTesting::of(f.session).setUsername(QStringLiteral("ada"));
    QWidget main;
    main.show();
    const AppContext context = objects.context(f.session.get());

    QPointer<SettingsWindow> first = SettingsWindow::showOrRaise(context, &main);
    // A second call hands back the window that is already open, and the main window still has a
    // single child of this type.
    QCOMPARE(SettingsWindow::showOrRaise(context, &main), first.data());
    QCOMPARE(main.findChildren<SettingsWindow*>().size(), 1);

    // The zoom reaches the window's content and its minimum size, as far as the screen has room (the height of
    // the tests' screen holds less than 840).
    objects.appearance.setInterfaceZoom(1.5);
    // At 150 % the width is 480 × 1.5 = 720. The height would be 560 × 1.5 = 840, but the screen
    // cuts it short.
    QCOMPARE(first->form()->minimumSize().width(), 720);
    QVERIFY(first->form()->minimumSize().height() < 840);
    QTRY_VERIFY(first->minimumSizeHint().width() >= 720);
    first->resize(first->form()->minimumSize());
    picture(first, QStringLiteral("settings-window-150-percent"));
    // The zoom belongs to the shared appearance object and not to the window, so it would carry
    // over to the second window.
    objects.appearance.setInterfaceZoom(1.0);

    first->close();
    // Closing also deletes the window, which the QPointer shows by turning null. That is why the
    // next call has to build a new one.
    QTRY_VERIFY(first.isNull());
    QPointer<SettingsWindow> second = SettingsWindow::showOrRaise(context, &main);
    QVERIFY(second);
    QVERIFY(second->isVisible());

    // The main window takes it along when it closes.
    main.close();
    // The main window is only closed here and still exists as a local variable, so the settings
    // window goes because of the close, not because its parent was destroyed.
    QTRY_VERIFY(second.isNull());
}

// On a screen too small for the form at its zoom (the tests' 800 by 800 at 150 %), the window stays inside the free
// area and the form scrolls inside it: the sign-out button and the footer under it can still be reached.
void TestSettingsWindow::scrollsWhereTheScreenIsTooSmall()
{
    SignInFixture f;
    SettingsObjects objects(f.defaults);
    SessionTesting::of(f.session).setServerAddress(QStringLiteral("https://tasks.example.com"));
    SessionTesting::of(f.session).setUsername(QStringLiteral("ada"));
    // The phase is set directly, with no server involved; the sign-out section looked for below
    // needs a signed-in session.
    SessionTesting::of(f.session).setPhase(SessionPhase::signedIn);
    // Set before the window is built, so it has to fit the screen from the start: 560 × 1.5 = 840
    // is more than the screen's 800.
    objects.appearance.setInterfaceZoom(1.5);
    QWidget main;
    main.show();
    QPointer<SettingsWindow> window = SettingsWindow::showOrRaise(objects.context(f.session.get()), &main);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QRect area = window->screen()->availableGeometry();
    const auto where = [&window] {
        const QRect frame = window->frameGeometry();
        return QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    };
    // frameGeometry() includes the title bar and borders, so these must lie inside the free area
    // too.
    QTRY_VERIFY2(area.contains(window->frameGeometry()), qPrintable(where()));
    QVERIFY(window->minimumSize().height() <= area.height());
    picture(window, QStringLiteral("settings-window-small-screen-top"));

    auto* signOut = qobject_cast<SignOutSection*>(window->form()->sections().constLast());
    QVERIFY(signOut);
    QLabel* footer = nullptr;
    // footer() returns only the text, so the label that shows it is found by comparing texts.
    for (QLabel* label : signOut->findChildren<QLabel*>())
        if (label->text() == signOut->footer())
            footer = label;
    QVERIFY(footer);
    // Not in sight at first: the user scrolls to the end.
    const auto inSight = [&window](QWidget* widget) {
        // The widget's rectangle is moved into the window's coordinates and must lie inside
        // completely; one that is partly cut off counts as out of sight.
        return window->rect().contains(QRect(widget->mapTo(window, QPoint()), widget->size()));
    };
    QVERIFY(!inSight(footer));
    QScrollBar* bar = window->form()->verticalScrollBar();
    bar->setValue(bar->maximum());
    QTRY_VERIFY(inSight(signOut->signOutButton()) && inSight(footer));
    picture(window, QStringLiteral("settings-window-small-screen-end"));
    QTest::mouseClick(signOut->signOutButton(), Qt::LeftButton);
    QTRY_VERIFY(signOut->confirmation());
    // The box is dismissed without signing out, so it is not left open when the test ends.
    signOut->confirmation()->reject();
}

void TestSettingsWindow::closesFromTheKeyboard_data()
{
    QTest::addColumn<QKeyCombination>("key");
    QTest::newRow("Escape") << QKeyCombination(Qt::Key_Escape);
    QTest::newRow("Ctrl+W") << QKeyCombination(Qt::ControlModifier, Qt::Key_W);
}

void TestSettingsWindow::closesFromTheKeyboard()
{
    QFETCH(QKeyCombination, key);
    SignInFixture f;
    SettingsObjects objects(f.defaults);
    QWidget main;
    main.show();
    QPointer<SettingsWindow> window = SettingsWindow::showOrRaise(objects.context(f.session.get()), &main);
    // Key presses depend on focus, which the window has only once it is active.
    QVERIFY(QTest::qWaitForWindowActive(window));
    // With no focused widget the window itself gets the key. The check after it makes sure the key
    // does not go to the main window.
    QWidget* focused = QApplication::focusWidget() ? QApplication::focusWidget() : window.data();
    QCOMPARE(focused->window(), window.data());
    QTest::keyClick(focused, key.key(), key.keyboardModifiers());
    QTRY_VERIFY(window.isNull());
    // The key closes the settings window alone; the main window stays.
    QVERIFY(main.isVisible());
}

void TestSettingsWindow::opensWithinTheScreen_data()
{
    // The main window (600 by 400) on the 800 by 800 screen of the tests.
    QTest::addColumn<QPoint>("mainCorner");
    QTest::addColumn<bool>("atRightEdge");
    QTest::addColumn<bool>("atBottomEdge");
    // The centre is at 300, 200. A window 480 by 560 would reach from x 60 to 540, which fits, but
    // would start at y -80, so it has to move down.
    QTest::newRow("main window at the top left") << QPoint(0, 0) << false << false;
    // The centre is at 750, 620. Half of 480 by 560 added to it gives 990 and 900, both past 800,
    // so the window ends up against the right and the bottom edge.
    QTest::newRow("main window low and right") << QPoint(450, 420) << true << true;
    // The centre is at 400, 700. Across, 160 to 640 fits and stays centred; downwards, 700 + 280 =
    // 980 is too far, so only the bottom edge is met.
    QTest::newRow("main window partly below the screen") << QPoint(100, 500) << false << true;
}

// Wherever the main window stands, the settings window opens centred over it, moved in to lie whole inside the
// screen's free area.
void TestSettingsWindow::opensWithinTheScreen()
{
    QFETCH(QPoint, mainCorner);
    QFETCH(bool, atRightEdge);
    QFETCH(bool, atBottomEdge);
    SignInFixture f;
    SettingsObjects objects(f.defaults);
    QWidget main;
    main.setGeometry(QRect(mainCorner, QSize(600, 400)));
    main.show();
    // The main window must really be on screen first, since its frame is what the position is
    // measured against.
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    const QRect area = main.screen()->availableGeometry();
    QPointer<SettingsWindow> window = SettingsWindow::showOrRaise(objects.context(f.session.get()), &main);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const QRect frame = window->frameGeometry();
    const QString where =
        QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    QVERIFY2(area.contains(frame), qPrintable(where));
    // Where there is room, the centres may differ by one pixel, which allows for rounding when a
    // width is halved.
    if (atRightEdge)
        QCOMPARE(frame.right(), area.right());
    else
        QVERIFY2(std::abs(frame.center().x() - main.frameGeometry().center().x()) <= 1, qPrintable(where));
    // There is no other branch: the top-left row is not centred vertically either, and the check
    // that the frame lies inside the area covers it.
    if (atBottomEdge)
        QCOMPARE(frame.bottom(), area.bottom());
    // The whole screen: both windows where they stand.
    QCoreApplication::processEvents();
    // The row's name becomes part of the file name, for example
    // "settings-main-window-low-and-right.png".
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
    main.screen()->grabWindow(0).save(QCoreApplication::applicationDirPath() + QStringLiteral("/pictures/settings-") +
                                      name + QStringLiteral(".png"));
}

// Supplies main() with a QApplication and runs the slots. The moc file is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestSettingsWindow)
#include "tst_settingswindow.moc"
