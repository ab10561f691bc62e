// The launcher's view over a small stand-in model and no session: it shows what the model answers for the typed
// query, moves over enabled rows, hands the chosen row to the model, asks the model to close, and follows the
// model's change. Pictures go to pictures/ beside the test.
#include "../UITesting.h"

#include "UI/Common/ContentUnavailableView.h"
#include "UI/Launcher/CommandLauncherView.h"
#include "UI/Launcher/LauncherModel.h"

#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Builds one row for the stub. Rows are enabled unless the last argument says otherwise, so only a
// row meant to be skipped has to pass it.
LauncherRow row(LauncherRowKind kind, const QString& title, const QString& image, bool enabled = true)
{
    LauncherRow made;
    made.kind = std::move(kind);
    made.title = title;
    made.systemImage = image;
    made.isEnabled = enabled;
    return made;
}

// Answers the rows whose titles hold the query and records what the view asks of it.
class StubLauncherModel : public LauncherModel
{
public:
    // The base class gets an empty context, so there is no session behind the rows. Their order
    // matters to the tests: the disabled "Edit Task" sits at index 1 between two enabled rows, so
    // the arrows have something to skip in both directions.
    StubLauncherModel()
        : LauncherModel(AppContext{}, CommandLauncherMode::commandPalette)
    {
        all = {row(LauncherRowKind::forAction(LauncherAction::plain(LauncherAction::Kind::newTask)),
                   QStringLiteral("New Task"), QStringLiteral("plus")),
               row(LauncherRowKind::forAction(LauncherAction::plain(LauncherAction::Kind::editTask)),
                   QStringLiteral("Edit Task"), QStringLiteral("pencil"), false),
               row(LauncherRowKind::forDestination(SidebarSelection::today()), QStringLiteral("Today"),
                   QStringLiteral("sun.max")),
               row(LauncherRowKind::forTask(42), QStringLiteral("Water the garden"), QStringLiteral("circle")),
               row(LauncherRowKind::forTask(43), QStringLiteral("Garden fence"), QStringLiteral("circle"))};
    }

    // Filters the fixed rows by title and keeps their order. An empty query matches all five,
    // because every string contains the empty string.
    QList<LauncherRow> rows(const QString& query) override
    {
        // The query is recorded before it is trimmed, so a test sees exactly what the view passed.
        queries.append(query);
        QList<LauncherRow> matching;
        for (const LauncherRow& candidate : std::as_const(all)) {
            // Trimmed and case-insensitive: "gar" finds both "Water the garden" and "Garden
            // fence".
            if (candidate.title.contains(query.trimmed(), Qt::CaseInsensitive))
                matching.append(candidate);
        }
        return matching;
    }
    // Records the title without looking at isEnabled, so a disabled row handed over by the view
    // would show up in the list and fail the test.
    void activate(const LauncherRow& chosen) override { activated.append(chosen.title); }
    // Only counts. Nothing is closed here, so a test can go on using the view after the first
    // request.
    void dismiss() override { ++dismissals; }

    // Public so that a test can edit the rows. Editing alone tells the view nothing; the test has
    // to emit changed() afterwards.
    QList<LauncherRow> all;
    QStringList queries;
    QStringList activated;
    int dismissals = 0;
};

// Owns the shown view and keeps a borrowed pointer to the stub inside it, so the pointer must not
// be used once the view is gone.
struct Rig
{
    StubLauncherModel* model = nullptr;
    std::unique_ptr<CommandLauncherView> view;

    Rig()
    {
        auto stub = std::make_unique<StubLauncherModel>();
        // Taken before the move below, which leaves the unique_ptr null.
        model = stub.get();
        view = std::make_unique<CommandLauncherView>(std::move(stub));
        view->resize(640, 520);
        view->show();
    }
    // Reads the display text from the list's own item model rather than from the stub, so it
    // proves what the view put on show.
    QStringList shownTitles() const
    {
        QStringList titles;
        QAbstractItemModel* rows = view->resultsList()->model();
        for (int index = 0; index < rows->rowCount(); ++index)
            titles.append(rows->index(index, 0).data().toString());
        return titles;
    }
    // Finds the title by comparing the selected ID with each row's kind. The result is empty when
    // nothing is selected or no row has that ID.
    QString selectedTitle() const
    {
        for (const LauncherRow& shown : view->rows()) {
            if (view->selectedID() && shown.kind == *view->selectedID())
                return shown.title;
        }
        return {};
    }
    // Keys go to the search field, not to the list, so the arrows, Return and Escape have to work
    // while the user is typing.
    void key(Qt::Key key) const { QTest::keyClick(view->searchField(), key); }
    void type(const QString& text) const { QTest::keyClicks(view->searchField(), text); }
    QStackedWidget* results() const { return view->findChild<QStackedWidget*>(); }
};

} // namespace

class TestLauncherStubModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void showsTheModelsRowsAndSelectsTheFirstEnabled()
    {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(rig.view.get()));
        QCOMPARE(rig.view->windowTitle(), CommandLauncherView::title(CommandLauncherMode::commandPalette));
        // A list holding one empty string, not an empty list: the view has asked exactly once,
        // with no query.
        QCOMPARE(rig.model->queries, QStringList{QString()});
        QCOMPARE(rig.shownTitles(),
                 (QStringList{"New Task", "Edit Task", "Today", "Water the garden", "Garden fence"}));
        QCOMPARE(rig.selectedTitle(), QStringLiteral("New Task"));
        UITesting::savePicture(rig.view.get(), QStringLiteral("launcher-stub-all"));
    }

    // Typing asks the model again; the arrows skip the disabled row and wrap; Return hands the row to the model.
    void typingAndTheArrowsChooseARow()
    {
        Rig rig;
        // keyClicks sends one key per character, so the stub may record shorter queries first;
        // only the last one is compared.
        rig.type(QStringLiteral("gar"));
        QCOMPARE(rig.model->queries.last(), QStringLiteral("gar"));
        QCOMPARE(rig.shownTitles(), (QStringList{"Water the garden", "Garden fence"}));
        QCOMPARE(rig.selectedTitle(), QStringLiteral("Water the garden"));
        rig.key(Qt::Key_Down);
        QCOMPARE(rig.selectedTitle(), QStringLiteral("Garden fence"));
        // Down from the second of two matches wraps to the first. The Up that follows wraps back
        // to "Garden fence", which is the row Return then hands over.
        rig.key(Qt::Key_Down);
        QCOMPARE(rig.selectedTitle(), QStringLiteral("Water the garden"));
        rig.key(Qt::Key_Up);
        UITesting::savePicture(rig.view.get(), QStringLiteral("launcher-stub-typed"));
        rig.key(Qt::Key_Return);
        QCOMPARE(rig.model->activated, QStringList{"Garden fence"});

        // The selected row stays selected over the whole list; the disabled row is passed over both ways.
        rig.view->setQuery(QString());
        QCOMPARE(rig.selectedTitle(), QStringLiteral("Garden fence"));
        // "Garden fence" is the last of five rows, so Down wraps to index 0; the next Down goes
        // from index 0 to index 2.
        rig.key(Qt::Key_Down);
        QCOMPARE(rig.selectedTitle(), QStringLiteral("New Task"));
        rig.key(Qt::Key_Down);
        QCOMPARE(rig.selectedTitle(), QStringLiteral("Today"));
        rig.key(Qt::Key_Up);
        QCOMPARE(rig.selectedTitle(), QStringLiteral("New Task"));
        // Return has activated a row by now, yet the view did not ask to close: activating and
        // dismissing are separate calls.
        QCOMPARE(rig.model->dismissals, 0);
    }

    void aClickChoosesAnEnabledRowOnly()
    {
        Rig rig;
        QVERIFY(QTest::qWaitForWindowExposed(rig.view.get()));
        QListView* list = rig.view->resultsList();
        // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
        // list widget itself.
        const auto click = [list](int index) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                              list->visualRect(list->model()->index(index, 0)).center());
        };
        // Index 1 is the disabled "Edit Task" and index 2 is "Today".
        click(1);
        QVERIFY(rig.model->activated.isEmpty());
        click(2);
        QCOMPARE(rig.model->activated, QStringList{"Today"});
        QCOMPARE(rig.selectedTitle(), QStringLiteral("Today"));
    }

    // Escape clears a query first and closes only then; the Close button closes.
    void escapeAndCloseAskTheModelToClose()
    {
        Rig rig;
        rig.type(QStringLiteral("fence"));
        rig.key(Qt::Key_Escape);
        QCOMPARE(rig.view->query(), QString());
        QCOMPARE(rig.model->dismissals, 0);
        rig.key(Qt::Key_Escape);
        QCOMPARE(rig.model->dismissals, 1);
        rig.view->findChild<QPushButton*>(QStringLiteral("launcher.close"))->click();
        QCOMPARE(rig.model->dismissals, 2);
    }

    // A change of the model is read at once; the selection stays on its row while the row is there.
    void followsTheModelsChange()
    {
        Rig rig;
        rig.key(Qt::Key_Down);
        QCOMPARE(rig.selectedTitle(), QStringLiteral("Today"));
        // Removing "New Task" moves "Today" from index 2 to index 1. The selection must therefore
        // follow the row's ID; one kept by index would land on "Water the garden".
        rig.model->all.removeFirst();
        emit rig.model->changed();
        QCOMPARE(rig.shownTitles(), (QStringList{"Edit Task", "Today", "Water the garden", "Garden fence"}));
        QCOMPARE(rig.selectedTitle(), QStringLiteral("Today"));

        rig.type(QStringLiteral("nothing like it"));
        QCOMPARE(rig.results()->currentWidget(),
                 rig.view->findChild<ContentUnavailableView*>(QStringLiteral("launcher.placeholder")));
        QVERIFY(!rig.view->selectedID());
        // With no row selected Return has nothing to hand over, and the model must not be called.
        rig.key(Qt::Key_Return);
        QVERIFY(rig.model->activated.isEmpty());
        UITesting::savePicture(rig.view.get(), QStringLiteral("launcher-stub-empty"));

        // The typed query is still in the field, so the new row matches it without regard to case.
        // The Return below also shows that the view selected the row when it appeared.
        rig.model->all.append(
            row(LauncherRowKind::forTask(50), QStringLiteral("Nothing like it"), QStringLiteral("circle")));
        emit rig.model->changed();
        QCOMPARE(rig.shownTitles(), QStringList{"Nothing like it"});
        QCOMPARE(rig.results()->currentWidget(), rig.view->resultsList());
        rig.key(Qt::Key_Return);
        QCOMPARE(rig.model->activated, QStringList{"Nothing like it"});
    }
};

QTEST_MAIN(TestLauncherStubModel)
#include "tst_launcherstubmodel.moc"
