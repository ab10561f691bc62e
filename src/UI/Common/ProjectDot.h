#pragma once

#include <QString>
#include <QWidget>

class QPainter;

// A project's coloured dot: its colour, the accent colour when the colour text is unusable, and the faintest
// foreground when the project has none. Hidden from assistive technology (the project's name says it all).
class ProjectDot : public QWidget
{
    Q_OBJECT

public:
    // `size`: the diameter in points, before the zoom.
    ProjectDot(QString hexColor, double size, QWidget* parent = nullptr);

    QString hexColor() const { return m_hexColor; }
    double diameter() const { return m_size; }
    void setHexColor(const QString& hexColor);

    QColor fillColor() const;
    // The fill of a dot for `hexColor`, with the colours of `paletteSource`; painted rows use it and `paint`.
    static QColor fillColor(const QString& hexColor, const QWidget* paletteSource);
    static void paint(QPainter& painter, const QRectF& box, const QColor& fill);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_hexColor;
    double m_size;
};
