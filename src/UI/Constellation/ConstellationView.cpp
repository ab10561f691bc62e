#include "UI/Constellation/ConstellationView.h"

// Stand-in until the screen is built
ConstellationView::ConstellationView(const AppContext&, QWidget* parent)
    : QWidget(parent)
{}
