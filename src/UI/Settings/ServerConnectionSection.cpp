/*
 * Shows the session's connection as labelled rows. The constructor creates every row once;
 * refresh() then takes one SettingsConnection from the model and fills or hides rows by it, at the
 * start and again on each connectionChanged. Rows are found again by the label they were created
 * with, so a label must match in both places.
 */
#include "UI/Settings/ServerConnectionSection.h"

#include "Core/EnglishPlural.h"
#include "UI/Settings/SettingsModel.h"

#include <QLabel>

namespace {

QString apiText(const std::optional<APIVersion>& version)
{
    if (!version)
        return QStringLiteral("—");
    return *version == APIVersion::v1 ? QStringLiteral("V1") : QStringLiteral("V2");
}

} // namespace

ServerConnectionSection::ServerConnectionSection(SettingsModel* model, QWidget* parent)
    : SettingsSection(tr("Connection"), parent)
    , m_model(model)
{
    setObjectName(QStringLiteral("settings.section.connection"));
    m_server = addTextRow(tr("Server"));
    m_api = addTextRow(tr("API"));
    m_version = addTextRow(tr("Vikunja Version"));
    m_username = addTextRow(tr("Signed in as"));
    m_tokenMethod = addTextRow(tr("Signed in with"));
    // This text never changes, so refresh() only handles the row's visibility.
    m_tokenMethod->setText(tr("API Token"));
    m_status = addTextRow(tr("Status"));
    m_waiting = addTextRow(tr("Waiting to Sync"));

    connect(model, &SettingsModel::connectionChanged, this, &ServerConnectionSection::refresh);
    refresh();
}

void ServerConnectionSection::refresh()
{
    if (!m_model)
        return;
    const SettingsConnection connection = m_model->connection();
    // Signed out, as the main window shows it: no account, only the status.
    const bool account = !connection.isSignedOut;
    row(tr("Server"))->setVisible(account);
    m_server->setText(account ? connection.serverAddress : QString());
    row(tr("API"))->setVisible(account);
    m_api->setText(apiText(connection.apiVersion));
    row(tr("Vikunja Version"))->setVisible(account && connection.serverVersion.has_value());
    if (connection.serverVersion)
        m_version->setText(*connection.serverVersion);
    const bool password = connection.authMethod == AuthMethod::password;
    row(tr("Signed in as"))->setVisible(account && password);
    // The username is emptied as well as hidden when signed out or when a token is in use.
    m_username->setText(account && password ? connection.username : QString());
    row(tr("Signed in with"))->setVisible(account && !password);
    // Online and signed in there is nothing to report. Signed out takes precedence: with isOffline
    // also true the row still reads Signed Out.
    row(tr("Status"))->setVisible(!account || connection.isOffline);
    m_status->setText(account ? tr("Offline") : tr("Signed Out"));
    const qsizetype waiting = connection.waitingToSync;
    // With waiting at 0 the row is hidden, so the phrase built below for 0 is not seen.
    row(tr("Waiting to Sync"))->setVisible(account && waiting > 0);
    m_waiting->setText(countedPhrase(waiting, tr("task")));
    setFooter(account && connection.isOffline ? tr("Kovra can’t reach the server. Changes you make are saved here "
                                                   "and sent when it can.")
                                              : QString());
}
