#pragma once

#include <QString>
#include <QWidget>

// A label's chip: its title, verbatim, in a small medium-weight font of the label's colour on a capsule tinted
// with that colour; the main text colour when the colour text is unusable.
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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString m_title;
    QString m_color;
};
