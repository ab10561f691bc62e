#pragma once

#include "Backend/TaskBackend.h"
#include "Core/FolderLock.h"
#include "LocalWorkspace/LocalStoreError.h"
#include "LocalWorkspace/WorkspaceFile.h"
#include "LocalWorkspace/WorkspaceSnapshot.h"
#include "Model/Calendar.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <type_traits>
#include <utility>

// The local workspace's state and its file work, synchronous and single-threaded: `LocalStore` runs every call on
// its own executor, one at a time.
//
// Every change goes through `mutatingSnapshot(change)`: `change` gets a working copy (cheap: records are shared),
// checks and changes it in any order, and changes a stored record only through `SharedRecord::edit()`, which marks
// it changed. When `change` returns, the copy is written whole and atomically and only then becomes the workspace;
// when `change` or the write throws, the copy is dropped and the workspace stays as it was. Attachment files that
// a change makes unnecessary are removed only after its save succeeded.
class LocalStoreCore
{
public:
    static inline const QString workspaceFileName = QStringLiteral("workspace.json");
    static inline const QString attachmentsFolderName = QStringLiteral("attachments");

    // Touches no file.
    explicit LocalStoreCore(QString directory);

    const QString& directory() const { return m_directory; }
    bool isOpen() const { return m_isOpen; }

    // Creates the folder when missing and takes or shares its lock (FolderInUseError when another process has
    // it), removes what writes of the workspace and its attachments killed before this process started left, then
    // reads "workspace.json" or, only when there is no such file at all, creates a workspace with its
    // "Inbox" project and saves it. The store is open once this returns and keeps the lock until it is destroyed.
    // A file that exists but cannot be read or decoded, or that a newer version wrote, throws
    // `unreadableWorkspace` and stays untouched; one too large to be a workspace is refused before it is read, with
    // a FileSystemError that says so. The records as read are compared with their fresh encoding, so that
    // the first save copies those found equal from the file. A second call returns at once.
    void open();

    // How many records the next save would copy from the file on disk (for tests).
    qsizetype copyableRecords() const;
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

    // Runs `change(WorkspaceSnapshot&)` on a working copy; when it returns, the copy is saved and becomes the
    // workspace, and its result is returned. A failed save throws the file error and changes nothing. `notOpen`
    // when closed.
    template <class F> auto mutatingSnapshot(F&& change) -> std::invoke_result_t<F&, WorkspaceSnapshot&>
    {
        requireOpen();
        WorkspaceSnapshot working = m_snapshot;
        if constexpr (std::is_void_v<std::invoke_result_t<F&, WorkspaceSnapshot&>>) {
            change(working);
            commit(std::move(working));
        } else {
            auto result = change(working);
            commit(std::move(working));
            return result;
        }
    }

    // The workspace as it is, for reading only.
    const WorkspaceSnapshot& snapshot() const { return m_snapshot; }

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
    QString attachmentPath(qint64 id) const;
    // Creates the "attachments" folder (0700) when missing.
    void createAttachmentsFolder() const;
    // Replaces the attachment's file whole (0600).
    void writeAttachmentFile(qint64 id, const QByteArray& bytes) const;
    // Copies the file at `source` in as attachment `id`; returns its size. A source whose size or modification time
    // changed meanwhile fails the copy (FileSystemError naming it) and leaves no file.
    qint64 copyAttachmentFile(qint64 id, const QString& source) const;
    // Removes the files; every failure is ignored.
    void discardAttachmentFiles(const QList<qint64>& ids) const;

    // Clock and paging

    // The times the store stamps; tests set a fixed clock.
    Instant now() const { return m_clock(); }
    void setClock(std::function<Instant()> clock) { m_clock = std::move(clock); }
    // The calendar a monthly repeat follows: the system's, read at each use; tests set a fixed zone.
    Calendar calendar() const { return m_calendar(); }
    void setCalendar(std::function<Calendar()> calendar) { m_calendar = std::move(calendar); }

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
    void removeLeftovers() const;
    // Writes `working` whole and atomically, then makes it the workspace; on failure nothing changes.
    void commit(WorkspaceSnapshot working);

    QString m_directory;
    // Always what is on disk.
    WorkspaceSnapshot m_snapshot;
    // Where m_snapshot's records lie in the file.
    WorkspaceFile m_file;
    bool m_isOpen = false;
    std::optional<FolderLock> m_lock;
    std::function<Instant()> m_clock;
    std::function<Calendar()> m_calendar;
};
