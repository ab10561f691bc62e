// The New Task sheet driven as a user would on the offscreen platform: the starting project and focus, the preview
// line and the magic switch, the due-date toggle, the placeholder without writable projects, Escape and Return, a
// double press, a failed creation, and the notes that grow from three to seven lines. Pictures of the sheet go to
// pictures/ beside the test.
#include "../UITesting.h"
#include "BackendSession.h"
#include "CalendarTesting.h"
#include "SessionTesting.h"

#include "Session/AppearanceSettings.h"
#include "Session/StoredSetting.h"
#include "UI/Capture/QuickAddView.h"
#include "UI/Common/AutoGrowingTextEdit.h"
#include "UI/Common/ContentUnavailableView.h"
#include "UI/Shell/PresentationRouter.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

namespace {

// Only the id, title, colour and maxPermission are set, and the other Project fields keep their
// defaults. The title is used twice, as the project's own and as the second member of the path.
ProjectPath path(qint64 id, const QString& title, const QString& hex = QString())
{
    Project project;
    project.id = id;
    project.title = title;
    project.hexColor = hex;
    project.maxPermission = 1;
    return ProjectPath{project, title};
}

// The order matters to the tests. Errands (5) comes first, so it is the project a sheet starts
// with when the selection is no writable project, and Home (6) is the entry that
// aPickedProjectStays reaches as index 1.
const QList<ProjectPath> kWritable{path(5, QStringLiteral("Errands"), QStringLiteral("e8a33d")),
                                   path(6, QStringLiteral("Home"), QStringLiteral("4a90d9"))};

// The base is built first, so `defaults` is ready when `appearance` takes it. Members go in
// reverse order, so the view is destroyed before the settings and the session that its model was
// given.
struct Sheet : BackendSession
{
    AppearanceSettings appearance{defaults};
    std::unique_ptr<QuickAddView> view;

    // The label "home" has to be known to the session before a line is typed, because several
    // tests write `*home` and expect it to be understood as that label.
    explicit Sheet(const QList<ProjectPath>& writable = kWritable)
    {
        SessionTesting::of(session).setWritableProjectPaths(writable);
        withLabels({VikunjaLabel{10, QStringLiteral("home"), QString()}});
    }
    // The context holds the address of this Sheet's own settings object, so the Sheet must outlive
    // whatever is built from the context, as it does for the router in the first test.
    AppContext context()
    {
        AppContext context;
        context.session = session.get();
        context.defaults = defaults;
        context.appearance = &appearance;
        return context;
    }
    // The model is made here, so a test has to set the session's selection before this call for
    // the starting project to follow it. The Sheet keeps ownership; the returned pointer is good
    // until the next open() or the end of the Sheet.
    QuickAddView* open()
    {
        view = std::make_unique<QuickAddView>(std::make_unique<CaptureModel>(context()));
        view->resize(520, 620);
        view->show();
        view->activateWindow();
        // Two passes let the work that showing and activating the window queues, and whatever that
        // work queues in turn, run before the test looks at the widgets.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return view.get();
    }
    // Looks a child up by type and object name through the whole tree, and gives null when either
    // differs. Callers use the result unchecked, so renaming an object in the view means changing
    // the tests too. It needs an opened view.
    template <class T> T* find(const char* name) const { return view->findChild<T*>(QString::fromLatin1(name)); }
    QLineEdit* title() const { return find<QLineEdit>("newTask.title"); }
    QPushButton* add() const { return find<QPushButton>("newTask.add"); }
    QLabel* preview() const { return find<QLabel>("newTask.preview"); }
    // Sends real key presses to the title, so text is added at the cursor and a second call
    // continues the line: "Renew passport" followed by " *home !3" gives one line. Focus is set
    // first because a test may have moved it elsewhere.
    void type(const QString& text) const
    {
        title()->setFocus();
        QTest::keyClicks(title(), text);
    }
};

} // namespace

