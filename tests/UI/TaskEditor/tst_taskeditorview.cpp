// The Edit Task sheet in the real main window, through the real router and sheet, over a real local workspace in a
// temporary folder: opened with Ctrl+E and from a row's "Edit Task…", edited with keys and clicks, saved, cancelled;
// files added and deleted through the confirmation, a relation added and removed, the task duplicated and handed
// over for deletion. The same road against the loopback Vikunja in both API generations, with an assignee found by
// the user search, user searches answered out of order, and a rename saved after a priority and a completion came from
// elsewhere. Busy rules over a FakeBackend with held replies.
// Pictures go to pictures/ beside the test.
#include "../MainWindowTesting.h"
#include "../UITesting.h"
#include "BackendSession.h"
#include "ServerTesting.h"
#include "SessionTesting.h"
#include "SignInFixture.h"

#include "Session/AppearanceSettings.h"
#include "Session/ConstellationSettings.h"
#include "UI/Common/BusyIndicator.h"
#include "UI/Shell/ConfirmationAlerts.h"
#include "UI/Shell/MainMenus.h"
#include "UI/Shell/MainView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PresentationRouter.h"
#include "UI/Shell/PresentationSheet.h"
#include "UI/Shell/RootView.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/TaskEditor/DateToggleEditor.h"
#include "UI/TaskEditor/DisclosureGroup.h"
#include "UI/TaskEditor/Int64Stepper.h"
#include "UI/TaskEditor/ReminderEditorRow.h"
#include "UI/TaskEditor/TaskAttachmentsSection.h"
#include "UI/TaskEditor/TaskBasicsSection.h"
#include "UI/TaskEditor/TaskColorEditor.h"
#include "UI/TaskEditor/TaskEditorModel.h"
#include "UI/TaskEditor/TaskEditorView.h"
#include "UI/TaskEditor/TaskManagementSection.h"
#include "UI/TaskEditor/TaskOrganizationSection.h"
#include "UI/TaskEditor/TaskProgressSection.h"
#include "UI/TaskEditor/TaskRelationsSection.h"
#include "UI/TaskEditor/TaskRemindersSection.h"
#include "UI/TaskEditor/TaskRepeatSection.h"
#include "UI/TaskEditor/TaskScheduleSection.h"
#include "UI/TaskList/TaskActionsMenu.h"
#include <QScrollBar>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTimeEdit>
#include <QToolButton>
#include <QtTest>

namespace {

// The real window over a session, with the program's own router.
struct Window : UITesting::MainWindowHarness
{
    // The harness keeps the plain session pointer that openWithShortcut uses later, so the fixture
    // owning the session has to outlive the window. The tests declare the fixture first, which
    // makes the window go before it.
    Window(AppSession* s, std::shared_ptr<QSettings> defaults)
        : MainWindowHarness(s, std::move(defaults), QSize(1100, 760))
    {}

    // The base is named explicitly because this function hides the base's template of the same
    // name. Null stands for no editor being open, and the waits below test for that before using
    // the result.
    TaskEditorView* sheet() const { return MainWindowHarness::sheet<TaskEditorView>(); }
    // Gives null while there is no main view, so a wait can poll it from the moment a sheet closes
    // until the confirmation comes up.
    QMessageBox* alert() const { return mainView() ? mainView()->alerts()->box() : nullptr; }
    // The Task menu's "Edit Task" (Ctrl+E) for the selected task.
    bool openWithShortcut(qint64 taskID)
    {
        // The selection is set straight on the session, not by clicking a row. Events run once
        // afterwards so that queued updates can reach the menu action before its enabled state is
        // read.
        SessionTesting::of(session).setSelectedTaskID(taskID);
        QCoreApplication::processEvents();
        QAction* edit = nullptr;
        // Text and shortcut must both match, so an entry that lost its Ctrl+E leaves the pointer
        // null and the function returns false, even if its text is still right.
        for (QAction* action : window->findChildren<QAction*>()) {
            if (action->text() == QStringLiteral("Edit Task") &&
                action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_E))
                edit = action;
        }
        // Triggering a disabled action does nothing, so returning here reports the failure at once
        // and does not sit out the wait for a sheet that cannot come.
        if (!edit || !edit->isEnabled())
            return false;
        // This runs the action without a key event. The real key press is covered by
        // opensWithTheCursorInTheTitle.
        edit->trigger();
        return QTest::qWaitFor([this] { return sheet() && sheet()->isVisible(); });
    }
};

// Returns an empty string on success, so a caller compares it with QString() and a failure shows
// its text in the log. The id is written on success alone. There must be at least one writable
// project, because the first one is taken without a check.
QString createTask(AppSession& session, const QString& title, qint64* id)
{
    const qint64 projectID = session.writableProjectPaths().first().id();
    const auto created = runToEnd(session.createTaskAndReturn(title, QString(), std::nullopt, projectID, false));
    // The result can be missing at two levels: the run may deliver no value, or the value it
    // delivers may hold no task. Both count as not created.
    if (!created.value || !*created.value)
        return QStringLiteral("not created");
    *id = (*created.value)->id;
    return QString();
}

// Takes the first workspace.json found at any depth under the folder. It gives empty bytes both
// when there is no such file yet and when it cannot be opened, so contains() is false in either
// case and a waiting test simply looks again.
QByteArray workspaceFile(const QString& folder)
{
    QDirIterator it(folder, {QStringLiteral("workspace.json")}, QDir::Files, QDirIterator::Subdirectories);
    if (!it.hasNext())
        return {};
    QFile file(it.next());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Adds up the files lying directly in every directory of that name, at any depth. Two such
// directories with one file each give 2. The starting folder itself is not counted, because the
// iterator yields just what lies beneath it.
int filesUnder(const QString& folder, const QString& name)
{
    int count = 0;
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString dir = it.next();
        if (QFileInfo(dir).fileName() == name)
            count += int(QDir(dir).entryList(QDir::Files).size());
    }
    return count;
}

void scrollTo(TaskEditorView* sheet, QWidget* section)
{
    // With margins of 0 the area scrolls no further than it needs to show the section. The events
    // that follow let the new position be painted before a picture is taken.
    sheet->scrollArea()->ensureWidgetVisible(section, 0, 0);
    QCoreApplication::processEvents();
}

// The loopback server's project "Errands" with a tag, two tasks, a stored file on the first, and two more accounts.
void seedServer(StatefulVikunja& vikunja)
{
    // The id 1 is relied on elsewhere: both tasks below belong to it, and
    // userSearchesAnsweredOutOfOrder holds a route that contains /projects/1/.
    Project errands;
    errands.id = 1;
    errands.title = QStringLiteral("Errands");
    errands.maxPermission = 2;
    vikunja.projects.append(errands);
    // The tests ask for this tag's switch by its id, 7.
    vikunja.labels.append(VikunjaLabel{7, QStringLiteral("Home"), QStringLiteral("1973ff")});
    for (const auto& [id, title] : {std::pair<qint64, const char*>{10, "Renew passport"}, {11, "Book photos"}}) {
        StatefulVikunja::TaskRow row;
        row.task.id = id;
        row.task.title = QString::fromLatin1(title);
        row.task.projectID = 1;
        // The indexes come out as 1 and 2: 10 - 9 and 11 - 9.
        row.task.index = id - 9;
        vikunja.tasks.append(row);
    }
    // The attachment and its file have separate ids, 50 and 51. The stored bytes are filed under
    // the attachment's id, and the 3 in the description matches the three bytes of content.
    TaskAttachment scan;
    scan.id = 50;
    scan.taskID = 10;
    scan.file = TaskAttachmentFile{51, QStringLiteral("scan.pdf"), QStringLiteral("application/pdf"), 3};
    vikunja.attachments.append(scan);
    vikunja.files.insert(50, QByteArrayLiteral("pdf"));
    // Bob has an empty first text and Carol has both, which is why her switch reads "Carol" and
    // not "carol". With the account that is there already they make the three assignable users the
    // tests wait for.
    vikunja.users.append(VikunjaUser{2, QString(), QStringLiteral("bob")});
    vikunja.users.append(VikunjaUser{5, QStringLiteral("Carol"), QStringLiteral("carol")});
}

// The seeded server signed in to, the real window over the session, and the sheet opened on "Renew passport" with
// Ctrl+E; null when any step failed.
std::unique_ptr<Window> openOnTheServer(SignInFixture& fixture)
{
    // Seeded before signing in, so that the first load already finds the project and its tasks.
    seedServer(*fixture.vikunja);
    AppSession& session = *fixture.session;
    // Both tasks have to be known to the session before the sheet opens: 10 is selected by its id,
    // and 11 is the candidate for the relation.
    if (!fixture.signIn() || !QTest::qWaitFor([&] { return session.openTask(10) && session.openTask(11); }))
        return nullptr;
    auto window = std::make_unique<Window>(&session, fixture.defaults);
    // If the sheet does not open, the window is destroyed here and the caller gets null, so one
    // check of the pointer covers every step of the setup.
    return window->openWithShortcut(10) ? std::move(window) : nullptr;
}

