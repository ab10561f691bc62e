// The settings form over a session of fakes: which sections it shows and in what order, the connection rows, the
// sign-out confirmation, the workspace section and every preference section bound both ways.
#include "../UITesting.h"
#include "BackendSession.h"
#include "ClientTesting.h"
#include "SessionFakes.h"
#include "SessionTesting.h"
#include "SettingsTesting.h"

#include "Diagnostics/ErrorReporting.h"
#include "Session/StoredSetting.h"
#include "UI/Settings/SignOutSection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using ClientTesting::RecordingReporter;

// Lets an optional API version be a test data column: addColumn and QFETCH carry values through
// QVariant, which needs the type declared.
Q_DECLARE_METATYPE(std::optional<APIVersion>)

namespace {

// Leaves out hidden buttons, so a choice that is withdrawn counts as gone whether the box removes
// or hides it. isHidden asks about the button itself and does not depend on the box being on
// screen.
QStringList buttonTexts(const QMessageBox* box)
{
    QStringList texts;
    for (QAbstractButton* button : box->buttons())
        if (!button->isHidden())
            texts.append(button->text());
    return texts;
}

// Finds a control by its object name, at any depth below the parent. The result is null if the
// name is missing or belongs to another widget type, so a wrong type fails like a missing control.
template <class T> T* control(const QWidget* parent, const QString& name)
{
    return parent->findChild<T*>(name);
}

} // namespace

// Slots work on a fresh fixture and fresh settings objects that share one store, so a value
// written by a control can be read back from the store as well as from its settings object. Forms
// are locals of the slots and are therefore gone before cleanup takes away the objects they point
// to.
class TestSettingsView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SessionFixture> m_fixture;
    std::unique_ptr<SettingsObjects> m_objects;

    AppSession& session() { return *m_fixture->session; }
    // Puts the session into the state of a signed-in server account by writing the values
    // directly, without any request. Tests change single values afterwards, so this has to come
    // first.
    void serverAccount()
    {
        SessionTesting::of(session()).setMode(WorkspaceMode::server);
        SessionTesting::of(session()).setServerAddress(QStringLiteral("https://tasks.example.com"));
        SessionTesting::of(session()).setUsername(QStringLiteral("ada"));
        SessionTesting::of(session()).setApiVersion(APIVersion::v2);
        SessionTesting::of(session()).setPhase(SessionPhase::signedIn);
    }

private slots:
    void init()
    {
        m_fixture = std::make_unique<SessionFixture>();
        // The settings objects get the fixture's own store, which is why the tests can check
        // stored values through m_fixture->defaults.
        m_objects = std::make_unique<SettingsObjects>(m_fixture->defaults);
    }
    void cleanup()
    {
        // Error reporting is global to the process, not part of the fixture. Without these three
        // resets an endpoint set by one test would give the next one a Privacy section.
        ErrorReporting::applyEnabled(false);
        ErrorReporting::Testing::setEndpoint(std::nullopt);
        ErrorReporting::setClient(nullptr);
        // The settings objects are released before the fixture, in the reverse order of init.
        m_objects.reset();
        m_fixture.reset();
    }

    void sectionsFollowModeAndWhatTheBuildHas_data();
    void sectionsFollowModeAndWhatTheBuildHas();
    void modeChangeBuildsTheAccountSectionAnew();
    void connectionRows_data();
    void connectionRows();
    void confirmationTitles_data();
    void confirmationTitles();
    void signOutConfirmation();
    void sendingBeforeSignOutSaysWhatHappens();
    void workspaceSection();
    void minimumSizeGrowsWithZoom();

    void remindersFollowTheCoordinator();
    void appearanceBoundBothWays();
    void zoomStepperStopsAtItsLimits();
    void zoomPercentageFollowsTheLocale();
    void constellationSwitchAndFooters();
    void quickAddMagicStoredFlag_data();
    void quickAddMagicStoredFlag();
    void quickEntryChordsWrittenAsRawValues();
    void updatesWithAController();
    void privacyOnlyWithAnEndpoint();
};

void TestSettingsView::sectionsFollowModeAndWhatTheBuildHas_data()
{
    // Values are streamed in the order in which the columns are added. The phase was added last,
    // so it closes each row, after the headers.
    QTest::addColumn<WorkspaceMode>("mode");
    QTest::addColumn<bool>("coordinator");
    QTest::addColumn<bool>("updater");
    QTest::addColumn<bool>("endpoint");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<SessionPhase>("phase");
    const QStringList middle{QStringLiteral("Appearance"), QStringLiteral("Constellation"),
                             QStringLiteral("Quick Add Magic")};
    // The empty string at the end is the sign-out section, which has no header. It appears in the
    // rows for a signed-in server account and is what the signed-out row lacks.
    QTest::newRow("server, this build") << WorkspaceMode::server << false << false << false
                                        << (QStringList{QStringLiteral("Connection")} + middle +
                                            QStringList{QStringLiteral("Quick Entry"), QString()})
                                        << SessionPhase::signedIn;
    // Signed out, the server's sections stay but there is nothing to sign out of.
    QTest::newRow("server, signed out") << WorkspaceMode::server << false << false << false
                                        << (QStringList{QStringLiteral("Connection")} + middle +
                                            QStringList{QStringLiteral("Quick Entry")})
                                        << SessionPhase::signedOut;
    // Local mode swaps Connection for Workspace and has no sign-out section. Reminders, Updates
    // and Privacy are absent because their coordinator, controller and endpoint are.
    QTest::newRow("local, this build") << WorkspaceMode::local << false << false << false
                                       << (QStringList{QStringLiteral("Workspace")} + middle +
                                           QStringList{QStringLiteral("Quick Entry")})
                                       << SessionPhase::signedOut;
    QTest::newRow("server, everything") << WorkspaceMode::server << true << true << true
                                        << (QStringList{QStringLiteral("Connection"), QStringLiteral("Reminders")} +
                                            middle +
                                            QStringList{QStringLiteral("Updates"), QStringLiteral("Quick Entry"),
                                                        QStringLiteral("Privacy"), QString()})
                                        << SessionPhase::signedIn;
    // The phase is signedIn here on purpose: a local workspace has no sign-out section even then,
    // so the phase counts only in server mode.
    QTest::newRow("local, everything") << WorkspaceMode::local << true << true << true
                                       << (QStringList{QStringLiteral("Workspace"), QStringLiteral("Reminders")} +
                                           middle +
                                           QStringList{QStringLiteral("Updates"), QStringLiteral("Quick Entry"),
                                                       QStringLiteral("Privacy")})
                                       << SessionPhase::signedIn;
}

