/*
 * Tests the comments of the task pane, from loading and listing to editing, sending, deleting and
 * the reasons that disable the composer, against a fake backend. A fixture seeds the session and
 * the backend, then opens the pane on task 7. The tests act through the widgets or write the
 * session's state directly, and read the outcome from the rows, the composer and the calls the
 * backend recorded. Backend replies can be scripted to be held or refused, which has to happen
 * before the action that triggers the request. Answers arrive through the event loop, so checks on
 * them follow a wait.
 */
#include "SessionTesting.h"
#include "TaskDetailTesting.h"

#include "UI/Common/AutoGrowingTextEdit.h"
#include "UI/Common/BusyIndicator.h"
#include "UI/Markdown/DescriptionView.h"
#include "UI/Markdown/MarkdownText.h"
#include "UI/TaskDetail/CommentComposer.h"
#include "UI/TaskDetail/CommentRow.h"
#include "UI/TaskDetail/CommentsSection.h"
#include "UI/TaskDetail/TaskDescriptionSection.h"
#include "UI/TaskDetail/TaskDetailHeader.h"
#include "UI/TaskDetail/TaskDetailMetadata.h"

#include <QContextMenuEvent>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>

namespace {

// Without an author a comment counts as the user's own and gets a menu, so most tests leave it
// out. The default creation date is one day before 1'800'000'000. The task id is fixed at 7, the
// task the fixture opens; a comment for another task needs it changed afterwards.
TaskComment comment(qint64 id, const QString& text, std::optional<VikunjaUser> author = std::nullopt,
                    std::optional<Instant> created = Instant::fromSecs(1'800'000'000 - 86'400),
                    std::optional<Instant> updated = std::nullopt)
{
    TaskComment c;
    c.id = id;
    c.taskID = 7;
    c.comment = text;
    c.author = std::move(author);
    c.created = created;
    c.updated = updated;
    return c;
}

// Id 1 is the fixture's current user, so any other id makes the comment someone else's. With an
// empty name the row shows the user name.
VikunjaUser user(qint64 id, const QString& name, const QString& username)
{
    return VikunjaUser{id, name, username};
}

// The constructor only prepares data and `open` builds the pane. Between the two a test can still
// change the session or script the backend, and the pane sees that from its start.
struct CommentsFixture : DetailSession
{
    // Null until `open` has run; a test that calls `show` itself has to take the section from the
    // pane.
    CommentsSection* section = nullptr;

    explicit CommentsFixture(QList<TaskComment> stored = {})
    {
        // No sign-in takes place here, so the description format and the current user's id,
        // normally learnt from a server, are set by hand.
        SessionTesting::of(session).setDescriptionFormat(TaskDescriptionFormat::markdown);
        SessionTesting::of(session).setCurrentUserID(1);
        withTasks({taskNamed(7, QStringLiteral("Discussed"))});
        backend->comments = std::move(stored);
    }
    // Waits until task 7 is no longer marked as loading and then lets the events settle, so that
    // the rows are built when the section is returned. A test that wants to see the loading state
    // can't use it.
    CommentsSection* open(QSize size = {760, 900})
    {
        show(7, std::nullopt, size);
        section = pane->comments();
        eventually([&] { return !session->loadingCommentTaskIDs().contains(7); });
        settle();
        return section;
    }
    void ctrlReturn(QWidget* focus)
    {
        // The key goes straight to the widget; focusing it first makes any code that asks for the
        // focused widget see the same one.
        focus->setFocus();
        QTest::keyClick(focus, Qt::Key_Return, Qt::ControlModifier);
    }
};

} // namespace

