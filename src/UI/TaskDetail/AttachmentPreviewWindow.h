#pragma once

#include "UI/TaskDetail/AttachmentFiles.h"

#include <QFileDialog>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Our own small preview of a downloaded attachment: an image, a text shown as plain text (its first MiB), or, for
// a file kept back from the desktop and for a picture the reader cannot decode, its name, size and type with a word
// on why it is not shown and "Save…", which keeps a copy where the user picks. Escape and Ctrl+W close it.
class AttachmentPreviewWindow : public QWidget
{
    Q_OBJECT

public:
    // `route` is text, image or keptBack.
    AttachmentPreviewWindow(const QString& path, const QString& displayName, AttachmentFiles::Route route,
                            QWidget* parent = nullptr);

    QString path() const { return m_path; }
    AttachmentFiles::Route route() const { return m_route; }
    // The decoded picture; null for any other route and for a picture that could not be shown.
    QLabel* imageLabel() const { return m_image; }
    QPlainTextEdit* textView() const { return m_text; }
    QLabel* messageLabel() const { return m_message; }
    // "Save…" of a file that is not shown; null otherwise.
    QPushButton* saveButton() const { return m_save; }
    // The open save dialog, or null.
    QFileDialog* saveDialog() const { return m_dialog; }
    // Where the save dialog starts.
    void setSaveFolder(const QString& folder) { m_saveFolder = folder; }

    // Keeps a copy of the file at `target`, replacing a file there once the copy is whole; the downloaded file stays
    // for the attachment's row. False, and the reason shown, when it could not be saved.
    bool saveCopy(const QString& target);

private:
    void addFileCard(const QString& message);
    void save();

    QString m_path;
    QString m_displayName;
    AttachmentFiles::Route m_route;
    QLabel* m_image = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_save = nullptr;
    QPointer<QFileDialog> m_dialog;
    QString m_saveFolder;
};
