// The Reminders section of Settings over the real coordinator: switching off removes the pending reminders,
// switching on again adds them back, and a desktop without a notification service shows the warning.
#include "../UI/Settings/SettingsTesting.h"
#include "../UI/UITesting.h"
#include "InMemoryNotificationCenter.h"
#include "SessionFakes.h"
#include "SessionTesting.h"
#include "TaskOutcome.h"

#include "Notifications/NotificationCoordinator.h"
#include "Platform/DesktopNotificationCenter.h"

#include <QCheckBox>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A task whose only reminder is at the fixed instant `at`, so a single pending notification is
// expected for it.
VikunjaTask withReminder(qint64 id, Instant at)
{
    VikunjaTask t;
    t.id = id;
    t.title = QStringLiteral("Task %1").arg(id);
    t.reminders = {TaskReminder{at, 0, TaskReminderRelation::none}};
    return t;
}

// The settings objects and the notification settings share one store, so the test can read there
// what the check box changed. The store is declared first because both are built from it.
struct SectionRig : SessionFixture
{
    std::shared_ptr<QSettings> store = UserDefaults::openFile(folder.filePath(QStringLiteral("defaults.json")));
    SettingsObjects objects{store};
    NotificationSettings settings{store};

    SectionRig()
    {
        // Ten and fifteen minutes after the rig's `now`, which is also the scheduler's clock, so
        // both reminders still lie ahead.
        SessionTesting::of(session).setTasks({withReminder(1, now.addSecs(600)), withReminder(2, now.addSecs(900))});
    }

    // The context holds a plain pointer to the coordinator. The tests therefore declare the
    // coordinator before the form, so that it is destroyed after it.
    AppContext context(NotificationCoordinating* coordinator)
    {
        AppContext context = objects.context(session.get());
        context.notifications = &settings;
        context.notificationCoordinator = coordinator;
        return context;
    }
    NotificationScheduler::Options options()
    {
        NotificationScheduler::Options o;
        // Captures the rig and reads `now` at each call, so the rig must outlive the coordinator
        // given these options.
        o.now = [this] { return now; };
        // Far longer than the five seconds QTRY_COMPARE waits by default, so a change seen in time
        // did not sit out this delay.
        o.debounce = 60s;
        return o;
    }
};

} // namespace

class RemindersSectionTest : public QObject
{
    Q_OBJECT

private slots:
    void theSwitchAddsAndRemovesThePendingReminders()
    {
        SectionRig rig;
        // Shared with the coordinator; the test keeps its own pointer to look at what is pending.
        auto centre = std::make_shared<InMemoryNotificationCenter>();
        NotificationCoordinator coordinator(rig.settings, centre, rig.options());
        SettingsView form(rig.context(&coordinator));
        SettingsSection* section = sectionNamed(form, QStringLiteral("Reminders"));
        QVERIFY(section);
        auto* enabled = section->findChild<QCheckBox*>(QStringLiteral("settings.reminders.enabled"));
        QVERIFY(enabled);

        enabled->click();
        // The reminders arrive after the click returns, hence the wait. Tasks 1 and 2 give one
        // identifier each, ending in 0 for their single reminder.
        QTRY_COMPARE(centre->pendingIdentifiers(), (QStringList{"kovra.task.1.reminder.0", "kovra.task.2.reminder.0"}));
        QVERIFY(enabled->isChecked());
        QVERIFY(rig.store->value(NotificationSettings::isEnabledKey).toBool());

        enabled->click();
        // Unchecking must empty the centre itself, not just change the setting.
        QTRY_COMPARE(centre->pendingIdentifiers(), QStringList{});
        QVERIFY(!enabled->isChecked());

        enabled->click();
        QTRY_COMPARE(centre->pendingIdentifiers().size(), 2);
    }

    void withoutANotificationServiceTheWarningShows()
    {
        SectionRig rig;
        DesktopNotificationCenter::Options options;
        // A connection looked up under a name that was not connected before is a disconnected one,
        // so the centre finds no service, whatever the desktop running the test offers.
        options.bus = QDBusConnection(QStringLiteral("no bus"));
        auto centre = std::make_shared<DesktopNotificationCenter>(options);
        NotificationCoordinator coordinator(rig.settings, centre, rig.options());
        SettingsView form(rig.context(&coordinator));
        SettingsSection* section = sectionNamed(form, QStringLiteral("Reminders"));
        QVERIFY(section);
        auto* enabled = section->findChild<QCheckBox*>(QStringLiteral("settings.reminders.enabled"));
        auto* warning = section->findChild<QWidget*>(QStringLiteral("settings.reminders.warning"));
        QVERIFY(enabled && warning);
        enabled->click();
        // Waited for first: the warning follows the click with some delay, and the checks below
        // read the state reached by then.
        QTRY_VERIFY(showsIn(warning, section));
        QCOMPARE(rig.settings.authorizationStatus(), NotificationAuthorizationStatus::denied);
        // Both tasks have reminders ahead, yet none may be listed as pending when nothing can
        // deliver them.
        QVERIFY(runToEnd(centre->pendingNotifications()).value->isEmpty());
        UITesting::savePicture(section, QStringLiteral("settings-reminders-no-service"));
    }
};

QTEST_MAIN(RemindersSectionTest)
#include "tst_reminderssection.moc"
