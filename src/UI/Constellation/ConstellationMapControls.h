#pragma once

#include <QWidget>

class QAbstractButton;

// The stage's floating "Map Controls": Zoom In, Zoom Out, a divider, Fit the Whole Chart and Actual Size, icon
// buttons on a dark capsule. Wheel events over it go on to the stage, so scrolling there zooms the chart.
class ConstellationMapControls : public QWidget
{
    Q_OBJECT

public:
    explicit ConstellationMapControls(QWidget* parent = nullptr);

    void setCanZoomIn(bool enabled);
    void setCanZoomOut(bool enabled);
    // Sizes and places the buttons for the interface zoom.
    void relayout(double zoom);

    QAbstractButton* zoomInButton() const { return m_zoomIn; }
    QAbstractButton* zoomOutButton() const { return m_zoomOut; }
    QAbstractButton* fitButton() const { return m_fit; }
    QAbstractButton* actualSizeButton() const { return m_actualSize; }

signals:
    void zoomInRequested();
    void zoomOutRequested();
    void fitRequested();
    void actualSizeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Hands a wheel event over `from` on to the stage, in the stage's coordinates.
    void passOn(QWheelEvent* event, QWidget* from);

    QAbstractButton* m_zoomIn = nullptr;
    QAbstractButton* m_zoomOut = nullptr;
    QAbstractButton* m_fit = nullptr;
    QAbstractButton* m_actualSize = nullptr;
    double m_zoom = 1.0;
};
