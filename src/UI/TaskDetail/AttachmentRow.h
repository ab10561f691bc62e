/*
 * Declares a row that shows state and passes on requests: setters push the attachment and its
 * flags in, signals carry the user's clicks out.
 */
#pragma once

#include "Model/VikunjaModels.h"

#include <QWidget>

class BusyIndicator;
class QFrame;
class QLabel;
class QToolButton;

// One attachment: the paperclip, its name and size, clickable over that whole part; a spinner while it downloads;
// once a local copy exists, the share menu and "Save…".
class AttachmentRow : public QWidget
{
    Q_OBJECT

public:
    explicit AttachmentRow(QWidget* parent = nullptr);

    void setAttachment(const TaskAttachment& attachment);
    // The last attachment set; default-built before the first setAttachment.
    const TaskAttachment& attachment() const { return m_attachment; }
    void setDownloading(bool downloading);
    // Independent of the downloading flag, which wins while both are set: the buttons then stay
    // hidden.
    void setAvailable(bool available);
    void setDividerVisible(bool visible);

    bool isDownloading() const { return m_downloading; }
    bool isAvailable() const { return m_available; }
    QWidget* openArea() const { return m_open; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* sizeLabel() const { return m_size; }
    BusyIndicator* progress() const { return m_progress; }
    QToolButton* shareButton() const { return m_share; }
    QToolButton* saveButton() const { return m_save; }
    QFrame* divider() const { return m_divider; }

signals:
    // Carries no attachment; the receiver finds out which one from the row or from its position.
    void openRequested();
    void copyRequested();
    void showInFolderRequested();
    void saveRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TaskAttachment m_attachment;
    bool m_downloading = false;
    bool m_available = false;
    // This and the widgets below are owned through Qt's parent tree, so the row never deletes them
    // itself.
    QWidget* m_open = nullptr;
    QLabel* m_icon = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_size = nullptr;
    BusyIndicator* m_progress = nullptr;
    QToolButton* m_share = nullptr;
    QToolButton* m_save = nullptr;
    QFrame* m_divider = nullptr;
};
