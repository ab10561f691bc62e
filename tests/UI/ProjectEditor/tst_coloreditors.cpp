// The colour field on its own (cleaning typed and pasted text, the cursor, the dot) and the tag sheet in the real
// main window over the real session on a local workspace and against the loopback Vikunja: "New Tag" and
// "Edit Tag…" from the sidebar, the validity rule, Return and Escape, and a failed save keeping the input.
#include "../MainWindowTesting.h"
#include "../UITesting.h"
#include "SessionTesting.h"

#include "UI/Common/ProjectDot.h"
#include "UI/ProjectEditor/ColorField.h"
#include "UI/ProjectEditor/LabelEditorView.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

using UITesting::MainWindowHarness;

namespace {

QString u(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// Takes the first label whose title matches exactly, case included, or null when none does. The
// result points at a catalogue entry, so callers copy what they need before an action that may
// change the catalogue, as the local workspace test does with the id.
const VikunjaLabel* labelTitled(const AppSession& session, const QString& title)
{
    for (const VikunjaLabel& label : session.labelCatalog()) {
        if (label.title == title)
            return &label;
    }
    return nullptr;
}

} // namespace

// QtTest runs each private slot as a test, except initTestCase, which runs once before them, and
// the _data slots, which fill the table for the test of the same name.
class TestColorEditors : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the default locale so that results do not vary with the language settings of the
    // machine running the tests.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Each row: the text already there with the cursor at `at`, then `typed` keys or a `pasted` text there.
    void cleansAsTheUserTypes_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("at");
        // Each row fills just one of `typed` and `pasted`; the test treats an empty `typed` as a
        // paste.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("cursor");
        QTest::newRow("typed with a number sign") << "" << 0 << "#ff8800"
                                                  << ""
                                                  << "ff8800" << 6;
        QTest::newRow("pasted with a number sign") << "" << 0 << ""
                                                   << "#4287F5"
                                                   << "4287F5" << 6;
        // The seventh key still counts as a change: the test expects seven announcements for seven
        // keys, although the text reads 123456 after both the sixth and the seventh.
        QTest::newRow("a seventh digit is cut") << "" << 0 << "1234567"
                                                << ""
                                                << "123456" << 6;
        QTest::newRow("letters beyond f and spaces go, case stays") << "" << 0 << "aG b h C"
                                                                    << ""
                                                                    << "abC" << 3;
        QTest::newRow("pasted with spaces and quotes") << "" << 0 << ""
                                                       << " \"AB cd 12\" "
                                                       << "ABcd12" << 6;
        QTest::newRow("full-width digits become ASCII")
            << "" << 0 << "" << u(u"\uff26\uff26\uff18\uff18\uff10\uff41") << "FF880a" << 6;
        // The key first makes 12#3456 with the cursor at 3. Cleaning drops the sign in front of
        // the cursor, so the cursor has to go back to 2 instead of staying at 3 or jumping to the
        // end.
        QTest::newRow("a sign typed in the middle keeps the cursor") << "123456" << 2 << "#"
                                                                     << ""
                                                                     << "123456" << 2;
        // The length limit applies after the insertion: abc9def is cut to abc9de, so the new digit
        // stays and the old last one goes. The cursor remains just behind the 9.
        QTest::newRow("a digit in the middle pushes out the last") << "abcdef" << 3 << "9"
                                                                   << ""
                                                                   << "abc9de" << 4;
        // The raw text is a#1 2b with the cursor at 5. Of the five characters before it only a, 1
        // and 2 survive, which gives cursor 3.
        QTest::newRow("a paste in the middle") << "ab" << 1 << ""
                                               << "#1 2"
                                               << "a12b" << 3;
    }
    void cleansAsTheUserTypes()
    {
        QFETCH(QString, before);
        QFETCH(int, at);
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, after);
        QFETCH(int, cursor);
        ColorField field;
        field.show();
        // Seeding comes before the spy is attached, so its own change is not counted. It also has
        // to precede setCursorPosition, since setting a line edit's text moves the cursor to the
        // end.
        field.setText(before);
        QLineEdit* edit = field.lineEdit();
        edit->setCursorPosition(at);
        QSignalSpy changes(&field, &ColorField::textChanged);
        // keyClicks sends one key event per character, so cleaning runs after each one. insert()
        // puts the whole text in at the cursor as a single change, which stands in for a paste
        // without touching the system clipboard.
        if (!typed.isEmpty())
            QTest::keyClicks(edit, typed);
        else
            edit->insert(pasted);
        QCOMPARE(field.text(), after);
        QCOMPARE(edit->cursorPosition(), cursor);
        // One announcement per keystroke or paste: the write-back starts no second round.
        QCOMPARE(changes.size(), typed.isEmpty() ? 1 : typed.size());
        // The announcement must carry the cleaned text, not the raw input, because listeners take
        // the colour from it.
        QCOMPARE(changes.last().first().toString(), after);
        QCOMPARE(field.dot()->hexColor(), after);
    }

    void showsItsPartsAndFollowsSeeding()
    {
        ColorField field;
        QCOMPARE(field.lineEdit()->placeholderText(), QStringLiteral("4287F5"));
        QCOMPARE(field.lineEdit()->accessibleName(), QStringLiteral("Hex"));
        QVERIFY(field.lineEdit()->alignment() & Qt::AlignRight);
        QCOMPARE(field.dot()->diameter(), 14.0);
        // Empty: the faint "no colour" fill; a colour: that colour.
        const QColor none = field.dot()->fillColor();
        // Text set from code passes through the same cleaning as typed text: the sign goes and the
        // mixed case stays.
        field.setText(QStringLiteral("#Ff8800"));
        QCOMPARE(field.text(), QStringLiteral("Ff8800"));
        // rgb() leaves out the alpha channel, so this compares only red, green and blue.
        QCOMPARE(field.dot()->fillColor().rgb(), QColor(0xff, 0x88, 0x00).rgb());
        QVERIFY(field.dot()->fillColor() != none);
        field.resize(240, field.sizeHint().height());
        UITesting::savePicture(&field, QStringLiteral("colorfield-colour"));
    }

    void newAndEditedTagOnALocalWorkspace()
    {
        SignInFixture fixture;
        AppSession& session = *fixture.session;
        // The workspace has to be ready before the window is built over the same fixture, so the
        // call is run to its end first.
        QVERIFY(fixture.run(session.useLocalWorkspace()));
        MainWindowHarness w(fixture);

        // "New Tag": empty, titled, Create disabled until a real name is typed.
        QVERIFY(w.clickSidebarButton(QStringLiteral("sidebar.newTag")));
        QVERIFY(w.waitForSheet<LabelEditorView>());
        LabelEditorView* sheet = w.sheet<LabelEditorView>();
        QCOMPARE(sheet->windowTitle(), QStringLiteral("New Tag"));
        QCOMPARE(w.dialog()->windowTitle(), QStringLiteral("New Tag"));
        QCOMPARE(sheet->confirmButton()->text(), QStringLiteral("Create"));
        QVERIFY(sheet->confirmButton()->isDefault());
        QVERIFY(!sheet->confirmButton()->isEnabled());
        QVERIFY(sheet->minimumWidth() >= 420 && sheet->minimumHeight() >= 260);
        // White space alone does not count as a name. These characters stay in the field, so the
        // name typed next has white space on both sides.
        QTest::keyClicks(sheet->nameField(), QStringLiteral("  \t "));
        QVERIFY(!sheet->confirmButton()->isEnabled());
        // Return does nothing while the rule fails.
        QTest::keyClick(sheet->nameField(), Qt::Key_Return);
        QVERIFY(sheet->isVisible());
        QTest::keyClicks(sheet->nameField(), QStringLiteral("Home "));
        QVERIFY(sheet->confirmButton()->isEnabled());
        // The sign is dropped, which leaves five digits. A colour must be empty or have all six,
        // so Create goes off again until the last digit arrives.
        QTest::keyClicks(sheet->colorField()->lineEdit(), QStringLiteral("#ff880"));
        QCOMPARE(sheet->colorField()->text(), QStringLiteral("ff880"));
        QVERIFY(!sheet->confirmButton()->isEnabled());
        QTest::keyClicks(sheet->colorField()->lineEdit(), QStringLiteral("0"));
        QVERIFY(sheet->confirmButton()->isEnabled());
        UITesting::savePicture(w.dialog(), QStringLiteral("tageditor-new-zoom1"));
        // Return in a field confirms; the session trims the name.
        QTest::keyClick(sheet->colorField()->lineEdit(), Qt::Key_Return);
        QVERIFY(w.closed());
        // The field held white space before and after the word, so finding the exact title Home
        // shows that the name was trimmed on saving.
        const VikunjaLabel* home = labelTitled(session, QStringLiteral("Home"));
        QVERIFY(home);
        QCOMPARE(home->hexColor, QStringLiteral("ff8800"));
        // The id is copied because it outlives the rename below, while the pointer is tied to the
        // current catalogue.
        const qint64 homeID = home->id;

        // Escape leaves a new sheet without creating anything.
        QVERIFY(w.clickSidebarButton(QStringLiteral("sidebar.newTag")));
        QVERIFY(w.waitForSheet<LabelEditorView>());
        QTest::keyClicks(w.sheet<LabelEditorView>()->nameField(), QStringLiteral("Unsaved"));
        QTest::keyClick(w.sheet<LabelEditorView>()->nameField(), Qt::Key_Escape);
        QVERIFY(w.closed());
        QVERIFY(!labelTitled(session, QStringLiteral("Unsaved")));

        // "Edit Tag…" seeds the name and colour; a stored number sign is cleaned once seeded.
        w.appearance.setInterfaceZoom(1.5);
        QVERIFY(w.triggerRowMenu(SidebarSelection::label(homeID), QStringLiteral("Edit Tag…")));
        QVERIFY(w.waitForSheet<LabelEditorView>());
        sheet = w.sheet<LabelEditorView>();
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Edit Tag"));
        QCOMPARE(sheet->confirmButton()->text(), QStringLiteral("Save"));
        QCOMPARE(sheet->nameField()->text(), QStringLiteral("Home"));
        QCOMPARE(sheet->colorField()->text(), QStringLiteral("ff8800"));
        QVERIFY(sheet->minimumWidth() >= 630 && sheet->minimumHeight() >= 390);
        UITesting::savePicture(w.dialog(), QStringLiteral("tageditor-edit-zoom1.5"));
        sheet->nameField()->selectAll();
        QTest::keyClicks(sheet->nameField(), QStringLiteral("House"));
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        QVERIFY(w.closed());
        QVERIFY(labelTitled(session, QStringLiteral("House")));
        // The old title must be gone too; otherwise the save would have added a second tag instead
        // of renaming the first.
        QVERIFY(!labelTitled(session, QStringLiteral("Home")));
        w.appearance.setInterfaceZoom(1.0);

        // This is a copy, so the sign added next does not reach the catalogue. The dereference
        // relies on the check above that House exists.
        VikunjaLabel hashed = *labelTitled(session, QStringLiteral("House"));
        hashed.hexColor = QStringLiteral("#12AB34");
        // Opens the sheet directly with the altered label, since the colour field itself would
        // never let a number sign through.
        SessionTesting::of(session).setPresentation(AppPresentation::editLabel(hashed));
        QVERIFY(w.waitForSheet<LabelEditorView>());
        QCOMPARE(w.sheet<LabelEditorView>()->colorField()->text(), QStringLiteral("12AB34"));
        // The draft is checked besides the field, because a sheet could show the clean colour and
        // still hold the seeded one.
        QCOMPARE(w.sheet<LabelEditorView>()->draft().hexColor, QStringLiteral("12AB34"));
        QTest::mouseClick(w.sheet<LabelEditorView>()->cancelButton(), Qt::LeftButton);
        QVERIFY(w.closed());
    }

    void validityRule_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<bool>("valid");
        QTest::newRow("name, no colour") << "Home"
                                         << "" << true;
        QTest::newRow("name with spaces around") << "  Home  "
                                                 << "4287F5" << true;
        QTest::newRow("white space and line breaks only") << " \n\t\u2003"
                                                          << "" << false;
        QTest::newRow("empty name") << ""
                                    << "4287F5" << false;
        QTest::newRow("five digits") << "Home"
                                     << "4287F" << false;
    }
    void validityRule()
    {
        QFETCH(QString, title);
        QFETCH(QString, hex);
        QFETCH(bool, valid);
        // isValid is static and takes a plain draft, so the rule is tested without building a
        // sheet.
        QCOMPARE(LabelEditorView::isValid(LabelDraft{title, hex}), valid);
    }

    // Against the server: both generations take the rename; an unreachable server keeps the sheet and its input.
    void serverTakesTheEditOrTheSheetStays_data()
    {
        QTest::addColumn<int>("generation");
        QTest::newRow("version 1") << 1;
        QTest::newRow("version 2") << 2;
    }
    void serverTakesTheEditOrTheSheetStays()
    {
        QFETCH(int, generation);
        SignInFixture fixture(generation);
        fixture.addProjectWithTask();
        AppSession& session = *fixture.session;
        // signIn is not given the address or the user name, so both must be in the session before
        // the call.
        SessionTesting::of(session).setServerAddress(fixture.address());
        SessionTesting::of(session).setUsername(QStringLiteral("ada"));
        QVERIFY(fixture.run(session.signIn(QStringLiteral("secret"), QString())));
        // The labels may arrive after sign-in has finished, so the test waits for one before
        // opening the window.
        QVERIFY(QTest::qWaitFor([&] { return labelTitled(session, QStringLiteral("Home")); }));
        MainWindowHarness w(fixture);

        // The edit goes to label 7 by id, while the final checks read the server's first label.
        // Both must be the same label, so a change to the fixture's labels has to keep that true.
        QVERIFY(w.triggerRowMenu(SidebarSelection::label(7), QStringLiteral("Edit Tag…")));
        QVERIFY(w.waitForSheet<LabelEditorView>());
        LabelEditorView* sheet = w.sheet<LabelEditorView>();
        sheet->nameField()->selectAll();
        QTest::keyClicks(sheet->nameField(), QStringLiteral("Errands at home"));
        // The field is not cleared first. The result aabbcc expected below therefore depends on
        // this label starting without a colour.
        QTest::keyClicks(sheet->colorField()->lineEdit(), QStringLiteral("#aabbcc"));

        fixture.vikunja->faults = [](const QString& method,
                                     const QString& path) -> std::optional<StatefulVikunja::Fault> {
            // Only writes to labels fail. Reads and requests to other paths return nullopt and are
            // answered as usual, so the session stays signed in and loaded.
            if (method != QLatin1String("GET") && path.startsWith(QLatin1String("labels")))
                return StatefulVikunja::Fault::unreachable;
            return std::nullopt;
        };
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        // The save runs: the button follows the session's flag.
        QVERIFY(session.isSavingStructure());
        QVERIFY(!sheet->confirmButton()->isEnabled());
        QVERIFY(QTest::qWaitFor([&] { return !session.isSavingStructure(); }));
        QCOMPARE(session.errorTitle().value_or(QString()), QStringLiteral("Server Unreachable"));
        // Comparing pointers proves that the same sheet stayed open, not that a new one was opened
        // with the input copied over.
        QVERIFY(w.sheet<LabelEditorView>() == sheet && sheet->isVisible());
        QCOMPARE(sheet->nameField()->text(), QStringLiteral("Errands at home"));
        QCOMPARE(sheet->colorField()->text(), QStringLiteral("aabbcc"));
        // Clears the reported error so that the second attempt starts without one.
        SessionTesting::of(session).setErrorMessage(std::nullopt);
        SessionTesting::of(session).setErrorTitle(std::nullopt);

        // An empty function removes the fault. Nothing is typed again, so the second click sends
        // exactly the input kept from the failed attempt.
        fixture.vikunja->faults = {};
        QVERIFY(sheet->confirmButton()->isEnabled());
        QTest::mouseClick(sheet->confirmButton(), Qt::LeftButton);
        QVERIFY(w.closed());
        // Reads the server's own list, which shows that the edit was sent and stored and not
        // merely applied in the session.
        QCOMPARE(fixture.vikunja->labels.first().title, QStringLiteral("Errands at home"));
        QCOMPARE(fixture.vikunja->labels.first().hexColor, QStringLiteral("aabbcc"));
    }
};

// Supplies a main() that creates the QApplication the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestColorEditors)
#include "tst_coloreditors.moc"
