#pragma once

#include "Model/Color.h"

#include <QColor>
#include <QString>

class QWidget;

// The few colours the shared views draw with, taken from the widget's palette so that they follow the desktop.
namespace ViewColors {

QColor toQColor(const Color& color);
Color fromQColor(const QColor& color);

// The application's accent colour.
QColor accent(const QWidget* widget);
// Text a step back from the main text (unchecked circles).
QColor secondary(const QWidget* widget);
// The faintest foreground (a project without a colour).
QColor tertiary(const QWidget* widget);
QColor primary(const QWidget* widget);

// The fixed named colours of urgency marks and badges.
QColor red();
QColor green();
QColor orange();
QColor yellow();
QColor white();

// The server's colour text as a colour, or `fallback` when it is not six hexadecimal digits.
QColor fromVikunjaHex(const QString& hex, const QColor& fallback);

} // namespace ViewColors
