/*
 * Drives a DesktopNotificationCenter with a clock and an alarm moved by hand, a temporary folder
 * for its file and a fake notification service on the session bus. A request that is added waits
 * as pending and is kept in the file; when the alarm rings, those due by the rig's clock go to the
 * service and count as delivered, and the service's answers come back through the delegate.
 * CentreRig holds these pieces together, and dropping its centre and opening another over the same
 * folder plays a restart of the program. Tests that do so wait for settled() first, so that the
 * file is complete.
 */
#include "FakeNotificationService.h"
#include "TaskOutcome.h"

#include "Core/PrivateFiles.h"
#include "Platform/DesktopNotificationCenter.h"

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// 2027-01-15 at 08:00:00 UTC, a whole second. Tests that look into the file rely on it: a request
// due 61 seconds later is stored as 08:01:01.
const Instant kNow = Instant::fromSecs(1'800'000'000);

// Rings when the test says so.
class ManualAlarm : public WallClockAlarm
{
public:
    // The time the centre last asked for, or nothing when it has no request to wait for.
    std::optional<Instant> armedAt;
    void arm(std::optional<Instant> at) override { armedAt = at; }
    bool isArmed() const override { return armedAt.has_value(); }
    // Rings whatever time is armed and leaves that time as it was, so a test can also ring too
    // early and see what the centre makes of it.
    void ring() { emit rang(); }
};

// The body, the category and the workspace "local" are the same for every request, and the
// expected values further down repeat them.
PlannedTaskNotification planned(const QString& identifier, qint64 taskID, Instant fire,
                                const QString& title = QStringLiteral("Water the plants"))
{
    return PlannedTaskNotification{identifier,
                                   taskID,
                                   title,
                                   QStringLiteral("Due in 2 hours"),
                                   fire,
                                   NotificationIdentifiers::reminderCategory,
                                   QStringLiteral("local")};
}

// Emits one of the service's signals from `connection`, and returns once the bus has passed it on.
void emitFrom(QDBusConnection connection, const QString& name, const QVariantList& arguments)
{
    // The service's name serves as the interface name too, so the signal looks like the real one
    // in everything but its sender.
    QDBusMessage signal =
        QDBusMessage::createSignal(DesktopNotificationCenter::objectPath, DesktopNotificationCenter::serviceName, name);
    signal.setArguments(arguments);
    QVERIFY(connection.send(signal));
    // The bus handles a connection's messages in order: once it answered this call, the signal is on its way.
    const QString bus = QStringLiteral("org.freedesktop.DBus");
    const QDBusMessage reply =
        connection.call(QDBusMessage::createMethodCall(bus, QStringLiteral("/org/freedesktop/DBus"), bus, "GetId"));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
}

// Keeps the answers in the order they came, so a test can check that there was no extra one as
// well as what each said.
class RecordingDelegate : public NotificationCenterDelegate
{
public:
    QList<NotificationResponse> responses;
    void didReceive(NotificationResponse response) override { responses.append(response); }
};

// The folder, the clock and the alarm stand before the centre, so they outlive it both at
// destruction and when open() puts a new centre over them.
struct CentreRig
{
    QTemporaryDir folder;
    Instant now = kNow;
    std::shared_ptr<ManualAlarm> alarm = std::make_shared<ManualAlarm>();
    std::unique_ptr<DesktopNotificationCenter> centre;

    explicit CentreRig(bool withFolder = true) { open(withFolder); }
    void open(bool withFolder = true)
    {
        DesktopNotificationCenter::Options options;
        if (withFolder)
            options.folder = folder.path();
        // Reads the rig's own clock at each call, so setting rig.now moves the centre's time at
        // once. The rig must stay where it was built, as the function holds its address.
        options.now = [this] { return now; };
        options.alarm = alarm;
        // The new centre is built before the assignment drops an old one. A test that plays a
        // restart therefore calls centre.reset() first, so that two centres never share the file.
        centre = std::make_unique<DesktopNotificationCenter>(options);
        centre->setCategories({NotificationAction::reminderCategory()});
    }
    QList<PendingNotification> pending() { return runToEnd(centre->pendingNotifications()).value.value(); }
    QStringList pendingIdentifiers()
    {
        QStringList out;
        for (const PendingNotification& p : pending())
            out.append(p.identifier);
        return out;
    }
    QList<PendingNotification> delivered() { return runToEnd(centre->deliveredNotifications()).value.value(); }
    bool settled() { return runToEnd(centre->waitForWrites()).finished; }
    // Adds `request`, due by now, and waits until the service has shown it.
    bool shown(const PlannedTaskNotification& request)
    {
        // Listens before the request is added, so a delivery cannot slip by unseen. The result is
        // false when the request was not taken or its delivery did not come in time.
        QSignalSpy deliveries(centre.get(), &DesktopNotificationCenter::delivered);
        if (!runToEnd(centre->add(request)).finished)
            return false;
        alarm->ring();
        return QTest::qWaitFor([&] { return deliveries.size() == 1; });
    }
    QString file() const { return folder.filePath(DesktopNotificationCenter::fileName); }
};

} // namespace

