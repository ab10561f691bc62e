#pragma once

// Stand-in until the screen is built

#include "UI/AppContext.h"

#include <QWidget>

class SidebarView : public QWidget
{
    Q_OBJECT
public:
    explicit SidebarView(const AppContext& context, QWidget* parent = nullptr);
};