void addGenerations()
{
    // The number is passed to SignInFixture, which runs the test against that generation of the
    // API.
    QTest::addColumn<int>("generation");
    QTest::newRow("version 1") << 1;
    QTest::newRow("version 2") << 2;
}

QList<qint64> idsOf(const QList<VikunjaUser>& users)
{
    // The order of the users is kept, so comparing the result with a list checks the order as well
    // as the members.
    QList<qint64> ids;
    for (const VikunjaUser& user : users)
        ids.append(user.id);
    return ids;
}

// Types a user search into the sheet and ends the pause at once.
void searchUsers(TaskEditorView* sheet, const QString& query)
{
    QLineEdit* field = sheet->organizationSection()->assigneeSearch();
    field->setFocus();
    // Selecting everything makes the new query replace the old one. Without it, "bo" typed after
    // "a" would be added to it and not searched for alone.
    field->selectAll();
    QTest::keyClicks(field, query);
    sheet->model()->firePendingAssigneeSearch();
}

// Compares the part of the text before a tab, since Qt menus put a shortcut hint after one. The
// text is compared as the action stores it, so a literal ampersand has to be given doubled. Null
// means no match, which lets callers poll until a menu has been filled.
QAction* menuEntry(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text().section(QLatin1Char('\t'), 0, 0) == text)
            return action;
    }
    return nullptr;
}

} // namespace

// Every test builds its own fixture and window, so no tasks, selection or errors carry over from
// one to the next. Within a test the steps do build on each other, and moving one usually changes
// the counts checked further down.
class TestTaskEditorView : public QObject
{
    Q_OBJECT

private slots:
    // The tests compare formatted texts such as "2 kB" and "1.61 GB" and type "1,234" with a
    // grouping comma. Fixing the locale keeps these from depending on the machine's settings.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // One task goes through three openings of the sheet: the first edits and saves, the second
    // edits and cancels, the third is left with Escape. The last comparison therefore covers both
    // ways of leaving without saving.
    void editsSaveAndCancelOverALocalWorkspace()
    {
        SignInFixture fixture;
        AppSession& session = *fixture.session;
        // The local workspace has to be in place before createTask, which needs a writable project
        // to put the task in.
        QVERIFY(fixture.run(session.useLocalWorkspace()));
        qint64 id = 0;
        QCOMPARE(createTask(session, QStringLiteral("Renew passport"), &id), QString());
        Window w(&session, fixture.defaults);

        QVERIFY(w.openWithShortcut(id));
        TaskEditorView* sheet = w.sheet();
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Edit Task"));
        QCOMPARE(sheet->basicsSection()->titleField()->text(), QStringLiteral("Renew passport"));
        // These are the sizes at the normal zoom. zoomedSheetGrows expects them multiplied: 500 *
        // 1.5 = 750 and 680 * 1.5 = 1020.
        QVERIFY(sheet->minimumWidth() >= 500 && sheet->minimumHeight() >= 680);
        // The desktop's order of the roles, Save enabled for a valid draft; duplicating allowed while unchanged.
        QVERIFY(sheet->saveButton()->isEnabled());
        // Polled and not checked once, because the button may still be off for a moment after the
        // sheet has opened.
        QVERIFY(QTest::qWaitFor([&] { return sheet->managementSection()->duplicateButton()->isEnabled(); }));
        // Opening alone must not count as an edit, or duplicating and deleting would be blocked
        // before the user has touched anything.
        QVERIFY(!sheet->model()->hasUnsavedChanges());
        QCOMPARE(sheet->managementSection()->footer(), QString());

        // At its smallest size the dialog shows part of the form at a time, so the three pictures
        // show three different stretches of it.
        w.dialog()->resize(w.dialog()->minimumSizeHint());
        QCoreApplication::processEvents();
        UITesting::savePicture(w.dialog(), QStringLiteral("editor-top"));
        scrollTo(sheet, sheet->remindersSection());
        UITesting::savePicture(w.dialog(), QStringLiteral("editor-middle"));
        scrollTo(sheet, sheet->managementSection());
        UITesting::savePicture(w.dialog(), QStringLiteral("editor-bottom"));

        // Typing: unsaved changes block duplicating and deleting, with the hint.
        QLineEdit* title = sheet->basicsSection()->titleField();
        // The title is typed and not set, because QLineEdit emits textEdited for a user's edits
        // and not for setText.
        title->setFocus();
        title->selectAll();
        QTest::keyClicks(title, QStringLiteral("Renew both passports"));
        QCoreApplication::processEvents();
        QVERIFY(!sheet->managementSection()->duplicateButton()->isEnabled());
        QVERIFY(!sheet->managementSection()->deleteButton()->isEnabled());
        QCOMPARE(sheet->managementSection()->footer(),
                 QStringLiteral("Save your edits before duplicating or deleting this task."));
        // A second kind of change, made while the title is already edited. It is looked for in the
        // session after the save.
        sheet->basicsSection()->favoriteSwitch()->click();

        // Return in the description adds a line and does not save.
        QPlainTextEdit* description = sheet->basicsSection()->descriptionEditor();
        description->setFocus();
        QTest::keyClicks(description, QStringLiteral("Photos"));
        QTest::keyClick(description, Qt::Key_Return);
        QTest::keyClicks(description, QStringLiteral("Old one"));
        // The sheet still being there shows that Return did not save. The line break in the draft
        // below shows where the key went instead.
        QVERIFY(w.sheet());
        QCOMPARE(sheet->model()->draft().description, QStringLiteral("Photos\nOld one"));

        // Return elsewhere saves, and the sheet closes.
        QTest::keyClick(title, Qt::Key_Return);
        // The favourite, the description and the title all go out with this one save, started by
        // Return in the title field.
        QVERIFY(w.closed());
        QCOMPARE(session.openTask(id)->title, QStringLiteral("Renew both passports"));
        QVERIFY(session.openTask(id)->isFavorite);
        // The session has the new title as soon as the sheet is closed, but the file may be
        // written later, so the file is polled.
        QVERIFY(
            QTest::qWaitFor([&] { return workspaceFile(fixture.workspacePath()).contains("Renew both passports"); }));

        // Opened again, it shows what was saved; Cancel and Escape leave the task as it was.
        QVERIFY(w.openWithShortcut(id));
        QCOMPARE(w.sheet()->basicsSection()->titleField()->text(), QStringLiteral("Renew both passports"));
        QVERIFY(w.sheet()->basicsSection()->favoriteSwitch()->isChecked());
        w.sheet()->basicsSection()->titleField()->setText(QStringLiteral("Not kept"));
        // One typed character makes this an edit by the user, which setText alone is not for
        // QLineEdit. The draft is then really changed when Cancel is pressed.
        QTest::keyClicks(w.sheet()->basicsSection()->titleField(), QStringLiteral("!"));
        QTest::mouseClick(w.sheet()->cancelButton(), Qt::LeftButton);
        QVERIFY(w.closed());
        QVERIFY(w.openWithShortcut(id));
        // This third sheet is unedited. Escape is sent to the title field, where the cursor would
        // be, and has to reach the sheet from there.
        QTest::keyClick(w.sheet()->basicsSection()->titleField(), Qt::Key_Escape);
        QVERIFY(w.closed());
        QCOMPARE(session.openTask(id)->title, QStringLiteral("Renew both passports"));
    }

    // Each way to the sheet, as a user takes it: what is typed at once goes into the title, after what it holds.
    void opensWithTheCursorInTheTitle_data()
    {
        QTest::addColumn<QString>("route");
        // The value picks the branch in the test and also ends the name of the picture, so the two
        // routes do not overwrite each other's.
        QTest::newRow("Ctrl+E") << "keys";
        QTest::newRow("the task's menu") << "menu";
    }
    void opensWithTheCursorInTheTitle()
    {
        QFETCH(QString, route);
        SignInFixture fixture;
        AppSession& session = *fixture.session;
        QVERIFY(fixture.run(session.useLocalWorkspace()));
        qint64 id = 0;
        QCOMPARE(createTask(session, QStringLiteral("Renew passport"), &id), QString());
        Window w(&session, fixture.defaults);
        // Qt gives keyboard focus within the active window, and QApplication::focusWidget() is
        // null without one. Both the shortcut and the focus checks depend on this.
        w.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        SessionTesting::of(session).setSelectedTaskID(id);
        if (route == QLatin1String("keys")) {
            // A disabled action ignores its shortcut, so the key is pressed once the action has
            // caught up with the selection.
            QTRY_VERIFY(w.window->menus()->action(QStringLiteral("Edit Task"))->isEnabled());
            QTest::keyClick(w.window.get(), Qt::Key_E, Qt::ControlModifier);
        } else {
            // This route takes the task as an argument and runs the entry directly, with no menu
            // on the screen. It does not depend on the selection made above.
            for (const TaskMenuItem& item : TaskActionsMenu::items(&session, *session.openTask(id))) {
                if (item.title == QStringLiteral("Edit Task…"))
                    item.run();
            }
        }
        QVERIFY(w.waitForSheet<TaskEditorView>());
        // The dialog is a window of its own and has to become the active one before its title can
        // hold the application's focus.
        QVERIFY(QTest::qWaitForWindowActive(w.dialog()));
        QLineEdit* title = w.sheet()->basicsSection()->titleField();
        QTRY_COMPARE(QApplication::focusWidget(), title);
        // The keys go to whatever has the focus, not to a field the test chose. The leading space
        // makes the cursor's place visible: at the end it gives "Renew passport today", at the
        // start " todayRenew passport", and with the title selected " today" alone.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" today"));
        QCOMPARE(title->text(), QStringLiteral("Renew passport today"));
        // The field and the draft are compared separately, since a text that stays in the field
        // and does not reach the draft would not be saved.
        QCOMPARE(w.sheet()->model()->draft().title, QStringLiteral("Renew passport today"));
        UITesting::savePicture(w.dialog(), QStringLiteral("editor-focus-") + route);
    }

