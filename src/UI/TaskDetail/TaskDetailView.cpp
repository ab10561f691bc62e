#include "UI/TaskDetail/TaskDetailView.h"

// Stand-in until the screen is built
TaskDetailView::TaskDetailView(const AppContext&, qint64, QWidget* parent)
    : QWidget(parent)
{}