class TestQuickAddView : public QObject
{
    Q_OBJECT

private slots:
    // makeScreen returns a plain pointer that the test adopts. The cast checks that the router
    // built the real sheet and not some other HostedScreen, and the size is checked as a lower
    // bound only.
    void theRouterMakesTheSheet()
    {
        Sheet s;
        PresentationRouter router(s.context());
        QVERIFY(router.hasNewTaskSheet());
        std::unique_ptr<HostedScreen> screen(router.makeScreen(AppPresentation::plain(AppPresentation::Kind::newTask)));
        QVERIFY(qobject_cast<QuickAddView*>(screen.get()));
        QCOMPARE(screen->windowTitle(), QStringLiteral("New Task"));
        QVERIFY(screen->minimumSize().width() >= 480 && screen->minimumSize().height() >= 500);
    }

    // Project 7 is not among kWritable, so it plays the read-only one and the sheet has to fall
    // back to 5, the first writable project. Project 6 is writable and is kept.
    void opensWithItsProjectAndFocus_data()
    {
        QTest::addColumn<qint64>("selectedProject"); // 0: the "all" list
        QTest::addColumn<qint64>("chosen");
        QTest::newRow("writable project selected") << qint64(6) << qint64(6);
        QTest::newRow("read-only project selected") << qint64(7) << qint64(5);
        QTest::newRow("a smart list selected") << qint64(0) << qint64(5);
    }
    void opensWithItsProjectAndFocus()
    {
        QFETCH(qint64, selectedProject);
        QFETCH(qint64, chosen);
        Sheet s;
        SessionTesting::of(s.session).setSelection(selectedProject ? SidebarSelection::project(selectedProject)
                                                                   : SidebarSelection::all());
        QuickAddView* view = s.open();
        QCOMPARE(view->draft().projectID, std::optional<qint64>(chosen));
        QCOMPARE(s.find<QComboBox>("newTask.project")->currentData().toLongLong(), chosen);
        // The picker lists the two writable projects and nothing more, so a selected read-only
        // project is not added to it.
        QCOMPARE(s.find<QComboBox>("newTask.project")->count(), 2);
        // Focus arrives through the event loop once the window is active, so it is waited for
        // instead of being checked at once.
        QVERIFY(QTest::qWaitFor([&] { return s.title()->hasFocus(); }));
        QVERIFY(!s.add()->isEnabled());
        if (selectedProject == 6)
            UITesting::savePicture(view, QStringLiteral("newtask-empty"));
    }

    // A plain title leaves nothing to explain, so the preview stays hidden until the line holds a
    // label or a priority, while Add is already enabled by the title alone.
    void previewFollowsTheLineAndTheSwitch()
    {
        Sheet s;
        QuickAddView* view = s.open();
        s.type(QStringLiteral("Renew passport"));
        QVERIFY(!s.preview()->isVisible());
        QVERIFY(s.add()->isEnabled());

        s.type(QStringLiteral(" *home !3"));
        QVERIFY(s.preview()->isVisible());
        QVERIFY(s.preview()->text().contains(QStringLiteral("home")));
        QCOMPARE(s.preview()->accessibleName(), QStringLiteral("Quick add magic understood: ") + s.preview()->text());
        UITesting::savePicture(view, QStringLiteral("newtask-preview"));

        // The settings window writes the same key through its own wrapper.
        StoredSetting magic(s.defaults, QStringLiteral("quickAddMagic.isEnabled"), true);
        // The write goes through a second StoredSetting object, so the sheet can learn of it only
        // through the shared defaults. No events are processed before the next check, which means
        // the preview has to react within setValue itself.
        magic.setValue(false);
        QVERIFY(!s.preview()->isVisible());
        QVERIFY(!view->parsedQuickAdd());
        magic.setValue(true);
        QVERIFY(s.preview()->isVisible());

        // Three spaces count as no title: the preview goes and Add is disabled, although the field
        // is not empty.
        s.title()->setText(QStringLiteral("   "));
        QVERIFY(!s.preview()->isVisible());
        QVERIFY(!s.add()->isEnabled());
    }

