/*
 * Offers the Quick Entry shortcuts in a combo box. A choice goes to the settings object, and
 * refresh() then selects whatever shortcut the settings hold, whether the change began here or
 * elsewhere.
 */
#include "UI/Settings/QuickEntryShortcutSection.h"

#include "Session/QuickEntryShortcutSettings.h"
#include "UI/Settings/SettingsControls.h"

#include <QComboBox>

using namespace SettingsControls;

QuickEntryShortcutSection::QuickEntryShortcutSection(QuickEntryShortcutSettings* settings, QWidget* parent)
    : SettingsSection(tr("Quick Entry"), parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("settings.section.quickEntry"));
    m_shortcut = new QComboBox;
    m_shortcut->setAccessibleName(tr("Shortcut"));
    for (const GlobalHotKey::QuickEntryShortcut shortcut : GlobalHotKey::allCases())
        m_shortcut->addItem(GlobalHotKey::displayTitle(shortcut), GlobalHotKey::rawValue(shortcut));
    addRow(tr("Shortcut"), m_shortcut);
    setFooter(tr("Alt+Space opens the window menu on many desktops, and Super+Space switches the input source on "
                 "some. If Quick Entry doesn’t appear, or something else happens instead, pick a different chord."));
    // Connected after the items are in: adding the first one selects it and emits
    // currentIndexChanged, which would store it as a choice.
    connect(m_shortcut, &QComboBox::currentIndexChanged, this, [this](int index) {
        const auto shortcut = GlobalHotKey::fromRawValue(m_shortcut->itemData(index).toString());
        if (m_settings && shortcut)
            m_settings->setShortcut(*shortcut);
        refresh();
    });
    connect(settings, &QuickEntryShortcutSettings::shortcutChanged, this, &QuickEntryShortcutSection::refresh);
    refresh();
}

void QuickEntryShortcutSection::refresh()
{
    // Items were added in allCases() order, so list position equals combo index; an absent
    // shortcut gives -1, which clears the selection.
    if (m_settings)
        showIndex(m_shortcut, int(GlobalHotKey::allCases().indexOf(m_settings->shortcut())));
}
