/*
 * Paints and measures single lines of text through one cache. Both draw() and advance() get their
 * entry from at(), keyed by text, font and direction, and each fills in its own part of it on
 * first need. The maps are mutable, so even these const calls change shared state and must stay on
 * one thread.
 */
#include "UI/Style/ShapedText.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

// The returned reference holds only until the next call, which may rehash or drop the map it
// points into.
ShapedText::Line& ShapedText::at(const Key& key) const
{
    if (auto found = m_recent.find(key); found != m_recent.end())
        return *found;
    Line line;
    if (auto found = m_older.find(key); found != m_older.end()) {
        line = std::move(*found);
        m_older.erase(found);
    }
    // A line found in the older map was moved out above, so it survives this turnover. With a
    // capacity of 1024 the newer map turns over at 512 entries, keeping both together within 1024.
    if (m_recent.size() >= capacity / 2) {
        m_older = std::move(m_recent);
        m_recent = {};
    }
    return *m_recent.emplace(key, std::move(line));
}

void ShapedText::draw(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QString& text) const
{
    if (text.isEmpty())
        return;
    // Laid out for the device painted on, as the painter lays out its own text.
    const QFont font = painter.device() ? QFont(painter.font(), painter.device()) : painter.font();
    const Key key{text, font, painter.layoutDirection()};
    Line& line = at(key);
    // An entry first made by advance() has no layout yet, so the layout is tested rather than the
    // entry.
    if (!line.layout) {
        // One line as the painter lays out a single line: breaks read as spaces, trailing spaces counted.
        QString single = text;
        for (QChar& c : single) {
            if (c == u'\n' || c == u'\r')
                c = u' ';
        }
        line.layout = std::make_shared<QTextLayout>(single, font);
        line.layout->setCacheEnabled(true);
        QTextOption option;
        option.setTextDirection(key.direction);
        option.setAlignment(Qt::AlignLeft);
        option.setFlags(QTextOption::IncludeTrailingSpaces);
        line.layout->setTextOption(option);
        line.layout->beginLayout();
        QTextLine laidOut = line.layout->createLine();
        if (laidOut.isValid()) {
            // Wide enough not to wrap; with left alignment the glyphs stay at the origin, and the
            // real offset is worked out on each draw.
            laidOut.setLineWidth(0x01000000);
            laidOut.setPosition(QPointF(0, 0));
            line.size = QSizeF(laidOut.naturalTextWidth(), laidOut.height());
        }
        line.layout->endLayout();
    }

    // Left and right read mirrored in a right-to-left painter, as the painter reads them.
    const Qt::Alignment visual = QStyle::visualAlignment(painter.layoutDirection(), alignment);
    double x = 0;
    double y = 0;
    if (visual & Qt::AlignBottom)
        y = rect.height() - line.size.height();
    else if (visual & Qt::AlignVCenter)
        y = (rect.height() - line.size.height()) / 2;
    if (visual & Qt::AlignRight)
        x = rect.width() - line.size.width();
    else if (visual & Qt::AlignHCenter)
        x = (rect.width() - line.size.width()) / 2;
    const QPointF origin(rect.x() + x, rect.y() + y);
    // A line larger than the rect gets a negative offset when centred and spills over both edges.
    // The painter's state is saved only when clipping is needed.
    const bool clips = !rect.contains(QRectF(origin, line.size));
    if (clips) {
        painter.save();
        painter.setClipRect(rect, Qt::IntersectClip);
    }
    line.layout->draw(&painter, origin);
    if (clips)
        painter.restore();
}

double ShapedText::advance(const QFont& font, const QString& text) const
{
    Line& line = at(Key{text, font, Qt::LeftToRight});
    if (!line.advance)
        line.advance = QFontMetricsF(font).horizontalAdvance(text);
    return *line.advance;
}