    // The toggle shows the picker at the moment the sheet opened; the task is due then, whatever the line says.
    void dueToggleAndItsDate()
    {
        Sheet s;
        QuickAddView* view = s.open();
        auto* toggle = s.find<QCheckBox>("newTask.hasDueDate");
        auto* picker = s.find<QDateTimeEdit>("newTask.dueDate");
        QVERIFY(picker->isHidden());
        toggle->click();
        QVERIFY(picker->isVisible());
        const Calendar calendar = Calendar::system();
        // The expected value is put together from the calendar's date and time of the fixture's
        // `now`, so the test does not depend on the real clock.
        QCOMPARE(picker->dateTime(), QDateTime(calendar.date(s.now), calendar.time(s.now)));
        QVERIFY(picker->displayFormat().contains(QStringLiteral("mm")));
        UITesting::savePicture(view, QStringLiteral("newtask-due"));
        toggle->click();
        QVERIFY(picker->isHidden());
        // The third click leaves the box ticked, so that the picker is visible for the wheel check
        // and for the date set below.
        toggle->click();
        // The wheel over the pickers without focus changes neither.
        const QDateTime shown = picker->dateTime();
        // The returned names must include both pickers. Without that comparison the check of the
        // unchanged date could pass even if the wheel had reached no field.
        QCOMPARE(UITesting::wheelOverFieldsWithoutFocus(view), QStringList({"newTask.project", "newTask.dueDate"}));
        QCOMPARE(picker->dateTime(), shown);

        // The sheet's own date wins over the typed one, yet the date word is still cut from the
        // title: "Renew tomorrow" is created as "Renew", due 2027-01-20 14:30.
        picker->setDateTime(QDateTime(QDate(2027, 1, 20), QTime(14, 30)));
        s.type(QStringLiteral("Renew tomorrow"));
        QTest::keyClick(s.title(), Qt::Key_Return);
        QVERIFY(eventually([&] { return !s.backend->callsOf(QStringLiteral("createTask")).isEmpty(); }));
        const FakeCall call = s.backend->callsOf(QStringLiteral("createTask")).first();
        QCOMPARE(call.text, QStringLiteral("Renew"));
        QCOMPARE(CalendarTesting::localText(calendar, call.dueDate), QStringLiteral("2027-01-20 14:30"));
    }

    // The form shows what the task will get: the picker follows a "+" project until one is picked by hand, the due
    // row follows a typed date until the sheet's own date is set, and what the controls set aside is struck through
    // in the preview. The created task matches what the form showed.
    void theFormAndItsPreviewGiveOneAnswer_data()
    {
        // The test selects project 6 before opening, so 6 is the answer wherever the line names no
        // project and none is picked. With "+Errands" typed the answer is 5, unless 6 is picked by
        // hand, which strikes Errands through. Picking 5 by hand agrees with the line, so nothing
        // is struck.
        QTest::addColumn<QString>("line");
        QTest::addColumn<qint64>("picked"); // 0: none
        QTest::addColumn<bool>("ownDate");
        QTest::addColumn<qint64>("project");
        QTest::addColumn<bool>("dueFromLine");
        QTest::addColumn<QString>("struck");
        QTest::newRow("typed project") << "Buy stamps +Errands" << qint64(0) << false << qint64(5) << false << "";
        QTest::newRow("picked over typed")
            << "Buy stamps +Errands" << qint64(6) << false << qint64(6) << false << "<s>Errands</s>";
        QTest::newRow("the typed project picked by hand")
            << "Buy stamps +Errands" << qint64(5) << false << qint64(5) << false << "";
        QTest::newRow("typed date") << "Buy stamps tomorrow" << qint64(0) << false << qint64(6) << true << "";
        // The expected text leaves out the closing tag, so the preview may add something after
        // "Tomorrow" inside the struck part.
        QTest::newRow("own date over typed")
            << "Buy stamps tomorrow" << qint64(0) << true << qint64(6) << false << "<s>Tomorrow";
        QTest::newRow("both typed") << "Buy stamps +Errands tomorrow *home" << qint64(0) << false << qint64(5) << true
                                    << "";
        QTest::newRow("tag only") << "Buy stamps *home" << qint64(0) << false << qint64(6) << false << "";
    }
    void theFormAndItsPreviewGiveOneAnswer()
    {
        QFETCH(QString, line);
        QFETCH(qint64, picked);
        QFETCH(bool, ownDate);
        QFETCH(qint64, project);
        QFETCH(bool, dueFromLine);
        QFETCH(QString, struck);
        Sheet s;
        SessionTesting::of(s.session).setSelection(SidebarSelection::project(6));
        QuickAddView* view = s.open();
        auto* projects = s.find<QComboBox>("newTask.project");
        auto* toggle = s.find<QCheckBox>("newTask.hasDueDate");
        auto* picker = s.find<QDateTimeEdit>("newTask.dueDate");
        s.type(line);
        if (picked) {
            const int index = projects->findData(QVariant::fromValue(picked));
            projects->setCurrentIndex(index);
            // QComboBox emits activated only when a user chooses an entry, not for
            // setCurrentIndex. Emitting it by hand is what makes this count as a pick; the index
            // change alone looks like the sheet's own update.
            emit projects->activated(index);
        }
        // QDateTimeEdit reports a changed date for setDateTime as well, so this counts as the
        // sheet's own date without the box being clicked. The line is already typed at this point,
        // so the date overrides it.
        if (ownDate)
            picker->setDateTime(QDateTime(QDate(2027, 1, 20), QTime(14, 30)));

        QCOMPARE(projects->currentData().toLongLong(), project);
        QCOMPARE(view->outcome().projectID, project);
        const bool dueShown = dueFromLine || ownDate;
        QCOMPARE(toggle->isChecked(), dueShown);
        QCOMPARE(picker->isVisible(), dueShown);
        // Held by the line: the line, not the box, takes the date away.
        QCOMPARE(toggle->isEnabled(), !dueFromLine);
        QCOMPARE(s.find<QWidget>("newTask.dueSource")->isVisible(), dueFromLine);
        // The preview is plain text as long as nothing is set aside. Only a struck part needs
        // markup, and then the accessible name has to say "not used" in words, since a line
        // through the text cannot be heard.
        if (struck.isEmpty()) {
            QCOMPARE(s.preview()->textFormat(), Qt::PlainText);
        } else {
            QVERIFY2(s.preview()->text().contains(struck), qPrintable(s.preview()->text()));
            QVERIFY(s.preview()->accessibleName().contains(QStringLiteral("not used")));
        }
        // Read before Return is pressed, so that the created task is compared with what the form
        // showed at that moment. "none" has to match the text that localText gives for a call
        // without a due date.
        const QString shownDue =
            dueShown ? picker->dateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QStringLiteral("none");
        UITesting::savePicture(
            view, QStringLiteral("newtask-one-answer-") +
                      QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));

