#pragma once

#include "Core/OncePerTurn.h"
#include "Model/VikunjaModels.h"
#include "Session/SessionValues.h"
#include "UI/Shell/AppContext.h"

#include <QObject>

#include <optional>

// Between the session and the signed-in window: what the toolbar offers (a new task, the selected project's
// information, a refresh), which list the content column shows and which task the detail column shows. The
// toolbar's state is announced once per event-loop turn; the destination and the selected task at once, since
// the columns switch their views with them.
class MainWindowModel : public QObject
{
    Q_OBJECT

public:
    enum class ContentKind { taskList, completed, savedFilter, constellation };

    // `hasNewTaskSheet`: New Task has a sheet to open; `hasConstellationView`: the star chart can be shown.
    MainWindowModel(const AppContext& context, bool hasNewTaskSheet, bool hasConstellationView,
                    QObject* parent = nullptr);

    bool canCreateTask() const;
    // The selected project, when it has a description.
    std::optional<Project> infoProject() const;
    bool canRefresh() const;

    ContentKind contentKind() const;
    // The saved filter's id and title, for that kind of content.
    qint64 savedFilterID() const;
    QString selectedTitle() const;
    std::optional<qint64> selectedTaskID() const;

signals:
    void toolbarChanged();
    void contentChanged();
    void detailChanged();

private:
    void constellationSettingChanged();

    AppContext m_context;
    bool m_hasNewTaskSheet;
    bool m_hasConstellationView;
    OncePerTurn m_toolbar;
};