void TestSettingsView::sectionsFollowModeAndWhatTheBuildHas()
{
    QFETCH(WorkspaceMode, mode);
    QFETCH(bool, coordinator);
    QFETCH(bool, updater);
    QFETCH(bool, endpoint);
    QFETCH(QStringList, headers);
    QFETCH(SessionPhase, phase);
    // Starts from the full server account; the row's mode and phase then replace the ones set
    // here. The address and user name stay, so a local row also shows that leftover server data
    // brings no Connection section.
    serverAccount();
    SessionTesting::of(session()).setMode(mode);
    // The account section is chosen by the mode alone; the phase decides only whether there is a sign-out.
    SessionTesting::of(session()).setPhase(phase);
    // Set before the form is built, because the headers are compared right after construction,
    // with no turn of the event loop in between.
    if (endpoint)
        ErrorReporting::Testing::setEndpoint(QStringLiteral("https://reports.example.com/api/1/store"));
    // The factory writes the controller's address into this pointer, so it is declared before the
    // updates and outlives them. The updates in turn are declared before the form that uses them.
    FakeUpdater* fake = nullptr;
    std::unique_ptr<SoftwareUpdates> updates =
        updater ? updatesWithController(&fake) : std::make_unique<SoftwareUpdates>();
    SettingsView form(m_objects->context(&session(), coordinator), updates.get());
    QCOMPARE(form.sectionHeaders(), headers);
    QCOMPARE(form.windowTitle(), QStringLiteral("Settings"));
}

void TestSettingsView::modeChangeBuildsTheAccountSectionAnew()
{
    serverAccount();
    // Unsent work is present, so the section that is replaced below is one in the middle of
    // sending.
    SessionTesting::of(session()).setPendingSyncTaskIDs({4});
    SettingsView form(m_objects->context(&session()));
    // A guarded pointer, because the test has to see the section's deletion: it turns null by
    // itself when the section is destroyed.
    QPointer<SignOutSection> signOut = qobject_cast<SignOutSection*>(form.sections().constLast());
    QVERIFY(signOut);
    // Puts the old section into a state of its own. If the form kept that section and showed it
    // again later, the button would still be disabled at the end.
    signOut->setSendingBeforeSignOut(true);
    QVERIFY(!signOut->signOutButton()->isEnabled());

    SessionTesting::of(session()).setMode(WorkspaceMode::local);
    // Read straight after the setter, so the form must rebuild its list within the mode signal and
    // not on a later turn.
    QCOMPARE(form.sectionHeaders().constFirst(), QStringLiteral("Workspace"));
    QVERIFY(!qobject_cast<SignOutSection*>(form.sections().constLast()));
    SessionTesting::of(session()).setMode(WorkspaceMode::server);
    // Widgets given to deleteLater are removed by a deferred delete event. Sending that kind of
    // event explicitly destroys the old section now, without relying on a return to the main loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(signOut.isNull());
    // The new section is judged by its state, not by its address, since a new object may be placed
    // where the deleted one was.
    auto* fresh = qobject_cast<SignOutSection*>(form.sections().constLast());
    QVERIFY(fresh);
    QVERIFY(!fresh->isSendingBeforeSignOut());
    QVERIFY(fresh->signOutButton()->isEnabled());
    QCOMPARE(form.sectionHeaders().constFirst(), QStringLiteral("Connection"));
}

