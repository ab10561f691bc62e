/*
 * Turns task lists into rows and reconciles the notification centre with them. A list or a single
 * edit updates the rows at once and starts the debounce; its timeout, or a direct call, freezes
 * the open tasks into a PlanInput and queues a reconcile. Reconciles, snoozes and moves of task
 * ids pass through serialized(), and runChain() carries them out one by one. The rows point by
 * place into a table of sources that queued reconciles share, so the table is copied before it is
 * changed under them.
 */
#include "Notifications/NotificationScheduler.h"

#include "Notifications/TaskNotificationPlanner.h"

#include <QCoreApplication>
#include <QSet>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cstdlib>

namespace {

// A task with nothing to do: the lambdas on the chain are plain functions and must return
// something awaitable even when the scheduler is gone.
QCoro::Task<void> nothing()
{
    co_return;
}

} // namespace

NotificationScheduler::NotificationScheduler(std::shared_ptr<NotificationCenterClient> client,
                                             NotificationSettings& settings, Options options, QObject* parent)
    : QObject(parent)
    , m_client(std::move(client))
    , m_settings(&settings)
    , m_options(std::move(options))
    , m_sources(std::make_shared<Sources>())
{
    if (!m_options.now)
        m_options.now = systemClock();
    if (!m_options.calendar)
        m_options.calendar = [] { return Calendar::system(); };
    // Starting a running timer restarts it, so a burst of edits ends in one reconcile, 300 ms
    // after the last edit by default.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(m_options.debounce);
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
    // anyone awaiting it.
    connect(&m_debounce, &QTimer::timeout, this, [this] { reconcileTaken(); });
}

NotificationScheduler::~NotificationScheduler()
{
    // Callers waiting on the chain resume and find the scheduler gone.
    for (Link& link : m_chain)
        link.done->finish();
}

// Compares sources by value, since rows() makes a new copy for each row and the pointers would not
// match. The first test also ensures that both sides have a source or neither has, so the
// dereference below is valid.
bool NotificationScheduler::Row::operator==(const Row& other) const
{
    if (id != other.id || done != other.done || bool(source) != bool(other.source))
        return false;
    return !source || *source == *other.source;
}

std::vector<NotificationScheduler::Row> NotificationScheduler::rows() const
{
    std::vector<Row> rows;
    rows.reserve(m_rows.size());
    for (const Entry& entry : m_rows) {
        rows.push_back(Row{entry.id, entry.done,
                           entry.source == Entry::noSource
                               ? nullptr
                               : std::make_shared<const TaskNotificationPlanner::Source>((*m_sources)[entry.source])});
    }
    return rows;
}

NotificationScheduler::Sources& NotificationScheduler::writableSources()
{
    // A count above one means that a PlanInput still holds the table. The copy keeps every source
    // at its place, so the places stored in the rows stay valid.
    if (m_sources.use_count() > 1)
        m_sources = std::make_shared<Sources>(*m_sources);
    return *m_sources;
}

// Gives the entry a source, replaces it or takes it away. With three places in the table and place
// 1 freed, the next new source goes to place 1; with none free it is appended as place 3. An entry
// that already has a place keeps it.
void NotificationScheduler::setSource(Entry& entry, std::optional<TaskNotificationPlanner::Source> source)
{
    // Leaving here spares a copy of a shared table when a task without anything to plan stays that
    // way.
    if (!source && entry.source == Entry::noSource)
        return;
    Sources& sources = writableSources();
    if (!source) {
        // The place is emptied and not erased: erasing would shift the later sources away from the
        // places that other entries hold.
        sources[entry.source] = {};
        m_freeSources.push_back(entry.source);
        entry.source = Entry::noSource;
        return;
    }
    if (entry.source == Entry::noSource) {
        if (m_freeSources.empty()) {
            entry.source = quint32(sources.size());
            sources.emplace_back();
        } else {
            entry.source = m_freeSources.back();
            m_freeSources.pop_back();
        }
    }
    sources[entry.source] = std::move(*source);
}

NotificationScheduler::Entry NotificationScheduler::entryOf(const VikunjaTask& task)
{
    // Starts without a place, so that setSource() allots one when the task has something to plan.
    // The entry must end up in the rows, or its place would be neither used nor freed.
    Entry entry{task.id, Entry::noSource, task.done};
    setSource(entry, TaskNotificationPlanner::Source::of(task));
    return entry;
}

