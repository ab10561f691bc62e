#pragma once

#include "UI/Launcher/LauncherRow.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

class AppSession;

// The launcher's normal form of a text: folded as the session's search folds (case, accents, width), then trimmed.
// While the launcher is open a `LauncherTextFolds` keeps the work a keystroke would otherwise repeat: the form of
// every text it has seen, the base rows of a mode with their forms, and the forms of the open tasks' titles and
// identifiers for one version of `tasks`. What it answers equals working afresh, as long as its holder calls
// `sessionChanged()` on every change of what the rows read (`LauncherModel` does, on the signals it follows).
class LauncherTextFolds
{
public:
    static QString normalized(const QString& text);

    const QString& folded(const QString& text);
    qsizetype size() const { return m_folds.size(); }

    // Drops the kept base rows; the task forms follow `tasksVersion` by themselves.
    void sessionChanged() { m_base.reset(); }

    struct BaseRows
    {
        CommandLauncherMode mode;
        bool constellationEnabled;
        QList<LauncherRow> rows;
        // Per row: its title's form, and the form of its title and subtitle joined by a space.
        std::vector<QString> titles;
        std::vector<QString> joined;
    };
    // The base rows of `mode`, made by `make` when none are kept for it.
    template <class Make> const BaseRows& baseRows(CommandLauncherMode mode, bool constellationEnabled, Make make)
    {
        if (!m_base || m_base->mode != mode || m_base->constellationEnabled != constellationEnabled)
            m_base = buildBase(mode, constellationEnabled, make());
        return *m_base;
    }

    struct TaskForms
    {
        QString title;
        QString identifier;
    };
    // The forms of every open task, in the order of `tasks`.
    const std::vector<TaskForms>& taskForms(AppSession* session);

private:
    BaseRows buildBase(CommandLauncherMode mode, bool constellationEnabled, QList<LauncherRow> rows);

    QHash<QString, QString> m_folds;
    std::optional<BaseRows> m_base;
    std::optional<qint64> m_tasksVersion;
    std::vector<TaskForms> m_taskForms;
};
