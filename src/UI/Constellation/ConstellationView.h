#pragma once

// Stand-in until the screen is built

#include "UI/Shell/AppContext.h"

#include <QWidget>

class ConstellationView : public QWidget
{
    Q_OBJECT
public:
    explicit ConstellationView(const AppContext& context, QWidget* parent = nullptr);
};