void NotificationScheduler::take(const QList<VikunjaTask>& tasks)
{
    // Read through a const list: the session's records are never detached from here.
    m_rows.clear();
    // Free places refer to the old table and must go with it; kept, they would index into the new
    // one.
    m_freeSources.clear();
    // A fresh table: a reconcile under way keeps planning from the one it took.
    m_sources = std::make_shared<Sources>();
    // Counting the tasks that will get a source first means that filling the table does not
    // reallocate it.
    m_sources->reserve(size_t(std::count_if(tasks.cbegin(), tasks.cend(), &TaskNotificationPlanner::Source::canPlan)));
    m_rows.reserve(size_t(tasks.size()));
    for (const VikunjaTask& task : tasks)
        m_rows.push_back(entryOf(task));
}

// Applies one edit to the rows; `tasks` is the list after that edit. False means that rows and
// list do not fit together, and the caller must then take the whole list, since a move may already
// have shifted rows by the time it fails.
bool NotificationScheduler::follow(const QList<VikunjaTask>& tasks, const TaskListEdit& edit)
{
    const qsizetype size = qsizetype(m_rows.size());
    const qsizetype index = edit.index;
    const auto at = [this](qsizetype i) { return m_rows.begin() + i; };
    switch (edit.kind) {
    case TaskListEdit::Kind::change: {
        if (size != tasks.size() || index < 0 || index >= size)
            return false;
        // The id is copied and not compared, so a change may also give the row another id.
        const VikunjaTask& task = tasks.at(index);
        Entry& entry = m_rows[size_t(index)];
        entry.id = task.id;
        entry.done = task.done;
        setSource(entry, TaskNotificationPlanner::Source::of(task));
        return true;
    }
    case TaskListEdit::Kind::move: {
        const qsizetype to = edit.to;
        // Onto itself: the list was written again with equal records, whose texts the rows must not keep alive.
        if (size != tasks.size() || index < 0 || index >= size || to < 0 || to >= size || to == index ||
            m_rows[size_t(index)].id != edit.taskID)
            return false;
        // A rotation shifts the rows in between by one and keeps their order. From A B C D, moving
        // 0 to 2 gives B C A D, and moving 3 to 1 gives A D B C. Places in the source table are
        // untouched.
        if (index < to)
            std::rotate(at(index), at(index + 1), at(to + 1));
        else
            std::rotate(at(to), at(index), at(index + 1));
        // The moved row must now match the list at its target; otherwise the list differs by more
        // than this move.
        return m_rows[size_t(to)].id == tasks.at(to).id;
    }
    case TaskListEdit::Kind::removal:
        if (size != tasks.size() + 1 || index < 0 || index >= size || m_rows[size_t(index)].id != edit.taskID)
            return false;
        // Must come before the erase: the row is what knows the place to free.
        setSource(m_rows[size_t(index)], std::nullopt);
        m_rows.erase(at(index));
        return true;
    case TaskListEdit::Kind::insertion:
        // An index equal to the size is allowed here and appends.
        if (size + 1 != tasks.size() || index < 0 || index > size)
            return false;
        m_rows.insert(at(index), entryOf(tasks.at(index)));
        return true;
    }
    return false;
}

void NotificationScheduler::tasksDidChange(const QList<VikunjaTask>& tasks)
{
    // The rows change at once and only the reconcile waits, so a snooze carried out during the
    // debounce already sees the new list.
    take(tasks);
    m_debounce.start();
}

void NotificationScheduler::taskListEdited(const QList<VikunjaTask>& tasks, const TaskListEdit& edit)
{
    if (!follow(tasks, edit))
        take(tasks);
    m_debounce.start();
}

// Freezes the open tasks for one reconcile. Ids and places are copied, while the table is shared,
// which makes writableSources() copy it before any later edit. Done tasks are left out altogether,
// so their pending requests count as stale.
std::shared_ptr<const NotificationScheduler::PlanInput> NotificationScheduler::planInput() const
{
    auto input = std::make_shared<PlanInput>();
    input->openTaskIDs.reserve(m_rows.size());
    input->table = m_sources;
    // Places in use, those of done tasks included: an upper bound for what is pushed below.
    input->sources.reserve(m_sources->size() - m_freeSources.size());
    for (const Entry& entry : m_rows) {
        if (entry.done)
            continue;
        input->openTaskIDs.push_back(entry.id);
        if (entry.source != Entry::noSource)
            input->sources.push_back(entry.source);
    }
    // isOpen() searches by halves and needs ascending ids. The sources keep the list's order.
    std::sort(input->openTaskIDs.begin(), input->openTaskIDs.end());
    return input;
}

