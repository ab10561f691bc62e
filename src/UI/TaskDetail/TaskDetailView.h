#pragma once

// Stand-in until the screen is built

#include "UI/Shell/AppContext.h"

#include <QWidget>

class TaskDetailView : public QWidget
{
    Q_OBJECT
public:
    explicit TaskDetailView(const AppContext& context, qint64 taskID, QWidget* parent = nullptr);
};