void TestSettingsView::connectionRows_data()
{
    // An optional, so that a row can also stand for a session whose API version is not known yet.
    QTest::addColumn<std::optional<APIVersion>>("api");
    QTest::addColumn<bool>("withInstance");
    QTest::addColumn<AuthMethod>("auth");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<int>("pending");
    // Row label → value; a row not listed must be absent.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("footer");
    const QString server = QStringLiteral("https://tasks.example.com");
    const QString offlineFooter =
        QStringLiteral("Kovra can’t reach the server. Changes you make are saved here and sent when it can.");
    QTest::newRow("online, password, v2")
        << std::optional(APIVersion::v2) << true << AuthMethod::password << false << 0
        << QStringList{"Server", server, "API", "V2", "Vikunja Version", "v0.24.1", "Signed in as", "ada"} << QString();
    // The two missing values are treated differently: the API row stays and shows a dash, while
    // the version row disappears altogether.
    QTest::newRow("no API version, no instance")
        << std::optional<APIVersion>() << false << AuthMethod::password << false << 0
        << QStringList{"Server", server, "API", "—", "Signed in as", "ada"} << QString();
    // A token session swaps the "Signed in as" row for "Signed in with"; the two are not shown
    // together.
    QTest::newRow("API token, v1") << std::optional(APIVersion::v1) << true << AuthMethod::apiToken << false << 0
                                   << QStringList{"Server",  server,           "API",      "V1", "Vikunja Version",
                                                  "v0.24.1", "Signed in with", "API Token"}
                                   << QString();
    // Being offline brings the Status row and the footer, and the waiting row has its own
    // condition: the next case has it while online. One task also checks the singular.
    QTest::newRow("offline, one task waiting")
        << std::optional(APIVersion::v2) << true << AuthMethod::password << true << 1
        << QStringList{"Server",       server, "API",    "V2",      "Vikunja Version", "v0.24.1",
                       "Signed in as", "ada",  "Status", "Offline", "Waiting to Sync", "1 task"}
        << offlineFooter;
    QTest::newRow("online, three tasks waiting")
        << std::optional(APIVersion::v2) << true << AuthMethod::password << false << 3
        << QStringList{"Server",          server,   "API", "V2", "Vikunja Version", "v0.24.1", "Signed in as", "ada",
                       "Waiting to Sync", "3 tasks"}
        << QString();
}

void TestSettingsView::connectionRows()
{
    QFETCH(std::optional<APIVersion>, api);
    QFETCH(bool, withInstance);
    QFETCH(AuthMethod, auth);
    QFETCH(bool, offline);
    QFETCH(int, pending);
    QFETCH(QStringList, rows);
    QFETCH(QString, footer);

    serverAccount();
    // Built before the row's values are set, so what is checked below has come through live
    // updates and not through construction.
    SettingsView form(m_objects->context(&session()));
    SettingsSection* section = sectionNamed(form, QStringLiteral("Connection"));
    QVERIFY(section);
    // Everything is live: the values arrive after the form was built.
    SessionTesting::of(session()).setApiVersion(api);
    if (withInstance) {
        InstanceInfo info;
        info.version = QStringLiteral("v0.24.1");
        SessionTesting::of(session()).setInstanceInfo(info);
    }
    SessionTesting::of(session()).setAuthMethod(auth);
    SessionTesting::of(session()).setIsOffline(offline);
    // Makes as many distinct ids as the row asks for: 3 gives -1, -2 and -3. The section shows
    // their number, so the ids themselves do not matter.
    AppSession::IDSet ids;
    for (int i = 0; i < pending; ++i)
        ids.insert(-1 - i);
    SessionTesting::of(session()).setPendingSyncTaskIDs(ids);
    // The section follows on the next turn of the event loop, once for all of them.
    QCoreApplication::processEvents();

    const QStringList all{"Server",         "API",    "Vikunja Version", "Signed in as",
                          "Signed in with", "Status", "Waiting to Sync"};
    // Goes through every label, not just the expected ones, so a row that shows although it is not
    // listed fails as well.
    for (const QString& label : all) {
        const qsizetype at = rows.indexOf(label);
        QWidget* row = section->row(label);
        // A row exists even while it is not shown; absent in the table means hidden, not missing
        // from the section.
        QVERIFY(row);
        // Labels stand at even positions and values at odd ones: in the first case "API" is at 2
        // and "V2" at 3. The parity check keeps a value that happens to read like a label from
        // counting as a row. The label is printed on failure to name the row.
        QVERIFY2(showsIn(row, section) == (at >= 0 && at % 2 == 0), qPrintable(label));
        if (at >= 0)
            QCOMPARE(section->rowValue(label), rows.at(at + 1));
    }
    QCOMPARE(section->footer(), footer);
    // Looks through all visible labels rather than the named rows, since the user name could also
    // turn up outside them. The account still has the name "ada", so there is something to leak.
    if (auth == AuthMethod::apiToken) {
        // The user name is never shown for a token session.
        for (const QLabel* label : section->findChildren<QLabel*>())
            QVERIFY(!label->isVisibleTo(section) || label->text() != QStringLiteral("ada"));
    }
}

void TestSettingsView::confirmationTitles_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("title");
    // With nothing unsent the title is a plain question. The two other cases differ in number
    // throughout: "change" and "it" against "changes" and "them".
    QTest::newRow("none") << 0 << QStringLiteral("Sign out of Kovra?");
    QTest::newRow("one") << 1
                         << QStringLiteral("This device has 1 unsent change. Signing out now will lose it unless you "
                                           "send it first.");
    QTest::newRow("three") << 3
                           << QStringLiteral("This device has 3 unsent changes. Signing out now will lose them unless "
                                             "you send them first.");
}

void TestSettingsView::confirmationTitles()
{
    QFETCH(int, count);
    QFETCH(QString, title);
    // The title depends on the count alone, so it is checked without a form. The dialog tests then
    // compare against this function instead of repeating the sentences.
    QCOMPARE(SignOutSection::confirmationTitle(count), title);
}

