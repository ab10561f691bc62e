#pragma once

#include <QFont>
#include <QHash>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

class QPainter;
class QTextLayout;

// Single lines of text shaped once and drawn again from their glyphs. A list paints the same few texts of each row
// on every repaint (a row that leaves moves all below it), and shaping them again each time costs more than the rest
// of the row. The lines drawn most recently are kept; the owner (a surface's metrics, on the window's thread) drops
// them with itself, before the fonts they hold go.
class ShapedText
{
public:
    // How many lines are kept at most: a few screens of rows.
    static constexpr qsizetype capacity = 1024;

    // As `painter.drawText(rect, alignment | Qt::TextSingleLine, text)`, in the painter's font and pen: the same
    // glyphs in the same places, clipped to `rect` where they do not fit.
    void draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text) const;
    // As `QFontMetricsF(font).horizontalAdvance(text)`.
    double advance(const QFont& font, const QString& text) const;

    // How many lines are kept now.
    qsizetype size() const { return m_recent.size() + m_older.size(); }

private:
    struct Key
    {
        QString text;
        QFont font;
        Qt::LayoutDirection direction = Qt::LeftToRight;

        bool operator==(const Key& other) const
        {
            return direction == other.direction && text == other.text && font == other.font;
        }
        friend size_t qHash(const Key& key, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, key.text, key.font, int(key.direction));
        }
    };
    struct Line
    {
        // Laid out at the origin, its glyphs kept; made when first drawn.
        std::shared_ptr<QTextLayout> layout;
        QSizeF size;
        std::optional<double> advance;
    };

    Line& at(const Key& key) const;

    // Two generations: a line found in the older one moves to the newer one, and once the newer one holds half the
    // capacity the older one is dropped. A lookup stays one or two probes, and the memory bounded.
    mutable QHash<Key, Line> m_recent;
    mutable QHash<Key, Line> m_older;
};