    // Files and relations are stored as soon as they are added or removed, without Save. The draft
    // stays unchanged throughout, which is why Duplicate can be pressed near the end with no save
    // in between.
    void attachmentsRelationsAndManagementActAtOnce()
    {
        SignInFixture fixture;
        AppSession& session = *fixture.session;
        QVERIFY(fixture.run(session.useLocalWorkspace()));
        qint64 id = 0;
        qint64 otherID = 0;
        QCOMPARE(createTask(session, QStringLiteral("Renew passport"), &id), QString());
        // The title holds markup and an ampersand on purpose. It must appear literally, and menus
        // and buttons need the ampersand doubled, because Qt reads a single one as the mark of an
        // access key.
        QCOMPARE(createTask(session, QStringLiteral("Book <b>photos</b> & more"), &otherID), QString());
        Window w(&session, fixture.defaults);
        QVERIFY(w.openWithShortcut(id));
        TaskEditorView* sheet = w.sheet();
        TaskAttachmentsSection* attachments = sheet->attachmentsSection();
        QCOMPARE(attachments->rowCount(), 0);
        QCOMPARE(attachments->addButton()->text(), QStringLiteral("Add Attachments"));

        // Two files through the picker's seam.
        QTemporaryDir files;
        QStringList paths;
        // One file has a familiar extension and one an unknown extension, so the import is also
        // tried with a name that says nothing about the type.
        for (const char* name : {"scan.pdf", "notes.kovraunknown"}) {
            // The file object ends with each pass of the loop, which closes it and writes out its
            // buffer, so all 1500 bytes are on disk before the import reads them.
            QFile file(files.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(1500, 'x'));
            paths.append(file.fileName());
        }
        // The picker below captures this list by reference, so replacing its contents later
        // changes what the next click hands in. It has to live as long as the sheet may call the
        // picker.
        QStringList handedIn = paths;
        // Stands in for the file dialog and answers before it returns, so the click leads straight
        // on to the import.
        sheet->setAttachmentPicker([&handedIn](QWidget*, std::function<void(AttachmentPick)> done) {
            done(AttachmentPick{handedIn, std::nullopt});
        });
        QTest::mouseClick(attachments->addButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return attachments->rowCount() == 2; }));
        // The rows can be complete while the upload still counts as running, so its end is awaited
        // before the files on disk are counted.
        QVERIFY(QTest::qWaitFor([&] { return !sheet->model()->isUploadingAttachments(); }));
        QCOMPARE(filesUnder(fixture.workspacePath(), QStringLiteral("attachments")), 2);
        // The id stays in use for both confirmations below: the first leaves this file alone, the
        // second deletes it.
        const qint64 first = sheet->model()->attachments().first().id;
        // 1500 bytes are 1.5 kB, which is shown rounded to a whole number, 2 kB.
        QCOMPARE(attachments->sizeLabel(first)->text(), QStringLiteral("2 kB"));

        // An import that fails shows in red under the section.
        handedIn = {files.filePath(QStringLiteral("missing.txt"))};
        // The folder exists but this file was not created, so the import fails on reading. The two
        // rows from before must stay, which is checked after the confirmation is cancelled.
        QTest::mouseClick(attachments->addButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return attachments->errorLabel()->isVisible(); }));
        QCOMPARE(attachments->errorLabel()->text(),
                 QStringLiteral("“missing.txt” couldn’t be read because there is no such file."));
        scrollTo(sheet, attachments);
        UITesting::savePicture(w.dialog(), QStringLiteral("editor-attachments"));

        // The confirmation: Cancel is the default and deletes nothing; the destructive button deletes.
        QTest::mouseClick(attachments->deleteButton(first), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return sheet->attachmentConfirmation() != nullptr; }));
        QMessageBox* box = sheet->attachmentConfirmation();
        // Window modality blocks the sheet beneath while the question is open, so nothing else can
        // be started on the task in the meantime.
        QCOMPARE(box->windowModality(), Qt::WindowModal);
        // With plain text, a file name that contains markup is shown as it is and not interpreted.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        // Copied now, because the pending deletion is gone once the box closes. The second round
        // needs the name to find its button.
        const QString name = sheet->model()->pendingAttachmentDeletion()->name;
        QCOMPARE(box->informativeText(), QStringLiteral("This permanently removes %1 from the task.").arg(name));
        QCOMPARE(box->defaultButton()->text(), QStringLiteral("Cancel"));
        // Return and Escape both end on Cancel, so neither key can delete the file by accident.
        QCOMPARE(box->escapeButton(), box->defaultButton());
        UITesting::savePicture(box, QStringLiteral("editor-attachment-confirmation"));
        QTest::keyClick(box, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !sheet->attachmentConfirmation(); }));
        // Cancelling must also clear what the model was about to delete, not just close the box.
        QCOMPARE(sheet->model()->pendingAttachmentDeletion(), std::nullopt);
        QCOMPARE(attachments->rowCount(), 2);

        QTest::mouseClick(attachments->deleteButton(first), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return sheet->attachmentConfirmation() != nullptr; }));
        // Fetched again, because the earlier pointer belongs to the box that was closed.
        box = sheet->attachmentConfirmation();
        QAbstractButton* destroy = nullptr;
        // The destructive button is found by its full label, "Delete " and the file's name, so
        // this also checks that the button names the file.
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QStringLiteral("Delete ") + name)
                destroy = button;
        }
        QVERIFY(destroy);
        destroy->click();
        // The row can go before the work is finished. Waiting for the sheet to be idle as well
        // keeps the relation steps below from meeting disabled controls.
        QVERIFY(QTest::qWaitFor([&] { return attachments->rowCount() == 1 && !sheet->model()->editorIsBusy(); }));
        QCOMPARE(filesUnder(fixture.workspacePath(), QStringLiteral("attachments")), 1);

        // A relation: "Blocking" to a candidate found by its title, then removed.
        TaskRelationsSection* relations = sheet->relationsSection();
        QCOMPARE(relations->otherTaskButton()->text(), QStringLiteral("Choose Task"));
        QVERIFY(!relations->addButton()->isEnabled());
        const int blocking = relations->kindPicker()->findText(QStringLiteral("Blocking"));
        QVERIFY(blocking >= 0);
        // This kind exists but is not for choosing by hand: a duplicated task gets it, as
        // theSameRoadAgainstAServer finds on its copy.
        QCOMPARE(relations->kindPicker()->findText(QStringLiteral("Copied From")), -1);
        relations->kindPicker()->setCurrentIndex(blocking);
        // QComboBox emits activated for a user's choice but not for setCurrentIndex, so the signal
        // is sent by hand to complete the choice.
        emit relations->kindPicker()->activated(blocking);
        relations->searchField()->setFocus();
        // Capitals against "photos" in the title show that the search ignores case. One entry
        // remains, since one other task matches.
        QTest::keyClicks(relations->searchField(), QStringLiteral("PHOTOS"));
        QVERIFY(QTest::qWaitFor([&] { return relations->candidateMenu()->actions().size() == 1; }));
        // The field being typed in is never rebuilt under the user.
        QCOMPARE(relations->searchField()->window()->focusWidget(), relations->searchField());
        QCOMPARE(relations->searchField()->text(), QStringLiteral("PHOTOS"));
        // The menu entry and the button carry "&&" where the search field below has a single "&":
        // menus and buttons read access keys from their text, a line edit does not.
        QAction* candidate = menuEntry(relations->candidateMenu(), QStringLiteral("Book <b>photos</b> && more"));
        QVERIFY(candidate);
        candidate->trigger();
        QVERIFY(QTest::qWaitFor([&] { return relations->addButton()->isEnabled(); }));
        QCOMPARE(relations->searchField()->text(), QStringLiteral("Book <b>photos</b> & more"));
        // Choosing by title fills in the id too, so both ways of naming the other task show the
        // same choice.
        QCOMPARE(relations->idField()->text(), QString::number(otherID));
        QCOMPARE(relations->otherTaskButton()->text(), QStringLiteral("Book <b>photos</b> && more"));
        QTest::mouseClick(relations->addButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return relations->relatedTasks().size() == 1; }));
        // A related task is identified by its kind and its id together, for example "blocking:12",
        // so the same task could be listed under two kinds.
        QCOMPARE(relations->relatedTasks().first().id(), QStringLiteral("blocking:%1").arg(otherID));
        // After adding, the chosen task is cleared but the kind is kept, ready for another
        // relation of the same kind.
        QVERIFY(QTest::qWaitFor([&] { return relations->searchField()->text().isEmpty(); }));
        QCOMPARE(relations->kindPicker()->currentText(), QStringLiteral("Blocking"));
        scrollTo(sheet, relations);
        UITesting::savePicture(w.dialog(), QStringLiteral("editor-relations"));
        QVERIFY(workspaceFile(fixture.workspacePath()).contains("blocking"));

        // The task's own id keeps "Add Relation" off; an id not offered shows as "#" and the id.
        relations->idField()->setFocus();
        relations->idField()->clear();
        QTest::keyClicks(relations->idField(), QString::number(id));
        QCoreApplication::processEvents();
        QVERIFY(!relations->addButton()->isEnabled());
        relations->idField()->clear();
        // The grouping comma is accepted and the text read as 1234, which relies on the US locale
        // set in initTestCase. No task with that id is on offer, yet adding is allowed. Whether it
        // exists shows when the relation is sent, as the server test does with 999.
        QTest::keyClicks(relations->idField(), QStringLiteral("1,234"));
        QVERIFY(QTest::qWaitFor([&] { return relations->otherTaskButton()->text() == QStringLiteral("#1234"); }));
        QVERIFY(relations->addButton()->isEnabled());
        relations->idField()->clear();
        // Text that is not a number leaves no id to add, so the button goes off again.
        QTest::keyClicks(relations->idField(), QStringLiteral("twelve"));
        QVERIFY(QTest::qWaitFor([&] { return !relations->addButton()->isEnabled(); }));

        QTest::mouseClick(relations->removeButton(QStringLiteral("blocking:%1").arg(otherID)), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return relations->relatedTasks().isEmpty(); }));

        // Duplicating closes the sheet, and the copy is listed.
        const qsizetype before = session.tasks().size();
        // The number of tasks was taken just before this, so that the copy can be told by a
        // difference of one.
        scrollTo(sheet, sheet->managementSection());
        UITesting::savePicture(w.dialog(), QStringLiteral("editor-management"));
        QVERIFY(QTest::qWaitFor([&] { return sheet->managementSection()->duplicateButton()->isEnabled(); }));
        // Checked first, because an unsaved change would turn the button off and the click below
        // would do nothing.
        QVERIFY(!sheet->model()->hasUnsavedChanges());
        QTest::mouseClick(sheet->managementSection()->duplicateButton(), Qt::LeftButton);
        QVERIFY2(w.closed(), qPrintable(session.errorMessage().value_or(QStringLiteral("no message"))));
        QCOMPARE(session.tasks().size(), before + 1);

        // "Delete Task…" closes the sheet first; the confirmation over the main window deletes.
        QVERIFY(w.openWithShortcut(id));
        // The sheet does not delete anything itself. It leaves the task in the session as a
        // pending deletion, which the main window then asks about.
        QTest::mouseClick(w.sheet()->managementSection()->deleteButton(), Qt::LeftButton);
        QVERIFY(w.closed());
        QVERIFY(QTest::qWaitFor([&] { return w.alert() != nullptr; }));
        QCOMPARE(session.pendingTaskDeletion()->task.id, id);
        QAbstractButton* confirm = nullptr;
        for (QAbstractButton* button : w.alert()->buttons()) {
            // Only the start of the label is compared, so the check does not depend on the rest of
            // its wording.
            if (button->text().startsWith(QStringLiteral("Delete")))
                confirm = button;
        }
        QVERIFY(confirm);
        confirm->click();
        QVERIFY(QTest::qWaitFor([&] { return !session.openTask(id); }));
    }

    void theSameRoadAgainstAServer_data() { addGenerations(); }
    // The sections run on one task and build on each other: the save, the assignee, the relation,
    // the files, the copy and finally the deletion. The copy takes its title, tag, repeat and file
    // from what the earlier sections left behind, so the counts at the end depend on all of them.
    void theSameRoadAgainstAServer()
    {
        QFETCH(int, generation);
        SignInFixture fixture(generation);
        StatefulVikunja& vikunja = *fixture.vikunja;
        AppSession& session = *fixture.session;
        // Opened with Ctrl+E: the stored file and the project's users arrive from the server.
        const std::unique_ptr<Window> window = openOnTheServer(fixture);
        QVERIFY(window);
        Window& w = *window;
        TaskEditorView* sheet = w.sheet();
        QVERIFY(QTest::qWaitFor([&] { return sheet->attachmentsSection()->rowCount() == 1; }));
        // The full list of three is awaited first, so that the search below can be seen to narrow
        // it.
        QVERIFY(QTest::qWaitFor([&] { return session.assignableUsers().size() == 3; }));

        // Title, tag and priority; an assignee found by the search.
        QLineEdit* title = sheet->basicsSection()->titleField();
        title->setFocus();
        title->selectAll();
        QTest::keyClicks(title, QStringLiteral("Renew both passports"));
        TaskOrganizationSection* organization = sheet->organizationSection();
        // The switch is polled for after its group has been expanded, as it may not be there at
        // once.
        organization->labelGroup()->setExpanded(true);
        QVERIFY(QTest::qWaitFor([&] { return organization->labelSwitch(7) != nullptr; }));
        organization->labelSwitch(7)->click();
        QVERIFY(UITesting::choose(sheet->progressSection()->priorityPicker(), QStringLiteral("High")));
        // A due date, a reminder an hour before it, a repeat every 2 days, a colour.
        sheet->scheduleSection()->dueDateEditor()->toggle()->click();
        // Kept for the check after reopening, where the date that came back from the server must
        // equal this one exactly.
        const std::optional<Instant> due = sheet->model()->draft().dueDate;
        QVERIFY(sheet->model()->draft().hasDueDate);
        // The due date is switched on before this, and the reminder is expected to be counted from
        // it.
        sheet->remindersSection()->addRelativeAction()->trigger();
        // With the unit set to hours and the count left alone, the reminder is one hour before: it
        // is stored as -3600 seconds, negative because it comes ahead of the due date.
        QVERIFY(UITesting::choose(sheet->remindersSection()->rows().first()->unitPicker(), QStringLiteral("Hours")));
        sheet->repeatSection()->repeatSwitch()->click();
        // One step up gives "Every 2". With days as the unit it is stored as 2 * 86400 = 172800
        // seconds.
        sheet->repeatSection()->countStepper()->upButton()->click();
        QVERIFY(UITesting::choose(sheet->repeatSection()->unitPicker(), QStringLiteral("Days")));
        // Typed in small letters and expected on the server in capitals, as 1973FF.
        QTest::keyClicks(sheet->progressSection()->colorEditor()->hexField(), QStringLiteral("1973ff"));
        organization->assigneeGroup()->setExpanded(true);
        searchUsers(sheet, QStringLiteral("car"));
        // The search replaces the list of assignable users: of the three, just Carol with id 5
        // matches "car".
        QVERIFY(QTest::qWaitFor([&] { return idsOf(session.assignableUsers()) == QList<qint64>{5}; }));
        QVERIFY(QTest::qWaitFor([&] { return organization->assigneeSwitch(5) != nullptr; }));
        QCOMPARE(organization->assigneeSwitch(5)->text(), QStringLiteral("Carol"));
        organization->assigneeSwitch(5)->click();
        scrollTo(sheet, organization);
        UITesting::savePicture(w.dialog(), QStringLiteral("editor-assignee-found-v%1").arg(generation));
        QVERIFY(sheet->model()->hasUnsavedChanges());

        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        // If the sheet stays open, the session's error message is printed as the likely cause.
        QVERIFY2(w.closed(), qPrintable(session.errorMessage().value_or(QStringLiteral("no message"))));
        const StatefulVikunja::TaskRow* stored = vikunja.task(10);
        QCOMPARE(stored->task.title, QStringLiteral("Renew both passports"));
        QCOMPARE(stored->labelIDs, QList<qint64>{7});
        // "High" in the picker is stored as the number 3.
        QCOMPARE(stored->task.priority, qint64(3));
        QCOMPARE(idsOf(stored->task.assignees), QList<qint64>{5});
        QCOMPARE(stored->task.dueDate.has_value(), true);
        QCOMPARE(stored->task.reminders.size(), 1);
        QCOMPARE(stored->task.reminders.first().relativePeriod, qint64(-3600));
        QCOMPARE(stored->task.reminders.first().relativeTo, TaskReminderRelation::dueDate);
        QCOMPARE(stored->task.repeatAfter, qint64(2 * 86400));
        QCOMPARE(stored->task.hexColor, QStringLiteral("1973FF"));
        // Assignees go out in a request of their own, apart from the task's other fields. The
        // second generation uses PUT for it where the first uses POST.
        QVERIFY(vikunja.writes().contains((generation == 2 ? QStringLiteral("PUT") : QStringLiteral("POST")) +
                                          QStringLiteral(" tasks/10/assignees/bulk")));
        // The session's own copy must show the assignee too, without a reload being asked for
        // here.
        QCOMPARE(idsOf(session.openTask(10)->assignees), QList<qint64>{5});
        QVERIFY(session.errorMessage() == std::nullopt);

        // Opened again, it shows what the server holds.
        QVERIFY(w.openWithShortcut(10));
        // Each opening makes a new sheet. Pointers to the old one and its sections must not be
        // used after it has closed, so both are fetched again.
        sheet = w.sheet();
        organization = sheet->organizationSection();
        QCOMPARE(sheet->basicsSection()->titleField()->text(), QStringLiteral("Renew both passports"));
        QVERIFY(QTest::qWaitFor([&] { return organization->assigneeSwitch(5) != nullptr; }));
        QVERIFY(organization->assigneeSwitch(5)->isChecked());
        QCOMPARE(sheet->model()->draft().dueDate, due);
        QCOMPARE(sheet->remindersSection()->rows().size(), 1);
        QCOMPARE(sheet->remindersSection()->rows().first()->unitPicker()->currentText(), QStringLiteral("Hours"));
        QCOMPARE(sheet->repeatSection()->countStepper()->text(), QStringLiteral("Every 2"));
        QCOMPARE(sheet->repeatSection()->unitPicker()->currentText(), QStringLiteral("Days"));
        // The case is evened out here, since what matters is that the colour came back, not how
        // the field writes it.
        QCOMPARE(sheet->progressSection()->colorEditor()->hexField()->text().toUpper(), QStringLiteral("1973FF"));
        // What the server sends back has to read as the same draft. If a value were altered on the
        // way into a field, the sheet would look edited as soon as it opened.
        QVERIFY(!sheet->model()->hasUnsavedChanges());

        // The assignee taken off again; the sheet stays open on the saved task.
        organization->assigneeSwitch(5)->click();
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QVERIFY(w.closed());
        // Taking off the last assignee leaves an empty list, which must be sent as a change and
        // not be passed over as nothing to write.
        QVERIFY(vikunja.task(10)->task.assignees.isEmpty());
        QVERIFY(session.openTask(10)->assignees.isEmpty());
        QVERIFY(w.openWithShortcut(10));
        sheet = w.sheet();

        // Linked as "Blocking", then unlinked: the server keeps both directions and removes both.
        TaskRelationsSection* relations = sheet->relationsSection();
        QVERIFY(UITesting::choose(relations->kindPicker(), QStringLiteral("Blocking")));
        relations->searchField()->setFocus();
        QTest::keyClicks(relations->searchField(), QStringLiteral("photos"));
        QVERIFY(QTest::qWaitFor([&] { return menuEntry(relations->candidateMenu(), QStringLiteral("Book photos")); }));
        menuEntry(relations->candidateMenu(), QStringLiteral("Book photos"))->trigger();
        QVERIFY(QTest::qWaitFor([&] { return relations->addButton()->isEnabled(); }));
        QTest::mouseClick(relations->addButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return relations->relatedTasks().size() == 1; }));
        QCOMPARE(relations->relatedTasks().first().id(), QStringLiteral("blocking:11"));
        QCOMPARE(vikunja.relations.size(), 2);
        // The button can still be off while the sheet finishes adding, and a click on a disabled
        // button is lost.
        QVERIFY(QTest::qWaitFor([&] { return relations->removeButton(QStringLiteral("blocking:11"))->isEnabled(); }));
        QTest::mouseClick(relations->removeButton(QStringLiteral("blocking:11")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return relations->relatedTasks().isEmpty(); }));
        QVERIFY(vikunja.relations.isEmpty());

        // A typed id of a task the server does not have is sent; the refusal keeps the choice, and the task.
        QVERIFY(QTest::qWaitFor([&] { return relations->idField()->isEnabled(); }));
        relations->idField()->setFocus();
        // Neither seeded task has the id 999. The sheet holds back just its own id and unreadable
        // text, so this one goes to the server to be judged.
        QTest::keyClicks(relations->idField(), QStringLiteral("999"));
        QVERIFY(QTest::qWaitFor([&] { return relations->addButton()->isEnabled(); }));
        QTest::mouseClick(relations->addButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return session.errorMessage().has_value(); }));
        QCOMPARE(*session.errorMessage(), QStringLiteral("The task does not exist."));
        // The error can arrive before the sheet is idle again, so the kept choice is checked once
        // the work has ended.
        QVERIFY(QTest::qWaitFor([&] { return !sheet->model()->editorIsBusy(); }));
        QCOMPARE(relations->idField()->text(), QStringLiteral("999"));
        QCOMPARE(sheet->model()->otherTaskID(), std::optional<qint64>(999));
        QVERIFY(session.openTask(10).has_value());
        QVERIFY(vikunja.relations.isEmpty());
        // The expected error is removed, so that the check for no error at the end speaks for the
        // steps after this one.
        SessionTesting::of(session).setErrorMessage(std::nullopt);
        SessionTesting::of(session).setErrorTitle(std::nullopt);
        // The refused id is taken out of the field before the sheet is used further.
        relations->idField()->clear();

        // A file added through the picker's seam is stored beside the first; the first is deleted through the
        // confirmation.
        TaskAttachmentsSection* attachments = sheet->attachmentsSection();
        QTemporaryDir picked;
        QFile notes(picked.filePath(QStringLiteral("notes.txt")));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("milk");
        // Closing writes out the buffer. Without it the upload could find an empty file and not
        // the four bytes compared below.
        notes.close();
        sheet->setAttachmentPicker([&notes](QWidget*, std::function<void(AttachmentPick)> done) {
            // The picker holds a reference to the file object and reads the path when clicked. The
            // temporary folder stays until the end of the test, so the file is still there while
            // it uploads.
            done(AttachmentPick{{notes.fileName()}, std::nullopt});
        });
        QVERIFY(QTest::qWaitFor([&] { return attachments->addButton()->isEnabled(); }));
        QTest::mouseClick(attachments->addButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return attachments->rowCount() == 2 && !sheet->model()->editorIsBusy(); }));
        QCOMPARE(vikunja.attachments.size(), 2);
        QCOMPARE(vikunja.attachments.last().file.name, QStringLiteral("notes.txt"));
        // The picker gave a path and no type, so "text/plain" was worked out along the way.
        QCOMPARE(vikunja.attachments.last().file.mimeType, QStringLiteral("text/plain"));
        QCOMPARE(vikunja.files.value(vikunja.attachments.last().id), QByteArray("milk"));
        QVERIFY(QTest::qWaitFor([&] { return attachments->deleteButton(50)->isEnabled(); }));
        QTest::mouseClick(attachments->deleteButton(50), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return sheet->attachmentConfirmation() != nullptr; }));
        QAbstractButton* destroy = nullptr;
        for (QAbstractButton* button : sheet->attachmentConfirmation()->buttons()) {
            if (button->text() == QStringLiteral("Delete scan.pdf"))
                destroy = button;
        }
        QVERIFY(destroy);
        destroy->click();
        QVERIFY(QTest::qWaitFor([&] { return attachments->rowCount() == 1 && !sheet->model()->editorIsBusy(); }));
        QCOMPARE(vikunja.attachments.size(), 1);
        // Deleting has to remove the stored content as well as the entry in the list.
        QVERIFY(!vikunja.files.contains(50));

        // Duplicated: the sheet closes and the copy is listed, linked to its original.
        QVERIFY(QTest::qWaitFor([&] { return sheet->managementSection()->duplicateButton()->isEnabled(); }));
        QTest::mouseClick(sheet->managementSection()->duplicateButton(), Qt::LeftButton);
        QVERIFY2(w.closed(), qPrintable(session.errorMessage().value_or(QStringLiteral("no message"))));
        // Two seeded tasks and the copy make three. The copy is the last, since the server adds
        // new tasks at the end.
        QCOMPARE(vikunja.tasks.size(), 3);
        const qint64 copyID = vikunja.tasks.last().task.id;
        QVERIFY(QTest::qWaitFor([&] { return session.openTask(copyID).has_value(); }));
        const VikunjaTask copy = *session.openTask(copyID);
        QCOMPARE(copy.title, QStringLiteral("Renew both passports"));
        QCOMPARE(copy.labels.size(), 1);
        QCOMPARE(copy.repeatAfter, qint64(2 * 86400));
        QCOMPARE(copy.relatedTasks.value(QStringLiteral("copiedfrom")).size(), 1);
        // The original still has notes.txt after scan.pdf was deleted, and the copy received a
        // file of its own: 1 + 1 = 2.
        QCOMPARE(vikunja.attachments.size(), 2);

        // "Delete Task…" hands over to the confirmation over the main window, which deletes on the server.
        QVERIFY(w.openWithShortcut(10));
        // The sheet has just been opened, so the button is waited for. Pressed too early, the
        // click would be lost.
        QVERIFY(QTest::qWaitFor([&] { return w.sheet()->managementSection()->deleteButton()->isEnabled(); }));
        QTest::mouseClick(w.sheet()->managementSection()->deleteButton(), Qt::LeftButton);
        QVERIFY(w.closed());
        QVERIFY(QTest::qWaitFor([&] { return w.alert() != nullptr; }));
        QAbstractButton* confirm = nullptr;
        for (QAbstractButton* button : w.alert()->buttons()) {
            if (button->text().startsWith(QStringLiteral("Delete")))
                confirm = button;
        }
        QVERIFY(confirm);
        confirm->click();
        QVERIFY(QTest::qWaitFor([&] { return !session.openTask(10); }));
        // The session can drop the task before the server has done so, hence the second wait.
        QVERIFY(QTest::qWaitFor([&] { return !vikunja.task(10); }));
        // Deleting the original must leave the copy alone, although the two are related.
        QVERIFY(vikunja.task(copyID));
        QVERIFY(session.errorMessage() == std::nullopt);
    }

    // A file too large, or gone, shows its name under the attachments and leaves the sheet as it was: not busy,
    // Save and adding enabled, nothing stored. Sparse files: no disk is used, and nothing is read.
    void fileThatCannotGoLeavesTheSheetReady_data()
    {
        QTest::addColumn<bool>("onServer");
        // A size of 0 or more creates the file, a negative one leaves the path without a file.
        QTest::addColumn<qint64>("size"); // -1: gone after picking
        QTest::addColumn<QString>("error");
        // 3 shifted left by 29 is 1,610,612,736 bytes, which is 1.5 GiB and is shown in decimal
        // units as 1.61 GB.
        QTest::newRow("1.5 GiB in a local workspace")
            << false << (qint64(3) << 29)
            << QStringLiteral("“huge.iso” is 1.61 GB, larger than the 209.7 MB Kovra will upload at once.");
        // 25 * 1024 * 1024 is 26,214,400 bytes, shown as 26.2 MB. The server's limit is treated
        // the same way: 20 * 1024 * 1024 is 20,971,520 bytes, shown as 21 MB.
        QTest::newRow("over the server's 20MB")
            << true << qint64(25 * 1024 * 1024)
            << QStringLiteral("“huge.iso” is 26.2 MB, larger than the 21 MB this server accepts.");
        QTest::newRow("gone after picking, on the server")
            << true << qint64(-1) << QStringLiteral("“huge.iso” couldn’t be read because there is no such file.");
    }
    // One body serves both kinds of session. What differs is how the window comes about and how
    // "nothing stored" is shown: by the requests the server received, or by the files in the
    // workspace folder.
    void fileThatCannotGoLeavesTheSheetReady()
    {
        QFETCH(bool, onServer);
        QFETCH(qint64, size);
        QFETCH(QString, error);
        SignInFixture fixture;
        AppSession& session = *fixture.session;
        std::unique_ptr<Window> window;
        if (onServer) {
            window = openOnTheServer(fixture);
        } else {
            QVERIFY(fixture.run(session.useLocalWorkspace()));
            qint64 id = 0;
            QCOMPARE(createTask(session, QStringLiteral("Renew passport"), &id), QString());
            window = std::make_unique<Window>(&session, fixture.defaults);
            QVERIFY(window->openWithShortcut(id));
        }
        QVERIFY(window);
        TaskEditorView* sheet = window->sheet();
        TaskAttachmentsSection* attachments = sheet->attachmentsSection();
        QVERIFY(QTest::qWaitFor([&] { return attachments->addButton()->isEnabled(); }));
        // The seeded task on the server comes with scan.pdf and the local one has no files, so the
        // count is compared with its own start and not with a fixed number.
        const int rows = attachments->rowCount();

        QTemporaryDir picked;
        const QString path = picked.filePath(QStringLiteral("huge.iso"));
        if (size >= 0) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(size));
        }
        sheet->setAttachmentPicker([&path](QWidget*, std::function<void(AttachmentPick)> done) {
            done(AttachmentPick{{path}, std::nullopt});
        });
        // Requests from signing in and opening the sheet are forgotten here, so those examined
        // below were sent after the click.
        fixture.server.clearRequests();
        QTest::mouseClick(attachments->addButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return attachments->errorLabel()->isVisible(); }));
        QCOMPARE(attachments->errorLabel()->text(), error);
        QVERIFY(QTest::qWaitFor([&] { return !sheet->model()->editorIsBusy(); }));
        QVERIFY(!sheet->model()->isUploadingAttachments());
        QVERIFY(sheet->saveButton()->isEnabled());
        QVERIFY(sheet->form()->isEnabled());
        QVERIFY(attachments->addButton()->isEnabled());
        QCOMPARE(attachments->addButton()->text(), QStringLiteral("Add Attachments"));
        QCOMPARE(attachments->rowCount(), rows);
        // The refusal belongs under the attachments. It must not come up a second time as an error
        // of the whole session.
        QCOMPARE(session.errorMessage(), std::nullopt);
        if (onServer) {
            // Reading the list of attachments is allowed. A request with another method to that
            // path would mean an upload was begun. The raw target is printed if this fails.
            for (const RecordedRequest& sent : fixture.server.requests())
                QVERIFY2(!sent.path.endsWith(QLatin1String("/attachments")) || sent.method == "GET",
                         sent.rawTarget.constData());
        } else {
            QCOMPARE(filesUnder(fixture.workspacePath(), QStringLiteral("attachments")), 0);
        }
        scrollTo(sheet, attachments);
        // The first word of the row's name goes into the file name: "1.5", "over" or "gone".
        UITesting::savePicture(window->dialog(), QStringLiteral("editor-attachment-refused-") +
                                                     QString::fromLatin1(QTest::currentDataTag()).section(u' ', 0, 0));
    }

    void anUnreachableServerQueuesTheSave_data() { addGenerations(); }
    // The save goes to the outbox and the sheet closes; a change of assignees cannot wait there, and the session says
    // so.
    void anUnreachableServerQueuesTheSave()
    {
        // The sheet is opened and edited while the server still answers, and the connection is cut
        // just before Save. What fails is therefore the save alone, not the loading.
        QFETCH(int, generation);
        SignInFixture fixture(generation);
        StatefulVikunja& vikunja = *fixture.vikunja;
        AppSession& session = *fixture.session;
        const std::unique_ptr<Window> window = openOnTheServer(fixture);
        QVERIFY(window);
        Window& w = *window;
        TaskEditorView* sheet = w.sheet();
        TaskOrganizationSection* organization = sheet->organizationSection();
        organization->assigneeGroup()->setExpanded(true);
        // Carol can be switched on without a search, since she is among the project's users loaded
        // when the sheet opened.
        QVERIFY(QTest::qWaitFor([&] { return organization->assigneeSwitch(5) != nullptr; }));
        organization->assigneeSwitch(5)->click();
        QLineEdit* title = sheet->basicsSection()->titleField();
        title->setFocus();
        title->selectAll();
        QTest::keyClicks(title, QStringLiteral("Renew passport offline"));

        // The function ignores what it is asked about and reports every request from now on as
        // unreachable.
        vikunja.faults = [](const QString&, const QString&) { return StatefulVikunja::Fault::unreachable; };
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QVERIFY(w.closed());
        // The session shows the queued title at once, while the server, checked below, still has
        // the old one.
        QCOMPARE(session.openTask(10)->title, QStringLiteral("Renew passport offline"));
        QVERIFY(session.openTask(10)->assignees.isEmpty());
        QCOMPARE(session.errorTitle().value_or(QString()), QStringLiteral("Assignees Not Changed"));
        QCOMPARE(vikunja.task(10)->task.title, QStringLiteral("Renew passport"));
        // No write got through, neither the title nor the assignees.
        QVERIFY(vikunja.writes().isEmpty());
    }

    void changesMadeElsewhereWhileOpenStay_data() { addGenerations(); }
    // A priority set on another device, which the sheet's own detail read brings, and a completion from the task's
    // notification while the sheet is open: a rename saved afterwards undoes neither.
    void changesMadeElsewhereWhileOpenStay()
    {
        QFETCH(int, generation);
        SignInFixture fixture(generation);
        StatefulVikunja& vikunja = *fixture.vikunja;
        AppSession& session = *fixture.session;
        // The steps of openOnTheServer are written out here because the priority must change
        // between signing in and opening the sheet.
        seedServer(vikunja);
        QVERIFY(fixture.signIn());
        QVERIFY(QTest::qWaitFor([&] { return session.openTask(10).has_value(); }));
        // Changed in the server's own rows, so the session does not know of it until it reads the
        // task again.
        for (StatefulVikunja::TaskRow& row : vikunja.tasks) {
            if (row.task.id == 10)
                row.task.priority = 4;
        }
        Window w(&session, fixture.defaults);
        QVERIFY(w.openWithShortcut(10));
        TaskEditorView* sheet = w.sheet();
        QVERIFY(QTest::qWaitFor([&] { return session.openTask(10) && session.openTask(10)->priority == 4; }));
        // The session now has 4, but the draft keeps the 0 it was opened with. Saving every field
        // of the draft would therefore put the priority back to 0.
        QCOMPARE(sheet->model()->draft().priority, 0);

        // What the notification's Complete runs.
        QVERIFY(runToEnd(session.completeTaskFromNotification(10)).finished);
        // Completing takes the task out of the open ones, so from here on the sheet edits a task
        // that openTask no longer finds.
        QVERIFY(QTest::qWaitFor([&] { return vikunja.task(10)->task.done && !session.openTask(10); }));

        QLineEdit* title = sheet->basicsSection()->titleField();
        // The completion may hold the sheet up for a moment, so Save is awaited before the title
        // is typed.
        QVERIFY(QTest::qWaitFor([&] { return sheet->saveButton()->isEnabled(); }));
        title->setFocus();
        title->selectAll();
        QTest::keyClicks(title, QStringLiteral("Renew passport today"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QVERIFY(w.closed());
        const StatefulVikunja::TaskRow* row = vikunja.task(10);
        QCOMPARE(row->task.title, QStringLiteral("Renew passport today"));
        // The save must not carry the draft's older state along: done and the priority 4 stay next
        // to the new title.
        QVERIFY(row->task.done);
        QCOMPARE(row->task.priority, 4);
        QVERIFY(!session.openTask(10));
    }

    void changesTheSessionNeverSawStay_data()
    {
        QTest::addColumn<int>("generation");
        // Without a reload the session still lists the task as open when saving. With one, the
        // task is gone from the list and the save has to manage with what the sheet holds.
        QTest::addColumn<bool>("reloaded");
        QTest::newRow("version 1") << 1 << false;
        QTest::newRow("version 2") << 2 << false;
        QTest::newRow("version 1, reloaded meanwhile") << 1 << true;
        QTest::newRow("version 2, reloaded meanwhile") << 2 << true;
    }
    // Another device renames and completes the task while the sheet is open, and this session hears nothing of it
    // (or only a reload, which drops the completed task from the list): setting the priority alone and saving writes
    // the priority alone, so the task stays renamed and done.
    void changesTheSessionNeverSawStay()
    {
        QFETCH(int, generation);
        QFETCH(bool, reloaded);
        SignInFixture fixture(generation);
        StatefulVikunja& vikunja = *fixture.vikunja;
        AppSession& session = *fixture.session;
        const std::unique_ptr<Window> window = openOnTheServer(fixture);
        QVERIFY(window);
        Window& w = *window;
        TaskEditorView* sheet = w.sheet();
        // The sheet's own read of the task has been answered.
        QVERIFY(QTest::qWaitFor([&] {
            // The recorded requests are searched for the read of this one task, by method and by
            // the end of the path, which suits the paths of both generations.
            const QList<RecordedRequest> requests = fixture.server.requests();
            return std::any_of(requests.cbegin(), requests.cend(), [](const RecordedRequest& r) {
                return r.method == "GET" && r.path.endsWith(QLatin1String("/tasks/10"));
            });
        }));
        // No change to the task may still be under way, so that what is altered next meets a
        // session at rest.
        QVERIFY(QTest::qWaitFor([&] { return !session.mutatingTaskIDs().contains(10); }));

        // A reference into the server's list, so the assignments below change the stored row
        // itself. It relies on task 10 having been seeded, since the result of the search is used
        // unchecked.
        StatefulVikunja::TaskRow& row =
            *std::find_if(vikunja.tasks.begin(), vikunja.tasks.end(),
                          [](const StatefulVikunja::TaskRow& r) { return r.task.id == 10; });
        row.task.title = QStringLiteral("Renew passport and ID");
        row.task.done = true;
        // The time of completion comes from the server's clock, as it would if another device had
        // completed the task there.
        row.task.doneAt = vikunja.serverNow();
        if (reloaded) {
            QVERIFY(fixture.run(session.refresh()));
            // Shows that the reload really dropped the task. Otherwise this row would test the
            // same as the one without a reload.
            QVERIFY(!session.openTask(10));
        }

        QVERIFY(UITesting::choose(sheet->progressSection()->priorityPicker(), QStringLiteral("Medium")));
        QVERIFY(QTest::qWaitFor([&] { return sheet->saveButton()->isEnabled(); }));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QVERIFY(w.closed());
        QVERIFY(!session.errorMessage());
        const StatefulVikunja::TaskRow* stored = vikunja.task(10);
        QCOMPARE(stored->task.title, QStringLiteral("Renew passport and ID"));
        QVERIFY(stored->task.done);
        QCOMPARE(stored->task.priority, qint64(TaskPriority(TaskPriority::medium).rawValue()));
        // The answer to the save describes a completed task, which must not bring it back among
        // the open ones.
        QVERIFY(!session.openTask(10));
    }

    void userSearchesAnsweredOutOfOrder_data() { addGenerations(); }
    // An older search's late answer must not replace a newer one's users.
    void userSearchesAnsweredOutOfOrder()
    {
        QFETCH(int, generation);
        SignInFixture fixture(generation);
        AppSession& session = *fixture.session;
        const std::unique_ptr<Window> window = openOnTheServer(fixture);
        QVERIFY(window);
        TaskEditorView* sheet = window->sheet();
        QVERIFY(QTest::qWaitFor([&] { return session.assignableUsers().size() == 3; }));
        sheet->organizationSection()->assigneeGroup()->setExpanded(true);

        // The two generations search users under different paths, and the hold has to name the
        // right one to catch the request.
        const QString route = generation == 2 ? QStringLiteral("/api/v2/projects/1/users/search")
                                              : QStringLiteral("/api/v1/projects/1/projectusers");
        // Set after the first three users have arrived, so the count of held requests refers to
        // the two searches alone.
        fixture.server.hold(QStringLiteral("GET"), route);
        searchUsers(sheet, QStringLiteral("a"));
        // The first search must have reached the server before the second is typed, or there would
        // be no older answer to come late.
        QVERIFY(QTest::qWaitFor([&] { return fixture.server.heldCount() == 1; }));
        searchUsers(sheet, QStringLiteral("bo"));
        QVERIFY(QTest::qWaitFor([&] { return fixture.server.heldCount() == 2; }));
        QVERIFY(session.isLoadingAssignableUsers());

        // Builds a test for a request by its query text. The equals sign ties the match to the
        // start of a value, so "=a" picks the first search and does not also match "=bo".
        const auto asked = [](const char* query) {
            return [query](const RecordedRequest& request) { return request.query.contains(query); };
        };
        fixture.server.releaseRequests(asked("=bo"));
        QVERIFY(QTest::qWaitFor([&] { return idsOf(session.assignableUsers()) == QList<qint64>{2}; }));
        // The older search is still unanswered at this point, yet loading has ended: the indicator
        // follows the newest search.
        QVERIFY(!session.isLoadingAssignableUsers());
        fixture.server.releaseRequests(asked("=a"));
        auto* client = dynamic_cast<APIClient*>(session.client().get());
        QVERIFY(client);
        // The late answer should change nothing, so there is no visible effect to wait for. The
        // test waits until the client has no request open and then runs the events, which gives a
        // wrong replacement the time to show.
        QVERIFY(QTest::qWaitFor([&] { return ServerTesting::requestsInFlight(*client) == 0; }));
        QCoreApplication::processEvents();
        QCOMPARE(idsOf(session.assignableUsers()), QList<qint64>{2});
        QVERIFY(!session.isLoadingAssignableUsers());
        QVERIFY(sheet->organizationSection()->assigneeSwitch(2));
        // Carol's name contains an "a" and Bob's does not. Her switch would appear here if the
        // older answer had won.
        QVERIFY(!sheet->organizationSection()->assigneeSwitch(5));
        QCOMPARE(sheet->organizationSection()->assigneeSearch()->text(), QStringLiteral("bo"));
    }

    // Saving and every immediate action make the sheet busy: the form, Cancel, Save and Escape are refused.
    void busySheetRefusesEverything()
    {
        BackendSession fixture;
        VikunjaTask task = taskNamed(7, QStringLiteral("Renew passport"));
        fixture.withTasks({task, taskNamed(8, QStringLiteral("Other"))});
        Window w(fixture.session.get(), fixture.defaults);
        // The sheet is asked for directly through the session's presentation, so this test does
        // not depend on the menu or the selection.
        SessionTesting::of(fixture.session).setPresentation(AppPresentation::editTask(task));
        QVERIFY(QTest::qWaitFor([&] { return w.sheet() && w.sheet()->isVisible(); }));
        TaskEditorView* sheet = w.sheet();
        // The reply is held before Save is pressed, which freezes the sheet between sending and
        // answering for as long as the checks below need.
        fixture.backend->script("updateTask", {FakeBehaviour::hold()});
        sheet->basicsSection()->titleField()->setFocus();
        QTest::keyClicks(sheet->basicsSection()->titleField(), QStringLiteral(" today"));
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return fixture.backend->heldCount() == 1; }));
        QCoreApplication::processEvents();
        QCOMPARE(sheet->saveButton()->text(), QStringLiteral("Saving…"));
        QVERIFY(sheet->savingIndicator()->isVisible());
        QVERIFY(!sheet->saveButton()->isEnabled());
        QVERIFY(!sheet->cancelButton()->isEnabled());
        QVERIFY(!sheet->form()->isEnabled());
        QVERIFY(sheet->isInteractiveDismissDisabled());
        UITesting::savePicture(w.dialog(), QStringLiteral("editor-saving"));
        // Sent to the dialog itself, since the form is disabled and cannot have the focus.
        QTest::keyClick(w.dialog(), Qt::Key_Escape);
        QVERIFY(w.sheet());
        // Letting the reply go ends the busy state and closes the sheet, which shows that it was
        // held up by the save alone.
        fixture.backend->releaseHeld();
        QVERIFY(w.closed());
        QCOMPARE(fixture.session->openTask(7)->title, QStringLiteral("Renew passport today"));
    }

    // The wheel over a field without focus scrolls the sheet and leaves the field as it was; a field with focus takes
    // it. Fields added to the sheet after it was built (the spin box and the time edit here) are covered alike.
    void wheelChangesOnlyTheFocusedField_data()
    {
        // The word picks the field in the test: three are part of the sheet, two are made by the
        // test and added to it.
        QTest::addColumn<QString>("kind");
        QTest::newRow("date edit") << "date";
        QTest::newRow("time edit") << "time";
        QTest::newRow("combo box") << "combo";
        QTest::newRow("spin box") << "spin";
        QTest::newRow("slider") << "slider";
    }
    void wheelChangesOnlyTheFocusedField()
    {
        QFETCH(QString, kind);
        BackendSession fixture;
        VikunjaTask task = taskNamed(7, QStringLiteral("Renew passport"));
        // Values inside their ranges, so that a notch either way would change them.
        task.dueDate = Instant::fromSecs(1'813'046'400); // 15 June 2027
        // A priority and a progress away from their ends, for the same reason as the date.
        task.priority = 2;
        task.percentDone = 0.5;
        fixture.withTasks({task});
        Window w(fixture.session.get(), fixture.defaults);
        SessionTesting::of(fixture.session).setPresentation(AppPresentation::editTask(task));
        QVERIFY(QTest::qWaitFor([&] { return w.sheet() && w.sheet()->isVisible(); }));
        TaskEditorView* sheet = w.sheet();
        QWidget* field = nullptr;
        if (kind == QLatin1String("date")) {
            field = sheet->scheduleSection()->dueDateEditor()->picker();
        } else if (kind == QLatin1String("time")) {
            field = new QTimeEdit(QTime(9, 30));
            sheet->progressSection()->addRow(QStringLiteral("Time"), field);
        } else if (kind == QLatin1String("combo")) {
            field = sheet->progressSection()->priorityPicker();
        } else if (kind == QLatin1String("spin")) {
            auto* box = new QSpinBox;
            // A new QSpinBox runs from 0 to 99, so 5 leaves room for a step in both directions.
            box->setValue(5);
            field = box;
            sheet->progressSection()->addRow(QStringLiteral("Count"), field);
        } else {
            field = sheet->progressSection()->progressSlider();
        }
        QTRY_VERIFY(field->isVisible());
        // The first half is about a field without focus, so a field that took the focus on opening
        // would spoil it.
        QVERIFY(!field->hasFocus());
        const QVariant before = UITesting::fieldValue(field);
        // Two invalid values compare equal, so without this check the comparison after the wheel
        // could pass without having read anything.
        QVERIFY(before.isValid());

        QScrollBar* bar = sheet->scrollArea()->verticalScrollBar();
        // Bringing the field into view moves the scroll bar itself, so it is done before the bar's
        // position is noted.
        sheet->scrollArea()->ensureWidgetVisible(field);
        QCoreApplication::processEvents();
        // If the sheet had no room to scroll, an unmoved bar would say nothing about where the
        // wheel went.
        QVERIFY(bar->maximum() > 0);
        const int scrolled = bar->value();
        // Down, unless the sheet is already at its end.
        const int delta = scrolled < bar->maximum() ? -120 : 120;
        // 120 is one notch of a common wheel in Qt's units, and a negative value scrolls down. At
        // the lower end the notch goes up, because there the bar could not move any further down.
        UITesting::wheelOver(field, delta);
        QCOMPARE(UITesting::fieldValue(field), before);
        QVERIFY(bar->value() != scrolled);
        QVERIFY(!sheet->model()->hasUnsavedChanges());

        // A widget has focus in Qt's sense when its window is active as well, so the dialog is
        // activated first.
        w.dialog()->activateWindow();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // Read again, since the position has changed with the first notch and giving the focus may
        // move it too.
        const int kept = bar->value();
        UITesting::wheelOver(field, delta);
        // The same notch now changes the field, and the sheet stays where it is: one turn of the
        // wheel must not do both.
        QVERIFY(UITesting::fieldValue(field) != before);
        QCOMPARE(bar->value(), kept);
    }

    // A saved filter's row can be older than the open task; editing it starts from the open copy.
    void rowEditOpensTheOpenCopy()
    {
        BackendSession fixture;
        VikunjaTask stale = taskNamed(7, QStringLiteral("Old title"));
        VikunjaTask open = stale;
        open.title = QStringLiteral("New title");
        fixture.withTasks({open});
        // The stale task is passed in as the row's, while the session holds a newer one under the
        // same id, 7. The id decides which copy is opened.
        for (const TaskMenuItem& item : TaskActionsMenu::items(fixture.session.get(), stale)) {
            if (item.title == QStringLiteral("Edit Task…"))
                item.run();
        }
        QCOMPARE(fixture.session->presentation()->task()->title, QStringLiteral("New title"));

        // A task that is not open (a completed one) is edited as the row has it.
        SessionTesting::of(fixture.session).setPresentation(std::nullopt);
        // The id 9 is not among the fixture's tasks, so there is no open copy to prefer. The
        // presentation was cleared first, so the title checked below cannot be left over from the
        // first half.
        VikunjaTask done = taskNamed(9, QStringLiteral("Done one"));
        done.done = true;
        for (const TaskMenuItem& item : TaskActionsMenu::items(fixture.session.get(), done)) {
            if (item.title == QStringLiteral("Edit Task…"))
                item.run();
        }
        QCOMPARE(fixture.session->presentation()->task()->title, QStringLiteral("Done one"));
    }

    void zoomedSheetGrows()
    {
        SignInFixture fixture;
        AppSession& session = *fixture.session;
        QVERIFY(fixture.run(session.useLocalWorkspace()));
        qint64 id = 0;
        QCOMPARE(createTask(session, QStringLiteral("Renew passport"), &id), QString());
        Window w(&session, fixture.defaults);
        // Set before the sheet opens, so it is built at this zoom and not resized afterwards.
        w.appearance.setInterfaceZoom(1.5);
        QVERIFY(w.openWithShortcut(id));
        // The usual minimum width of 500 times 1.5.
        QVERIFY(QTest::qWaitFor([&] { return w.sheet()->minimumWidth() >= 750; }));
        // 1020 points high at this zoom: more than the screen has, so the sections scroll within it.
        const QRect available = w.dialog()->screen()->availableGeometry();
        // The frame is compared, with its title bar and borders, because the buttons at the bottom
        // would be out of reach if it ran past the screen. It is polled, as the window system may
        // still be placing it.
        QVERIFY(QTest::qWaitFor([&] { return available.contains(w.dialog()->frameGeometry()); }));
        // The scaled height of 1020 has to give way to the screen. A larger minimum would stop the
        // dialog from shrinking to fit.
        QVERIFY(w.sheet()->minimumHeight() <= available.height());
        QVERIFY(w.sheet()->scrollArea()->verticalScrollBar()->maximum() > 0);
        UITesting::savePicture(w.dialog(), QStringLiteral("editor-zoom-1.5"));
    }
};

// Creates the application object that widgets need and runs the tests. The moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestTaskEditorView)
#include "tst_taskeditorview.moc"
