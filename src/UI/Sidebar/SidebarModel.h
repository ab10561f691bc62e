#pragma once

#include "Core/OncePerTurn.h"
#include "UI/Shell/AppContext.h"
#include "UI/Sidebar/SidebarRows.h"

#include <QLocale>
#include <QObject>

#include <optional>

class StoredSetting;

// Between the session and the sidebar: it follows what the rows read (the session's tasks, projects, filters,
// tags and counts, the star chart's switch and the archive toggle), hands out the rows as values and announces
// one coalesced `changed()` per event-loop turn; the destination comes at once.
class SidebarModel : public QObject
{
    Q_OBJECT

public:
    static inline const QString showArchivedProjectsKey = QStringLiteral("showArchivedProjects");

    explicit SidebarModel(const AppContext& context, QObject* parent = nullptr);

    // Every row, in list order, for one build of the list.
    QList<SidebarRow> rows(const QLocale& locale) const;
    std::optional<SidebarSelection> selection() const;
    bool showsArchivedProjects() const;
    void setShowsArchivedProjects(bool shown);

    void scheduleChange() { m_change.request(); }
    // Announces a scheduled change now.
    void flushChange() { m_change.flush(); }
    // Drops a scheduled change: the sidebar is brought up to date now.
    void cancelChange() { m_change.cancel(); }

signals:
    void changed();
    void selectionChanged();
    void archivedShownChanged();

private:
    SidebarInput input() const;

    AppContext m_context;
    StoredSetting* m_showArchivedProjects;
    OncePerTurn m_change;
    // The rows last handed out and what they were built from: a change of counts alone (a task done, moved or
    // added) only counts them again, since building sorts the favourites and walks the whole project tree.
    mutable std::optional<SidebarInput> m_builtInput;
    mutable QLocale m_builtLocale;
    mutable QList<SidebarRow> m_builtRows;
};
