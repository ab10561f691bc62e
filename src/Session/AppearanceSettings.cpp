/*
 * Keeps the interface zoom and text size in memory over a QSettings store, and converts text sizes
 * to and from their stored names and translated titles. One table drives those conversions. Stored
 * and newly set zooms pass through the same normalisation, so the setter can compare doubles
 * exactly. Each setter updates its field, signals, then writes the key.
 */
#include "Session/AppearanceSettings.h"

#include "Session/UserDefaults.h"

#include <QCoreApplication>

#include <cmath>

namespace {

struct TextSizeEntry
{
    AppTextSize size;
    const char* rawValue;
    const char* title;
};

// The order here is the order allCases() returns. The titles are only marked for translation;
// title() looks them up on each call, under the same "AppTextSize" context.
constexpr TextSizeEntry textSizes[] = {
    {AppTextSize::system, "system", QT_TRANSLATE_NOOP("AppTextSize", "Follow System")},
    {AppTextSize::extraSmall, "extraSmall", QT_TRANSLATE_NOOP("AppTextSize", "Extra Small")},
    {AppTextSize::small, "small", QT_TRANSLATE_NOOP("AppTextSize", "Small")},
    {AppTextSize::standard, "standard", QT_TRANSLATE_NOOP("AppTextSize", "Standard")},
    {AppTextSize::large, "large", QT_TRANSLATE_NOOP("AppTextSize", "Large")},
    {AppTextSize::extraLarge, "extraLarge", QT_TRANSLATE_NOOP("AppTextSize", "Extra Large")},
    {AppTextSize::accessibility, "accessibility", QT_TRANSLATE_NOOP("AppTextSize", "Accessibility")},
};

const TextSizeEntry& entryFor(AppTextSize size)
{
    for (const TextSizeEntry& entry : textSizes) {
        if (entry.size == size)
            return entry;
    }
    // A value without a row is treated as the first entry, so `system` must stay first.
    return textSizes[0];
}

constexpr double smallestZoom = 0.75;
constexpr double largestZoom = 1.5;
constexpr double zoomStep = 0.05;

} // namespace

namespace AppTextSizes {

QList<AppTextSize> allCases()
{
    QList<AppTextSize> cases;
    for (const TextSizeEntry& entry : textSizes)
        cases.append(entry.size);
    return cases;
}

QString rawValue(AppTextSize size)
{
    return QString::fromLatin1(entryFor(size).rawValue);
}

std::optional<AppTextSize> fromRawValue(const QString& rawValue)
{
    for (const TextSizeEntry& entry : textSizes) {
        if (rawValue == QLatin1String(entry.rawValue))
            return entry.size;
    }
    return std::nullopt;
}

QString title(AppTextSize size)
{
    return QCoreApplication::translate("AppTextSize", entryFor(size).title);
}

} // namespace AppTextSizes

AppearanceSettings::AppearanceSettings(std::shared_ptr<QSettings> defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(std::move(defaults))
{
    m_storedInterfaceZoom = normalizedInterfaceZoom(UserDefaults::number(*m_defaults, interfaceZoomKey).value_or(1.0));
    // A missing key leaves the member's default; an unknown name falls back to `system`.
    if (const std::optional<QString> stored = UserDefaults::string(*m_defaults, textSizeKey))
        m_textSize = AppTextSizes::fromRawValue(*stored).value_or(AppTextSize::system);
}

double AppearanceSettings::normalizedInterfaceZoom(double value)
{
    // Tested before the clamping, because NaN fails every comparison and would pass through it;
    // infinities also give 1.0, not a limit.
    if (!std::isfinite(value))
        return 1.0;
    if (value <= smallestZoom)
        return smallestZoom;
    const double clamped = value > largestZoom ? largestZoom : value;
    // std::round rounds halves away from zero; the last step drops the residue of the multiplication, so that
    // the result equals the decimal literal (1.0 + 0.05 gives exactly 1.05).
    const double steps = std::round((clamped - smallestZoom) / zoomStep);
    // Steps count from the smallest zoom: 1.13 is 7.6 steps above 0.75, rounds to 8 and gives
    // 1.15.
    const double snapped = steps * zoomStep + smallestZoom;
    return std::round(snapped * 100.0) / 100.0;
}

void AppearanceSettings::setInterfaceZoom(double zoom)
{
    const double normalized = normalizedInterfaceZoom(zoom);
    if (normalized == m_storedInterfaceZoom)
        return;
    // Set before the signal, so that a directly connected slot reads the new zoom.
    m_storedInterfaceZoom = normalized;
    emit interfaceZoomChanged();
    m_defaults->setValue(interfaceZoomKey, normalized);
}

void AppearanceSettings::setTextSize(AppTextSize size)
{
    if (size == m_textSize)
        return;
    m_textSize = size;
    emit textSizeChanged();
    m_defaults->setValue(textSizeKey, AppTextSizes::rawValue(size));
}

bool AppearanceSettings::isUsingDefaultAppearance() const
{
    return m_storedInterfaceZoom == 1.0 && m_textSize == AppTextSize::system;
}
