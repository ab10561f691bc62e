/*
 * Declares the settings section for updates; it watches the update object through a `QPointer`
 * without owning it, so its handlers find null once that object has been destroyed.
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

class SoftwareUpdateSection : public SettingsSection
{
    Q_OBJECT

public:
    explicit SoftwareUpdateSection(SoftwareUpdates* updates, QWidget* parent = nullptr);

private:
    void refresh();

    QPointer<SoftwareUpdates> m_updates;
    QCheckBox* m_automatic = nullptr;
};
