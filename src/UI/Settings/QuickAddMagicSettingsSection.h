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

// The one stored flag that has no settings object: "quickAddMagic.isEnabled", on unless a Boolean false is stored.
class QuickAddMagicSettingsSection : public SettingsSection
{
    Q_OBJECT

public:
    static inline const QString isEnabledKey = QStringLiteral("quickAddMagic.isEnabled");

    explicit QuickAddMagicSettingsSection(std::shared_ptr<QSettings> defaults, QWidget* parent = nullptr);

private:
    void refresh();

    StoredSetting* m_isEnabled = nullptr;
    QCheckBox* m_enabled = nullptr;
};
