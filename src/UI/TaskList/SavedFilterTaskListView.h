#pragma once

#include "UI/TaskList/TaskListViewBase.h"

#include <QCoroTask>

class ContentUnavailableView;
class QToolButton;

// The tasks a saved filter matches, as the server lists them through one of the filter's views. The view keeps
// them itself, and keeps that state when it is handed the next filter; a generation counter lets only the latest
// load apply its reply.
class SavedFilterTaskListView : public TaskListViewBase
{
    Q_OBJECT

public:
    SavedFilterTaskListView(const AppContext& context, qint64 filterProjectID, QString title,
                            QWidget* parent = nullptr);

    // The destination moved to another saved filter: its rows go and its load starts.
    void setFilter(qint64 filterProjectID, QString title);
    qint64 filterProjectID() const { return m_filterProjectID; }
    QToolButton* refreshButton() const { return m_refresh; }
    bool isLoading() const { return m_isLoading; }
    // The overlay on screen: "loading", the unavailable view's title, or empty.
    QString overlayState() const;

    // Loads the filter's tasks; unforced, nothing happens for the filter already loaded.
    void load(bool force);

protected:
    void rebuild(bool reset) override;
    // A filter's rows offer Complete and Flag only.
    bool offersTomorrowSwipe() const override { return false; }
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static QCoro::Task<void> runLoad(QPointer<SavedFilterTaskListView> self, qint64 filterID, qint64 generation);

    qint64 m_filterProjectID;
    QList<VikunjaTask> m_tasks;
    bool m_isLoading = false;
    std::optional<qint64> m_loadedFilterID;
    bool m_loadFailed = false;
    qint64 m_loadGeneration = 0;
    QToolButton* m_refresh;
    ContentUnavailableView* m_unavailable;
    QWidget* m_loading = nullptr;
};
