/*
 * Says that the workspace is kept on this device and opens a sheet for connecting a server. The
 * sheet opens without blocking, so the rest is driven by signals: the screen's dismiss request
 * finishes the dialog, and the dialog's finished signal does the cleanup.
 */
#include "UI/Settings/LocalWorkspaceSection.h"

#include "Session/AppSession.h"
#include "UI/ConnectServer/ConnectServerView.h"
#include "UI/Shell/SheetDialog.h"

#include <QLabel>
#include <QPushButton>

LocalWorkspaceSection::LocalWorkspaceSection(const AppContext& context, QWidget* parent)
    : SettingsSection(tr("Workspace"), parent)
    , m_context(context)
    , m_session(context.session)
{
    setObjectName(QStringLiteral("settings.section.workspace"));
    addTextRow(tr("Workspace"))->setText(tr("On This Device"));
    m_connect = new QPushButton(tr("Connect a Server…"));
    m_connect->setObjectName(QStringLiteral("settings.connectServer"));
    connect(m_connect, &QPushButton::clicked, this, &LocalWorkspaceSection::presentConnectSheet);
    addControl(m_connect, Qt::AlignLeft);
    setFooter(tr("Your tasks are stored on this device only. Connecting a Vikunja server moves them there once, so "
                 "they sync across your devices."));
}

void LocalWorkspaceSection::presentConnectSheet()
{
    // One sheet at a time, and none without a session to hand to its model.
    if (m_connectSheet || !m_session)
        return;
    auto* screen = new ConnectServerView(m_context, std::make_unique<ConnectServerModel>(m_session));
    // Owned by the window, not the section: a successful move rebuilds the section while the sheet still finishes.
    auto* dialog = new SheetDialog(screen, m_context.appearance, window());
    dialog->setWindowModality(Qt::WindowModal);
    dialog->place(window());
    const QPointer<SheetDialog> guard(dialog);
    connect(screen, &HostedScreen::dismissRequested, dialog, [guard] {
        if (guard)
            guard->done(QDialog::Accepted);
    });
    // However it ends, the dialog goes with it and the flag is clear.
    const QPointer<LocalWorkspaceSection> self(this);
    // The dialog is the context object, not the section, so this cleanup still runs after the
    // section is destroyed; `self` is null by then and is skipped.
    connect(dialog, &QDialog::finished, dialog, [guard, self] {
        if (self)
            self->m_connectSheet = nullptr;
        if (guard) {
            guard->hide();
            // Deleted later because the dialog is still emitting finished at this point.
            guard->deleteLater();
        }
    });
    m_connectSheet = dialog;
    dialog->open();
}
