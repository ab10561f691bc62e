/*
 * Offers one switch for the constellation. A click writes the setting, and refresh() reads it back
 * to set both the check mark and the footer; the setting's change signal leads there too, so a
 * change made elsewhere also shows.
 */
#include "UI/Settings/ConstellationSettingsSection.h"

#include "Session/ConstellationSettings.h"
#include "UI/Settings/SettingsControls.h"

#include <QCheckBox>

using namespace SettingsControls;

ConstellationSettingsSection::ConstellationSettingsSection(ConstellationSettings* constellation, QWidget* parent)
    : SettingsSection(tr("Constellation"), parent)
    , m_constellation(constellation)
{
    setObjectName(QStringLiteral("settings.section.constellation"));
    m_enabled = checkBox(tr("Constellation"), QStringLiteral("settings.constellation.enabled"));
    addControl(m_enabled);
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) {
        if (m_constellation)
            m_constellation->setEnabled(on);
        refresh();
    });
    connect(constellation, &ConstellationSettings::isEnabledChanged, this, &ConstellationSettingsSection::refresh);
    // The footer has no text until this first call.
    refresh();
}

void ConstellationSettingsSection::refresh()
{
    if (!m_constellation)
        return;
    // Read once, so that the check mark and the footer describe the same state.
    const bool on = m_constellation->isEnabled();
    showChecked(m_enabled, on);
    setFooter(on ? tr("Your projects as a star chart, with each project's tasks in orbit around it. Reachable from "
                      "the sidebar and from Quick Go To.")
                 : tr("The star chart is hidden everywhere. Turn it back on to see it in the sidebar and in Quick Go "
                      "To."));
}