void TestSettingsView::signOutConfirmation()
{
    serverAccount();
    SettingsView form(m_objects->context(&session()));
    // Shown because the test sends real mouse and key events, and the dialog opens over this
    // window.
    form.show();
    auto* signOut = qobject_cast<SignOutSection*>(form.sections().constLast());
    QVERIFY(signOut);
    QCOMPARE(signOut->footer(),
             QStringLiteral("The token is stored in the system keyring. Your password is never saved."));

    // Nothing queued: no send-first choice; Cancel is the default and Escape button and does nothing.
    QTest::mouseClick(signOut->signOutButton(), Qt::LeftButton);
    // The click has returned although the dialog is open, so it does not run a blocking loop of
    // its own. That is what lets the test inspect the box and press its keys.
    QMessageBox* box = signOut->confirmation();
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Sign out of Kovra?"));
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    QCOMPARE(buttonTexts(box).size(), 2);
    QVERIFY(buttonTexts(box).contains(QStringLiteral("Sign Out")));
    QCOMPARE(box->defaultButton()->text(), QStringLiteral("Cancel"));
    QCOMPARE(box->escapeButton()->text(), QStringLiteral("Cancel"));
    // Return presses the default button, which was found to be Cancel above, so a hasty Return
    // does not sign out.
    QTest::keyClick(box, Qt::Key_Return);
    // The dialog disappears on a later turn, so its end is waited for. The checks after it show
    // that neither the phase nor the mode was touched.
    QTRY_VERIFY(!signOut->confirmation());
    QCOMPARE(session().phase(), SessionPhase::signedIn);
    QCOMPARE(session().mode(), WorkspaceMode::server);

    // One task queued: the warning names it and the send-first choice comes first.
    SessionTesting::of(session()).setPendingSyncTaskIDs({-1});
    QTest::mouseClick(signOut->signOutButton(), Qt::LeftButton);
    // Fetched again: the earlier pointer belonged to the dialog that was cancelled.
    box = signOut->confirmation();
    QVERIFY(box);
    QCOMPARE(box->text(), SignOutSection::confirmationTitle(1));
    QVERIFY(buttonTexts(box).contains(QStringLiteral("Try Sending, Then Sign Out")));
    QCOMPARE(buttonTexts(box).size(), 3);
    // The platform's style arranges a message box by button roles, so the roles are checked and
    // not positions. Signing out at once is the destructive choice, while sending first is the
    // accepting one.
    for (QAbstractButton* button : box->buttons()) {
        const QMessageBox::ButtonRole expected = button->text() == QStringLiteral("Cancel") ? QMessageBox::RejectRole
                                                 : button->text() == QStringLiteral("Sign Out")
                                                     ? QMessageBox::DestructiveRole
                                                     : QMessageBox::AcceptRole;
        QCOMPARE(box->buttonRole(button), expected);
    }
    QCOMPARE(box->escapeButton()->text(), QStringLiteral("Cancel"));
    UITesting::savePicture(box, QStringLiteral("settings-signout-confirmation"));

    // The warning follows the queue while the dialog is open.
    SessionTesting::of(session()).setPendingSyncTaskIDs({-1, -2, -3});
    QCOMPARE(box->text(), SignOutSection::confirmationTitle(3));
    SessionTesting::of(session()).setPendingSyncTaskIDs({});
    QCOMPARE(box->text(), QStringLiteral("Sign out of Kovra?"));
    QVERIFY(!buttonTexts(box).contains(QStringLiteral("Try Sending, Then Sign Out")));
    box->escapeButton()->click();
    QTRY_VERIFY(!signOut->confirmation());
}

// The server cannot be reached: the section says it is trying, then that the changes still wait, and asks again;
// once they go, the session signs out.
void TestSettingsView::sendingBeforeSignOutSaysWhatHappens()
{
    // This test needs a session with a backend that can be scripted, so it brings its own. The
    // form gets that session, while the preferences still come from m_objects.
    BackendSession s;
    // One scripted answer, a transport failure, for the first attempt. The second attempt gets its
    // own script further down.
    s.backend->script(QStringLiteral("deleteTask"), {FakeBehaviour::transport()});
    OutboxFile outbox;
    // A single queued deletion of task 7, the least that makes sending necessary and sends exactly
    // the request scripted above.
    outbox.entries.append(OutboxEntry{QUuid::createUuid(), OutboxOperation::deleteTask(7)});
    QTemporaryDir folder;
    // The store lies in a temporary folder and is opened for this address and the session's own
    // user name, so the test leaves no files in the real data location.
    s.session->offlineSync().setStore(std::make_shared<OfflineStore>(
        folder.path(), QUrl(QStringLiteral("https://tasks.example.com")), s.session->username()));
    s.session->offlineSync().setOutbox(std::make_shared<OutboxFile>(outbox));
    // The outbox is put in directly, so the ids the section counts are set to match it: one entry,
    // one waiting task.
    SessionTesting::of(s.session).setPendingSyncTaskIDs({7});
    SettingsView form(m_objects->context(s.session.get()));
    form.show();
    auto* signOut = qobject_cast<SignOutSection*>(form.sections().constLast());
    QVERIFY(signOut);
    QVERIFY(signOut->statusLabel()->isHidden());

    QTest::mouseClick(signOut->signOutButton(), Qt::LeftButton);
    // Guarded, because this dialog is destroyed and another one takes its place; the pointer
    // turning null tells the two apart.
    QPointer<QMessageBox> first = signOut->confirmation();
    QVERIFY(first);
    first->findChild<QPushButton*>(QStringLiteral("settings.signOut.sendFirst"))->click();
    // Both conditions are needed. The old box must be gone and a new one open, otherwise the old
    // box could be taken for the second question.
    QTRY_VERIFY(!first && signOut->confirmation());
    QCOMPARE(s.session->phase(), SessionPhase::signedIn);
    // The failed attempt leaves the user signed in, says why, and enables the button again so that
    // another try is possible.
    QCOMPARE(signOut->statusLabel()->text(), QStringLiteral("Still signed in: 1 task waiting to sync."));
    QVERIFY(!signOut->statusLabel()->isHidden());
    QVERIFY(signOut->signOutButton()->isEnabled());
    QMessageBox* again = signOut->confirmation();
    QCOMPARE(again->text(), SignOutSection::confirmationTitle(1));
    UITesting::savePicture(signOut, QStringLiteral("settings-signout-stillwaiting"));

    // Tried again while the server answers: it shows it is sending, then signs out.
    s.backend->script(QStringLiteral("deleteTask"), {FakeBehaviour::hold()});
    again->findChild<QPushButton*>(QStringLiteral("settings.signOut.sendFirst"))->click();
    // Waits until the request has reached the backend; from here until releaseHeld the section has
    // to show that it is sending.
    QTRY_COMPARE(s.backend->heldCount(), 1);
    QCOMPARE(signOut->statusLabel()->text(), QStringLiteral("Sending your changes…"));
    QVERIFY(!signOut->statusLabel()->isHidden());
    // Disabled while sending, so a second sign-out cannot be started on top of the first.
    QVERIFY(!signOut->signOutButton()->isEnabled());
    UITesting::savePicture(signOut, QStringLiteral("settings-signout-sending"));
    // The answer to the held deletion lets the sign-out go on by itself: no further click follows
    // before the phase changes.
    s.backend->releaseHeld();
    QTRY_COMPARE(s.session->phase(), SessionPhase::signedOut);
}

