#include "Session/OfflineSync.h"

#include "Offline/OutboxQueue.h"
#include "Session/AppSession.h"

#include <QCoroTimer>
#include <QDeadlineTimer>

using namespace std::chrono_literals;

OfflineSync::OfflineSync(AppSession& session)
    : m_session(session)
{}

OfflineSync::Sending::Sending(OfflineSync& sync, OutboxOperation operation)
    : m_session(&sync.m_session)
    , m_key(++sync.m_nextKey)
{
    sync.m_inFlight.append(InFlight{m_key, std::move(operation), sync.m_session.now()});
}

OfflineSync::Sending::~Sending()
{
    if (!m_session)
        return;
    m_session->offlineSync().m_inFlight.removeIf([this](const InFlight& change) { return change.key == m_key; });
}

void OfflineSync::queueChangesInFlight()
{
    AppSession& session = m_session;
    if (m_inFlight.isEmpty() || session.mode() != WorkspaceMode::server || !session.offlineStore())
        return;
    if (!session.outbox())
        session.setOutbox(std::make_shared<OutboxFile>());
    OutboxFile& outbox = *session.outbox();
    for (InFlight& change : m_inFlight) {
        if (const auto* creation = change.operation.as<OutboxOperation::CreateTask>()) {
            const qint64 localID = outbox.nextLocalTaskID;
            outbox.nextLocalTaskID -= 1;
            OutboxQueue::enqueue(outbox,
                                 OutboxOperation::createTask(localID, creation->title, creation->description,
                                                             creation->dueDate, creation->projectID),
                                 session.inFlightEntryID());
            outbox.entries.last().sentAt = change.sentAt;
        } else {
            OutboxQueue::enqueue(outbox, std::move(change.operation), session.inFlightEntryID());
        }
    }
    m_inFlight.clear();
    session.setPendingSyncTaskIDs(session.queuedTaskIDs());
}

QCoro::Task<void> OfflineSync::settlePendingWrites(std::chrono::milliseconds bound)
{
    const QPointer<AppSession> session(&m_session);
    const QDeadlineTimer deadline(bound);
    while (session && (hasChangesInFlight() || session->activeDrain()) && !deadline.hasExpired())
        co_await QCoro::sleepFor(5ms);
    if (!session)
        co_return;
    if (hasChangesInFlight()) {
        queueChangesInFlight();
        session->persistOutboxOnly();
    } else if (session->activeDrain()) {
        // The entry in flight stays queued (a creation marked as sent): the newest outbox goes to disk.
        session->persistOutboxOnly();
    }
    // Each save may have let an operation resume and chain another: wait until the chain stays finished.
    for (int round = 0; round < 200 && session; ++round) {
        const BackgroundTaskHandle save = session->offlinePersistTask();
        if (!save || save->isFinished())
            break;
        try {
            co_await save->wait();
        } catch (...) {
            // The save reported its own failure.
        }
    }
}
