#include "UI/Style/ScaledProxyStyle.h"

#include "UI/Style/AppScaledSurface.h"

#include <QApplication>
#include <QStyleFactory>

#include <cmath>

namespace {

int scaled(int length, const QWidget* widget)
{
    // Negative lengths mean "ask elsewhere" and stay as they are.
    if (length <= 0 || !widget)
        return length;
    const double factor = AppScaledSurface::zoomFactor(widget);
    return factor == 1.0 ? length : int(std::lround(length * factor));
}

} // namespace

ScaledProxyStyle::ScaledProxyStyle(QStyle* base)
    : QProxyStyle(base)
{}

void ScaledProxyStyle::installOnApplication()
{
    if (qobject_cast<ScaledProxyStyle*>(QApplication::style()))
        return;
    // The current style object is deleted by setStyle, so the proxy wraps a fresh one of the same kind.
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    QApplication::setStyle(new ScaledProxyStyle(base));
}

int ScaledProxyStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const
{
    // The base style answers some lengths by asking itself (through this proxy) for others: only the outermost
    // answer is scaled, so that none is scaled twice.
    static thread_local int depth = 0;
    ++depth;
    const int length = QProxyStyle::pixelMetric(metric, option, widget);
    --depth;
    return depth == 0 ? scaled(length, widget) : length;
}
