/*
 * Holds planned task notifications until their time comes and then shows them through the
 * desktop's notification service on D-Bus. A request moves from m_pending to m_deliveryQueue and,
 * once the service has answered, to m_delivered; only the pending ones and the categories are
 * saved. Changes to either of those go through changed(), which arms the alarm and queues a write.
 * What is on screen is indexed twice, by the service's id and by the request's identifier, and
 * both have to be kept in step. Coroutines hold a QPointer to this object, since it may be gone
 * after a wait.
 */
#include "Platform/DesktopNotificationCenter.h"

#include "Core/FileSystemError.h"
#include "Core/JSONCoding.h"
#include "Core/KovraError.h"
#include "Core/PrivateFiles.h"
#include "Notifications/TaskNotificationPlanner.h"
#include "Platform/LauncherEntryBadge.h"
#include "Platform/RealTimeAlarm.h"

#include <QCoreApplication>
#include <QCoroDBusPendingCall>
#include <QCoroSignal>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QSet>
#include <QTimer>

#include <algorithm>

namespace {

using Request = DesktopNotificationCenter::Request;

const QString notificationsInterface = QStringLiteral("org.freedesktop.Notifications");

// What "notifications.json" holds.
struct StoreFile
{
    QList<NotificationCategory> categories;
    QList<Request> pending;

    // A missing or null list reads as empty. An element without its identifier or fire date,
    // however, fails the whole decode, and load() then sets the file aside.
    static StoreFile fromJSON(const JsonValue& value)
    {
        StoreFile file;
        const JsonObject root = value.toObject();
        if (const std::optional<JsonValue> categories = root.nonNull("categories")) {
            categories->toArray().forEach([&](qsizetype, const JsonValue& element) {
                const JsonObject object = element.toObject();
                NotificationCategory category{object.requiredString("identifier"), {}};
                if (const std::optional<JsonValue> actions = object.nonNull("actions")) {
                    actions->toArray().forEach([&](qsizetype, const JsonValue& action) {
                        const JsonObject a = action.toObject();
                        category.actions.append({a.requiredString("identifier"), a.string("title")});
                    });
                }
                file.categories.append(category);
            });
        }
        if (const std::optional<JsonValue> pending = root.nonNull("pending")) {
            pending->toArray().forEach([&](qsizetype, const JsonValue& element) {
                const JsonObject object = element.toObject();
                Request request;
                request.identifier = object.requiredString("identifier");
                request.title = object.string("title");
                request.body = object.string("body");
                request.categoryIdentifier = object.string("category_identifier");
                request.threadIdentifier = object.string("thread_identifier");
                if (const std::optional<JsonValue> info = object.nonNull("user_info")) {
                    const JsonObject userInfo = info->toObject();
                    // A value of another type is passed over rather than failing the file: "12" as
                    // text leaves the request without a task id, and moveRequest then never
                    // touches it.
                    if (const std::optional<JsonValue> id = userInfo.nonNull("kovra.taskID");
                        id && id->type() == JsonValue::Type::Integer)
                        request.taskID = id->toInt64();
                    if (const std::optional<JsonValue> stamp = userInfo.nonNull("kovra.workspace");
                        stamp && stamp->type() == JsonValue::Type::String)
                        request.workspace = stamp->toString();
                }
                request.fireDate = object.requiredInstant("fire_date");
                file.pending.append(request);
            });
        }
        return file;
    }

