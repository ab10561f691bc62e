#include "UI/TaskListView.h"

// Stand-in until the screen is built
TaskListView::TaskListView(const AppContext&, QWidget* parent)
    : QWidget(parent)
{}
