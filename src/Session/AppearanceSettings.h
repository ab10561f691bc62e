#pragma once

#include <QList>
#include <QObject>
#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

// The text size the user picked, independent of the desktop's; `system` follows the desktop.
enum class AppTextSize { system, extraSmall, small, standard, large, extraLarge, accessibility };

namespace AppTextSizes {
// The seven sizes in their order, smallest first after `system`.
QList<AppTextSize> allCases();
QString rawValue(AppTextSize size);
// None for any other text.
std::optional<AppTextSize> fromRawValue(const QString& rawValue);
// "Follow System", "Extra Small", ...
QString title(AppTextSize size);
} // namespace AppTextSizes

// The interface zoom (75 % to 150 % in steps of 5 %) and the text size, kept in the user defaults. Both keys are
// read once here; a key is written only when its value changes, and an equal write announces nothing. UI thread.
class AppearanceSettings : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double interfaceZoom READ interfaceZoom WRITE setInterfaceZoom NOTIFY interfaceZoomChanged)
    Q_PROPERTY(AppTextSize textSize READ textSize WRITE setTextSize NOTIFY textSizeChanged)

public:
    static inline const QString interfaceZoomKey = QStringLiteral("appearance.interfaceZoom");
    static inline const QString textSizeKey = QStringLiteral("appearance.textSize");

    // Reads both keys and normalises what it reads without writing it back.
    explicit AppearanceSettings(std::shared_ptr<QSettings> defaults, QObject* parent = nullptr);

    double interfaceZoom() const { return m_storedInterfaceZoom; }
    // Any value: it is normalised first, and stored and written only when that differs from the current zoom.
    void setInterfaceZoom(double zoom);

    AppTextSize textSize() const { return m_textSize; }
    void setTextSize(AppTextSize size);

    // Zoom 1.0 and the system text size.
    bool isUsingDefaultAppearance() const;

    // One of 0.75, 0.8, ..., 1.5, exactly equal to those literals; 1.0 for NaN and the infinities.
    static double normalizedInterfaceZoom(double value);

signals:
    void interfaceZoomChanged();
    void textSizeChanged();

private:
    std::shared_ptr<QSettings> m_defaults;
    double m_storedInterfaceZoom = 1.0;
    AppTextSize m_textSize = AppTextSize::system;
};
