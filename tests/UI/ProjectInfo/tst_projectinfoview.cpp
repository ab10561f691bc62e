// The project information sheet in the real main window, through the real router and sheet, over the real session:
// on a local workspace (Markdown) and against the loopback Vikunja in both API generations (HTML from version 1,
// Markdown from version 2). Opened from the sidebar's "Project Info…" and from the toolbar, closed by "Close" and
// Escape; empty descriptions, the minimum size and a content that does not follow later changes.
#include "../MainWindowTesting.h"
#include "../UITesting.h"
#include "SessionTesting.h"
#include "SignInFixture.h"

#include "Session/AppearanceSettings.h"
#include "Session/ConstellationSettings.h"
#include "UI/Markdown/DescriptionView.h"
#include "UI/Markdown/MarkdownText.h"
#include "UI/ProjectInfo/ProjectInfoView.h"
#include "UI/Shell/MainView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PresentationRouter.h"
#include "UI/Shell/PresentationSheet.h"
#include "UI/Shell/RootView.h"
#include "UI/Sidebar/SidebarItemModel.h"
#include "UI/Sidebar/SidebarView.h"
#include "UI/Style/ViewColors.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

namespace {

// The position is taken from the id, so projects built with different ids never share a position,
// and a test gives only what it is about: id, title and description.
Project projectWith(qint64 id, const QString& title, const QString& description)
{
    Project p;
    p.id = id;
    p.title = title;
    p.description = description;
    p.maxPermission = 2;
    p.position = double(id);
    return p;
}

} // namespace

// Each slot builds its own fixture and then its own Window, in that order. Locals are destroyed in
// reverse, so the window goes before the session it shows, and nothing carries over from one slot
// to the next.
class TestProjectInfoView : public QObject
{
    Q_OBJECT

    // The real window over a fixture's session, with the program's own router.
    struct Window : UITesting::MainWindowHarness
    {
        using MainWindowHarness::MainWindowHarness;

        // The tests ask for the sheet again after each opening, since a pointer from before a
        // close belongs to the earlier sheet. The waits below check it for null before asking
        // whether it is visible.
        ProjectInfoView* sheet() const { return MainWindowHarness::sheet<ProjectInfoView>(); }

        // "Project Info…" from the project's menu in the sidebar.
        bool openFromSidebar(qint64 projectID)
        {
            // The lookup reads the rows the model has now, so the sidebar is refreshed first
            // rather than left to its own schedule. A project without a row gives false, which
            // fails the caller's QVERIFY instead of reading an empty list.
            auto* sidebar = mainView()->findChild<SidebarView*>();
            sidebar->refreshNow();
            const QModelIndexList rows = sidebar->model()->indexesFor(SidebarSelection::project(projectID));
            if (rows.isEmpty())
                return false;
            // The menu is never popped up, so no nested event loop runs; its action is triggered
            // directly. The unique_ptr deletes it on each way out, and on success only after the
            // wait for the sheet has ended.
            std::unique_ptr<QMenu> menu(sidebar->makeContextMenu(rows.first()));
            for (QAction* action : menu->actions()) {
                if (action->text() == QStringLiteral("Project Info…")) {
                    action->trigger();
                    return QTest::qWaitFor([this] { return sheet() && sheet()->isVisible(); });
                }
            }
            return false;
        }
        // The toolbar's Project Info, for the selected project.
        bool openFromToolbar(qint64 projectID)
        {
            // The selection is written straight into the session, without a click in the sidebar,
            // so this path depends on the toolbar following the session alone.
            SessionTesting::of(session).setSelection(SidebarSelection::project(projectID));
            QAction* info = mainView()->projectInfoAction();
            // The toolbar follows the destination on the next turn.
            QCoreApplication::processEvents();
            // A hidden action is a legitimate state, as for a blank description, so it is reported
            // as false instead of being triggered anyway.
            if (!info->isVisible())
                return false;
            info->trigger();
            return QTest::qWaitFor([this] { return sheet() && sheet()->isVisible(); });
        }
    };

