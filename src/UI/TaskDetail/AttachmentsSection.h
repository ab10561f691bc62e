#pragma once

#include "Model/VikunjaModels.h"
#include "UI/TaskDetail/AttachmentPreviewWindow.h"

#include <QCoroTask>
#include <QFileDialog>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

#include "Session/AppSession.h"

class AttachmentRow;

class QVBoxLayout;

// "Attachments": one row per attachment of the task. A click downloads the file through the session (one download
// at a time; clicks meanwhile are ignored) and opens it; the local copy can then be copied, shown in its folder or
// saved elsewhere. What was downloaded belongs to the task shown: another task starts afresh.
class AttachmentsSection : public QWidget
{
    Q_OBJECT

public:
    explicit AttachmentsSection(AppSession* session, QWidget* parent = nullptr);

    void setAttachments(qint64 taskID, const QList<TaskAttachment>& attachments);
    qint64 taskID() const { return m_taskID; }

    QList<AttachmentRow*> rows() const { return m_rows; }
    std::optional<qint64> downloadingID() const { return m_downloadingID; }
    std::optional<QString> localCopy(qint64 attachmentID) const;
    AttachmentPreviewWindow* preview() const { return m_preview; }
    QFileDialog* saveDialog() const { return m_dialog; }

    void open(const TaskAttachment& attachment);
    void copyFile(qint64 attachmentID) const;
    void showInFolder(qint64 attachmentID) const;
    void save(qint64 attachmentID);
    // Where the save dialog starts.
    void setSaveFolder(const QString& folder) { m_saveFolder = folder; }

private:
    QCoro::Task<void> download(TaskAttachment attachment);
    void showFile(const QString& path, const QString& name);
    void finishSave(qint64 attachmentID, const QString& target);
    void updateRows();

    QPointer<AppSession> m_session;
    qint64 m_taskID = 0;
    // Raised by every change of task: a download that ends later belongs to a task no longer shown.
    qint64 m_generation = 0;
    QList<TaskAttachment> m_attachments;
    QList<AttachmentRow*> m_rows;
    QVBoxLayout* m_list = nullptr;
    std::optional<qint64> m_downloadingID;
    QHash<qint64, QString> m_localCopies;
    QPointer<AttachmentPreviewWindow> m_preview;
    QPointer<QFileDialog> m_dialog;
    QString m_saveFolder;
};
