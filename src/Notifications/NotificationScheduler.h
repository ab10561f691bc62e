#pragma once

#include "Model/Calendar.h"
#include "Notifications/NotificationCenterClient.h"
#include "Notifications/TaskNotificationPlanner.h"
#include "Session/NotificationSettings.h"
#include "Session/SessionClock.h"
#include "Session/TaskNotificationScheduling.h"

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

struct NotificationSchedulerOptions
{
    // The system clock when empty.
    SessionClock now;
    std::chrono::milliseconds debounce{300};
    // The system's zone when empty; the locale of the "Due …" phrases.
    std::function<Calendar()> calendar;
    QLocale locale;
};

// Keeps the centre's pending notifications in step with the open tasks. A new task list waits out a short
// debounce, then one reconcile plans what ought to be pending, removes what is stale and adds what is missing or
// changed; requests that are right, and other programs' requests, are left alone. Reconciles and snoozes run one
// at a time on a FIFO chain; of several reconciles waiting there only the newest does any work, planning from the
// tasks as they are when it runs. Of the tasks it keeps only what it plans from, one row per task in the session's
// order, and follows a list changed by one logged edit by that row alone. GUI thread.
class NotificationScheduler : public QObject, public TaskNotificationScheduling
{
    Q_OBJECT
public:
    static constexpr qsizetype planLimit = 60;

    using Options = NotificationSchedulerOptions;

    NotificationScheduler(std::shared_ptr<NotificationCenterClient> client, NotificationSettings& settings,
                          Options options = {}, QObject* parent = nullptr);
    ~NotificationScheduler() override;

    // Reads the permission; when reminders are on and the user was never asked, asks, registers the reminder
    // category and reads again.
    QCoro::Task<void> requestAuthorizationIfNeeded();
    // Reads the permission into the settings (written only when it changed).
    QCoro::Task<void> refreshAuthorizationStatus();
    // Takes `tasks` and reconciles without the debounce; returns once that reconcile ran or was overtaken.
    QCoro::Task<void> reconcileNow(QList<VikunjaTask> tasks);
    // Before launch's queued answers are carried out: reads the permission and takes the tasks, so that a snooze
    // among them can be kept. Starts no reconcile.
    QCoro::Task<void> prepareForQueuedAnswers(QList<VikunjaTask> tasks);

    // TaskNotificationScheduling
    void tasksDidChange(const QList<VikunjaTask>& tasks) override;
    void taskListEdited(const QList<VikunjaTask>& tasks, const TaskListEdit& edit) override;
    void setWorkspaceIdentityProvider(WorkspaceIdentityProvider provider) override;
    QCoro::Task<void> snooze(qint64 taskID, QString title) override;
    QCoro::Task<void> tasksMoved(QHash<qint64, qint64> taskIDs, QString workspace) override;

    // One task of the list last taken, as the scheduler plans from it.
    struct Row
    {
        qint64 id = 0;
        bool done = false;
        // Only where something can be planned (TaskNotificationPlanner::Source::of).
        std::shared_ptr<const TaskNotificationPlanner::Source> source;

        bool operator==(const Row& other) const;
    };
    // The rows as kept, read out one by one.
    std::vector<Row> rows() const;
    // Reconciles that got past the generation check.
    int performedReconciles() const { return m_performedReconciles; }
    NotificationCenterClient& client() const { return *m_client; }

private:
    struct Link
    {
        std::function<QCoro::Task<void>()> operation;
        std::shared_ptr<QPromise<void>> done;
    };

    QCoro::Task<void> serialized(std::function<QCoro::Task<void>()> operation);
    QCoro::Task<void> runChain();
    // What is kept of a task: most have nothing to plan, so a row is its id and, for the few that do, the place
    // of their source among `m_sources`.
    struct Entry
    {
        static constexpr quint32 noSource = std::numeric_limits<quint32>::max();
        qint64 id = 0;
        quint32 source = noSource;
        bool done = false;
    };
    using Sources = std::vector<TaskNotificationPlanner::Source>;
    Entry entryOf(const VikunjaTask& task);
    void setSource(Entry& entry, std::optional<TaskNotificationPlanner::Source> source);
    // The sources to change; copied first while a reconcile still plans from them.
    Sources& writableSources();
    void take(const QList<VikunjaTask>& tasks);
    bool follow(const QList<VikunjaTask>& tasks, const TaskListEdit& edit);
    // What a reconcile plans from, taken when it is asked for: a move of task ids queued before it runs, or a later
    // list, must not change what it keeps or removes.
    struct PlanInput
    {
        // Ascending.
        std::vector<qint64> openTaskIDs;
        // The places in `table` of the open tasks' sources, in list order.
        std::shared_ptr<const Sources> table;
        std::vector<quint32> sources;

        bool isOpen(qint64 taskID) const;
    };
    QCoro::Task<void> reconcileTaken();
    QCoro::Task<void> reconcileIfCurrent(quint64 generation, std::shared_ptr<const PlanInput> input);
    QCoro::Task<void> performReconcile(std::shared_ptr<const PlanInput> input);
    std::shared_ptr<const PlanInput> planInput() const;
    QCoro::Task<void> sweepDeliveredNotifications(std::shared_ptr<const PlanInput> input);
    QCoro::Task<void> performSnooze(qint64 taskID, QString title);
    void storeStatus(NotificationAuthorizationStatus status);
    QString workspaceStamp() const;

    std::shared_ptr<NotificationCenterClient> m_client;
    QPointer<NotificationSettings> m_settings;
    Options m_options;
    std::vector<Entry> m_rows;
    // Sources by place, shared with the reconciles that plan from them; a freed place is empty and listed in
    // `m_freeSources`.
    std::shared_ptr<Sources> m_sources;
    std::vector<quint32> m_freeSources;
    QTimer m_debounce;
    quint64 m_reconcileGeneration = 0;
    std::deque<Link> m_chain;
    bool m_chainRunning = false;
    WorkspaceIdentityProvider m_workspaceIdentityProvider;
    int m_performedReconciles = 0;
};
