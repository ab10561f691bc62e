#pragma once

#include <QTimer>
#include <QWidget>

class QPainter;

// An indeterminate progress indicator: a turning arc, animated only while it is shown.
class BusyIndicator : public QWidget
{
    Q_OBJECT

public:
    // `diameter` in points before the zoom; 0: the height of a line of text.
    explicit BusyIndicator(double diameter = 0, QWidget* parent = nullptr);

    void setDiameter(double diameter);
    // The pace of the turn: painted spinners step with the same timer.
    static constexpr int frameMSecs = 80;
    static constexpr int degreesPerFrame = 30;

    // One frame of the turning arc in `box` at `angle` degrees; painted rows draw their spinner with it.
    static void paintFrame(QPainter& painter, const QRectF& box, int angle, const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double m_diameter;
    int m_angle = 0;
    QTimer m_timer;
};
