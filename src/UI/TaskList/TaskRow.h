#pragma once

#include "UI/TaskList/TaskRowContent.h"
#include "UI/TaskList/TaskRowPainter.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

// One task row as a widget: the painted row over its content value, for single rows and the lists' pictures. The
// completion circle takes clicks only when the row allows them; the label line scrolls sideways under the pointer
// when its chips overflow; the sync mark carries its tooltip.
class TaskRow : public QWidget
{
    Q_OBJECT

public:
    using Toggle = std::function<void(qint64 id)>;
    using Clock = std::function<Instant()>;
    using CalendarSource = std::function<Calendar()>;

    explicit TaskRow(TaskRowInputs inputs = {}, Toggle onToggle = {}, QWidget* parent = nullptr);

    // The instant and the zone read at each evaluation; by default the system's.
    void setClock(Clock clock);
    void setCalendarSource(CalendarSource calendar);
    void setLocale(const QLocale& locale);
    void setInputs(TaskRowInputs inputs);
    void setOnToggle(Toggle onToggle) { m_onToggle = std::move(onToggle); }

    const TaskRowInputs& inputs() const { return m_inputs; }
    const TaskRowContent& content() const { return m_content; }
    // Evaluates the row again (its dates against a new instant).
    void refresh();

    // Where the circle lies, for clicks.
    QRect circleRect() const;
    double labelOffset() const { return m_labelOffset; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    const TaskRowMetrics& metrics() const;
    void updateSpinner();

    TaskRowInputs m_inputs;
    Toggle m_onToggle;
    Clock m_clock;
    CalendarSource m_calendar;
    QLocale m_locale;
    TaskRowContent m_content;
    mutable std::unique_ptr<TaskRowMetrics> m_metrics;
    QTimer m_spinner;
    int m_angle = 0;
    double m_labelOffset = 0;
    bool m_pressedOnCircle = false;
};
