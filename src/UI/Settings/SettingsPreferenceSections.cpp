/*
 * Builds the preference sections, each a small form over stored settings. They share one cycle:
 * the constructor creates the controls, connects user changes to writes on the settings, connects
 * the settings' change signals to refresh(), and calls refresh() once to show the first values.
 * After a user change the control is set from the stored value again, so a refused or adjusted
 * value shows as stored. refresh() writes checkboxes and combo boxes through helpers that block
 * their signals, which keeps the cycle from feeding itself. Reminders differ in that switching
 * them goes through a coordinator whose work runs on its own.
 */
#include "UI/Settings/SettingsPreferenceSections.h"

#include "Core/EffectiveLocale.h"
#include "Diagnostics/ErrorReporting.h"
#include "Model/LocalizedNumberFormat.h"
#include "Session/AppSession.h"
#include "Session/AppearanceSettings.h"
#include "Session/ConstellationSettings.h"
#include "Session/DiagnosticsSettings.h"
#include "Session/NotificationCoordinating.h"
#include "Session/NotificationSettings.h"
#include "Session/QuickEntryShortcutSettings.h"
#include "Session/StoredSetting.h"
#include "UI/Settings/SoftwareUpdates.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// Five percentage points a click: from 1.0, one step out asks for 0.95 and one step in for 1.05.
constexpr double zoomStep = 0.05;
const QColor warningOrange(0xe6, 0x61, 0x00);

QCheckBox* checkBox(const QString& text, const QString& objectName)
{
    auto* box = new QCheckBox(text);
    if (!objectName.isEmpty())
        box->setObjectName(objectName);
    return box;
}

void showChecked(QCheckBox* box, bool checked)
{
    // Without this, setChecked() would emit toggled and the handler would write the value straight
    // back. Blocking ends when the function returns.
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}

void showIndex(QComboBox* box, int index)
{
    // The same guard for currentIndexChanged, which setCurrentIndex() emits for changes made in
    // code too.
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(index);
}

// Detached: the section neither waits for nor cancels the coordinator's work.
void startTask(QCoro::Task<void> task)
{
    (void)task;
}

} // namespace

// Reminders

NotificationSettingsSection::NotificationSettingsSection(AppSession* session, NotificationCoordinating* coordinator,
                                                         QWidget* parent)
    : SettingsSection(tr("Reminders"), parent)
    , m_session(session)
    , m_coordinator(coordinator)
{
    // The coordinator is used without a null check throughout this section, so it must exist for
    // as long as the section does.
    setObjectName(QStringLiteral("settings.section.reminders"));
    m_enabled = checkBox(tr("Reminders"), QStringLiteral("settings.reminders.enabled"));
    addControl(m_enabled);
    m_dueDate = checkBox(tr("Also Notify at Due Time"), QStringLiteral("settings.reminders.dueDate"));
    addControl(m_dueDate);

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
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, warningOrange);
    text->setPalette(palette);
    warningLayout->addWidget(text, 1);
    // Built once and kept; refresh() shows it only while reminders are on and notifications are
    // denied.
    addControl(m_warning);

    NotificationSettings* settings = m_coordinator->settings();
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) {
        // The switch shows what the coordinator has stored, not the click.
        refresh();
        // Clicking an unchecked box thus runs toggled(true), refresh() unchecks it, and the
        // coordinator is asked to enable; the box becomes checked when isEnabledChanged leads to
        // another refresh().
        startTask(m_coordinator->setEnabled(on, m_session));
    });
    connect(m_dueDate, &QCheckBox::toggled, this, [this](bool on) {
        // Written here directly and before reconcileNow(), so the coordinator finds the new choice
        // in place. With no session it is given an empty task list.
        m_coordinator->settings()->setNotifyAtDueDate(on);
        refresh();
        startTask(m_coordinator->reconcileNow(m_session ? m_session->tasks() : QList<VikunjaTask>()));
    });
    connect(settings, &NotificationSettings::isEnabledChanged, this, &NotificationSettingsSection::refresh);
    connect(settings, &NotificationSettings::notifyAtDueDateChanged, this, &NotificationSettingsSection::refresh);
    // The status can change while the form is open, and the warning depends on it.
    connect(settings, &NotificationSettings::authorizationStatusChanged, this, &NotificationSettingsSection::refresh);
    refresh();
}

void NotificationSettingsSection::refresh()
{
    const NotificationSettings& settings = *m_coordinator->settings();
    // Someone who has reminders off gets no warning: off with a denied status gives false here.
    const bool denied =
        settings.isEnabled() && settings.authorizationStatus() == NotificationAuthorizationStatus::denied;
    showChecked(m_enabled, settings.isEnabled());
    showChecked(m_dueDate, settings.notifyAtDueDate());
    // Hidden with reminders off; shown but greyed out while they are on and cannot be delivered.
    m_dueDate->setVisible(settings.isEnabled());
    m_dueDate->setEnabled(settings.canDeliver());
    m_warning->setVisible(denied);
    setFooter(denied ? tr("Kovra will remind you at the times you set on each task — once the desktop can show "
                          "notifications.")
                     : tr("Kovra will remind you at the times you set on each task. Reminders are delivered by this "
                          "device, so they work with or without a server."));
}

