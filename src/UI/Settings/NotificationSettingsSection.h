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

// The two reminder switches. The on/off switch goes through the coordinator, which stores it: the check box shows
// the stored value only, never the click.
class NotificationSettingsSection : public SettingsSection
{
    Q_OBJECT

public:
    NotificationSettingsSection(AppSession* session, NotificationCoordinating* coordinator, QWidget* parent = nullptr);

private:
    void refresh();

    QPointer<AppSession> m_session;
    NotificationCoordinating* m_coordinator = nullptr;
    QCheckBox* m_enabled = nullptr;
    QCheckBox* m_dueDate = nullptr;
    QWidget* m_warning = nullptr;
};
