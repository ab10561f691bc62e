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
    m_tokenMethod->setText(tr("API Token"));
    m_status = addTextRow(tr("Status"));
    m_status->setText(tr("Offline"));
    m_waiting = addTextRow(tr("Waiting to Sync"));

    connect(model, &SettingsModel::connectionChanged, this, &ServerConnectionSection::refresh);
    refresh();
}

void ServerConnectionSection::refresh()
{
    if (!m_model)
        return;
    const SettingsConnection connection = m_model->connection();
    m_server->setText(connection.serverAddress);
    m_api->setText(apiText(connection.apiVersion));
    row(tr("Vikunja Version"))->setVisible(connection.serverVersion.has_value());
    if (connection.serverVersion)
        m_version->setText(*connection.serverVersion);
    const bool password = connection.authMethod == AuthMethod::password;
    row(tr("Signed in as"))->setVisible(password);
    m_username->setText(password ? connection.username : QString());
    row(tr("Signed in with"))->setVisible(!password);
    row(tr("Status"))->setVisible(connection.isOffline);
    const qsizetype waiting = connection.waitingToSync;
    row(tr("Waiting to Sync"))->setVisible(waiting > 0);
    m_waiting->setText(countedPhrase(waiting, tr("task")));
    setFooter(connection.isOffline ? tr("Kovra can’t reach the server. Changes you make are saved here and sent when "
                                        "it can.")
                                   : QString());
}
