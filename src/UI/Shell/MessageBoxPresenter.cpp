#include "UI/Shell/MessageBoxPresenter.h"

#include <QLabel>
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
    box->setTextFormat(Qt::PlainText);
    box->setText(request.title);
    box->setInformativeText(request.message);
    // Titles inside the message are data: the informative label does not follow setTextFormat.
    const auto labels = box->findChildren<QLabel*>();
    for (QLabel* label : labels)
        label->setTextFormat(Qt::PlainText);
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
