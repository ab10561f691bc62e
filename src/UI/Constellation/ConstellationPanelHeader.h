#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class ProjectDot;
class QToolButton;
namespace ConstellationPanelStyle {
class TintedLabel;
}

// The head of both detail panels of the star chart: the coloured dot, the title (at most three lines), an
// optional subtitle and the close button at the trailing edge.
class ConstellationPanelHeader : public QWidget
{
    Q_OBJECT

public:
    ConstellationPanelHeader(QString title, std::optional<QString> subtitle, QString color,
                             std::function<void()> onClose, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    std::optional<QString> subtitle() const { return m_subtitle; }
    QString color() const { return m_color; }

    // The title as shown, cut to three lines when it is longer.
    QString shownTitle() const;
    QToolButton* closeButton() const { return m_close; }

    static constexpr int titleLineLimit = 3;

protected:
    void changeEvent(QEvent* event) override;

private:
    void alignDot();

    QString m_title;
    std::optional<QString> m_subtitle;
    QString m_color;
    std::function<void()> m_onClose;
    ProjectDot* m_dot = nullptr;
    ConstellationPanelStyle::TintedLabel* m_titleLabel = nullptr;
    ConstellationPanelStyle::TintedLabel* m_subtitleLabel = nullptr;
    QToolButton* m_close = nullptr;
};
