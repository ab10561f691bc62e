#pragma once

#include "Model/DescriptionContent.h"

#include <QWidget>

class MarkdownText;
class QLabel;

// Shows a whole description content: plain text or Markdown in one text view, or for `empty` the text its holder
// gives (none by default), in the tertiary colour. The detail pane, the comments and the project information sheet
// all show descriptions through it.
class DescriptionView : public QWidget
{
    Q_OBJECT

public:
    explicit DescriptionView(QWidget* parent = nullptr);

    void setContent(const DescriptionContent& content);
    const DescriptionContent& content() const { return m_content; }
    void setEmptyText(const QString& text);

    MarkdownText* textView() const { return m_text; }
    QLabel* emptyLabel() const { return m_empty; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void showContent();
    void applyEmptyColor();

    DescriptionContent m_content;
    MarkdownText* m_text = nullptr;
    QLabel* m_empty = nullptr;
};
