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

// Every control below is written from its setting with its signals blocked, so that a value the setting normalises
// does not come back as a second write; every change made elsewhere shows at once.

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
    void step(int steps);

    QPointer<AppearanceSettings> m_appearance;
    QLabel* m_zoomValue = nullptr;
    QToolButton* m_zoomOut = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QComboBox* m_textSize = nullptr;
    QPushButton* m_reset = nullptr;
};

class ConstellationSettingsSection : public SettingsSection
{
    Q_OBJECT

public:
    explicit ConstellationSettingsSection(ConstellationSettings* constellation, QWidget* parent = nullptr);

private:
    void refresh();

    QPointer<ConstellationSettings> m_constellation;
    QCheckBox* m_enabled = nullptr;
};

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

class QuickEntryShortcutSection : public SettingsSection
{
    Q_OBJECT

public:
    explicit QuickEntryShortcutSection(QuickEntryShortcutSettings* settings, QWidget* parent = nullptr);

private:
    void refresh();

    QPointer<QuickEntryShortcutSettings> m_settings;
    QComboBox* m_shortcut = nullptr;
};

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
