// The pane over the real backends: the server client and the loopback Vikunja of both generations (the
// description's format, comment authors and ownership learnt from `GET user`, a comment edited and deleted on the
// server), and the local workspace in a temporary folder (comments without an author, attachments from its files).

#include "../UITesting.h"
#include "SessionTesting.h"
#include "SignInFixture.h"

#include "Session/AppearanceSettings.h"
#include "UI/Common/AutoGrowingTextEdit.h"
#include "UI/Markdown/DescriptionView.h"
#include "UI/Markdown/MarkdownText.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/TaskDetail/AttachmentPreviewWindow.h"
#include "UI/TaskDetail/AttachmentRow.h"
#include "UI/TaskDetail/AttachmentsSection.h"
#include "UI/TaskDetail/CommentRow.h"
#include "UI/TaskDetail/CommentsSection.h"
#include "UI/TaskDetail/TaskDescriptionSection.h"
#include "UI/TaskDetail/TaskDetailView.h"

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QtTest>

namespace {

// Both dates are the same instant, two days (172'800 s) before 1'800'000'000, so a seeded row
// starts without the "Edited" mark and only a save can bring it up. Task id 10 is the one the pane
// is opened with.
TaskComment storedComment(qint64 id, const QString& text, const VikunjaUser& author)
{
    TaskComment c;
    c.id = id;
    c.taskID = 10;
    c.comment = text;
    c.author = author;
    c.created = Instant::fromSecs(1'800'000'000 - 2 * 86'400);
    c.updated = c.created;
    return c;
}

} // namespace

// Qt Test runs each private slot as a test, and one with a `_data` twin once for each row of it.
// Every run builds its own fixture, so the tests share no state.
class TestTaskDetailBackends : public QObject
{
    Q_OBJECT

private slots:
    void commentsOnTheServer_data()
    {
        QTest::addColumn<int>("generation");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("ownComment");
        QTest::addColumn<QString>("seeded");
        QTest::addColumn<QString>("stored");
        // HTML on the wire: the seeded editor text has lost its tags and turned `&amp;` back into
        // `&`. On saving, the typed `&` is escaped again and the line break becomes `<br>`, with
        // no paragraph tags around it. The second paragraph would turn into a heading if the text
        // were taken for Markdown.
        QTest::newRow("v1 HTML") << 1 << "<p>Bring <b>photos</b></p><p># not a heading</p>"
                                 << "<p>Booked &amp; paid</p>"
                                 << "Booked & paid"
                                 << "Booked &amp; paid<br>twice";
        // Here the source itself is edited, so the asterisks reach the editor, and the typed text
        // is stored unchanged, its line break included.
        QTest::newRow("v2 Markdown") << 2 << "# Bring\n\n**photos**"
                                     << "Booked **&** paid"
                                     << "Booked **&** paid"
                                     << "Booked & paid\ntwice";
    }
    void commentsOnTheServer()
    {
        QFETCH(int, generation);
        QFETCH(QString, description);
        QFETCH(QString, ownComment);
        QFETCH(QString, seeded);
        QFETCH(QString, stored);
        SignInFixture fixture(generation);
        fixture.addProjectWithTask();
        StatefulVikunja& vikunja = *fixture.vikunja;
        // The server's data is put in place before the sign-in, because the loads that follow it
        // read the description and the comments from there.
        vikunja.tasks[0].task.description = description;
        // The owner is the signed-in account (id 1); user 2 is someone else.
        const VikunjaUser owner{1, QStringLiteral("Ada Lovelace"), QStringLiteral("ada")};
        vikunja.comments = {
            storedComment(500, ownComment, owner),
            storedComment(501, QStringLiteral("Seen"), VikunjaUser{2, QString(), QStringLiteral("bob")})};

        AppSession& session = *fixture.session;
        // The session is put by hand into the state the sign-in starts from: signed out, with an
        // address and a user name, so that only the password is passed in.
        SessionTesting::of(session).setPhase(SessionPhase::signedOut);
        SessionTesting::of(session).setServerAddress(fixture.address());
        SessionTesting::of(session).setUsername(QStringLiteral("ada"));
        QVERIFY(fixture.run(session.signIn(QStringLiteral("secret"), QString())));
        // The pane is given nothing but a task id, so the tasks have to be in the session before
        // it is built.
        QTRY_VERIFY(SessionTesting::d(session).hasLoadedTasks());

        AppearanceSettings appearance(fixture.defaults);
        AppContext context;
        context.session = &session;
        context.defaults = fixture.defaults;
        context.appearance = &appearance;
        auto* pane = new TaskDetailView(context, 10);
        // Locals are destroyed in reverse order, so the surface goes before the appearance
        // settings it points to; keep it declared after them.
        AppScaledSurface surface(&appearance, pane);
        surface.resize(760, 900);
        surface.show();
        CommentsSection* section = pane->comments();
        QTRY_COMPARE(section->rows().size(), 2);

        MarkdownText* text = pane->descriptionSection()->view()->textView();
        // Generation 1 shows the description as plain text and so keeps the "#"; generation 2
        // renders its Markdown.
        QCOMPARE(text->isPlain(), generation == 1);
        QCOMPARE(text->toPlainText().contains(QStringLiteral("# not a heading")), generation == 1);
        // The account's own comment is known by the id `GET user` gave; another's has no menu.
        QVERIFY(fixture.routes().contains(QStringLiteral("GET user")));
        // This pointer is used throughout the edit below, which relies on the row object outliving
        // the save.
        CommentRow* own = section->rows()[0];
        QCOMPARE(own->authorLabel()->text(), QStringLiteral("Ada Lovelace"));
        QCOMPARE(section->rows()[1]->authorLabel()->text(), QStringLiteral("bob"));
        QVERIFY(!section->rows()[1]->contextMenu());
        UITesting::savePicture(&surface, QStringLiteral("detail-server-v%1").arg(generation));

        QMenu* menu = own->contextMenu();
        QVERIFY(menu);
        menu->actions()[0]->trigger();
        QCOMPARE(own->editor()->toPlainText().trimmed(), seeded);
        own->editor()->setPlainText(QStringLiteral("Booked & paid\ntwice"));
        own->save();
        QTRY_VERIFY(!own->isEditing());
        // A refused save leaves the editor open, so its closing means that the server has taken
        // the text and the stored comment can be compared at once.
        QCOMPARE(vikunja.comments[0].comment, stored);
        // The server's answer replaced the comment: its dates now differ.
        QTRY_VERIFY(own->editedLabel()->isVisible());

        // Action 1 is the deletion. It only leaves a pending deletion in the session; the request
        // goes out when that value is passed to `deleteComment`.
        section->rows()[0]->contextMenu()->actions()[1]->trigger();
        const std::optional<PendingCommentDeletion> pending = session.pendingCommentDeletion();
        QVERIFY(pending);
        // The closure is a temporary that lives to the end of this full expression, so its
        // captured references stay valid while `run` drives the coroutine.
        QVERIFY(fixture.run([&]() -> QCoro::Task<void> { co_await session.deleteComment(*pending); }()));
        QCOMPARE(vikunja.comments.size(), 1);
        QCOMPARE(vikunja.comments[0].id, 501);
        QTRY_COMPARE(section->rows().size(), 1);
        // The exact list also proves the order and that nothing was written twice: one update,
        // then one deletion. The generations differ in the update's verb alone.
        QCOMPARE(vikunja.writes().filter(QStringLiteral("comments/500")),
                 (QStringList{(generation == 2 ? QStringLiteral("PUT") : QStringLiteral("POST")) +
                                  QStringLiteral(" tasks/10/comments/500"),
                              QStringLiteral("DELETE tasks/10/comments/500")}));
    }

