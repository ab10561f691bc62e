// The floating quick-entry panel on the offscreen platform: the guard of a presentation and what it brings forward
// instead, one panel made and reused, the presentation count, the size at several zooms and text sizes and the
// re-fit after a change, the view's reset per presentation, Escape and the close button keeping the line, and a
// created task clearing it. Pictures of the panel go to pictures/ beside the test.
#include "../UI/UITesting.h"
#include "BackendSession.h"
#include "CalendarTesting.h"
#include "FakeDayChangeSource.h"
#include "FakeHotKeySystem.h"
#include "FakeLauncherBadge.h"
#include "SessionTesting.h"
#include "WritableProjectPath.h"

#include "App/AppDelegate.h"
#include "App/QuickEntryPanel.h"
#include "Session/AppearanceSettings.h"
#include "Session/DayChangeSource.h"
#include "Session/LauncherBadge.h"
#include "Session/StoredSetting.h"
#include "UI/Capture/QuickEntryView.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QtMath>

namespace {

// Centred on its screen, give or take the rounding of odd sizes.
bool isCentred(const QWidget* panel)
{
    // manhattanLength() adds the horizontal and the vertical distance, so the 4 pixels are shared
    // by both axes: 2 across and 2 down still pass, 3 and 2 do not.
    return (panel->frameGeometry().center() - panel->screen()->availableGeometry().center()).manhattanLength() <= 4;
}

// The order matters as well as the IDs: tests pick projects by their index in the picker, where
// index 0 is Errands (5) and index 1 is Home (6).
const QList<ProjectPath> kWritable{writableProjectPath(5, QStringLiteral("Errands")),
                                   writableProjectPath(6, QStringLiteral("Home"))};

// A backend session with the panel's controller on top. The base is built before the members, so
// its defaults are ready when the appearance settings are made from them. The controller gets
// plain pointers to the session and the settings, which must both outlive it.
struct Panel : BackendSession
{
    AppearanceSettings appearance{defaults};
    int mainWindowOpened = 0;
    std::unique_ptr<QuickEntryPanel> controller;

    Panel()
    {
        SessionTesting::of(session).setWritableProjectPaths(kWritable);
        withLabels({VikunjaLabel{10, QStringLiteral("home"), QString()}});
        AppContext context;
        context.session = session.get();
        context.defaults = defaults;
        context.appearance = &appearance;
        // Counts the requests for a main window instead of opening one, so that a test can tell
        // this way out from raising a window that already exists.
        controller = std::make_unique<QuickEntryPanel>(context, [this] { ++mainWindowOpened; });
    }
    // Ends the controller while the settings, the counter its callback writes to and the session
    // in the base are all still alive.
    ~Panel() { controller.reset(); }

