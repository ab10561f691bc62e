/*
 * Shows a single task row as a widget of its own, with the painter's geometry deciding what the
 * mouse hits. The setters store one input each and end in `refresh`, which turns inputs, clock,
 * calendar and locale into `m_content`. Painting, heights, clicks, label scrolling and tooltips
 * read that content at the current width and metrics, so they agree on where things are. The
 * spinner's timer runs only while the content is updating and the row is visible.
 */
#include "UI/TaskList/TaskRow.h"

#include "UI/Common/BusyIndicator.h"
#include "UI/Style/AppScaledSurface.h"

#include <QDateTime>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

TaskRow::TaskRow(TaskRowInputs inputs, Toggle onToggle, QWidget* parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_onToggle(std::move(onToggle))
    , m_clock([] { return Instant::fromDateTime(QDateTime::currentDateTimeUtc()); })
    , m_calendar([] { return Calendar::system(); })
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes layouts ask `heightForWidth`, so a row whose title wraps gets the height for its real
    // width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(true);
    m_spinner.setInterval(BusyIndicator::frameMSecs);
    connect(&m_spinner, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + BusyIndicator::degreesPerFrame) % 360;
        update(circleRect());
    });
    refresh();
}

void TaskRow::setClock(Clock clock)
{
    m_clock = std::move(clock);
    refresh();
}

void TaskRow::setCalendarSource(CalendarSource calendar)
{
    m_calendar = std::move(calendar);
    refresh();
}

void TaskRow::setLocale(const QLocale& locale)
{
    m_locale = locale;
    refresh();
}

void TaskRow::setInputs(TaskRowInputs inputs)
{
    m_inputs = std::move(inputs);
    refresh();
}

void TaskRow::refresh()
{
    // The clock is read only here: what depends on the time stays as it was until the next
    // refresh.
    m_content = TaskRowContent::make(m_inputs, m_clock(), m_calendar(), m_locale);
    setAccessibleName(m_content.accessibleText());
    updateSpinner();
    updateGeometry();
    update();
}

const TaskRowMetrics& TaskRow::metrics() const
{
    // Zoom and font are compared on each call, so a change of either rebuilds the metrics at next
    // use. A rebuild ends references returned earlier; don't keep one.
    const double zoom = AppScaledSurface::zoomFactor(this);
    if (!m_metrics || m_metrics->zoom() != zoom || m_metrics->titleFont() != font())
        m_metrics = std::make_unique<TaskRowMetrics>(font(), zoom);
    return *m_metrics;
}

QRect TaskRow::circleRect() const
{
    return TaskRowPainter::layout(m_content, width(), metrics()).circle.toAlignedRect();
}

int TaskRow::heightForWidth(int width) const
{
    return int(TaskRowPainter::height(m_content, width, metrics()));
}

QSize TaskRow::sizeHint() const
{
    const int width = this->width() > 0 ? this->width() : 360;
    return {width, heightForWidth(width)};
}

QSize TaskRow::minimumSizeHint() const
{
    return {int(metrics().circleSide() * 3), heightForWidth(std::max(width(), 1))};
}

void TaskRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    TaskRowPainter::paint(painter, QRectF(rect()), m_content, metrics(), this, {m_angle, m_labelOffset});
}

void TaskRow::mousePressEvent(QMouseEvent* event)
{
    m_pressedOnCircle = event->button() == Qt::LeftButton && circleRect().contains(event->position().toPoint());
    // A press on the circle stays accepted, so its release comes here; the base class ignores
    // other presses, which go on to the parent.
    if (!m_pressedOnCircle)
        QWidget::mousePressEvent(event);
}

void TaskRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = m_pressedOnCircle && circleRect().contains(event->position().toPoint());
    // Cleared before the callback runs, so the press is over even if the handler gives the row new
    // inputs.
    m_pressedOnCircle = false;
    // In flight or not modifiable: the circle takes no clicks.
    if (click && m_content.toggleEnabled() && m_onToggle) {
        m_onToggle(m_content.taskID);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void TaskRow::wheelEvent(QWheelEvent* event)
{
    const TaskRowPainter::Geometry geometry = TaskRowPainter::layout(m_content, width(), metrics());
    const double overflow = geometry.labelsWidth - geometry.labelLine.width();
    // Wheels without pixel deltas report eighths of a degree: a usual notch of 120 becomes 30
    // pixels.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 4 : event->pixelDelta();
    // Only a sideways scroll over labels that overflow moves them; anything else belongs to the list.
    if (overflow <= 0 || delta.x() == 0 || std::abs(delta.x()) < std::abs(delta.y()) ||
        !geometry.labelLine.contains(event->position())) {
        event->ignore();
        return;
    }
    // With labels 300 wide on a line of 220, the overflow is 80: at offset 70, a delta of -30 asks
    // for 100 and stops at 80.
    m_labelOffset = std::clamp(m_labelOffset - delta.x(), 0.0, overflow);
    update(geometry.labelLine.toAlignedRect());
    event->accept();
}

bool TaskRow::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const TaskRowPainter::Geometry geometry = TaskRowPainter::layout(m_content, width(), metrics());
        const TaskRowItem* sync = m_content.find(TaskRowItem::Kind::pendingSync);
        if (sync && geometry.syncMark.contains(help->pos()))
            QToolTip::showText(help->globalPos(), sync->toolTip, this, geometry.syncMark.toAlignedRect());
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void TaskRow::changeEvent(QEvent* event)
{
    // The zoom or the text size changed: cached lengths and title widths go.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        // Also covers style changes that leave zoom and font equal, which `metrics` would not
        // notice.
        m_metrics.reset();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void TaskRow::showEvent(QShowEvent* event)
{
    // A refresh while hidden leaves the timer stopped, so an updating row starts spinning here.
    updateSpinner();
    QWidget::showEvent(event);
}

void TaskRow::hideEvent(QHideEvent* event)
{
    m_spinner.stop();
    QWidget::hideEvent(event);
}

void TaskRow::updateSpinner()
{
    // Starting a running timer only restarts its interval; `m_angle` is kept, so the circle
    // doesn't jump.
    if (m_content.isUpdating && isVisible())
        m_spinner.start();
    else
        m_spinner.stop();
}
