/*
 * Wraps one content widget in a card that is either a floating panel with its own dark look or a
 * plain inset for a sheet; the mode is fixed at construction. Sizes are recomputed from the
 * surface's zoom on style and parent changes, and `m_applying` keeps the card's own changes from
 * setting off another round.
 */
#include "UI/Constellation/ConstellationPanelCard.h"

#include "UI/Constellation/ConstellationPalette.h"
#include "UI/Constellation/ConstellationPanelStyle.h"
#include "UI/Style/AppScaledSurface.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

ConstellationPanelCard::ConstellationPanelCard(bool isFloating, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_isFloating(isFloating)
{
    setObjectName(QStringLiteral("constellation.panel.card"));
    m_layout = new QVBoxLayout(this);
    if (m_isFloating) {
        setAttribute(Qt::WA_TranslucentBackground);
        setPalette(ConstellationPanelStyle::darkPalette(palette()));
        // The content's size hint caps the height, so the card grows no taller than its content
        // asks for.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    } else {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    setContent(content);
    applyMetrics();
}

void ConstellationPanelCard::setContent(QWidget* content)
{
    // Passing the current content again must return here, or it would be retired and then added
    // back while awaiting deletion.
    if (m_content == content)
        return;
    // `m_content` is a QPointer, so content deleted elsewhere reads as null here and retiring it
    // does nothing.
    ConstellationPanelStyle::retire(m_content);
    m_content = content;
    if (content)
        m_layout->addWidget(content, 0, Qt::AlignTop);
}

void ConstellationPanelCard::applyMetrics()
{
    if (m_applying)
        return;
    m_applying = true;
    const double zoom = AppScaledSurface::zoomFactor(this);
    // At a zoom of 1.25 the floating inset is 16 × 1.25 = 20 pixels and the width below 320 × 1.25
    // = 400.
    const int inset = int(std::lround((m_isFloating ? floatingInset : sheetInset) * zoom));
    m_layout->setContentsMargins(inset, inset, inset, inset);
    m_layout->setSpacing(0);
    if (m_isFloating)
        setFixedWidth(int(std::lround(floatingWidth * zoom)));
    m_applying = false;
}

void ConstellationPanelCard::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange)
        applyMetrics();
    // The desktop changed its palette: the floating card stays dark.
    if (m_isFloating && event->type() == QEvent::PaletteChange && !m_applying &&
        palette().color(QPalette::Window) != ConstellationPanelStyle::darkPalette(palette()).color(QPalette::Window)) {
        // setPalette sends another PaletteChange. The flag and the comparison of window colours
        // above stop that from looping.
        m_applying = true;
        setPalette(ConstellationPanelStyle::darkPalette(palette()));
        m_applying = false;
    }
}

void ConstellationPanelCard::paintEvent(QPaintEvent*)
{
    if (!m_isFloating)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double zoom = AppScaledSurface::zoomFactor(this);
    const double radius = cornerRadius * zoom;
    const double border = 0.5 * zoom;
    // The border is drawn inside the shape.
    const QRectF shape = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    QPainterPath path;
    path.addRoundedRect(shape, radius, radius);
    // 0.55 × 255 = 140.25, so the alpha is 140.
    painter.fillPath(path, QColor(0, 0, 0, int(std::lround(0.55 * 255))));
    QPen pen(ConstellationPalette::inkFaint());
    pen.setWidthF(border);
    painter.strokePath(path, pen);
}
