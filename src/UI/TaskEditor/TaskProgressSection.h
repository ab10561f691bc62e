/*
 * Declares a settings section that edits part of a draft it doesn't own. The accessors hand out
 * the section's own controls, and refresh is the one place that brings them in line with the
 * draft.
 */
#pragma once

#include "UI/Settings/SettingsSection.h"

#include <QPointer>

class QComboBox;
class QLabel;
class QSlider;
class TaskColorEditor;
class TaskDraftHolder;

// "Progress and Appearance": the priority, the progress slider in tenths with its percentage, and the colour.
class TaskProgressSection : public SettingsSection
{
    Q_OBJECT

public:
    explicit TaskProgressSection(TaskDraftHolder* holder, QWidget* parent = nullptr);

    QComboBox* priorityPicker() const { return m_priority; }
    QSlider* progressSlider() const { return m_progress; }
    QString percentText() const;
    TaskColorEditor* colorEditor() const { return m_color; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    // Becomes null when the holder is destroyed, which is why each use in the handlers and in
    // refresh checks it first.
    QPointer<TaskDraftHolder> m_holder;
    QComboBox* m_priority = nullptr;
    QSlider* m_progress = nullptr;
    QLabel* m_percent = nullptr;
    TaskColorEditor* m_color = nullptr;
};