    QuickEntryView* view() const { return controller->view(); }
    // Needs a panel: panel() is null until the first accepted presentation, so title(), preview()
    // and direct calls are valid only after presentAndSettle() or present().
    template <class T> T* find(const char* name) const
    {
        return controller->panel()->findChild<T*>(QString::fromLatin1(name));
    }
    QLineEdit* title() const { return find<QLineEdit>("quickEntry.title"); }
    QLabel* preview() const { return find<QLabel>("quickEntry.preview"); }
    // The second pass picks up work that was queued while the first one ran, so that focus, layout
    // and position are settled before a test reads them.
    void presentAndSettle()
    {
        controller->present();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Works out the place by moving a copy of the frame, with the same rounding as
    // QRect::moveCenter(), so a test can compare positions exactly instead of within a tolerance.
    QPoint centredTopLeft() const
    {
        QRect frame = controller->panel()->frameGeometry();
        frame.moveCenter(controller->panel()->screen()->availableGeometry().center());
        return frame.topLeft();
    }
};

// The width a picker needs to show its current entry whole, as the style draws it.
int wholeEntryWidth(const QComboBox* combo)
{
    // The text's width, plus the icon and a gap of 4 pixels if there is an icon, is only the
    // content. sizeFromContents() then adds what the style needs around it, such as the frame and
    // the arrow.
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.currentText = combo->currentText();
    option.currentIcon = combo->itemIcon(combo->currentIndex());
    const int icon = option.currentIcon.isNull() ? 0 : combo->iconSize().width() + 4;
    const QSize content(combo->fontMetrics().horizontalAdvance(option.currentText) + icon,
                        combo->fontMetrics().height());
    return combo->style()->sizeFromContents(QStyle::CT_ComboBox, &option, content, combo).width();
}

} // namespace

class TestQuickEntryPanel : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        // QTest runs this after each test function and each data row, so a window still showing
        // cannot pass for the "other window" of the next row.
        for (QWidget* window : QApplication::topLevelWidgets())
            window->hide();
    }

    void unusableQuickEntryBringsAWindowForward_data()
    {
        // Each row blocks quick entry for a different reason. The second column decides the
        // expected way out: with another window on screen that window comes forward, without one
        // the main window is asked for.
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("otherWindow");
        QTest::newRow("restoring, another window") << "restoring" << true;
        QTest::newRow("signed out, no window") << "signed out" << false;
        QTest::newRow("moving to a server") << "moving" << true;
        QTest::newRow("no writable project, no window") << "no projects" << false;
    }
    void unusableQuickEntryBringsAWindowForward()
    {
        QFETCH(QString, state);
        QFETCH(bool, otherWindow);
        Panel p;
        if (state == QLatin1String("restoring"))
            SessionTesting::of(p.session).setPhase(SessionPhase::restoring);
        if (state == QLatin1String("signed out"))
            SessionTesting::of(p.session).setPhase(SessionPhase::signedOut);
        // Set in every row, to true only for "moving"; the other rows get an explicit false.
        SessionTesting::of(p.session).setIsConnectingServer(state == QLatin1String("moving"));
        if (state == QLatin1String("no projects"))
            SessionTesting::of(p.session).setWritableProjectPaths({});
        // Never shown, so it must not count as a window to bring forward. In the rows without
        // another window the callback is expected to run although this widget and main both exist.
        QWidget hiddenWindow;
        QWidget main;
        if (otherWindow) {
            // Minimized rather than plainly shown, so the test sees that bringing it forward also
            // restores it.
            main.showMinimized();
            QCoreApplication::processEvents();
        }
        p.controller->present();
        QCoreApplication::processEvents();
        QVERIFY(!p.controller->panel());
        // A refused presentation leaves no trace: no panel is made and the count stays at 0.
        QCOMPARE(p.controller->model()->token(), 0);
        QCOMPARE(p.mainWindowOpened, otherWindow ? 0 : 1);
        if (otherWindow) {
            QVERIFY(!main.isMinimized());
            QVERIFY(QTest::qWaitForWindowActive(&main));
        }
    }

    void onePanelMadeAndReused()
    {
        Panel p;
        QVERIFY(!p.controller->panel());
        // Asking for visibility is valid before there is a panel, and the answer is false.
        QVERIFY(!p.controller->isPanelVisible());
        p.presentAndSettle();
        QWidget* panel = p.controller->panel();
        QVERIFY(panel);
        QVERIFY(p.controller->isPanelVisible());
        QCOMPARE(p.controller->model()->token(), 1);
        QCOMPARE(panel->objectName(), QStringLiteral("quickEntry.panel"));
        QCOMPARE(panel->windowTitle(), QStringLiteral("Quick Entry"));
        QVERIFY(panel->windowFlags().testFlag(Qt::Tool));
        QVERIFY(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // Without this attribute the panel does not count when Qt decides whether the last window
        // has closed, so closing it alone does not keep or end the application.
        QVERIFY(!panel->testAttribute(Qt::WA_QuitOnClose));
        QVERIFY(QTest::qWaitFor([&] { return p.title()->hasFocus(); }));

        // Presenting while visible keeps it, centres it again and counts one more presentation.
        panel->move(3, 4);
        p.presentAndSettle();
        QCOMPARE(p.controller->panel(), panel);
        QVERIFY(panel->isVisible());
        QCOMPARE(p.controller->model()->token(), 2);
        // The panel was moved to (3, 4) while visible, so an exact match with the centred place
        // shows that the second presentation moved it back.
        QCOMPARE(panel->pos(), p.centredTopLeft());

        p.controller->hidePanel();
        QVERIFY(!p.controller->isPanelVisible());
        p.presentAndSettle();
        // The same pointer after hiding: the panel is hidden, not destroyed, and the count goes on
        // from 2 to 3 instead of starting again.
        QCOMPARE(p.controller->panel(), panel);
        QCOMPARE(p.controller->model()->token(), 3);
    }

    void panelSizeArithmetic_data()
    {
        // The least size is 540 by 150 times the zoom, and each dimension takes the larger of that
        // and the content. At 1.25 the least height is 187.5, which beats a content of 140; at 1.0
        // a content of 210.5 beats 150. Width follows the same rule: 600 beats 540.
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QSizeF>("fitting");
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("1.0, content smaller") << 1.0 << QSizeF(540, 120) << QSizeF(540, 150);
        QTest::newRow("1.25") << 1.25 << QSizeF(675, 140) << QSizeF(675, 187.5);
        QTest::newRow("0.75") << 0.75 << QSizeF(405, 100) << QSizeF(405, 112.5);
        QTest::newRow("content taller") << 1.0 << QSizeF(540, 210.5) << QSizeF(540, 210.5);
        QTest::newRow("content wider") << 1.0 << QSizeF(600, 100) << QSizeF(600, 150);
    }
    void panelSizeArithmetic()
    {
        QFETCH(double, zoom);
        QFETCH(QSizeF, fitting);
        QFETCH(QSizeF, size);
        QCOMPARE(QuickEntryPanel::panelSize(zoom, fitting), size);
    }

    void panelSizeAtEachZoom_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::newRow("0.75") << 0.75;
        QTest::newRow("1.0") << 1.0;
        QTest::newRow("1.25") << 1.25;
        QTest::newRow("1.5") << 1.5;
    }
    void panelSizeAtEachZoom()
    {
        QFETCH(double, zoom);
        Panel p;
        // Set before the first presentation, so the panel is built at this zoom and not re-fitted
        // to it; refitsAfterAppearanceChanges() covers the later change.
        p.appearance.setInterfaceZoom(zoom);
        p.presentAndSettle();
        QWidget* panel = p.controller->panel();
        QCOMPARE(panel->width(), qRound(540 * zoom));
        QCOMPARE(p.view()->width(), qRound(540 * zoom));
        // Widths are rounded and heights rounded up, since widgets have whole pixels and a height
        // rounded down could cut the content. At 0.75 the width is 405 and the least height 112.5
        // becomes 113.
        QVERIFY(panel->height() >= qCeil(150 * zoom));
        QCOMPARE(panel->height(), std::max(qCeil(150 * zoom), panel->sizeHint().height()));
        // The project picker shows its project's whole name.
        auto* project = p.find<QComboBox>("quickEntry.project");
        // Measures only the part of the picker that holds text, without the arrow and frame; the
        // full widget width would let a clipped name pass.
        QStyleOptionComboBox option;
        option.initFrom(project);
        const QRect field =
            project->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, project);
        QVERIFY2(field.width() >= project->fontMetrics().horizontalAdvance(project->currentText()),
                 qPrintable(project->currentText()));
        // The text is set after all measurements, so it serves the pictures only and cannot affect
        // the sizes checked above.
        if (zoom == 1.0 || zoom == 1.25) {
            p.title()->setText(QStringLiteral("Renew passport *home !3 tomorrow"));
            UITesting::savePicture(panel, QStringLiteral("quickentry-zoom-%1").arg(zoom, 0, 'f', 2));
        }
    }

    // Each change of the zoom or the text size re-fits the panel once the new fonts are in; a visible panel is
    // centred again, a hidden one keeps its place, and before the first presentation nothing happens.
    void refitsAfterAppearanceChanges()
    {
        // The controller already exists here and the settings change under it, but a change of
        // appearance alone must not make a panel.
        Panel early;
        early.appearance.setInterfaceZoom(1.25);
        early.appearance.setTextSize(AppTextSize::large);
        QCoreApplication::processEvents();
        QVERIFY(!early.controller->panel());

        Panel p;
        p.presentAndSettle();
        QWidget* panel = p.controller->panel();
        panel->move(5, 5);
        p.appearance.setInterfaceZoom(1.5);
        // 540 times 1.5 is 810. The re-fit comes after the setter returns, so the width is
        // awaited.
        QVERIFY(QTest::qWaitFor([&] { return panel->width() == 810; }));
        QVERIFY(isCentred(panel));

        // Larger text makes the content taller; the panel follows.
        const int fittingBefore = panel->sizeHint().height();
        panel->move(5, 5);
        p.appearance.setTextSize(AppTextSize::accessibility);
        // The zoom is still 1.5, so the width is no useful signal here; leaving (5, 5) shows that
        // the re-fit has happened, and only then are the heights compared.
        QVERIFY(QTest::qWaitFor([&] { return panel->pos() != QPoint(5, 5); }));
        QVERIFY(panel->sizeHint().height() > fittingBefore);
        QCOMPARE(panel->height(), std::max(qCeil(150 * 1.5), panel->sizeHint().height()));
        QVERIFY(isCentred(panel));

        p.controller->hidePanel();
        panel->move(7, 9);
        // Two changes in a row while hidden. The awaited width of 405, which is 540 times 0.75,
        // belongs to the second one, and the panel must still be at (7, 9) afterwards.
        p.appearance.setTextSize(AppTextSize::standard);
        p.appearance.setInterfaceZoom(0.75);
        QVERIFY(QTest::qWaitFor([&] { return panel->width() == 405; }));
        QCOMPARE(panel->pos(), QPoint(7, 9));
        QVERIFY(panel->height() >= qCeil(150 * 0.75));
    }

    void escapeAndTheCloseButtonKeepTheLine()
    {
        Panel p;
        p.presentAndSettle();
        QVERIFY(QTest::qWaitFor([&] { return p.title()->hasFocus(); }));
        QTest::keyClicks(p.title(), QStringLiteral("Renew"));
        auto* due = p.find<QComboBox>("quickEntry.due");
        due->setCurrentIndex(1);
        // QComboBox emits activated() only for a choice made by the user, not for
        // setCurrentIndex(), so tests that pick an entry by hand send the signal themselves. Index
        // 1 is Tomorrow, as dueChoices() shows.
        emit due->activated(1);
        QTest::keyClick(p.title(), Qt::Key_Escape);
        QVERIFY(!p.controller->isPanelVisible());

        p.presentAndSettle();
        QCOMPARE(p.title()->text(), QStringLiteral("Renew"));
        QCOMPARE(p.view()->dueDate(), RescheduleTarget(RescheduleTarget::tomorrow));
        // focusWidget() names the field that has the focus within the panel, whether or not the
        // window is active at that moment, so no wait is needed.
        QCOMPARE(p.controller->panel()->focusWidget(), p.title());
        // The wheel over the pickers while the line has focus changes neither.
        QCOMPARE(UITesting::wheelOverFieldsWithoutFocus(p.controller->panel()),
                 QStringList({"quickEntry.project", "quickEntry.due"}));
        QCOMPARE(p.view()->dueDate(), RescheduleTarget(RescheduleTarget::tomorrow));

        // close() takes the same path as the window's close button and returns true only if the
        // close was accepted. The next presentation must find the panel and its line unchanged.
        QVERIFY(p.controller->panel()->close());
        QVERIFY(!p.controller->isPanelVisible());
        p.presentAndSettle();
        QVERIFY(p.controller->isPanelVisible());
        QCOMPARE(p.title()->text(), QStringLiteral("Renew"));
        // Covers the whole test: neither Escape nor closing sent anything to the backend.
        QVERIFY(p.backend->calls().isEmpty());
    }

    void previewLine_data()
    {
        // The last two rows use the same line and differ only in the setting, so the setting alone
        // accounts for the preview being hidden or shown.
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("magic");
        QTest::addColumn<bool>("shown");
        QTest::newRow("only blanks") << "   " << true << false;
        QTest::newRow("nothing understood") << "Renew passport" << true << false;
        QTest::newRow("magic off") << "Renew *home !3" << false << false;
        QTest::newRow("understood") << "Renew *home !3" << true << true;
    }
    void previewLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, magic);
        QFETCH(bool, shown);
        Panel p;
        // Written before the presentation, so the setting is already in place when the panel is
        // made and the line is typed.
        StoredSetting(p.defaults, QStringLiteral("quickAddMagic.isEnabled"), true).setValue(magic);
        p.presentAndSettle();
        QWidget* holder = p.preview()->parentWidget();
        // Taken while the line is empty and compared again after typing: the holder keeps its
        // height whether the preview shows or not, so the fields do not jump while someone types.
        const int lineHeight = holder->height();
        QVERIFY(lineHeight > 0);
        QTest::keyClicks(p.title(), line);
        QCoreApplication::processEvents();
        QCOMPARE(p.preview()->isVisible(), shown);
        QCOMPARE(holder->height(), lineHeight);
        // The button depends on the line having text, not on the preview: "Renew passport" enables
        // it with no preview, three blanks do not.
        QCOMPARE(p.find<QPushButton>("quickEntry.add")->isEnabled(), !line.trimmed().isEmpty());
        if (shown) {
            QCOMPARE(p.preview()->accessibleName(),
                     QStringLiteral("Quick add magic understood: ") + p.preview()->text());
            UITesting::savePicture(p.controller->panel(), QStringLiteral("quickentry-preview"));
        }
        // Return with a blank line does nothing.
        if (line.trimmed().isEmpty()) {
            QTest::keyClick(p.title(), Qt::Key_Return);
            QVERIFY(p.controller->isPanelVisible());
            QVERIFY(p.backend->calls().isEmpty());
        }
    }

    // The pickers show what the task will get: a "+" project until one is picked by hand, a typed date while the
    // due choice is "No Date" (that entry then reads as the date); a choice made here strikes the typed part out of
    // the preview. The created task matches what the panel showed.
    void thePickersAndThePreviewGiveOneAnswer_data()
    {
        // The sidebar has project 6 selected, so 6 is the answer when the line names no project.
        // "+Errands" changes it to 5, and picking index 1 by hand brings it back to 6 with the
        // typed name struck out.
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("pickedProject"); // -1: none
        QTest::addColumn<int>("dueChoice");     // -1: none
        QTest::addColumn<qint64>("project");
        QTest::addColumn<QString>("dueShown");
        QTest::addColumn<QString>("struck");
        QTest::newRow("typed project") << "Renew +Errands" << -1 << -1 << qint64(5) << "No Date"
                                       << "";
        QTest::newRow("picked over typed") << "Renew +Errands" << 1 << -1 << qint64(6) << "No Date"
                                           << "<s>Errands</s>";
        QTest::newRow("typed date") << "Renew tomorrow" << -1 << -1 << qint64(6) << "Tomorrow"
                                    << "";
        QTest::newRow("chosen over typed") << "Renew tomorrow" << -1 << 0 << qint64(6) << "Today"
                                           << "<s>Tomorrow";
        // The time is separated from PM by U+202F, a narrow no-break space, as the English locale
        // formats it; an ordinary space would not match.
        QTest::newRow("typed time") << "Renew tomorrow at 6pm" << -1 << -1 << qint64(6) << "Tomorrow, 6:00\u202fPM"
                                    << "";
    }
    void thePickersAndThePreviewGiveOneAnswer()
    {
        QFETCH(QString, line);
        QFETCH(int, pickedProject);
        QFETCH(int, dueChoice);
        QFETCH(qint64, project);
        QFETCH(QString, dueShown);
        QFETCH(QString, struck);
        Panel p;
        // Set before presenting, because the panel takes its default project from the selection at
        // that point.
        SessionTesting::of(p.session).setSelection(SidebarSelection::project(6));
        p.presentAndSettle();
        auto* projects = p.find<QComboBox>("quickEntry.project");
        auto* due = p.find<QComboBox>("quickEntry.due");
        // The line is typed first and the pickers are used afterwards, so the rows with a choice
        // show that it wins over a typed part that was already understood.
        QTest::keyClicks(p.title(), line);
        if (pickedProject >= 0) {
            projects->setCurrentIndex(pickedProject);
            emit projects->activated(pickedProject);
        }
        if (dueChoice >= 0) {
            due->setCurrentIndex(dueChoice);
            emit due->activated(dueChoice);
        }
        QCOMPARE(projects->currentData().toLongLong(), project);
        // Only the beginning is compared, so the entry may carry more text after the expected
        // words.
        QVERIFY2(due->currentText().startsWith(dueShown), qPrintable(due->currentText()));
        // The whole text shows.
        QTRY_VERIFY2(due->width() >= wholeEntryWidth(due), qPrintable(QString::number(due->width())));
        // The preview is plain text while nothing is overruled and needs markup only to strike a
        // part out, so the format itself tells the two cases apart.
        if (struck.isEmpty())
            QCOMPARE(p.preview()->textFormat(), Qt::PlainText);
        else
            QVERIFY2(p.preview()->text().contains(struck), qPrintable(p.preview()->text()));
        UITesting::savePicture(
            p.controller->panel(),
            QStringLiteral("quickentry-one-answer-") +
                QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        // Read before Return, because creating the task clears the line and the due choice, and
        // the outcome with them. It is compared later with the date that reached the backend.
        const QString due0 = CalendarTesting::localText(Calendar::system(), p.view()->outcome().dueDate);
        // Both sides must agree: the outcome has no date exactly when the picker reads "No Date".
        QCOMPARE(due0 == QStringLiteral("none"), dueShown == QStringLiteral("No Date"));

        QTest::keyClick(p.title(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !p.controller->isPanelVisible(); }));
        // value(0) gives a default call if none was recorded, so a missing creation fails the
        // comparisons below instead of reading past the end of the list.
        const FakeCall call = p.backend->callsOf(QStringLiteral("createTask")).value(0);
        // The title is "Renew" in every row: the typed project or date is taken out even when a
        // picked entry overrules it.
        QCOMPARE(call.text, QStringLiteral("Renew"));
        QCOMPARE(call.ids, QList<qint64>{project});
        QCOMPARE(CalendarTesting::localText(Calendar::system(), call.dueDate), due0);
        // Cleared for the next line: "No Date" reads as itself again.
        QCOMPARE(due->currentText(), QStringLiteral("No Date"));
    }

    void dueChoices()
    {
        Panel p;
        p.presentAndSettle();
        auto* due = p.find<QComboBox>("quickEntry.due");
        QStringList entries;
        for (int i = 0; i < due->count(); ++i)
            entries.append(due->itemText(i));
        // Other tests choose by index, 0 for Today and 1 for Tomorrow, so a change of this order
        // changes what they pick.
        QCOMPARE(entries, (QStringList{"Today", "Tomorrow", "This Weekend", "Next Week", "No Date"}));
        QCOMPARE(due->currentText(), QStringLiteral("No Date"));
    }

    // A created task clears the line and the due choice and hides the panel; the project stays, and the main
    // window's selection is not touched.
    void aCreatedTaskClearsTheLine()
    {
        Panel p;
        SessionTesting::of(p.session).setSelection(SidebarSelection::today());
        p.presentAndSettle();
        auto* project = p.find<QComboBox>("quickEntry.project");
        project->setCurrentIndex(1);
        emit project->activated(1);
        auto* due = p.find<QComboBox>("quickEntry.due");
        due->setCurrentIndex(0);
        emit due->activated(0);
        // The line names tomorrow although Today has been picked, so the date that reaches the
        // backend shows which of the two wins.
        QTest::keyClicks(p.title(), QStringLiteral("Renew tomorrow !3"));
        QTest::keyClick(p.title(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !p.controller->isPanelVisible(); }));
        const FakeCall call = p.backend->callsOf(QStringLiteral("createTask")).value(0);
        QCOMPARE(call.text, QStringLiteral("Renew"));
        QCOMPARE(call.ids, QList<qint64>{6});
        // Today was chosen: the date in the line is ignored.
        QCOMPARE(CalendarTesting::localText(Calendar::system(), call.dueDate), QStringLiteral("2027-01-15 00:00"));
        QCOMPARE(p.title()->text(), QString());
        QCOMPARE(due->currentText(), QStringLiteral("No Date"));
        QCOMPARE(p.view()->projectID(), 6);
        QCOMPARE(p.session->selection(), std::optional(SidebarSelection::today()));
        // The new task is not selected either, so whatever the main window shows stays as it was.
        QVERIFY(!p.session->selectedTaskID());

        p.presentAndSettle();
        // The picked project also survives the reset of the next presentation, although the
        // sidebar is on Today and names no project.
        QCOMPARE(p.view()->projectID(), 6);
    }

    void aFailedCreationKeepsThePanelOpen()
    {
        Panel p;
        // Only the first creation is refused; the second Return below goes through.
        p.backend->script(QStringLiteral("createTask"), {FakeBehaviour::refuse(500)});
        p.presentAndSettle();
        QTest::keyClicks(p.title(), QStringLiteral("Renew"));
        QTest::keyClick(p.title(), Qt::Key_Return);
        // Both conditions are needed: isSavingTask() is also false before saving starts, so the
        // recorded call proves that the attempt took place.
        QVERIFY(QTest::qWaitFor([&] { return !p.session->isSavingTask() && !p.backend->calls().isEmpty(); }));
        QCoreApplication::processEvents();
        QVERIFY(p.controller->isPanelVisible());
        QCOMPARE(p.title()->text(), QStringLiteral("Renew"));
        // A second Return tries again.
        QTest::keyClick(p.title(), Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !p.controller->isPanelVisible(); }));
        QCOMPARE(p.backend->callsOf(QStringLiteral("createTask")).size(), 2);
    }

    // Each presentation keeps a project that is still writable, even when the sidebar moved on, and replaces one
    // that is not by the session's default.
    void eachPresentationReconcilesTheProject()
    {
        Panel p;
        SessionTesting::of(p.session).setSelection(SidebarSelection::project(6));
        p.presentAndSettle();
        QCOMPARE(p.view()->projectID(), 6);
        QCOMPARE(p.view()->reconciledProjectID(), 6);
        p.controller->hidePanel();

        SessionTesting::of(p.session).setSelection(SidebarSelection::project(5));
        p.presentAndSettle();
        // The sidebar is now on 5, but 6 is still writable, so the panel keeps it.
        QCOMPARE(p.view()->projectID(), 6);
        p.controller->hidePanel();

        // Project 6 drops out and 8 comes in. The paths and the IDs are replaced together so that
        // they describe the same projects. The panel still holds 6 from before, which it must now
        // give up for the selected project, 8.
        SessionTesting::of(p.session).setWritableProjectPaths(
            {kWritable.at(0), writableProjectPath(8, QStringLiteral("Garden"))});
        SessionTesting::of(p.session).setWritableProjectIDs({5, 8});
        SessionTesting::of(p.session).setSelection(SidebarSelection::project(8));
        p.presentAndSettle();
        QCOMPARE(p.view()->projectID(), 8);
        QCOMPARE(p.view()->reconciledProjectID(), 8);
        QCOMPARE(p.find<QComboBox>("quickEntry.project")->currentText(), QStringLiteral("Garden"));
        // Replacing the project must not take the focus from the title line.
        QCOMPARE(p.controller->panel()->focusWidget(), p.title());
    }

    // Configured with the appearance settings, the delegate makes the real panel.
    void theDelegateMakesTheRealPanel()
    {
        // A plain session and not the Panel fixture, which would bring a controller of its own;
        // here the delegate has to make it.
        BackendSession s;
        AppearanceSettings appearance(s.defaults);
        AppDelegate::Parts parts;
        parts.defaults = s.defaults;
        // Only the appearance is filled in here; the session is handed over separately in
        // configure().
        parts.context.appearance = &appearance;
        parts.hotKeySystem = std::make_shared<FakeHotKeySystem>();
        parts.badge = std::make_shared<FakeLauncherBadge>();
        parts.dayChanges = std::make_shared<FakeDayChangeSource>();
        AppDelegate delegate(std::move(parts));
        delegate.configure(*s.session, [] {});
        // The cast gives null for any other kind of quick entry as well as for none, so this
        // checks the concrete type.
        QVERIFY(dynamic_cast<QuickEntryPanel*>(delegate.quickEntry()));
    }
};

int main(int argc, char** argv)
{
    // The zone is set before the application object exists, so nothing in Qt has looked up local
    // time under another one. The tests compare local dates and times, and with the English locale
    // below also their wording, so both must not depend on the machine.
    qputenv("TZ", "Europe/Berlin");
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    TestQuickEntryPanel test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_quickentrypanel.moc"
