// The main window's menus over a stand-in model and no session: each item triggers its own command, and the items'
// presence, enabled states and the toggles' titles follow the model's change. Pictures go to pictures/ beside the
// test.
#include "../UITesting.h"

#include "UI/Shell/MainMenus.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QtTest>

#include <set>

namespace {

using Command = MainMenusModel::Command;

// Answers from the sets the test fills and records what the menus ask of it.
class StubMenusModel : public MainMenusModel
{
public:
    // The base gets an empty context, which is enough because the overrides below answer from the
    // sets.
    StubMenusModel()
        : MainMenusModel(AppContext{}, {})
    {}

    bool isOffered(Command command) const override { return !hidden.count(command); }
    bool isEnabled(Command command) const override { return !disabled.count(command); }
    bool isOn(Command command) const override { return on.count(command) != 0; }
    void trigger(Command command) override { triggered.append(command); }
    void setPriority(TaskPriority priority) override { priorities.append(priority.rawValue()); }

    // hidden and disabled list exceptions, so empty sets mean that everything is offered and
    // enabled. on works the other way round and lists the toggles that are on.
    std::set<Command> hidden;
    std::set<Command> disabled;
    std::set<Command> on;
    QList<Command> triggered;
    QList<qint64> priorities;
};

struct Rig
{
    QMainWindow window;
    StubMenusModel* model = nullptr;
    MainMenus* menus = nullptr;

    Rig()
    {
        auto stub = std::make_unique<StubMenusModel>();
        // MainMenus takes over the stub, so this pointer is the test's only way to steer it
        // afterwards.
        model = stub.get();
        menus = new MainMenus(std::move(stub), window.menuBar());
    }
    // Looks an item up by its current text and gives null for a text no item has. The toggle
    // checks below rely on that.
    QAction* item(const QString& text) const { return menus->action(text); }
    // Searches the bar's own entries only and compares the title with its mnemonic, so the menu is
    // found as "&Task" and not as "Task".
    QMenu* topMenu(const QString& title) const
    {
        for (QAction* top : window.menuBar()->actions()) {
            if (top->text() == title)
                return top->menu();
        }
        return nullptr;
    }
};

} // namespace

class MainMenusTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void eachItemTriggersItsCommand_data()
    {
        QTest::addColumn<QString>("text");
        // The command travels as an int, which QTest can fetch without registering a type, and the
        // test casts it back.
        QTest::addColumn<int>("command");
        // The two toggles stand here under their "off" titles, since the stub's on set starts
        // empty.
        const std::pair<const char*, Command> items[] = {
            {"New Task", Command::newTask},
            {"Quick Entry", Command::quickEntry},
            {"Settings\u2026", Command::settings},
            {"Quit", Command::quit},
            {"Zoom In", Command::zoomIn},
            {"Zoom Out", Command::zoomOut},
            {"Actual Size", Command::actualSize},
            {"Quick Go To\u2026", Command::quickGoTo},
            {"Command Palette\u2026", Command::commandPalette},
            {"Constellation", Command::constellation},
            {"Refresh", Command::refresh},
            {"Edit Task", Command::editTask},
            {"Complete Task", Command::toggleDone},
            {"Flag Task", Command::toggleFlag},
            {"Duplicate Task", Command::duplicateTask},
            {"Delete Task\u2026", Command::deleteTask},
        };
        for (const auto& [text, command] : items)
            QTest::newRow(text) << QString::fromUtf8(text) << int(command);
    }
    void eachItemTriggersItsCommand()
    {
        QFETCH(QString, text);
        QFETCH(int, command);
        Rig rig;
        QAction* item = rig.item(text);
        QVERIFY(item && item->isVisible() && item->isEnabled());
        item->trigger();
        // Comparing the whole list also catches a second command set off by the same item.
        QCOMPARE(rig.model->triggered, QList<Command>{Command(command)});
    }

    // Presence, enabled states and the toggles' titles are read again at each change the model announces; the
    // priority items hand their priority to the model.
    void theItemsFollowTheModel()
    {
        Rig rig;
        QMenu* task = rig.topMenu(QStringLiteral("&Task"));
        QVERIFY(task);
        QCOMPARE(rig.menus->priorityMenu()->actions().size(), 6);
        // The item at index 3 hands over the raw value 3; the size check above makes sure that the
        // index exists.
        rig.menus->priorityMenu()->actions().at(3)->trigger();
        QCOMPARE(rig.model->priorities, QList<qint64>{3});

        rig.model->hidden = {Command::quickEntry, Command::constellation};
        rig.model->disabled = {Command::editTask, Command::priority, Command::zoomIn};
        rig.model->on = {Command::toggleDone, Command::toggleFlag};
        // The sets have changed but no signal has gone out, so the menus must still show the old
        // state.
        QVERIFY(rig.item(QStringLiteral("Quick Entry"))->isVisible());
        emit rig.model->changed();
        for (const char* text : {"Quick Entry", "Constellation"}) {
            QVERIFY2(!rig.item(QString::fromUtf8(text))->isVisible(), text);
            // Neither command is in the disabled set, so being hidden is enough to disable an
            // item.
            QVERIFY2(!rig.item(QString::fromUtf8(text))->isEnabled(), text);
        }
        for (const char* text : {"Edit Task", "Priority", "Zoom In"})
            QVERIFY2(!rig.item(QString::fromUtf8(text))->isEnabled(), text);
        // Disabling the priority command reaches the items inside the submenu as well as the
        // submenu's own entry.
        QVERIFY(!rig.menus->priorityMenu()->actions().first()->isEnabled());
        // A toggle that is on changes its title, so the old texts no longer find an item.
        QVERIFY(!rig.item(QStringLiteral("Complete Task")) && !rig.item(QStringLiteral("Flag Task")));
        QVERIFY(rig.item(QStringLiteral("Reopen Task"))->isEnabled());
        rig.item(QStringLiteral("Remove Flag"))->trigger();
        // The new title still triggers the same command. The earlier priority item left no entry
        // here, because it went through setPriority.
        QCOMPARE(rig.model->triggered, QList<Command>{Command::toggleFlag});

        rig.window.resize(480, 320);
        rig.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
        // popup() returns at once, unlike exec(), so the test can go on and take the picture.
        task->popup(rig.window.mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(task));
        UITesting::savePicture(task, QStringLiteral("mainmenus-stub-task"));
        task->close();

        rig.model->hidden.clear();
        rig.model->disabled.clear();
        rig.model->on.clear();
        // One signal brings all the items back, which shows that they follow the model in both
        // directions.
        emit rig.model->changed();
        QVERIFY(rig.item(QStringLiteral("Constellation"))->isVisible());
        QVERIFY(rig.item(QStringLiteral("Edit Task"))->isEnabled());
        QVERIFY(rig.menus->priorityMenu()->actions().first()->isEnabled());
        QVERIFY(rig.item(QStringLiteral("Complete Task")) && rig.item(QStringLiteral("Flag Task")));
    }
};

QTEST_MAIN(MainMenusTest)
#include "tst_mainmenus.moc"
