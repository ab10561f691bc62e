#pragma once

#include "UI/Shell/ConfirmationPresenter.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>

class QWidget;

// Confirmations and alerts as warning message boxes opened with `open()`: modal to `window`, or to the whole
// application without one. "Cancel" is the default and Escape button of a confirmation.
class MessageBoxPresenter : public QObject, public ConfirmationPresenter
{
    Q_OBJECT

public:
    explicit MessageBoxPresenter(QWidget* window, QObject* parent = nullptr);
    // Closes an open dialog without an answer.
    ~MessageBoxPresenter() override;

    void present(const ConfirmationRequest& request, Answer answer) override;
    void withdraw() override;
    bool isPresenting() const override { return m_box != nullptr; }

    // The open dialog, for tests.
    QMessageBox* box() const { return m_box; }

private:
    QPointer<QWidget> m_window;
    QPointer<QMessageBox> m_box;
};
