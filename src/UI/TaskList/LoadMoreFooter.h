#pragma once

#include <QWidget>

#include <functional>

class BusyIndicator;
class QHBoxLayout;
class QPushButton;

// The footer of a paged list: a centred "Load More" button, or a progress indicator while the next page loads,
// during which the row cannot be pressed.
class LoadMoreFooter : public QWidget
{
    Q_OBJECT

public:
    LoadMoreFooter(bool isLoading, std::function<void()> action, QWidget* parent = nullptr);

    bool isLoading() const { return m_isLoading; }
    void setLoading(bool loading);

    QPushButton* button() const { return m_button; }
    BusyIndicator* progress() const { return m_progress; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyInsets();

    bool m_isLoading;
    std::function<void()> m_action;
    QHBoxLayout* m_layout;
    QPushButton* m_button;
    BusyIndicator* m_progress;
};
