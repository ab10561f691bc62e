#pragma once

// What the session's creations, attachments, relations and comments share: their refusal texts and the mark that
// keeps a task in `mutatingTaskIDs` while a change of it is under way.

#include "Backend/SessionFailures.h"
#include "Session/AppSessionPrivate.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <initializer_list>
#include <type_traits>

namespace TaskChangeTexts {

inline QString needsServer()
{
    return QCoreApplication::translate("AppSession", "Attachments, comments, linked tasks and duplication need the "
                                                     "server. This will work again when Kovra can reach it.");
}

inline QString movingWorkspace()
{
    return QCoreApplication::translate("AppSession",
                                       "Kovra is moving this workspace to the server. Try again once that finishes.");
}

inline QString readOnlyTask()
{
    return QCoreApplication::translate("AppSession",
                                       "This task can’t be changed. Its project is read-only for your account.");
}

inline QString notSentYetTitle()
{
    return QCoreApplication::translate("AppSession", "Not Sent Yet");
}

} // namespace TaskChangeTexts

// Puts task ids into `mutatingTaskIDs` and takes them out again when it goes, however the operation ends. It takes
// out only the ids it put in, and none once the session was reset since (a late operation of an older session must
// not unmark a task that a change of the new one holds). The set is announced only when it really changes.
class AppSession::Private::TaskMutationMark
{
public:
    TaskMutationMark(AppSession::Private& d, std::initializer_list<qint64> ids)
        : TaskMutationMark(*d.q, ids)
    {}
    TaskMutationMark(AppSession& session, std::initializer_list<qint64> ids)
        : m_session(&session)
        , m_generation(AppSession::Private::of(session).sessionGeneration())
    {
        const AppSession::IDSet& marked = session.mutatingTaskIDs();
        for (const qint64 id : ids) {
            if (!marked.contains(id) && !m_ids.contains(id))
                m_ids.append(id);
        }
        if (!m_ids.isEmpty()) {
            AppSession::Private::of(session).modifyMutatingTaskIDs([this](AppSession::IDSet& marked) {
                for (const qint64 id : std::as_const(m_ids))
                    marked.insert(id);
            });
        }
    }
    ~TaskMutationMark()
    {
        if (!m_session || AppSession::Private::of(*m_session).sessionGeneration() != m_generation)
            return;
        const AppSession::IDSet& marked = m_session->mutatingTaskIDs();
        if (std::none_of(m_ids.cbegin(), m_ids.cend(), [&](qint64 id) { return marked.contains(id); }))
            return;
        AppSession::Private::of(*m_session).modifyMutatingTaskIDs([this](AppSession::IDSet& marked) {
            for (const qint64 id : std::as_const(m_ids))
                marked.remove(id);
        });
    }
    TaskMutationMark(const TaskMutationMark&) = delete;
    TaskMutationMark& operator=(const TaskMutationMark&) = delete;

private:
    QPointer<AppSession> m_session;
    qint64 m_generation;
    QList<qint64> m_ids;
};

// A failure of a feature that needs the server: while the server cannot be reached it says so with the feature's
// own text (and the session goes offline); any other failure is shown as `handle` shows it. A failure of a backend
// the session no longer holds is dropped.
inline QCoro::Task<void> reportServerFeatureFailure(QPointer<AppSession> session, std::shared_ptr<TaskBackend> backend,
                                                    std::exception_ptr error)
{
    if (!session || !session->client() || session->client() != backend)
        co_return;
    AppSession::Private::of(*session).reportIfOffline(error, TaskChangeTexts::needsServer());
    co_await AppSession::Private::of(*session).handle(error);
}

// An awaited operation's outcome without the throw: its value, or the failure it ended with.
template <class T> struct Settled
{
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr failure;
};

template <class T> QCoro::Task<Settled<T>> settle(QCoro::Task<T> operation)
{
    Settled<T> outcome;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await operation;
            outcome.value = true;
        } else {
            outcome.value = co_await operation;
        }
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}
