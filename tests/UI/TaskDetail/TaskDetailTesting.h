#pragma once

// A signed-in server session over the in-memory backend with a pane on screen, for the detail pane's tests.

#include "../UITesting.h"
#include "BackendSession.h"
#include "SessionTesting.h"

#include "Session/AppearanceSettings.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/TaskDetail/TaskDetailMetadata.h"
#include "UI/TaskDetail/TaskDetailModel.h"
#include "UI/TaskDetail/TaskDetailView.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QtTest>

#include <memory>

struct DetailSession : BackendSession
{
    std::unique_ptr<AppearanceSettings> appearance = std::make_unique<AppearanceSettings>(defaults);
    std::unique_ptr<AppScaledSurface> surface;
    TaskDetailView* pane = nullptr;

    DetailSession() { SessionTesting::of(session).setServerAddress(QStringLiteral("https://tasks.example.com")); }
    ~DetailSession()
    {
        surface.reset();
        // Replies still on their way land before the session goes.
        QTest::qWait(20);
    }

    AppContext context() const
    {
        AppContext c;
        c.session = session.get();
        c.defaults = defaults;
        c.appearance = appearance.get();
        return c;
    }

    // The pane in a zoomed surface, shown, once its first turn has run.
    TaskDetailView* show(qint64 taskID, std::optional<VikunjaTask> fallback = std::nullopt, QSize size = {760, 900})
    {
        pane = new TaskDetailView(context(), taskID, std::move(fallback));
        surface = std::make_unique<AppScaledSurface>(appearance.get(), pane);
        surface->resize(size);
        surface->show();
        settle();
        return pane;
    }

    // Lets the replies and the coalesced refresh run.
    static void settle() { QTest::qWait(30); }

    int count(const QString& operation) const { return int(backend->callsOf(operation).size()); }
};

inline VikunjaTask fullTask(qint64 id, const QString& title)
{
    VikunjaTask t = taskNamed(id, title);
    t.identifier = QStringLiteral("HOME-%1").arg(id);
    t.hexColor = QStringLiteral("1973ff");
    t.isFavorite = true;
    t.description = QStringLiteral("# Plan\n\nSome **bold** words and a list:\n\n- one\n- two\n");
    t.dueDate = Instant::fromSecs(1'800'000'000 - 86'400);
    t.startDate = Instant::fromSecs(1'800'000'000 + 3 * 86'400);
    t.priority = 4;
    t.percentDone = 0.4;
    t.repeatAfter = 7 * 86'400;
    t.reminders = {TaskReminder{Instant::fromSecs(1'800'000'000), -3600, TaskReminderRelation::dueDate}};
    t.assignees = {VikunjaUser{2, QStringLiteral("Ada Lovelace"), QStringLiteral("ada")},
                   VikunjaUser{3, QString(), QStringLiteral("bob")}};
    VikunjaLabel errands;
    errands.id = 30;
    errands.title = QStringLiteral("Errands");
    errands.hexColor = QStringLiteral("e8a317");
    VikunjaLabel calls;
    calls.id = 31;
    calls.title = QStringLiteral("Calls");
    calls.hexColor = QStringLiteral("4caf50");
    t.labels = {errands, calls};
    t.created = Instant::fromSecs(1'800'000'000 - 10 * 86'400);
    t.createdBy = VikunjaUser{2, QStringLiteral("Ada Lovelace"), QStringLiteral("ada")};
    t.updated = Instant::fromSecs(1'800'000'000 - 3600);
    return t;
}

// Each wrapped text of the pane's facts that a user can't read whole: lower than its lines at its width, or reaching
// past the pane's view on either side; with the numbers.
inline QStringList unfitFacts(TaskDetailView* pane)
{
    QStringList unfit;
    const QWidget* viewport = pane->scrollArea()->viewport();
    for (QWidget* value : pane->metadata()->valueWidgets()) {
        for (const QLabel* label : value->findChildren<QLabel*>()) {
            if (!label->wordWrap() || label->text().isEmpty())
                continue;
            const int needed = label->heightForWidth(label->width());
            if (label->height() < needed)
                unfit.append(QStringLiteral("%1: %2 high of %3 at %4")
                                 .arg(label->text())
                                 .arg(label->height())
                                 .arg(needed)
                                 .arg(label->width()));
            const int left = label->mapTo(viewport, QPoint(0, 0)).x();
            if (left < 0 || left + label->width() > viewport->width())
                unfit.append(QStringLiteral("%1: %2 to %3 in %4")
                                 .arg(label->text())
                                 .arg(left)
                                 .arg(left + label->width())
                                 .arg(viewport->width()));
        }
    }
    return unfit;
}
