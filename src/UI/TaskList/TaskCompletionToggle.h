#pragma once

#include <QAbstractButton>
#include <QFont>

#include <functional>
#include <optional>

class BusyIndicator;
class QPainter;

// A task's completion circle: a check mark in the accent colour when done, an empty dimmed circle otherwise. While
// a change of the task is in flight it shows a progress indicator in the circle's place (keeping its size) and,
// like a task the user may not change, ignores presses.
class TaskCompletionToggle : public QAbstractButton
{
    Q_OBJECT

public:
    using Toggle = std::function<void(qint64 id)>;

    // `font` sizes the symbol; none: the default text font of the surface, not the font of the surroundings.
    TaskCompletionToggle(qint64 id, bool done, std::optional<QFont> font, bool isUpdating, bool canModify,
                         Toggle onToggle, QWidget* parent = nullptr);

    qint64 id() const { return m_id; }
    bool done() const { return m_done; }
    bool isUpdating() const { return m_isUpdating; }
    bool canModify() const { return m_canModify; }

    void setDone(bool done);
    void setUpdating(bool updating);
    void setCanModify(bool canModify);
    void setSymbolFont(std::optional<QFont> font);

    // "Completed" or "Not Completed", what assistive technology reads as the value.
    QString accessibleValue() const;
    // The colour the symbol is drawn in.
    QColor symbolColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws the symbol centred in `box`: a filled circle with a check mark in `checkColor`, or an empty ring.
    // Painted rows draw their circle through this too.
    static void paintSymbol(QPainter& painter, const QRectF& box, bool done, const QColor& color,
                            const QColor& checkColor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void applyFont();
    double symbolSide() const;

    qint64 m_id;
    bool m_done;
    std::optional<QFont> m_font;
    bool m_isUpdating;
    bool m_canModify;
    Toggle m_onToggle;
    BusyIndicator* m_progress;
    bool m_applyingFont = false;
};
