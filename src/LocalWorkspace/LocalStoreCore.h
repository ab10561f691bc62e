#pragma once

#include "LocalWorkspace/LocalStoreError.h"
#include "Backend/TaskBackend.h"
#include "LocalWorkspace/WorkspaceSnapshot.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <type_traits>
#include <utility>

// The local workspace's state and its file work, synchronous and single-threaded: `LocalStore` runs every call on
// its own executor, one at a time.
//
// Two ways to change the workspace, both ending in `persist()`:
// - `mutatingSnapshot(change)`: `change` gets a working copy (cheap: records are shared) and may check and change
//   it in any order; when it throws, the copy is dropped.
// - in place: `requireOpen()`, every check against `snapshot()`, then the change on `snapshot()`, then `persist()`.
// A failed save puts the last committed state back and rethrows the file error. Attachment files that a change
// makes unnecessary are removed only after its save succeeded.
class LocalStoreCore
{
public:
    static inline const QString workspaceFileName = QStringLiteral("workspace.json");
    static inline const QString attachmentsFolderName = QStringLiteral("attachments");

    // Touches no file.
    explicit LocalStoreCore(QString directory);

    const QString& directory() const { return m_directory; }
    bool isOpen() const { return m_isOpen; }

    // Creates the folder when missing, then reads "workspace.json" or, only when there is no such file at all,
    // creates a workspace with its "Inbox" project and saves it. The store is open once this returns. A file
    // that exists but cannot be read or decoded, or that a newer version wrote, throws `unreadableWorkspace`
    // and stays untouched. A second call returns at once.
    void open();

    // A copy of the workspace (`notOpen` when closed); later changes do not reach it.
    WorkspaceSnapshot exportSnapshot() const;

    // The bytes of attachment `id`; checks neither the open state nor the records. FileSystemError on failure.
    QByteArray attachmentData(qint64 id) const;

    // Reaching the snapshot

    void requireOpen() const;

    // `read(const WorkspaceSnapshot&)`'s result; `notOpen` when closed.
    template <class F> auto readingSnapshot(F&& read) const -> std::invoke_result_t<F&, const WorkspaceSnapshot&>
    {
        requireOpen();
        return read(std::as_const(m_snapshot));
    }

    // Runs `change(WorkspaceSnapshot&)` on a working copy; when it returns, the copy becomes the workspace and is
    // saved, and its result is returned. `notOpen` when closed.
    template <class F> auto mutatingSnapshot(F&& change) -> std::invoke_result_t<F&, WorkspaceSnapshot&>
    {
        requireOpen();
        WorkspaceSnapshot working = m_snapshot;
        if constexpr (std::is_void_v<std::invoke_result_t<F&, WorkspaceSnapshot&>>) {
            change(working);
            m_snapshot = std::move(working);
            persist();
        } else {
            auto result = change(working);
            m_snapshot = std::move(working);
            persist();
            return result;
        }
    }

    // The working state, for operations that change it in place (all checks first, then the change, then
    // `persist()`).
    WorkspaceSnapshot& snapshot() { return m_snapshot; }
    const WorkspaceSnapshot& snapshot() const { return m_snapshot; }

    // Writes the working state whole and atomically; on any failure it goes back to the last saved state and the
    // error is rethrown unchanged.
    void persist();

    // Checks shared by the operations (the first match in stored order)

    // Index of the task; `taskNotFound` when none.
    static qsizetype requireTask(const WorkspaceSnapshot& snapshot, qint64 taskID);
    // Index of the project; `projectNotFound` when none.
    static qsizetype requireProject(const WorkspaceSnapshot& snapshot, qint64 projectID);
    // Index of a project whose tasks may be created or changed: `projectNotFound`, then `archivedProject`.
    static qsizetype requireWritableProject(const WorkspaceSnapshot& snapshot, qint64 projectID);
    // Index of the label; `labelNotFound` when none.
    static qsizetype requireLabel(const WorkspaceSnapshot& snapshot, qint64 labelID);

    // Project drafts

    // Normalises and validates the draft and appends it as a new project (next id, position id × 65536, maximum
    // permission 1). Neither checks the open state nor saves: the caller does both. Throws before any change.
    static Project insertProject(WorkspaceSnapshot& snapshot, const ProjectDraft& draft);
    // Writes the draft's fields (taken as they are) over the project's; id, position and permission stay.
    static void assignDraft(Project& project, const ProjectDraft& draft);
    // For a normalised draft, in this order: `emptyTitle`, `identifierTooLong` (more than 10 user-perceived
    // characters), `duplicateIdentifier` (another project than `excludingProjectID` has it), `projectNotFound`
    // (a parent that does not exist).
    static void validate(const WorkspaceSnapshot& snapshot, const ProjectDraft& draft,
                         std::optional<qint64> excludingProjectID = std::nullopt);
    // `projectCycle` when `proposedParentID` is the project itself or lies below it.
    static void validateParent(const WorkspaceSnapshot& snapshot, qint64 projectID, qint64 proposedParentID);

    // Files

    QString workspaceFilePath() const;
    QString attachmentsFolderPath() const;
    // The local path of attachment `id`'s bytes: "<folder>/attachments/<id in decimal>".
    QString attachmentURL(qint64 id) const;
    // Creates the "attachments" folder (0700) when missing.
    void createAttachmentsFolder() const;
    // Replaces the attachment's file whole (0600).
    void writeAttachmentFile(qint64 id, const QByteArray& bytes) const;
    // Removes the files; every failure is ignored.
    void discardAttachmentFiles(const QList<qint64>& ids) const;

    // Clock and paging

    // The times the store stamps; tests set a fixed clock.
    Instant now() const { return m_clock(); }
    void setClock(std::function<Instant()> clock) { m_clock = std::move(clock); }

    // The part [start, end) of `count` items that page `page` (from 1) of `perPage` items covers, and whether
    // items follow it. A page or size below 1, or a page past the end, is empty with nothing following. Safe for
    // every 64-bit page and size.
    struct PageSlice
    {
        qsizetype start = 0;
        qsizetype end = 0;
        bool hasMore = false;
        bool operator==(const PageSlice&) const = default;
    };
    static PageSlice pageSlice(qint64 page, qint64 perPage, qsizetype count);

private:
    QString m_directory;
    WorkspaceSnapshot m_snapshot;
    bool m_isOpen = false;
    // The last state known to be on disk.
    WorkspaceSnapshot m_committed;
    std::function<Instant()> m_clock;
};
