// The project sheet in the real main window, through the real router and sheet, over the real session: on a local
// workspace (create, sub-project, edit, archive, the parent choices following the session) and against the
// loopback Vikunja in both API generations (the description sent untouched or escaped, the identifier upper-cased
// and the colour cleaned by the session, an unreachable server keeping the sheet).
#include "../MainWindowTesting.h"
#include "../UITesting.h"
#include "SessionTesting.h"

#include "UI/ProjectEditor/ColorField.h"
#include "UI/ProjectEditor/LabelEditorView.h"
#include "UI/ProjectEditor/ProjectEditorView.h"
#include "UI/Settings/SettingsSection.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using UITesting::MainWindowHarness;

namespace {

// The result points at the element in the session's list, not at a copy, so callers note the id or
// look the project up again once the session's projects have changed. Titles are compared exactly
// and the first match wins; null means there is none.
const Project* projectTitled(const AppSession& session, const QString& title)
{
    for (const Project& project : session.projects()) {
        if (project.title == title)
            return &project;
    }
    return nullptr;
}

// In display order, so comparing against a list checks the order of the entries as well as their
// presence.
QStringList choices(QComboBox* picker)
{
    QStringList out;
    for (int i = 0; i < picker->count(); ++i)
        out.append(picker->itemText(i));
    return out;
}

// The last body the server received for `method` on a path ending in `tail`.
QJsonObject lastBody(const SignInFixture& fixture, const QByteArray& method, const QString& tail)
{
    // Kept in a local so that both reverse iterators below belong to the same list.
    const QList<RecordedRequest> requests = fixture.server.requests();
    // Newest first: when a path was requested several times, the latest body is the one returned.
    for (auto it = requests.crbegin(); it != requests.crend(); ++it) {
        if (it->method == method && it->path.endsWith(tail))
            return QJsonDocument::fromJson(it->body).object();
    }
    // With no matching request the object is empty, so a key looked up in it is undefined and a
    // comparison with an expected string fails.
    return {};
}

// A project as the loopback server holds it. A parent of 0 puts it at the top level.
Project serverProject(qint64 id, const QString& title, qint64 parent = 0, const QString& description = {})
{
    Project p;
    p.id = id;
    p.title = title;
    p.parentProjectID = parent;
    p.description = description;
    p.maxPermission = 2;
    // Follows the id, so projects 1 and 2 get the distinct positions 1.0 and 2.0.
    p.position = double(id);
    return p;
}

} // namespace

