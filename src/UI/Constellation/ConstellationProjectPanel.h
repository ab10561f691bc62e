#pragma once

#include "Constellation/ConstellationSummary.h"
#include "Model/VikunjaModels.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

class AppSession;
class ConstellationPanelHeader;
class ConstellationStatCell;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The panel of a selected star: the project's name, its figures (loaded from the session, with Retry when they
// cannot be had), up to five of its tasks that match the scanner, and "Enter Star System". It changes no data:
// each action is a closure the screen hands in.
//
// The screen keeps one panel while the selection moves from star to star and hands it each new project: the
// figures load again for the new project, and a reply for the previous one is dropped.
class ConstellationProjectPanel : public QWidget
{
    Q_OBJECT

public:
    struct Actions
    {
        std::function<void()> onEnterSystem;
        std::function<void(qint64 taskID)> onOpenTask;
        std::function<void()> onClose;
    };

    enum class LoadPhase { loading, ready, failed };

    // What a load is for; a reply for another request is stale.
    struct SummaryRequest
    {
        qint64 projectID = 0;
        int attempt = 0;
        bool operator==(const SummaryRequest&) const = default;
    };

    // `matches`: the project's tasks that match the scanner, in the order to list them.
    ConstellationProjectPanel(AppSession* session, Project project, int childCount, QList<VikunjaTask> matches,
                              Actions actions, QWidget* parent = nullptr);

    // Another star (or the same one with new values). The figures load again when the project is another one.
    void setProject(Project project, int childCount, QList<VikunjaTask> matches);
    // The scanner changed: only the matches are shown anew.
    void setMatches(QList<VikunjaTask> matches);

    const Project& project() const { return m_project; }
    int childCount() const { return m_childCount; }
    LoadPhase phase() const { return m_phase; }
    const std::optional<ConstellationSummary>& summary() const { return m_summary; }
    int loadAttempt() const { return m_loadAttempt; }
    // Asks for the figures again (the failure row's "Retry").
    void retry();

    // The six figures as the cells show them: sub-projects, tasks, open, done, overdue, due soon.
    static QList<QString> cellValues(int childCount, const std::optional<ConstellationSummary>& summary,
                                     LoadPhase phase);
    static constexpr int shownMatchLimit = 5;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startLoad();
    static QCoro::Task<void> load(QPointer<ConstellationProjectPanel> panel, SummaryRequest request);
    void rebuildHeader();
    void updateFigures();
    void rebuildMatches();

    QPointer<AppSession> m_session;
    Project m_project;
    int m_childCount = 0;
    QList<VikunjaTask> m_matches;
    Actions m_actions;

    std::optional<ConstellationSummary> m_summary;
    LoadPhase m_phase = LoadPhase::loading;
    int m_loadAttempt = 0;
    SummaryRequest m_request;
    bool m_started = false;

    QVBoxLayout* m_stack = nullptr;
    ConstellationPanelHeader* m_header = nullptr;
    QList<ConstellationStatCell*> m_cells;
    QLabel* m_note = nullptr;
    QWidget* m_failure = nullptr;
    QWidget* m_matchesSection = nullptr;
    QPushButton* m_enter = nullptr;
};
