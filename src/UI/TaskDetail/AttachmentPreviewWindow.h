#pragma once

#include "UI/TaskDetail/AttachmentFiles.h"

#include <QWidget>

class QLabel;
class QPlainTextEdit;

// Our own small preview of a downloaded attachment: an image, a text shown as plain text (its first MiB), or, for
// a file kept back from the desktop, its name, size and type with a word on why it is not opened.
class AttachmentPreviewWindow : public QWidget
{
    Q_OBJECT

public:
    // `route` is text, image or keptBack.
    AttachmentPreviewWindow(const QString& path, const QString& displayName, AttachmentFiles::Route route,
                            QWidget* parent = nullptr);

    QString path() const { return m_path; }
    AttachmentFiles::Route route() const { return m_route; }
    QLabel* imageLabel() const { return m_image; }
    QPlainTextEdit* textView() const { return m_text; }
    QLabel* messageLabel() const { return m_message; }

private:
    QString m_path;
    AttachmentFiles::Route m_route;
    QLabel* m_image = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_message = nullptr;
};