    // The keys have to match those in fromJSON, including the nesting of the task id and workspace
    // under "user_info".
    QByteArray encoded() const
    {
        JsonWriter writer;
        writer.beginObject();
        writer.key("categories");
        writer.beginArray();
        for (const NotificationCategory& category : categories) {
            writer.beginObject();
            writer.field("identifier", category.identifier);
            writer.key("actions");
            writer.beginArray();
            for (const NotificationActionItem& action : category.actions) {
                writer.beginObject();
                writer.field("identifier", action.identifier);
                writer.field("title", action.title);
                writer.endObject();
            }
            writer.endArray();
            writer.endObject();
        }
        writer.endArray();
        writer.key("pending");
        writer.beginArray();
        for (const Request& request : pending) {
            writer.beginObject();
            writer.field("identifier", request.identifier);
            writer.field("title", request.title);
            writer.field("body", request.body);
            writer.field("category_identifier", request.categoryIdentifier);
            writer.field("thread_identifier", request.threadIdentifier);
            writer.key("user_info");
            writer.beginObject();
            writer.optionalField("kovra.taskID", request.taskID);
            writer.optionalField("kovra.workspace", request.workspace);
            writer.endObject();
            writer.field("fire_date", request.fireDate);
            writer.endObject();
        }
        writer.endArray();
        writer.endObject();
        return writer.take();
    }
};

Instant wholeSeconds(Instant instant)
{
    const qint64 ms = instant.msecs();
    // Rounds down on both sides of 1970. For 1500 the remainder is 500 and the result 1000. For
    // -1500, % gives -500, the added 1000 makes it 500, and the result is -2000; the plain
    // remainder would have rounded up to -1000.
    return Instant::fromMSecs(ms - (((ms % 1000) + 1000) % 1000));
}

PendingNotification viewOf(const Request& request, std::optional<Instant> fireDate)
{
    return PendingNotification{request.identifier, fireDate, request.title, request.body, request.workspace};
}

QString escapedForMarkup(QString text)
{
    // The ampersand has to go first. Done last, it would also hit the ones the other two lines put
    // in, and "<" would end up as "&amp;lt;".
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}

// Gives a request of a task in `taskIDs` (old to new) the task's new id and `workspace`; false when it is not one.
bool moveRequest(Request& request, const QHash<qint64, qint64>& taskIDs, const QString& workspace)
{
    if (!request.taskID || !taskIDs.contains(*request.taskID))
        return false;
    const qint64 taskID = taskIDs.value(*request.taskID);
    // Worked out before anything is assigned, so a request whose identifier cannot be carried over
    // is left entirely as it was.
    const std::optional<QString> identifier = TaskNotificationPlanner::identifierForTask(request.identifier, taskID);
    if (!identifier)
        return false;
    request.identifier = *identifier;
    request.taskID = taskID;
    request.threadIdentifier = NotificationIdentifiers::taskPrefix + QString::number(taskID);
    request.workspace = workspace;
    return true;
}

// Moves the requests of `list`; a request that stays yields its identifier to a moved one. True when one moved.
bool moveRequests(QList<Request>& list, const QHash<qint64, qint64>& taskIDs, const QString& workspace)
{
    // Takes two passes, because a request that must yield may stand before the moved one that
    // takes its identifier. The first pass moves in place and notes the new identifiers, the
    // second drops the unmoved requests that hold one of them.
    QList<bool> moved;
    moved.reserve(list.size());
    QSet<QString> taken;
    for (Request& request : list) {
        moved.append(moveRequest(request, taskIDs, workspace));
        if (moved.last())
            taken.insert(request.identifier);
    }
    // Each moved request adds its identifier, so an empty set means that nothing moved and the
    // list is unchanged.
    if (taken.isEmpty())
        return false;
    QList<Request> kept;
    kept.reserve(list.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (moved.at(i) || !taken.contains(list.at(i).identifier))
            kept.append(std::move(list[i]));
    }
    list = std::move(kept);
    return true;
}

} // namespace

