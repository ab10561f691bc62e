#pragma once

#include <QLayout>
#include <QList>
#include <QPointer>

#include <initializer_list>

// Keeps layouts from laying out while a batch of changes is made to what they hold. Showing a widget lays out at
// once its own layout and every layout above it, each at the size its widget has at that moment, that is before
// the parents made room: a list that is to grow squeezes its rows for a pass. Held, the layouts are laid out once
// afterwards, at the sizes they get. A held layout doesn't notice a child widget being deleted either: take a
// widget out of it before deleting it.
class LayoutHold
{
public:
    explicit LayoutHold(std::initializer_list<QLayout*> layouts)
    {
        for (QLayout* layout : layouts) {
            if (layout && layout->isEnabled()) {
                layout->setEnabled(false);
                m_held.append(layout);
            }
        }
    }
    ~LayoutHold()
    {
        for (const QPointer<QLayout>& layout : std::as_const(m_held)) {
            if (layout)
                layout->setEnabled(true);
        }
    }
    LayoutHold(const LayoutHold&) = delete;
    LayoutHold& operator=(const LayoutHold&) = delete;

private:
    QList<QPointer<QLayout>> m_held;
};
