/*
 * A plain widget that accepts a filter's project ID and title, at construction or later, and keeps
 * neither.
 */
#pragma once

// Stand-in until the screen is built

#include "UI/AppContext.h"

#include <QWidget>

class SavedFilterTaskListView : public QWidget
{
    Q_OBJECT
public:
    explicit SavedFilterTaskListView(const AppContext& context, qint64 filterProjectID, QString title,
                                     QWidget* parent = nullptr);
    void setFilter(qint64 filterProjectID, QString title);
};