// Appearance

AppearanceSettingsSection::AppearanceSettingsSection(AppearanceSettings* appearance, QWidget* parent)
    : SettingsSection(tr("Appearance"), parent)
    , m_appearance(appearance)
{
    setObjectName(QStringLiteral("settings.section.appearance"));

    auto* zoom = new QWidget;
    auto* zoomLayout = new QHBoxLayout(zoom);
    zoomLayout->setContentsMargins(0, 0, 0, 0);
    m_zoomValue = plainTextLabel();
    m_zoomValue->setObjectName(QStringLiteral("settings.interfaceZoom.value"));
    zoomLayout->addWidget(m_zoomValue);
    // The two buttons sit in a widget of their own, which gives assistive technology one named
    // group for them.
    auto* stepper = new QWidget(zoom);
    stepper->setObjectName(QStringLiteral("settings.interfaceZoom"));
    stepper->setAccessibleName(tr("Interface Zoom"));
    auto* stepperLayout = new QHBoxLayout(stepper);
    stepperLayout->setContentsMargins(0, 0, 0, 0);
    stepperLayout->setSpacing(0);
    m_zoomOut = new QToolButton(stepper);
    m_zoomOut->setText(QStringLiteral("−"));
    m_zoomOut->setObjectName(QStringLiteral("settings.interfaceZoom.decrement"));
    m_zoomOut->setAccessibleName(tr("Decrease Interface Zoom"));
    m_zoomIn = new QToolButton(stepper);
    m_zoomIn->setText(QStringLiteral("+"));
    m_zoomIn->setObjectName(QStringLiteral("settings.interfaceZoom.increment"));
    m_zoomIn->setAccessibleName(tr("Increase Interface Zoom"));
    stepperLayout->addWidget(m_zoomOut);
    stepperLayout->addWidget(m_zoomIn);
    zoomLayout->addWidget(stepper);
    addRow(tr("Interface Zoom"), zoom);

    m_textSize = new QComboBox;
    m_textSize->setObjectName(QStringLiteral("settings.textSize"));
    // Adding the first item selects it and emits currentIndexChanged, so the handler must be
    // connected after this loop, or it would store that first size as the user's choice.
    for (const AppTextSize size : AppTextSizes::allCases())
        m_textSize->addItem(AppTextSizes::title(size), AppTextSizes::rawValue(size));
    addRow(tr("Text Size"), m_textSize);

    m_reset = new QPushButton(tr("Reset Appearance"));
    m_reset->setObjectName(QStringLiteral("settings.resetAppearance"));
    addControl(m_reset, Qt::AlignLeft);
    setFooter(tr("Interface Zoom scales the whole app. Text Size can follow the system or use an independent app "
                 "setting."));

    connect(m_zoomOut, &QToolButton::clicked, this, [this] { step(-1); });
    connect(m_zoomIn, &QToolButton::clicked, this, [this] { step(1); });
    connect(m_textSize, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A raw value that matches no size leaves the setting alone; refresh() then puts the box
        // back on the stored size.
        const std::optional<AppTextSize> size = AppTextSizes::fromRawValue(m_textSize->itemData(index).toString());
        if (m_appearance && size)
            m_appearance->setTextSize(*size);
        refresh();
    });
    connect(m_reset, &QPushButton::clicked, this, [this] {
        if (!m_appearance)
            return;
        // No refresh() here: the change signals of both settings are connected to it, and a value
        // already at its default has nothing new to show.
        m_appearance->setInterfaceZoom(1.0);
        m_appearance->setTextSize(AppTextSize::system);
    });
    connect(appearance, &AppearanceSettings::interfaceZoomChanged, this, &AppearanceSettingsSection::refresh);
    connect(appearance, &AppearanceSettings::textSizeChanged, this, &AppearanceSettingsSection::refresh);
    refresh();
}

// Takes a signed number of steps, so -1 and 1 serve the two buttons.
void AppearanceSettingsSection::step(int steps)
{
    if (!m_appearance)
        return;
    // The setter clamps and snaps: no step passes a limit.
    m_appearance->setInterfaceZoom(m_appearance->interfaceZoom() + steps * zoomStep);
    refresh();
}

void AppearanceSettingsSection::changeEvent(QEvent* event)
{
    // The percentage is formatted for the widget's locale, so a locale change needs it written
    // again; the event still goes on to the base class.
    if (event->type() == QEvent::LocaleChange)
        refresh();
    SettingsSection::changeEvent(event);
}

