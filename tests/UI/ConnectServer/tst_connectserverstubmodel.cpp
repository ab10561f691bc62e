// The connect-a-server sheet over a small stand-in model and no session: the progress page for chosen counts, and
// how each way a connect can end reaches the stop the model was handed and the sheet's dismissal, including the
// sheet going away mid-copy, which a real copy is too quick to show. Pictures go to pictures/ beside the test.
#include "../StubAccountForm.h"
#include "../UITesting.h"

#include "UI/ConnectServer/ConnectServerModel.h"
#include "UI/ConnectServer/ConnectServerView.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

#include <coroutine>
#include <optional>
#include <vector>

using Page = ConnectServerView::Page;

namespace {

// How the connects the stand-in started end, decided by the test: every waiting connect goes on at once. It
// outlives every sheet, so a connect can end after its sheet is gone.
struct Outcome
{
    std::optional<bool> connected;
    std::vector<std::coroutine_handle<>> waiting;

    void decide(bool value)
    {
        connected = value;
        for (std::coroutine_handle<> handle : std::exchange(waiting, {}))
            handle.resume();
    }
};

struct Decided
{
    Outcome* outcome;
    bool await_ready() const noexcept { return outcome->connected.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) const { outcome->waiting.push_back(handle); }
    bool await_resume() const noexcept { return *outcome->connected; }
};

QCoro::Task<bool> decidedBy(Outcome* outcome)
{
    co_return co_await Decided{outcome};
}

// Holds the values the sheet reads and records each connect it starts with the stop it was handed.
class StubConnectServerModel : public StubAccountForm<ConnectServerModel>
{
public:
    explicit StubConnectServerModel(Outcome* outcome)
        : StubAccountForm(nullptr)
        , m_outcome(outcome)
    {}

    bool isConnectingServer() const override { return connecting; }
    std::optional<MigrationProgress> migration() const override { return progress; }

    QCoro::Task<bool> connectServer(ServerCredential credential, CancellationToken stop) override
    {
        credentials.append(std::move(credential));
        stops.append(std::move(stop));
        return decidedBy(m_outcome);
    }

    bool connecting = false;
    std::optional<MigrationProgress> progress;
    QList<ServerCredential> credentials;
    QList<CancellationToken> stops;

private:
    Outcome* m_outcome;
};

struct Sheet
{
    Outcome outcome;
    StubConnectServerModel* model = nullptr;
    std::unique_ptr<ConnectServerView> view;
    std::unique_ptr<QSignalSpy> dismissals;

    Sheet()
    {
        auto stub = std::make_unique<StubConnectServerModel>(&outcome);
        model = stub.get();
        view = std::make_unique<ConnectServerView>(AppContext{}, std::move(stub));
        dismissals = std::make_unique<QSignalSpy>(view.get(), &HostedScreen::dismissRequested);
        view->resize(view->minimumSize());
        view->show();
    }
    ~Sheet()
    {
        // Whatever is still waiting ends, so that no connect outlives the test.
        view.reset();
        if (!outcome.connected)
            outcome.decide(false);
    }
    void set(bool connecting, std::optional<MigrationProgress> progress = std::nullopt)
    {
        model->connecting = connecting;
        model->progress = progress;
        emit model->changed();
    }
    void fillPassword() const
    {
        QTest::keyClicks(view->serverField(), QStringLiteral("https://tasks.example.com"));
        QTest::keyClicks(view->usernameField(), QStringLiteral("ada"));
        QTest::keyClicks(view->passwordField(), QStringLiteral(" pw "));
        QTest::keyClicks(view->totpField(), QStringLiteral("12"));
    }
};

} // namespace

class TestConnectServerStubModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void theProgressPage_data()
    {
        QTest::addColumn<int>("stage");
        QTest::addColumn<qint64>("completed");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("bar");
        QTest::addColumn<QString>("counter");
        QTest::newRow("nothing counted yet")
            << int(MigrationProgress::Stage::projects) << qint64(0) << qint64(0) << 0 << QString();
        QTest::newRow("a quarter of the tasks")
            << int(MigrationProgress::Stage::tasks) << qint64(3) << qint64(12) << 250 << "3 of 12";
        QTest::newRow("more than the total")
            << int(MigrationProgress::Stage::archiving) << qint64(5) << qint64(4) << 1000 << "5 of 4";
    }
    // During the copy: the stage and the count, nothing that stops or closes; the form comes back after it.
    void theProgressPage()
    {
        QFETCH(int, stage);
        QFETCH(qint64, completed);
        QFETCH(qint64, total);
        QFETCH(int, bar);
        QFETCH(QString, counter);
        Sheet sheet;
        QVERIFY(QTest::qWaitForWindowExposed(sheet.view.get()));
        const MigrationProgress progress{MigrationProgress::Stage(stage), completed, total};
        sheet.set(true, progress);

        QCOMPARE(sheet.view->page(), Page::progress);
        QCOMPARE(sheet.view->pages()->currentWidget()->objectName(), QStringLiteral("connect.progressPage"));
        QCOMPARE(sheet.view->progressBar()->value(), bar);
        const QString title = MigrationProgress::title(progress.stage);
        QCOMPARE(sheet.view->stageLabel()->text(), title);
        QCOMPARE(sheet.view->progressBar()->accessibleName(), title);
        QCOMPARE(sheet.view->counterLabel()->isVisible(), !counter.isEmpty());
        if (!counter.isEmpty())
            QCOMPARE(sheet.view->counterLabel()->text(), counter);
        QVERIFY(!sheet.view->cancelButton()->isEnabled());
        QVERIFY(!sheet.view->connectButton()->isEnabled());
        QVERIFY(sheet.view->isInteractiveDismissDisabled());
        QTest::keyClick(sheet.view.get(), Qt::Key_Escape);
        sheet.view->cancel();
        QCOMPARE(sheet.dismissals->size(), 0);
        UITesting::savePicture(sheet.view.get(), QStringLiteral("connect-stub-progress-") +
                                                     QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));

        sheet.set(false);
        QCOMPARE(sheet.view->page(), Page::form);
        QVERIFY(sheet.view->cancelButton()->isEnabled());
        QVERIFY(!sheet.view->isInteractiveDismissDisabled());
    }

    // The credential goes to the model as typed, with a stop of the sheet's own; how the connect ends decides
    // whether that stop is used and whether the sheet closes, once at most.
    void howAConnectEnds_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<int>("dismissals");
        QTest::newRow("connected") << "connected" << false << 1;
        QTest::newRow("refused") << "refused" << false << 0;
        QTest::newRow("cancelled, then connected anyway") << "cancel" << true << 1;
        QTest::newRow("sheet gone while connecting") << "close" << true << 0;
        QTest::newRow("sheet gone during the copy") << "close during copy" << false << 0;
    }
    void howAConnectEnds()
    {
        QFETCH(QString, ending);
        QFETCH(bool, stopped);
        QFETCH(int, dismissals);
        Sheet sheet;
        sheet.fillPassword();
        QTest::keyClick(sheet.view->passwordField(), Qt::Key_Return);
        QCOMPARE(sheet.model->credentials.size(), 1);
        QCOMPARE(sheet.model->credentials.first().value,
                 (decltype(ServerCredential::value){ServerCredential::Password{" pw ", "12"}}));
        const CancellationToken stop = sheet.model->stops.first();
        QVERIFY(stop.canBeCancelled());
        sheet.set(true);
        QCOMPARE(sheet.view->page(), Page::connecting);
        QVERIFY(!sheet.view->connectButton()->isEnabled());

        if (ending == QLatin1String("connected")) {
            sheet.outcome.decide(true);
        } else if (ending == QLatin1String("refused")) {
            sheet.outcome.decide(false);
            sheet.set(false);
            QCOMPARE(sheet.view->page(), Page::form);
            QCOMPARE(sheet.view->passwordField()->text(), QStringLiteral(" pw "));
        } else if (ending == QLatin1String("cancel")) {
            QTest::mouseClick(sheet.view->cancelButton(), Qt::LeftButton);
            // Closed at once; the connect that ends well later closes nothing more.
            QCOMPARE(sheet.dismissals->size(), 1);
            sheet.outcome.decide(true);
        } else {
            if (ending == QLatin1String("close during copy"))
                sheet.set(true, MigrationProgress{MigrationProgress::Stage::labels, 1, 2});
            sheet.view.reset();
        }
        QCOMPARE(stop.isCancelled(), stopped);
        QCOMPARE(sheet.dismissals->size(), dismissals);
    }

    // A token goes with its spaces; the form offers Connect only while the model reads as filled.
    void aTokenAndTheRule()
    {
        Sheet sheet;
        QVERIFY(!sheet.view->connectButton()->isEnabled());
        sheet.model->address = QStringLiteral("https://tasks.example.com");
        emit sheet.model->changed();
        QCOMPARE(sheet.view->serverField()->text(), sheet.model->address);
        sheet.view->methodPicker()->button(int(AuthMethod::apiToken))->click();
        QVERIFY(!sheet.view->connectButton()->isEnabled());
        QTest::keyClicks(sheet.view->apiTokenField(), QStringLiteral("  tk_abc  "));
        QVERIFY(sheet.view->connectButton()->isEnabled());
        UITesting::savePicture(sheet.view.get(), QStringLiteral("connect-stub-token"));
        QTest::mouseClick(sheet.view->connectButton(), Qt::LeftButton);
        QCOMPARE(sheet.model->credentials.size(), 1);
        QCOMPARE(sheet.model->credentials.first().value,
                 (decltype(ServerCredential::value){ServerCredential::APIToken{"  tk_abc  "}}));
    }
};

QTEST_MAIN(TestConnectServerStubModel)
#include "tst_connectserverstubmodel.moc"
