/*
 * Shows the reminder switches and a warning for a desktop that can't display notifications. The
 * on/off switch goes to the coordinator as a detached task, while the due-time switch is stored at
 * once and followed by a reconcile over the session's tasks. Either way refresh() redraws
 * everything from the stored settings, and their change signals call it again when a task finishes
 * its work later. The coordinator is used without a null check, so it must exist and outlive the
 * section.
 */
#include "UI/Settings/NotificationSettingsSection.h"

#include "Session/AppSession.h"
#include "Session/NotificationCoordinating.h"
#include "Session/NotificationSettings.h"
#include "UI/Settings/SettingsControls.h"
#include "UI/Style/IconTable.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>

using namespace SettingsControls;

namespace {

const QColor warningOrange(0xe6, 0x61, 0x00);

// Detached: the section neither waits for nor cancels the coordinator's work.
void startTask(QCoro::Task<void> task)
{
    (void)task;
}

} // namespace

NotificationSettingsSection::NotificationSettingsSection(AppSession* session, NotificationCoordinating* coordinator,
                                                         QWidget* parent)
    : SettingsSection(tr("Reminders"), parent)
    , m_session(session)
    , m_coordinator(coordinator)
{
    setObjectName(QStringLiteral("settings.section.reminders"));
    m_enabled = checkBox(tr("Reminders"), QStringLiteral("settings.reminders.enabled"));
    addControl(m_enabled);
    m_dueDate = checkBox(tr("Also Notify at Due Time"), QStringLiteral("settings.reminders.dueDate"));
    addControl(m_dueDate);

    // Symbol and text share one widget, so that refresh() shows or hides them together.
    m_warning = new QWidget;
    m_warning->setObjectName(QStringLiteral("settings.reminders.warning"));
    auto* warningLayout = new QHBoxLayout(m_warning);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    auto* symbol = new QLabel(m_warning);
    const int symbolSize = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    symbol->setPixmap(IconTable::icon(AppIcon::warning).pixmap(symbolSize, symbolSize));
    warningLayout->addWidget(symbol);
    auto* text = plainTextLabel(tr("This desktop isn’t running a notification service, so Kovra can’t show reminders."),
                                m_warning);
    text->setWordWrap(true);
    // The colour is set on this label's own palette, so no other text in the section changes.
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, warningOrange);
    text->setPalette(palette);
    warningLayout->addWidget(text, 1);
    addControl(m_warning);

    NotificationSettings* settings = m_coordinator->settings();
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) {
        // The switch shows what the coordinator has stored, not the click.
        refresh();
        // A QCoro task starts running as soon as it is called. With reminders off, a click on the
        // box first jumps back to off, and turns on once isEnabledChanged reports the stored
        // value.
        startTask(m_coordinator->setEnabled(on, m_session));
    });
    connect(m_dueDate, &QCheckBox::toggled, this, [this](bool on) {
        m_coordinator->settings()->setNotifyAtDueDate(on);
        refresh();
        // The reconcile gets the current tasks, so that the new choice applies to them too;
        // without a session the list is empty.
        startTask(m_coordinator->reconcileNow(m_session ? m_session->tasks() : QList<VikunjaTask>()));
    });
    connect(settings, &NotificationSettings::isEnabledChanged, this, &NotificationSettingsSection::refresh);
    connect(settings, &NotificationSettings::notifyAtDueDateChanged, this, &NotificationSettingsSection::refresh);
    connect(settings, &NotificationSettings::authorizationStatusChanged, this, &NotificationSettingsSection::refresh);
    refresh();
}

void NotificationSettingsSection::refresh()
{
    const NotificationSettings& settings = *m_coordinator->settings();
    // A refusal counts only while reminders are on: with the switch off there is no warning,
    // whatever the status.
    const bool denied =
        settings.isEnabled() && settings.authorizationStatus() == NotificationAuthorizationStatus::denied;
    // This relies on showChecked not emitting toggled: otherwise putting the box back after a
    // click would start another setEnabled.
    showChecked(m_enabled, settings.isEnabled());
    showChecked(m_dueDate, settings.notifyAtDueDate());
    // Hidden while reminders are off; visible but grey when they are on and can't be delivered.
    m_dueDate->setVisible(settings.isEnabled());
    m_dueDate->setEnabled(settings.canDeliver());
    m_warning->setVisible(denied);
    setFooter(denied ? tr("Kovra will remind you at the times you set on each task — once the desktop can show "
                          "notifications.")
                     : tr("Kovra will remind you at the times you set on each task. Reminders are delivered by this "
                          "device, so they work with or without a server."));
}
