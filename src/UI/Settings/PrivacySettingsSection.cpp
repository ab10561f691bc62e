/*
 * Offers the switch for sending error reports. A click is stored in the diagnostics settings and
 * read back by refresh(), which their change signal also calls.
 */
#include "UI/Settings/PrivacySettingsSection.h"

#include "Diagnostics/ErrorReporting.h"
#include "Session/DiagnosticsSettings.h"
#include "UI/Settings/SettingsControls.h"

#include <QCheckBox>

using namespace SettingsControls;

PrivacySettingsSection::PrivacySettingsSection(DiagnosticsSettings* diagnostics, QWidget* parent)
    : SettingsSection(tr("Privacy"), parent)
    , m_diagnostics(diagnostics)
    , m_offered(!ErrorReporting::endpoint().isEmpty())
{
    setObjectName(QStringLiteral("settings.section.privacy"));
    m_send = checkBox(tr("Send Error Reports"), QStringLiteral("settings.diagnostics.errorReports"));
    addControl(m_send);
    setFooter(tr("Off unless you turn it on. Reports carry crashes and failed-request codes, with the app version — "
                 "never your server address, your tasks, or your credentials."));
    // Without an endpoint there is nowhere to send reports, so the whole section is hidden. An
    // explicit hide() holds when the parent is shown later.
    if (!m_offered)
        hide();
    connect(m_send, &QCheckBox::toggled, this, [this](bool on) {
        if (m_diagnostics)
            m_diagnostics->setSendErrorReports(on);
        refresh();
    });
    connect(diagnostics, &DiagnosticsSettings::sendErrorReportsChanged, this, &PrivacySettingsSection::refresh);
    refresh();
}

void PrivacySettingsSection::refresh()
{
    // Shows the stored choice; once the settings are gone, the box stays as it is.
    if (m_diagnostics)
        showChecked(m_send, m_diagnostics->sendErrorReports());
}