void TestSettingsView::workspaceSection()
{
    // The mode is set before the form is built, so this covers a form that starts in a local
    // workspace and not one that changes to it.
    SessionTesting::of(session()).setMode(WorkspaceMode::local);
    SettingsView form(m_objects->context(&session()));
    SettingsSection* section = form.sections().constFirst();
    QCOMPARE(section->header(), QStringLiteral("Workspace"));
    QCOMPARE(section->rowValue(QStringLiteral("Workspace")), QStringLiteral("On This Device"));
    auto* connectButton = control<QPushButton>(section, QStringLiteral("settings.connectServer"));
    QVERIFY(connectButton);
    QCOMPARE(connectButton->text(), QStringLiteral("Connect a Server…"));
    // Checked relative to the section, because this form is never shown and isVisible would be
    // false for every control in it.
    QVERIFY(showsIn(connectButton, section));
    QVERIFY(connectButton->isEnabled());
    QCOMPARE(section->footer(), QStringLiteral("Your tasks are stored on this device only. Connecting a Vikunja "
                                               "server moves them there once, so they sync across your devices."));
}

void TestSettingsView::minimumSizeGrowsWithZoom()
{
    SettingsView form(m_objects->context(&session()));
    QCOMPARE(form.minimumSize(), QSize(480, 560));
    m_objects->appearance.setInterfaceZoom(1.5);
    // The base of 480 by 560 is multiplied by the zoom: 480 × 1.5 = 720 and 560 × 1.5 = 840. At
    // 0.75 it is 360 by 420, so the minimum also shrinks below its base. Both are read without a
    // turn of the event loop.
    QCOMPARE(form.minimumSize(), QSize(720, 840));
    m_objects->appearance.setInterfaceZoom(0.75);
    QCOMPARE(form.minimumSize(), QSize(360, 420));
}

void TestSettingsView::remindersFollowTheCoordinator()
{
    // One empty task is enough: the reconciliation further down is recognised as the session's by
    // its list of one.
    SessionTesting::of(session()).setTasks({VikunjaTask{}});
    SettingsView form(m_objects->context(&session()));
    SettingsSection* section = sectionNamed(form, QStringLiteral("Reminders"));
    QVERIFY(section);
    auto* enabled = control<QCheckBox>(section, QStringLiteral("settings.reminders.enabled"));
    auto* dueDate = control<QCheckBox>(section, QStringLiteral("settings.reminders.dueDate"));
    auto* warning = control<QWidget>(section, QStringLiteral("settings.reminders.warning"));
    QVERIFY(enabled && dueDate && warning);
    const QString deviceFooter = QStringLiteral("Kovra will remind you at the times you set on each task. Reminders "
                                                "are delivered by this device, so they work with or without a server.");
    const QString deniedFooter = QStringLiteral("Kovra will remind you at the times you set on each task — once the "
                                                "desktop can show notifications.");
    // The same object the form was given through the context. Writing to it stands for a real
    // coordinator storing its decision, which the fake leaves to the test.
    NotificationSettings& settings = *m_objects->coordinator.settings();

    // Off: only the switch.
    QVERIFY(!enabled->isChecked());
    QVERIFY(showsIn(enabled, section));
    QVERIFY(!showsIn(dueDate, section));
    QVERIFY(!showsIn(warning, section));
    QCOMPARE(section->footer(), deviceFooter);

    // A click asks the coordinator; the box does not flip until the coordinator stores the flag.
    enabled->click();
    QCOMPARE(m_objects->coordinator.enabledCalls, QList<bool>{true});
    QCOMPARE(m_objects->coordinator.sessions.constFirst().data(), &session());
    // A checkbox flips itself when clicked, so the form has to set it back to the stored value.
    // Without that it would show reminders as on while nothing has been stored.
    QVERIFY(!enabled->isChecked());
    QVERIFY(!settings.isEnabled());

    // Stored, permission denied: the due-time switch shows but cannot be used, with the warning.
    settings.setAuthorizationStatus(NotificationAuthorizationStatus::denied);
    settings.setEnabled(true);
    QVERIFY(enabled->isChecked());
    QVERIFY(showsIn(dueDate, section));
    QVERIFY(!dueDate->isEnabled());
    QVERIFY(showsIn(warning, section));
    QStringList warningTexts;
    // The warning is a container, so its message is looked for among all labels inside it,
    // whatever else they show.
    for (const QLabel* label : warning->findChildren<QLabel*>())
        warningTexts.append(label->text());
    QVERIFY(warningTexts.contains(
        QStringLiteral("This desktop isn’t running a notification service, so Kovra can’t show reminders.")));
    QCOMPARE(section->footer(), deniedFooter);
    UITesting::savePicture(section, QStringLiteral("settings-reminders-denied"));

    // Granted: usable, no warning; the due-time switch is stored at once and reconciles with the session's tasks.
    settings.setAuthorizationStatus(NotificationAuthorizationStatus::authorized);
    // Permission alone changed here: the same open form drops the warning, enables the switch and
    // returns to the first footer.
    QVERIFY(dueDate->isEnabled());
    QVERIFY(!showsIn(warning, section));
    QCOMPARE(section->footer(), deviceFooter);
    // This switch differs from the main one: it writes its setting itself and then asks the
    // coordinator for one reconciliation, so that the planned reminders match the new choice.
    dueDate->click();
    QVERIFY(settings.notifyAtDueDate());
    QCOMPARE(UserDefaults::boolean(*m_fixture->defaults, NotificationSettings::notifyAtDueDateKey), true);
    QCOMPARE(m_objects->coordinator.reconciled.size(), 1);
    QCOMPARE(m_objects->coordinator.reconciled.constFirst().size(), 1);

    // Turning off goes through the coordinator too.
    enabled->click();
    // The second request is recorded, and the box stays ticked because the fake stored nothing.
    // Turning off therefore waits for the coordinator just as turning on does.
    QCOMPARE(m_objects->coordinator.enabledCalls, (QList<bool>{true, false}));
    QVERIFY(enabled->isChecked());
}

