/*
 * Lays out the sheet around one TaskEditorModel and keeps both in step through a loop: a section's
 * callback or an edit of the draft reaches the model or its draft holder, their change signals
 * call refresh, and refresh writes the current state back into the widgets. Six sections edit the
 * draft through the holder they are given, while attachments, relations and management report
 * through callbacks set in the constructor. The model is started on the first show, not on
 * construction. The sheet does not close itself but emits dismissRequested, on its own cancel or
 * on the model's request.
 */
#include "UI/TaskEditor/TaskEditorView.h"

#include "Session/AppSession.h"
#include "UI/Common/BusyIndicator.h"
#include "UI/Common/FormWheel.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/TaskEditor/TaskAttachmentsSection.h"
#include "UI/TaskEditor/TaskBasicsSection.h"
#include "UI/TaskEditor/TaskEditorControls.h"
#include "UI/TaskEditor/TaskEditorModel.h"
#include "UI/TaskEditor/TaskManagementSection.h"
#include "UI/TaskEditor/TaskOrganizationSection.h"
#include "UI/TaskEditor/TaskProgressSection.h"
#include "UI/TaskEditor/TaskRelationsSection.h"
#include "UI/TaskEditor/TaskRemindersSection.h"
#include "UI/TaskEditor/TaskRepeatSection.h"
#include "UI/TaskEditor/TaskScheduleSection.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QtMath>

TaskEditorView::TaskEditorView(const AppContext& context, VikunjaTask task, QWidget* parent)
    : HostedScreen(parent)
    , m_context(context)
    , m_picker(&TaskEditorView::pickWithFileDialog)
{
    setObjectName(QStringLiteral("taskEditor"));
    setWindowTitle(tr("Edit Task"));
    // Created before the sections, because six of them take its draft holder. The sheet is its
    // parent and so owns it.
    m_model = new TaskEditorModel(context.session, std::move(task), this);
    TaskDraftHolder* holder = m_model->holder();
    const Calendar calendar = Calendar::system();

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("taskEditor.scroll"));
    // Lets the form take the width of the scroll area; otherwise it would stay at its own size.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_form = new QWidget(m_scroll);
    m_form->setObjectName(QStringLiteral("taskEditor.form"));
    auto* formLayout = new QVBoxLayout(m_form);
    formLayout->setContentsMargins(20, 16, 20, 16);
    formLayout->setSpacing(18);
    m_basics = new TaskBasicsSection(holder, m_form);
    m_organization = new TaskOrganizationSection(holder, m_form);
    m_schedule = new TaskScheduleSection(holder, calendar, m_form);
    m_reminders = new TaskRemindersSection(holder, calendar, m_form);
    m_repeat = new TaskRepeatSection(holder, m_form);
    m_progress = new TaskProgressSection(holder, m_form);
    m_attachments = new TaskAttachmentsSection(m_form);
    m_relations = new TaskRelationsSection(m_form);
    m_management = new TaskManagementSection(m_form);
    // The order of this list is the order on screen. A section left out would be a child of the
    // form without a place in its layout.
    for (QWidget* section : std::initializer_list<QWidget*>{m_basics, m_organization, m_schedule, m_reminders, m_repeat,
                                                            m_progress, m_attachments, m_relations, m_management})
        formLayout->addWidget(section);
    formLayout->addStretch(1);
    m_scroll->setWidget(m_form);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Only the scroll area stretches, so the divider and the buttons stay in view while the form
    // scrolls.
    layout->addWidget(m_scroll, 1);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(20, 10, 20, 16);
    buttonRow->setSpacing(6);
    buttonRow->addStretch(1);
    m_spinner = new BusyIndicator(0, this);
    m_spinner->setObjectName(QStringLiteral("taskEditor.savingIndicator"));
    m_spinner->setAccessibleName(QString());
    m_spinner->hide();
    buttonRow->addWidget(m_spinner);
    // The desktop's order of the two roles.
    auto* buttons = new QDialogButtonBox(this);
    m_cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("taskEditor.cancel"));
    m_save = buttons->addButton(tr("Save"), QDialogButtonBox::AcceptRole);
    m_save->setObjectName(QStringLiteral("taskEditor.save"));
    // Return is handled in keyPressEvent, which first checks that saving is possible, so neither
    // button asks to be the default one.
    for (QPushButton* button : {m_cancel, m_save}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    buttonRow->addWidget(buttons);
    layout->addLayout(buttonRow);

    // Cancel goes through the sheet's own check for a busy editor, while Save goes straight to the
    // model.
    connect(m_cancel, &QPushButton::clicked, this, &TaskEditorView::cancel);
    connect(m_save, &QPushButton::clicked, m_model, &TaskEditorModel::save);
    connect(m_model, &TaskEditorModel::changed, this, &TaskEditorView::refresh);
    connect(m_model, &TaskEditorModel::dismissRequested, this, &HostedScreen::dismissRequested);
    connect(m_model, &TaskEditorModel::pendingAttachmentDeletionChanged, this,
            &TaskEditorView::showAttachmentConfirmation);
    // Save and busy follow every edit at once, not only at the end of the turn.
    connect(holder, &TaskDraftHolder::draftChanged, this, &TaskEditorView::refresh);

    m_organization->setAssigneeQueryEdited([this](const QString& query) { m_model->setAssigneeQuery(query); });
    // The picker is read at the click, so one set later with setAttachmentPicker is the one used.
    m_attachments->setOnAdd([this] {
        // The answer may come long after the click. If the sheet is gone by then, the pick is
        // dropped.
        const QPointer<TaskEditorView> self(this);
        m_picker(this, [self](AttachmentPick pick) {
            if (self)
                self->m_model->importAttachments(pick);
        });
    });
    // This only passes on the request. The question is asked when the model signals a pending
    // deletion, and the model is told to go ahead only after the answer.
    m_attachments->setOnDelete(
        [this](const TaskAttachment& attachment) { m_model->requestAttachmentDeletion(attachment); });
    m_relations->kindChosen = [this](TaskRelationKind kind) { m_model->setRelationKind(kind); };
    m_relations->otherTaskIDEdited = [this](std::optional<qint64> id) { m_model->setOtherTaskID(id); };
    m_relations->searchEdited = [this](const QString& text) { m_model->setRelationSearch(text); };
    m_relations->candidateChosen = [this](const VikunjaTask& candidate) { m_model->chooseCandidate(candidate); };
    m_relations->onAdd = [this] { m_model->addRelation(); };
    m_relations->onDelete = [this](const RelatedTaskItem& item) { m_model->deleteRelation(item); };
    m_management->onDuplicate = [this] { m_model->duplicateTask(); };
    m_management->onDelete = [this] { m_model->handOverForDeletion(); };

    FormWheel::guard(this);
    // Comes after the sections, buttons and callbacks, because it writes into widgets that must
    // all exist by now.
    refresh();
    applyMinimumSize();
}

