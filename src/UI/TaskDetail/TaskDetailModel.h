#pragma once

#include "Core/OncePerTurn.h"
#include "Model/DescriptionContent.h"
#include "Model/TaskComment.h"
#include "Model/TaskMetadataRows.h"
#include "Model/VikunjaModels.h"

#include <QList>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <optional>

#include "Session/AppSession.h"

// What the detail pane shows of one task, derived from the session: the task resolved anew on every change, what
// may be done with it, its comments and attachments. It follows the session's signals and announces one `changed`
// per turn of the event loop, and only when something it derives did change.
class TaskDetailModel : public QObject
{
    Q_OBJECT

public:
    struct State
    {
        std::optional<VikunjaTask> task;
        bool isUpdating = false;
        bool canModify = false;
        // "Edit": the task may be changed and no sheet is on screen.
        bool canEdit = false;
        std::optional<QUrl> link;
        QList<TaskAttachment> attachments;
        QList<TaskComment> comments;
        bool isLoadingComments = false;
        bool canComment = false;
        bool isOffline = false;
        // The comments the user may change (both permissions hold).
        QSet<qint64> modifiableCommentIDs;
        TaskDescriptionFormat format = TaskDescriptionFormat::markdown;
        // The facts box, with the due colours as of the last refresh.
        QList<TaskMetadataRow> rows;

        bool operator==(const State&) const = default;
    };

    TaskDetailModel(AppSession* session, qint64 taskID, std::optional<VikunjaTask> fallbackTask,
                    QObject* parent = nullptr);

    AppSession* session() const { return m_session; }
    qint64 taskID() const { return m_taskID; }
    // A new id keeps the prepared description while the text stays the same; the fallback copy goes.
    void setTaskID(qint64 taskID);

    const State& state() const { return m_state; }
    const std::optional<VikunjaTask>& task() const { return m_state.task; }
    // Prepared once per change of the description text.
    const DescriptionContent& description() const { return m_description; }
    // How many times the description was prepared (for tests of its reuse).
    int descriptionPreparations() const { return m_descriptionPreparations; }

    // Starts the detail, attachment and comment loads for the id, once per id.
    void startLoading();
    // Works the state out again now (the pane also calls it on a locale change); announces a change if any.
    void refreshNow();
    // Asks for one refresh on the next turn of the event loop.
    void scheduleRefresh();

    // Commands of the pane.
    void toggleCompletion();
    void copyLink() const;
    void copyIdentifier() const;
    void copyID() const;
    void edit();
    // Reveals the related task when it is among the open tasks; otherwise opens the editor on the embedded copy.
    void openRelated(const VikunjaTask& related);

signals:
    void changed();

private:
    std::optional<VikunjaTask> resolve() const;

    QPointer<AppSession> m_session;
    qint64 m_taskID;
    std::optional<VikunjaTask> m_fallback;
    State m_state;
    std::optional<Utf8Text> m_descriptionWire;
    DescriptionContent m_description;
    int m_descriptionPreparations = 0;
    std::optional<qint64> m_loadedID;
    // What the rows were last worked out for; the same task on the same day in the same locale keeps them.
    struct RowsKey
    {
        VikunjaTask task;
        Instant day;
        QLocale locale;
        qint64 minute = 0;
        bool operator==(const RowsKey&) const = default;
    };
    std::optional<RowsKey> m_rowsKey;
    // A burst of session changes refreshes once.
    OncePerTurn m_refresh;
};
