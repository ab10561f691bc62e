/*
 * Supplies the star chart's colours from function-local statics, so each is built on its first
 * call and then stays the same. The muted and faint inks derive from `ink`, and body fills are
 * mixed from `space` and `ink`.
 */
#include "UI/Constellation/ConstellationPalette.h"

#include "Constellation/PerceptualColorMix.h"
#include "UI/Style/ViewColors.h"

#include <QGuiApplication>
#include <QPalette>

namespace ConstellationPalette {

namespace {

// Reads the application palette for the accent it passes on, so the first call must come after the
// application object exists.
QColor fromHex(const char* hex)
{
    const QColor accent = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
    return ViewColors::fromVikunjaHex(QString::fromLatin1(hex), accent);
}

QColor withOpacity(QColor color, double factor)
{
    // Multiplies the alpha already there: a colour at 0.5 with factor 0.5 ends at 0.25.
    color.setAlphaF(float(color.alphaF() * factor));
    return color;
}

} // namespace

const QColor& space()
{
    static const QColor color = fromHex("#0b1026");
    return color;
}

const QColor& nebula()
{
    static const QColor color = fromHex("#141b3c");
    return color;
}

const QColor& ink()
{
    static const QColor color = fromHex("#e8edff");
    return color;
}

const QColor& inkMuted()
{
    // Calling ink() here builds it first if needed, so the order of first use does not matter.
    static const QColor color = withOpacity(ink(), 0.62);
    return color;
}

const QColor& inkFaint()
{
    static const QColor color = withOpacity(ink(), 0.28);
    return color;
}

const QColor& line()
{
    static const QColor color = withOpacity(QColor::fromRgbF(140.f / 255.f, 160.f / 255.f, 220.f / 255.f), 0.25);
    return color;
}

const QColor& settled()
{
    static const QColor color = ViewColors::green();
    return color;
}

const QColor& overdue()
{
    static const QColor color = ViewColors::red();
    return color;
}

const QColor& dueSoon()
{
    static const QColor color = ViewColors::orange();
    return color;
}

QColor bodyFill(SystemBodyKind kind)
{
    // 0 would be `space` and 1 `ink`; a moon therefore comes out nearer to the ink.
    const double fraction = kind == SystemBodyKind::moon ? 0.56 : 0.38;
    return ViewColors::toQColor(
        PerceptualColorMix::mixed(ViewColors::fromQColor(space()), ViewColors::fromQColor(ink()), fraction));
}

} // namespace ConstellationPalette
