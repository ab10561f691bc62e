#pragma once

#include "UI/Settings/SettingsSection.h"

#include <QPointer>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class TaskDraftHolder;

// "Task": the title, the description as typed, and the completed and favourite switches.
class TaskBasicsSection : public SettingsSection
{
    Q_OBJECT

public:
    explicit TaskBasicsSection(TaskDraftHolder* holder, QWidget* parent = nullptr);

    QLineEdit* titleField() const { return m_title; }
    QPlainTextEdit* descriptionEditor() const { return m_description; }
    QCheckBox* completedSwitch() const { return m_done; }
    QCheckBox* favoriteSwitch() const { return m_favorite; }

    // The editor's text as typed: paragraph and line separators as line feeds, no-break spaces kept.
    static QString typedText(const QPlainTextEdit* editor);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void applyZoom();

    QPointer<TaskDraftHolder> m_holder;
    QLineEdit* m_title = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QCheckBox* m_done = nullptr;
    QCheckBox* m_favorite = nullptr;
};
