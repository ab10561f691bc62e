/*
 * Turns one table of session properties into writers that tests can call. The table is a macro
 * that takes three other macros, one per kind of property: the class expands it once to build its
 * setters and modifiers, and once in each of its two static functions to write the properties of
 * one kind back to themselves. The generated methods forward to AppSession::Private, so nothing is
 * stored here beyond a reference to the session, which must outlive the writer. Tests enter
 * through the SessionTesting functions: `d` yields the private part, `of` wraps a session, or a
 * pointer to one, in a writer.
 */
#pragma once

// The one way tests arrange a session's state: the setters and in-place modifiers the session keeps to itself,
// under the same names. `SessionTesting::of(session).setTasks(tasks)` is what `session.setTasks(tasks)` would be if
// the setter were public: it stores, runs the property's upkeep and announces the change exactly as the session's
// own write does. `SessionTesting::d(session)` is the session's private part, for a test that reads its bookkeeping
// or drives one of its steps alone (`SessionTesting::d(session).clearSessionState()`).

#include "Session/AppSessionPrivate.h"

#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

// Every property of the session's state, in the order of AppSession.h: OBSERVED ones announce their changes with
// a signal of their own, GROUPED ones through the session's `changed` once per turn.
#define KOVRA_SESSION_STATE(OBSERVED, GROUPED, PLAIN)                                                                  \
    OBSERVED(phase, Phase)                                                                                             \
    OBSERVED(serverAddress, ServerAddress)                                                                             \
    OBSERVED(username, Username)                                                                                       \
    GROUPED(currentUserID, CurrentUserID)                                                                              \
    OBSERVED(isAuthenticating, IsAuthenticating)                                                                       \
    OBSERVED(isConnectingServer, IsConnectingServer)                                                                   \
    OBSERVED(migration, Migration)                                                                                     \
    OBSERVED(needsTOTPPasscode, NeedsTOTPPasscode)                                                                     \
    GROUPED(instanceInfo, InstanceInfo)                                                                                \
    GROUPED(apiVersion, ApiVersion)                                                                                    \
    GROUPED(authMethod, AuthMethod)                                                                                    \
    OBSERVED(mode, Mode)                                                                                               \
    OBSERVED(client, Client)                                                                                           \
    PLAIN(isRestoring, IsRestoring)                                                                                    \
    OBSERVED(restoreRetryMessage, RestoreRetryMessage)                                                                 \
    PLAIN(latestAttempt, LatestAttempt)                                                                                \
    GROUPED(descriptionFormat, DescriptionFormat)                                                                      \
    OBSERVED(projects, Projects)                                                                                       \
    OBSERVED(tasks, Tasks)                                                                                             \
    PLAIN(tasksVersion, TasksVersion)                                                                                  \
    GROUPED(projectTree, ProjectTree)                                                                                  \
    OBSERVED(projectsByID, ProjectsByID)                                                                               \
    OBSERVED(projectPaths, ProjectPaths)                                                                               \
    OBSERVED(writableProjectPaths, WritableProjectPaths)                                                               \
    OBSERVED(writableProjectIDs, WritableProjectIDs)                                                                   \
    OBSERVED(savedFilters, SavedFilters)                                                                               \
    GROUPED(projectTaskCounts, ProjectTaskCounts)                                                                      \
    OBSERVED(labelCatalog, LabelCatalog)                                                                               \
    OBSERVED(labelSummaries, LabelSummaries)                                                                           \
    PLAIN(labelsByID, LabelsByID)                                                                                      \
    PLAIN(hasLoadedTasks, HasLoadedTasks)                                                                              \
    OBSERVED(assignableUsers, AssignableUsers)                                                                         \
    OBSERVED(assignableUsersProjectID, AssignableUsersProjectID)                                                       \
    OBSERVED(attachmentsByTaskID, AttachmentsByTaskID)                                                                 \
    OBSERVED(loadingAttachmentTaskIDs, LoadingAttachmentTaskIDs)                                                       \
    OBSERVED(commentsByTaskID, CommentsByTaskID)                                                                       \
    OBSERVED(loadingCommentTaskIDs, LoadingCommentTaskIDs)                                                             \
    PLAIN(commentsRequestSeq, CommentsRequestSeq)                                                                      \
    GROUPED(completedTasks, CompletedTasks)                                                                            \
    GROUPED(isLoadingCompletedTasks, IsLoadingCompletedTasks)                                                          \
    GROUPED(completedTasksHasMore, CompletedTasksHasMore)                                                              \
    GROUPED(completedTasksLoadFailed, CompletedTasksLoadFailed)                                                        \
    GROUPED(completedTasksScope, CompletedTasksScope)                                                                  \
    PLAIN(completedTasksNextPage, CompletedTasksNextPage)                                                              \
    PLAIN(completedTasksRequestSeq, CompletedTasksRequestSeq)                                                          \
    OBSERVED(savedFilterTasks, SavedFilterTasks)                                                                       \
    OBSERVED(selection, Selection)                                                                                     \
    OBSERVED(selectedTaskID, SelectedTaskID)                                                                           \
    OBSERVED(searchText, SearchText)                                                                                   \
    OBSERVED(presentation, Presentation)                                                                               \
    OBSERVED(pendingTaskDeletion, PendingTaskDeletion)                                                                 \
    OBSERVED(pendingProjectDeletion, PendingProjectDeletion)                                                           \
    OBSERVED(pendingLabelDeletion, PendingLabelDeletion)                                                               \
    OBSERVED(pendingCommentDeletion, PendingCommentDeletion)                                                           \
    OBSERVED(pendingProjectArchive, PendingProjectArchive)                                                             \
    OBSERVED(errorMessage, ErrorMessage)                                                                               \
    PLAIN(errorTitle, ErrorTitle)                                                                                      \
    PLAIN(taskLoadFailureIsShowing, TaskLoadFailureIsShowing)                                                          \
    OBSERVED(calendarDay, CalendarDay)                                                                                 \
    PLAIN(queuedTaskDeletion, QueuedTaskDeletion)                                                                      \
    GROUPED(isLoadingProjects, IsLoadingProjects)                                                                      \
    OBSERVED(isLoadingTasks, IsLoadingTasks)                                                                           \
    PLAIN(isLoadingLabels, IsLoadingLabels)                                                                            \
    OBSERVED(isLoadingAssignableUsers, IsLoadingAssignableUsers)                                                       \
    OBSERVED(isSavingTask, IsSavingTask)                                                                               \
    OBSERVED(isSavingStructure, IsSavingStructure)                                                                     \
    OBSERVED(taskResolutions, TaskResolutions)                                                                         \
    PLAIN(taskStateToken, TaskStateToken)                                                                              \
    PLAIN(detailRequestSeq, DetailRequestSeq)                                                                          \
    PLAIN(projectsRequestSeq, ProjectsRequestSeq)                                                                      \
    PLAIN(labelsRequestSeq, LabelsRequestSeq)                                                                          \
    PLAIN(assignableUsersRequestSeq, AssignableUsersRequestSeq)                                                        \
    PLAIN(listCommitGeneration, ListCommitGeneration)                                                                  \
    OBSERVED(mutatingTaskIDs, MutatingTaskIDs)                                                                         \
    PLAIN(sessionGeneration, SessionGeneration)                                                                        \
    OBSERVED(activeRefresh, ActiveRefresh)                                                                             \
    PLAIN(taskResolutionSequence, TaskResolutionSequence)                                                              \
    PLAIN(refreshGeneration, RefreshGeneration)                                                                        \
    PLAIN(searchCache, SearchCache)                                                                                    \
    PLAIN(visibleSectionsCache, VisibleSectionsCache)                                                                  \
    PLAIN(visibleFlatCache, VisibleFlatCache)                                                                          \
    OBSERVED(isOffline, IsOffline)                                                                                     \
    OBSERVED(pendingSyncTaskIDs, PendingSyncTaskIDs)                                                                   \
    PLAIN(failedOfflineCreateIDs, FailedOfflineCreateIDs)                                                              \
    PLAIN(connectivityMonitor, ConnectivityMonitor)                                                                    \
    PLAIN(appActiveObserver, AppActiveObserver)                                                                        \
    PLAIN(offlineRecoveryBridge, OfflineRecoveryBridge)                                                                \
    PLAIN(automaticReconnectionEnabled, AutomaticReconnectionEnabled)

