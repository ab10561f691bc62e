#include "UI/CompletedTaskListView.h"

// Stand-in until the screen is built
CompletedTaskListView::CompletedTaskListView(const AppContext&, CompletedTasksScope, QWidget* parent)
    : QWidget(parent)
{}
