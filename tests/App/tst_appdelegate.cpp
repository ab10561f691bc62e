// The application delegate over fakes: the hot key that toggles the quick-entry panel and follows the chosen
// chord, the launcher badge and the calendar day.

#include "App/AppDelegate.h"
#include "FakeDayChangeSource.h"
#include "FakeHotKeySystem.h"
#include "FakeLauncherBadge.h"
#include "SessionFakes.h"
#include "SessionTesting.h"

#include <QTest>

#include <cstdlib>
#include <ctime>

namespace {

// The tests pair this key code with a chord's modifiers when they press or block a hot key. The
// chords used here share it, so the modifiers alone tell them apart.
constexpr quint32 space = 49;

// Records hidePanel() and present() in call order and keeps the visible flag in step, so that
// successive hot-key presses alternate. The flag is public so that a test can hide the panel
// without going through the delegate and without leaving an entry in the call list.
class FakeQuickEntry : public QuickEntryPanelController
{
public:
    bool visible = false;
    QStringList calls;

    bool isPanelVisible() const override { return visible; }
    void hidePanel() override
    {
        calls.append(QStringLiteral("hide"));
        visible = false;
    }
    void present() override
    {
        calls.append(QStringLiteral("present"));
        visible = true;
    }
};

class FakeNotificationHandler : public NotificationActionHandling
{
public:
    // A count rather than a flag, so that a second installation would show as 2.
    int installs = 0;
    void becomeNotificationCenterDelegate() override { ++installs; }
};

} // namespace

// Each test builds a Rig whose delegate works on fakes, then drives it from outside: a pressed
// chord, a changed setting, an edit of the session's tasks or a day-change trigger. What the
// delegate did is read back from the fakes. Effects that may need a turn of the event loop are
// awaited with the QTRY macros.
class AppDelegateTest : public QObject
{
    Q_OBJECT

    // What one test's delegate was built with and made.
    struct Rig
    {
        SessionFixture fixture;
        std::shared_ptr<FakeHotKeySystem> hotKeys = std::make_shared<FakeHotKeySystem>();
        std::shared_ptr<FakeLauncherBadge> badge = std::make_shared<FakeLauncherBadge>();
        std::shared_ptr<FakeDayChangeSource> dayChanges = std::make_shared<FakeDayChangeSource>();
        QStringList made;
        // Borrowed from the unique_ptr that the factory hands to the delegate. It is null until
        // configure() has run the factory, and it must not be used after the delegate is gone.
        FakeQuickEntry* quickEntry = nullptr;
        FakeNotificationHandler* handler = nullptr;
        int openMainWindowCalls = 0;
        // The clock closure reads this at each call, so assigning it moves the delegate's time. A
        // test then triggers a day change to have the delegate look at it.
        Instant now = Instant::fromSecs(1'800'000'000);
        qint64 count = 0;
        // Declared last and therefore destroyed first: the closures it holds read the members
        // above through the Rig's address.
        std::unique_ptr<AppDelegate> delegate;

        // The closures capture this, so a Rig must not be moved once it is built. A factory adds
        // its name to the list when the delegate calls it, not when the parts are filled in, so
        // the list shows the order of creation.
        Rig()
        {
            AppDelegate::Parts parts;
            parts.defaults = fixture.defaults;
            parts.makeUpdates = [this] {
                made.append(QStringLiteral("updates"));
                return std::make_unique<QObject>();
            };
            parts.makeNotificationHandler = [this] {
                made.append(QStringLiteral("notificationHandler"));
                auto handlerObject = std::make_unique<FakeNotificationHandler>();
                handler = handlerObject.get();
                return handlerObject;
            };
            parts.makeErrorPresenter = [this](AppSession&) {
                made.append(QStringLiteral("errorPresenter"));
                return std::make_unique<QObject>();
            };
            parts.makeQuickEntry = [this](AppSession&, AppDelegate::OpenMainWindow open) {
                made.append(QStringLiteral("quickEntry"));
                // Called at once, to prove that the action given to configure() arrives here. This
                // is why tests expect one call, not none, after configuration.
                open();
                auto controller = std::make_unique<FakeQuickEntry>();
                quickEntry = controller.get();
                return controller;
            };
            parts.hotKeySystem = hotKeys;
            parts.badge = badge;
            parts.dayChanges = dayChanges;
            parts.clock = [this] { return now; };
            // The session is ignored: a badge value tells when the delegate counted again, not
            // what the tasks hold.
            parts.actionableCount = [this](const AppSession&) { return count; };
            delegate = std::make_unique<AppDelegate>(std::move(parts));
        }

        AppSession& session() { return *fixture.session; }
        void configure()
        {
            delegate->configure(session(), [this] { ++openMainWindowCalls; });
        }
        bool press(GlobalHotKey::QuickEntryShortcut shortcut)
        {
            return hotKeys->press(space, GlobalHotKey::carbonModifiers(shortcut));
        }
    };

