/*
 * Paints a capsule holding four buttons and turns their clicks into request signals; it changes no
 * chart zoom itself. Its geometry is written in points, and relayout scales it to place the
 * buttons and size the widget, keeping the factor for painting. Wheel events over the capsule or a
 * button are sent on to the parent in the parent's coordinates, while presses between the buttons
 * stop here.
 */
#include "UI/Constellation/ConstellationMapControls.h"

#include "UI/Constellation/ConstellationPalette.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

namespace {

enum class Glyph { plus, minus, fit, actualSize };

// Draws its symbol in `ink` itself, so that it reads on the dark capsule whatever the desktop's icon theme.
class MapControlButton : public QAbstractButton
{
public:
    MapControlButton(Glyph glyph, const QString& title, QWidget* parent)
        : QAbstractButton(parent)
        , m_glyph(glyph)
    {
        setToolTip(title);
        // The symbol is painted, not text, so the title has to serve as the spoken name as well.
        setAccessibleName(title);
        // A click leaves the keyboard focus with whichever widget has it.
        setFocusPolicy(Qt::NoFocus);
        // Without a cursor of its own the button would show its parent's.
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The zoom is read back from the button's own width: 45 pixels wide means 1.5. The 30 has
        // to match buttonWidth.
        const double zoom = width() / 30.0;
        painter.scale(zoom, zoom);
        // The middle of a button of 30 by 26 points, so the symbols below are drawn around (0, 0).
        painter.translate(15, 13);
        QColor ink = ConstellationPalette::ink();
        // Disabled is tested first, so it decides the look even if the button is also down.
        if (!isEnabled())
            ink.setAlphaF(0.35f);
        else if (isDown())
            ink.setAlphaF(0.7f);
        QPen pen(ink, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        switch (m_glyph) {
        case Glyph::plus:
            painter.drawLine(QPointF(-5.5, 0), QPointF(5.5, 0));
            painter.drawLine(QPointF(0, -5.5), QPointF(0, 5.5));
            break;
        case Glyph::minus:
            painter.drawLine(QPointF(-5.5, 0), QPointF(5.5, 0));
            break;
        case Glyph::fit: {
            // Two arrows pointing out to opposite corners.
            pen.setWidthF(1.4);
            // The painter holds its own copy of the pen, so the new width counts once it is set
            // again.
            painter.setPen(pen);
            painter.drawLine(QPointF(-1.2, -1.2), QPointF(-5.5, -5.5));
            painter.drawPolyline(QList<QPointF>{{-5.5, -1.8}, {-5.5, -5.5}, {-1.8, -5.5}});
            painter.drawLine(QPointF(1.2, 1.2), QPointF(5.5, 5.5));
            painter.drawPolyline(QList<QPointF>{{5.5, 1.8}, {5.5, 5.5}, {1.8, 5.5}});
            break;
        }
        case Glyph::actualSize: {
            pen.setWidthF(1.3);
            painter.setPen(pen);
            painter.drawRoundedRect(QRectF(-6.5, -6.5, 13, 13), 2.5, 2.5);
            // The figure 1: a short flag rising to the top, then the stem.
            painter.drawPolyline(QList<QPointF>{{-1.6, -2.2}, {0.4, -3.6}, {0.4, 3.6}});
            break;
        }
        }
    }

private:
    Glyph m_glyph;
};

constexpr double buttonWidth = 30;
constexpr double buttonHeight = 26;
constexpr double spacing = 2;
constexpr double dividerWidth = 1;
constexpr double dividerHeight = 18;
constexpr double paddingX = 6;
constexpr double paddingY = 4;

} // namespace

ConstellationMapControls::ConstellationMapControls(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(tr("Map Controls"));
    // Lets the chart show through outside the rounded ends and behind the half-transparent fill.
    setAttribute(Qt::WA_TranslucentBackground);
    m_zoomIn = new MapControlButton(Glyph::plus, tr("Zoom In"), this);
    m_zoomOut = new MapControlButton(Glyph::minus, tr("Zoom Out"), this);
    m_fit = new MapControlButton(Glyph::fit, tr("Fit the Whole Chart"), this);
    m_actualSize = new MapControlButton(Glyph::actualSize, tr("Actual Size"), this);
    // A wheel event goes first to the button under the pointer, so the filter catches it there.
    for (QAbstractButton* button : {m_zoomIn, m_zoomOut, m_fit, m_actualSize})
        button->installEventFilter(this);
    connect(m_zoomIn, &QAbstractButton::clicked, this, &ConstellationMapControls::zoomInRequested);
    connect(m_zoomOut, &QAbstractButton::clicked, this, &ConstellationMapControls::zoomOutRequested);
    connect(m_fit, &QAbstractButton::clicked, this, &ConstellationMapControls::fitRequested);
    connect(m_actualSize, &QAbstractButton::clicked, this, &ConstellationMapControls::actualSizeRequested);
    // Gives the widget a valid size and places its buttons until a caller passes the real zoom.
    relayout(1.0);
}

void ConstellationMapControls::setCanZoomIn(bool enabled)
{
    m_zoomIn->setEnabled(enabled);
}

void ConstellationMapControls::setCanZoomOut(bool enabled)
{
    m_zoomOut->setEnabled(enabled);
}

// Works in points from left to right and rounds each button's position and size to pixels. `zoom`
// must be above 0, since paintEvent divides by it.
void ConstellationMapControls::relayout(double zoom)
{
    m_zoom = zoom;
    auto rect = [zoom](double x, double y, double w, double h) {
        return QRect(qRound(x * zoom), qRound(y * zoom), qRound(w * zoom), qRound(h * zoom));
    };
    double x = paddingX;
    for (QAbstractButton* button : {m_zoomIn, m_zoomOut}) {
        button->setGeometry(rect(x, paddingY, buttonWidth, buttonHeight));
        x += buttonWidth + spacing;
    }
    // Room for the divider: the first two buttons start at 6 and 38 and leave x at 70, so the next
    // two start at 73 and 105.
    x += dividerWidth + spacing;
    for (QAbstractButton* button : {m_fit, m_actualSize}) {
        button->setGeometry(rect(x, paddingY, buttonWidth, buttonHeight));
        x += buttonWidth + spacing;
    }
    // Swaps the gap after the last button for the end padding: 137 + 6 - 2 = 141 points wide, and
    // 26 + 2 * 4 = 34 high.
    x += paddingX - spacing;
    resize(qRound(x * zoom), qRound((buttonHeight + 2 * paddingY) * zoom));
    // Rounding can leave the size as it was, and then resize() alone would not repaint.
    update();
}

void ConstellationMapControls::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(m_zoom, m_zoom);
    // The rounded pixel size turned back into points, so the capsule fills the widget: at 1.25 the
    // height is 42.5, rounded to 43 pixels, which is 34.4 points.
    const QRectF capsule(0, 0, width() / m_zoom, height() / m_zoom);
    const double radius = capsule.height() / 2;
    painter.setPen(Qt::NoPen);
    // Black at an alpha of 115 out of 255, which is 0.45 rounded.
    painter.setBrush(QColor(0, 0, 0, qRound(0.45 * 255)));
    painter.drawRoundedRect(capsule, radius, radius);
    // The outline lies inside the edge.
    painter.setPen(QPen(ConstellationPalette::inkFaint(), 0.5));
    painter.setBrush(Qt::NoBrush);
    // A pen of 0.5 reaches 0.25 to each side of its path, so this inset puts its outer rim on the
    // capsule's edge.
    painter.drawRoundedRect(capsule.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25, radius - 0.25);
    // 6 + 2 * 32 + 0.5 = 70.5, the middle of the room relayout leaves between the pairs. The two
    // sums have to change together.
    const double dividerX = paddingX + 2 * (buttonWidth + spacing) + dividerWidth / 2;
    painter.setPen(QPen(ConstellationPalette::inkFaint(), dividerWidth));
    const double middle = capsule.height() / 2;
    painter.drawLine(QPointF(dividerX, middle - dividerHeight / 2), QPointF(dividerX, middle + dividerHeight / 2));
}