void AppearanceSettingsSection::refresh()
{
    if (!m_appearance)
        return;
    const double zoom = m_appearance->interfaceZoom();
    m_zoomValue->setText(LocalizedNumberFormat::percent(zoom, effectiveLocale(locale())));
    // 0.0 and 100.0 lie outside the range, so normalising them gives the lowest and highest zoom.
    // Each button goes grey at its own limit without the limits being repeated here.
    m_zoomOut->setEnabled(zoom > AppearanceSettings::normalizedInterfaceZoom(0.0));
    m_zoomIn->setEnabled(zoom < AppearanceSettings::normalizedInterfaceZoom(100.0));
    // The box was filled in allCases() order, so the list position is the item index.
    showIndex(m_textSize, int(AppTextSizes::allCases().indexOf(m_appearance->textSize())));
    m_reset->setEnabled(!m_appearance->isUsingDefaultAppearance());
}

// Constellation

ConstellationSettingsSection::ConstellationSettingsSection(ConstellationSettings* constellation, QWidget* parent)
    : SettingsSection(tr("Constellation"), parent)
    , m_constellation(constellation)
{
    setObjectName(QStringLiteral("settings.section.constellation"));
    m_enabled = checkBox(tr("Constellation"), QStringLiteral("settings.constellation.enabled"));
    addControl(m_enabled);
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) {
        if (m_constellation)
            m_constellation->setEnabled(on);
        refresh();
    });
    connect(constellation, &ConstellationSettings::isEnabledChanged, this, &ConstellationSettingsSection::refresh);
    refresh();
}

void ConstellationSettingsSection::refresh()
{
    if (!m_constellation)
        return;
    const bool on = m_constellation->isEnabled();
    showChecked(m_enabled, on);
    // The explanation changes with the switch, so it is set here and not once in the constructor.
    setFooter(on ? tr("Your projects as a star chart, with each project's tasks in orbit around it. Reachable from "
                      "the sidebar and from Quick Go To.")
                 : tr("The star chart is hidden everywhere. Turn it back on to see it in the sidebar and in Quick Go "
                      "To."));
}

// Quick add magic

QuickAddMagicSettingsSection::QuickAddMagicSettingsSection(std::shared_ptr<QSettings> defaults, QWidget* parent)
    : SettingsSection(tr("Quick Add Magic"), parent)
{
    setObjectName(QStringLiteral("settings.section.quickAddMagic"));
    // A child of the section, so it exists whenever the handlers run; true is the value used while
    // nothing is stored.
    m_isEnabled = new StoredSetting(std::move(defaults), isEnabledKey, true, this);
    m_enabled = checkBox(tr("Quick Add Magic"), QStringLiteral("settings.quickAddMagic.enabled"));
    addControl(m_enabled);
    setFooter(tr("Type a due date, a priority, a project, or a label straight into a task's title — “Renew passport "
                 "+Errands !3 tomorrow” — and it becomes structured instead of staying text. On by default, in the "
                 "New Task sheet and Quick Entry."));
    connect(m_enabled, &QCheckBox::toggled, this, [this](bool on) {
        // The write is followed by a direct refresh() and may also lead to one through changed;
        // showing the same value twice does no harm.
        m_isEnabled->setValue(on);
        refresh();
    });
    connect(m_isEnabled, &StoredSetting::changed, this, &QuickAddMagicSettingsSection::refresh);
    refresh();
}

void QuickAddMagicSettingsSection::refresh()
{
    showChecked(m_enabled, m_isEnabled->boolValue());
}

// Updates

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
    // The host is read once while the section is built; refresh() does not touch this text.
    setFooter(tr("Kovra updates itself from %1. Each update is signed, and the signature is checked before it is "
                 "installed.")
                  .arg(updates->feedHost()));
    connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) {
        if (m_updates)
            m_updates->setChecksAutomatically(on);
        refresh();
    });
    // The controller can be absent even when the updates object exists, and the click then does
    // nothing.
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

// Quick entry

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
    // Connected after the items are in, as for the text size, so that filling the box does not
    // store a shortcut.
    connect(m_shortcut, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The choice is read from the item's data, so titles can be reworded or translated without
        // affecting what is stored.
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
    // Selects by position in allCases(), the order the items were added in. A shortcut not in the
    // list gives -1, which leaves nothing selected.
    if (m_settings)
        showIndex(m_shortcut, int(GlobalHotKey::allCases().indexOf(m_settings->shortcut())));
}

// Privacy

PrivacySettingsSection::PrivacySettingsSection(DiagnosticsSettings* diagnostics, QWidget* parent)
    : SettingsSection(tr("Privacy"), parent)
    , m_diagnostics(diagnostics)
    , m_offered(!ErrorReporting::endpoint().isEmpty())
{
    // m_offered was set in the initialiser list from whether an endpoint exists, and it is not
    // worked out again afterwards.
    setObjectName(QStringLiteral("settings.section.privacy"));
    m_send = checkBox(tr("Send Error Reports"), QStringLiteral("settings.diagnostics.errorReports"));
    addControl(m_send);
    setFooter(tr("Off unless you turn it on. Reports carry crashes and failed-request codes, with the app version — "
                 "never your server address, your tasks, or your credentials."));
    // An explicit hide() also holds when the parent window is shown later. The section is still
    // fully connected, so m_send keeps matching the setting.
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
    // If the settings object has gone, the box keeps its last state.
    if (m_diagnostics)
        showChecked(m_send, m_diagnostics->sendErrorReports());
}
