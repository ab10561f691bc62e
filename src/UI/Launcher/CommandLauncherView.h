#pragma once

#include "UI/Launcher/LauncherRow.h"
#include "UI/Launcher/LauncherTextFolds.h"
#include "UI/Shell/HostedScreen.h"

#include <QList>

#include <memory>
#include <optional>

class AppSession;
class ContentUnavailableView;
class LauncherModel;
class LauncherRowDelegate;
class LauncherRowItemModel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;
struct VikunjaTask;

// The command launcher in the main window's sheet: a search field over a list of rows, in one of two modes. Quick
// Go To lists destinations; the Command Palette lists commands, then destinations, then matching tasks. Typing
// filters and ranks, the arrows move the selection over enabled rows, Return or a click activates a row, Escape
// clears the query and then closes. A new view starts with an empty query and the first enabled row selected. It
// shows what its model answers and calls the model for everything a row does.
class CommandLauncherView : public HostedScreen
{
    Q_OBJECT

public:
    explicit CommandLauncherView(std::unique_ptr<LauncherModel> model, QWidget* parent = nullptr);
    ~CommandLauncherView() override;

    static QString title(CommandLauncherMode mode);
    static QString prompt(CommandLauncherMode mode);

    // The rows for a typed query, ranked. Pure functions of the session and the query; `folds` only saves work
    // (the results equal those without it).
    static QList<LauncherRow> filteredRows(CommandLauncherMode mode, const QString& query, AppSession* session,
                                           bool constellationEnabled, LauncherTextFolds* folds = nullptr);
    static QList<LauncherRow> destinationRows(AppSession* session, bool constellationEnabled);
    static QList<LauncherRow> actionRows(AppSession* session);
    // Scores of a row or a task for an already normalised, non-empty query: 0 best to 3, none for no match.
    static std::optional<int> matchScore(const LauncherRow& row, const QString& query,
                                         LauncherTextFolds* folds = nullptr);
    static std::optional<int> taskMatchScore(const VikunjaTask& task, const QString& query,
                                             LauncherTextFolds* folds = nullptr);
    // At most 8 task rows for an already normalised query.
    static QList<LauncherRow> taskRows(const QString& query, AppSession* session, LauncherTextFolds* folds = nullptr);

    // Runs a command row's action: closes the launcher, replaces it with another sheet, or (a task action with no
    // selected task) does nothing. The operation started holds the session and values, never a view.
    static void perform(const LauncherAction& action, AppSession* session);

    CommandLauncherMode mode() const { return m_mode; }
    QString query() const;
    void setQuery(const QString& query);
    const QList<LauncherRow>& rows() const { return m_rows; }
    std::optional<LauncherRowKind> selectedID() const { return m_selectedID; }

    void moveSelection(int step);
    void activateSelection();
    void activate(const LauncherRow& row);
    void handleEscape();

    QLineEdit* searchField() const { return m_search; }
    QListView* resultsList() const { return m_list; }
    LauncherModel* launcherModel() const { return m_launcher.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeHeader();
    QWidget* makeFooter();
    void queryChanged();
    void rebuildRows();
    void reconcileSelection();
    void setSelected(std::optional<LauncherRowKind> kind, bool scrollIntoView);
    void applyMinimumSize();

    std::unique_ptr<LauncherModel> m_launcher;
    CommandLauncherMode m_mode;
    QList<LauncherRow> m_rows;
    std::optional<LauncherRowKind> m_selectedID;

    QLineEdit* m_search = nullptr;
    QToolButton* m_clear = nullptr;
    QStackedWidget* m_results = nullptr;
    QListView* m_list = nullptr;
    LauncherRowItemModel* m_model = nullptr;
    LauncherRowDelegate* m_delegate = nullptr;
    ContentUnavailableView* m_placeholder = nullptr;
    QPushButton* m_close = nullptr;
};