    // The task, its attachment and its comment are all made through the session before the pane
    // opens, so the pane has to find them in the workspace by the task's id.
    void localWorkspace()
    {
        SignInFixture fixture;
        AppSession& session = *fixture.session;
        QVERIFY(fixture.run(session.useLocalWorkspace()));
        // The new task needs a project to go into. `first()` on an empty list is undefined, so
        // both checks come before the coroutine that calls it.
        QTRY_VERIFY(!session.writableProjectPaths().isEmpty());
        QVERIFY(!session.projects().isEmpty());
        // The coroutine returns nothing, so its result comes out through this captured variable,
        // which stays empty if no task was created.
        std::optional<VikunjaTask> created;
        QVERIFY(fixture.run([&]() -> QCoro::Task<void> {
            created = co_await session.createTaskAndReturn(QStringLiteral("Pack"), QString(), std::nullopt,
                                                           session.projects().first().id, false);
        }()));
        QVERIFY(created);
        const VikunjaTask task = *created;
        bool uploaded = false;
        bool commented = false;
        const QList<TaskUploadFile> files{
            TaskUploadFile{QStringLiteral("list.txt"), QStringLiteral("text/plain"), QByteArray("socks\nshoes\n")}};
        // The two calls run one after the other: the comment is added once the upload has
        // finished, and each leaves its own result to check.
        QVERIFY(fixture.run([&]() -> QCoro::Task<void> {
            uploaded = co_await session.uploadAttachments(task, files);
            commented = co_await session.addComment(task, QStringLiteral("Passport first"));
        }()));
        QVERIFY(uploaded);
        QVERIFY(commented);

        AppearanceSettings appearance(fixture.defaults);
        AppContext context;
        context.session = &session;
        context.defaults = fixture.defaults;
        context.appearance = &appearance;
        auto* pane = new TaskDetailView(context, task.id);
        AppScaledSurface surface(&appearance, pane);
        surface.resize(760, 900);
        surface.show();

        // The workspace keeps no authors: the comment is the user's, with its menu.
        CommentsSection* comments = pane->comments();
        QTRY_COMPARE(comments->rows().size(), 1);
        QCOMPARE(comments->rows()[0]->authorLabel()->text(), QStringLiteral("You"));
        QVERIFY(comments->rows()[0]->contextMenu());

        // The attachment comes from the workspace's files into our preview.
        AttachmentsSection* attachments = pane->attachments();
        QTRY_COMPARE(attachments->rows().size(), 1);
        QCOMPARE(attachments->rows()[0]->nameLabel()->text(), QStringLiteral("list.txt"));
        QTest::mouseClick(attachments->rows()[0]->openArea(), Qt::LeftButton);
        QTRY_VERIFY(attachments->preview() != nullptr);
        // The text is compared without waiting, so it has to be in the preview as soon as the
        // preview exists. The final line break must survive as well.
        QCOMPARE(attachments->preview()->textView()->toPlainText(), QStringLiteral("socks\nshoes\n"));
        UITesting::savePicture(&surface, QStringLiteral("detail-local-workspace"));
        attachments->preview()->close();
    }
};

// The class with `Q_OBJECT` is defined in this source file, so its moc output has to be included
// here, after the class.
QTEST_MAIN(TestTaskDetailBackends)
#include "tst_taskdetailbackends.moc"
