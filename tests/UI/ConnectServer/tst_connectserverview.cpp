// The connect-a-server sheet over the real session on a local workspace in a temporary folder, moved to the
// loopback Vikunja in both API generations: from the router's sheet in the main window and from the settings
// window's Workspace section. The pages are recorded at every change of the session's flags; pictures of the form,
// the connecting page and the progress page go to the build folder.
#include "../MainWindowTesting.h"
#include "../Settings/SettingsTesting.h"
#include "../UITesting.h"
#include "SessionTesting.h"

#include "UI/ConnectServer/ConnectServerView.h"
#include "UI/Settings/LocalWorkspaceSection.h"
#include "UI/Settings/SettingsView.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Shell/SheetDialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QtTest>

using UITesting::MainWindowHarness;
using Page = ConnectServerView::Page;

namespace {

// Compared letter for letter, with the typographic apostrophe. A refused log-in and a copy that
// breaks off share this title.
const QString kConnectTitle = QStringLiteral("Couldn’t Connect Server");

// A local workspace with a project and a tag, opened in the session.
bool openLocalWorkspace(SignInFixture& fixture)
{
    // Stops with false at the first step that fails. The tests count on exactly this content: one
    // project named Garden and one label, which they look for on the server after the copy.
    AppSession& session = *fixture.session;
    if (!fixture.run(session.useLocalWorkspace()))
        return false;
    ProjectDraft project;
    project.title = QStringLiteral("Garden");
    if (!runToEnd(session.createProject(project)).value)
        return false;
    return runToEnd(session.createLabel(LabelDraft{QStringLiteral("Home"), QStringLiteral("ff8800")}))
        .value.has_value();
}

// Pages seen at each change of the session's flags, and what the sheet offered on the progress page.
struct PageLog
{
    // A page is added only when it differs from the last one, so the list shows the order of pages
    // and not the number of signals.
    QList<Page> pages;
    // These flags are sticky: once a signal has found something wrong, later good ones do not
    // clear it. All start at the good value, so a log that never saw the progress page looks fine
    // too; tests must also check that the page was reached.
    bool cancelEverEnabledDuringCopy = false;
    bool dismissibleDuringCopy = false;
    bool connectEverEnabledWhileBusy = false;
    bool escapeClosedDuringCopy = false;
    bool barReadsStage = true;
    bool picturedCounted = false;
    bool picturedUncounted = false;

    // Takes a way to find the sheet instead of a pointer, because the sheet may close between two
    // signals. The connections hang on the session and write through this log, so the log must
    // exist whenever the session signals.
    void watch(AppSession& session, const std::function<ConnectServerView*()>& sheet)
    {
        const auto record = [this, sheet, &session] {
            // The sheet heard the same signal first: it was connected before this.
            ConnectServerView* view = sheet();
            // The session goes on signalling after the sheet has closed, and then there is nothing
            // to record.
            if (!view)
                return;
            const Page page = view->page();
            if (pages.isEmpty() || pages.last() != page)
                pages.append(page);
            if (session.isConnectingServer() && view->connectButton()->isEnabled())
                connectEverEnabledWhileBusy = true;
            if (page == Page::progress) {
                cancelEverEnabledDuringCopy |= view->cancelButton()->isEnabled();
                // Read out as the stage and the count, whatever the bar's number.
                const MigrationProgress progress = *session.migration();
                // The counter belongs on the page only from a total of 1 up. isVisibleTo() asks
                // about the label within the sheet, whether or not the sheet itself is on screen.
                barReadsStage &=
                    view->progressBar()->accessibleName() == MigrationProgress::title(progress.stage) &&
                    view->stageLabel()->text() == MigrationProgress::title(progress.stage) &&
                    view->progressBar()->accessibleDescription() == ConnectServerView::counterText(progress) &&
                    view->counterLabel()->isVisibleTo(view) == (progress.total >= 1);
                dismissibleDuringCopy |= !view->isInteractiveDismissDisabled();
                // Pressed at every change during the copy, not once, so that no stage can let the
                // sheet close. Looking the sheet up again afterwards tells whether it did.
                QTest::keyClick(view, Qt::Key_Escape);
                escapeClosedDuringCopy |= sheet() == nullptr;
                const bool counted = view->counterLabel()->isVisible();
                // The condition picks one of the two flags, and the line below sets the same one:
                // one picture with the counter and one without, however many changes arrive.
                if (!(counted ? picturedCounted : picturedUncounted)) {
                    (counted ? picturedCounted : picturedUncounted) = true;
                    UITesting::savePicture(view, counted ? QStringLiteral("connect-progress-counter")
                                                         : QStringLiteral("connect-progress-no-counter"));
                }
            }
        };
        // Both signals are needed: the first marks the start and end of a connect, the second each
        // step of the copy. The two copies of the lambda write to the same log.
        QObject::connect(&session, &AppSession::isConnectingServerChanged, &session, record);
        QObject::connect(&session, &AppSession::migrationChanged, &session, record);
    }
};

// Fills the form by key strokes, so that the fields' own change handling runs as for a user. It
// expects empty secret and code fields, since it adds to what they hold; an empty code types
// nothing.
void typeForm(ConnectServerView* sheet, const QString& address, AuthMethod method, const QString& secret,
              const QString& code = {})
{
    // The form may open with an address the session already knows; selected, it is replaced by the
    // typing instead of extended.
    sheet->serverField()->selectAll();
    QTest::keyClicks(sheet->serverField(), address);
    // The picker's button ids are the AuthMethod values. The method comes before the secret
    // because it decides which fields are on show.
    sheet->methodPicker()->button(int(method))->click();
    if (method == AuthMethod::password) {
        sheet->usernameField()->selectAll();
        QTest::keyClicks(sheet->usernameField(), QStringLiteral("ada"));
        QTest::keyClicks(sheet->passwordField(), secret);
        QTest::keyClicks(sheet->totpField(), code);
    } else {
        QTest::keyClicks(sheet->apiTokenField(), secret);
    }
}

} // namespace

