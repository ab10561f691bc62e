#include "UI/SavedFilterTaskListView.h"

// Stand-in until the screen is built
SavedFilterTaskListView::SavedFilterTaskListView(const AppContext&, qint64, QString, QWidget* parent)
    : QWidget(parent)
{}

void SavedFilterTaskListView::setFilter(qint64, QString) {}