DesktopNotificationCenter::DesktopNotificationCenter(Options options, QObject* parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_files(std::make_unique<SerialExecutor>())
{
    // The caller may bring its own clock and alarm; these stand in when it does not, so later code
    // uses both without a test.
    if (!m_options.now)
        m_options.now = systemClock();
    if (!m_options.alarm)
        m_options.alarm = std::make_shared<RealTimeAlarm>();
    connect(m_options.alarm.get(), &WallClockAlarm::rang, this, &DesktopNotificationCenter::deliverDue);

    // Without a bus there is no watcher and no owner. Requests are still kept and saved, but
    // deliver() refuses each one that falls due.
    if (m_options.bus.isConnected()) {
        m_watcher = new QDBusServiceWatcher(serviceName, m_options.bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &DesktopNotificationCenter::serviceOwnerChanged);
        // Any sender: the owner's unique name changes with the service, and each signal is checked against it.
        m_options.bus.connect(QString(), objectPath, notificationsInterface, QStringLiteral("ActionInvoked"), this,
                              SLOT(actionInvoked(uint, QString, QDBusMessage)));
        m_options.bus.connect(QString(), objectPath, notificationsInterface, QStringLiteral("NotificationClosed"), this,
                              SLOT(notificationClosed(uint, uint, QDBusMessage)));
        // Runs up to its first wait and returns here, so the owner is usually still unknown when
        // the constructor ends.
        readOwner();
    }
    // Loading arms no alarm. The deliverDue call queued below does that for the loaded requests,
    // by rearm() when nothing is due and by changed() otherwise.
    load();
    // What fell due while Kovra was not running goes out once the event loop runs, in fire order.
    QTimer::singleShot(0, this, &DesktopNotificationCenter::deliverDue);
}

DesktopNotificationCenter::~DesktopNotificationCenter()
{
    // The executor waits for a write under way.
    m_files.reset();
}

QString DesktopNotificationCenter::filePath() const
{
    return m_options.folder ? QDir(*m_options.folder).filePath(fileName) : QString();
}

// Store

void DesktopNotificationCenter::load()
{
    if (!m_options.folder)
        return;
    const QString path = filePath();
    // Having no file yet is an ordinary start, so it returns before the part that sets an
    // unreadable one aside.
    if (PrivateFiles::presence(path) == PrivateFiles::Presence::missing)
        return;
    try {
        // Decoded in full into a local first, so a failure halfway leaves both member lists as
        // they were.
        StoreFile file = JSONCoding::decode<StoreFile>(PrivateFiles::read(path));
        m_pending = std::move(file.pending);
        m_categories = std::move(file.categories);
        return;
    } catch (const KovraError&) {
        // Set aside below, whatever the reason.
    }
    // The reminders are planned again by the next reconcile; only snoozes are lost.
    PrivateFiles::setAside(path, QStringLiteral("notifications.unreadable"), QStringLiteral(".json"));
}

void DesktopNotificationCenter::changed()
{
    // Comes before the folder test, as the alarm is needed even when nothing is saved.
    rearm();
    if (!m_options.folder)
        return;
    // The write under way has its bytes already and does not hold this change. The flag makes
    // writeFile() queue another flush when it finishes.
    if (m_writing)
        m_changedWhileWriting = true;
    if (m_flushQueued || m_writing)
        return;
    // One write for a burst: the reconcile's adds all land before the queued flush runs.
    m_flushQueued = true;
    QMetaObject::invokeMethod(this, &DesktopNotificationCenter::flushToFile, Qt::QueuedConnection);
}

void DesktopNotificationCenter::flushToFile()
{
    // writeFile() sets m_writing before it first waits, so control never returns to the event loop
    // with both flags down while a write is still to come.
    m_flushQueued = false;
    writeFile();
}

QCoro::Task<void> DesktopNotificationCenter::writeFile()
{
    const QPointer<DesktopNotificationCenter> self(this);
    m_writing = true;
    m_changedWhileWriting = false;
    const QString path = filePath();
    const QString folder = *m_options.folder;
    // Encoded here, before the executor takes over. The task works on its own copies of the path
    // and bytes, so the lists may change while it runs.
    const QByteArray bytes = StoreFile{m_categories, m_pending}.encoded();
    ++m_fileWrites;
    auto write = [path, folder, bytes] {
        PrivateFiles::createFolder(folder);
        PrivateFiles::writeAtomically(path, bytes);
    };
    try {
        co_await m_files->run(write);
    } catch (const KovraError&) {
        // Kept in memory; the next change writes the whole state again.
    }
    if (!self)
        co_return;
    m_writing = false;
    // A further flush is queued in place of the signal, so writeFinished comes only when the file
    // has caught up. The flag is set here because changed() queues nothing during a write.
    if (m_changedWhileWriting) {
        m_changedWhileWriting = false;
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, &DesktopNotificationCenter::flushToFile, Qt::QueuedConnection);
        co_return;
    }
    emit writeFinished();
}