// A property added to the table gets its methods here with no further edit, provided that
// AppSession::Private has a getter and a setter of matching names, and a modifier too if it is
// observed or grouped. A missing member or a property listed twice stops the compilation. A
// property left out of the table goes unnoticed: it simply has no writer.
class AppSessionTesting
{
public:
    // Explicit, so that a session is not turned into a writer by an accidental conversion; tests
    // ask for one through `SessionTesting::of`.
    explicit AppSessionTesting(AppSession& session)
        : m_session(session)
    {}

// The parameter type is read off the getter: whatever `name()` returns on a const Private,
// stripped of const and reference. A getter that returns `const QString&` thus gives a setter that
// takes a QString by value, which is then moved on. This needs the complete definition of
// AppSession::Private, not just a forward declaration.
#define KOVRA_SEAM_PLAIN(name, Name)                                                                                   \
    void set##Name(std::remove_cvref_t<decltype(std::declval<const AppSession::Private&>().name())> value)             \
    {                                                                                                                  \
        AppSession::Private::of(m_session).set##Name(std::move(value));                                                \
    }
// Observed and grouped properties get the plain setter and a modifier besides. The nested
// KOVRA_SEAM_PLAIN is expanded where the table is used, not here, so both macros must stay defined
// until after that use. The callable is forwarded with its value category, so a temporary lambda
// reaches the session's own modifier as a temporary.
#define KOVRA_SEAM_OBSERVED(name, Name)                                                                                \
    KOVRA_SEAM_PLAIN(name, Name)                                                                                       \
    template <class Change> void modify##Name(Change&& change)                                                         \
    {                                                                                                                  \
        AppSession::Private::of(m_session).modify##Name(std::forward<Change>(change));                                 \
    }
    // The macro names are passed without parentheses, so they expand only inside the table, once
    // per row. The row for `tasks` becomes setTasks and modifyTasks, while the plain row for
    // `tasksVersion` becomes setTasksVersion alone. Observed and grouped rows are built alike
    // here; how they announce a change is decided by the session's setters.
    KOVRA_SESSION_STATE(KOVRA_SEAM_OBSERVED, KOVRA_SEAM_OBSERVED, KOVRA_SEAM_PLAIN)
#undef KOVRA_SEAM_OBSERVED
#undef KOVRA_SEAM_PLAIN

