#include "UI/LoginView.h"

// Stand-in until the screen is built
LoginView::LoginView(const AppContext&, QWidget* parent)
    : QWidget(parent)
{}
