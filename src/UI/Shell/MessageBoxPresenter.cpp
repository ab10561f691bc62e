#include "UI/Shell/MessageBoxPresenter.h"

#include "UI/Common/AlertLook.h"

#include <QPushButton>

MessageBoxPresenter::MessageBoxPresenter(QWidget* window, QObject* parent)
    : QObject(parent)
    , m_window(window)
{}

MessageBoxPresenter::~MessageBoxPresenter()
{
    withdraw();
}

void MessageBoxPresenter::present(const ConfirmationRequest& request, Answer answer)
{
    withdraw();
    auto* box = new QMessageBox(m_window ? m_window->window() : nullptr);
    box->setIcon(QMessageBox::Warning);
    // A confirmation asks; a box with one button reports. Titles and messages are data: plain text.
    AlertLook::apply(box, request.confirmText.isEmpty() ? AlertLook::Kind::warning : AlertLook::Kind::question,
                     request.title, request.message);
    QPushButton* confirm = nullptr;
    if (request.confirmText.isEmpty()) {
        box->addButton(tr("OK"), QMessageBox::AcceptRole);
    } else {
        confirm = box->addButton(request.confirmText,
                                 request.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
        QPushButton* cancel = box->addButton(tr("Cancel"), QMessageBox::RejectRole);
        // Return must not confirm.
        box->setDefaultButton(cancel);
        box->setEscapeButton(cancel);
    }

    m_box = box;
    connect(box, &QMessageBox::finished, this, [this, box, confirm, answer = std::move(answer)] {
        if (m_box != box)
            return;
        const bool confirmed = confirm && box->clickedButton() == confirm;
        m_box = nullptr;
        box->deleteLater();
        if (answer)
            answer(confirmed);
    });
    if (m_window) {
        box->open();
    } else {
        // No window to be modal to: the whole application waits, as for a window of its own.
        box->setWindowModality(Qt::ApplicationModal);
        box->show();
    }
}

void MessageBoxPresenter::withdraw()
{
    QMessageBox* box = m_box;
    m_box = nullptr;
    if (!box)
        return;
    disconnect(box, nullptr, this, nullptr);
    box->hide();
    box->deleteLater();
}
