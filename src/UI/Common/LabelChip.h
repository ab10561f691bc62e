#pragma once

#include <QString>
#include <QWidget>

class QPainter;

// A label's chip: its title, verbatim, in a small medium-weight font of the label's colour on a capsule tinted
// with that colour; the main text colour when the colour text is unusable.
class ShapedText;

class LabelChip : public QWidget
{
    Q_OBJECT

public:
    LabelChip(QString title, QString color, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString color() const { return m_color; }

    QColor textColor() const;
    QColor backgroundColor() const;
    // The caption font the title is drawn in.
    QFont chipFont() const;

    // What painted rows share with the chip: the caption font made from a surface font, the capsule's size for a
    // title at a zoom, the two colours of a label colour, and the drawing; with `texts`, titles shaped before are
    // measured and drawn from their kept shapes.
    static QFont chipFont(const QFont& base);
    static QSizeF chipSize(const QString& title, const QFont& chipFont, double zoom,
                           const ShapedText* texts = nullptr);
    static QColor textColor(const QString& color, const QWidget* paletteSource);
    static QColor backgroundColor(const QColor& textColor);
    static void paint(QPainter& painter, const QRectF& capsule, const QString& title, const QFont& chipFont,
                      const QColor& textColor, const ShapedText* texts = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_title;
    QString m_color;
};