bool NotificationScheduler::PlanInput::isOpen(qint64 taskID) const
{
    return std::binary_search(openTaskIDs.cbegin(), openTaskIDs.cend(), taskID);
}

void NotificationScheduler::setWorkspaceIdentityProvider(WorkspaceIdentityProvider provider)
{
    m_workspaceIdentityProvider = std::move(provider);
}

QString NotificationScheduler::workspaceStamp() const
{
    return m_workspaceIdentityProvider ? m_workspaceIdentityProvider() : QStringLiteral("unknown");
}

void NotificationScheduler::storeStatus(NotificationAuthorizationStatus status)
{
    if (m_settings && m_settings->authorizationStatus() != status)
        m_settings->setAuthorizationStatus(status);
}

QCoro::Task<void> NotificationScheduler::refreshAuthorizationStatus()
{
    // The coroutine may outlive the scheduler. `client` keeps the centre alive through the wait,
    // and `self` tells afterwards whether members may still be touched; the other coroutines here
    // follow the same pattern.
    const QPointer<NotificationScheduler> self(this);
    const std::shared_ptr<NotificationCenterClient> client = m_client;
    const NotificationAuthorizationStatus status = co_await client->authorizationStatus();
    if (self)
        storeStatus(status);
}

QCoro::Task<void> NotificationScheduler::requestAuthorizationIfNeeded()
{
    const QPointer<NotificationScheduler> self(this);
    const std::shared_ptr<NotificationCenterClient> client = m_client;
    co_await refreshAuthorizationStatus();
    // `self` is tested first, because m_settings is itself a member. Anything but notDetermined
    // means that the user has already been asked.
    if (!self || !m_settings || !m_settings->isEnabled() ||
        m_settings->authorizationStatus() != NotificationAuthorizationStatus::notDetermined)
        co_return;
    // The answer is not taken from this call; the second refresh below reads what came of it. The
    // category is registered whether or not permission was given.
    co_await client->requestAuthorization();
    if (!self)
        co_return;
    client->setCategories({NotificationAction::reminderCategory()});
    co_await refreshAuthorizationStatus();
}

// Not coroutines: the list is let go before anything waits, so that it holds none of the session's records.
QCoro::Task<void> NotificationScheduler::prepareForQueuedAnswers(QList<VikunjaTask> tasks)
{
    take(tasks);
    return refreshAuthorizationStatus();
}

QCoro::Task<void> NotificationScheduler::reconcileNow(QList<VikunjaTask> tasks)
{
    // A debounce already running is not stopped: it still fires and queues a further reconcile.
    take(tasks);
    return reconcileTaken();
}

QCoro::Task<void> NotificationScheduler::reconcileTaken()
{
    // Everything up to the co_await runs within the call, so number and snapshot belong together.
    // If 5, 6 and 7 wait on the chain, 5 and 6 find the counter at 7 and return, and 7 does the
    // work. One that is already past the check runs to its end.
    const quint64 generation = ++m_reconcileGeneration;
    const QPointer<NotificationScheduler> self(this);
    const std::shared_ptr<const PlanInput> input = planInput();
    // Named, not a temporary inside co_await: g++ 12 destroys such a closure twice.
    std::function<QCoro::Task<void>()> operation = [self, generation, input]() -> QCoro::Task<void> {
        if (!self)
            return nothing();
        return self->reconcileIfCurrent(generation, input);
    };
    co_await serialized(std::move(operation));
}

QCoro::Task<void> NotificationScheduler::reconcileIfCurrent(quint64 generation, std::shared_ptr<const PlanInput> input)
{
    // Checked at the front of the chain: of several queued reconciles, the newest alone works.
    if (generation != m_reconcileGeneration)
        co_return;
    ++m_performedReconciles;
    co_await performReconcile(std::move(input));
}

// Appends the operation to the chain and returns once it has run, or once the scheduler is
// destroyed. On an idle chain it starts within this call. An operation must not await serialized()
// itself: its new link would wait behind the very one that is running.
QCoro::Task<void> NotificationScheduler::serialized(std::function<QCoro::Task<void>()> operation)
{
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> finished = done->future();
    m_chain.push_back(Link{std::move(operation), done});
    if (!m_chainRunning)
        runChain();
    // Only the local future is used from here on, so a caller can resume after the scheduler is
    // gone.
    co_await finished;
}