    // Kept together with the flag below, because an unset variable and an empty one both read as
    // an empty array, and cleanup() has to restore the right one of the two.
    QByteArray m_savedTZ;
    bool m_hadTZ = false;

    // tzset() makes the C library take over the changed variable at once instead of going on with
    // the zone it has already read.
    static void setZone(const char* zone)
    {
        qputenv("TZ", zone);
        tzset();
    }

private slots:
    void initTestCase()
    {
        m_hadTZ = qEnvironmentVariableIsSet("TZ");
        m_savedTZ = qgetenv("TZ");
    }
    // Qt Test runs this after each test function, also after a failed one, so a zone set by the
    // calendar test cannot reach the next test.
    void cleanup()
    {
        if (m_hadTZ)
            qputenv("TZ", m_savedTZ);
        else
            qunsetenv("TZ");
        tzset();
    }

    void creationMakesTheOwnedObjectsAndNothingElse()
    {
        Rig rig;
        // The two factories that take an AppSession are absent: they wait for configure(), which
        // brings the session.
        QCOMPARE(rig.made, (QStringList{QStringLiteral("updates"), QStringLiteral("notificationHandler")}));
        QVERIFY(rig.delegate->updates());
        QCOMPARE(rig.delegate->hotkeySettings().shortcut(), GlobalHotKey::QuickEntryShortcut::controlOptionSpace);
        QVERIFY(!rig.delegate->isConfigured());
        QVERIFY(!rig.delegate->quickEntry());
        // Launch installs the notification handler without configuring anything.
        rig.delegate->applicationWillFinishLaunching();
        QCOMPARE(rig.handler->installs, 1);
        QVERIFY(rig.hotKeys->registered.empty());
        QVERIFY(rig.badge->counts.isEmpty());
    }

    void configureRunsOnce()
    {
        Rig rig;
        rig.configure();
        rig.configure();
        QCOMPARE(rig.made, (QStringList{QStringLiteral("updates"), QStringLiteral("notificationHandler"),
                                        QStringLiteral("errorPresenter"), QStringLiteral("quickEntry")}));
        QCOMPARE(rig.openMainWindowCalls, 1); // the action reached the controller
        QCOMPARE(rig.delegate->quickEntry(), rig.quickEntry);
        QCOMPARE(rig.hotKeys->registered.size(), size_t(1));
        // These are Carbon's modifier bits: control 0x1000 plus option 0x0800 gives 0x1800.
        // Likewise shift 0x0200 plus command 0x0100 gives the 0x0300 expected further down.
        QCOMPARE(rig.hotKeys->onlyRegisteredModifiers(), 0x1800u);
        QCOMPARE(rig.badge->counts, QList<qint64>{0});

        // One set of observers: a day change renews the badge once.
        rig.count = 3;
        rig.now = rig.now.addSecs(86400);
        rig.dayChanges->trigger();
        QTRY_COMPARE(rig.badge->counts, (QList<qint64>{0, 3}));
        // QTRY_COMPARE stops at its first match, so a duplicate 3 could still be on its way.
        // Running the event loop a little longer gives it time to arrive before the list is
        // compared again.
        QTest::qWait(20);
        QCOMPARE(rig.badge->counts, (QList<qint64>{0, 3}));
    }

