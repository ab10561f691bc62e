#pragma once

#include <QString>
#include <QWidget>

class ProjectDot;
class QLabel;
class QToolButton;
class TaskCompletionToggle;

// The title block of the detail pane: the completion control, the colour dot, the title, the favourite star, and
// the identifier and id buttons that copy. Plain values in, requests out; the pane decides what they do.
class TaskDetailHeader : public QWidget
{
    Q_OBJECT

public:
    explicit TaskDetailHeader(QWidget* parent = nullptr);

    void setID(qint64 id);
    void setTitle(const QString& title);
    void setIdentifier(const QString& identifier);
    void setHexColor(const QString& hexColor);
    void setDone(bool done);
    void setFavorite(bool isFavorite);
    void setUpdating(bool isUpdating);
    void setCanModify(bool canModify);

    TaskCompletionToggle* toggle() const { return m_toggle; }
    ProjectDot* dot() const { return m_dot; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* star() const { return m_star; }
    QToolButton* identifierButton() const { return m_identifier; }
    QToolButton* idButton() const { return m_idButton; }

signals:
    void toggleRequested(qint64 id);
    void copyIdentifierRequested();
    void copyIDRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyLooks();

    qint64 m_id = 0;
    QString m_identifierText;
    TaskCompletionToggle* m_toggle = nullptr;
    ProjectDot* m_dot = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_star = nullptr;
    QToolButton* m_identifier = nullptr;
    QToolButton* m_idButton = nullptr;
    bool m_applying = false;
};
