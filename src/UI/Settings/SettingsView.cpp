/*
 * Assembles the scrolling settings form from the services the context supplies and keeps it in
 * step with the session and the interface zoom. Preference sections are made once, in the
 * constructor; rebuildAccountSections replaces the account and sign-out sections when the model
 * reports another mode or a changed signed-out state. A stretch stays last in the layout, and the
 * rebuilt sections are inserted at the top and just before it. The minimum size is computed in
 * followZoom from the zoom and a limit set from outside.
 */
#include "UI/Settings/SettingsView.h"

#include "Session/AppSession.h"
#include "Session/AppearanceSettings.h"
#include "Session/NotificationCoordinating.h"
#include "UI/Common/FormWheel.h"
#include "UI/Settings/AppearanceSettingsSection.h"
#include "UI/Settings/ConstellationSettingsSection.h"
#include "UI/Settings/LocalWorkspaceSection.h"
#include "UI/Settings/NotificationSettingsSection.h"
#include "UI/Settings/PrivacySettingsSection.h"
#include "UI/Settings/QuickAddMagicSettingsSection.h"
#include "UI/Settings/QuickEntryShortcutSection.h"
#include "UI/Settings/ServerConnectionSection.h"
#include "UI/Settings/SettingsModel.h"
#include "UI/Settings/SignOutSection.h"
#include "UI/Settings/SoftwareUpdateSection.h"
#include "UI/Settings/SoftwareUpdates.h"

#include <QVBoxLayout>

#include <cmath>

SettingsView::SettingsView(const AppContext& context, SoftwareUpdates* updates, QWidget* parent)
    : QScrollArea(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("settings.form"));
    setWindowTitle(tr("Settings"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);

    auto* content = new QWidget;
    m_layout = new QVBoxLayout(content);
    m_layout->setSpacing(18);

    // The order of these checks is the order on screen, and also the order sections() reports. A
    // section whose service is null is not created at all, so each one can count on the pointer it
    // was tested for.
    if (context.session && context.notificationCoordinator && context.notificationCoordinator->settings())
        m_preferenceSections.append(
            new NotificationSettingsSection(context.session, context.notificationCoordinator, content));
    if (context.appearance)
        m_preferenceSections.append(new AppearanceSettingsSection(context.appearance, content));
    if (context.constellation)
        m_preferenceSections.append(new ConstellationSettingsSection(context.constellation, content));
    if (context.defaults)
        m_preferenceSections.append(new QuickAddMagicSettingsSection(context.defaults, content));
    if (updates && updates->controller())
        m_preferenceSections.append(new SoftwareUpdateSection(updates, content));
    if (context.quickEntryShortcut)
        m_preferenceSections.append(new QuickEntryShortcutSection(context.quickEntryShortcut, content));
    if (context.diagnostics)
        m_preferenceSections.append(new PrivacySettingsSection(context.diagnostics, content));
    for (SettingsSection* section : std::as_const(m_preferenceSections))
        m_layout->addWidget(section);
    m_layout->addStretch(1);
    setWidget(content);
    // The account sections, built again on a change of mode, are found when they are first shown.
    FormWheel::guard(this);

    if (context.session) {
        m_model = new SettingsModel(context.session, this);
        connect(m_model, &SettingsModel::modeChanged, this, &SettingsView::rebuildAccountSections);
        // Signing out takes the sign-out section away, as the main window leaves the account; signing in brings a
        // fresh one.
        connect(m_model, &SettingsModel::connectionChanged, this, [this] {
            // connectionChanged may fire for other details too. Comparing with the state the
            // sections were last built for leaves them, and whatever they hold, alone unless the
            // sign-in state really flipped.
            if (m_model->connection().isSignedOut != m_signedOut)
                rebuildAccountSections();
        });
        rebuildAccountSections();
    }
    if (context.appearance)
        connect(context.appearance, &AppearanceSettings::interfaceZoomChanged, this, &SettingsView::followZoom);
    // Also needed without appearance settings: it applies the plain 480 by 560 minimum.
    followZoom();
}

void SettingsView::rebuildAccountSections()
{
    // The old sections may be the ones whose action changed the mode: they go once control is back in the loop.
    for (SettingsSection* old : {m_accountSection.data(), m_signOutSection.data()}) {
        if (old) {
            // Deletion waits for the event loop, so the old section is hidden and taken out of the
            // layout now; otherwise it would show beside its replacement until then.
            old->hide();
            m_layout->removeWidget(old);
            old->deleteLater();
        }
    }
    // The guarded pointers would clear themselves only on deletion. Clearing them here keeps
    // sections() from listing a section that is on its way out.
    m_accountSection.clear();
    m_signOutSection.clear();
    if (!m_model)
        return;
    QWidget* content = widget();
    m_signedOut = m_model->connection().isSignedOut;
    if (m_model->mode() == WorkspaceMode::server) {
        m_accountSection = new ServerConnectionSection(m_model, content);
        m_layout->insertWidget(0, m_accountSection);
        if (!m_signedOut) {
            m_signOutSection = new SignOutSection(m_context.session, content);
            // Last, after the stretch's place: before the stretch itself.
            m_layout->insertWidget(m_layout->count() - 1, m_signOutSection);
        }
    } else {
        m_accountSection = new LocalWorkspaceSection(m_context, content);
        m_layout->insertWidget(0, m_accountSection);
    }
}

void SettingsView::followZoom()
{
    const double zoom = m_context.appearance ? m_context.appearance->interfaceZoom() : 1.0;
    const QSize base = baseMinimumSize();
    // At a zoom of 1.25 the base of 480 by 560 becomes 600 by 700. boundedTo then caps width and
    // height separately, so a limit of 800 by 650 gives 600 by 650.
    const QSize zoomed(int(std::lround(base.width() * zoom)), int(std::lround(base.height() * zoom)));
    setMinimumSize(zoomed.boundedTo(m_minimumLimit));
}

void SettingsView::setMinimumLimit(QSize limit)
{
    m_minimumLimit = limit;
    followZoom();
}

QList<SettingsSection*> SettingsView::sections() const
{
    QList<SettingsSection*> out;
    if (m_accountSection)
        out.append(m_accountSection);
    // Preference sections are held through guarded pointers as well, so one that has been
    // destroyed is skipped.
    for (const QPointer<SettingsSection>& section : m_preferenceSections)
        if (section)
            out.append(section);
    if (m_signOutSection)
        out.append(m_signOutSection);
    return out;
}

QStringList SettingsView::sectionHeaders() const
{
    QStringList headers;
    for (SettingsSection* section : sections())
        if (!section->isHidden())
            headers.append(section->header());
    return headers;
}
