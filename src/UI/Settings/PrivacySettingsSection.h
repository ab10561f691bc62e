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

// Placed always, shown only when the build has somewhere to send error reports.
class PrivacySettingsSection : public SettingsSection
{
    Q_OBJECT

public:
    explicit PrivacySettingsSection(DiagnosticsSettings* diagnostics, QWidget* parent = nullptr);

    // Whether the section shows anything at all.
    bool isOffered() const { return m_offered; }

private:
    void refresh();

    QPointer<DiagnosticsSettings> m_diagnostics;
    QCheckBox* m_send = nullptr;
    bool m_offered = false;
};
