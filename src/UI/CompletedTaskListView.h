#pragma once

// Stand-in until the screen is built

#include "Session/SessionValues.h"
#include "UI/AppContext.h"

#include <QWidget>

class CompletedTaskListView : public QWidget
{
    Q_OBJECT
public:
    explicit CompletedTaskListView(const AppContext& context, CompletedTasksScope scope, QWidget* parent = nullptr);
};
