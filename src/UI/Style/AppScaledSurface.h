#pragma once

#include "Session/AppearanceSettings.h"

#include <QPointer>
#include <QWidget>

#include <optional>

// The outermost widget of every window, sheet and panel: it applies the interface zoom and the text size to all
// that it holds, and follows every change of either at once. Text takes the chosen size (or the desktop's, for
// `system`) times the zoom; the application style scales its lengths by the zoom of the surface a widget sits
// in; views that paint themselves read `zoomFactor`.
class AppScaledSurface : public QWidget
{
    Q_OBJECT

public:
    // `appearance` must outlive the surface; `content` becomes its child.
    AppScaledSurface(AppearanceSettings* appearance, QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    AppearanceSettings* appearance() const { return m_appearance; }
    // The zoom in force for this surface.
    double zoom() const { return m_zoom; }

    // The point size of the surface's text: the size of `textSize` (the desktop's size for `system`) times the zoom.
    static double fontPointSize(AppTextSize textSize, double zoom, double systemPointSize);
    // The fixed point size of a text size; none for `system`.
    static std::optional<double> pointSize(AppTextSize textSize);

    // The surface that holds `widget` (the widget itself included), or none.
    static AppScaledSurface* enclosing(const QWidget* widget);
    // The zoom of the surface that holds `widget`; 1 outside any surface.
    static double zoomFactor(const QWidget* widget);
    // A length given in points, in pixels at the zoom of the surface that holds `widget`.
    static int scaled(double points, const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply();

    QPointer<AppearanceSettings> m_appearance;
    QWidget* m_content = nullptr;
    double m_zoom = 1.0;
};
