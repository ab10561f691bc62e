// The detail pane in the real main window, with the program's own columns, star chart and router, over a session on
// the in-memory backend: the facts when the chart narrows the column, and the place kept when a comment is sent.
// Pictures go to pictures/ beside the test.
#include "TaskDetailTesting.h"

#include "Session/ConstellationSettings.h"
#include "UI/Common/AutoGrowingTextEdit.h"
#include "UI/Constellation/ConstellationView.h"
#include "UI/Markdown/DescriptionView.h"
#include "UI/Markdown/MarkdownText.h"
#include "UI/Shell/MainView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/PresentationRouter.h"
#include "UI/Shell/RootView.h"
#include "UI/TaskDetail/CommentComposer.h"
#include "UI/TaskDetail/CommentRow.h"
#include "UI/TaskDetail/CommentsSection.h"
#include "UI/TaskDetail/TaskDetailMetadata.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>

namespace {

struct Window : DetailSession
{
    ConstellationSettings constellation{defaults};
    std::unique_ptr<PresentationRouter> router;
    std::unique_ptr<MainWindow> window;

    Window()
    {
        SessionTesting::of(session).setCurrentUserID(1);
        SessionTesting::of(session).setDescriptionFormat(TaskDescriptionFormat::markdown);
        AppContext context = this->context();
        context.constellation = &constellation;
        router = std::make_unique<PresentationRouter>(context);
        MainWindow::Parts parts;
        parts.services.router = router.get();
        parts.services.detailPane = [](const AppContext& c, qint64 id, QWidget* parent) -> QWidget* {
            return new TaskDetailView(c, id, parent);
        };
        parts.services.constellationView = [](const AppContext& c, QWidget* parent) -> QWidget* {
            return new ConstellationView(c, {}, parent);
        };
        parts.presentQuickEntry = [] {};
        parts.showSettings = [] {};
        parts.quit = [] {};
        window = std::make_unique<MainWindow>(context, std::move(parts));
    }
    ~Window() { window.reset(); }

    // Shown at `size`, wider than the test's screen which the window is fitted to when shown: room for the columns.
    bool showAndActivate(QSize size)
    {
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            return false;
        window->resize(size);
        return QTest::qWaitFor([&] { return window->size() == size; });
    }
    MainView* mainView() const { return window->rootView()->mainView(); }
    TaskDetailView* detail() const { return qobject_cast<TaskDetailView*>(mainView()->detailView()); }
    // Selects the task and waits for its pane, laid out, with its comments loaded.
    TaskDetailView* open(qint64 taskID)
    {
        SessionTesting::of(session).setSelectedTaskID(taskID);
        if (!QTest::qWaitFor([&] { return detail() && detail()->isShowingContent() && detail()->isVisible(); }))
            return nullptr;
        if (!QTest::qWaitFor([&] { return !session->loadingCommentTaskIDs().contains(taskID); }))
            return nullptr;
        settle();
        return detail();
    }
};

// Where `widget` stands in the pane's viewport: its top and bottom in the viewport's coordinates.
std::pair<int, int> inViewport(TaskDetailView* pane, QWidget* widget)
{
    QWidget* viewport = pane->scrollArea()->viewport();
    const int top = widget->mapTo(viewport, QPoint(0, 0)).y();
    return {top, top + widget->height()};
}

} // namespace

class TestTaskDetailWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The chart narrows the detail column of an open task: every wrapped fact takes the height of its lines at the
    // new width and stays within the pane, and again when the column is dragged wider.
    void factsKeepTheirLinesWhenTheChartNarrowsTheColumn_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<bool>("progress");
        QTest::newRow("1.0") << 1.0 << true;
        QTest::newRow("1.0 without progress") << 1.0 << false;
        QTest::newRow("1.5") << 1.5 << true;
    }
    void factsKeepTheirLinesWhenTheChartNarrowsTheColumn()
    {
        QFETCH(double, zoom);
        QFETCH(bool, progress);
        Window w;
        w.appearance->setInterfaceZoom(zoom);
        VikunjaTask task = fullTask(7, QStringLiteral("Renew the passport before the trip"));
        task.reminders.append(TaskReminder{Instant::fromSecs(1'800'000'000 + 86'400), 0, TaskReminderRelation::none});
        if (!progress)
            task.percentDone = 0;
        w.withTasks({task});
        QVERIFY(w.showAndActivate(QSize(int(1200 * zoom), int(720 * zoom))));
        TaskDetailView* pane = w.open(7);
        QVERIFY(pane);
        QTRY_VERIFY(pane->width() > int(400 * zoom));
        QVERIFY2(unfitFacts(pane).isEmpty(), qPrintable(unfitFacts(pane).join(QStringLiteral(", "))));

        SessionTesting::of(w.session).setSelection(SidebarSelection::constellation());
        QTRY_COMPARE(pane->width(), int(std::lround(MainView::contentMinimumWidth * zoom)));
        // What a user sees once the column has its new width.
        DetailSession::settle();
        UITesting::savePicture(w.window.get(), QStringLiteral("detail-window-chart-facts-") +
                                                   QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY2(unfitFacts(pane).isEmpty(), qPrintable(unfitFacts(pane).join(QStringLiteral(", "))));

        // Dragged wider again beside the chart.
        QSplitter* splitter = w.mainView()->splitter();
        QList<int> sizes = splitter->sizes();
        const int room = int(150 * zoom);
        sizes[1] -= room;
        sizes[2] += room;
        splitter->setSizes(sizes);
        QTRY_COMPARE(pane->width(), int(std::lround(MainView::contentMinimumWidth * zoom)) + room);
        DetailSession::settle();
        QVERIFY2(unfitFacts(pane).isEmpty(), qPrintable(unfitFacts(pane).join(QStringLiteral(", "))));
    }

    // Scrolled down to the composer under a long description, a user sends a comment: the pane stays where it was
    // and the new comment shows.
    void sendingACommentKeepsThePlace_data()
    {
        QTest::addColumn<bool>("withKeys");
        QTest::newRow("Send") << false;
        QTest::newRow("Ctrl+Return") << true;
    }
    void sendingACommentKeepsThePlace()
    {
        QFETCH(bool, withKeys);
        Window w;
        VikunjaTask task = fullTask(7, QStringLiteral("Renew the passport before the trip"));
        QStringList paragraphs;
        for (int i = 1; i <= 40; ++i)
            paragraphs.append(QStringLiteral("Step %1 of the long plan, written out in full.").arg(i));
        task.description = paragraphs.join(QStringLiteral("\n\n"));
        w.withTasks({task});
        TaskComment earlier;
        earlier.id = 1;
        earlier.taskID = 7;
        earlier.comment = QStringLiteral("Booked the photos");
        earlier.created = Instant::fromSecs(1'800'000'000 - 86'400);
        w.backend->comments = {earlier};
        QVERIFY(w.showAndActivate(QSize(1200, 720)));
        TaskDetailView* pane = w.open(7);
        QVERIFY(pane);
        CommentsSection* comments = pane->comments();
        QTRY_COMPARE(comments->rows().size(), 1);
        CommentComposer* composer = comments->composer();
        QScrollBar* bar = pane->scrollArea()->verticalScrollBar();
        QVERIFY(bar->maximum() > pane->scrollArea()->viewport()->height());

        // Down to the composer, as the wheel would bring it: at the bottom of the view.
        pane->scrollArea()->ensureWidgetVisible(composer, 0, 0);
        QTRY_VERIFY(bar->value() > 0);
        const int scrolled = bar->value();
        QTest::mouseClick(composer->field()->viewport(), Qt::LeftButton);
        QTRY_VERIFY(composer->field()->hasFocus());
        QTest::keyClicks(composer->field(), QStringLiteral("Sent from below"));
        QCOMPARE(bar->value(), scrolled);
        UITesting::savePicture(w.window.get(), QStringLiteral("detail-window-comment-before"));
        if (withKeys)
            QTest::keyClick(composer->field(), Qt::Key_Return, Qt::ControlModifier);
        else
            QTest::mouseClick(composer->sendButton(), Qt::LeftButton);
        QVERIFY(composer->isSending());
        // Not for a moment at the top while the comment is on its way.
        QCOMPARE(bar->value(), scrolled);
        QTRY_COMPARE(comments->rows().size(), 2);
        QTRY_VERIFY(!composer->isSending());
        DetailSession::settle();

        CommentRow* sent = comments->rows().last();
        QCOMPARE(sent->body()->textView()->toPlainText(), QStringLiteral("Sent from below"));
        QVERIFY2(bar->value() >= scrolled, qPrintable(QStringLiteral("%1 from %2").arg(bar->value()).arg(scrolled)));
        const auto [top, bottom] = inViewport(pane, sent);
        QVERIFY2(
            top >= 0 && bottom <= pane->scrollArea()->viewport()->height(),
            qPrintable(
                QStringLiteral("%1 to %2 in %3").arg(top).arg(bottom).arg(pane->scrollArea()->viewport()->height())));
        QVERIFY(composer->field()->toPlainText().isEmpty());
        QVERIFY(!composer->field()->hasFocus());
        UITesting::savePicture(w.window.get(), QStringLiteral("detail-window-comment-sent-") +
                                                   QString::fromLatin1(QTest::currentDataTag()).replace(u'+', u'-'));
    }
};

QTEST_MAIN(TestTaskDetailWindow)
#include "tst_taskdetailwindow.moc"
