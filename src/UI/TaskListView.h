#pragma once

// Stand-in until the screen is built

#include "UI/AppContext.h"

#include <QWidget>

class TaskListView : public QWidget
{
    Q_OBJECT
public:
    explicit TaskListView(const AppContext& context, QWidget* parent = nullptr);
};
