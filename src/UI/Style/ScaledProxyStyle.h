#pragma once

#include <QProxyStyle>

// The application style with every length it hands out (margins, spacing, icon and indicator sizes) scaled by the
// interface zoom of the surface the widget sits in. Widgets outside any surface, and questions asked without a
// widget, get the unscaled lengths.
class ScaledProxyStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit ScaledProxyStyle(QStyle* base = nullptr);

    // Makes the application's style a ScaledProxyStyle over the current one, once.
    static void installOnApplication();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};