    void theHotKeyTogglesThePanel()
    {
        Rig rig;
        rig.configure();
        using S = GlobalHotKey::QuickEntryShortcut;
        QVERIFY(rig.press(S::controlOptionSpace));
        QVERIFY(rig.quickEntry->visible);
        QVERIFY(rig.press(S::controlOptionSpace));
        QVERIFY(!rig.quickEntry->visible);
        QVERIFY(rig.press(S::controlOptionSpace));
        QCOMPARE(rig.quickEntry->calls,
                 (QStringList{QStringLiteral("present"), QStringLiteral("hide"), QStringLiteral("present")}));
        // A panel hidden by other means is presented again, not hidden.
        rig.quickEntry->visible = false;
        QVERIFY(rig.press(S::controlOptionSpace));
        QCOMPARE(rig.quickEntry->calls.last(), QStringLiteral("present"));
    }

    void aChangedChordReplacesTheOldOne()
    {
        Rig rig;
        rig.configure();
        using S = GlobalHotKey::QuickEntryShortcut;
        // Taken before the change: afterwards the old registration is gone and its ID remains only
        // in the list of unregistered ones.
        const quint32 firstID = rig.hotKeys->registered.begin()->second.id.id;

        rig.delegate->hotkeySettings().setShortcut(S::shiftCommandSpace);
        QTRY_COMPARE(rig.hotKeys->onlyRegisteredModifiers(), 0x0300u);
        QCOMPARE(rig.hotKeys->unregisteredIDs, QList<quint32>{firstID});
        QCOMPARE(rig.fixture.defaults->value(QStringLiteral("quickEntryShortcut")).toString(),
                 QStringLiteral("shiftCommandSpace"));
        QVERIFY(!rig.press(S::controlOptionSpace));
        QVERIFY(rig.quickEntry->calls.isEmpty());
        QVERIFY(rig.press(S::shiftCommandSpace));
        QCOMPARE(rig.quickEntry->calls, QStringList{QStringLiteral("present")});

        // Two changes in a row end with the last chord registered, once.
        rig.delegate->hotkeySettings().setShortcut(S::optionSpace);
        // No event loop runs between the two setters. Whatever happens to the first choice, the
        // end state has to be control, option and command: 0x1000 + 0x0800 + 0x0100 = 0x1900.
        rig.delegate->hotkeySettings().setShortcut(S::controlOptionCommandSpace);
        QTRY_COMPARE(rig.hotKeys->onlyRegisteredModifiers(), 0x1900u);
        // Choosing the chord already chosen registers nothing new.
        const auto registeredBefore = rig.hotKeys->registered.begin()->first;
        rig.delegate->hotkeySettings().setShortcut(S::controlOptionCommandSpace);
        QTest::qWait(20);
        // The modifiers would be equal even after a needless new registration, so the
        // registration's own key is compared.
        QCOMPARE(rig.hotKeys->registered.begin()->first, registeredBefore);
    }

    void aRefusedChordLeavesNoHotKeyUntilTheNextChange()
    {
        Rig rig;
        using S = GlobalHotKey::QuickEntryShortcut;
        // Option-space is marked as taken before configure(), which still succeeds because it asks
        // for the default chord. The refusal comes only with the change of setting.
        rig.hotKeys->taken.insert({space, GlobalHotKey::carbonModifiers(S::optionSpace)});
        rig.configure();
        rig.delegate->hotkeySettings().setShortcut(S::optionSpace);
        QTRY_VERIFY(rig.hotKeys->registered.empty());
        QCOMPARE(rig.hotKeys->unregisteredIDs.size(), 1); // the previous chord was let go first
        QVERIFY(!rig.press(S::controlOptionSpace));
        QVERIFY(!rig.press(S::optionSpace));
        QVERIFY(rig.quickEntry->calls.isEmpty());
        QCOMPARE(rig.openMainWindowCalls, 1); // nothing shown beyond what configure did

        // Choosing a free chord is enough to recover; configure() is not called again.
        rig.delegate->hotkeySettings().setShortcut(S::controlOptionSpace);
        QTRY_COMPARE(rig.hotKeys->onlyRegisteredModifiers(), 0x1800u);
        QVERIFY(rig.press(S::controlOptionSpace));
        QCOMPARE(rig.quickEntry->calls, QStringList{QStringLiteral("present")});
    }

