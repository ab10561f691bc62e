#pragma once

#include "UI/TaskDetail/TaskDetailModel.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include "Session/AppSession.h"
class BusyIndicator;
class CommentComposer;
class CommentRow;
class QLabel;
class QVBoxLayout;

// "Comments": what the session holds for the task, in its order, each row kept by comment id; a spinner while the
// first load runs, "No comments yet" without any; the composer below. Ctrl+Return saves the open editor, else sends.
class CommentsSection : public QWidget
{
    Q_OBJECT

public:
    explicit CommentsSection(AppSession* session, QWidget* parent = nullptr);

    void setState(const TaskDetailModel::State& state);

    QList<CommentRow*> rows() const;
    CommentRow* row(qint64 commentID) const { return m_rows.value(commentID); }
    std::optional<qint64> editingCommentID() const { return m_editing; }
    CommentComposer* composer() const { return m_composer; }
    BusyIndicator* loadingIndicator() const { return m_loading; }
    QLabel* emptyLabel() const { return m_empty; }

    // What Ctrl+Return does: saves the open editor when there is one, else sends.
    void submit();

signals:
    // The composer's comment was taken; its row joins the list with the next state.
    void commentSent(qint64 commentID);

private:
    void setEditing(std::optional<qint64> commentID);
    // Out of the list, kept hidden for another comment.
    void setAside(CommentRow* row);

    static constexpr qsizetype maximumSpareRows = 50;

    QPointer<AppSession> m_session;
    qint64 m_taskID = 0;
    bool m_hasTask = false;
    QList<qint64> m_order;
    QHash<qint64, CommentRow*> m_rows;
    QList<CommentRow*> m_spare;
    std::optional<qint64> m_editing;
    QLabel* m_heading = nullptr;
    BusyIndicator* m_loading = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    CommentComposer* m_composer = nullptr;
};
