#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

// The card around a detail panel. Floating over the chart: 320 points wide, an inset of 16, a black rounded
// rectangle at 0.55 with a hairline border, and a dark palette for everything inside, whatever the desktop's. As
// the content of a sheet: an inset of 20, the full width, no chrome.
class ConstellationPanelCard : public QWidget
{
    Q_OBJECT

public:
    // Takes `content` (may be null) as its child.
    ConstellationPanelCard(bool isFloating, QWidget* content, QWidget* parent = nullptr);

    bool isFloating() const { return m_isFloating; }
    QWidget* content() const { return m_content; }
    // Replaces the content; the previous one is deleted.
    void setContent(QWidget* content);

    static constexpr double floatingWidth = 320;
    static constexpr double floatingInset = 16;
    static constexpr double sheetInset = 20;
    static constexpr double cornerRadius = 16;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyMetrics();

    bool m_isFloating;
    QPointer<QWidget> m_content;
    QVBoxLayout* m_layout = nullptr;
    bool m_applying = false;
};
