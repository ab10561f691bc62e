/*
 * Supplies the colours views paint with and converts between the program's Color and QColor.
 * Accent and text colours are read from the widget's palette on each call, so they follow palette
 * changes, while the named colours are fixed.
 */
#include "UI/Style/ViewColors.h"

#include <QPalette>
#include <QWidget>

namespace ViewColors {

QColor toQColor(const Color& color)
{
    return QColor::fromRgbF(float(color.r), float(color.g), float(color.b), float(color.a));
}

Color fromQColor(const QColor& color)
{
    return Color{color.redF(), color.greenF(), color.blueF(), color.alphaF()};
}

QColor accent(const QWidget* widget)
{
    // The active group is asked for by name, so the colour stays the same when the window loses
    // focus.
    return widget->palette().color(QPalette::Active, QPalette::Highlight);
}

namespace {
QColor faded(const QWidget* widget, float opacity)
{
    QColor color = widget->palette().color(QPalette::Active, QPalette::WindowText);
    // Replaces the palette colour's alpha rather than multiplying it.
    color.setAlphaF(opacity);
    return color;
}
} // namespace

QColor secondary(const QWidget* widget)
{
    return faded(widget, 0.55f);
}

QColor tertiary(const QWidget* widget)
{
    return faded(widget, 0.26f);
}

QColor primary(const QWidget* widget)
{
    return widget->palette().color(QPalette::Active, QPalette::WindowText);
}

QColor red()
{
    return QColor(0xff, 0x3b, 0x30);
}

QColor green()
{
    return QColor(0x34, 0xc7, 0x59);
}

QColor orange()
{
    return QColor(0xff, 0x95, 0x00);
}

QColor yellow()
{
    return QColor(0xff, 0xcc, 0x00);
}

QColor white()
{
    return QColor(Qt::white);
}

QColor fromVikunjaHex(const QString& hex, const QColor& fallback)
{
    // The fallback goes through Color and back, so both outcomes take the same conversion.
    return toQColor(Color::fromVikunjaHex(hex, fromQColor(fallback)));
}

} // namespace ViewColors
