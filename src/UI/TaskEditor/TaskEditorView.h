#pragma once

#include "UI/Shell/AppContext.h"
#include "UI/Shell/HostedScreen.h"
#include "UI/TaskEditor/TaskEditorValues.h"

#include <QMessageBox>
#include <QPointer>

#include <functional>

class BusyIndicator;

class QPushButton;
class QScrollArea;
class TaskAttachmentsSection;
class TaskBasicsSection;
class TaskEditorModel;
class TaskManagementSection;
class TaskOrganizationSection;
class TaskProgressSection;
class TaskRelationsSection;
class TaskRemindersSection;
class TaskRepeatSection;
class TaskScheduleSection;

// The Edit Task sheet: the nine sections of one task in a scroll area, with "Cancel" and "Save" below. The state
// lives in `TaskEditorModel`; the sheet shows it, keeps the sections in step and asks before deleting an attachment.
class TaskEditorView : public HostedScreen
{
    Q_OBJECT

public:
    // Hands the picked files (or the picker's failure) to `done`; the real one is a window-modal file dialog.
    using AttachmentPicker = std::function<void(QWidget* parent, std::function<void(AttachmentPick)> done)>;

    TaskEditorView(const AppContext& context, VikunjaTask task, QWidget* parent = nullptr);
    ~TaskEditorView() override;

    TaskEditorModel* model() const { return m_model; }
    void setAttachmentPicker(AttachmentPicker picker) { m_picker = std::move(picker); }
    static void pickWithFileDialog(QWidget* parent, std::function<void(AttachmentPick)> done);

    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* form() const { return m_form; }
    QPushButton* cancelButton() const { return m_cancel; }
    QPushButton* saveButton() const { return m_save; }
    BusyIndicator* savingIndicator() const { return m_spinner; }
    TaskBasicsSection* basicsSection() const { return m_basics; }
    TaskOrganizationSection* organizationSection() const { return m_organization; }
    TaskScheduleSection* scheduleSection() const { return m_schedule; }
    TaskRemindersSection* remindersSection() const { return m_reminders; }
    TaskRepeatSection* repeatSection() const { return m_repeat; }
    TaskProgressSection* progressSection() const { return m_progress; }
    TaskAttachmentsSection* attachmentsSection() const { return m_attachments; }
    TaskRelationsSection* relationsSection() const { return m_relations; }
    TaskManagementSection* managementSection() const { return m_management; }
    // The open "Delete Attachment?" confirmation, or null.
    QMessageBox* attachmentConfirmation() const { return m_confirmation; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyMinimumSize();
    void showAttachmentConfirmation();
    void cancel();

    AppContext m_context;
    TaskEditorModel* m_model = nullptr;
    AttachmentPicker m_picker;
    bool m_hasBeenShown = false;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_form = nullptr;
    TaskBasicsSection* m_basics = nullptr;
    TaskOrganizationSection* m_organization = nullptr;
    TaskScheduleSection* m_schedule = nullptr;
    TaskRemindersSection* m_reminders = nullptr;
    TaskRepeatSection* m_repeat = nullptr;
    TaskProgressSection* m_progress = nullptr;
    TaskAttachmentsSection* m_attachments = nullptr;
    TaskRelationsSection* m_relations = nullptr;
    TaskManagementSection* m_management = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    BusyIndicator* m_spinner = nullptr;
    QPointer<QMessageBox> m_confirmation;
};