    void theBadgeFollowsTheCount()
    {
        Rig rig;
        rig.configure();
        QCOMPARE(rig.badge->counts, QList<qint64>{0});
        // Each value differs from the one before it, starting from the 0 just checked, so the wait
        // below cannot pass on a stale badge: 0, 1, 120, 0.
        for (qint64 count : {1, 120, 0}) {
            rig.count = count;
            // The edit changes no task. It is made only to announce a task change, after which the
            // delegate asks for the count again.
            SessionTesting::of(rig.session()).modifyTasks([](QList<VikunjaTask>&) {});
            QTRY_COMPARE(rig.badge->counts.last(), count);
        }
        // A burst of task changes is applied once.
        const qsizetype before = rig.badge->counts.size();
        rig.count = 7;
        SessionTesting::of(rig.session()).modifyTasks([](QList<VikunjaTask>&) {});
        SessionTesting::of(rig.session()).modifyTasks([](QList<VikunjaTask>&) {});
        SessionTesting::of(rig.session()).modifyTasks([](QList<VikunjaTask>&) {});
        // Three edits without an event loop between them must add one entry, not three.
        QTRY_COMPARE(rig.badge->counts.size(), before + 1);
        QTest::qWait(20);
        QCOMPARE(rig.badge->counts.size(), before + 1);
        QCOMPARE(rig.badge->counts.last(), 7);
    }

    void theCalendarDayFollowsMidnightClockAndZone()
    {
        setZone("Europe/Berlin");
        Rig rig;
        const Instant berlinMidnight = Calendar(QTimeZone("Europe/Berlin")).startOfDay(QDate(2027, 3, 10));
        // No later step expects this value, so the 5 checked below can only come from the day
        // change.
        rig.count = -1;
        rig.now = berlinMidnight.addSecs(-60); // 23:59 on 9 March
        // The session starts on the day that matches the clock, 9 March, so the first trigger has
        // exactly one midnight to catch up with.
        SessionTesting::of(rig.session()).setCalendarDay(Calendar(QTimeZone("Europe/Berlin")).startOfDay(rig.now));
        rig.configure();
        const qsizetype badgesBefore = rig.badge->counts.size();

        // Midnight passes.
        rig.now = berlinMidnight.addSecs(1);
        rig.count = 5;
        rig.dayChanges->trigger();
        QTRY_COMPARE(rig.session().calendarDay(), berlinMidnight);
        QTRY_COMPARE(rig.badge->counts.size(), badgesBefore + 1);
        QCOMPARE(rig.badge->counts.last(), 5);

        // The clock is set back by two days.
        rig.now = berlinMidnight.addSecs(-2 * 86400 + 3600);
        rig.dayChanges->trigger();
        QTRY_COMPARE(rig.session().calendarDay(), Calendar(QTimeZone("Europe/Berlin")).startOfDay(QDate(2027, 3, 8)));

        // The zone changes: 01:00 on 8 March in Berlin is 14:00 on 8 March in Kiritimati, whose day began
        // 13 hours before Berlin's.
        setZone("Pacific/Kiritimati");
        rig.dayChanges->trigger();
        const Instant kiritimatiDay = Calendar(QTimeZone("Pacific/Kiritimati")).startOfDay(QDate(2027, 3, 8));
        QTRY_COMPARE(rig.session().calendarDay(), kiritimatiDay);
        // Guards the check above: if both zones gave the same instant, it would pass without the
        // delegate having noticed the new zone.
        QVERIFY(kiritimatiDay != Calendar(QTimeZone("Europe/Berlin")).startOfDay(QDate(2027, 3, 8)));
    }

    void nothingHappensOnceTheSessionIsGone()
    {
        Rig rig;
        rig.configure();
        const qsizetype badges = rig.badge->counts.size();
        // Ends the session while the delegate and its day-change source live on. From here on
        // rig.session() must not be called, since it dereferences the pointer just cleared.
        rig.fixture.session.reset();
        rig.dayChanges->trigger();
        QTest::qWait(20);
        QCOMPARE(rig.badge->counts.size(), badges);
        // The hot key still toggles the panel: the controller belongs to the delegate.
        QVERIFY(rig.press(GlobalHotKey::QuickEntryShortcut::controlOptionSpace));
    }
};

QTEST_MAIN(AppDelegateTest)
#include "tst_appdelegate.moc"
