/*
 * Shows the interface zoom and text size and writes changes to the shared appearance settings. The
 * widgets hold no state of their own: a click goes to a setter, and refresh() then reads the
 * settings back into the label, the buttons and the list. The settings' change signals lead to the
 * same refresh(), so a change made elsewhere shows here too. Once the settings object is gone,
 * clicks change nothing and the widgets keep what they last showed.
 */
#include "UI/Settings/AppearanceSettingsSection.h"

#include "Core/EffectiveLocale.h"
#include "Model/LocalizedNumberFormat.h"
#include "Session/AppearanceSettings.h"
#include "UI/Settings/SettingsControls.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

using namespace SettingsControls;

namespace {

// A fraction of the normal size, not a percentage: from 1.0, one click on "+" asks for 1.05.
constexpr double zoomStep = 0.05;

} // namespace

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
    // The two buttons get a container of their own, so that the pair carries one object name and
    // one accessible name, apart from the value beside it.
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
    // Rows follow the order of allCases(), which refresh() relies on to find the row of the stored
    // size. The raw value travels as item data, so the handler below doesn't depend on the
    // translated title.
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
    // A raw value that matches no size leaves the setting alone; refresh() then puts the list back
    // on the stored size.
    connect(m_textSize, &QComboBox::currentIndexChanged, this, [this](int index) {
        const std::optional<AppTextSize> size = AppTextSizes::fromRawValue(m_textSize->itemData(index).toString());
        if (m_appearance && size)
            m_appearance->setTextSize(*size);
        refresh();
    });
    // No refresh() here: the change signals connected below bring the controls up to date.
    connect(m_reset, &QPushButton::clicked, this, [this] {
        if (!m_appearance)
            return;
        m_appearance->setInterfaceZoom(1.0);
        m_appearance->setTextSize(AppTextSize::system);
    });
    connect(appearance, &AppearanceSettings::interfaceZoomChanged, this, &AppearanceSettingsSection::refresh);
    connect(appearance, &AppearanceSettings::textSizeChanged, this, &AppearanceSettingsSection::refresh);
    refresh();
}

void AppearanceSettingsSection::step(int steps)
{
    if (!m_appearance)
        return;
    // The setter clamps and snaps: no step passes a limit.
    m_appearance->setInterfaceZoom(m_appearance->interfaceZoom() + steps * zoomStep);
    // Called directly as well, so the controls match the setting even if the setter kept the old
    // zoom and had no change to announce.
    refresh();
}

void AppearanceSettingsSection::changeEvent(QEvent* event)
{
    // The percentage is formatted for the locale, so its text has to be made again when the locale
    // changes.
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
    // Normalizing a value far outside the range gives the limit itself: 0.0 the smallest zoom,
    // 100.0 the largest. Each button goes grey at its limit, and the limits needn't be repeated
    // here.
    m_zoomOut->setEnabled(zoom > AppearanceSettings::normalizedInterfaceZoom(0.0));
    m_zoomIn->setEnabled(zoom < AppearanceSettings::normalizedInterfaceZoom(100.0));
    showIndex(m_textSize, int(AppTextSizes::allCases().indexOf(m_appearance->textSize())));
    m_reset->setEnabled(!m_appearance->isUsingDefaultAppearance());
}
