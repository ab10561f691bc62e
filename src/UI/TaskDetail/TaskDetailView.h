#pragma once

#include "Model/VikunjaModels.h"
#include "UI/Shell/AppContext.h"
#include "UI/TaskDetail/TaskDetailModel.h"

#include <QWidget>

#include <optional>

class AttachmentsSection;
class BusyIndicator;
class CommentsSection;
class QLabel;
class QScrollArea;
class QStackedLayout;
class QToolButton;
class RelationsSection;
class TaskActionsMenu;
class TaskDescriptionSection;
class TaskDetailHeader;
class TaskDetailMetadata;

// The detail column: one task named by its id, resolved anew from the session on every change, as a scrolling
// column (header, facts, description, comments, attachments, related tasks) under its own bar (Copy Link, Edit,
// Task Actions). "Loading Task…" while the id resolves to nothing. Loads the task's detail, attachments and
// comments once per id while shown.
class TaskDetailView : public QWidget
{
    Q_OBJECT

public:
    TaskDetailView(const AppContext& context, qint64 taskID, std::optional<VikunjaTask> fallbackTask,
                   QWidget* parent = nullptr);
    TaskDetailView(const AppContext& context, qint64 taskID, QWidget* parent = nullptr)
        : TaskDetailView(context, taskID, std::nullopt, parent)
    {}

    // Shows another task in the same pane.
    void setTaskID(qint64 taskID);
    qint64 taskID() const;

    TaskDetailModel* model() const { return m_model; }
    bool isShowingContent() const;
    QWidget* loadingPage() const { return m_loading; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* column() const { return m_column; }
    QWidget* bar() const { return m_bar; }
    QToolButton* copyLinkButton() const { return m_copyLink; }
    QToolButton* editButton() const { return m_edit; }
    QToolButton* actionsButton() const { return m_actions; }
    TaskActionsMenu* actionsMenu() const { return m_actionsMenu; }
    TaskDetailHeader* header() const { return m_header; }
    TaskDetailMetadata* metadata() const { return m_metadata; }
    TaskDescriptionSection* descriptionSection() const { return m_description; }
    CommentsSection* comments() const { return m_comments; }
    AttachmentsSection* attachments() const { return m_attachments; }
    RelationsSection* relations() const { return m_relations; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void apply();
    void relayout(const QList<QWidget*>& sections);
    void applyMetrics();
    // Scrolls the comment just sent into view once its row is laid out.
    void revealSentComment();

    AppContext m_context;
    TaskDetailModel* m_model = nullptr;
    // What the parts were last given.
    std::optional<TaskDetailModel::State> m_shown;
    std::optional<qint64> m_sentCommentID;
    QStackedLayout* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_bar = nullptr;
    QToolButton* m_copyLink = nullptr;
    QToolButton* m_edit = nullptr;
    QToolButton* m_actions = nullptr;
    TaskActionsMenu* m_actionsMenu = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_page = nullptr;
    QWidget* m_column = nullptr;
    TaskDetailHeader* m_header = nullptr;
    TaskDetailMetadata* m_metadata = nullptr;
    TaskDescriptionSection* m_description = nullptr;
    CommentsSection* m_comments = nullptr;
    AttachmentsSection* m_attachments = nullptr;
    RelationsSection* m_relations = nullptr;
};
