// Both capture forms over a stand-in for their model and no session: a creation held open by the model (the New
// Task sheet busy and closed only by a created task), a save elsewhere holding the panel's button, the panel's
// project resolved again at each presentation, and what the forms hand the model. Pictures go to pictures/ beside
// the test.
#include "../UITesting.h"
#include "WritableProjectPath.h"

#include "Session/UserDefaults.h"
#include "UI/Capture/QuickAddView.h"
#include "UI/Capture/QuickEntryView.h"
#include "UI/Common/BusyIndicator.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

AppContext contextWith(std::shared_ptr<QSettings> defaults)
{
    AppContext context;
    context.defaults = std::move(defaults);
    return context;
}

// Answers what the test sets and holds each creation until the test finishes it.
class StubCapture : public QuickEntryModel
{
public:
    explicit StubCapture(std::shared_ptr<QSettings> defaults)
        : QuickEntryModel(contextWith(std::move(defaults)))
    {}

    QList<ProjectPath> writableProjectPaths() const override { return paths; }
    QSet<qint64> writableProjectIDs() const override
    {
        QSet<qint64> ids;
        for (const ProjectPath& writable : paths)
            ids.insert(writable.id());
        return ids;
    }
    std::optional<qint64> defaultProjectID() const override { return defaultID; }
    QList<VikunjaLabel> labelCatalog() const override { return {VikunjaLabel{10, QStringLiteral("home"), QString()}}; }
    bool isSavingTask() const override { return saving; }
    Instant now() const override { return Instant::fromSecs(1'800'000'000); }
    void submit(const QuickAddInput& input, Instant, QObject*, std::function<void(bool)> finish) override
    {
        inputs.append(input);
        pending = std::move(finish);
    }
    void finish(bool created)
    {
        auto done = std::move(pending);
        pending = {};
        done(created);
    }

    QList<ProjectPath> paths{writableProjectPath(5, QStringLiteral("Errands")),
                             writableProjectPath(6, QStringLiteral("Home"))};
    std::optional<qint64> defaultID = 6;
    bool saving = false;
    QList<QuickAddInput> inputs;
    std::function<void(bool)> pending;
};

template <class T> T* child(QWidget* view, const char* name)
{
    return view->findChild<T*>(QString::fromLatin1(name));
}

} // namespace

class TestCaptureStubModel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    std::shared_ptr<QSettings> m_defaults;

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        m_defaults = UserDefaults::openFile(m_folder.filePath(QStringLiteral("settings.json")));
    }

    // While the model creates the task the sheet is busy and refuses to close or to submit again; a failed creation
    // leaves it as typed, a created task closes it.
    void theSheetWaitsForTheModelsCreation_data()
    {
        QTest::addColumn<bool>("created");
        QTest::newRow("created") << true;
        QTest::newRow("failed") << false;
    }
    void theSheetWaitsForTheModelsCreation()
    {
        QFETCH(bool, created);
        auto stub = std::make_unique<StubCapture>(m_defaults);
        StubCapture* model = stub.get();
        QuickAddView view(std::move(stub));
        view.resize(520, 620);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QSignalSpy dismissed(&view, &HostedScreen::dismissRequested);
        auto* title = child<QLineEdit>(&view, "newTask.title");
        auto* add = child<QPushButton>(&view, "newTask.add");
        auto* cancel = child<QPushButton>(&view, "newTask.cancel");
        QCOMPARE(child<QComboBox>(&view, "newTask.project")->currentData().toLongLong(), 6);

        QTest::keyClicks(title, QStringLiteral("Buy stamps +Errands *home"));
        QVERIFY(child<QLabel>(&view, "newTask.preview")->isVisible());
        QCOMPARE(view.outcome().projectID, 5);
        add->click();
        QCOMPARE(model->inputs.size(), 1);
        QCOMPARE(model->inputs.first().line, QStringLiteral("Buy stamps +Errands *home"));
        QCOMPARE(model->inputs.first().projectID, 6);
        QCOMPARE(model->inputs.first().reconciledProjectID, std::optional<qint64>(6));
        QVERIFY(model->inputs.first().reveal);

        QVERIFY(view.isSubmitting());
        QCOMPARE(add->text(), QStringLiteral("Creating…"));
        QVERIFY(!add->isEnabled() && !cancel->isEnabled() && !title->isEnabled());
        QVERIFY(view.findChild<BusyIndicator*>()->isVisible());
        UITesting::savePicture(&view, QStringLiteral("newtask-stub-creating"));
        QTest::keyClick(&view, Qt::Key_Escape);
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(dismissed.count(), 0);
        QCOMPARE(model->inputs.size(), 1);

        model->finish(created);
        QCOMPARE(dismissed.count(), created ? 1 : 0);
        QVERIFY(!view.isSubmitting());
        QCOMPARE(add->text(), QStringLiteral("Add Task"));
        QVERIFY(add->isEnabled() && title->isEnabled());
        QCOMPARE(title->text(), QStringLiteral("Buy stamps +Errands *home"));
    }

    // A presentation keeps a project that is still writable and otherwise takes the default; a task saved elsewhere
    // holds "Add"; a created task clears the line, keeps the project and hides the panel.
    void thePanelFollowsItsModel()
    {
        StubCapture model(m_defaults);
        int finished = 0;
        QuickEntryView view(&model, [&finished] { ++finished; });
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto* title = child<QLineEdit>(&view, "quickEntry.title");
        auto* project = child<QComboBox>(&view, "quickEntry.project");
        auto* add = child<QPushButton>(&view, "quickEntry.add");
        QCOMPARE(view.projectID(), 6);

        project->setCurrentIndex(0);
        emit project->activated(0);
        QCOMPARE(view.projectID(), 5);
        model.setToken(model.token() + 1);
        QCOMPARE(view.projectID(), 5);
        model.paths.removeFirst();
        emit model.writableProjectsChanged();
        QCOMPARE(project->count(), 1);
        model.setToken(model.token() + 1);
        QCOMPARE(view.projectID(), 6);
        QCOMPARE(project->currentText(), QStringLiteral("Home"));

        QTest::keyClicks(title, QStringLiteral("Water the plants *home"));
        QVERIFY(add->isEnabled());
        model.saving = true;
        emit model.isSavingTaskChanged();
        QVERIFY(!add->isEnabled());
        QTest::keyClick(title, Qt::Key_Return);
        QVERIFY(model.inputs.isEmpty());
        UITesting::savePicture(&view, QStringLiteral("quickentry-stub-saving"));
        model.saving = false;
        emit model.isSavingTaskChanged();
        QVERIFY(add->isEnabled());

        QTest::keyClick(title, Qt::Key_Return);
        QCOMPARE(model.inputs.size(), 1);
        QCOMPARE(model.inputs.first().line, QStringLiteral("Water the plants *home"));
        QCOMPARE(model.inputs.first().projectID, 6);
        QVERIFY(!model.inputs.first().reveal);
        model.finish(false);
        QCOMPARE(title->text(), QStringLiteral("Water the plants *home"));
        QCOMPARE(finished, 0);
        QTest::keyClick(title, Qt::Key_Return);
        model.finish(true);
        QCOMPARE(title->text(), QString());
        QCOMPARE(view.projectID(), 6);
        QCOMPARE(finished, 1);
    }
};

QTEST_MAIN(TestCaptureStubModel)
#include "tst_capturestubmodel.moc"