class TestTaskDetailComments : public QObject
{
    Q_OBJECT

private slots:
    void loadingEmptyAndListed()
    {
        CommentsFixture f;
        // The held reply keeps the load unfinished for as long as the test needs to look at the
        // spinner. It is scripted before `show`, which sets off the request.
        f.backend->script(QStringLiteral("listComments"), {FakeBehaviour::hold()});
        f.show(7);
        CommentsSection* section = f.pane->comments();
        // One held call proves that the request has reached the backend, so the spinner is checked
        // during a real load and not before it.
        QVERIFY(eventually([&] { return f.backend->heldCount() == 1; }));
        DetailSession::settle();
        QVERIFY(section->loadingIndicator()->isVisible());
        QVERIFY(!section->emptyLabel()->isVisible());
        UITesting::savePicture(section, QStringLiteral("comments-loading"));
        f.backend->releaseHeld();
        QVERIFY(eventually([&] { return section->emptyLabel()->isVisible(); }));
        QVERIFY(!section->loadingIndicator()->isVisible());
        QCOMPARE(section->emptyLabel()->text(), QStringLiteral("No comments yet"));
        UITesting::savePicture(section, QStringLiteral("comments-empty"));

        // Cached comments while a load runs are listed, without the spinner.
        SessionTesting::of(f.session).setCommentsByTaskID({{7, {comment(1, QStringLiteral("Cached"))}}});
        // The loading mark is set by hand with no request behind it, so it stays on. The one
        // cached comment must be enough to keep the spinner away.
        SessionTesting::of(f.session).setLoadingCommentTaskIDs({7});
        DetailSession::settle();
        QVERIFY(!section->loadingIndicator()->isVisible());
        QCOMPARE(section->rows().size(), 1);
    }

    void rows()
    {
        // Three hours are 10'800 seconds. The date label checked below reads "3 hours ago", which
        // holds only while the session's clock stands at 1'800'000'000.
        const Instant created = Instant::fromSecs(1'800'000'000 - 3 * 3600);
        // The three comments cover the choices for the author label: no author gives "You", an
        // empty name falls back to "bob", and a name wins over the user name, so "Ada" and not
        // "ada", even for the current user.
        CommentsFixture f({comment(1, QStringLiteral("Mine, no author"), std::nullopt, created, created),
                           comment(2, QStringLiteral("By user name"), user(5, QString(), QStringLiteral("bob")),
                                   created, created.addMSecs(1)),
                           comment(3, QStringLiteral("By **name**"),
                                   user(1, QStringLiteral("Ada"), QStringLiteral("ada")), std::nullopt, created)});
        CommentsSection* section = f.open();
        const QList<CommentRow*> rows = section->rows();
        QCOMPARE(rows.size(), 3);
        QStringList authors;
        for (CommentRow* row : rows)
            authors.append(row->authorLabel()->text());
        QCOMPARE(authors, (QStringList{"You", "bob", "Ada"}));
        QCOMPARE(rows[0]->dateLabel()->text(), QStringLiteral("3 hours ago"));
        // Equal instants: no mark; a millisecond apart: "Edited"; no creation date: neither.
        QVERIFY(!rows[0]->editedLabel()->isVisible());
        QVERIFY(rows[1]->editedLabel()->isVisible());
        QVERIFY(!rows[2]->dateLabel()->isVisible());
        QVERIFY(!rows[2]->editedLabel()->isVisible());
        // Dividers between rows only.
        QVERIFY(rows[0]->divider()->isVisible());
        QVERIFY(rows[1]->divider()->isVisible());
        QVERIFY(!rows[2]->divider()->isVisible());
        // The menu only where both permissions hold: own comments (no author counts as own), not bob's.
        QVERIFY(rows[0]->contextMenu());
        QVERIFY(!rows[1]->contextMenu());
        QVERIFY(rows[2]->contextMenu());
        // The whole text is one paragraph, and bold is formatting inside it, so there is a single
        // block.
        QCOMPARE(rows[2]->body()->textView()->blocks().size(), 1);
        UITesting::savePicture(section, QStringLiteral("comments-listed"));

        // Another comment's change keeps this row's prepared content; its own text change prepares it again.
        CommentRow* first = rows[0];
        // The count is taken after the first display, so the checks below measure only what the
        // two changes add.
        const int prepared = first->contentPreparations();
        // Index 1 is bob's comment. The change is made in the session's cache, without a request,
        // and must reach the section from there.
        SessionTesting::of(f.session).modifyCommentsByTaskID(
            [](AppSession::CommentsByTaskID& all) { all[7][1].comment = QStringLiteral("Changed"); });
        DetailSession::settle();
        // Comparing pointers shows that the row object itself was kept; a rebuilt row with equal
        // content would fail.
        QCOMPARE(section->rows()[0], first);
        QCOMPARE(first->contentPreparations(), prepared);
        SessionTesting::of(f.session).modifyCommentsByTaskID(
            [](AppSession::CommentsByTaskID& all) { all[7][0].comment = QStringLiteral("Now different"); });
        DetailSession::settle();
        // Exactly one more: preparing the content twice for one change would fail as well.
        QCOMPARE(first->contentPreparations(), prepared + 1);
    }

    // The same bold text in both formats: Markdown reaches the editor with its asterisks, while
    // HTML loses its tags, so `<p>Some <b>bold</b></p>` becomes "Some bold".
    void menuEditSeeds_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<QString>("seeded");
        QTest::newRow("markdown: the source") << int(TaskDescriptionFormat::markdown) << "Some **bold**"
                                              << "Some **bold**";
        QTest::newRow("html: plain text") << int(TaskDescriptionFormat::html) << "<p>Some <b>bold</b></p>"
                                          << "Some bold";
    }
    void menuEditSeeds()
    {
        QFETCH(int, format);
        QFETCH(QString, wire);
        QFETCH(QString, seeded);
        CommentsFixture f({comment(1, wire)});
        // Replaces the Markdown format set by the fixture's constructor. It comes before `open`,
        // so the rows are built with the right format from the start.
        SessionTesting::of(f.session).setDescriptionFormat(TaskDescriptionFormat(format));
        CommentsSection* section = f.open();
        CommentRow* row = section->rows().first();
        QMenu* menu = row->contextMenu();
        QCOMPARE(menu->actions().size(), 2);
        QCOMPARE(menu->actions()[0]->text(), QStringLiteral("Edit"));
        // Symbol and destructive mark are dynamic properties, looked up by name at run time. A
        // misspelt name compiles and yields an empty string or false, which these checks would
        // catch.
        QCOMPARE(menu->actions()[0]->property("symbol").toString(), QStringLiteral("pencil"));
        QCOMPARE(menu->actions()[1]->text(), QStringLiteral("Delete…"));
        QVERIFY(menu->actions()[1]->property("destructive").toBool());
        menu->actions()[0]->trigger();
        QVERIFY(row->isEditing());
        // The section keeps the comment's id and not the row's index, so the value still fits when
        // rows move.
        QCOMPARE(section->editingCommentID(), std::optional<qint64>(1));
        QCOMPARE(row->editor()->toPlainText().trimmed(), seeded);
    }