// Each test that needs a session builds its own fixture, puts the sheet up by setting the
// session's presentation or through the settings window, and then waits on the session's state.
// The two table tests call static functions of the view and need neither.
class TestConnectServerView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // Closed sheets and windows may be waiting for a deferred delete; it is carried out here so
    // that none reaches into the next test.
    void cleanup() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    void pageChoice_data()
    {
        // The page travels as an int, which spares the enum a registration as a metatype.
        QTest::addColumn<bool>("migration");
        QTest::addColumn<bool>("connecting");
        QTest::addColumn<int>("page");
        QTest::newRow("idle") << false << false << int(Page::form);
        QTest::newRow("connecting") << false << true << int(Page::connecting);
        QTest::newRow("copying") << true << true << int(Page::progress);
        // Shows the order of the choice: a migration is looked at first, then the connecting flag,
        // and the form is what remains.
        QTest::newRow("progress alone still wins") << true << false << int(Page::progress);
    }
    void pageChoice()
    {
        QFETCH(bool, migration);
        QFETCH(bool, connecting);
        QFETCH(int, page);
        QCOMPARE(int(ConnectServerView::pageFor(migration, connecting)), page);
    }

    void fractionAndCounter_data()
    {
        // The fraction is held between 0 and 1, while the counter repeats the numbers as they are:
        // 9 of 4 would be 2.25 and becomes 1.0, yet still reads "9 of 4". A total of 0 or less
        // gives 0.0, so nothing is divided by it.
        QTest::addColumn<qint64>("completed");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QString>("counter");
        QTest::newRow("nothing to count") << qint64(0) << qint64(0) << 0.0 << "0 of 0";
        QTest::newRow("negative total") << qint64(3) << qint64(-1) << 0.0 << "3 of -1";
        QTest::newRow("a quarter") << qint64(1) << qint64(4) << 0.25 << "1 of 4";
        QTest::newRow("all") << qint64(7) << qint64(7) << 1.0 << "7 of 7";
        QTest::newRow("more than the total is full") << qint64(9) << qint64(4) << 1.0 << "9 of 4";
    }
    void fractionAndCounter()
    {
        QFETCH(qint64, completed);
        QFETCH(qint64, total);
        QFETCH(double, fraction);
        QFETCH(QString, counter);
        const MigrationProgress progress{MigrationProgress::Stage::tasks, completed, total};
        QCOMPARE(ConnectServerView::fraction(progress), fraction);
        QCOMPARE(ConnectServerView::counterText(progress), counter);
    }

    // The form's fields, the method picker and the submit rule, as typed.
    void formAndSubmitRule()
    {
        SignInFixture fixture;
        QVERIFY(openLocalWorkspace(fixture));
        // Declared after the fixture and so destroyed before it: the window must not outlive the
        // session it shows.
        MainWindowHarness w(fixture);
        AppSession& session = *fixture.session;
        // Sets the presentation on the session directly, so the sheet opens without a way through
        // menus or buttons.
        SessionTesting::of(session).setPresentation(AppPresentation::plain(AppPresentation::Kind::connectServer));
        QVERIFY(w.waitForSheet<ConnectServerView>());
        ConnectServerView* sheet = w.sheet<ConnectServerView>();
        QCOMPARE(w.dialog()->windowTitle(), QStringLiteral("Connect a Server"));
        QVERIFY(sheet->minimumWidth() >= 480 && sheet->minimumHeight() >= 520);
        QCOMPARE(sheet->page(), Page::form);
        QCOMPARE(sheet->serverField()->placeholderText(), QStringLiteral("https://vikunja.example.com"));
        QCOMPARE(sheet->passwordField()->echoMode(), QLineEdit::Password);
        QCOMPARE(sheet->apiTokenField()->echoMode(), QLineEdit::Password);
        QCOMPARE(sheet->apiTokenField()->placeholderText(), QStringLiteral("tk_…"));
        QVERIFY(sheet->totpField()->isVisible());
        QVERIFY(!sheet->apiTokenField()->isVisible());
        QVERIFY(!sheet->connectButton()->isEnabled());
        // As the default button it answers Return.
        QVERIFY(sheet->connectButton()->isDefault());

        // Spaces only: not filled. The address and user name go to the session as they are typed.
        QTest::keyClicks(sheet->serverField(), QStringLiteral("   "));
        QTest::keyClicks(sheet->usernameField(), QStringLiteral("  "));
        QTest::keyClicks(sheet->passwordField(), QStringLiteral("pw"));
        // The session gets the blanks untrimmed; only the submit rule looks past them.
        QCOMPARE(session.serverAddress(), QStringLiteral("   "));
        QVERIFY(!sheet->connectButton()->isEnabled());
        QTest::keyClicks(sheet->serverField(), QStringLiteral("tasks.example.com"));
        QCOMPARE(session.serverAddress(), QStringLiteral("   tasks.example.com"));
        // The address is filled now, but the user name still consists of blanks, and that alone
        // keeps the button off.
        QVERIFY(!sheet->connectButton()->isEnabled());
        QTest::keyClicks(sheet->usernameField(), QStringLiteral("ada"));
        QVERIFY(sheet->connectButton()->isEnabled());
        // A password of one space counts; the two-factor code is never needed.
        sheet->passwordField()->setText(QStringLiteral(" "));
        // The password is only asked to be non-empty, because a blank can be a real part of it.
        QVERIFY(sheet->connectButton()->isEnabled());
        sheet->passwordField()->clear();
        QVERIFY(!sheet->connectButton()->isEnabled());
        sheet->passwordField()->setText(QStringLiteral("secret"));
        UITesting::savePicture(w.dialog(), QStringLiteral("connect-form-password"));

        // The token mode: no user name, password or code, no help text.
        sheet->methodPicker()->button(int(AuthMethod::apiToken))->click();
        QCOMPARE(sheet->method(), AuthMethod::apiToken);
        QVERIFY(sheet->apiTokenField()->isVisible());
        QVERIFY(!sheet->totpField()->isVisible() && !sheet->usernameField()->isVisible() &&
                !sheet->passwordField()->isVisible());
        // What was typed for the password method does not count here: the rule looks at the fields
        // of the chosen method, and the token is still empty.
        QVERIFY(!sheet->connectButton()->isEnabled());
        QTest::keyClicks(sheet->apiTokenField(), QStringLiteral(" \t"));
        // Unlike a password, a token made of blanks is taken as not filled.
        QVERIFY(!sheet->connectButton()->isEnabled());
        QTest::keyClicks(sheet->apiTokenField(), QStringLiteral("tk_abc"));
        QVERIFY(sheet->connectButton()->isEnabled());
        UITesting::savePicture(w.dialog(), QStringLiteral("connect-form-token"));

        // "Cancel" on the form only closes the sheet.
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QVERIFY(w.closed());
        QCOMPARE(session.mode(), WorkspaceMode::local);
        // Typing, switching the method and cancelling must not contact the server at all; a
        // request comes only with Connect.
        QVERIFY(fixture.server.requests().isEmpty());
    }

    // Through the router's sheet: password, two-factor code and token, in both generations; the pages go form,
    // connecting, progress, and the sheet closes once the workspace lives on the server.
    void connectsFromTheRouterSheet_data()
    {
        QTest::addColumn<int>("generation");
        QTest::addColumn<int>("method");
        QTest::addColumn<bool>("twoFactor");
        // Two generations with three ways to sign in make six rows, named like "v1 password".
        for (int generation : {1, 2}) {
            const QByteArray v = "v" + QByteArray::number(generation);
            QTest::newRow(v + " password") << generation << int(AuthMethod::password) << false;
            QTest::newRow(v + " two-factor code") << generation << int(AuthMethod::password) << true;
            QTest::newRow(v + " API token") << generation << int(AuthMethod::apiToken) << false;
        }
    }
    void connectsFromTheRouterSheet()
    {
        QFETCH(int, generation);
        QFETCH(int, method);
        QFETCH(bool, twoFactor);
        SignInFixture fixture(generation);
        QVERIFY(openLocalWorkspace(fixture));
        // Set before the log-in, so that the server asks for the code from the first attempt.
        if (twoFactor)
            fixture.vikunja->totpPasscode = QStringLiteral("123456");
        MainWindowHarness w(fixture);
        AppSession& session = *fixture.session;
        SessionTesting::of(session).setPresentation(AppPresentation::plain(AppPresentation::Kind::connectServer));
        QVERIFY(w.waitForSheet<ConnectServerView>());
        ConnectServerView* sheet = w.sheet<ConnectServerView>();
        PageLog log;
        // Has to follow the opening of the sheet. Qt calls slots in the order they were connected,
        // so the sheet turns its page first and the log then reads the new one; the other way
        // round it would record the page before.
        log.watch(session, [&w] { return w.sheet<ConnectServerView>(); });

        const bool token = AuthMethod(method) == AuthMethod::apiToken;
        // The code is typed with a blank on either side although the server's passcode has none,
        // and the connect must still succeed.
        typeForm(sheet, fixture.address(), AuthMethod(method),
                 token ? QStringLiteral("tk_abc") : QStringLiteral("secret"),
                 twoFactor ? QStringLiteral(" 123456 ") : QString());
        // Submits with Return from the secret's field; the other tests click the button.
        QTest::keyClick(token ? sheet->apiTokenField() : sheet->passwordField(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return session.mode() == WorkspaceMode::server; }, 20000));
        QVERIFY(w.closed());
        QVERIFY(!session.isConnectingServer());
        QVERIFY(!session.errorMessage());
        // The form is not the first entry, because recording starts with the first change of the
        // flags. value(0) also copes with an empty list, so a missing signal fails the comparison
        // instead of crashing.
        QCOMPARE(log.pages.value(0), Page::connecting);
        QVERIFY(log.pages.contains(Page::progress));
        QVERIFY(!log.cancelEverEnabledDuringCopy);
        QVERIFY(log.barReadsStage);
        QVERIFY(!log.dismissibleDuringCopy);
        QVERIFY(!log.escapeClosedDuringCopy);
        QVERIFY(!log.connectEverEnabledWhileBusy);
        QVERIFY(fixture.vikunja->projectTitled(QStringLiteral("Garden")));
        QCOMPARE(fixture.vikunja->labels.size(), 1);
        if (twoFactor)
            QVERIFY(fixture.vikunja->logins.last().contains("123456"));
        // The sidebar lists what the server now holds.
        const qint64 moved = fixture.vikunja->projectTitled(QStringLiteral("Garden"))->id;
        QVERIFY(
            QTest::qWaitFor([&] { return UITesting::sidebarShows(w.sidebar(), SidebarSelection::project(moved)); }));
    }

    // A refused log-in and a failure mid-copy: the connect title, and the form back with everything as typed. The
    // next connect resumes the copy and creates nothing twice.
    void refusedLogInKeepsTheForm()
    {
        SignInFixture fixture;
        QVERIFY(openLocalWorkspace(fixture));
        MainWindowHarness w(fixture);
        AppSession& session = *fixture.session;
        SessionTesting::of(session).setPresentation(AppPresentation::plain(AppPresentation::Kind::connectServer));
        QVERIFY(w.waitForSheet<ConnectServerView>());
        ConnectServerView* sheet = w.sheet<ConnectServerView>();
        // The blanks around the password make the later comparison strict: a form that trimmed it
        // or filled it in again would show.
        typeForm(sheet, fixture.address(), AuthMethod::password, QStringLiteral(" wrong "), QStringLiteral("12"));
        QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return session.errorTitle().has_value(); }, 20000));
        QCOMPARE(*session.errorTitle(), kConnectTitle);
        // The alert can be there before the connect has fully ended, and the form returns only
        // once the connecting flag is off, so both are waited for.
        QVERIFY(QTest::qWaitFor([&] { return !session.isConnectingServer(); }));
        // The very same sheet, not a new one opened in its place, which could have lost what was
        // typed.
        QVERIFY(w.sheet<ConnectServerView>() == sheet);
        QCOMPARE(sheet->page(), Page::form);
        QCOMPARE(sheet->pages()->currentIndex(), 0);
        QCOMPARE(sheet->serverField()->text(), fixture.address());
        QCOMPARE(sheet->usernameField()->text(), QStringLiteral("ada"));
        QCOMPARE(sheet->passwordField()->text(), QStringLiteral(" wrong "));
        QCOMPARE(sheet->totpField()->text(), QStringLiteral("12"));
        QCOMPARE(session.mode(), WorkspaceMode::local);
        QVERIFY(sheet->connectButton()->isEnabled());

        // The server fails mid-copy: the same alert, the form as typed; the next connect resumes the copy.
        SessionTesting::of(session).setErrorMessage(std::nullopt);
        SessionTesting::of(session).setErrorTitle(std::nullopt);
        // Projects are copied before labels, so refusing only the labels leaves the copy half
        // done, with Garden already on the server.
        fixture.vikunja->forbiddenRoutes = {QStringLiteral("POST labels")};
        sheet->passwordField()->setText(QStringLiteral("secret"));
        QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return session.errorTitle().has_value(); }, 20000));
        QCOMPARE(*session.errorTitle(), kConnectTitle);
        QVERIFY(QTest::qWaitFor([&] { return !session.isConnectingServer(); }));
        QCOMPARE(sheet->page(), Page::form);
        QCOMPARE(sheet->passwordField()->text(), QStringLiteral("secret"));
        QVERIFY(fixture.vikunja->projectTitled(QStringLiteral("Garden")));
        // Remembered instead of a fixed number, since only the difference matters: a copy that
        // began anew would create a second Garden and raise it.
        const qsizetype copied = fixture.vikunja->projects.size();
        SessionTesting::of(session).setErrorMessage(std::nullopt);
        SessionTesting::of(session).setErrorTitle(std::nullopt);
        fixture.vikunja->forbiddenRoutes.clear();
        // Nothing is typed again: the form kept after the failure must be enough to connect.
        QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return session.mode() == WorkspaceMode::server; }, 20000));
        QVERIFY(w.closed());
        QCOMPARE(fixture.vikunja->projects.size(), copied);
        QCOMPARE(fixture.vikunja->labels.size(), 1);
    }

    // "Cancel" on the connecting page: the sheet goes at once, no alert follows, the session ends its connect. The
    // window holding the sheet going away stops it too.
    void cancelWhileConnecting()
    {
        SignInFixture fixture;
        QVERIFY(openLocalWorkspace(fixture));
        MainWindowHarness w(fixture);
        AppSession& session = *fixture.session;
        SessionTesting::of(session).setPresentation(AppPresentation::plain(AppPresentation::Kind::connectServer));
        QVERIFY(w.waitForSheet<ConnectServerView>());
        ConnectServerView* sheet = w.sheet<ConnectServerView>();
        typeForm(sheet, fixture.address(), AuthMethod::password, QStringLiteral("secret"));
        // Must be arranged before the click. The dropped request holds up the connect, which
        // leaves time to look at the connecting page and to cancel.
        fixture.vikunja->dropNext(QStringLiteral("GET"), QRegularExpression(QStringLiteral("^info$")));
        QTest::mouseClick(sheet->connectButton(), Qt::LeftButton);
        // No drop pending any more means that the request has reached the server, so the connect
        // is truly under way.
        QVERIFY(QTest::qWaitFor([&] { return !fixture.vikunja->hasPendingDrop(); }, 20000));
        QCoreApplication::processEvents();
        QCOMPARE(sheet->page(), Page::connecting);
        QCOMPARE(sheet->pages()->currentIndex(), 1);
        QVERIFY(!sheet->connectButton()->isEnabled());
        // Up to here a connect can still be called off; once the copy runs, the same button is
        // disabled.
        QVERIFY(sheet->cancelButton()->isEnabled());
        UITesting::savePicture(w.dialog(), QStringLiteral("connect-connecting"));
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        // Gone at once, before the session has noticed.
        QVERIFY(!session.presentation());
        QVERIFY(w.closed());
        // The sheet does not wait for the session, which winds up its connect afterwards. Only
        // then is it certain that cancelling raised no alert.
        QVERIFY(QTest::qWaitFor([&] { return !session.isConnectingServer(); }, 20000));
        QVERIFY(!session.errorMessage());
        QVERIFY(!session.errorTitle());
        QCOMPARE(session.mode(), WorkspaceMode::local);

        // The window holding the sheet goes away while connecting: the connect stops the same way.
        SessionTesting::of(session).setPresentation(AppPresentation::plain(AppPresentation::Kind::connectServer));
        QVERIFY(w.waitForSheet<ConnectServerView>());
        sheet = w.sheet<ConnectServerView>();
        // Only the password is missing: address and user name were passed to the session while
        // they were typed, and the new sheet shows them again.
        sheet->passwordField()->setText(QStringLiteral("secret"));
        // This time the log-in is held up, so the stop is tried at a later step than in the first
        // half.
        fixture.vikunja->dropNext(QStringLiteral("POST"), QRegularExpression(QStringLiteral("^login$")));
        QTest::keyClick(sheet->passwordField(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !fixture.vikunja->hasPendingDrop(); }, 20000));
        QVERIFY(session.isConnectingServer());
        // Destroys the sheet along with the window, so the sheet pointer must not be used from
        // here on. The session belongs to the fixture and lives on, which lets the end of the
        // connect be observed.
        w.window.reset();
        QVERIFY(QTest::qWaitFor([&] { return !session.isConnectingServer(); }, 20000));
        QVERIFY(!session.errorMessage());
        QCOMPARE(session.mode(), WorkspaceMode::local);
    }

    // From the settings window's Workspace section: the sheet over the settings window; Escape closes it and clears
    // the section's flag; a connect moves the workspace and the window shows the connection section.
    void connectsFromTheSettingsWindow()
    {
        SignInFixture fixture;
        QVERIFY(openLocalWorkspace(fixture));
        SettingsObjects objects(fixture.defaults);
        QWidget main;
        main.show();
        SettingsWindow* window = SettingsWindow::showOrRaise(objects.context(fixture.session.get()), &main);
        AppSession& session = *fixture.session;
        // Searched anew at each call, because the section disappears once the workspace has moved
        // to the server.
        const auto section = [window] { return window->findChild<LocalWorkspaceSection*>(); };
        QVERIFY(section());
        QVERIFY(section()->connectButton()->isEnabled());
        // A closed dialog can still exist as a child until its deferred delete, so only a visible
        // one counts as open.
        const auto sheet = [window]() -> ConnectServerView* {
            auto* dialog = window->findChild<SheetDialog*>();
            return dialog && dialog->isVisible() ? dialog->findChild<ConnectServerView*>() : nullptr;
        };

        section()->connectButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return sheet(); }));
        QVERIFY(section()->connectSheet());
        QCOMPARE(section()->connectSheet()->parentWidget(), window);
        // Window modal: it holds back the settings window it belongs to, not every window of the
        // application.
        QCOMPARE(section()->connectSheet()->windowModality(), Qt::WindowModal);
        // Sent to the text field, where the focus would be, so the key has to find its way from
        // there up to the dialog.
        QTest::keyClick(sheet()->serverField(), Qt::Key_Escape);
        // The section's own record and the dialog are waited for separately. A record left behind
        // could keep the second click from opening the sheet again.
        QVERIFY(QTest::qWaitFor([&] { return !section()->connectSheet(); }));
        QVERIFY(QTest::qWaitFor([&] { return !sheet(); }));

        section()->connectButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return sheet(); }));
        PageLog log;
        // Attached only now, to follow the second sheet; the lookup gives null once that one has
        // closed.
        log.watch(session, sheet);
        typeForm(sheet(), fixture.address(), AuthMethod::password, QStringLiteral("secret"));
        QTest::mouseClick(sheet()->connectButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return session.mode() == WorkspaceMode::server; }, 20000));
        QVERIFY(QTest::qWaitFor([&] { return !sheet(); }));
        QVERIFY(log.pages.contains(Page::progress));
        QVERIFY(!log.escapeClosedDuringCopy);
        // The window rebuilds its sections after the change of mode, possibly a little later, so
        // both signs are awaited together: another first header, and the local section gone.
        QVERIFY(QTest::qWaitFor(
            [&] { return window->form()->sectionHeaders().value(0) != QStringLiteral("Workspace") && !section(); }));
        QVERIFY(window->findChild<QWidget*>(QStringLiteral("settings.section.connection")));
        QVERIFY(!session.errorMessage());
    }
};

QTEST_MAIN(TestConnectServerView)
#include "tst_connectserverview.moc"