    // Reads the text document rather than the source, with one line for each block. Heading signs,
    // list bullets and checkboxes are not part of that text, so the expected strings hold just the
    // words.
    static QString shownText(ProjectInfoView* sheet)
    {
        return sheet->descriptionView()->textView()->document()->toPlainText();
    }

private slots:
    // Fixes the default locale, so that texts formatted through it do not depend on the machine
    // running the test.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void localWorkspaceShowsMarkdownFromBothEntryPoints()
    {
        SignInFixture fixture;
        AppSession& session = *fixture.session;
        QVERIFY(fixture.run(session.useLocalWorkspace()));
        QCOMPARE(session.descriptionFormat(), TaskDescriptionFormat::markdown);
        // The title carries tags on purpose: if a window title were treated as markup or stripped,
        // the comparisons below would differ.
        ProjectDraft draft;
        draft.title = QStringLiteral("Garden <b>beds</b>");
        draft.description =
            QStringLiteral("# Spring\nDig the **beds**.\n\n- [x] Buy seeds\n- [ ] Sow\n```\nrows: 4\n```");
        const auto created = runToEnd(session.createProject(draft));
        // Two levels are checked before the id is read: that the call gave a result at all, and
        // that the result holds a project.
        QVERIFY(created.value && *created.value);
        const qint64 id = (*created.value)->id;

        Window w(fixture);
        QVERIFY(w.openFromSidebar(id));
        ProjectInfoView* sheet = w.sheet();
        // The title is the project's, as data.
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Garden <b>beds</b>"));
        QCOMPARE(w.dialog()->windowTitle(), QStringLiteral("Garden <b>beds</b>"));
        QCOMPARE(sheet->content().kind(), DescriptionContent::Kind::markdown);
        MarkdownText* text = sheet->descriptionView()->textView();
        QVERIFY(text->isVisible());
        QVERIFY(!sheet->descriptionView()->emptyLabel()->isVisible());
        QCOMPARE(MarkdownText::kindOf(text->document()->begin()), MarkdownText::BlockKind::heading);
        // Traced from the source: "# " goes from the heading, the asterisks from "beds", "- [x] "
        // and "- [ ] " from the two items and both fence lines from the code, while the blank line
        // adds no block. Five lines remain.
        QCOMPARE(shownText(sheet), QStringLiteral("Spring\nDig the beds.\nBuy seeds\nSow\nrows: 4"));
        // The ticked and the open item each have a marker, kept apart from the text compared
        // above.
        QCOMPARE(text->checkboxMarkers().size(), 2);
        QCOMPARE(sheet->closeButton()->text(), QStringLiteral("Close"));
        // The scrolled content is exactly as wide as the viewport, so the text wraps inside the
        // sheet and leaves nothing to scroll sideways.
        QCOMPARE(sheet->scrollArea()->widget()->width(), sheet->scrollArea()->viewport()->width());
        UITesting::savePicture(w.dialog(), QStringLiteral("projectinfo-markdown"));

        // "Close" ends it through the sheet.
        QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        QVERIFY(w.closed());

        // The toolbar opens it too; Escape closes it, also with the focus in the text.
        QVERIFY(w.openFromToolbar(id));
        QCOMPARE(w.session->presentation()->kind(), AppPresentation::Kind::projectInfo);
        w.sheet()->descriptionView()->textView()->setFocus();
        // The key goes to the text view itself, not to the dialog, so this fails if the text keeps
        // Escape for itself.
        QTest::keyClick(w.sheet()->descriptionView()->textView(), Qt::Key_Escape);
        QVERIFY(w.closed());
    }

    void serverGenerationsChooseTheFormat_data()
    {
        QTest::addColumn<int>("generation");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("shown");
        // "&amp;" is decoded, the end of the paragraph becomes a line break and the list item gets
        // "- ". The asterisks stay, because text taken from HTML is not read as Markdown
        // afterwards.
        QTest::newRow("version 1: HTML as plain text")
            << 1 << int(DescriptionContent::Kind::plain) << QStringLiteral("Milk & eggs\n- **one**");
        // The same source the other way round: the tags stay as text, while Markdown still decodes
        // "&amp;" to "&" and takes the asterisks off "one".
        QTest::newRow("version 2: Markdown, tags shown as typed")
            << 2 << int(DescriptionContent::Kind::markdown)
            << QStringLiteral("<p>Milk & <b>eggs</b></p><ul><li>one</li></ul>");
    }
    void serverGenerationsChooseTheFormat()
    {
        QFETCH(int, generation);
        QFETCH(int, kind);
        QFETCH(QString, shown);
        SignInFixture fixture(generation);
        // Both generations serve the same descriptions, so a difference in what is shown comes
        // from the format alone. They are in place before the sign-in, whatever that loads.
        fixture.vikunja->projects = {
            projectWith(1, QStringLiteral("Shopping"),
                        QStringLiteral("<p>Milk &amp; <b>eggs</b></p><ul><li>**one**</li></ul>")),
            projectWith(2, QStringLiteral("Blank"), QStringLiteral("<p> </p><br>\n"))};
        QVERIFY(fixture.signIn());

        Window w(fixture);
        QVERIFY(w.openFromToolbar(1));
        ProjectInfoView* sheet = w.sheet();
        QCOMPARE(int(sheet->content().kind()), kind);
        QCOMPARE(shownText(sheet), shown);
        QCOMPARE(sheet->descriptionView()->textView()->isPlain(), generation == 1);
        if (generation == 1)
            UITesting::savePicture(w.dialog(), QStringLiteral("projectinfo-plain"));
        // Not followed while open.
        const DescriptionContent before = sheet->content();
        // Swaps the session's format under the open sheet. If the sheet read the session live,
        // version 1's plain text would now turn into Markdown, and version 2's Markdown into plain
        // text.
        SessionTesting::of(w.session).setDescriptionFormat(generation == 1 ? TaskDescriptionFormat::markdown
                                                                           : TaskDescriptionFormat::html);
        QCOMPARE(sheet->content(), before);
        QCOMPARE(shownText(sheet), shown);
        // Put back before the next opening, because a new sheet takes the format the session has
        // then. Left swapped, the kinds expected for the blank project below would be the wrong
        // way round.
        SessionTesting::of(w.session).setDescriptionFormat(generation == 1 ? TaskDescriptionFormat::html
                                                                           : TaskDescriptionFormat::markdown);
        QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        QVERIFY(w.closed());

        // Markup without text is empty under HTML; under Markdown it is text as typed.
        QVERIFY(w.openFromSidebar(2));
        if (generation == 1) {
            QCOMPARE(w.sheet()->content().kind(), DescriptionContent::Kind::empty);
            QVERIFY(w.sheet()->descriptionView()->emptyLabel()->isVisible());
        } else {
            QCOMPARE(w.sheet()->content().kind(), DescriptionContent::Kind::markdown);
        }
    }

