#pragma once

#include "UI/AppContext.h"
#include "UI/TaskListViewModel.h"

#include <QListView>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

class AppSession;
class LoadMoreFooter;
class QLabel;
class QVBoxLayout;

// The list itself: single selection on task rows only; a right-click opens the row's menu without selecting it.
class TaskListWidget : public QListView
{
    Q_OBJECT

public:
    explicit TaskListWidget(QWidget* parent = nullptr);

signals:
    // A row's menu was asked for (mouse or menu key), at a point of the viewport.
    void menuRequested(int row, const QPoint& at);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};

// What every task list shares: a header with its title, the list over the flat model with the row painter, the
// selection bound to the session's selected task both ways, each row's actions menu, the in-flight spinner, the
// completed pages' footer, overlays laid over the list's viewport, and updates coalesced to one per event-loop
// turn. A subclass builds its lines in `rebuild`.
class TaskListViewBase : public QWidget
{
    Q_OBJECT

public:
    TaskListWidget* list() const { return m_list; }
    TaskListViewModel* model() const { return m_model; }
    QLabel* titleLabel() const { return m_title; }

protected:
    TaskListViewBase(const AppContext& context, QWidget* parent);

    // Lines for the model; `reset` when the list shows something else altogether.
    virtual void rebuild(bool reset) = 0;
    // The circle of a row was clicked (and the row allows it).
    virtual void toggle(const TaskListEntry& entry);

    void scheduleUpdate();
    void updateNow(bool reset);
    // Listens to a session signal: each one schedules an update.
    template <class Signal> void follow(Signal signal)
    {
        if (m_session)
            connect(m_session.data(), signal, this, &TaskListViewBase::scheduleUpdate);
    }
    // The entry of an open or completed row, keeping the content of an unchanged row from `previous`.
    TaskListEntry taskEntry(const VikunjaTask& task, bool showsProject, bool isPendingSync, TaskListEntry::Kind kind,
                            const QHash<qint64, const TaskListEntry*>& previous) const;
    QHash<qint64, const TaskListEntry*> currentRows() const;
    // Puts the footer on the model's last line when it is one, loading or not; `action` loads the next page.
    void updateFooter(bool isLoading, std::function<void()> action);
    void addOverlay(QWidget* overlay);
    // An overlay of a spinning indicator over `label`, letting clicks through; added and hidden.
    QWidget* addLoadingOverlay(const QString& label);
    void syncSelectionFromSession();

    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

    AppContext m_context;
    QPointer<AppSession> m_session;
    QVBoxLayout* m_layout;
    QLabel* m_title;
    TaskListWidget* m_list;
    TaskListViewModel* m_model;
    TaskListViewDelegate* m_delegate;

private:
    void openMenu(int row, const QPoint& at);
    void updateSpinner();

    QList<QPointer<QWidget>> m_overlays;
    QPointer<LoadMoreFooter> m_footer;
    QTimer m_coalesce;
    QTimer m_spinner;
    int m_angle = 0;
    bool m_pendingReset = false;
    bool m_applyingSelection = false;
};