void TestSettingsView::appearanceBoundBothWays()
{
    SettingsView form(m_objects->context(&session()));
    SettingsSection* section = sectionNamed(form, QStringLiteral("Appearance"));
    QVERIFY(section);
    auto* value = control<QLabel>(section, QStringLiteral("settings.interfaceZoom.value"));
    auto* stepper = control<QWidget>(section, QStringLiteral("settings.interfaceZoom"));
    auto* textSize = control<QComboBox>(section, QStringLiteral("settings.textSize"));
    auto* reset = control<QPushButton>(section, QStringLiteral("settings.resetAppearance"));
    QVERIFY(value && stepper && textSize && reset);
    // Searched inside the stepper, so the button is known to be part of it.
    auto* increment = control<QAbstractButton>(stepper, QStringLiteral("settings.interfaceZoom.increment"));
    QVERIFY(increment);

    // Nothing stored: 100%, follow the system, nothing to reset.
    QCOMPARE(value->text(), QStringLiteral("100%"));
    QCOMPARE(textSize->count(), 7);
    QCOMPARE(textSize->currentText(), QStringLiteral("Follow System"));
    QVERIFY(!reset->isEnabled());
    QCOMPARE(reset->text(), QStringLiteral("Reset Appearance"));

    // The wheel over the form's pickers without focus changes none of them.
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QStringList wheeled = UITesting::wheelOverFieldsWithoutFocus(&form);
    // Makes sure the wheel really went over the text size picker. With an empty list the next
    // check would pass without having tested anything.
    QVERIFY(wheeled.contains(QStringLiteral("settings.textSize")));
    QVERIFY(!wheeled.join(u' ').contains(QStringLiteral("changed")));
    QCOMPARE(textSize->currentText(), QStringLiteral("Follow System"));

    // Control to setting, one write each.
    QSignalSpy zoomChanges(&m_objects->appearance, &AppearanceSettings::interfaceZoomChanged);
    QSignalSpy sizeChanges(&m_objects->appearance, &AppearanceSettings::textSizeChanged);
    increment->click();
    // One step is 0.05, so 1.0 becomes 1.05 and the label reads 105%. The setting, its signal
    // count and the stored value are all checked, to catch a double write as well as a missing
    // one.
    QCOMPARE(m_objects->appearance.interfaceZoom(), 1.05);
    QCOMPARE(zoomChanges.size(), 1);
    QCOMPARE(UserDefaults::number(*m_fixture->defaults, AppearanceSettings::interfaceZoomKey), 1.05);
    QCOMPARE(value->text(), QStringLiteral("105%"));
    QVERIFY(reset->isEnabled());
    // Chosen by position, so the order of the entries is tied to the sizes: index 4 has to mean
    // large, as index 0 means following the system.
    textSize->setCurrentIndex(4);
    QCOMPARE(m_objects->appearance.textSize(), AppTextSize::large);
    QCOMPARE(sizeChanges.size(), 1);

    // Setting to control (the menu's zoom items), without writing back.
    m_objects->appearance.setInterfaceZoom(0.8);
    m_objects->appearance.setTextSize(AppTextSize::small);
    QCOMPARE(value->text(), QStringLiteral("80%"));
    QCOMPARE(textSize->currentText(), QStringLiteral("Small"));
    QCOMPARE(zoomChanges.size(), 2);
    QCOMPARE(sizeChanges.size(), 2);

    // One default alone still leaves something to reset.
    m_objects->appearance.setTextSize(AppTextSize::system);
    QVERIFY(reset->isEnabled());
    m_objects->appearance.setTextSize(AppTextSize::extraLarge);
    m_objects->appearance.setInterfaceZoom(1.0);
    QVERIFY(reset->isEnabled());
    // Moves the zoom off its default too, so that the single click below has two values to
    // restore.
    m_objects->appearance.setInterfaceZoom(1.25);
    reset->click();
    QCOMPARE(m_objects->appearance.interfaceZoom(), 1.0);
    QCOMPARE(m_objects->appearance.textSize(), AppTextSize::system);
    QVERIFY(!reset->isEnabled());
    QCOMPARE(value->text(), QStringLiteral("100%"));
    QCOMPARE(textSize->currentIndex(), 0);
}