    // Writes each observed (or grouped) property's own value back through its setter, `visit(name, write)` running
    // the write for the property called `name`.
    using Visit = std::function<void(const char* name, const std::function<void()>& write)>;
// Hands the visitor the property's name and a closure, and writes nothing by itself: the write
// happens when the visitor runs the closure, so it can look at the session before and after. The
// closure reads the current value at that moment, which means it also picks up what earlier writes
// changed. It holds the session by reference, so a visitor that keeps a copy must not run it once
// the session is gone.
#define KOVRA_REWRITE(name, Name)                                                                                      \
    visit(#name, [&session] {                                                                                          \
        AppSession::Private& d = AppSession::Private::of(session);                                                     \
        d.set##Name(d.name());                                                                                         \
    });
// Expands to nothing. The table always wants three macros, and this one drops the kinds that a
// function leaves out.
#define KOVRA_SKIP(name, Name)
    // Visits in the order of the table, so `phase` comes first. The `write` argument is a
    // temporary that ends with the visitor's call: copy it to keep it, do not store the reference.
    // The name is a string literal and stays valid. An empty `visit` throws std::bad_function_call
    // at the first property.
    static void rewriteEachObserved(AppSession& session, const Visit& visit)
    {
        // Only the observed rows produce a visit; a row moved to another kind in the table leaves
        // this walk without any change here.
        KOVRA_SESSION_STATE(KOVRA_REWRITE, KOVRA_SKIP, KOVRA_SKIP)
    }
    // The same walk for the properties that share the session's `changed`. It is kept apart from
    // the observed ones because their announcement comes once per turn: a visitor that looks for
    // it has to let the turn end, whereas an observed property has a signal of its own.
    static void rewriteEachGrouped(AppSession& session, const Visit& visit)
    {
        // Here the grouped rows take the rewriting macro and the other two kinds are dropped. Rows
        // marked plain are visited by neither function.
        KOVRA_SESSION_STATE(KOVRA_SKIP, KOVRA_REWRITE, KOVRA_SKIP)
    }
#undef KOVRA_REWRITE
#undef KOVRA_SKIP

private:
    // Not owned. A reference rather than a pointer, so a writer is bound to one session for life
    // and cannot be assigned another.
    AppSession& m_session;
};

namespace SessionTesting {

// The returned reference belongs to the session and is for use while that session exists. Calls
// made through it act on the session directly, so a test that runs a single step gets that step's
// effects and nothing that a caller inside the session would do around it.
inline AppSession::Private& d(AppSession& session)
{
    return AppSession::Private::of(session);
}

// Chosen for a const session and gives a const private part, so the getters can be read while the
// setters do not compile.
inline const AppSession::Private& d(const AppSession& session)
{
    return AppSession::Private::of(session);
}

// The writer is a small temporary, meant to be used in the same expression as in
// `of(session).setTasks(tasks)`. There is no const counterpart: a const session matches none of
// the overloads, so writing to one is a compile error.
inline AppSessionTesting of(AppSession& session)
{
    return AppSessionTesting(session);
}

// For a raw pointer, which must not be null because it is dereferenced at once. The template below
// would accept a raw pointer too; as both match equally well, the language prefers this plain
// function and the call is not ambiguous.
inline AppSessionTesting of(AppSession* session)
{
    return AppSessionTesting(*session);
}

// A QPointer, a unique_ptr or a shared_ptr to a session.
template <class Pointer>
requires requires(const Pointer& pointer)
{
    {
        *pointer
        } -> std::convertible_to<AppSession&>;
}
// The constraint asks that dereferencing yields something convertible to a mutable AppSession&. A
// pointer to a const session is therefore turned away, and so is the session object itself, which
// keeps this template out of the way of the reference overload. Taking the pointer by const
// reference lets a unique_ptr be passed without giving it up.
AppSessionTesting of(const Pointer& session)
{
    // As with the raw pointer, the caller must hold a session: an empty smart pointer or a cleared
    // QPointer may not be passed.
    return AppSessionTesting(*session);
}

} // namespace SessionTesting