QCoro::Task<void> DesktopNotificationCenter::waitForWrites()
{
    const QPointer<DesktopNotificationCenter> self(this);
    // Tested again after each signal, since a new change may have queued another flush by the time
    // this resumes.
    while (self && (m_writing || m_flushQueued))
        co_await qCoro(this, &DesktopNotificationCenter::writeFinished);
}

// Timing and delivery

void DesktopNotificationCenter::rearm()
{
    // One alarm serves all requests: it is set for the earliest, and deliverDue() sees to the
    // next. With nothing pending, an empty value is passed on.
    std::optional<Instant> earliest;
    for (const Request& request : std::as_const(m_pending)) {
        if (!earliest || request.fireDate < *earliest)
            earliest = request.fireDate;
    }
    m_options.alarm->arm(earliest);
}

void DesktopNotificationCenter::deliverDue()
{
    const Instant now = m_options.now();
    QList<Request> due;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        // A request due at this very moment counts. At 12:00:05, those for 12:00:03 and 12:00:05
        // go and the one for 12:00:09 stays.
        if (it->fireDate <= now) {
            due.append(*it);
            it = m_pending.erase(it);
        } else {
            ++it;
        }
    }
    if (due.isEmpty()) {
        // The clock was set, or the alarm rang early: arm again for what is left.
        rearm();
        return;
    }
    // The pending list is in order of adding, not of time. The stable sort keeps that order among
    // requests with equal times.
    std::stable_sort(due.begin(), due.end(),
                     [](const Request& a, const Request& b) { return a.fireDate < b.fireDate; });
    m_deliveryQueue.append(due);
    // Saves the pending list without the requests just taken, so that a restart after that write
    // does not show them again.
    changed();
    // A loop that is already running tests the queue after each delivery and will reach the new
    // requests. A second one would send in parallel and lose the order.
    if (!m_delivering)
        deliverQueue();
}

QCoro::Task<void> DesktopNotificationCenter::deliverQueue()
{
    const QPointer<DesktopNotificationCenter> self(this);
    m_delivering = true;
    while (self && !m_deliveryQueue.isEmpty()) {
        // Taken off before the wait, because moveTasks() and deliverDue() may change the queue
        // while the service is answering.
        Request request = m_deliveryQueue.takeFirst();
        co_await deliver(std::move(request));
    }
    if (self)
        m_delivering = false;
}

QCoro::Task<QStringList> DesktopNotificationCenter::capabilities()
{
    const QPointer<DesktopNotificationCenter> self(this);
    if (m_capabilities) {
        // A copy: QCoro moves from an lvalue handed to co_return.
        QStringList known = *m_capabilities;
        co_return known;
    }
    ++m_busCalls;
    const QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, notificationsInterface,
                                                             QStringLiteral("GetCapabilities"));
    QDBusPendingCall pending = m_options.bus.asyncCall(call);
    const QDBusMessage reply = co_await pending;
    // Only a proper answer is remembered. After an error the caller gets an empty list, which
    // means no actions and plain text, and the next delivery asks again.
    QStringList result;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        result = reply.arguments().first().toStringList();
    else
        co_return result;
    if (self)
        m_capabilities = result;
    co_return result;
}

