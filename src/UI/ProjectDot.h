#pragma once

#include <QString>
#include <QWidget>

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
    // The dot's colour for a colour text, in the palette of `context`; views that draw dots themselves use it.
    static QColor fillColor(const QString& hexColor, const QWidget* context);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_hexColor;
    double m_size;
};
