#pragma once

#include <QLayout>
#include <QList>

// Children left to right, wrapped onto further rows like words, each at its own size hint; the arithmetic is
// `FlowArithmetic::layout`. `spacing` is in points and follows the zoom of the surface it sits in.
class FlowLayout : public QLayout
{
    Q_OBJECT

public:
    explicit FlowLayout(double spacing, QWidget* parent = nullptr);
    ~FlowLayout() override;

    double pointSpacing() const { return m_spacing; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int pixelSpacing() const;

    QList<QLayoutItem*> m_items;
    double m_spacing;
};
