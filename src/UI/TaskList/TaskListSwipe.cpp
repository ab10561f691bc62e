/*
 * Lays out one button per swipe action, side by side in list order, each filled with its action's
 * tint. A click does not run the action here: it only reports the action's position, and whoever
 * listens to the strip takes it from there.
 */
#include "UI/TaskList/TaskListSwipe.h"

#include "UI/Style/IconTable.h"
#include "UI/Style/ViewColors.h"

#include <QHBoxLayout>
#include <QToolButton>

TaskSwipeButtons::TaskSwipeButtons(const QList<TaskSwipeAction>& actions, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < actions.size(); ++i) {
        const TaskSwipeAction& action = actions.at(i);
        auto* button = new QToolButton;
        button->setText(action.title);
        button->setIcon(IconTable::symbolIcon(action.symbol));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setAutoRaise(true);
        button->setEnabled(action.isEnabled);
        button->setAutoFillBackground(true);
        QPalette palette = button->palette();
        palette.setColor(QPalette::Button, action.tint);
        palette.setColor(QPalette::Window, action.tint);
        palette.setColor(QPalette::ButtonText, ViewColors::white());
        button->setPalette(palette);
        button->setBackgroundRole(QPalette::Button);
        // `i` is captured by value, so in a strip of Flag and Tomorrow the second button emits
        // triggered(1), an index into the list as it was passed in.
        connect(button, &QToolButton::clicked, this, [this, i] { emit triggered(i); });
        layout->addWidget(button);
    }
}
