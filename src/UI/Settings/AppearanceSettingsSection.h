/*
 * Declares a section whose controls mirror one shared settings object: clicks write to it, and
 * refresh() copies its state back.
 */
#pragma once

#include "UI/Settings/SettingsSection.h"

#include <QPointer>

#include <memory>

class AppSession;
class AppearanceSettings;
class ConstellationSettings;
class DiagnosticsSettings;
class NotificationCoordinating;
class QuickEntryShortcutSettings;
class SoftwareUpdates;
class StoredSetting;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QSettings;

// Interface zoom (a stepper through the setting's own setter), text size and the way back to both defaults.
class AppearanceSettingsSection : public SettingsSection
{
    Q_OBJECT

public:
    explicit AppearanceSettingsSection(AppearanceSettings* appearance, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    // Moves the zoom by `steps` increments, negative for smaller; the setter has the last word on
    // the result.
    void step(int steps);

    // Not owned, and cleared by Qt when the settings object is destroyed, so it is tested before
    // use.
    QPointer<AppearanceSettings> m_appearance;
    QLabel* m_zoomValue = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QComboBox* m_textSize = nullptr;
    QPushButton* m_reset = nullptr;
};
