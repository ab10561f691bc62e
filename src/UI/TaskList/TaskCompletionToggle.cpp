/*
 * Implements a round button that paints its own symbol and hands its task id to a callback when
 * clicked. A click does not change m_done: the owner reports the outcome through setDone and
 * setUpdating. These setters and setCanModify store their flag and call refresh, which derives the
 * enabled state, the accessible name, the indicator and the repaint from all the flags together.
 * The size comes from the font: applyFont chooses it, symbolSide measures it, and the size hint,
 * the indicator's place and the painting follow from that.
 */
#include "UI/TaskList/TaskCompletionToggle.h"

#include "UI/Common/BusyIndicator.h"
#include "UI/Common/ViewAccessibility.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/ViewColors.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

TaskCompletionToggle::TaskCompletionToggle(qint64 id, bool done, std::optional<QFont> font, bool isUpdating,
                                           bool canModify, Toggle onToggle, QWidget* parent)
    : QAbstractButton(parent)
    , m_id(id)
    , m_done(done)
    , m_font(std::move(font))
    , m_isUpdating(isUpdating)
    , m_canModify(canModify)
    , m_onToggle(std::move(onToggle))
    , m_progress(new BusyIndicator(0, this))
{
    ViewAccessibility::install();
    // The Tab key reaches the toggle, but a click on it does not take the focus from where it is.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onToggle)
            m_onToggle(m_id);
    });
    applyFont();
    refresh();
}

void TaskCompletionToggle::setDone(bool done)
{
    m_done = done;
    refresh();
}

void TaskCompletionToggle::setUpdating(bool updating)
{
    m_isUpdating = updating;
    refresh();
}

void TaskCompletionToggle::setCanModify(bool canModify)
{
    m_canModify = canModify;
    refresh();
}

void TaskCompletionToggle::setSymbolFont(std::optional<QFont> font)
{
    m_font = std::move(font);
    applyFont();
}

QString TaskCompletionToggle::accessibleValue() const
{
    return m_done ? tr("Completed") : tr("Not Completed");
}

QColor TaskCompletionToggle::symbolColor() const
{
    return m_done ? ViewColors::accent(this) : ViewColors::secondary(this);
}

void TaskCompletionToggle::refresh()
{
    // A disabled button emits no clicked, so a second press cannot start another change while one
    // is running.
    setEnabled(!m_isUpdating && m_canModify);
    setAccessibleName(m_done ? tr("Mark Incomplete") : tr("Mark Complete"));
    m_progress->setVisible(m_isUpdating);
    update();
}

void TaskCompletionToggle::applyFont()
{
    // The font is always set: the given one, or the surface's own text font rather than an inherited one.
    m_applyingFont = true;
    if (m_font) {
        setFont(*m_font);
    } else if (const AppScaledSurface* surface = AppScaledSurface::enclosing(parentWidget())) {
        setFont(surface->font());
    } else {
        setFont(QApplication::font());
    }
    // While the flag is set changeEvent does not call applyFont, so events sent by setFont cannot
    // bring it back in here.
    m_applyingFont = false;
    updateGeometry();
    // The indicator has to follow the new font even if the widget keeps its size. The null event
    // tells resizeEvent to skip the base class.
    resizeEvent(nullptr);
}

double TaskCompletionToggle::symbolSide() const
{
    return std::ceil(QFontMetricsF(font()).height());
}

QSize TaskCompletionToggle::sizeHint() const
{
    // One pixel of room on each side: a font height of 16.3 is rounded up to 17, which makes the
    // toggle 19 by 19.
    const int side = int(symbolSide()) + 2;
    return {side, side};
}

void TaskCompletionToggle::resizeEvent(QResizeEvent* event)
{
    const int side = int(std::round(symbolSide() * 0.8));
    // The diameter is passed with the zoom divided out, while the geometry below is in actual
    // pixels: a symbol side of 20 gives 16 pixels, and at a zoom of 2 the diameter passed is 8.
    m_progress->setDiameter(side / AppScaledSurface::zoomFactor(this));
    m_progress->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
    if (event)
        QAbstractButton::resizeEvent(event);
}

void TaskCompletionToggle::changeEvent(QEvent* event)
{
    // The surface's zoom or text size changed (or the toggle moved into a surface): follow its font.
    if (!m_applyingFont && !m_font && (event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange))
        applyFont();
    QAbstractButton::changeEvent(event);
}

void TaskCompletionToggle::paintEvent(QPaintEvent*)
{
    if (m_isUpdating)
        return; // the symbol is transparent but keeps its room; the indicator sits in its place
    QPainter painter(this);
    // The font decides the size unless the widget has been made smaller than the symbol.
    const double side = std::min(double(std::min(width(), height())), symbolSide());
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    paintSymbol(painter, box, m_done, symbolColor(), palette().color(QPalette::HighlightedText));
}

void TaskCompletionToggle::paintSymbol(QPainter& painter, const QRectF& box, bool done, const QColor& color,
                                       const QColor& checkColor)
{
    // The painter may belong to a caller that goes on drawing, so its pen, brush and hints are put
    // back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(box.width(), box.height());
    const double stroke = std::max(1.0, side / 12.0);
    if (done) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2));
        QPainterPath check;
        // The points are fractions of the side from the box's top left: with a side of 25 the mark
        // runs from (7, 13) through (11, 17) to (18.25, 9).
        check.moveTo(box.left() + side * 0.28, box.top() + side * 0.52);
        check.lineTo(box.left() + side * 0.44, box.top() + side * 0.68);
        check.lineTo(box.left() + side * 0.73, box.top() + side * 0.36);
        painter.setPen(QPen(checkColor, stroke * 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(check);
    } else {
        painter.setPen(QPen(color, stroke));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on the outline, so a whole stroke of inset gives the ring the disc's
        // outer size: in a box of 24, 20 plus a line of 2 is 22, the same as the disc inset by
        // half a stroke.
        painter.drawEllipse(box.adjusted(stroke, stroke, -stroke, -stroke));
    }
    painter.restore();
}
