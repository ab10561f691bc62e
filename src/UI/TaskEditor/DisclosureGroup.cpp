/*
 * Folds a content widget away under a header button. A click and a call from code both end in
 * setExpanded, which keeps the flag, the button's checked state, the arrow and the content's
 * visibility in step.
 */
#include "UI/TaskEditor/DisclosureGroup.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

DisclosureGroup::DisclosureGroup(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    m_button = new QToolButton(this);
    m_button->setText(title);
    m_button->setAccessibleName(title);
    m_button->setArrowType(Qt::RightArrow);
    m_button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_button->setAutoRaise(true);
    m_button->setCheckable(true);
    header->addWidget(m_button);
    header->addStretch(1);
    m_value = new QLabel(this);
    m_value->setTextFormat(Qt::PlainText);
    header->addWidget(m_value);
    layout->addLayout(header);

    m_content = new QWidget(this);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(m_button->iconSize().width(), 0, 0, 0);
    m_content->hide();
    layout->addWidget(m_content);

    connect(m_button, &QToolButton::toggled, this, &DisclosureGroup::setExpanded);
}

// The flag is set before expanding() goes out, so a listener that calls setExpanded(true) again
// returns at once. Collapsing sends no signal.
void DisclosureGroup::setExpanded(bool expanded)
{
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    if (expanded)
        emit expanding();
    {
        // On a call from code the button is not yet checked; unblocked, setChecked would emit
        // toggled and enter this method again.
        const QSignalBlocker blocker(m_button);
        m_button->setChecked(expanded);
    }
    m_button->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    m_content->setVisible(expanded);
}

void DisclosureGroup::setValue(const QString& value)
{
    m_value->setText(value);
}

QString DisclosureGroup::value() const
{
    return m_value->text();
}
