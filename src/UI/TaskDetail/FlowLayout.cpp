/*
 * Places child items at the points FlowArithmetic::layout() finds for the width at hand. Height,
 * size hint and placement all pass it the same item sizes and scaled spacing, so the height
 * announced for a width fits the later placement. The layout owns its items: the destructor
 * deletes what is left, and takeAt() hands an item over to its caller.
 */
#include "UI/TaskDetail/FlowLayout.h"

#include "Model/FlowArithmetic.h"
#include "UI/Style/AppScaledSurface.h"

#include <QWidget>

#include <cmath>

namespace {

QList<QSizeF> hints(const QList<QLayoutItem*>& items)
{
    QList<QSizeF> sizes;
    sizes.reserve(items.size());
    // Empty items, such as hidden widgets, count as 0 by 0 but keep their index, because
    // setGeometry() pairs point i with item i.
    for (QLayoutItem* item : items)
        sizes.append(item->isEmpty() ? QSizeF(0, 0) : QSizeF(item->sizeHint()));
    return sizes;
}

} // namespace

FlowLayout::FlowLayout(double spacing, QWidget* parent)
    : QLayout(parent)
    , m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item)
{
    m_items.append(item);
}

QLayoutItem* FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int FlowLayout::pixelSpacing() const
{
    return AppScaledSurface::scaled(m_spacing, parentWidget());
}

int FlowLayout::heightForWidth(int width) const
{
    // Rounded up so that nothing is cut off: 40.2 becomes 41.
    return int(std::ceil(FlowArithmetic::layout(hints(m_items), width, pixelSpacing()).size.height()));
}

QSize FlowLayout::sizeHint() const
{
    const QSizeF size = FlowArithmetic::layout(hints(m_items), std::nullopt, pixelSpacing()).size;
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

QSize FlowLayout::minimumSize() const
{
    // As narrow as the widest child; the height follows the width through heightForWidth.
    QSize widest(0, 0);
    for (QLayoutItem* item : m_items)
        widest = widest.expandedTo(item->sizeHint());
    return widest;
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    const FlowArithmetic::Placement placed = FlowArithmetic::layout(hints(m_items), rect.width(), pixelSpacing());
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QPointF at = placed.points[i];
        // The points are relative to the layout's corner: in a rect at x 20, a point at 10.7 lands
        // at 30.
        m_items[i]->setGeometry(QRect(QPoint(rect.x() + int(at.x()), rect.y() + int(at.y())), m_items[i]->sizeHint()));
    }
}