    void emptyDescriptionAndTheSheetsSize()
    {
        SignInFixture fixture;
        // The first description mixes space, line feed, tab and carriage return, so blank means
        // whitespace only, not just a zero-length string. The second has eighty paragraphs, enough
        // to be taller than the sheet.
        fixture.vikunja->projects = {projectWith(1, QStringLiteral("Nothing here"), QStringLiteral(" \n\t\r\n")),
                                     projectWith(2, QStringLiteral("Long"),
                                                 QStringLiteral("A paragraph that goes on and on.\n\n").repeated(80))};
        QVERIFY(fixture.signIn());
        Window w(fixture);
        // No toolbar button for a blank description; the sidebar still offers the sheet.
        SessionTesting::of(w.session).setSelection(SidebarSelection::project(1));
        // Gives the toolbar its turn to follow the new selection; otherwise the next check would
        // read the action as it was before.
        QCoreApplication::processEvents();
        QVERIFY(!w.mainView()->projectInfoAction()->isVisible());
        QVERIFY(w.openFromSidebar(1));
        ProjectInfoView* sheet = w.sheet();
        QCOMPARE(sheet->content().kind(), DescriptionContent::Kind::empty);
        QLabel* empty = sheet->descriptionView()->emptyLabel();
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(), QStringLiteral("This project has no description."));
        // The expected colour is worked out from the label's parent, because the label's own
        // palette already carries the dimmed colour.
        QCOMPARE(empty->palette().color(QPalette::WindowText), ViewColors::tertiary(empty->parentWidget()));
        QVERIFY(!sheet->descriptionView()->textView()->isVisible());
        QVERIFY(sheet->minimumSize().width() >= 420 && sheet->minimumSize().height() >= 320);
        UITesting::savePicture(w.dialog(), QStringLiteral("projectinfo-empty"));
        QTest::keyClick(w.dialog(), Qt::Key_Escape);
        QVERIFY(w.closed());

        // A long description scrolls vertically, never sideways; the minimum grows with the zoom.
        w.appearance.setInterfaceZoom(1.5);
        QVERIFY(w.openFromSidebar(2));
        sheet = w.sheet();
        // The zoom was set before opening, and the base size of 420 by 320 is scaled by it: 420 ×
        // 1.5 = 630 and 320 × 1.5 = 480.
        QCOMPARE(sheet->minimumSize(), QSize(630, 480));
        QVERIFY(w.dialog()->width() >= 630 && w.dialog()->height() >= 480);
        // The scroll range is known only once the layout has settled, so this polls. The checks
        // after it rely on that finished layout.
        QTRY_VERIFY(sheet->scrollArea()->verticalScrollBar()->maximum() > 0);
        QCOMPARE(sheet->scrollArea()->horizontalScrollBar()->maximum(), 0);
        MarkdownText* text = sheet->descriptionView()->textView();
        // The text view is as tall as its whole text needs at its width, so it has nothing to
        // scroll itself and the outer scroll area moves all of it.
        QCOMPARE(text->height(), text->heightForWidth(text->width()));
        QVERIFY(text->width() <= sheet->scrollArea()->viewport()->width());
        // Unlike the content, the minimum size does follow while the sheet is open, at once and
        // also downwards.
        w.appearance.setInterfaceZoom(1.0);
        QCOMPARE(sheet->minimumSize(), QSize(420, 320));
    }
};

// Supplies a main with a QApplication, which widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestProjectInfoView)
#include "tst_projectinfoview.moc"