QCoro::Task<void> DesktopNotificationCenter::deliver(Request request)
{
    const QPointer<DesktopNotificationCenter> self(this);
    // Each path that gives up on a live object emits deliveryRefused, and a success emits
    // delivered, so a listener hears the outcome of each request.
    if (!m_options.bus.isConnected()) {
        emit deliveryRefused(request.identifier);
        co_return;
    }
    const QStringList caps = co_await capabilities();
    if (!self)
        co_return;

    // The service expects a flat list of identifier and label in turn. The default action comes
    // first, so a category with two actions gives six strings. It stays empty for a service that
    // does not offer actions.
    QStringList actions;
    if (caps.contains(QStringLiteral("actions"))) {
        actions << NotificationIdentifiers::defaultAction
                << QCoreApplication::translate("DesktopNotificationCenter", "Show Task");
        for (const NotificationCategory& category : std::as_const(m_categories)) {
            if (category.identifier != request.categoryIdentifier)
                continue;
            for (const NotificationActionItem& action : category.actions)
                actions << action.identifier << action.title;
        }
    }
    // Escaped only for a service that parses markup; another one would show "&lt;" to the user as
    // it stands.
    const QString body = caps.contains(QStringLiteral("body-markup")) ? escapedForMarkup(request.body) : request.body;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), LauncherEntryBadge::desktopFileID);
    // The desktop's default sound for a message; a service that plays none ignores it.
    hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    // The id under which this identifier is on screen now, so that the new notification takes its
    // place. Zero tells the service to open a new one.
    const uint replaces = m_deliveredIDs.value(request.identifier, 0);

    QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, notificationsInterface, QStringLiteral("Notify"));
    // The order and types are fixed by the Notify method, and Qt derives the D-Bus signature from
    // the C++ types: the replaced id has to stay unsigned and the timeout a signed 32-bit number.
    // A timeout of -1 leaves the duration to the service.
    call << QStringLiteral("Kovra") << replaces << LauncherEntryBadge::desktopFileID << request.title << body << actions
         << hints << qint32(-1);
    ++m_busCalls;
    QDBusPendingCall pending = m_options.bus.asyncCall(call);
    const QDBusMessage reply = co_await pending;
    if (!self)
        co_return;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        emit deliveryRefused(request.identifier);
        co_return;
    }
    const uint id = reply.arguments().first().toUInt();
    // The service may keep the id or give a new one. If 7 was replaced and 7 comes back, the
    // insert below overwrites its record; if 12 comes back, the record of 7 has to go, or one
    // request would be listed twice.
    if (replaces != 0 && replaces != id)
        m_delivered.remove(replaces);
    m_delivered.insert(id, request);
    m_deliveredIDs.insert(request.identifier, id);
    emit delivered(request.identifier);
}

// The service

void DesktopNotificationCenter::serviceOwnerChanged(const QString& name, const QString&, const QString& newOwner)
{
    if (name != serviceName)
        return;
    // An empty name means that the service is known to be absent, while an unset m_owner means
    // that nobody has told us yet. readOwner() and authorizationStatus() rely on the difference.
    m_owner = newOwner;
    // Another service may offer other things.
    m_capabilities.reset();
}

QCoro::Task<void> DesktopNotificationCenter::readOwner()
{
    const QPointer<DesktopNotificationCenter> self(this);
    const QString busService = QStringLiteral("org.freedesktop.DBus");
    QDBusMessage call = QDBusMessage::createMethodCall(busService, QStringLiteral("/org/freedesktop/DBus"), busService,
                                                       QStringLiteral("GetNameOwner"));
    call << serviceName;
    ++m_busCalls;
    QDBusPendingCall pending = m_options.bus.asyncCall(call);
    const QDBusMessage reply = co_await pending;
    // What the watcher reported meanwhile is newer than this answer.
    if (!self || m_owner)
        co_return;
    // Only the error that says the name has no owner settles the question. After any other failure
    // m_owner stays unset, and authorizationStatus() asks again.
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        m_owner = reply.arguments().first().toString();
    else if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        m_owner = QString();
}

