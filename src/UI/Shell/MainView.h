#pragma once

#include "Model/VikunjaModels.h"
#include "UI/Shell/AppContext.h"
#include "UI/Shell/MainWindowModel.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ConfirmationAlerts;
class PresentationRouter;
class PresentationSheet;
class QAction;
class QSplitter;
class SidebarView;
class QToolBar;

// What the signed-in window is given besides the context: the sheet's router and the panes whose screens may not
// exist yet. The day change and the launcher badge belong to the application delegate.
struct MainViewServices
{
    PresentationRouter* router = nullptr;
    // The task detail pane; none keeps the detail column hidden.
    std::function<QWidget*(const AppContext& context, qint64 taskID, QWidget* parent)> detailPane;
    // The star chart; none shows the task list for that selection, as when the chart is switched off.
    std::function<QWidget*(const AppContext& context, QWidget* parent)> constellationView;
};

// The signed-in window: the toolbar over three columns (sidebar, the list of the selected destination, the task
// detail), with the sheet and the confirmations that exist only while signed in. Its window title is the title of
// what the columns show: the task in the detail column, else the content column's own (a list's, the star chart's).
class MainView : public QWidget
{
    Q_OBJECT

public:
    // Column widths in logical pixels at zoom 1.
    static constexpr int sidebarMinimumWidth = 210;
    static constexpr int sidebarIdealWidth = 250;
    static constexpr int sidebarMaximumWidth = 340;
    static constexpr int contentMinimumWidth = 300;
    static constexpr int contentIdealWidth = 390;

    using ContentKind = MainWindowModel::ContentKind;

    MainView(const AppContext& context, MainViewServices services, QWidget* parent = nullptr);
    ~MainView() override;

    QToolBar* toolBar() const { return m_toolBar; }
    QAction* newTaskAction() const { return m_newTask; }
    QAction* projectInfoAction() const { return m_projectInfo; }
    QAction* refreshAction() const { return m_refresh; }
    QSplitter* splitter() const { return m_splitter; }
    QWidget* contentView() const { return m_contentView; }
    ContentKind contentKind() const { return m_contentKind; }
    QWidget* detailView() const { return m_detailView; }
    PresentationSheet* sheet() const { return m_sheet; }
    ConfirmationAlerts* alerts() const { return m_alerts; }

    // Closes the sheet and any alert without acting and stops following the session: the page is going.
    void retire();

    // The project whose information the toolbar offers: the selected project, when it has a description.
    std::optional<Project> infoProject() const;

protected:
    bool focusNextPrevChild(bool next) override;

private:
    void updateToolbar();
    void updateContent();
    void updateDetail();
    void updateTitle();
    double zoom() const;
    void applyColumnWidths();
    void applyChartRoom();
    void orderFocusChain();

    AppContext m_context;
    MainViewServices m_services;
    MainWindowModel* m_model = nullptr;
    QToolBar* m_toolBar = nullptr;
    QAction* m_newTask = nullptr;
    QAction* m_projectInfo = nullptr;
    QAction* m_refresh = nullptr;
    QSplitter* m_splitter = nullptr;
    QWidget* m_sidebarColumn = nullptr;
    QWidget* m_contentColumn = nullptr;
    QWidget* m_detailColumn = nullptr;
    SidebarView* m_sidebar = nullptr;
    // The column sizes from before the star chart took the room, while it is shown.
    std::optional<QList<int>> m_sizesBeforeChart;
    QPointer<QWidget> m_contentView;
    ContentKind m_contentKind = ContentKind::taskList;
    QPointer<QWidget> m_detailView;
    std::optional<qint64> m_detailTaskID;
    PresentationSheet* m_sheet = nullptr;
    ConfirmationAlerts* m_alerts = nullptr;
};