void ConstellationMapControls::mousePressEvent(QMouseEvent* event)
{
    // A click on the capsule between buttons is no tap on the chart.
    event->accept();
}

void ConstellationMapControls::wheelEvent(QWheelEvent* event)
{
    passOn(event, this);
}

bool ConstellationMapControls::eventFilter(QObject* watched, QEvent* event)
{
    // The widget check is what allows the cast to QWidget below. Returning true keeps the event
    // from the button, which would otherwise handle it as well.
    if (event->type() == QEvent::Wheel && watched->isWidgetType()) {
        passOn(static_cast<QWheelEvent*>(event), static_cast<QWidget*>(watched));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ConstellationMapControls::passOn(QWheelEvent* event, QWidget* from)
{
    // The parent is taken as the chart's surface; with none, the event is left unhandled.
    QWidget* stage = parentWidget();
    if (!stage) {
        event->ignore();
        return;
    }
    // Qt does not pass synthetic wheel events up by itself, so scrolling over the controls is handed on here.
    QWheelEvent copy(from->mapTo(stage, event->position()), event->globalPosition(), event->pixelDelta(),
                     event->angleDelta(), event->buttons(), event->modifiers(), event->phase(), event->inverted(),
                     event->source(), event->pointingDevice());
    // sendEvent delivers before it returns, so the copy can live on the stack.
    QCoreApplication::sendEvent(stage, &copy);
    // Counts as handled whatever the stage did with the copy; left ignored, the event could travel
    // up to the parent and reach it a second time.
    event->accept();
}