void TestSettingsView::zoomStepperStopsAtItsLimits()
{
    SettingsView form(m_objects->context(&session()));
    auto* increment = form.findChild<QAbstractButton*>(QStringLiteral("settings.interfaceZoom.increment"));
    auto* decrement = form.findChild<QAbstractButton*>(QStringLiteral("settings.interfaceZoom.decrement"));
    auto* value = form.findChild<QLabel*>(QStringLiteral("settings.interfaceZoom.value"));
    QVERIFY(increment && decrement && value);
    // More clicks than needed: ten steps of 0.05 lead from 1.0 to 1.5, and fifteen lead from there
    // down to 0.75. A disabled button ignores click(), so the surplus clicks change nothing.
    for (int i = 0; i < 20; ++i)
        increment->click();
    QCOMPARE(m_objects->appearance.interfaceZoom(), 1.5);
    QCOMPARE(value->text(), QStringLiteral("150%"));
    QVERIFY(!increment->isEnabled());
    // At either end one button stays usable, so the user can always step back from the limit.
    QVERIFY(decrement->isEnabled());
    for (int i = 0; i < 20; ++i)
        decrement->click();
    QCOMPARE(m_objects->appearance.interfaceZoom(), 0.75);
    QCOMPARE(value->text(), QStringLiteral("75%"));
    QVERIFY(!decrement->isEnabled());
    QVERIFY(increment->isEnabled());
}

void TestSettingsView::zoomPercentageFollowsTheLocale()
{
    SettingsView form(m_objects->context(&session()));
    SettingsSection* section = sectionNamed(form, QStringLiteral("Appearance"));
    auto* value = control<QLabel>(section, QStringLiteral("settings.interfaceZoom.value"));
    m_objects->appearance.setInterfaceZoom(1.05);
    // Set on the section after the zoom, so the label has to be formatted again by the locale
    // change itself. German puts a no-break space before the percent sign, which a fixed "%1%"
    // pattern would miss.
    section->setLocale(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(value->text(), QStringLiteral("105\u00A0%"));
}

void TestSettingsView::constellationSwitchAndFooters()
{
    SettingsView form(m_objects->context(&session()));
    SettingsSection* section = sectionNamed(form, QStringLiteral("Constellation"));
    auto* toggle = control<QCheckBox>(section, QStringLiteral("settings.constellation.enabled"));
    QVERIFY(toggle);
    // Nothing has been stored yet, so this is the default: the star chart starts switched on.
    QVERIFY(toggle->isChecked());
    QCOMPARE(section->footer(), QStringLiteral("Your projects as a star chart, with each project's tasks in orbit "
                                               "around it. Reachable from the sidebar and from Quick Go To."));
    toggle->click();
    QVERIFY(!m_objects->constellation.isEnabled());
    QCOMPARE(UserDefaults::boolean(*m_fixture->defaults, ConstellationSettings::isEnabledKey), false);
    QCOMPARE(section->footer(), QStringLiteral("The star chart is hidden everywhere. Turn it back on to see it in the "
                                               "sidebar and in Quick Go To."));
    // The way back from the setting to the control: the open form has to follow a change made
    // elsewhere.
    m_objects->constellation.setEnabled(true);
    QVERIFY(toggle->isChecked());
}

void TestSettingsView::quickAddMagicStoredFlag_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("shown");
    // Without a stored value the switch is on, so a reader that takes a missing key as false would
    // fail here.
    QTest::newRow("absent") << QVariant() << true;
    QTest::newRow("false") << QVariant(false) << false;
    QTest::newRow("true") << QVariant(true) << true;
    // A text is not a stored boolean, so it counts like a missing value and gives the default of
    // true, even though the word is "no".
    QTest::newRow("text") << QVariant(QStringLiteral("no")) << true;
}

void TestSettingsView::quickAddMagicStoredFlag()
{
    QFETCH(QVariant, stored);
    QFETCH(bool, shown);
    const QString key = QStringLiteral("quickAddMagic.isEnabled");
    // The absent case must leave the key out altogether; writing an invalid value would not be the
    // same state.
    if (stored.isValid())
        m_fixture->defaults->setValue(key, stored);
    // An open New Task sheet reads the same key through its own wrapper.
    StoredSetting sheet(m_fixture->defaults, key, true);
    QSignalSpy heard(&sheet, &StoredSetting::changed);
    SettingsView form(m_objects->context(&session()));
    auto* toggle = form.findChild<QCheckBox*>(QStringLiteral("settings.quickAddMagic.enabled"));
    QVERIFY(toggle);
    QCOMPARE(toggle->isChecked(), shown);
    // Building the form must only read. Had it written the default back, the absent case would now
    // hold a value and the text would have been replaced.
    QCOMPARE(m_fixture->defaults->value(key), stored);

    // The click stores the opposite of what was shown, as a real boolean. For the text case, shown
    // as true, the store then holds false, and the other wrapper reads false and has signalled
    // once.
    toggle->click();
    QCOMPARE(UserDefaults::boolean(*m_fixture->defaults, key), !shown);
    QCOMPARE(sheet.boolValue(), !shown);
    QCOMPARE(heard.size(), 1);
    // And the other way round.
    sheet.setValue(shown);
    QCOMPARE(toggle->isChecked(), shown);
}

