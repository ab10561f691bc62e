#pragma once

#include <QTimer>
#include <QWidget>

// An indeterminate progress indicator: a turning arc, animated only while it is shown.
class BusyIndicator : public QWidget
{
    Q_OBJECT

public:
    // `diameter` in points before the zoom; 0: the height of a line of text.
    explicit BusyIndicator(double diameter = 0, QWidget* parent = nullptr);

    void setDiameter(double diameter);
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
