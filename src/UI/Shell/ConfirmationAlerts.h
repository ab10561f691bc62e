#pragma once

#include "Core/OncePerTurn.h"
#include "Session/SessionValues.h"

#include "UI/Shell/ConfirmationPresenter.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class AppSession;
class QMessageBox;
class QWidget;

// The five confirmations of the signed-in window (task, project, tag and comment deletion, project archiving),
// one at a time in that order, each shown while the session holds its pending value. Each alert captures the
// value when it opens; any way of closing it clears the value, and only its confirming button acts. A value the
// session clears closes its alert with no action.
class ConfirmationAlerts : public QObject
{
    Q_OBJECT

public:
    enum class Kind { taskDeletion, projectDeletion, labelDeletion, commentDeletion, projectArchive };

    // Without a presenter, window-modal message boxes over `window`.
    ConfirmationAlerts(AppSession* session, QWidget* window, std::shared_ptr<ConfirmationPresenter> presenter = {});
    // Closes an open alert without acting: the signed-in page is going.
    ~ConfirmationAlerts() override;

    // The message of the project-deletion alert.
    static QString projectDeletionWarning(const PendingProjectDeletion& pending);

    // The open message box, when the alerts are message boxes.
    QMessageBox* box() const;
    bool isShowing() const { return m_showing; }
    Kind kind() const { return m_kind; }

    // Opens the first pending confirmation when none is shown, and closes one whose value went.
    void update();

private:
    struct Alert
    {
        Kind kind;
        QString title;
        QString message;
        QString confirmText;
        bool destructive = true;
        // Whether the session still holds the value the alert was opened with.
        std::function<bool()> stillPending;
        std::function<void()> confirm;
        std::function<void()> dismiss;
    };

    std::optional<Alert> firstPending() const;
    void show(Alert alert);
    void closeQuietly();

    AppSession* m_session;
    std::shared_ptr<ConfirmationPresenter> m_presenter;
    bool m_showing = false;
    Kind m_kind = Kind::taskDeletion;
    std::function<bool()> m_stillPending;
    OncePerTurn m_update;
};
