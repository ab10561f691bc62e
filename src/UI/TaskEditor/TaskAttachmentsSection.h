#pragma once

#include "Model/VikunjaModels.h"
#include "UI/Settings/SettingsSection.h"

#include <QHash>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

// "Attachments": the task's files with their sizes and delete buttons, the add button and, under the footer, the
// last import failure in red. The sheet supplies everything; the section only shows it and calls back.
class TaskAttachmentsSection : public SettingsSection
{
    Q_OBJECT

public:
    explicit TaskAttachmentsSection(QWidget* parent = nullptr);

    void setAttachments(const QList<TaskAttachment>& attachments);
    void setUploading(bool uploading);
    void setCanModify(bool canModify);
    void setErrorMessage(const std::optional<QString>& message);
    void setOnAdd(std::function<void()> onAdd) { m_onAdd = std::move(onAdd); }
    void setOnDelete(std::function<void(const TaskAttachment&)> onDelete) { m_onDelete = std::move(onDelete); }

    QPushButton* addButton() const { return m_add; }
    QLabel* errorLabel() const { return m_error; }
    // The row of an attachment, its size text (null without a size) and its delete button; null when not listed.
    QWidget* row(qint64 attachmentID) const { return m_rows.value(attachmentID); }
    QLabel* sizeLabel(qint64 attachmentID) const;
    QToolButton* deleteButton(qint64 attachmentID) const;
    qsizetype rowCount() const { return m_rows.size(); }

private:
    QWidget* makeRow(const TaskAttachment& attachment);
    void refreshButtons();

    QList<TaskAttachment> m_attachments;
    bool m_uploading = false;
    bool m_canModify = true;
    std::function<void()> m_onAdd;
    std::function<void(const TaskAttachment&)> m_onDelete;

    QWidget* m_list = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QHash<qint64, QWidget*> m_rows;
    QPushButton* m_add = nullptr;
    QLabel* m_error = nullptr;
};