QCoro::Task<void> NotificationScheduler::runChain()
{
    const QPointer<NotificationScheduler> self(this);
    // Set before the first operation, so that whatever is queued meanwhile joins this loop and
    // starts no second one.
    m_chainRunning = true;
    while (self && !m_chain.empty()) {
        // Taken off the queue before it runs: the link then lives in this coroutine, the queue may
        // grow during the wait, and the destructor finishes only links that have not started,
        // leaving this one to the line after the wait.
        Link link = std::move(m_chain.front());
        m_chain.pop_front();
        co_await link.operation();
        link.done->finish();
    }
    if (self)
        m_chainRunning = false;
}

// Compares what the centre holds with what the plan asks for, then sends only the differences,
// removals first. Each wait may see the scheduler or the settings disappear, hence the repeated
// checks; stopping midway leaves the rest undone.
QCoro::Task<void> NotificationScheduler::performReconcile(std::shared_ptr<const PlanInput> input)
{
    const QPointer<NotificationScheduler> self(this);
    const std::shared_ptr<NotificationCenterClient> client = m_client;
    co_await refreshAuthorizationStatus();
    if (!self || !m_settings)
        co_return;

    const QList<PendingNotification> pending = co_await client->pendingNotifications();
    if (!self || !m_settings)
        co_return;
    // If the centre reports an identifier twice, the first request counts.
    QHash<QString, PendingNotification> byIdentifier;
    for (const PendingNotification& request : pending) {
        if (!byIdentifier.contains(request.identifier))
            byIdentifier.insert(request.identifier, request);
    }

    // Read once, so that the loop below and the branch after the sweep decide alike even if a
    // setting changes during the wait.
    const bool canDeliver = m_settings->canDeliver();
    QSet<QString> removal;
    QStringList managed;
    for (auto it = byIdentifier.cbegin(); it != byIdentifier.cend(); ++it) {
        if (it.key().startsWith(NotificationIdentifiers::taskPrefix)) {
            managed.append(it.key());
        } else if (const std::optional<qint64> id = TaskNotificationPlanner::snoozedTaskID(it.key())) {
            // The plan contains no snoozes, so they are judged here: one stays as long as its task
            // is open and delivery is possible. Identifiers with neither prefix are passed over.
            if (!canDeliver || !input->isOpen(*id))
                removal.insert(it.key());
        }
    }

    // Comes before the branch on canDeliver, so that delivered notifications of closed tasks are
    // withdrawn even while no reminders can be sent.
    co_await sweepDeliveredNotifications(input);
    if (!self || !m_settings)
        co_return;

    if (!canDeliver) {
        for (const QString& identifier : managed)
            removal.insert(identifier);
        if (!removal.isEmpty()) {
            QStringList identifiers(removal.cbegin(), removal.cend());
            co_await client->removePending(std::move(identifiers));
        }
        co_return;
    }

    const TaskNotificationPlanner::Preferences preferences{m_settings->isEnabled(), m_settings->notifyAtDueDate()};
    // The pointers lead into the table that `input` keeps alive and unchanged.
    std::vector<const TaskNotificationPlanner::Source*> sources;
    sources.reserve(input->sources.size());
    for (const quint32 place : input->sources)
        sources.push_back(&(*input->table)[place]);
    // Beyond 60 candidates only the earliest are planned. When a new, earlier one pushes the last
    // out of the plan, that one's pending request is removed below.
    QList<PlannedTaskNotification> planned = TaskNotificationPlanner::plan(
        sources, preferences, m_options.now(), planLimit, m_options.calendar(), m_options.locale);
    const QString stamp = workspaceStamp();
    QSet<QString> plannedIdentifiers;
    for (PlannedTaskNotification& notification : planned) {
        // The stamp is part of the comparison below, so another workspace makes requests with the
        // old stamp count as changed.
        notification.workspaceIdentity = stamp;
        plannedIdentifiers.insert(notification.identifier);
    }
    for (const QString& identifier : managed) {
        if (!plannedIdentifiers.contains(identifier))
            removal.insert(identifier);
    }
    QList<PlannedTaskNotification> additions;
    for (const PlannedTaskNotification& notification : planned) {
        const auto found = byIdentifier.constFind(notification.identifier);
        if (found == byIdentifier.cend()) {
            additions.append(notification);
            continue;
        }
        const PendingNotification& request = *found;
        // The centre holds whole seconds and the plan milliseconds: a request at 10:00:00 still
        // matches a plan for 10:00:00.400, while a difference of 1000 ms replaces it. A missing
        // date or stamp counts as changed.
        const bool unchanged =
            request.fireDate && std::llabs(request.fireDate->msecs() - notification.fireDate.msecs()) < 1000 &&
            request.title == notification.title && request.body == notification.body && request.workspaceIdentity &&
            *request.workspaceIdentity == notification.workspaceIdentity;
        if (!unchanged) {
            removal.insert(notification.identifier);
            additions.append(notification);
        }
    }
    // Removal has to finish before the additions, since a changed notification keeps its
    // identifier and a later removal would hit its replacement.
    if (!removal.isEmpty()) {
        QStringList identifiers(removal.cbegin(), removal.cend());
        co_await client->removePending(std::move(identifiers));
        if (!self)
            co_return;
    }
    // Additions follow the plan's order, so if the scheduler goes away midway the earliest
    // reminders are already in.
    for (const PlannedTaskNotification& notification : additions) {
        co_await client->add(notification);
        if (!self)
            co_return;
    }
}

