#pragma once

#include <QWidget>

class QLabel;
class QToolButton;
class QVBoxLayout;

// A collapsible group: a header button with an arrow and the title, the value on the trailing side, and content
// shown only while expanded. Starts collapsed.
class DisclosureGroup : public QWidget
{
    Q_OBJECT

public:
    DisclosureGroup(const QString& title, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void setValue(const QString& value);
    QString value() const;
    QToolButton* headerButton() const { return m_button; }
    // Where the content goes.
    QVBoxLayout* contentLayout() const { return m_contentLayout; }
    QWidget* content() const { return m_content; }

signals:
    // Before the content is shown, so that it can be built on first use.
    void expanding();

private:
    bool m_expanded = false;
    QToolButton* m_button = nullptr;
    QLabel* m_value = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentLayout = nullptr;
};