        QTest::keyClick(s.title(), Qt::Key_Return);
        QVERIFY(eventually([&] { return !s.backend->callsOf(QStringLiteral("createTask")).isEmpty(); }));
        const FakeCall call = s.backend->callsOf(QStringLiteral("createTask")).first();
        QCOMPARE(call.text, QStringLiteral("Buy stamps"));
        QCOMPARE(call.ids, QList<qint64>{project});
        QCOMPARE(CalendarTesting::localText(Calendar::system(), call.dueDate), shownDue);
    }

    // Taking the sheet's own date back hands the due date to the line again; clearing the line's date empties it.
    void theDueRowFollowsTheLineAgain()
    {
        Sheet s;
        s.open();
        auto* toggle = s.find<QCheckBox>("newTask.hasDueDate");
        auto* picker = s.find<QDateTimeEdit>("newTask.dueDate");
        s.type(QStringLiteral("Renew tomorrow"));
        // The date read from the line is kept, so that the test can tell it from the 2027 date set
        // by hand and see it come back.
        const QDateTime typed = picker->dateTime();
        picker->setDateTime(QDateTime(QDate(2027, 1, 20), QTime(14, 30)));
        QVERIFY(toggle->isEnabled());
        // The click unticks the sheet's own date, but the line still says "tomorrow" and takes
        // over within the same click. The box therefore ends up ticked again, now disabled, with
        // the typed date in the picker.
        toggle->click();
        QVERIFY(toggle->isChecked());
        QVERIFY(!toggle->isEnabled());
        QCOMPARE(picker->dateTime(), typed);
        s.title()->setText(QStringLiteral("Renew"));
        QVERIFY(!toggle->isChecked());
        QVERIFY(toggle->isEnabled());
        QVERIFY(picker->isHidden());
    }

    void aPickedProjectStays()
    {
        Sheet s;
        s.open();
        auto* picker = s.find<QComboBox>("newTask.project");
        picker->setCurrentIndex(1);
        emit picker->activated(1);
        QCOMPARE(s.view->draft().projectID, std::optional<qint64>(6));
        // Garden is put between the two projects, so Home moves from index 1 to index 2. The pick
        // survives only if it is kept by project id; keeping the index would turn it into Garden.
        SessionTesting::of(s.session).setWritableProjectPaths(
            {kWritable.at(0), path(8, QStringLiteral("Garden")), kWritable.at(1)});
        QCOMPARE(s.view->draft().projectID, std::optional<qint64>(6));
        QCOMPARE(picker->currentData().toLongLong(), 6);
        QCOMPARE(picker->count(), 3);
    }

    void placeholderWithoutWritableProjects()
    {
        Sheet none(QList<ProjectPath>{});
        QuickAddView* view = none.open();
        auto* content = view->findChild<QStackedWidget*>();
        QCOMPARE(content->currentWidget(), none.find<ContentUnavailableView>("newTask.placeholder"));
        QCOMPARE(none.find<ContentUnavailableView>("newTask.placeholder")->title(),
                 QStringLiteral("No Writable Projects"));
        QVERIFY(none.add()->isHidden());
        // Cancel stays while Add is hidden, so a sheet with nothing to offer can still be closed.
        QVERIFY(none.find<QPushButton>("newTask.cancel")->isVisible());
        UITesting::savePicture(view, QStringLiteral("newtask-placeholder"));

        // The last writable project goes while the sheet is open.
        Sheet s;
        s.open();
        s.type(QStringLiteral("Renew"));
        SessionTesting::of(s.session).setWritableProjectPaths({});
        QVERIFY(!s.view->draft().projectID);
        QCOMPARE(s.view->findChild<QStackedWidget*>()->currentWidget(),
                 s.find<ContentUnavailableView>("newTask.placeholder"));
        QVERIFY(s.add()->isHidden());
        // The title still holds "Renew", so it is the missing project alone that has to stop
        // Return from creating a task.
        QTest::keyClick(s.view.get(), Qt::Key_Return);
        QVERIFY(s.backend->calls().isEmpty());
    }

    void escapeClosesAndReturnAdds()
    {
        Sheet s;
        QuickAddView* view = s.open();
        QSignalSpy dismissed(view, &HostedScreen::dismissRequested);
        // The sheet only asks to be dismissed and leaves the closing to its host. That is why the
        // same view can go on to be used after Escape and Cancel, with the signal count rising
        // each time.
        QTest::keyClick(s.title(), Qt::Key_Escape);
        QCOMPARE(dismissed.size(), 1);
        s.find<QPushButton>("newTask.cancel")->click();
        QCOMPARE(dismissed.size(), 2);

        // Return in the notes adds a line; elsewhere it adds the task.
        s.type(QStringLiteral("Renew"));
        auto* notes = s.find<AutoGrowingTextEdit>("newTask.notes");
        notes->setFocus();
        // The "<" shows that the notes are passed on as plain text, neither escaped nor read as
        // markup.
        QTest::keyClicks(notes, QStringLiteral("a<b"));
        QTest::keyClick(notes, Qt::Key_Return);
        QTest::keyClicks(notes, QStringLiteral("c"));
        QVERIFY(s.backend->calls().isEmpty());
        QCOMPARE(view->draft().description, QStringLiteral("a<b\nc"));
        QTest::keyClick(s.find<QComboBox>("newTask.project"), Qt::Key_Return);
        QVERIFY(eventually([&] { return dismissed.size() == 3; }));
        // value(0) gives a default FakeCall when there was no call, so the comparisons below fail
        // instead of reading past the end of an empty list.
        const FakeCall call = s.backend->callsOf(QStringLiteral("createTask")).value(0);
        QCOMPARE(call.text, QStringLiteral("Renew"));
        QCOMPARE(call.description, QStringLiteral("a<b\nc"));
        QCOMPARE(call.ids, QList<qint64>{5});
        // Revealed in the main window.
        QCOMPARE(s.session->selectedTaskID(), std::optional<qint64>(1001));
    }

    // A double press starts one sequence; while it runs the sheet cannot be dismissed.
    void submittingLocksTheSheet()
    {
        Sheet s;
        // The script has to be in place before the task is added. It parks the createTask call
        // until releaseHeld(), which keeps the sheet in its submitting state for as long as the
        // checks need.
        s.backend->script(QStringLiteral("createTask"), {FakeBehaviour::hold()});
        QuickAddView* view = s.open();
        QSignalSpy dismissed(view, &HostedScreen::dismissRequested);
        s.type(QStringLiteral("Renew *home"));
        // Three ways to submit follow one another: the button, Return and a direct call. Only the
        // first may reach the backend, so exactly one call is held.
        s.add()->click();
        QTest::keyClick(s.title(), Qt::Key_Return);
        view->submit();
        QVERIFY(eventually([&] { return s.backend->heldCount() == 1; }));
        QVERIFY(view->isSubmitting());
        QVERIFY(view->isInteractiveDismissDisabled());
        QVERIFY(!s.find<QPushButton>("newTask.cancel")->isEnabled());
        QVERIFY(!s.title()->isEnabled());
        QCOMPARE(s.add()->text(), QStringLiteral("Creating…"));
        QCOMPARE(s.add()->accessibleName(), QStringLiteral("Creating task"));
        QTest::keyClick(view, Qt::Key_Escape);
        UITesting::savePicture(view, QStringLiteral("newtask-submitting"));
        QCOMPARE(dismissed.size(), 0);

        s.backend->releaseHeld();
        QVERIFY(eventually([&] { return dismissed.size() == 1; }));
        // Counted again after the release, which shows that the two later attempts were dropped
        // and not merely queued behind the first.
        QCOMPARE(s.backend->callsOf(QStringLiteral("createTask")).size(), 1);
        // The sheet closes only after the tag was attached.
        QCOMPARE(s.backend->operations().last(), QStringLiteral("addTaskLabel"));
        QVERIFY(!view->isSubmitting());
        QVERIFY(!view->isInteractiveDismissDisabled());
    }

    void aFailedCreationKeepsEverything()
    {
        Sheet s;
        s.backend->script(QStringLiteral("createTask"), {FakeBehaviour::refuse(500)});
        QuickAddView* view = s.open();
        QSignalSpy dismissed(view, &HostedScreen::dismissRequested);
        s.type(QStringLiteral("Renew !3"));
        s.find<AutoGrowingTextEdit>("newTask.notes")->setPlainText(QStringLiteral("keep me"));
        s.add()->click();
        QVERIFY(eventually([&] { return !view->isSubmitting(); }));
        QCOMPARE(dismissed.size(), 0);
        // The line is kept as typed, with its "!3", and not cut down to the parsed title, so that
        // a second try gives the same task.
        QCOMPARE(s.title()->text(), QStringLiteral("Renew !3"));
        QCOMPARE(view->draft().description, QStringLiteral("keep me"));
        QVERIFY(s.add()->isEnabled());
        QVERIFY(s.title()->isEnabled());
    }

    void notesGrowFromThreeToSevenLines()
    {
        // The arguments are the fewest and the most lines shown. Heights are compared with each
        // other and not with fixed numbers, because they depend on the font.
        AutoGrowingTextEdit notes(3, 7);
        notes.resize(300, notes.sizeHint().height());
        notes.show();
        QCoreApplication::processEvents();
        const int three = notes.height();
        QCOMPARE(notes.visibleLines(), 3);
        // Events are processed after each change of text, so a height that is adjusted through the
        // event loop is settled before it is measured.
        notes.setPlainText(QStringLiteral("1\n2\n3\n4\n5"));
        QCoreApplication::processEvents();
        QCOMPARE(notes.visibleLines(), 5);
        const int five = notes.height();
        QVERIFY(five > three);
        notes.setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n10"));
        QCoreApplication::processEvents();
        QCOMPARE(notes.visibleLines(), 7);
        QVERIFY(notes.height() > five);
        const int seven = notes.height();
        // With ten lines the field already stands at its limit of seven, so an eleventh must not
        // change the height. Clearing then brings it back to three lines, not to one.
        notes.appendPlainText(QStringLiteral("11"));
        QCoreApplication::processEvents();
        QCOMPARE(notes.height(), seven);
        notes.clear();
        QCoreApplication::processEvents();
        QCOMPARE(notes.height(), three);
    }
};

int main(int argc, char** argv)
{
    // Set before the application and before a test touches a local time, because the zone may be
    // read once and then kept. It fixes the local times that the tests compare as text.
    qputenv("TZ", "Europe/Berlin");
    QApplication app(argc, argv);
    // Fixes the language and the date format that widgets take from the default locale, so the
    // results do not vary with the machine's settings. This is the reason for a main() of its own.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestQuickAddView test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quickaddview.moc"
