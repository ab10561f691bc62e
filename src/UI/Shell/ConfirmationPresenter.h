#pragma once

#include <QString>

#include <functional>

// What a confirmation or an alert asks. Both texts are shown as plain text.
struct ConfirmationRequest
{
    QString title;
    QString message;
    // The confirming button; empty: an alert with one "OK" button, whose closing is its only answer.
    QString confirmText;
    // The confirming button deletes or discards.
    bool destructive = true;
};

// Where confirmations and alerts are shown: a dialog that opens and returns at once and answers later, so that
// no session code runs inside a nested event loop. Tests answer through the same interface.
class ConfirmationPresenter
{
public:
    // Called once when the dialog closes: whether its confirming button closed it.
    using Answer = std::function<void(bool confirmed)>;

    virtual ~ConfirmationPresenter() = default;

    // Opens one dialog. A dialog still open is closed first without an answer.
    virtual void present(const ConfirmationRequest& request, Answer answer) = 0;
    // Closes the open dialog, if any, without an answer.
    virtual void withdraw() = 0;
    virtual bool isPresenting() const = 0;
};
