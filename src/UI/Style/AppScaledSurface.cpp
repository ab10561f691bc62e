#include "UI/Style/AppScaledSurface.h"

#include "UI/Style/ScaledProxyStyle.h"
#include "UI/Style/TextStyles.h"

#include <QApplication>
#include <QEvent>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The desktop's text is 10 points on most Linux desktops; the fixed sizes keep the steps of the usual type scale
// around it (the standard size is the default one).
constexpr double standardPointSize = 10.0;

double ratioFor(AppTextSize size)
{
    switch (size) {
    case AppTextSize::system:
    case AppTextSize::standard:
        return 1.0;
    case AppTextSize::extraSmall:
        return 15.0 / 17.0;
    case AppTextSize::small:
        return 16.0 / 17.0;
    case AppTextSize::large:
        return 19.0 / 17.0;
    case AppTextSize::extraLarge:
        return 21.0 / 17.0;
    case AppTextSize::accessibility:
        return 28.0 / 17.0;
    }
    return 1.0;
}

void announceStyleChange(QWidget* root)
{
    // Size hints built from style lengths are recomputed on a style change; the style object itself stays.
    const QList<QWidget*> widgets = root->findChildren<QWidget*>();
    QEvent change(QEvent::StyleChange);
    QCoreApplication::sendEvent(root, &change);
    for (QWidget* widget : widgets) {
        QEvent childChange(QEvent::StyleChange);
        QCoreApplication::sendEvent(widget, &childChange);
    }
}

} // namespace

AppScaledSurface::AppScaledSurface(AppearanceSettings* appearance, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_appearance(appearance)
    , m_content(content)
{
    Q_ASSERT(appearance);
    ScaledProxyStyle::installOnApplication();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (content)
        layout->addWidget(content);
    qApp->installEventFilter(this);
    connect(appearance, &AppearanceSettings::interfaceZoomChanged, this, &AppScaledSurface::apply);
    connect(appearance, &AppearanceSettings::textSizeChanged, this, &AppScaledSurface::apply);
    apply();
}

std::optional<double> AppScaledSurface::pointSize(AppTextSize textSize)
{
    if (textSize == AppTextSize::system)
        return std::nullopt;
    return standardPointSize * ratioFor(textSize);
}

double AppScaledSurface::fontPointSize(AppTextSize textSize, double zoom, double systemPointSize)
{
    return pointSize(textSize).value_or(systemPointSize) * zoom;
}

AppScaledSurface* AppScaledSurface::enclosing(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (auto* surface = qobject_cast<AppScaledSurface*>(const_cast<QWidget*>(w)))
            return surface;
    }
    return nullptr;
}

double AppScaledSurface::zoomFactor(const QWidget* widget)
{
    const AppScaledSurface* surface = enclosing(widget);
    return surface ? surface->m_zoom : 1.0;
}

int AppScaledSurface::scaled(double points, const QWidget* widget)
{
    return int(std::lround(points * zoomFactor(widget)));
}

bool AppScaledSurface::eventFilter(QObject* watched, QEvent* event)
{
    // The desktop's text size changed (the application hears of it first): a surface that follows it takes the
    // new size.
    if (watched == qApp && event->type() == QEvent::ApplicationFontChange)
        apply();
    return QWidget::eventFilter(watched, event);
}

void AppScaledSurface::apply()
{
    if (!m_appearance)
        return;
    m_zoom = m_appearance->interfaceZoom();
    // A desktop font given in pixels has no point size; the standard size stands in for it.
    const double applicationPointSize = QApplication::font().pointSizeF();
    const double systemPointSize = applicationPointSize > 0 ? applicationPointSize : standardPointSize;
    QFont surfaceFont;
    surfaceFont.setPointSizeF(fontPointSize(m_appearance->textSize(), m_zoom, systemPointSize));
    setFont(surfaceFont);
    TextStyles::refresh(this);
    announceStyleChange(this);
}
