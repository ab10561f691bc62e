#pragma once

#include "Model/TaskDates.h"
#include "UI/Capture/QuickEntryModel.h"

#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QHBoxLayout;

// The quick-entry panel's content: the line in large type, one line of what quick-add magic understood, and a
// row with the project, a quick due choice and "Add". Return creates the task, Escape hides the panel. It keeps
// what was typed between presentations; after a created task it clears the line and the due choice. It reads its
// model only, which the panel owns.
class QuickEntryView : public QWidget
{
    Q_OBJECT

public:
    // Laid out this wide (times the interface zoom).
    static constexpr double baseWidth = 540;

    // `model` outlives the view; `onFinish` hides the panel.
    QuickEntryView(QuickEntryModel* model, std::function<void()> onFinish, QWidget* parent = nullptr);
    ~QuickEntryView() override;

    QString title() const;
    qint64 projectID() const { return m_projectID; }
    qint64 reconciledProjectID() const { return m_reconciledProjectID; }
    RescheduleTarget dueDate() const { return m_dueDate; }
    const std::optional<ParsedQuickAdd>& parsedQuickAdd() const { return m_parsed; }
    bool canSubmit() const;
    // The project and due date the task would get from the line and the controls together, as the panel shows them.
    const QuickAddOutcome& outcome() const { return m_outcome; }

    // Creates the task when `canSubmit`; the panel stays as it is while the creation runs.
    void submit();
    // Keeps a project that is still writable, otherwise takes the session's default; focuses the line.
    void resetForPresentation();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fillProjectPicker();
    void showProjectChoice();
    void refreshPreview();
    QuickAddInput input(Instant now, const Calendar& calendar) const;
    void refreshState();
    void applyLengths();
    void fitDuePicker();

    QuickEntryModel* m_model = nullptr;
    std::function<void()> m_onFinish;
    qint64 m_projectID = 0;
    qint64 m_reconciledProjectID = 0;
    RescheduleTarget m_dueDate = RescheduleTarget::clear;
    std::optional<ParsedQuickAdd> m_parsed;
    QuickAddOutcome m_outcome;
    bool m_hasBeenShown = false;

    QVBoxLayout* m_layout = nullptr;
    QHBoxLayout* m_row = nullptr;
    QLineEdit* m_title = nullptr;
    QWidget* m_previewHolder = nullptr;
    QLabel* m_preview = nullptr;
    QComboBox* m_project = nullptr;
    QComboBox* m_due = nullptr;
    QPushButton* m_add = nullptr;
};