void TestSettingsView::quickEntryChordsWrittenAsRawValues()
{
    SettingsView form(m_objects->context(&session()));
    SettingsSection* section = sectionNamed(form, QStringLiteral("Quick Entry"));
    QVERIFY(section);
    auto* chords = section->findChild<QComboBox*>();
    QVERIFY(chords);
    QStringList titles;
    for (int i = 0; i < chords->count(); ++i)
        titles.append(chords->itemText(i));
    // The titles name keys of this platform, while the raw values below keep other names such as
    // "optionSpace". The two lists run in the same order, and that order links a title to its raw
    // value.
    QCOMPARE(titles, (QStringList{"Ctrl+Alt+Space", "Ctrl+Alt+Super+Space", "Alt+Space", "Shift+Super+Space"}));
    QCOMPARE(chords->currentIndex(), 0);
    QVERIFY(section->footer().startsWith(QStringLiteral("Alt+Space opens the window menu on many desktops")));

    const QStringList raw{"controlOptionSpace", "controlOptionCommandSpace", "optionSpace", "shiftCommandSpace"};
    // The box starts at index 0, and setting the current index again signals no change. Leaving 0
    // first and returning to it last makes each of the four steps a real change that has to be
    // written.
    for (int index : {2, 3, 1, 0}) {
        chords->setCurrentIndex(index);
        QCOMPARE(UserDefaults::string(*m_fixture->defaults, QuickEntryShortcutSettings::shortcutKey), raw.at(index));
    }
    // Changed from outside to the last entry, while the loop left the box at 0, so the selection
    // has to move.
    m_objects->quickEntry.setShortcut(GlobalHotKey::QuickEntryShortcut::shiftCommandSpace);
    QCOMPARE(chords->currentIndex(), 3);
}

void TestSettingsView::updatesWithAController()
{
    FakeUpdater* updater = nullptr;
    std::unique_ptr<SoftwareUpdates> updates = updatesWithController(&updater);
    // The pointer is filled by the factory, so this shows that the controller is made when the
    // updates are constructed, before any form asks for it.
    QVERIFY(updater);
    SettingsView form(m_objects->context(&session()), updates.get());
    SettingsSection* section = sectionNamed(form, QStringLiteral("Updates"));
    QVERIFY(section);
    auto* automatic = control<QCheckBox>(section, QStringLiteral("settings.updates.automatic"));
    QVERIFY(automatic);
    QVERIFY(!automatic->isChecked());
    automatic->click();
    QVERIFY(updater->checks);
    // The fake is changed directly and says nothing by itself. The signal sent next is what makes
    // the form read the controller again, and the tick must then go.
    updater->checks = false;
    emit updates->checksAutomaticallyChanged();
    QVERIFY(!automatic->isChecked());
    auto* check = control<QPushButton>(section, QStringLiteral("settings.updates.check"));
    QCOMPARE(check->text(), QStringLiteral("Check for Updates…"));
    check->click();
    QCOMPARE(updater->userChecks, 1);
    // The footer names just the host of the feed address given to the updates, without its scheme
    // or path.
    QCOMPARE(section->footer(), QStringLiteral("Kovra updates itself from updates.example.com. Each update is signed, "
                                               "and the signature is checked before it is installed."));
}

void TestSettingsView::privacyOnlyWithAnEndpoint()
{
    {
        // Limited to its own block, so this form is destroyed before the endpoint is set. The
        // section is then looked for in a second form, built afterwards.
        SettingsView form(m_objects->context(&session()));
        QVERIFY(!form.sectionHeaders().contains(QStringLiteral("Privacy")));
    }
    auto recorder = std::make_shared<RecordingReporter>();
    // The recorder takes the place of the reporting client before the switch is clicked, so the
    // start is counted here and no real client runs.
    ErrorReporting::setClient(recorder);
    ErrorReporting::Testing::setEndpoint(QStringLiteral("https://reports.example.com/api/1/store"));
    SettingsView form(m_objects->context(&session()));
    SettingsSection* section = sectionNamed(form, QStringLiteral("Privacy"));
    QVERIFY(section && !section->isHidden());
    auto* send = control<QCheckBox>(section, QStringLiteral("settings.diagnostics.errorReports"));
    QVERIFY(send);
    // Reporting is off until the user agrees, even though an endpoint is there.
    QVERIFY(!send->isChecked());
    QVERIFY(section->footer().startsWith(QStringLiteral("Off unless you turn it on.")));
    send->click();
    QVERIFY(m_objects->diagnostics.sendErrorReports());
    // Using the switch also counts as having been offered the choice, although the test has set
    // only the switch.
    QVERIFY(m_objects->diagnostics.hasBeenOffered());
    // The click starts the client once; the stored flag and the running client have to change
    // together.
    QCOMPARE(recorder->starts, 1);
    // Withdrawn through the setting rather than the box, to check the direction from setting to
    // control.
    m_objects->diagnostics.setSendErrorReports(false);
    QVERIFY(!send->isChecked());
}

// Supplies the main function and the QApplication that the widgets need, and runs init and cleanup
// around each slot and each data row.
QTEST_MAIN(TestSettingsView)
#include "tst_settingsview.moc"
