#pragma once

#include "Core/OncePerTurn.h"

#include <QObject>
#include <QPointer>

#include <optional>

class AppSession;

// Between the session and one task list: it follows the session's signals that the list's rows, sections and
// overlays read and announces one coalesced `changed()` per event-loop turn; the selected task and the tasks in
// flight, which the list follows at once, come as their own signals. Which signals depend on the list.
class TaskListPresentation : public QObject
{
    Q_OBJECT

public:
    // The session's list a screen shows.
    enum class List { open, completed, savedFilter };

    TaskListPresentation(AppSession* session, List list, QObject* parent = nullptr);

    AppSession* session() const;
    List list() const { return m_list; }

    // Schedules the coalesced change: for what the screen keeps itself (its stored sort, its completed toggle).
    void scheduleChange() { m_change.request(); }
    // Drops a scheduled change: the screen is brought up to date now.
    void cancelChange() { m_change.cancel(); }

    // The project of the destination, when the destination is a project.
    std::optional<qint64> destinationProjectID() const;

signals:
    void changed();
    void selectedTaskChanged();
    void tasksInFlightChanged();
    // Of the open list: the destination and the search text, announced at once.
    void destinationChanged();
    void searchTextChanged();

private:
    QPointer<AppSession> m_session;
    List m_list;
    OncePerTurn m_change;
};
