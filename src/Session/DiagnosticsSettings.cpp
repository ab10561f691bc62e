/*
 * Loads two switches, each false when no value is read, and passes a real change on to the member,
 * the signal and the settings in that order.
 */
#include "Session/DiagnosticsSettings.h"

#include "Diagnostics/ErrorReporting.h"
#include "Session/UserDefaults.h"

DiagnosticsSettings::DiagnosticsSettings(std::shared_ptr<QSettings> defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
    , m_sendErrorReports(UserDefaults::boolean(*m_defaults, sendErrorReportsKey).value_or(false))
    , m_hasBeenOffered(UserDefaults::boolean(*m_defaults, hasBeenOfferedKey).value_or(false))
{}

void DiagnosticsSettings::setSendErrorReports(bool send)
{
    // An unchanged choice stops here, so it leaves the offer flag and reporting alone.
    if (send == m_sendErrorReports)
        return;
    m_sendErrorReports = send;
    emit sendErrorReportsChanged();
    m_defaults->setValue(sendErrorReportsKey, send);
    setHasBeenOffered(true);
    // Last, so the choice is already in the settings when reporting reacts.
    ErrorReporting::applyEnabled(send);
}

void DiagnosticsSettings::setHasBeenOffered(bool offered)
{
    if (offered == m_hasBeenOffered)
        return;
    m_hasBeenOffered = offered;
    emit hasBeenOfferedChanged();
    m_defaults->setValue(hasBeenOfferedKey, offered);
}
