// The detail pane in the real window over a local workspace in a temporary folder: a task with a description, an
// attachment and a related task in another project is selected; a comment is written, edited and deleted; the
// attachment is previewed and saved; the related task is opened; the task is completed from the header.

#include "../Session/SessionFakes.h"
#include "FakeHotKeySystem.h"
#include "TaskOutcome.h"

#include "../UI/UITesting.h"
#include "App/KovraApplication.h"
#include "UI/Common/AutoGrowingTextEdit.h"
#include "UI/Shell/ConfirmationAlerts.h"
#include "UI/Shell/MainView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/SessionErrorPresenter.h"
#include "UI/TaskDetail/AttachmentPreviewWindow.h"
#include "UI/TaskDetail/AttachmentRow.h"
#include "UI/TaskDetail/AttachmentsSection.h"
#include "UI/TaskDetail/CommentComposer.h"
#include "UI/TaskDetail/CommentRow.h"
#include "UI/TaskDetail/CommentsSection.h"
#include "UI/TaskDetail/RelationRow.h"
#include "UI/TaskDetail/RelationsSection.h"
#include "UI/TaskDetail/TaskDetailHeader.h"
#include "UI/TaskDetail/TaskDetailView.h"
#include "UI/TaskList/TaskCompletionToggle.h"
#include "UI/TaskList/TaskListView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QToolButton>

#include <ctime>

namespace {

constexpr qint64 day = 86'400'000;

class NoBadge : public LauncherBadge
{
public:
    void setCount(qint64) override {}
};

class NoDayChanges : public DayChangeSource
{};

// Noon today: every run sees the same sections.
Instant noon()
{
    return Instant::fromDateTime(QDateTime(QDate::currentDate(), QTime(12, 0), QTimeZone::utc()));
}

// One run of the real program over the local workspace in `folder`, its user defaults in the folder's settings
// file, opened afresh by each run.
struct ProgramRun
{
    std::shared_ptr<QSettings> defaults;
    QString workspace;
    QStringList errors;
    bool quitAsked = false;
    std::unique_ptr<KovraApplication> app;

    explicit ProgramRun(const QTemporaryDir& folder)
        : defaults(UserDefaults::openFile(folder.filePath(QStringLiteral("settings.json"))))
        , workspace(folder.filePath(QStringLiteral("Kovra")))
    {
        defaults->setValue(QStringLiteral("workspaceMode"), QStringLiteral("local"));
        KovraApplication::Parts parts;
        parts.defaults = defaults;
        parts.tokenStore = std::make_shared<KeychainTokenStore>(std::make_shared<InMemoryKeychain>());
        parts.workspaceDirectory = [path = workspace] { return std::optional<QString>(path); };
        auto path = std::make_shared<FakeNetworkPathSource>();
        parts.networkPathSource = [path] { return path; };
        parts.activation = std::make_shared<FakeAppActivation>();
        parts.dayChanges = std::make_shared<NoDayChanges>();
        parts.badge = std::make_shared<NoBadge>();
        parts.hotKeySystem = std::make_shared<FakeHotKeySystem>();
        parts.clock = [] { return noon(); };
        parts.makeErrorPresenter = [this](AppSession& session) {
            auto alerts = std::make_shared<UITesting::ScriptedPresenter>();
            alerts->script = [this](const ConfirmationRequest& request, const ConfirmationPresenter::Answer& answer) {
                errors.append(request.title + QStringLiteral(": ") + request.message);
                answer(false);
            };
            return std::unique_ptr<QObject>(std::make_unique<SessionErrorPresenter>(&session, std::move(alerts)));
        };
        parts.quit = [this] { quitAsked = true; };
        // No reminders: the run needs no desktop notification centre on the bus.
        parts.makeNotificationCenter = [] { return std::shared_ptr<NotificationCenterClient>(); };
        app = std::make_unique<KovraApplication>(std::move(parts));
    }
    // Quits as the program does: once the saves and the workspace's file work have finished.
    ~ProgramRun()
    {
        app->requestQuit();
        if (!QTest::qWaitFor([this] { return quitAsked; }, 10000))
            qWarning("the file work did not finish");
        app.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        defaults->sync();
    }

    AppSession& session() const { return app->session(); }
    MainWindow& window() const { return app->mainWindow(); }

    // Shows the window and waits for the workspace to be open.
    bool open()
    {
        window().resize(1000, 800);
        window().show();
        return QTest::qWaitForWindowExposed(&window()) &&
               QTest::qWaitFor([this] { return session().phase() == SessionPhase::signedIn; }) &&
               QTest::qWaitFor([this] { return !session().writableProjectIDs().isEmpty(); });
    }

    // The detail column's pane once it is on screen, else null.
    TaskDetailView* pane() const
    {
        auto* main = window().findChild<MainView*>();
        auto* view = main ? qobject_cast<TaskDetailView*>(main->detailView()) : nullptr;
        return view && view->isVisible() && view->isShowingContent() ? view : nullptr;
    }
};

} // namespace

class TaskDetailEndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void aTaskReadWrittenOnAndCompletedInThePane()
    {
        QTemporaryDir folder;
        ProgramRun run(folder);
        QVERIFY(run.open());
        AppSession& session = run.session();
        const qint64 inbox = *session.writableProjectIDs().cbegin();
        ProjectDraft draft;
        draft.title = QStringLiteral("Travel");
        const auto travel = runToEnd(session.createProject(draft));
        QVERIFY(travel.value && *travel.value);
        const auto pack = runToEnd(session.createTaskAndReturn(
            QStringLiteral("Pack"), QStringLiteral("Socks and **shoes**"), std::nullopt, inbox, false));
        const auto hotel = runToEnd(session.createTaskAndReturn(QStringLiteral("Book hotel"), QString(), std::nullopt,
                                                                (*travel.value)->id, false));
        QVERIFY(pack.value && *pack.value && hotel.value && *hotel.value);
        const VikunjaTask task = **pack.value;
        const qint64 hotelID = (*hotel.value)->id;
        const QList<TaskUploadFile> files{
            TaskUploadFile{QStringLiteral("list.txt"), QStringLiteral("text/plain"), QByteArray("socks\nshoes\n")}};
        QVERIFY(runToEnd(session.uploadAttachments(task, files)).value.value_or(false));
        QVERIFY(
            runToEnd(session.changeRelation(task, hotelID, TaskRelationKind::related, false)).value.value_or(false));
        QTRY_VERIFY(session.mutatingTaskIDs().isEmpty());

        // 1. Selected, the task shows in the detail column.
        session.navigate(SidebarSelection::project(inbox));
        session.setSelectedTaskID(task.id);
        TaskDetailView* pane = nullptr;
        QTRY_VERIFY((pane = run.pane()) && pane->taskID() == task.id);
        QCOMPARE(pane->windowTitle(), QStringLiteral("Pack"));

        // 2. A comment written with Ctrl+Return appears under "You".
        CommentsSection* comments = pane->comments();
        QTRY_VERIFY(!session.loadingCommentTaskIDs().contains(task.id));
        AutoGrowingTextEdit* composer = comments->composer()->field();
        composer->setFocus();
        QTest::keyClicks(composer, QStringLiteral("Passport first"));
        QTest::keyClick(composer, Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(comments->rows().size(), 1);
        CommentRow* row = comments->rows().first();
        QCOMPARE(row->authorLabel()->text(), QStringLiteral("You"));
        QTRY_VERIFY(composer->toPlainText().isEmpty());

        // 3. Edited, then deleted through the confirmation.
        row->contextMenu()->actions()[0]->trigger();
        row->editor()->setPlainText(QStringLiteral("Passport and tickets"));
        QTest::keyClick(row->editor(), Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(!row->isEditing());
        QCOMPARE(session.commentsByTaskID().value(task.id).value(0).comment, QStringLiteral("Passport and tickets"));
        row->contextMenu()->actions()[1]->trigger();
        QMessageBox* alert = nullptr;
        QTRY_VERIFY((alert = run.window().findChild<MainView*>()->alerts()->box()) && alert->isVisible());
        QCOMPARE(alert->text(), QStringLiteral("Delete Comment?"));
        QPushButton* remove = nullptr;
        for (QAbstractButton* button : alert->buttons()) {
            if (button->text() == QStringLiteral("Delete"))
                remove = qobject_cast<QPushButton*>(button);
        }
        QVERIFY(remove);
        remove->click();
        QTRY_VERIFY(comments->rows().isEmpty());
        QVERIFY(session.commentsByTaskID().value(task.id).isEmpty());

        // 4. The attachment opens in a preview window.
        AttachmentsSection* attachments = pane->attachments();
        QTRY_COMPARE(attachments->rows().size(), 1);
        QTest::mouseClick(attachments->rows().first()->openArea(), Qt::LeftButton);
        QTRY_VERIFY(attachments->preview() && attachments->preview()->isVisible());
        QCOMPARE(attachments->preview()->textView()->toPlainText(), QStringLiteral("socks\nshoes\n"));
        attachments->preview()->close();

        // 5. Saved into a folder: the file is there and the row is plain again.
        QTemporaryDir target;
        attachments->setSaveFolder(target.path());
        attachments->rows().first()->saveButton()->click();
        QTRY_VERIFY(attachments->saveDialog() && attachments->saveDialog()->isVisible());
        static_cast<QDialog*>(attachments->saveDialog())->accept();
        QTRY_VERIFY(!attachments->rows().first()->isAvailable());
        QFile saved(target.filePath(QStringLiteral("list.txt")));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("socks\nshoes\n"));

        // 6. The related task opens: it is selected in its project.
        RelationsSection* relations = pane->relations();
        QTRY_COMPARE(relations->rows().size(), 1);
        relations->rows().first()->click();
        QTRY_COMPARE(session.selectedTaskID(), std::optional<qint64>(hotelID));
        QCOMPARE(session.selection(), std::optional(SidebarSelection::project((*travel.value)->id)));
        QTRY_VERIFY((pane = run.pane()) && pane->taskID() == hotelID);

        // 7. Back on the first task, its header's control completes it: busy while in flight, then the column
        // follows the session's selection once the task left the open list.
        session.navigate(SidebarSelection::project(inbox));
        session.setSelectedTaskID(task.id);
        QTRY_VERIFY((pane = run.pane()) && pane->taskID() == task.id);
        TaskCompletionToggle* toggle = pane->header()->toggle();
        bool sawUpdating = false;
        QTimer poll;
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, pane,
                         [&] { sawUpdating = sawUpdating || pane->header()->toggle()->isUpdating(); });
        poll.start();
        QTest::mouseClick(toggle, Qt::LeftButton);
        QTRY_VERIFY(std::none_of(session.tasks().cbegin(), session.tasks().cend(),
                                 [&](const VikunjaTask& t) { return t.id == task.id; }));
        poll.stop();
        QVERIFY(sawUpdating);
        const std::optional<qint64> selected = session.selectedTaskID();
        QVERIFY(selected != std::optional<qint64>(task.id));
        if (selected)
            QTRY_VERIFY((pane = run.pane()) && pane->taskID() == *selected);
        else
            QTRY_VERIFY(!run.pane());
        QVERIFY2(run.errors.isEmpty(), qPrintable(run.errors.join(u'\n')));
    }
};

QTEST_MAIN(TaskDetailEndToEndTest)
#include "tst_taskdetailendtoend.moc"