class DesktopNotificationCenterTest : public QObject
{
    Q_OBJECT

private slots:
    void addReplaceAndRemoveInWholeSeconds()
    {
        CentreRig rig;
        QVERIFY(runToEnd(rig.centre->add(planned("kovra.task.1.reminder.0", 1, kNow.addMSecs(60'700)))).finished);
        QVERIFY(runToEnd(rig.centre->add(planned("kovra.task.2.due", 2, kNow.addSecs(120)))).finished);
        // The identifier is that of the first request, so this one replaces it and two requests
        // remain, not three.
        QVERIFY(runToEnd(rig.centre->add(planned("kovra.task.1.reminder.0", 1, kNow.addSecs(30), "New"))).finished);
        const QList<PendingNotification> pending = rig.pending();
        QCOMPARE(pending.size(), 2);
        QCOMPARE(pending.first(), (PendingNotification{"kovra.task.1.reminder.0", kNow.addSecs(30), "New",
                                                       "Due in 2 hours", QStringLiteral("local")}));
        // The alarm follows the earliest pending request: 30 seconds now, and 120 once that
        // request is removed below. The removal also names an identifier that does not exist,
        // which does no harm.
        QCOMPARE(rig.alarm->armedAt, std::optional(kNow.addSecs(30)));
        QVERIFY(runToEnd(rig.centre->removePending({"kovra.task.1.reminder.0", "nothing"})).finished);
        QCOMPARE(rig.pendingIdentifiers(), QStringList{"kovra.task.2.due"});
        QCOMPARE(rig.alarm->armedAt, std::optional(kNow.addSecs(120)));
        QVERIFY(runToEnd(rig.centre->add(planned("kovra.task.3.due", 3, kNow.addMSecs(60'700)))).finished);
        // Part seconds are cut off, not rounded: 60.7 seconds become 60.
        QCOMPARE(rig.pending().last().fireDate, std::optional(kNow.addSecs(60)));
    }

    // A request that falls due goes to the service with the reminder's actions; one shown again replaces itself.
    void dueRequestsAreDelivered()
    {
        // The capabilities shape what is sent: "actions" brings the buttons, and "body-markup"
        // means that the body must be escaped.
        FakeNotificationService service({"actions", "body", "body-markup"});
        QVERIFY(service.isRegistered());
        CentreRig rig;
        QSignalSpy deliveries(rig.centre.get(), &DesktopNotificationCenter::delivered);
        PlannedTaskNotification request = planned("kovra.task.7.reminder.0", 7, kNow.addSecs(60), "Tom & <Jerry>");
        request.body = QStringLiteral("Due <soon> & now");
        QVERIFY(runToEnd(rig.centre->add(request)).finished);
        rig.alarm->ring(); // early: nothing is due yet
        QTest::qWait(50);
        QCOMPARE(deliveries.size(), 0);
        // An early ring delivers nothing and the alarm is armed for the same time again. The ring
        // itself is no proof that a request is due; the clock decides.
        QCOMPARE(rig.alarm->armedAt, std::optional(kNow.addSecs(60)));

        // Exactly the fire time, which already counts as due.
        rig.now = kNow.addSecs(60);
        rig.alarm->ring();
        QTRY_COMPARE(deliveries.size(), 1);
        QCOMPARE(rig.pendingIdentifiers(), QStringList{});
        QCOMPARE(rig.alarm->armedAt, std::nullopt);
        QCOMPARE(service.notified.size(), 1);
        const FakeNotificationService::Shown shown = service.notified.first();
        QCOMPARE(shown.appName, QStringLiteral("Kovra"));
        QCOMPARE(shown.icon, QStringLiteral("at.vestrel.kovra"));
        QCOMPARE(shown.hints.value("desktop-entry").toString(), QStringLiteral("at.vestrel.kovra"));
        QCOMPARE(shown.hints.value("sound-name").toString(), QStringLiteral("message-new-instant"));
        QCOMPARE(shown.hints.size(), 2);
        // The summary is plain text by the notification standard and goes out as it is. Only the
        // body may hold markup, so only there do the angle brackets and the ampersand become
        // entities.
        QCOMPARE(shown.summary, QStringLiteral("Tom & <Jerry>"));
        QCOMPARE(shown.body, QStringLiteral("Due &lt;soon&gt; &amp; now"));
        // A flat list in pairs, each key followed by its label. "default" is the key of a click on
        // the notification itself.
        QCOMPARE(shown.actions, (QStringList{"default", "Show Task", "kovra.action.complete", "Complete",
                                             "kovra.action.snooze", "Snooze 1 Hour"}));
        // By the notification standard, -1 leaves the time on screen to the service, and a
        // replaced id of 0 asks for a new notification.
        QCOMPARE(shown.timeout, -1);
        QCOMPARE(shown.replacesID, 0u);
        QCOMPARE(rig.delivered().size(), 1);

        // The clock already stands at 60 seconds, so a request for 30 is overdue and goes out at
        // the next ring. It has the identifier of the one on screen and must name that one's id as
        // replaced, which keeps the delivered count at one.
        QVERIFY(runToEnd(rig.centre->add(planned("kovra.task.7.reminder.0", 7, kNow.addSecs(30)))).finished);
        rig.alarm->ring();
        QTRY_COMPARE(deliveries.size(), 2);
        QCOMPARE(service.notified.last().replacesID, shown.id);
        QCOMPARE(rig.delivered().size(), 1);
        // Capabilities are read once while the owner stays.
        QCOMPARE(service.capabilityReads, 1);
    }

    // Escaping depends on the service: one that does not know markup would show the entity itself,
    // so "a < b" must reach it unchanged. The request is five seconds overdue when it is added.
    void withoutActionsOrMarkupThePlainNotification()
    {
        FakeNotificationService service({"body"});
        CentreRig rig;
        QSignalSpy deliveries(rig.centre.get(), &DesktopNotificationCenter::delivered);
        PlannedTaskNotification request = planned("kovra.task.7.due", 7, kNow.addSecs(-5));
        request.body = QStringLiteral("a < b");
        QVERIFY(runToEnd(rig.centre->add(request)).finished);
        rig.alarm->ring();
        QTRY_COMPARE(deliveries.size(), 1);
        QCOMPARE(service.notified.first().actions, QStringList{});
        QCOMPARE(service.notified.first().body, QStringLiteral("a < b"));
    }

    // A refused request leaves the pending list without joining the delivered one, so it is not
    // tried again at the next ring.
    void aRefusedDeliveryIsDropped()
    {
        FakeNotificationService service;
        service.refuses = true;
        CentreRig rig;
        QSignalSpy refused(rig.centre.get(), &DesktopNotificationCenter::deliveryRefused);
        QVERIFY(runToEnd(rig.centre->add(planned("kovra.task.7.due", 7, kNow))).finished);
        rig.alarm->ring();
        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(rig.pendingIdentifiers(), QStringList{});
        QCOMPARE(rig.delivered().size(), 0);
    }

    void answersAndClosesOfOurNotifications()
    {
        FakeNotificationService service;
        CentreRig rig;
        RecordingDelegate delegate;
        rig.centre->setDelegate(&delegate);
        QSignalSpy deliveries(rig.centre.get(), &DesktopNotificationCenter::delivered);
        QVERIFY(runToEnd(rig.centre->add(planned("kovra.snooze.7", 7, kNow))).finished);
        QVERIFY(runToEnd(rig.centre->add(planned("kovra.task.8.due", 8, kNow))).finished);
        rig.alarm->ring();
        QTRY_COMPARE(deliveries.size(), 2);
        const uint snoozeID = service.notified.first().id;
        const uint dueID = service.notified.last().id;

        service.invokeAction(snoozeID, QStringLiteral("kovra.action.complete"));
        // The centre has shown nothing under this number, so the answer must not reach the
        // delegate. The wait below gives a wrong second answer time to arrive.
        service.invokeAction(999, QStringLiteral("default")); // another run's, or another program's
        QTRY_COMPARE(delegate.responses.size(), 1);
        QTest::qWait(50);
        QCOMPARE(delegate.responses.size(), 1);
        const NotificationResponse response = delegate.responses.first();
        QCOMPARE(response.actionIdentifier, QStringLiteral("kovra.action.complete"));
        QCOMPARE(response.requestIdentifier, QStringLiteral("kovra.snooze.7"));
        QCOMPARE(response.userInfo.value("kovra.taskID").toLongLong(), 7);
        // The type is checked apart from the value, because toLongLong would turn a number kept as
        // text into 7 as well.
        QCOMPARE(response.userInfo.value("kovra.taskID").typeId(), int(QMetaType::LongLong));
        QCOMPARE(response.userInfo.value("kovra.workspace").toString(), QStringLiteral("local"));

        // Closed from the service's side, so the centre only forgets it. Removing the other one is
        // the centre's own wish and must reach the service, which is why dueID alone is in the
        // closed list.
        service.closeNotification(snoozeID);
        QTRY_COMPARE(rig.delivered().size(), 1);
        QVERIFY(runToEnd(rig.centre->removeDelivered({"kovra.task.8.due"})).finished);
        QCOMPARE(rig.delivered().size(), 0);
        QTRY_COMPARE(service.closed, QList<uint>{dueID});
    }

    // Anyone on the bus can emit the service's signals: only the connection owning its name is listened to, and a
    // new owner takes over from the old one.
    void answersComeOnlyFromTheServiceOwner()
    {
        FakeNotificationService first;
        CentreRig rig;
        RecordingDelegate delegate;
        rig.centre->setDelegate(&delegate);
        QVERIFY(rig.shown(planned("kovra.task.7.due", 7, kNow)));
        const uint id = first.notified.first().id;

        QDBusConnection intruder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "intruder");
        QVERIFY(intruder.isConnected());
        // Both signals carry a valid id and are passed on before the owner's own answer. Had they
        // been heard, there would be more than one response and the notification would no longer
        // count as delivered.
        emitFrom(intruder, "ActionInvoked", {id, NotificationIdentifiers::completeAction});
        emitFrom(intruder, "NotificationClosed", {id, 2u});
        first.invokeAction(id, NotificationIdentifiers::defaultAction);
        QTRY_COMPARE(delegate.responses.size(), 1);
        QCOMPARE(delegate.responses.first().actionIdentifier, NotificationIdentifiers::defaultAction);
        QCOMPARE(rig.delivered().size(), 1);

        // Another service takes the name; the first one's connection is just another sender now.
        first.unregister();
        // A connection name of its own keeps the second service apart from the first, whose
        // connection stays open and can still send.
        FakeNotificationService second({"actions", "body"}, "second-notification-service");
        QVERIFY(second.isRegistered());
        emitFrom(QDBusConnection("fake-notification-service"), "ActionInvoked",
                 {id, NotificationIdentifiers::completeAction});
        // The id was given out by the first service, yet an answer to it is taken from the new
        // owner: the centre keeps its list of shown notifications when the name changes hands.
        second.invokeAction(id, NotificationIdentifiers::snoozeAction);
        QTRY_COMPARE(delegate.responses.size(), 2);
        QCOMPARE(delegate.responses.last().actionIdentifier, NotificationIdentifiers::snoozeAction);
        second.closeNotification(id);
        QTRY_COMPARE(rig.delivered().size(), 0);
        // Counted once more at the end, after the new owner's signals have come through, so a late
        // answer from the old connection would show up here.
        QCOMPARE(delegate.responses.size(), 2);
        QDBusConnection::disconnectFromBus("intruder");
    }

    void permissionFollowsTheService()
    {
        CentreRig rig;
        QCOMPARE(runToEnd(rig.centre->authorizationStatus()).value, NotificationAuthorizationStatus::denied);
        {
            FakeNotificationService service;
            // The centre learns of a new owner from the bus, which takes a moment, so the status
            // is read again until it changes. The same goes for the way back to denied once the
            // fake is gone at the end of the block.
            QTRY_COMPARE(runToEnd(rig.centre->authorizationStatus()).value,
                         NotificationAuthorizationStatus::authorized);
            // While the owner runs, reading costs no bus call.
            const int calls = rig.centre->busCalls();
            QCOMPARE(runToEnd(rig.centre->authorizationStatus()).value, NotificationAuthorizationStatus::authorized);
            QCOMPARE(rig.centre->busCalls(), calls);
        }
        QTRY_COMPARE(runToEnd(rig.centre->authorizationStatus()).value, NotificationAuthorizationStatus::denied);
    }

    void withoutABusNothingIsAllowed()
    {
        DesktopNotificationCenter::Options options;
        // A name that no open connection has gives a connection that is not connected, the same as
        // having no bus at all.
        options.bus = QDBusConnection(QStringLiteral("no such connection"));
        options.alarm = std::make_shared<ManualAlarm>();
        DesktopNotificationCenter centre(options);
        QCOMPARE(runToEnd(centre.authorizationStatus()).value, NotificationAuthorizationStatus::denied);
    }

    // The store: a second centre over the same folder finds the requests and the category again; a burst of
    // changes is written once.
    void theStoreOutlivesTheCentre()
    {
        CentreRig rig;
        // The tasks that add() returns are not waited for, so all 60 changes are made before the
        // event loop turns again, and they can share one write.
        for (int id = 1; id <= 60; ++id)
            rig.centre->add(planned(QStringLiteral("kovra.task.%1.due").arg(id), id, kNow.addSecs(60 + id)));
        QVERIFY(rig.settled());
        QCOMPARE(rig.centre->fileWrites(), 1); // the category and the 60 requests together
        // The mask keeps only the read bits of the group and of others, and neither may be set:
        // the file holds the titles of the user's tasks.
        QCOMPARE(QFile(rig.file()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        const QByteArray text = PrivateFiles::read(rig.file());
        QVERIFY(text.contains("\"user_info\":{\"kovra.taskID\":1,\"kovra.workspace\":\"local\"}"));
        QVERIFY(text.contains("\"thread_identifier\":\"kovra.task.1\""));
        QVERIFY(text.contains("\"fire_date\":\"2027-01-15T08:01:01"));

        rig.centre.reset();
        rig.open();
        QCOMPARE(rig.pending().size(), 60);
        QCOMPARE(rig.pending().first().workspaceIdentity, std::optional<QString>("local"));
        QCOMPARE(rig.centre->categories(), QList<NotificationCategory>{NotificationAction::reminderCategory()});
        // The earliest request is that of task 1, at 60 + 1 seconds. The alarm has to be set again
        // from the file, since the centre that first armed it is gone.
        QCOMPARE(rig.alarm->armedAt, std::optional(kNow.addSecs(61)));
    }

    void missedRequestsAreDeliveredAtLaunchInFireOrder()
    {
        FakeNotificationService service;
        CentreRig rig;
        // Added in the opposite order to their fire times, 20 seconds before 10, so the order of
        // delivery cannot come from the order of adding.
        QVERIFY(runToEnd(rig.centre->add(planned("kovra.task.2.due", 2, kNow.addSecs(20), "Second"))).finished);
        QVERIFY(runToEnd(rig.centre->add(planned("kovra.task.1.due", 1, kNow.addSecs(10), "First"))).finished);
        QVERIFY(runToEnd(rig.centre->add(planned("kovra.task.3.due", 3, kNow.addSecs(3600), "Later"))).finished);
        QVERIFY(rig.settled());
        rig.centre.reset();

        rig.now = kNow.addSecs(60);
        rig.open();
        // No ring here: opening the centre is enough to send what was missed. With the clock at 60
        // seconds, the requests for 10 and 20 are due, while the one for 3600 stays pending.
        QSignalSpy deliveries(rig.centre.get(), &DesktopNotificationCenter::delivered);
        QTRY_COMPARE(deliveries.size(), 2);
        QCOMPARE(service.notified.at(0).summary, QStringLiteral("First"));
        QCOMPARE(service.notified.at(1).summary, QStringLiteral("Second"));
        QCOMPARE(rig.pendingIdentifiers(), QStringList{"kovra.task.3.due"});
    }

    void anUndecodableFileIsSetAside()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath(DesktopNotificationCenter::fileName);
        // Valid JSON, but the identifier is a number where text is expected, so it is the decoding
        // that fails and not the parsing.
        PrivateFiles::writeAtomically(path, "{\"pending\":[{\"identifier\":1}]}");
        // The first name for a file set aside is already in use. The centre must go on to the name
        // with "-1" and leave the older one alone.
        PrivateFiles::writeAtomically(folder.filePath("notifications.unreadable.json"), "taken");
        DesktopNotificationCenter::Options options;
        options.folder = folder.path();
        options.alarm = std::make_shared<ManualAlarm>();
        DesktopNotificationCenter centre(options);
        QCOMPARE(runToEnd(centre.pendingNotifications()).value->size(), 0);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(PrivateFiles::read(folder.filePath("notifications.unreadable-1.json")),
                 QByteArray("{\"pending\":[{\"identifier\":1}]}"));
    }

    void aFailedWriteIsSurvived()
    {
        CentreRig rig;
        QVERIFY(rig.settled());
        // A folder with the file's name takes its place, so the write cannot succeed. The first
        // write has to be over by then, which is why the rig settles beforehand.
        QFile::remove(rig.file());
        QVERIFY(QDir(rig.folder.path()).mkdir(DesktopNotificationCenter::fileName));
        QVERIFY(runToEnd(rig.centre->add(planned("kovra.task.1.due", 1, kNow.addSecs(60)))).finished);
        // The wait ends even though the write failed, and the request stays in memory.
        QVERIFY(rig.settled());
        QCOMPARE(rig.pendingIdentifiers(), QStringList{"kovra.task.1.due"});

        // The next change writes the whole state.
        QVERIFY(QDir(rig.folder.path()).rmdir(DesktopNotificationCenter::fileName));
        // Only the second request is new, yet the first must reach the file with it. The centre
        // opened below knows nothing but the file, so finding both shows that the whole state was
        // written.
        QVERIFY(runToEnd(rig.centre->add(planned("kovra.task.2.due", 2, kNow.addSecs(60)))).finished);
        QVERIFY(rig.settled());
        rig.centre.reset();
        rig.open();
        QCOMPARE(rig.pendingIdentifiers(), (QStringList{"kovra.task.1.due", "kovra.task.2.due"}));
    }

    // A move gives tasks new ids in another workspace: their requests, pending, kept in the file and on screen,
    // follow them; a request of a task that did not move keeps its identifier unless a moved one takes it.
    void requestsFollowTheirTasksToNewIDs()
    {
        CentreRig rig;
        QVERIFY(runToEnd(rig.centre->add(planned("kovra.snooze.1", 1, kNow.addSecs(3600)))).finished);
        QVERIFY(runToEnd(rig.centre->add(planned("kovra.task.1.due", 1, kNow.addSecs(30)))).finished);
        QVERIFY(runToEnd(rig.centre->add(planned("kovra.task.2.reminder.3", 2, kNow.addSecs(60)))).finished);
        // Task 1 moves to the id 100, which this unmoved task already has. The moved
        // "kovra.task.1.due" becomes "kovra.task.100.due" and takes the place of this one, so four
        // of the five requests remain and the one kept fires after 30 seconds, not 90.
        QVERIFY(runToEnd(rig.centre->add(planned("kovra.task.100.due", 100, kNow.addSecs(90)))).finished);
        QVERIFY(runToEnd(rig.centre->add(planned("kovra.task.5.due", 5, kNow.addSecs(120)))).finished);
        const QString server = QStringLiteral("http://127.0.0.1:8080|ada");

        QVERIFY(runToEnd(rig.centre->moveTasks({{1, 100}, {2, 101}}, server)).finished);
        QVERIFY(rig.settled());
        rig.centre.reset();
        rig.open();
        const QString title = QStringLiteral("Water the plants");
        const QString body = QStringLiteral("Due in 2 hours");
        // The moved requests change their identifier and their workspace but keep their fire time
        // and text. Task 5 is not in the map and stays in "local".
        QCOMPARE(rig.pending(), (QList<PendingNotification>{
                                    {"kovra.snooze.100", kNow.addSecs(3600), title, body, server},
                                    {"kovra.task.100.due", kNow.addSecs(30), title, body, server},
                                    {"kovra.task.101.reminder.3", kNow.addSecs(60), title, body, server},
                                    {"kovra.task.5.due", kNow.addSecs(120), title, body, QStringLiteral("local")}}));
        const QByteArray text = PrivateFiles::read(rig.file());
        QVERIFY(text.contains("\"thread_identifier\":\"kovra.task.100\",\"user_info\":{\"kovra.taskID\":100,"));
        // The closing quote makes the search exact: without it, "kovra.task.1" would also be found
        // at the start of "kovra.task.100".
        QVERIFY(!text.contains("kovra.task.1\""));
    }

    // What is on screen follows too, and its answers name the new id.
    void shownNotificationsFollowTheirTasks()
    {
        FakeNotificationService service;
        CentreRig rig;
        RecordingDelegate delegate;
        rig.centre->setDelegate(&delegate);
        QVERIFY(rig.shown(planned("kovra.task.1.reminder.0", 1, kNow)));
        const QString server = QStringLiteral("http://127.0.0.1:8080|ada");
        QVERIFY(runToEnd(rig.centre->moveTasks({{1, 100}}, server)).finished);
        // A delivered notification has no fire time any more, so the date is empty.
        QCOMPARE(rig.delivered(), (QList<PendingNotification>{{"kovra.task.100.reminder.0", std::nullopt,
                                                               "Water the plants", "Due in 2 hours", server}}));
        // The service knows the notification only by its number, which the move does not change.
        // The centre has to lead that number to the new task and workspace, and the removal by the
        // new identifier below must close the same number.
        service.invokeAction(service.notified.first().id, NotificationIdentifiers::completeAction);
        QTRY_COMPARE(delegate.responses.size(), 1);
        QCOMPARE(delegate.responses.first().userInfo.value("kovra.taskID").toLongLong(), 100);
        QCOMPARE(delegate.responses.first().userInfo.value("kovra.workspace").toString(), server);
        QVERIFY(runToEnd(rig.centre->removeDelivered({"kovra.task.100.reminder.0"})).finished);
        QTRY_COMPARE(service.closed, QList<uint>{service.notified.first().id});
    }

    // Waiting for writes still comes to an end when there is no file to write, and the requests
    // can be read back as usual.
    void withoutAFolderTheRequestsLiveInMemory()
    {
        CentreRig rig(false);
        QVERIFY(runToEnd(rig.centre->add(planned("kovra.task.1.due", 1, kNow.addSecs(60)))).finished);
        QVERIFY(rig.settled());
        QCOMPARE(rig.centre->fileWrites(), 0);
        QCOMPARE(rig.pendingIdentifiers(), QStringList{"kovra.task.1.due"});
    }
};

// Runs with a QCoreApplication: D-Bus, the spies and the waits need an event loop but no display.
QTEST_GUILESS_MAIN(DesktopNotificationCenterTest)
#include "tst_desktopnotificationcenter.moc"
