#pragma once

#include "Offline/OutboxFile.h"

#include <QList>
#include <QPointer>

#include <QCoroTask>

#include <chrono>

class AppSession;

// The session's offline sync: what it owns beyond the outbox itself. Changes sent straight to the server are noted
// here from the moment their request goes out until their answer is in, so that one awaitable "settle pending
// writes" (quit) can wait for them, bounded, and queue what found no answer.
class OfflineSync
{
public:
    explicit OfflineSync(AppSession& session);
    OfflineSync(const OfflineSync&) = delete;
    OfflineSync& operator=(const OfflineSync&) = delete;

    // Notes one change as sent until it goes; a change settled meanwhile is already queued and no longer noted.
    class Sending
    {
    public:
        Sending(OfflineSync& sync, OutboxOperation operation);
        ~Sending();
        Sending(const Sending&) = delete;
        Sending& operator=(const Sending&) = delete;

    private:
        QPointer<AppSession> m_session;
        quint64 m_key = 0;
    };

    bool hasChangesInFlight() const { return !m_inFlight.isEmpty(); }

    // Waits up to `bound` for the changes in flight and the running replay, queues (and marks as sent) what is
    // still unanswered then, and waits for the chain of offline saves, the outbox's included.
    QCoro::Task<void> settlePendingWrites(std::chrono::milliseconds bound);

private:
    struct InFlight
    {
        quint64 key = 0;
        OutboxOperation operation;
        Instant sentAt;
    };

    // Hands every change in flight to the outbox; a creation gets a local id and keeps when its request went out.
    void queueChangesInFlight();

    AppSession& m_session;
    QList<InFlight> m_inFlight;
    quint64 m_nextKey = 0;
};
