/*
 * Wraps the settings form and a "Done" button in a sheet. Its minimum size comes from the layout,
 * which is activated again when the zoom changes, while fitRoom() caps the form's share of it to
 * the room available.
 */
#include "UI/Settings/PresentedSettingsView.h"

#include "Session/AppSession.h"
#include "Session/AppearanceSettings.h"
#include "UI/Settings/SettingsView.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Takes the context by value, so the caller's own context keeps its shortcut.
AppContext sheetContext(AppContext context)
{
    // The quick-entry chord belongs to the settings window only.
    context.quickEntryShortcut = nullptr;
    return context;
}

} // namespace

PresentedSettingsView::PresentedSettingsView(const AppContext& context, QWidget* parent)
    : HostedScreen(parent)
    , m_context(sheetContext(context))
{
    setObjectName(QStringLiteral("settings.sheet"));
    setWindowTitle(tr("Settings"));
    m_form = new SettingsView(m_context, nullptr, this);
    auto* buttons = new QDialogButtonBox(this);
    m_buttons = buttons;
    m_done = buttons->addButton(tr("Done"), QDialogButtonBox::AcceptRole);
    m_done->setObjectName(QStringLiteral("settings.done"));
    m_done->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_form, 1);
    layout->addWidget(buttons);
    // The sheet takes the screen's minimum size: the form's (which grows with the zoom) and the button row.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    // Works the minimum size out now instead of waiting for the first layout pass.
    layout->activate();
    if (m_context.appearance)
        connect(m_context.appearance, &AppearanceSettings::interfaceZoomChanged, this,
                [layout] { layout->activate(); });
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (m_context.session)
            m_context.session->dismissPresentation();
    });
}

void PresentedSettingsView::fitRoom(QSize room)
{
    QLayout* box = layout();
    // Height taken by the button row and the gap above it. With a room 600 high, margins of 10, a
    // row of 30 and a gap of 6, the form's limit is 600 - 20 - 36 = 544.
    const int below = m_buttons->sizeHint().height() + box->spacing();
    m_form->setMinimumLimit(room.shrunkBy(box->contentsMargins()) - QSize(0, below));
}
