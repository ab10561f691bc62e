/*
 * Declares the settings section that picks the Quick Entry shortcut, with refresh() bringing its
 * combo box in line with the settings.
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

class QuickEntryShortcutSection : public SettingsSection
{
    Q_OBJECT

public:
    explicit QuickEntryShortcutSection(QuickEntryShortcutSettings* settings, QWidget* parent = nullptr);

private:
    void refresh();

    /* Not owned: it turns null if the settings object is destroyed before the section. */
    QPointer<QuickEntryShortcutSettings> m_settings;
    QComboBox* m_shortcut = nullptr;
};