    // The comment's menu answers wherever on the comment the user asks for it: a right-click on the author line or
    // on the text (plain or Markdown), the menu key or Shift+F10 with the cursor in the text. A comment the user may
    // not change keeps the text's own menu.
    void theMenuOpensOnTheWholeComment_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("mine");
        // Two texts by four ways give eight rows, named like "Plain words, menu key". With the two
        // for a comment that isn't the user's, the test runs ten times.
        for (const char* text : {"Plain words", "Some **bold** words"}) {
            for (const char* how : {"author", "text", "menu key", "Shift+F10"})
                QTest::addRow("%s, %s", text, how) << QString::fromUtf8(text) << QString::fromUtf8(how) << true;
        }
        QTest::newRow("not mine, text") << "Plain words"
                                        << "text" << false;
        QTest::newRow("not mine, menu key") << "Plain words"
                                            << "menu key" << false;
    }
    void theMenuOpensOnTheWholeComment()
    {
        QFETCH(QString, text);
        QFETCH(QString, how);
        QFETCH(bool, mine);
        CommentsFixture f(
            {comment(1, text, mine ? std::nullopt : std::optional(user(5, QString(), QStringLiteral("bob"))))});
        CommentsSection* section = f.open();
        QVERIFY(QTest::qWaitForWindowExposed(f.surface.get()));
        CommentRow* row = section->rows().first();
        // Two targets for one text: key events go to the view, which holds the focus, while a
        // right-click lands on its viewport, the child widget that lies under the pointer.
        QWidget* textView = row->body()->textView();
        QWidget* area = row->body()->textView()->viewport();
        // Asks for the active popup anew on every call and gives null when there is none or it
        // isn't a menu, so it can be polled while a menu is still opening.
        const auto opened = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
        // A menu left open by an earlier data row would be taken for this one's, which is why both
        // endings of the test close theirs.
        QVERIFY(!opened());
        if (how == QLatin1String("author") || how == QLatin1String("text")) {
            // What the window makes of a right-click: the event goes to the widget under the pointer.
            QWidget* under = how == QLatin1String("author") ? static_cast<QWidget*>(row->authorLabel()) : area;
            // The event needs the same point twice, in the widget's coordinates and in the
            // screen's; the menu is placed by the second.
            const QPoint at = under->rect().center();
            QContextMenuEvent click(QContextMenuEvent::Mouse, at, under->mapToGlobal(at));
            QApplication::sendEvent(under, &click);
        } else {
            // A widget has the keyboard focus only while its window is the active one, so the
            // window is activated first and the focus awaited before any key is sent.
            f.surface->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(f.surface.get()));
            textView->setFocus();
            QTRY_VERIFY(textView->hasFocus());
            if (how == QLatin1String("menu key")) {
                // What the window makes of the menu key: the event goes to the focused widget.
                const QPoint at = textView->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
                QContextMenuEvent key(QContextMenuEvent::Keyboard, at, textView->mapToGlobal(at));
                QApplication::sendEvent(textView, &key);
            } else {
                // Sent as an ordinary key press: unlike the other ways, the test makes no context
                // menu event here, so the shortcut itself has to lead to the menu.
                QTest::keyClick(textView, Qt::Key_F10, Qt::ShiftModifier);
            }
        }
        if (!mine) {
            // The text's own menu (copying), never the comment's.
            QTRY_VERIFY(opened());
            // This row has no comment menu, so the search may well give null; the check holds then
            // too, as a popup is known to be open.
            QVERIFY(opened() != row->findChild<QMenu*>(QStringLiteral("comments.menu")));
            QVERIFY(!opened()->actions().isEmpty());
            for (QAction* action : opened()->actions())
                QVERIFY(action->text() != QStringLiteral("Edit"));
            opened()->close();
            return;
        }
        QTRY_VERIFY(opened());
        QCOMPARE(opened()->objectName(), QStringLiteral("comments.menu"));
        QCOMPARE(opened()->actions().size(), 2);
        QCOMPARE(opened()->actions()[0]->text(), QStringLiteral("Edit"));
        if (how == QLatin1String("text"))
            UITesting::savePicture(
                opened(), QStringLiteral("comments-menu-%1")
                              .arg(text.contains(u'*') ? QStringLiteral("markdown") : QStringLiteral("plain")));
        // Triggering an action from code doesn't close the menu it belongs to, hence the explicit
        // `close` after it.
        opened()->actions()[0]->trigger();
        opened()->close();
        QVERIFY(row->isEditing());
    }

    // Ctrl+Return saves the open editor and leaves the composer's text alone; with no editor it sends.
    void ctrlReturnChooses()
    {
        CommentsFixture f({comment(1, QStringLiteral("Before"))});
        CommentsSection* section = f.open();
        CommentComposer* composer = section->composer();
        // The draft is there before the editor opens, so a Ctrl+Return that went to the composer
        // by mistake would show up as a `createComment` call.
        composer->field()->setPlainText(QStringLiteral("Draft that stays"));
        CommentRow* row = section->rows().first();
        row->contextMenu()->actions()[0]->trigger();
        // Spaces and a line break count as empty: the button is disabled, and the shortcut must
        // respect that too instead of going round the button.
        row->editor()->setPlainText(QStringLiteral("   \n "));
        QVERIFY(!row->saveButton()->isEnabled());
        f.ctrlReturn(row->editor());
        DetailSession::settle();
        QCOMPARE(f.count("updateComment"), 0);

        row->editor()->setPlainText(QStringLiteral("After"));
        UITesting::savePicture(section, QStringLiteral("comments-editing"));
        f.ctrlReturn(row->editor());
        // Checked with no wait in between, so saving has to begin within the key press itself;
        // only the answer comes later.
        QVERIFY(row->isSaving());
        QCOMPARE(row->saveButton()->text(), QStringLiteral("Saving…"));
        QVERIFY(eventually([&] { return !row->isEditing(); }));
        QCOMPARE(f.count("updateComment"), 1);
        QCOMPARE(f.count("createComment"), 0);
        QCOMPARE(composer->field()->toPlainText(), QStringLiteral("Draft that stays"));
        // The editor closing and the new text appearing in the body are waited for separately, so
        // the test doesn't depend on their order.
        QVERIFY(eventually([&] { return row->body()->textView()->toPlainText().contains(QStringLiteral("After")); }));

        // The editor is closed by now, so the same shortcut sends the draft that it left alone
        // before.
        f.ctrlReturn(composer->field());
        QVERIFY(composer->isSending());
        QVERIFY(composer->sendingIndicator()->isVisible());
        QVERIFY(!composer->field()->isEnabled());
        // The new row and the end of sending are two separate events. Only after the second is the
        // field known to be cleared.
        QVERIFY(eventually([&] { return section->rows().size() == 2; }));
        QVERIFY(eventually([&] { return !composer->isSending(); }));
        QCOMPARE(f.backend->callsOf("createComment").first().text, QStringLiteral("Draft that stays"));
        QVERIFY(composer->field()->toPlainText().isEmpty());
        QVERIFY(!composer->field()->hasFocus());
        QCOMPARE(section->rows().last()->authorLabel()->text(), QStringLiteral("You"));
    }

    void failuresKeepTheText()
    {
        CommentsFixture f({comment(1, QStringLiteral("Before"))});
        CommentsSection* section = f.open();
        // Both refusals are scripted before the first click. The composer and the editor each use
        // up their own.
        f.backend->script(QStringLiteral("createComment"), {FakeBehaviour::refuse(500)});
        f.backend->script(QStringLiteral("updateComment"), {FakeBehaviour::refuse(500)});
        CommentComposer* composer = section->composer();
        // The spaces at both ends are there on purpose: a field refilled from a trimmed copy after
        // the failure would differ from this text.
        composer->field()->setPlainText(QStringLiteral("  every character kept "));
        composer->sendButton()->click();
        QVERIFY(eventually([&] { return !composer->isSending(); }));
        QCOMPARE(composer->field()->toPlainText(), QStringLiteral("  every character kept "));
        QVERIFY(composer->sendButton()->isEnabled());

        CommentRow* row = section->rows().first();
        row->contextMenu()->actions()[0]->trigger();
        row->editor()->setPlainText(QStringLiteral("Edited text"));
        row->saveButton()->click();
        // The wait is for the end of saving and not for the end of editing: a refused save ends
        // the first and must leave the editor open, enabled and with its text.
        QVERIFY(eventually([&] { return !row->isSaving(); }));
        QVERIFY(row->isEditing());
        QCOMPARE(row->editor()->toPlainText(), QStringLiteral("Edited text"));
        QVERIFY(row->editor()->isEnabled());
    }

    // Another task's comments take over the rows already built; an open editor closes, and a row whose save is on
    // its way is not handed to another comment.
    void anotherTaskTakesOverTheRows()
    {
        TaskComment other =
            comment(20, QStringLiteral("On the *other* task"), user(5, QString(), QStringLiteral("bob")));
        // `comment` always sets task 7, so the two comments for task 8 are moved by hand. The
        // backend then has three comments for one task and two for the other.
        other.taskID = 8;
        TaskComment another = comment(21, QStringLiteral("Another"));
        another.taskID = 8;
        CommentsFixture f({comment(1, QStringLiteral("First")), comment(2, QStringLiteral("Second")),
                           comment(3, QStringLiteral("Third")), other, another});
        // Both tasks must be known to the session before the pane is switched from one to the
        // other.
        f.withTasks({taskNamed(7, QStringLiteral("Discussed")), taskNamed(8, QStringLiteral("Other"))});
        CommentsSection* section = f.open();
        const QList<CommentRow*> before = section->rows();
        QCOMPARE(before.size(), 3);
        // The three rows are brought into three states: row 0 idle, row 1 with an open editor, row
        // 2 with a save under way. Task 8 needs two rows, so rows 0 and 1 can serve it and row 2
        // has to go.
        before[1]->contextMenu()->actions()[0]->trigger();
        QVERIFY(before[1]->isEditing());
        // The held answer keeps row 2 saving while the task changes; otherwise the save could
        // finish first and the row would be free again.
        f.backend->script(QStringLiteral("updateComment"), {FakeBehaviour::hold()});
        before[2]->contextMenu()->actions()[0]->trigger();
        before[2]->editor()->setPlainText(QStringLiteral("Saved later"));
        before[2]->saveButton()->click();
        QVERIFY(before[2]->isSaving());
        // Becomes null when the row is deleted, which the list `before` can't show: its third
        // pointer dangles from then on and may only be compared, not followed.
        QPointer<CommentRow> saving = before[2];

        f.pane->setTaskID(8);
        QVERIFY(eventually([&] { return section->rows().size() == 2; }));
        DetailSession::settle();
        const QList<CommentRow*> after = section->rows();
        QVERIFY(!saving);
        for (CommentRow* row : after) {
            // Shows that no row was built for the new task: both come from the first three.
            QVERIFY(before.contains(row));
            QVERIFY(!row->isEditing());
            QVERIFY(!row->isSaving());
            QVERIFY(row->isVisible());
        }
        QVERIFY(!section->editingCommentID());
        QCOMPARE(after[0]->authorLabel()->text(), QStringLiteral("bob"));
        // A reused row is given another author, and its label must keep the weight of the heading.
        QCOMPARE(after[0]->authorLabel()->font().weight(), QFont::DemiBold);
        QCOMPARE(after[0]->body()->textView()->toPlainText(), QStringLiteral("On the other task"));
        QCOMPARE(after[1]->body()->textView()->toPlainText(), QStringLiteral("Another"));
        QVERIFY(after[0]->divider()->isVisible());
        QVERIFY(!after[1]->divider()->isVisible());
        // The answer now arrives for a row that is gone. Nothing is checked after it; the late
        // reply only has to be handled without touching the deleted row.
        f.backend->releaseHeld();
        DetailSession::settle();
    }

    // A new comment lays the pane out once, at the sizes things end with: the sections above keep their size (a
    // pass at the old sizes would squeeze them and grow them back), the rows above keep theirs, and only the row
    // that was last grows, by its divider.
    void aNewCommentLaysOutOnce()
    {
        CommentsFixture f({comment(1, QStringLiteral("First")), comment(2, QStringLiteral("Second **one**")),
                           comment(3, QStringLiteral("Third"))});
        // A full task gives the header, metadata and description real content, so a squeeze in the
        // layout would change their sizes.
        f.withTasks({fullTask(7, QStringLiteral("Discussed"))});
        // Shorter than the content: the column fills the page, nothing to spare below the comments.
        CommentsSection* section = f.open({760, 400});
        const QList<CommentRow*> before = section->rows();
        QCOMPARE(before.size(), 3);
        // Counts the resize events of each watched widget. Qt sends one when the size really
        // changes, so a widget squeezed and grown back would count two although it ends as it
        // began. Returning false lets the events through to the widgets.
        struct Resizes : QObject
        {
            QHash<QObject*, int> counts;
            bool eventFilter(QObject* watched, QEvent* event) override
            {
                if (event->type() == QEvent::Resize)
                    ++counts[watched];
                return false;
            }
        } resizes;
        // The order matters: the first five must not be resized at all, and the last, the row that
        // was last in the list, exactly once.
        const QList<QWidget*> watched{f.pane->header(), f.pane->metadata(), f.pane->descriptionSection(),
                                      before[0],        before[1],          before[2]};
        // The filter is installed only after `open`, so the layout passes of the first display
        // aren't counted.
        for (QWidget* widget : watched)
            widget->installEventFilter(&resizes);
        // Taken before the change, as the lower edge of the old list; the new row has to start
        // below it.
        const int listHeight = section->rows().last()->geometry().bottom();

        // The comment is added to the session's cache alone, so no loading state or request causes
        // further layout passes.
        SessionTesting::of(f.session).modifyCommentsByTaskID(
            [](AppSession::CommentsByTaskID& all) { all[7].append(comment(4, QStringLiteral("Fourth"))); });
        DetailSession::settle();

        const QList<CommentRow*> after = section->rows();
        QCOMPARE(after.size(), 4);
        QCOMPARE(after.mid(0, 3), before);
        QVERIFY(after[3]->isVisible());
        QCOMPARE(after[3]->width(), before[0]->width());
        QVERIFY(after[3]->geometry().top() > listHeight);
        for (QWidget* widget : watched.mid(0, 5))
            QVERIFY2(!resizes.counts.contains(widget), qPrintable(widget->objectName()));
        // One resize means that the divider appeared in the same pass that made room for the new
        // row.
        QCOMPARE(resizes.counts.value(before[2]), 1);
        QVERIFY(before[2]->divider()->isVisible());
    }

    void deleteGoesThroughTheSession()
    {
        CommentsFixture f({comment(1, QStringLiteral("Doomed"))});
        CommentsSection* section = f.open();
        // Action 1 only records the pending deletion in the session. The backend must not have
        // been called, because the comment is removed when `deleteComment` is run with that value.
        section->rows().first()->contextMenu()->actions()[1]->trigger();
        QVERIFY(f.session->pendingCommentDeletion());
        QCOMPARE(f.count("deleteComment"), 0);
    }

    void composerReasons_data()
    {
        // Being offline has a reason of its own; a read-only project and a task being moved share
        // one. An empty state stands for the normal case, where no reason may show.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("reason");
        QTest::newRow("offline") << "offline"
                                 << "Comments need the server.";
        QTest::newRow("read-only") << "read-only"
                                   << "This task can’t be commented on.";
        QTest::newRow("moving") << "moving"
                                << "This task can’t be commented on.";
        QTest::newRow("allowed") << ""
                                 << "";
    }
    void composerReasons()
    {
        QFETCH(QString, state);
        QFETCH(QString, reason);
        CommentsFixture f({comment(1, QStringLiteral("Hello"), user(5, QString(), QStringLiteral("bob")))});
        // The state is set before `open`, so the composer starts out in it. For the read-only case
        // only project 6 is writable, which leaves out the project of the task. The remaining
        // states, the empty one included, go through `inState`.
        if (state == QLatin1String("offline"))
            SessionTesting::of(f.session).setIsOffline(true);
        else if (state == QLatin1String("read-only"))
            SessionTesting::of(f.session).setWritableProjectIDs({6});
        else
            f.inState(state);
        CommentsSection* section = f.open();
        CommentComposer* composer = section->composer();
        // With text in the field, a disabled button can only come from the reason and not from an
        // empty comment.
        composer->field()->setPlainText(QStringLiteral("Text"));
        QCOMPARE(composer->disabledReason(), reason);
        // Label, field and button all follow from the one reason: if it is empty, the label is
        // hidden and the other two are enabled.
        QCOMPARE(composer->reasonLabel()->isVisible(), !reason.isEmpty());
        QCOMPARE(composer->reasonLabel()->text(), reason);
        QCOMPARE(composer->field()->isEnabled(), reason.isEmpty());
        QCOMPARE(composer->sendButton()->isEnabled(), reason.isEmpty());
        if (state == QLatin1String("offline"))
            UITesting::savePicture(section, QStringLiteral("comments-offline"));
    }
};

QTEST_MAIN(TestTaskDetailComments)
#include "tst_taskdetailcomments.moc"
