/*
 * Sizes and paints a button that stands for one task. The size hints and the painting each ask
 * `metricsFor` afresh, so they work from the same lengths and follow the current zoom and font
 * with no cached value to invalidate. `setTask` stores a copy of the task and asks for a repaint,
 * which then reads the title and the done flag from that copy.
 */
#include "UI/TaskDetail/RelationRow.h"

#include "UI/Common/ViewAccessibility.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"
#include "UI/TaskList/TaskCompletionToggle.h"

#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace {

struct Metrics
{
    double zoom;
    int padding;
    int spacing;
    int mark;
    int chevron;
};

// The mark and the chevron follow the line height of the font, the gaps follow the zoom, and all
// four are cut to whole pixels. At zoom 1.25 with a line of 20 pixels, padding is 3, spacing 10,
// mark 16 and chevron 12.
Metrics metricsFor(const QWidget* widget)
{
    const double zoom = AppScaledSurface::zoomFactor(widget);
    const int line = widget->fontMetrics().height();
    return {zoom, int(3 * zoom), int(8 * zoom), line * 4 / 5, line * 3 / 5};
}

} // namespace

RelationRow::RelationRow(const VikunjaTask& task, QWidget* parent)
    : QAbstractButton(parent)
{
    setObjectName(QStringLiteral("relations.row"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTask(task);
}

void RelationRow::setTask(const VikunjaTask& task)
{
    m_task = task;
    // The value first: naming the row may already make its accessible interface, which reads the value's presence.
    ViewAccessibility::setValue(this, accessibleValue());
    // The title verbatim; the value says whether it is done.
    setAccessibleName(task.title);
    setToolTip(task.title);
    update();
}

QString RelationRow::accessibleValue() const
{
    return m_task.done ? tr("Completed") : tr("Not Completed");
}

QSize RelationRow::sizeHint() const
{
    const Metrics m = metricsFor(this);
    const int text = fontMetrics().horizontalAdvance(m_task.title);
    return QSize(m.mark + m.spacing + text + m.spacing + 4 + m.chevron, fontMetrics().height() + 2 * m.padding);
}

// Leaves room for only a few characters of the title, since `paintEvent` elides whatever doesn't
// fit.
QSize RelationRow::minimumSizeHint() const
{
    const Metrics m = metricsFor(this);
    return QSize(m.mark + m.spacing * 2 + m.chevron + fontMetrics().averageCharWidth() * 4,
                 fontMetrics().height() + 2 * m.padding);
}

void RelationRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Metrics m = metricsFor(this);
    const QRect area = rect().adjusted(0, m.padding, 0, -m.padding);
    const QColor markColor = m_task.done ? ViewColors::accent(this) : ViewColors::secondary(this);
    // Divided by 2.0 rather than 2, so a mark of odd height keeps its half pixel when it is
    // centred.
    const QRectF markBox(area.left(), area.center().y() - m.mark / 2.0, m.mark, m.mark);
    TaskCompletionToggle::paintSymbol(painter, markBox, m_task.done, markColor, ViewColors::white());

    const int chevronLeft = area.right() - m.chevron;
    painter.setPen(ViewColors::tertiary(this));
    // The box is only 0.6 as wide as it is high; the line runs from its top left corner through
    // the middle of its right edge to its bottom left corner, an arrowhead pointing right.
    const QRectF chevron(chevronLeft, area.center().y() - m.chevron / 2.0, m.chevron * 0.6, m.chevron);
    // Never thinner than one pixel: at zoom 0.5 the computed 0.75 becomes 1.
    QPen pen(ViewColors::tertiary(this), std::max(1.0, 1.5 * m.zoom));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawPolyline(
        QPolygonF{chevron.topLeft(), QPointF(chevron.right(), chevron.center().y()), chevron.bottomLeft()});

    QFont font = this->font();
    font.setStrikeOut(m_task.done);
    painter.setFont(font);
    painter.setPen(m_task.done ? ViewColors::secondary(this) : ViewColors::primary(this));
    const int textLeft = int(markBox.right()) + m.spacing;
    const QRect textRect(textLeft, area.top(), chevronLeft - 4 - m.spacing - textLeft, area.height());
    // Measured with the struck-out copy of the font, the one the painter draws with.
    const QString shown = QFontMetrics(font).elidedText(m_task.title, Qt::ElideRight, textRect.width());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);

    if (hasFocus()) {
        QStylePainter style(this);
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
}