// Each slot that needs a session builds its own fixture, and its own main window on top, so no
// slot depends on what another one left behind. Only the default locale is shared.
class TestProjectEditorView : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the other slots. The expectations are written in English, so the locale of the
    // machine must not reach the formatting.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // One field varies per row while the others hold an accepted value, so a failing row points at
    // one rule. An empty identifier and an empty colour are both accepted; a title of nothing but
    // white space is not.
    void validityRule_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<bool>("valid");
        QTest::newRow("name only") << "Work"
                                   << ""
                                   << "" << true;
        QTest::newRow("spaces around the name") << "  Work "
                                                << ""
                                                << "" << true;
        QTest::newRow("spaces and line breaks only") << " \r\n\t "
                                                     << ""
                                                     << "" << false;
        // The limit is ten perceived characters, and this row sits exactly on it. The emoji row
        // below has 17 UTF-16 units (three surrogate pairs, two joiners, nine letters) but only
        // ten perceived characters, so a check on QString::size() would wrongly refuse it.
        QTest::newRow("ten characters") << "Work"
                                        << "ABCDEFGHIJ"
                                        << "" << true;
        QTest::newRow("eleven characters") << "Work"
                                           << "ABCDEFGHIJK"
                                           << "" << false;
        // The length is taken as typed, before any trimming: ten letters and a space make eleven.
        QTest::newRow("eleven with a trailing space") << "Work"
                                                      << "ABCDEFGHIJ "
                                                      << "" << false;
        // A family emoji is one character of several code points.
        QTest::newRow("ten perceived characters, more code units")
            << "Work" << QString::fromUtf16(u"\U0001F468\u200D\U0001F469\u200D\U0001F467ABCDEFGHI") << "" << true;
        QTest::newRow("six digits") << "Work"
                                    << ""
                                    << "4287F5" << true;
        // A colour is either absent or complete; a half-typed one makes the draft invalid.
        QTest::newRow("five digits") << "Work"
                                     << ""
                                     << "4287F" << false;
    }
    // Calls the static rule on a bare draft, with no window or session involved.
    void validityRule()
    {
        QFETCH(QString, title);
        QFETCH(QString, identifier);
        QFETCH(QString, hex);
        QFETCH(bool, valid);
        ProjectDraft draft;
        draft.title = title;
        draft.identifier = identifier;
        draft.hexColor = hex;
        QCOMPARE(ProjectEditorView::isValid(draft), valid);
    }

    // The test holds the seeded text at "Milk & eggs" and the stored text at its HTML form; the
    // rows vary only what the editor shows and the format.
    void wireDescription_data()
    {
        QTest::addColumn<QString>("shown");
        // The enum travels as an int, which needs no metatype registration, and is cast back in
        // the test.
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("wire");
        const QString stored = QStringLiteral("<p>Milk &amp; <b>eggs</b></p>");
        // The shown text equals the seed, so the stored text is returned as it is. Escaping the
        // shown text instead would give "Milk &amp;amp; eggs" and lose the paragraph and the bold.
        QTest::newRow("untouched HTML keeps its markup") << "Milk & eggs" << int(TaskDescriptionFormat::html) << stored;
        QTest::newRow("edited HTML is escaped, no other markup")
            << "a < b & c > d\nnext" << int(TaskDescriptionFormat::html) << "a &lt; b &amp; c &gt; d<br>next";
        // The same input as the row above: Markdown has neither its angle brackets nor its line
        // break converted.
        QTest::newRow("edited Markdown goes as typed")
            << "a < b & c > d\nnext" << int(TaskDescriptionFormat::markdown) << "a < b & c > d\nnext";
        // Equality with the seed decides before the format does, so even markup stored under
        // Markdown comes back unchanged.
        QTest::newRow("untouched Markdown is the stored text")
            << "Milk & eggs" << int(TaskDescriptionFormat::markdown) << stored;
    }
    // The arguments are, in order, the text now shown, the text the editor was seeded with, the
    // stored text and the format.
    void wireDescription()
    {
        QFETCH(QString, shown);
        QFETCH(int, format);
        QFETCH(QString, wire);
        QCOMPARE(ProjectEditorView::wireDescription(shown, QStringLiteral("Milk & eggs"),
                                                    QStringLiteral("<p>Milk &amp; <b>eggs</b></p>"),
                                                    TaskDescriptionFormat(format)),
                 wire);
    }

    // One continuous story in which each step needs the ones before it: Garden is created, Beds
    // inside it, Garden is renamed and archived, and Beds is then opened under its archived
    // parent.
    void createEditAndArchiveOnALocalWorkspace()
    {
        SignInFixture fixture;
        AppSession& session = *fixture.session;
        QVERIFY(fixture.run(session.useLocalWorkspace()));
        MainWindowHarness w(fixture);

        // "New Project": "Top Level", no Archived section, typed colour cleaned.
        QVERIFY(w.clickSidebarButton(QStringLiteral("sidebar.newProject")));
        QVERIFY(w.waitForSheet<ProjectEditorView>());
        ProjectEditorView* sheet = w.sheet<ProjectEditorView>();
        QCOMPARE(sheet->windowTitle(), QStringLiteral("New Project"));
        QCOMPARE(sheet->confirmButton()->text(), QStringLiteral("Create"));
        // The name is still empty, which the validity rule refuses.
        QVERIFY(!sheet->confirmButton()->isEnabled());
        QCOMPARE(sheet->parentPicker()->currentText(), QStringLiteral("Top Level"));
        // For a new project both accessors return null rather than a hidden widget, so callers
        // must test them before use.
        QVERIFY(!sheet->archivedToggle() && !sheet->archivedSection());
        QCOMPARE(sheet->identifierField()->placeholderText(), QStringLiteral("WORK"));
        QVERIFY(sheet->minimumWidth() >= 460 && sheet->minimumHeight() >= 420);
        // Typed with a space on either side. The lookup by the exact title "Garden" further down
        // succeeds only if the saved name was trimmed.
        QTest::keyClicks(sheet->nameField(), QStringLiteral(" Garden "));
        QTest::keyClicks(sheet->identifierField(), QStringLiteral("gdn"));
        QTest::keyClicks(sheet->colorField()->lineEdit(), QStringLiteral("#ff8800"));
        // The hash is already gone from the field itself, before anything is saved.
        QCOMPARE(sheet->colorField()->text(), QStringLiteral("ff8800"));
        // Return in the description adds a line and saves nothing.
        QTest::keyClicks(sheet->descriptionEditor(), QStringLiteral("Beds"));
        QTest::keyClick(sheet->descriptionEditor(), Qt::Key_Return);
        QTest::keyClicks(sheet->descriptionEditor(), QStringLiteral("and paths"));
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->descriptionEditor()->toPlainText(), QStringLiteral("Beds\nand paths"));
        UITesting::savePicture(w.dialog(), QStringLiteral("projecteditor-new-zoom1"));
        // In the single-line name field Return confirms the sheet, unlike in the description.
        QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        QVERIFY(w.closed());
        const Project* garden = projectTitled(session, QStringLiteral("Garden"));
        QVERIFY(garden);
        // Typed as "gdn"; the upper-casing shows in the stored project.
        QCOMPARE(garden->identifier, QStringLiteral("GDN"));
        QCOMPARE(garden->hexColor, QStringLiteral("ff8800"));
        QCOMPARE(garden->description, QStringLiteral("Beds\nand paths"));
        QVERIFY(!garden->isArchived);
        // Copied out because the steps below change the session's projects, after which the
        // pointer should not be relied on.
        const qint64 gardenID = garden->id;

        // "New Sub-project…" starts inside it.
        QVERIFY(w.triggerRowMenu(SidebarSelection::project(gardenID), QStringLiteral("New Sub-project…")));
        QVERIFY(w.waitForSheet<ProjectEditorView>());
        sheet = w.sheet<ProjectEditorView>();
        QCOMPARE(sheet->parentPicker()->currentText(), QStringLiteral("Garden"));
        // The wheel over the parent picker without focus leaves it.
        QTest::keyClicks(sheet->nameField(), QStringLiteral("Beds"));
        QCOMPARE(UITesting::wheelOverFieldsWithoutFocus(sheet), QStringList({sheet->parentPicker()->objectName()}));
        QCOMPARE(sheet->parentPicker()->currentText(), QStringLiteral("Garden"));
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        QVERIFY(w.closed());
        const Project* beds = projectTitled(session, QStringLiteral("Beds"));
        QVERIFY(beds);
        QCOMPARE(beds->parentProjectID, gardenID);
        const qint64 bedsID = beds->id;
        ProjectDraft other;
        other.title = QStringLiteral("Other");
        // Gives the edit sheet a parent to offer besides "Top Level", since Garden and Beds are
        // both left out of its choices.
        QVERIFY(runToEnd(session.createProject(other)).value);

        // "Edit Project…": seeded once; neither the project nor anything below it is offered.
        w.appearance.setInterfaceZoom(1.5);
        QVERIFY(w.triggerRowMenu(SidebarSelection::project(gardenID), QStringLiteral("Edit Project…")));
        QVERIFY(w.waitForSheet<ProjectEditorView>());
        sheet = w.sheet<ProjectEditorView>();
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Edit Project"));
        QCOMPARE(sheet->confirmButton()->text(), QStringLiteral("Save"));
        QCOMPARE(sheet->nameField()->text(), QStringLiteral("Garden"));
        QCOMPARE(sheet->identifierField()->text(), QStringLiteral("GDN"));
        // Recomputed from the session at each call, so the same lambda serves before and after the
        // project list grows. Garden and Beds are skipped because a project placed under itself or
        // under its own descendant would form a loop.
        const auto offered = [&] {
            QStringList expected{QStringLiteral("Top Level")};
            for (const ProjectPath& path : session.writableProjectPaths()) {
                if (path.id() != gardenID && path.id() != bedsID)
                    expected.append(path.path);
            }
            return expected;
        };
        QCOMPARE(choices(sheet->parentPicker()), offered());
        QVERIFY(choices(sheet->parentPicker()).contains(QStringLiteral("Other")));
        // Nested projects are listed by their full path, so this is the text Beds would have if it
        // were offered.
        QVERIFY(!choices(sheet->parentPicker()).contains(QStringLiteral("Garden / Beds")));
        QVERIFY(sheet->archivedToggle()->isVisible());
        QVERIFY(sheet->archivedSection()->footer().startsWith(
            QStringLiteral("An archived project is hidden by default; turn on Show Archived Projects")));
        // The minimum size scales with the interface zoom: 460 by 420 at 1.0 becomes 690 by 630 at
        // 1.5.
        QVERIFY(sheet->minimumWidth() >= 690 && sheet->minimumHeight() >= 630);
        UITesting::savePicture(w.dialog(), QStringLiteral("projecteditor-edit-zoom1.5"));
        // A later change of the session's projects refills the choices, keeps what was typed.
        sheet->nameField()->setText(QStringLiteral("Garden plot"));
        ProjectDraft more;
        more.title = QStringLiteral("More");
        // Created through the session while the sheet is open, so the refill has to come from the
        // session's change and not from the sheet being reopened.
        QVERIFY(runToEnd(session.createProject(more)).value);
        QCOMPARE(choices(sheet->parentPicker()), offered());
        QVERIFY(choices(sheet->parentPicker()).contains(QStringLiteral("More")));
        QCOMPARE(sheet->nameField()->text(), QStringLiteral("Garden plot"));
        // A refill rebuilds the entries, and the choice made before it must survive.
        QCOMPARE(sheet->parentPicker()->currentText(), QStringLiteral("Top Level"));
        sheet->archivedToggle()->click();
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        QVERIFY(w.closed());
        w.appearance.setInterfaceZoom(1.0);
        // Looked up again under the new title, as the pointer from before the save may no longer
        // hold.
        garden = projectTitled(session, QStringLiteral("Garden plot"));
        QVERIFY(garden && garden->isArchived);
        // The description, untouched, went back as it was.
        QCOMPARE(garden->description, QStringLiteral("Beds\nand paths"));

        // Editing the sub-project: its archived parent is no longer offered; no choice shows and it is kept.
        SessionTesting::of(session).setPresentation(
            AppPresentation::editProject(*projectTitled(session, QStringLiteral("Beds"))));
        QVERIFY(w.waitForSheet<ProjectEditorView>());
        // An index of -1 only says that the picker has no entry for the parent. The payload below
        // still carries Garden's id, so saving would not move Beds to the top level.
        QCOMPARE(w.sheet<ProjectEditorView>()->parentPicker()->currentIndex(), -1);
        QCOMPARE(w.sheet<ProjectEditorView>()->payload().parentProjectID, gardenID);
        // Escape closes, also from the description.
        w.sheet<ProjectEditorView>()->descriptionEditor()->setFocus();
        QTest::keyClick(w.sheet<ProjectEditorView>()->descriptionEditor(), Qt::Key_Escape);
        QVERIFY(w.closed());
        // Closing with Escape leaves the project in the session under the same id.
        QCOMPARE(projectTitled(session, QStringLiteral("Beds"))->id, bedsID);
    }

    // Each way to a project or tag sheet, as a user reaches it: what is typed at once lands in the name.
    void sheetsOpenWithTheCursorInTheName_data()
    {
        // Either the object name of a sidebar button, recognised by its "sidebar." prefix, or the
        // text of an entry in a row's menu.
        QTest::addColumn<QString>("route");
        // The name the sheet opens with: empty for something new, the current title for an edit.
        QTest::addColumn<QString>("seeded");
        QTest::newRow("New Project") << "sidebar.newProject"
                                     << "";
        QTest::newRow("New Sub-project") << "New Sub-project…"
                                         << "";
        QTest::newRow("Edit Project") << "Edit Project…"
                                      << "Garden";
        QTest::newRow("New Tag") << "sidebar.newTag"
                                 << "";
        QTest::newRow("Edit Tag") << "Edit Tag…"
                                  << "Home";
    }
    void sheetsOpenWithTheCursorInTheName()
    {
        QFETCH(QString, route);
        QFETCH(QString, seeded);
        SignInFixture fixture;
        AppSession& session = *fixture.session;
        QVERIFY(fixture.run(session.useLocalWorkspace()));
        // The project and the tag are made for every row of the table, so the row menus always
        // have a row to open from, whichever route is taken.
        ProjectDraft garden;
        garden.title = QStringLiteral("Garden");
        const auto project = runToEnd(session.createProject(garden));
        // There are two levels to check, the value from runToEnd and the created project inside
        // it. Both must be present before the double dereference below.
        QVERIFY(project.value && *project.value);
        LabelDraft home;
        home.title = QStringLiteral("Home");
        const auto label = runToEnd(session.createLabel(home));
        QVERIFY(label.value && *label.value);
        MainWindowHarness w(fixture);
        w.window->activateWindow();
        // QApplication::focusWidget() reports only the focus of the active window, so the main
        // window and later the sheet must be active before focus is checked.
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));

        // Case-sensitive, which is enough to match both "sidebar.newTag" and "Edit Tag…" and none
        // of the project routes.
        const bool tag = route.contains(QStringLiteral("Tag"));
        if (route.startsWith(QStringLiteral("sidebar.")))
            QVERIFY(w.clickSidebarButton(route));
        else if (tag)
            QVERIFY(w.triggerRowMenu(SidebarSelection::label((**label.value).id), route));
        else
            QVERIFY(w.triggerRowMenu(SidebarSelection::project((**project.value).id), route));
        QLineEdit* name = nullptr;
        if (tag) {
            QVERIFY(w.waitForSheet<LabelEditorView>());
            name = w.sheet<LabelEditorView>()->nameField();
        } else {
            QVERIFY(w.waitForSheet<ProjectEditorView>());
            name = w.sheet<ProjectEditorView>()->nameField();
        }
        QVERIFY(QTest::qWaitForWindowActive(w.dialog()));
        // Focus may arrive only after further events have been handled, hence the retrying
        // comparison.
        QTRY_COMPARE(QApplication::focusWidget(), name);
        QCOMPARE(name->text(), seeded);
        // Sent to whichever widget has the focus, as real typing would be. The text must land
        // after the seed: "Garden" becomes "Garden typed". Had the sheet selected the name on
        // opening, the keys would have replaced it.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" typed"));
        QCOMPARE(name->text(), seeded + QStringLiteral(" typed"));
        // The row's name becomes part of the file name: "New Sub-project" is saved as
        // "structure-sheet-focus-new-sub-project".
        UITesting::savePicture(w.dialog(),
                               QStringLiteral("structure-sheet-focus-%1")
                                   .arg(QString::fromUtf8(QTest::currentDataTag()).toLower().replace(u' ', u'-')));
    }

    // Text the editor reads back differently from what it was given still counts as untouched.
    void untouchedOddDescriptionIsKept()
    {
        SignInFixture fixture;
        AppSession& session = *fixture.session;
        QVERIFY(fixture.run(session.useLocalWorkspace()));
        ProjectDraft draft;
        draft.title = QStringLiteral("Odd");
        // QPlainTextEdit hands back a no-break space as a plain space, and both CR LF and U+2028
        // as a single line feed. Comparing its text directly with the stored description would
        // therefore report an edit that nobody made.
        draft.description = QString::fromUtf16(u"a\u00a0b\r\nc\u2028d\n\n  e ");
        const auto created = runToEnd(session.createProject(draft));
        QVERIFY(created.value && *created.value);
        const Project stored = **created.value;
        // Makes sure the session stored the odd characters as given; otherwise the checks on the
        // sheet would prove nothing.
        QCOMPARE(stored.description, draft.description);
        MainWindowHarness w(fixture);
        SessionTesting::of(session).setPresentation(AppPresentation::editProject(stored));
        QVERIFY(w.waitForSheet<ProjectEditorView>());
        ProjectEditorView* sheet = w.sheet<ProjectEditorView>();
        QCOMPARE(sheet->payload().description, draft.description);
        // Typed and taken back: still untouched.
        QTest::keyClicks(sheet->descriptionEditor(), QStringLiteral("x"));
        // Shows that the payload does react to typing, so the match after the backspace is not
        // simply a payload that never changes.
        QVERIFY(sheet->payload().description != draft.description);
        QTest::keyClick(sheet->descriptionEditor(), Qt::Key_Backspace);
        QCOMPARE(sheet->payload().description, draft.description);
        // A no-break space typed in counts as a change and stays in what is sent.
        sheet->descriptionEditor()->setPlainText(QString::fromUtf16(u"x\u00a0y"));
        // toPlainText() alone would turn this into "x y" with an ordinary space.
        QCOMPARE(sheet->payload().description, QString::fromUtf16(u"x\u00a0y"));
    }

    // A parent the picker cannot show must not be lost by opening and saving the sheet.
    void parentOutsideTheChoicesIsKept()
    {
        SignInFixture fixture;
        AppSession& session = *fixture.session;
        QVERIFY(fixture.run(session.useLocalWorkspace()));
        ProjectDraft draft;
        draft.title = QStringLiteral("Mine");
        QVERIFY(runToEnd(session.createProject(draft)).value);
        MainWindowHarness w(fixture);
        // A copy, altered only for the sheet: the session's own project keeps its real parent, and
        // no project with the id 999 exists in it.
        Project orphan = *projectTitled(session, QStringLiteral("Mine"));
        orphan.parentProjectID = 999;
        orphan.isFavorite = true;
        SessionTesting::of(session).setPresentation(AppPresentation::editProject(orphan));
        QVERIFY(w.waitForSheet<ProjectEditorView>());
        ProjectEditorView* sheet = w.sheet<ProjectEditorView>();
        QCOMPARE(sheet->parentPicker()->currentIndex(), -1);
        QCOMPARE(sheet->payload().parentProjectID, qint64(999));
        // The favourite mark set on the copy has to come through in the payload too, or saving
        // would clear it.
        QVERIFY(sheet->payload().isFavorite);
        // A refill keeps it; a pick replaces it.
        ProjectDraft more;
        more.title = QStringLiteral("More");
        QVERIFY(runToEnd(session.createProject(more)).value);
        QCOMPARE(sheet->parentPicker()->currentIndex(), -1);
        QCOMPARE(sheet->payload().parentProjectID, qint64(999));
        // Entry 0 is "Top Level", which stands for a parent id of 0.
        sheet->parentPicker()->setCurrentIndex(0);
        QCOMPARE(sheet->payload().parentProjectID, qint64(0));
    }

    void serverDescriptionsAndNormalising_data()
    {
        // Selects the API generation the loopback server speaks, and with it the description
        // format the sheet works in.
        QTest::addColumn<int>("generation");
        QTest::newRow("version 1: HTML") << 1;
        QTest::newRow("version 2: Markdown") << 2;
    }
    void serverDescriptionsAndNormalising()
    {
        QFETCH(int, generation);
        SignInFixture fixture(generation);
        const QString stored = QStringLiteral("<p>Milk &amp; <b>eggs</b></p><ul><li>one</li></ul>");
        // Placed on the server before signing in, so the session finds them there. Aisle is a
        // child of Shopping.
        fixture.vikunja->projects = {serverProject(1, QStringLiteral("Shopping"), 0, stored),
                                     serverProject(2, QStringLiteral("Aisle"), 1)};
        QVERIFY(fixture.signIn());
        MainWindowHarness w(fixture);

        // Untouched (typed and taken back): the stored description, to the byte.
        QVERIFY(w.triggerRowMenu(SidebarSelection::project(1), QStringLiteral("Edit Project…")));
        QVERIFY(w.waitForSheet<ProjectEditorView>());
        ProjectEditorView* sheet = w.sheet<ProjectEditorView>();
        // Shopping itself and Aisle below it are both excluded, which leaves no other parent to
        // offer.
        QCOMPARE(choices(sheet->parentPicker()), QStringList{QStringLiteral("Top Level")});
        QVERIFY(sheet->archivedSection()->footer().contains(QStringLiteral("read-only")));
        QTest::keyClicks(sheet->descriptionEditor(), QStringLiteral("z"));
        QTest::keyClick(sheet->descriptionEditor(), Qt::Key_Backspace);
        QTest::keyClicks(sheet->identifierField(), QStringLiteral(" shop "));
        // Inserted in one piece, as a paste would be, rather than key by key. The hash is dropped
        // and the mixed case kept.
        sheet->colorField()->lineEdit()->insert(QStringLiteral("#AbCdEf"));
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        QVERIFY(w.closed());
        // Read from the server's own records rather than the session, so the checks cover what
        // actually arrived. The typed " shop " ends up as "SHOP", trimmed and upper-cased.
        const Project* shopping = fixture.vikunja->project(1);
        QCOMPARE(shopping->description, stored);
        QCOMPARE(shopping->identifier, QStringLiteral("SHOP"));
        QCOMPARE(shopping->hexColor, QStringLiteral("AbCdEf"));
        // Version 1 is sent the whole record; version 2's patch may leave the description out.
        if (generation == 1)
            QCOMPARE(lastBody(fixture, "POST", QStringLiteral("projects/1")).value(QStringLiteral("description")),
                     QJsonValue(stored));

        // Edited: escaped under HTML, as typed under Markdown; the stored markup is gone.
        QVERIFY(w.triggerRowMenu(SidebarSelection::project(1), QStringLiteral("Edit Project…")));
        QVERIFY(w.waitForSheet<ProjectEditorView>());
        sheet = w.sheet<ProjectEditorView>();
        // Replaces the whole text, so it no longer matches the seed and the description is
        // converted for the format in use.
        sheet->descriptionEditor()->setPlainText(QStringLiteral("a < b & c > d\nnext"));
        QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        QVERIFY(w.closed());
        QCOMPARE(fixture.vikunja->project(1)->description, generation == 1
                                                               ? QStringLiteral("a &lt; b &amp; c &gt; d<br>next")
                                                               : QStringLiteral("a < b & c > d\nnext"));

        // Unreachable: the alert, the sheet still open with its input.
        QVERIFY(w.triggerRowMenu(SidebarSelection::project(2), QStringLiteral("Edit Project…")));
        QVERIFY(w.waitForSheet<ProjectEditorView>());
        sheet = w.sheet<ProjectEditorView>();
        QCOMPARE(sheet->parentPicker()->currentText(), QStringLiteral("Shopping"));
        sheet->nameField()->setText(QStringLiteral("Aisle 5"));
        // Set only once the sheet is open, and it lets GET requests through, so it is the save
        // that fails and not the loading.
        fixture.vikunja->faults = [](const QString& method, const QString&) -> std::optional<StatefulVikunja::Fault> {
            if (method != QLatin1String("GET"))
                return StatefulVikunja::Fault::unreachable;
            return std::nullopt;
        };
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        // Checked straight after the click, while the save is still under way: the button is held
        // so that a second click cannot start another save.
        QVERIFY(!sheet->confirmButton()->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return !w.session->isSavingStructure(); }));
        QCOMPARE(w.session->errorTitle().value_or(QString()), QStringLiteral("Server Unreachable"));
        // The same object as before the save, so the sheet stayed open rather than being closed
        // and opened afresh with its input copied over.
        QVERIFY(w.sheet<ProjectEditorView>() == sheet && sheet->isVisible());
        QCOMPARE(sheet->nameField()->text(), QStringLiteral("Aisle 5"));
        QCOMPARE(sheet->parentPicker()->currentText(), QStringLiteral("Shopping"));
        // The failed request changed nothing on the server.
        QCOMPARE(fixture.vikunja->project(2)->title, QStringLiteral("Aisle"));
    }
};

// The class is defined in this source file, so the generated moc output has to be included below
// it.
QTEST_MAIN(TestProjectEditorView)
#include "tst_projecteditorview.moc"
