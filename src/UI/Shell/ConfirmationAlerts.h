#pragma once

#include "Core/OncePerTurn.h"
#include "Session/SessionValues.h"

#include "UI/Shell/ConfirmationAlertsModel.h"
#include "UI/Shell/ConfirmationPresenter.h"

#include <QObject>

#include <memory>
#include <optional>

class QMessageBox;
class QWidget;

// The confirmations of the signed-in window, one at a time, each shown while its model holds the value it opened
// with. Each alert captures the value when it opens; any way of closing it answers the model, and only its
// confirming button confirms. A value that goes closes its alert without an answer.
class ConfirmationAlerts : public QObject
{
    Q_OBJECT

public:
    using Kind = ConfirmationAlertsModel::Kind;

    // Without a presenter, window-modal message boxes over `window`.
    ConfirmationAlerts(std::unique_ptr<ConfirmationAlertsModel> model, QWidget* window,
                       std::shared_ptr<ConfirmationPresenter> presenter = {});
    // Closes an open alert without an answer: the signed-in page is going.
    ~ConfirmationAlerts() override;

    // What the alert of a confirmation asks.
    static ConfirmationRequest request(const PendingConfirmation& confirmation);
    // The message of the project-deletion alert.
    static QString projectDeletionWarning(const PendingProjectDeletion& pending);

    // The open message box, when the alerts are message boxes.
    QMessageBox* box() const;
    bool isShowing() const { return m_shown.has_value(); }
    Kind kind() const { return m_kind; }

    // Opens the first pending confirmation when none is shown, and closes one whose value went.
    void update();

private:
    void show(const PendingConfirmation& confirmation);
    void closeQuietly();

    std::unique_ptr<ConfirmationAlertsModel> m_model;
    std::shared_ptr<ConfirmationPresenter> m_presenter;
    // The value the open alert was opened with.
    std::optional<PendingConfirmation> m_shown;
    Kind m_kind = Kind::taskDeletion;
    OncePerTurn m_update;
};
