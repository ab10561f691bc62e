/*
 * Puts one stored Boolean on screen as a checkbox. A click is written to the setting and refresh()
 * then shows what the setting holds; a change made elsewhere reaches the same refresh() through
 * the setting's changed signal.
 */
#include "UI/Settings/QuickAddMagicSettingsSection.h"

#include "Session/StoredSetting.h"
#include "UI/Settings/SettingsControls.h"

#include <QCheckBox>

using namespace SettingsControls;

QuickAddMagicSettingsSection::QuickAddMagicSettingsSection(std::shared_ptr<QSettings> defaults, QWidget* parent)
    : SettingsSection(tr("Quick Add Magic"), parent)
{
    setObjectName(QStringLiteral("settings.section.quickAddMagic"));
    // A child of the section, so Qt deletes it with the section and the handlers below can use it
    // unchecked.
    m_isEnabled = new StoredSetting(std::move(defaults), isEnabledKey, true, this);
    m_enabled = checkBox(tr("Quick Add Magic"), QStringLiteral("settings.quickAddMagic.enabled"));
    addControl(m_enabled);
    setFooter(tr("Type a due date, a priority, a project, or a label straight into a task's title — “Renew passport "
                 "+Errands !3 tomorrow” — and it becomes structured instead of staying text. On by default, in the "
                 "New Task sheet and Quick Entry."));
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) {
        m_isEnabled->setValue(on);
        refresh();
    });
    connect(m_isEnabled, &StoredSetting::changed, this, &QuickAddMagicSettingsSection::refresh);
    refresh();
}

void QuickAddMagicSettingsSection::refresh()
{
    showChecked(m_enabled, m_isEnabled->boolValue());
}