bool DesktopNotificationCenter::isFromOwner(const QDBusMessage& message) const
{
    // The sender of a signal is a unique name such as ":1.42", which is also what the bus reports
    // as the owner. While the owner is unknown or absent, no signal is accepted; the test for
    // empty keeps a message without a sender from matching.
    return m_owner && !m_owner->isEmpty() && message.service() == *m_owner;
}

void DesktopNotificationCenter::actionInvoked(uint id, const QString& action, const QDBusMessage& message)
{
    if (!isFromOwner(message))
        return;
    // The service announces these signals for the notifications of all applications, so an id that
    // is not ours is normal and is ignored.
    const auto found = m_delivered.constFind(id);
    if (found == m_delivered.cend() || !m_delegate)
        return;
    // Everything is copied out of the record before the delegate is called, as the delegate may
    // remove the notification and leave the iterator invalid. The task and workspace keys are
    // missing when the request had none.
    NotificationResponse response;
    response.actionIdentifier = action;
    response.requestIdentifier = found->identifier;
    response.title = found->title;
    if (found->taskID)
        response.userInfo.insert(NotificationIdentifiers::taskIDKey, QVariant::fromValue<qint64>(*found->taskID));
    if (found->workspace)
        response.userInfo.insert(NotificationIdentifiers::workspaceKey, *found->workspace);
    m_delegate->didReceive(std::move(response));
}

void DesktopNotificationCenter::notificationClosed(uint id, uint, const QDBusMessage& message)
{
    if (!isFromOwner(message))
        return;
    const auto found = m_delivered.constFind(id);
    if (found == m_delivered.cend())
        return;
    // After moveTasks() two notifications on screen can share an identifier, and the index then
    // points to one of them. Closing the other must leave that entry in place.
    if (m_deliveredIDs.value(found->identifier) == id)
        m_deliveredIDs.remove(found->identifier);
    // Comes last, because the lines above still read the identifier through this iterator.
    m_delivered.erase(found);
}

// NotificationCenterClient

QCoro::Task<NotificationAuthorizationStatus> DesktopNotificationCenter::authorizationStatus()
{
    const QPointer<DesktopNotificationCenter> self(this);
    if (!m_options.bus.isConnected())
        co_return NotificationAuthorizationStatus::denied;
    // Once the owner is known (the watcher follows it), no call is needed.
    if (!m_owner) {
        co_await readOwner();
        if (!self)
            co_return NotificationAuthorizationStatus::denied;
    }
    // Having no owner does not yet mean having no service: the bus can start one on the first call
    // if its name is activatable. That is asked below, and a failed answer counts as denied.
    if (m_owner && !m_owner->isEmpty())
        co_return NotificationAuthorizationStatus::authorized;
    const QString busService = QStringLiteral("org.freedesktop.DBus");
    const QString busPath = QStringLiteral("/org/freedesktop/DBus");
    const QDBusMessage call =
        QDBusMessage::createMethodCall(busService, busPath, busService, QStringLiteral("ListActivatableNames"));
    ++m_busCalls;
    QDBusPendingCall pending = m_options.bus.asyncCall(call);
    const QDBusMessage reply = co_await pending;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
        reply.arguments().first().toStringList().contains(serviceName))
        co_return NotificationAuthorizationStatus::authorized;
    co_return NotificationAuthorizationStatus::denied;
}

QCoro::Task<void> DesktopNotificationCenter::requestAuthorization()
{
    // Nobody can be asked on this desktop: the status is read again by the caller.
    co_return;
}

QCoro::Task<QList<PendingNotification>> DesktopNotificationCenter::pendingNotifications()
{
    QList<PendingNotification> out;
    out.reserve(m_pending.size());
    for (const Request& request : std::as_const(m_pending))
        out.append(viewOf(request, request.fireDate));
    co_return out;
}

QCoro::Task<QList<PendingNotification>> DesktopNotificationCenter::deliveredNotifications()
{
    QList<PendingNotification> out;
    // Listed without a fire date, since that time has passed for whatever is already on screen.
    for (const Request& request : std::as_const(m_delivered))
        out.append(viewOf(request, std::nullopt));
    co_return out;
}