QCoro::Task<void> NotificationScheduler::sweepDeliveredNotifications(std::shared_ptr<const PlanInput> input)
{
    const std::shared_ptr<NotificationCenterClient> client = m_client;
    const QList<PendingNotification> delivered = co_await client->deliveredNotifications();
    QStringList withdrawn;
    for (const PendingNotification& notification : delivered) {
        // "kovra.task.7.due" and "kovra.snooze.7" both yield 7. taskID() skips empty pieces and so
        // accepts more than the exact prefix, which is why the prefix is tested as well. Without
        // an id the notification is left alone.
        std::optional<qint64> id = TaskNotificationPlanner::taskID(notification.identifier);
        if (!notification.identifier.startsWith(NotificationIdentifiers::taskPrefix))
            id = TaskNotificationPlanner::snoozedTaskID(notification.identifier);
        if (id && !input->isOpen(*id))
            withdrawn.append(notification.identifier);
    }
    if (!withdrawn.isEmpty())
        co_await client->removeDelivered(withdrawn);
}

QCoro::Task<void> NotificationScheduler::snooze(qint64 taskID, QString title)
{
    const QPointer<NotificationScheduler> self(this);
    std::function<QCoro::Task<void>()> operation = [self, taskID, title]() -> QCoro::Task<void> {
        if (!self)
            return nothing();
        return self->performSnooze(taskID, title);
    };
    co_await serialized(std::move(operation));
}

QCoro::Task<void> NotificationScheduler::performSnooze(qint64 taskID, QString title)
{
    if (!m_settings || !m_settings->canDeliver())
        co_return;
    // Looks at the rows as they are when the snooze's turn comes, not when it was asked for: a
    // task done or removed meanwhile gets none.
    const bool open = std::any_of(m_rows.cbegin(), m_rows.cend(),
                                  [taskID](const Entry& row) { return row.id == taskID && !row.done; });
    if (!open)
        co_return;
    // The identifier depends on the task alone, so snoozing task 7 twice uses "kovra.snooze.7"
    // both times. It fires an hour from now.
    PlannedTaskNotification notification{NotificationIdentifiers::snoozePrefix + QString::number(taskID),
                                         taskID,
                                         std::move(title),
                                         QCoreApplication::translate("NotificationScheduler", "Snoozed reminder"),
                                         m_options.now().addSecs(3600),
                                         NotificationIdentifiers::reminderCategory,
                                         workspaceStamp()};
    const std::shared_ptr<NotificationCenterClient> client = m_client;
    co_await client->add(std::move(notification));
}

QCoro::Task<void> NotificationScheduler::tasksMoved(QHash<qint64, qint64> taskIDs, QString workspace)
{
    // On the chain, so that no reconcile of the old ids is halfway through when they change.
    const std::shared_ptr<NotificationCenterClient> client = m_client;
    // Works on the client alone and holds its own copies of ids and workspace. The rows keep their
    // ids until the next list or edit arrives.
    std::function<QCoro::Task<void>()> operation = [client, taskIDs, workspace] {
        return client->moveTasks(taskIDs, workspace);
    };
    co_await serialized(std::move(operation));
}
