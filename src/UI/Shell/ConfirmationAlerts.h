#pragma once

#include "Session/SessionValues.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

#include <functional>

class AppSession;

// The five confirmations of the signed-in window (task, project, tag and comment deletion, project archiving),
// one at a time in that order, each shown while the session holds its pending value. Each alert captures the
// value when it opens; any way of closing it clears the value, and only its confirming button acts. A value the
// session clears closes its alert with no action.
class ConfirmationAlerts : public QObject
{
    Q_OBJECT

public:
    enum class Kind { taskDeletion, projectDeletion, labelDeletion, commentDeletion, projectArchive };

    ConfirmationAlerts(AppSession* session, QWidget* window);
    // Closes an open alert without acting: the signed-in page is going.
    ~ConfirmationAlerts() override;

    // The message of the project-deletion alert.
    static QString projectDeletionWarning(const PendingProjectDeletion& pending);

    QMessageBox* box() const { return m_box; }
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
    QWidget* m_window;
    QPointer<QMessageBox> m_box;
    Kind m_kind = Kind::taskDeletion;
    std::function<bool()> m_stillPending;
    bool m_updateQueued = false;
};
