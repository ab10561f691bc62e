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

/* A settings section with a single switch, whose footer text changes with the state of the
   setting. */
class ConstellationSettingsSection : public SettingsSection
{
    Q_OBJECT

public:
    explicit ConstellationSettingsSection(ConstellationSettings* constellation, QWidget* parent = nullptr);

private:
    void refresh();

    /* Weak, as the section doesn't own the settings; refresh() does nothing once they are gone. */
    QPointer<ConstellationSettings> m_constellation;
    QCheckBox* m_enabled = nullptr;
};
