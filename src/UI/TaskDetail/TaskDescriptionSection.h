#pragma once

#include "Model/DescriptionContent.h"

#include <QWidget>

class DescriptionView;
class QLabel;

// "Description" over the task's prepared description: plain text, rendered Markdown, or "No description".
class TaskDescriptionSection : public QWidget
{
    Q_OBJECT

public:
    explicit TaskDescriptionSection(QWidget* parent = nullptr);

    void setContent(const DescriptionContent& content);
    DescriptionView* view() const { return m_view; }
    QLabel* heading() const { return m_heading; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* m_heading = nullptr;
    DescriptionView* m_view = nullptr;
};
