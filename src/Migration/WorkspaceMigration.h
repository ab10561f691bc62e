#pragma once

#include "Core/CancellationToken.h"
#include "LocalWorkspace/WorkspaceSnapshot.h"
#include "Migration/MigrationJournal.h"
#include "Model/TaskDescription.h"
#include "Model/VikunjaModels.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class TaskBackend;
struct ProjectDraft;

// Where a move to a server stands: the stage that handled the item just counted, and one count and one total
// over the whole attempt.
struct MigrationProgress
{
    // In run order.
    enum class Stage { projects, labels, tasks, relations, attachments, comments, archiving, finishing };

    Stage stage = Stage::projects;
    qint64 completed = 0;
    qint64 total = 0;

    // "Creating projects…" and so on, shown above the count.
    static QString title(Stage stage);

    bool operator==(const MigrationProgress&) const = default;
};

// One attempt to copy a local workspace to a server through the backend interface, stage by stage: projects,
// labels, tasks, the labels of each task, relations, attachments, comments, archiving, finishing. What it has
// done is recorded in the journal file, so that a later attempt for the same destination goes on where this one
// stopped and creates nothing twice. An item the server refuses becomes a note; a transport failure, a
// cancellation, a rejected credential (401) or a journal that cannot be saved ends the attempt.
struct WorkspaceMigration
{
    struct Outcome
    {
        // In the order they arose; possibly empty.
        QList<QString> notes;
        // The server's id of every local task that is there, this attempt's and earlier ones', by the local id.
        QHash<qint64, qint64> taskIDs;
    };

    using ProgressHandler = std::function<void(const MigrationProgress&)>;
    // The stored bytes of a local attachment; may run its file work on another thread.
    using AttachmentData = std::function<QCoro::Task<QByteArray>(qint64 attachmentID, CancellationToken token)>;

    // The whole local workspace as it was when the attempt began.
    WorkspaceSnapshot snapshot;
    // The journal file ("migration.json" in the workspace folder).
    QString journalURL;
    // The destination account's key; a journal is continued only when it holds the same text.
    QString destination;
    // The destination's description format.
    TaskDescriptionFormat targetFormat = TaskDescriptionFormat::markdown;
    AttachmentData attachmentData;

    // Runs one attempt on the GUI thread. `progress` is called once per counted item and once at the end;
    // `token` goes with every backend call, so cancelling also aborts a request in flight, and is checked again
    // after every await before the backend is called. Throws the error that ended the attempt. The attempt keeps
    // the migration (copied) and `backend` alive until it ends, so the caller may drop both at any time. Holds the
    // lock of the journal's folder for the attempt (FolderInUseError when another process has it).
    QCoro::Task<Outcome> run(std::shared_ptr<TaskBackend> backend, ProgressHandler progress,
                             CancellationToken token = {}) const;

    // Writes the journal, stamped with this destination, atomically and privately (0600). Throws the encoder's or
    // the file system's error; the file then keeps its previous content.
    void save(const MigrationJournal& journal) const;

    // The text of one note: the item, ": ", then the reason, else the error's description, else "unknown reason".
    static QString refusal(const QString& item, const std::exception_ptr& error, const std::optional<QString>& reason);

    // Every project once, parents before children, siblings in stored order; projects whose parent chain never
    // reaches the top (a missing parent, a cycle) come last, in stored order.
    QList<Project> projectsInDependencyOrder() const;

    // Creates the project; when the server refuses its identifier (a refusal of the item, not one that ends the
    // run), tries once more without it. Fails with the last error.
    static QCoro::Task<Project> create(ProjectDraft project, TaskBackend& backend, CancellationToken token = {});

    // A task description in the destination's format: unchanged for Markdown; for HTML "&", "<" and ">" escaped
    // and line feeds turned into "<br>", nothing else touched.
    QString convertedDescription(const QString& description) const;

    // Names a comment in a note: Comment on “task title”, with "—" when the task is not in the workspace.
    QString commentDescription(const TaskComment& comment) const;

private:
    friend class MigrationRun;

    // The relations the relations stage links: of a relation and its stored inverse, the one stored first.
    QList<StoredRelation> relationsToPush() const;

    // Names a relation in a note: Link from “title” to “title”.
    QString relationDescription(const StoredRelation& relation) const;

    // The title of the first stored task with this id, or "—".
    QString taskTitle(qint64 taskID) const;
};
