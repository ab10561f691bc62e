// The tasks of a saved filter: the server runs the filter's query through one of its views.

#include "Session/AppSessionPrivate.h"

#include "Server/APIClient.h"

#include <algorithm>

// Sends queued changes, picks one of the filter's views and stores the tasks the server returns
// for it. An empty list is a real result; nullopt means no server backend, a session that moved
// on, or a failure.
QCoro::Task<std::optional<QList<VikunjaTask>>> AppSession::loadSavedFilterTasks(qint64 filterProjectID)
{
    const QPointer<AppSession> self(this);
    const std::shared_ptr<TaskBackend> backend = client();
    const std::shared_ptr<APIClient> server = std::dynamic_pointer_cast<APIClient>(backend);
    if (!server)
        co_return std::nullopt;
    const auto sameBackend = [&] { return self && client() == backend; };

    // Queued edits go out first so that the server's query can take them into account.
    co_await drainOutbox();
    if (!sameBackend())
        co_return std::nullopt;

    std::exception_ptr failure;
    try {
        const QList<ProjectView> views = co_await server->listProjectViews(filterProjectID);
        if (!sameBackend())
            co_return std::nullopt;
        if (views.isEmpty()) {
            d->setSavedFilterTasks({});
            co_return QList<VikunjaTask>{};
        }
        // The first list view wins, else the first view of whatever kind.
        const auto list = std::find_if(views.cbegin(), views.cend(),
                                       [](const ProjectView& view) { return view.viewKind == ProjectViewKind::list; });
        const ProjectView& chosen = list != views.cend() ? *list : views.first();
        QList<VikunjaTask> found = co_await server->listViewTasks(filterProjectID, chosen.id);
        if (!sameBackend())
            co_return std::nullopt;
        d->setSavedFilterTasks(found);
        co_return found;
    } catch (...) {
        // Kept for later because co_await is not allowed inside a catch handler.
        failure = std::current_exception();
    }
    if (sameBackend())
        co_await d->handle(failure);
    co_return std::nullopt;
}
