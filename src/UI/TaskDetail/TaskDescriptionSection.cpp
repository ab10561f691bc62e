/*
 * Stacks a heading over a description view and hands new content on to that view. The gap between
 * the two is set once at construction and again at each font change.
 */
#include "UI/TaskDetail/TaskDescriptionSection.h"

#include "UI/Markdown/DescriptionView.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/TextStyles.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

TaskDescriptionSection::TaskDescriptionSection(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("detail.description"));
    m_heading = new QLabel(tr("Description"), this);
    TextStyles::apply(m_heading, TextStyle::headline);
    m_view = new DescriptionView(this);
    m_view->setObjectName(QStringLiteral("detail.descriptionView"));
    m_view->setEmptyText(tr("No description"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_heading);
    layout->addWidget(m_view);
    layout->setSpacing(AppScaledSurface::scaled(10, this));
}

void TaskDescriptionSection::setContent(const DescriptionContent& content)
{
    // Equal content is dropped here, so a caller may pass the same description at every refresh.
    if (!(m_view->content() == content))
        m_view->setContent(content);
}

void TaskDescriptionSection::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The layout stores the gap as a finished number, so it has to be scaled anew.
    if (event->type() == QEvent::FontChange)
        layout()->setSpacing(AppScaledSurface::scaled(10, this));
}
