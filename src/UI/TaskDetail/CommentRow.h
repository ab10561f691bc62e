#pragma once

#include "Model/DescriptionContent.h"
#include "Model/TaskComment.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include "Session/AppSession.h"
class AutoGrowingTextEdit;
class DescriptionView;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;

// One comment: its author, when it was written and whether it was edited, its text, and the inline editor while
// it is being edited. Its content is prepared again only when the comment's text changes.
class CommentRow : public QWidget
{
    Q_OBJECT

public:
    CommentRow(AppSession* session, QWidget* parent = nullptr);

    // `task` is the task the comment belongs to, for the session's operations.
    void setComment(const TaskComment& comment, const VikunjaTask& task, TaskDescriptionFormat format);
    const TaskComment& comment() const { return m_comment; }
    // Both permissions hold: the row has its menu.
    void setModifiable(bool modifiable);
    bool isModifiable() const { return m_modifiable; }
    void setDividerVisible(bool visible);

    // Opens the editor seeded with the comment's text (as plain text when the format is HTML).
    void beginEditing();
    void endEditing();
    bool isEditing() const { return m_editing; }
    bool isSaving() const { return m_saving; }
    bool canSave() const;
    // Saves the edit when it may; the section closes the editor once the session took it.
    void save();

    QLabel* authorLabel() const { return m_author; }
    QLabel* dateLabel() const { return m_date; }
    QLabel* editedLabel() const { return m_edited; }
    DescriptionView* body() const { return m_body; }
    // The editor and its buttons exist once the row was first edited.
    AutoGrowingTextEdit* editor() const { return m_editor; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QFrame* divider() const { return m_divider; }
    int contentPreparations() const { return m_preparations; }
    // The context menu as it would open now; none without the permissions.
    QMenu* contextMenu();
    // The date texts follow the clock and the locale.
    void refreshDate();

signals:
    void editRequested(qint64 commentID);
    void editCancelled();
    void saved(qint64 commentID);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeEditor();
    QCoro::Task<void> runSave(QString text);
    void updateEditorState();
    bool popupMenu(const QPoint& globalPos);

    QPointer<AppSession> m_session;
    TaskComment m_comment;
    VikunjaTask m_task;
    TaskDescriptionFormat m_format = TaskDescriptionFormat::markdown;
    bool m_hasContent = false;
    bool m_modifiable = false;
    bool m_editing = false;
    bool m_saving = false;
    int m_preparations = 0;
    QLabel* m_author = nullptr;
    QLabel* m_date = nullptr;
    QLabel* m_edited = nullptr;
    DescriptionView* m_body = nullptr;
    QWidget* m_editorBox = nullptr;
    AutoGrowingTextEdit* m_editor = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QFrame* m_divider = nullptr;
    QPointer<QMenu> m_menu;
};