QCoro::Task<void> DesktopNotificationCenter::add(PlannedTaskNotification notification)
{
    // The values are matched to the members by position, so they have to follow the order in which
    // Request declares them. The fire date loses its fraction: 12:00:05.700 is kept as 12:00:05.
    Request request{notification.identifier,
                    notification.title,
                    notification.body,
                    notification.categoryIdentifier,
                    notification.threadIdentifier(),
                    notification.taskID,
                    notification.workspaceIdentity,
                    wholeSeconds(notification.fireDate)};
    // Keeps identifiers unique among the pending requests. Adding one again replaces it where it
    // stands, so a changed reminder does not fire twice.
    const auto existing = std::find_if(m_pending.begin(), m_pending.end(),
                                       [&](const Request& r) { return r.identifier == request.identifier; });
    if (existing != m_pending.end())
        *existing = std::move(request);
    else
        m_pending.append(std::move(request));
    changed();
    co_return;
}

QCoro::Task<void> DesktopNotificationCenter::removePending(QStringList identifiers)
{
    const qsizetype removed =
        m_pending.removeIf([&](const Request& request) { return identifiers.contains(request.identifier); });
    // When no identifier matched, the alarm and the file are still right, and both are left alone.
    if (removed > 0)
        changed();
    co_return;
}

QCoro::Task<void> DesktopNotificationCenter::removeDelivered(QStringList identifiers)
{
    for (const QString& identifier : std::as_const(identifiers)) {
        const auto found = m_deliveredIDs.constFind(identifier);
        if (found == m_deliveredIDs.cend())
            continue;
        // Copied out first, because erasing the entry makes the iterator invalid.
        const uint id = *found;
        m_deliveredIDs.erase(found);
        // Both records go before the service is called, so the NotificationClosed signal it sends
        // back finds nothing and is ignored. Without a bus this is all that happens.
        m_delivered.remove(id);
        if (!m_options.bus.isConnected())
            continue;
        QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, notificationsInterface,
                                                           QStringLiteral("CloseNotification"));
        call << id;
        ++m_busCalls;
        // Not awaited: the service answers when it likes, and nothing depends on it.
        m_options.bus.asyncCall(call);
    }
    co_return;
}

void DesktopNotificationCenter::setCategories(QList<NotificationCategory> categories)
{
    // Setting the same categories again costs no write. They are looked up at delivery, so a real
    // change also applies to requests that are already pending.
    if (categories == m_categories)
        return;
    m_categories = std::move(categories);
    changed();
}

void DesktopNotificationCenter::setDelegate(NotificationCenterDelegate* delegate)
{
    // With null here, actionInvoked() drops the user's choice.
    m_delegate = delegate;
}

QCoro::Task<void> DesktopNotificationCenter::moveTasks(QHash<qint64, qint64> taskIDs, QString workspace)
{
    // Pending requests, those waiting for delivery and those on screen are moved in turn. Only the
    // first result is kept, because only that list is saved.
    const bool pendingMoved = moveRequests(m_pending, taskIDs, workspace);
    moveRequests(m_deliveryQueue, taskIDs, workspace);
    for (auto it = m_delivered.begin(); it != m_delivered.end(); ++it) {
        const QString before = it->identifier;
        if (!moveRequest(*it, taskIDs, workspace))
            continue;
        // An earlier round may have given this old identifier to another notification. With 1 to 2
        // and 2 to 3, the first round points the identifier of 2 at the notification moved from 1,
        // and the round for the old 2 must not remove it. The service's ids are the keys here and
        // do not change.
        if (m_deliveredIDs.value(before) == it.key())
            m_deliveredIDs.remove(before);
        m_deliveredIDs.insert(it->identifier, it.key());
    }
    if (pendingMoved)
        changed();
    co_return;
}
