/*
 * Shows the automatic-check switch and a manual check button, and passes both on to the shared
 * update object. That object owns the setting: the box is filled from it at construction, after
 * each toggle and on each change signal. The constructor reads `updates` directly, so it must not
 * be null there, while later uses tolerate its destruction.
 */
#include "UI/Settings/SoftwareUpdateSection.h"

#include "UI/Settings/SettingsControls.h"
#include "UI/Settings/SoftwareUpdates.h"

#include <QCheckBox>
#include <QPushButton>

using namespace SettingsControls;

SoftwareUpdateSection::SoftwareUpdateSection(SoftwareUpdates* updates, QWidget* parent)
    : SettingsSection(tr("Updates"), parent)
    , m_updates(updates)
{
    setObjectName(QStringLiteral("settings.section.updates"));
    m_automatic = checkBox(tr("Check Automatically"), QStringLiteral("settings.updates.automatic"));
    addControl(m_automatic);
    auto* check = new QPushButton(tr("Check for Updates…"));
    check->setObjectName(QStringLiteral("settings.updates.check"));
    addControl(check, Qt::AlignLeft);
    setFooter(tr("Kovra updates itself from %1. Each update is signed, and the signature is checked before it is "
                 "installed.")
                  .arg(updates->feedHost()));
    connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) {
        if (m_updates)
            m_updates->setChecksAutomatically(on);
        // Without a controller the write has no effect and the value reads false, so this re-read
        // takes the tick off again.
        refresh();
    });
    connect(check, &QPushButton::clicked, this, [this] {
        if (m_updates && m_updates->controller())
            m_updates->controller()->checkForUpdates();
    });
    connect(updates, &SoftwareUpdates::checksAutomaticallyChanged, this, &SoftwareUpdateSection::refresh);
    refresh();
}

void SoftwareUpdateSection::refresh()
{
    if (m_updates)
        showChecked(m_automatic, m_updates->checksAutomatically());
}
