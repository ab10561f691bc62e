#pragma once

#include "Core/OncePerTurn.h"
#include "UI/Launcher/LauncherRow.h"
#include "UI/Launcher/LauncherTextFolds.h"
#include "UI/Shell/AppContext.h"

#include <QList>
#include <QObject>
#include <QPointer>

class AppSession;

// Between the session and the command launcher: the rows a typed query shows and what activating one does. It
// follows every session signal the rows read and announces one coalesced `changed()` per event-loop turn. The
// view reads `rows`, calls `activate` and `dismiss`, and nothing else, so a test can stand a subclass in for it.
class LauncherModel : public QObject
{
    Q_OBJECT

public:
    // A model without a session (`context.session` null) shows no rows and does nothing.
    LauncherModel(const AppContext& context, CommandLauncherMode mode, QObject* parent = nullptr);
    ~LauncherModel() override;

    CommandLauncherMode mode() const { return m_mode; }

    // The rows for a typed query, ranked.
    virtual QList<LauncherRow> rows(const QString& query);
    // Runs an enabled row: a command, a destination or a task. The launcher closes because the session's
    // presentation changes, never by itself.
    virtual void activate(const LauncherRow& row);
    // Closes the launcher.
    virtual void dismiss();

    LauncherTextFolds& folds() { return m_folds; }

signals:
    // What `rows` answers may have changed.
    void changed();

private:
    AppContext m_context;
    QPointer<AppSession> m_session;
    CommandLauncherMode m_mode;
    LauncherTextFolds m_folds;
    OncePerTurn m_changed;
};
