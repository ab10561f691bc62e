/*
 * Lays out a button and a busy indicator in one centred row and shows one of the two, as
 * setLoading decides; the top and bottom margins follow the zoom of the surface around it.
 */
#include "UI/TaskList/LoadMoreFooter.h"

#include "UI/Common/BusyIndicator.h"
#include "UI/Style/AppScaledSurface.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

#include <cmath>

namespace {
constexpr double verticalInset = 6.0;
}

LoadMoreFooter::LoadMoreFooter(bool isLoading, std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_isLoading(isLoading)
    , m_action(std::move(action))
    , m_layout(new QHBoxLayout(this))
    , m_button(new QPushButton(tr("Load More"), this))
    , m_progress(new BusyIndicator(0, this))
{
    m_button->setFlat(true);
    m_button->setCursor(Qt::PointingHandCursor);
    m_layout->addStretch(1);
    m_layout->addWidget(m_progress, 0, Qt::AlignVCenter);
    m_layout->addWidget(m_button, 0, Qt::AlignVCenter);
    m_layout->addStretch(1);
    connect(m_button, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function would throw, so a footer made without an action ignores
        // the press.
        if (m_action)
            m_action();
    });
    applyInsets();
    setLoading(isLoading);
}

void LoadMoreFooter::setLoading(bool loading)
{
    m_isLoading = loading;
    m_progress->setVisible(loading);
    m_button->setVisible(!loading);
    setEnabled(!loading);
}

void LoadMoreFooter::applyInsets()
{
    // At a zoom of 1.5 this gives 6 * 1.5 = 9 pixels above and below.
    const int inset = int(std::lround(verticalInset * AppScaledSurface::zoomFactor(this)));
    m_layout->setContentsMargins(0, inset, 0, inset);
}

void LoadMoreFooter::changeEvent(QEvent* event)
{
    // The zoom is looked up from this widget, so a new style or a new parent can change it.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ParentChange)
        applyInsets();
    QWidget::changeEvent(event);
}
