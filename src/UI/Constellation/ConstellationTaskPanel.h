#pragma once

#include "Model/KanbanModels.h"
#include "Model/TaskPriority.h"
#include "Model/VikunjaModels.h"

#include <QList>
#include <QLocale>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppSession;
class Calendar;
class QToolButton;
class QVBoxLayout;

// The panel of a selected body: the task's facts and the chart's quick actions (complete or reopen, postpone a
// day, set the priority, move to another orbit, open). It changes no data: each action is a closure the screen
// hands in. Whether the actions show, and whether they are enabled, follows the session: hidden for a task that
// may not be changed, shown disabled while a change of it is in flight.
class ConstellationTaskPanel : public QWidget
{
    Q_OBJECT

public:
    struct Values
    {
        VikunjaTask task;
        // The header's subtitle when the task has no identifier.
        QString projectTitle;
        // The orbits of the view the chart is arranged by, in orbit order.
        QList<Bucket> buckets;
        bool acceptsBucketMoves = false;
        std::optional<qint64> currentBucketID;
    };

    struct Actions
    {
        std::function<void()> onToggleDone;
        std::function<void()> onPostponeOneDay;
        std::function<void(TaskPriority)> onSetPriority;
        std::function<void(Bucket)> onMove;
        std::function<void()> onOpen;
        std::function<void()> onClose;
    };

    // One line of the facts block.
    struct Fact
    {
        enum class Tint { secondary, orange, red };
        QString title;
        QString value;
        Tint tint = Tint::secondary;
        // 0: one line, not wrapped.
        int maximumLines = 0;
        bool operator==(const Fact&) const = default;
    };

    ConstellationTaskPanel(AppSession* session, Values values, Actions actions, QWidget* parent = nullptr);

    // The screen hands the panel its values again after every change: the same panel shows the new values, and
    // is built again only when what it shows differs. Its actions always work on the task last handed in.
    void setValues(Values values);
    const Values& values() const { return m_values; }

    // What the session says now.
    bool canModify() const;
    bool isMutating() const;

    // The facts that apply to `task`, in order: due, priority, progress, assignees, blocked by.
    static QList<Fact> facts(const VikunjaTask& task, Instant now, const Calendar& calendar,
                             const QLocale& locale = QLocale());

private:
    QList<Fact> factsNow(const VikunjaTask& task) const;
    // Whether both values show the same, facts aside.
    static bool showsAlike(const Values& a, const Values& b);
    void rebuild();
    void updateActions();
    QToolButton* actionButton(const QString& objectName, const QString& title, const QString& symbol, QWidget* parent);
    static void dress(QToolButton* button, const QString& title, const QString& symbol);
    // "Complete", or "Reopen" for a done task.
    void dressToggle(QToolButton* button) const;

    QPointer<AppSession> m_session;
    Values m_values;
    // The facts as last shown: they follow the clock as well as the task.
    QList<Fact> m_shownFacts;
    Actions m_actions;
    QVBoxLayout* m_stack = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_actionBlock = nullptr;
    QPointer<QToolButton> m_toggle;
};
