/*
 * Saves and restores the main window's geometry and sidebar width through QSettings. Without a
 * store, saving does nothing and reading gives false or no value.
 */
#include "UI/Shell/WindowPlacement.h"

#include "Session/UserDefaults.h"

#include <QSettings>
#include <QWidget>

namespace {
const QString geometryKey = QStringLiteral("mainWindow.geometry");
const QString sidebarWidthKey = QStringLiteral("mainWindow.sidebarWidth");
} // namespace

void WindowPlacement::saveGeometry(QSettings* defaults, const QWidget* window)
{
    if (!defaults)
        return;
    // The store keeps text, numbers and booleans: the bytes go as base64.
    const QString text = QString::fromLatin1(window->saveGeometry().toBase64());
    // Writes only when the text differs, so an unmoved window leaves the store untouched.
    if (defaults->value(geometryKey).toString() != text)
        defaults->setValue(geometryKey, text);
}

bool WindowPlacement::restoreGeometry(const QSettings* defaults, QWidget* window)
{
    const std::optional<QString> text = defaults ? UserDefaults::string(*defaults, geometryKey) : std::nullopt;
    if (!text || text->isEmpty())
        return false;
    // Decoding stops at the first invalid character, so damaged text never reaches the window as
    // partial geometry.
    const auto decoded = QByteArray::fromBase64Encoding(text->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded && window->restoreGeometry(*decoded);
}

void WindowPlacement::saveSidebarWidth(QSettings* defaults, double logicalWidth)
{
    // An absent width compares unequal to any number, so the first save always writes.
    if (defaults && UserDefaults::number(*defaults, sidebarWidthKey) != logicalWidth)
        defaults->setValue(sidebarWidthKey, logicalWidth);
}

std::optional<double> WindowPlacement::sidebarWidth(const QSettings* defaults)
{
    const std::optional<double> width = defaults ? UserDefaults::number(*defaults, sidebarWidthKey) : std::nullopt;
    // Accepts widths above 0 up to and including 10000. Written as !(width > 0), the test also
    // rejects NaN, which width <= 0 would let through.
    if (!width || !(*width > 0) || *width > 10000)
        return std::nullopt;
    return width;
}
