#pragma once

#include "Core/CancellationToken.h"
#include "UI/Shell/AppContext.h"
#include "UI/Sidebar/SidebarModel.h"
#include "UI/Sidebar/SidebarRows.h"

#include <QString>
#include <QWidget>

#include <memory>

class OfflineStatusBar;
class QMenu;
class QModelIndex;
class QToolButton;
class SidebarListView;
class SidebarItemModel;
class StoredSetting;

// The main window's source list: the smart lists with their counts, the favourite projects, the project tree
// (collapsible, archived projects on demand), the saved filters and the tags, with the offline strip below.
// Choosing a row makes its destination the session's selection, and a selection made elsewhere shows as the
// highlighted row. It keeps nothing of its own but two stored settings; each time it is shown it asks the session
// to load the tasks, which the session does only once.
class SidebarView : public QWidget
{
    Q_OBJECT

public:
    static inline const QString collapsedProjectsKey = QStringLiteral("collapsedProjects");
    static inline const QString& showArchivedProjectsKey = SidebarModel::showArchivedProjectsKey;

    explicit SidebarView(const AppContext& context, QWidget* parent = nullptr);
    ~SidebarView() override;

    SidebarListView* list() const { return m_list; }
    SidebarItemModel* model() const { return m_itemModel; }
    OfflineStatusBar* offlineStatusBar() const { return m_status; }

    // The menu of a project or tag row, built from its entry table; none for other rows. The caller owns it.
    QMenu* makeContextMenu(const QModelIndex& index);
    // Applies the changes waiting for the next turn of the event loop at once.
    void refreshNow();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh(bool forceRebuild);
    void afterRebuild(int scroll);
    void restoreExpansion();
    // `reveal`: scroll the highlighted row into view (a destination chosen elsewhere).
    void showSelection(bool reveal);
    void userChose();
    void userExpanded(const QModelIndex& index, bool expanded);
    void updateHeaderButtons();
    void applyMetrics();
    void stopLoading();
    QWidget* makeHeader(const QString& title, QList<QToolButton*> buttons);
    QToolButton* makeButton(const QString& objectName, const QString& systemImage, const QString& text);

    AppContext m_context;
    StoredSetting* m_collapsedProjects = nullptr;
    SidebarModel* m_model = nullptr;
    SidebarListView* m_list = nullptr;
    SidebarItemModel* m_itemModel = nullptr;
    OfflineStatusBar* m_status = nullptr;
    QWidget* m_projectsHeader = nullptr;
    QWidget* m_tagsHeader = nullptr;
    QToolButton* m_archiveToggle = nullptr;
    QToolButton* m_newProject = nullptr;
    QToolButton* m_newTag = nullptr;
    bool m_forceRebuild = false;
    // Set while the view itself changes the highlight or the expansion: neither is the user's choice.
    bool m_applying = false;
    std::unique_ptr<CancellationSource> m_loading;
};