TaskEditorView::~TaskEditorView() = default;

// Returns at once and answers through `done` later: with the chosen files, or with an empty pick
// when the dialog closes without any. `parent` must not be null, since its window becomes the
// dialog's parent.
void TaskEditorView::pickWithFileDialog(QWidget* parent, std::function<void(AttachmentPick)> done)
{
    auto* dialog = new QFileDialog(parent->window(), tr("Add Attachments"));
    dialog->setObjectName(QStringLiteral("taskEditor.filePicker"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Shared by both handlers, which run after this function has returned. It keeps `finished`
    // from sending an empty pick after the files were already handed over.
    auto answered = std::make_shared<bool>(false);
    connect(dialog, &QFileDialog::filesSelected, dialog, [done, answered](const QStringList& files) {
        *answered = true;
        // The error stays unset: this picker reports no failure of its own.
        done(AttachmentPick{files, std::nullopt});
    });
    connect(dialog, &QDialog::finished, dialog, [done, answered] {
        // Closed without a choice: an empty pick, which changes nothing.
        if (!*answered)
            done(AttachmentPick{});
    });
    dialog->open();
}

void TaskEditorView::showEvent(QShowEvent* event)
{
    // Filled before the first paint.
    const bool first = !m_hasBeenShown;
    // Runs once in the sheet's life. Hiding and showing it again neither restarts the model nor
    // moves the focus.
    if (first) {
        m_hasBeenShown = true;
        m_model->start();
        applyMinimumSize();
    }
    HostedScreen::showEvent(event);
    if (!first)
        return;
    // The cursor in the title, so that typing goes there at once. Once the sheet is on screen, so that the window
    // that shows it does not take the focus back.
    QTimer::singleShot(0, this, [this] {
        QLineEdit* title = m_basics->titleField();
        // A busy editor disables the whole form and the title with it; the focus then stays where
        // it is.
        if (title->isEnabled())
            title->setFocus(Qt::OtherFocusReason);
    });
}

// Reads everything anew from the model and pushes it into the widgets. It runs on every draft
// change, so typing triggers it too, and the setters it calls have to cope with values that have
// not changed.
void TaskEditorView::refresh()
{
    AppSession* session = m_model->session();
    const bool busy = m_model->editorIsBusy();
    // Saving drives only the spinner and the button's text. What can be used follows from busy and
    // canSave.
    const bool saving = session && session->isSavingTask();
    m_form->setEnabled(!busy);
    m_cancel->setEnabled(!busy);
    m_save->setEnabled(m_model->canSave());
    m_save->setText(saving ? tr("Saving…") : tr("Save"));
    m_spinner->setVisible(saving);
    // Follows the same flag as the Cancel button, so the ways to close the sheet are switched
    // together.
    setInteractiveDismissDisabled(busy);

    // Without a session the project list and the loading indicator keep what they last showed.
    if (session) {
        m_organization->setProjects(session->writableProjectPaths());
        m_organization->setLoadingAssignees(session->isLoadingAssignableUsers());
    }
    m_organization->setLabels(m_model->availableLabels());
    m_organization->setAssignees(m_model->availableAssignees());
    // Safe to send back while the user types: the section leaves the field's text alone as long as
    // it has the focus.
    m_organization->setAssigneeQuery(m_model->assigneeQuery());

    m_attachments->setAttachments(m_model->attachments());
    m_attachments->setUploading(m_model->isUploadingAttachments());
    m_attachments->setCanModify(!busy);
    m_attachments->setErrorMessage(m_model->importErrorMessage());

    m_relations->setTask(m_model->currentTask());
    m_relations->setCandidates(m_model->relationCandidates());
    m_relations->setRelationKind(m_model->relationKind());
    m_relations->setOtherTaskID(m_model->otherTaskID());
    m_relations->setSearchText(m_model->relationSearch());
    m_relations->setAdding(m_model->isAddingRelation());
    m_relations->setCanModify(!busy);

    const bool canChange = m_model->canDuplicateOrDelete();
    // Duplicate and Delete share one condition; the running duplication is passed separately,
    // because it changes only its own button.
    m_management->setState(m_model->isDuplicating(), canChange, canChange, m_model->hasUnsavedChanges());
}

// Serves both the Cancel button and Escape. The button is disabled while busy, but the key is not,
// so the check has to be here.
void TaskEditorView::cancel()
{
    // Nothing is saved and nothing asked; refused while busy.
    if (!m_model->editorIsBusy())
        emit dismissRequested();
}

void TaskEditorView::showAttachmentConfirmation()
{
    const std::optional<PendingAttachmentDeletion>& pending = m_model->pendingAttachmentDeletion();
    // The signal may also come when the request is cleared, and then there is nothing to ask.
    // While a box is open no second one is made; the guarded pointer turns null once that box is
    // deleted, which lets the next request through.
    if (!pending || m_confirmation)
        return;
    auto* box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("taskEditor.deleteAttachmentConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    // The name is shown literally: a file called "<b>a</b>.txt" must not be read as markup.
    box->setTextFormat(Qt::PlainText);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(tr("Delete Attachment?"));
    box->setText(tr("Delete Attachment?"));
    box->setInformativeText(tr("This permanently removes %1 from the task.").arg(pending->name));
    // In a button's text "&" marks a shortcut letter, so the name is escaped here, while the plain
    // message above takes it as it is.
    QPushButton* remove = box->addButton(tr("Delete %1").arg(TaskEditorControls::escapedMnemonic(pending->name)),
                                         QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("taskEditor.confirmDeleteAttachment"));
    QPushButton* keep = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
    keep->setObjectName(QStringLiteral("taskEditor.cancelDeleteAttachment"));
    // Return never deletes.
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    const QPointer<TaskEditorModel> model(m_model);
    connect(box, &QMessageBox::finished, this, [box, remove, model] {
        if (!model)
            return;
        // Only the destructive button confirms; Cancel and Escape fall through to the clearing.
        // Confirming is passed no attachment, so it has to come before the pending one is cleared.
        if (box->clickedButton() == remove)
            model->confirmAttachmentDeletion();
        model->clearPendingAttachmentDeletion();
    });
    m_confirmation = box;
    box->open();
}

void TaskEditorView::keyPressEvent(QKeyEvent* event)
{
    // Shift and the keypad flag are ignored. Enter on the keypad therefore counts as plain, while
    // Ctrl+Return leaves the Control bit set and goes on to the base class.
    const bool plain = !(event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier));
    if (event->key() == Qt::Key_Escape && plain) {
        cancel();
        // Accepted even when cancel() refused, so that a busy sheet does not pass Escape on to a
        // handler that might close it.
        event->accept();
        return;
    }
    // The description keeps Return for its own lines: it never lets the key reach the sheet.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && plain) {
        // The button's state was set from canSave in refresh, so the key can save exactly when the
        // button can.
        if (m_save->isEnabled())
            m_model->save();
        // Accepted even if nothing was saved, which keeps Return from reaching the base class or a
        // parent.
        event->accept();
        return;
    }
    HostedScreen::keyPressEvent(event);
}

void TaskEditorView::changeEvent(QEvent* event)
{
    HostedScreen::changeEvent(event);
    // The minimum size depends on the zoom, so it is worked out again when the style changes.
    if (event->type() == QEvent::StyleChange)
        applyMinimumSize();
}

// Scales the base size of 500 by 680 and rounds up, so that the sheet is never a fraction too
// small. A zoom of 1.125 gives 562.5 by 765 and so 563 by 765.
void TaskEditorView::applyMinimumSize()
{
    const double zoom = AppScaledSurface::zoomFactor(this);
    setSheetMinimumSize(QSize(qCeil(500 * zoom), qCeil(680 * zoom)));
}
