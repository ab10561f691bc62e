#pragma once

// Stand-in until the screen is built

#include "UI/AppContext.h"

#include <QWidget>

class LoginView : public QWidget
{
    Q_OBJECT
public:
    explicit LoginView(const AppContext& context, QWidget* parent = nullptr);
};
