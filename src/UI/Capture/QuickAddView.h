#pragma once

#include "UI/Capture/CaptureModel.h"
#include "UI/Shell/HostedScreen.h"

#include <memory>
#include <optional>

class AutoGrowingTextEdit;
class BusyIndicator;
class ContentUnavailableView;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// The New Task sheet: one typed line with a preview of what quick-add magic understood, a project, an optional due
// date and notes. "Add Task" creates the task with everything the line says and closes the sheet; a creation that
// fails leaves every field as typed. With no project the user may write to, a placeholder replaces the form. It reads
// its model only.
class QuickAddView : public HostedScreen
{
    Q_OBJECT

public:
    explicit QuickAddView(std::unique_ptr<CaptureModel> model, QWidget* parent = nullptr);
    ~QuickAddView() override;

    const TaskEntryDraft& draft() const { return m_draft; }
    bool isSubmitting() const { return m_isSubmitting; }
    // What the line says beyond its title, worked out on each change of the line or of the lists it reads.
    const std::optional<ParsedQuickAdd>& parsedQuickAdd() const { return m_parsed; }
    std::optional<QString> previewText() const { return m_previewText; }
    bool canSubmit() const;
    // The project and due date the task would get from the line and the controls together, as the form shows them.
    const QuickAddOutcome& outcome() const { return m_outcome; }

    // Creates the task when "Add Task" is enabled; the sheet closes once the whole sequence has run.
    void submit();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeForm();
    void projectsChanged();
    void fillProjectPicker();
    void reconcileProject();
    void refreshPreview();
    void showOutcome();
    QuickAddInput input() const;
    void refreshState();
    void setSubmitting(bool submitting);
    void applyMinimumSize();

    std::unique_ptr<CaptureModel> m_model;
    TaskEntryDraft m_draft;
    bool m_isSubmitting = false;
    bool m_hasBeenShown = false;
    std::optional<ParsedQuickAdd> m_parsed;
    std::optional<QString> m_previewText;
    QuickAddOutcome m_outcome;

    QStackedWidget* m_content = nullptr;
    QWidget* m_form = nullptr;
    ContentUnavailableView* m_placeholder = nullptr;
    QLineEdit* m_title = nullptr;
    QWidget* m_previewRow = nullptr;
    QLabel* m_preview = nullptr;
    QComboBox* m_project = nullptr;
    QCheckBox* m_hasDueDate = nullptr;
    QLabel* m_dueLabel = nullptr;
    QDateTimeEdit* m_dueDate = nullptr;
    QWidget* m_dueSource = nullptr;
    QFormLayout* m_optionsLayout = nullptr;
    AutoGrowingTextEdit* m_notes = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_add = nullptr;
    BusyIndicator* m_busy = nullptr;
};
