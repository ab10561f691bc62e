#include "UI/SidebarView.h"

// Stand-in until the screen is built
SidebarView::SidebarView(const AppContext&, QWidget* parent)
    : QWidget(parent)
{}
