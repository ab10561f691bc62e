#pragma once

#include "Core/OncePerTurn.h"
#include "Session/TaskDraftHolder.h"
#include "UI/TaskEditor/TaskEditorValues.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class AppSession;
class QTimer;
class SerialExecutor;

// The state of the Edit Task sheet without its widgets: the draft holder, the sheet's own flags and choices, the
// lists derived from the session, and the actions. It follows the session's change signals and recomputes its
// lists once per burst, at the end of the event-loop turn, then announces `changed()`.
class TaskEditorModel : public QObject
{
    Q_OBJECT

public:
    // `clock` reads "now" for new reminders; the session's clock when empty.
    TaskEditorModel(AppSession* session, VikunjaTask task, QObject* parent = nullptr);
    ~TaskEditorModel() override;

    AppSession* session() const { return m_session; }
    // The task as given when the sheet was made; never updated.
    const VikunjaTask& task() const { return m_task; }
    TaskDraftHolder* holder() const { return m_holder; }
    const TaskDraft& draft() const { return m_holder->draft(); }

    // Fills the draft from the given task and starts the loads; once per sheet.
    void start();
    bool hasStarted() const { return m_started; }

    // Derived values (the lists as of the last recomputation; `refreshNow` recomputes at once).
    bool editorIsBusy() const;
    const VikunjaTask& currentTask() const { return m_currentTask; }
    const QList<VikunjaLabel>& availableLabels() const { return m_availableLabels; }
    const QList<VikunjaUser>& availableAssignees() const { return m_availableAssignees; }
    const QList<VikunjaTask>& relationCandidates() const { return m_relationCandidates; }
    const QList<TaskAttachment>& attachments() const { return m_attachments; }
    bool hasUnsavedChanges() const { return m_holder->hasChanges(); }
    bool canSave() const;
    // Duplicating and deleting: no unsaved changes and not busy.
    bool canDuplicateOrDelete() const;
    void refreshNow();

    // The sheet's own state.
    bool isUploadingAttachments() const { return m_isUploadingAttachments; }
    bool isDeletingAttachment() const { return m_isDeletingAttachment; }
    bool isAddingRelation() const { return m_isAddingRelation; }
    bool isDeletingRelation() const { return m_isDeletingRelation; }
    bool isDuplicating() const { return m_isDuplicating; }
    const std::optional<QString>& importErrorMessage() const { return m_importErrorMessage; }
    const std::optional<PendingAttachmentDeletion>& pendingAttachmentDeletion() const
    {
        return m_pendingAttachmentDeletion;
    }
    TaskRelationKind relationKind() const { return m_relationKind; }
    std::optional<qint64> otherTaskID() const { return m_otherTaskID; }
    const QString& relationSearch() const { return m_relationSearch; }
    const QString& assigneeQuery() const { return m_assigneeQuery; }
    const QHash<qint64, VikunjaUser>& knownAssignees() const { return m_knownAssignees; }

    void setRelationKind(TaskRelationKind kind);
    void setOtherTaskID(std::optional<qint64> id);
    void setRelationSearch(const QString& text);
    // A candidate chosen from the menu: its id, then its title as the search text.
    void chooseCandidate(const VikunjaTask& candidate);
    // Restarts the search timer; the search runs once the user pauses.
    void setAssigneeQuery(const QString& query);
    // The pause before a user search; tests drive it by hand.
    QTimer* assigneeSearchTimer() const { return m_assigneeSearchTimer; }
    // Ends the pause at once: the waiting search runs now; nothing when none waits.
    void firePendingAssigneeSearch();

    // Actions
    void save();
    void importAttachments(const AttachmentPick& pick);
    void requestAttachmentDeletion(const TaskAttachment& attachment);
    // The confirmation's destructive button; the dialog's closing then clears the pending attachment.
    void confirmAttachmentDeletion();
    void clearPendingAttachmentDeletion();
    void addRelation();
    void deleteRelation(const RelatedTaskItem& item);
    void duplicateTask();
    // Queues the task for the session's deletion flow and closes the sheet by clearing the presentation.
    void handOverForDeletion();

signals:
    // Once per burst of changes, after the lists were recomputed.
    void changed();
    void pendingAttachmentDeletionChanged();
    // A save or a duplication succeeded: the sheet closes.
    void dismissRequested();

private:
    void scheduleRecompute();
    // The session's copy as it is at this moment, else the given task.
    VikunjaTask currentTaskNow() const;
    // Keeps `m_latestCopy` up with the session.
    void followSession();
    void recompute();
    void recomputeCandidates();
    void draftChanged();
    void rememberUsers(const QList<VikunjaUser>& users);
    void runSearch();
    void setFlag(bool& flag, bool value);
    void finishAction(bool TaskEditorModel::*flag);

    static QCoro::Task<void> load(QPointer<TaskEditorModel> self, QPointer<AppSession> session, qint64 id,
                                  qint64 projectID);
    static QCoro::Task<void> act(QPointer<TaskEditorModel> self, QPointer<AppSession> session,
                                 bool TaskEditorModel::*flag, std::function<QCoro::Task<bool>(AppSession&)> call,
                                 std::function<void(TaskEditorModel&, bool)> after);
    static QCoro::Task<void> upload(QPointer<TaskEditorModel> self, QPointer<AppSession> session, QStringList paths,
                                    std::shared_ptr<SerialExecutor> executor);

    QPointer<AppSession> m_session;
    VikunjaTask m_task;
    TaskDraftHolder* m_holder = nullptr;
    bool m_started = false;
    // The lists follow a burst of session signals once, at the end of the event-loop turn.
    OncePerTurn m_recomputeTurn{this, [this] { recompute(); }};
    // The candidates depend only on the tasks and the search text.
    bool m_candidatesDirty = true;
    qint64 m_lastProjectID = 0;

    bool m_isUploadingAttachments = false;
    bool m_isDeletingAttachment = false;
    bool m_isAddingRelation = false;
    bool m_isDeletingRelation = false;
    bool m_isDuplicating = false;
    std::optional<QString> m_importErrorMessage;
    std::optional<PendingAttachmentDeletion> m_pendingAttachmentDeletion;
    TaskRelationKind m_relationKind = TaskRelationKind::related;
    std::optional<qint64> m_otherTaskID;
    QString m_relationSearch;
    QString m_assigneeQuery;
    QTimer* m_assigneeSearchTimer = nullptr;
    QHash<qint64, VikunjaUser> m_knownAssignees;

    VikunjaTask m_currentTask;
    // The task as the session last held it, what a save writes the user's changes onto; the given task until then.
    VikunjaTask m_latestCopy;
    qint64 m_seenResolution = 0;
    QList<VikunjaLabel> m_availableLabels;
    QList<VikunjaUser> m_availableAssignees;
    QList<VikunjaTask> m_relationCandidates;
    QList<TaskAttachment> m_attachments;

    std::shared_ptr<SerialExecutor> m_fileReader;
};
