#pragma once

#include "UI/Style/ShapedText.h"
#include "UI/TaskList/TaskRowContent.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QRectF>

#include <array>

class QPainter;
class QWidget;

// The fonts and lengths of rows on one surface (its text font and zoom), with the single-line widths of titles
// cached per task, so that a row's height at any width costs a lookup. Made anew when the zoom or the text size
// changes, which drops the cache with it.
class TaskRowMetrics
{
public:
    TaskRowMetrics(const QFont& base, double zoom);

    double zoom() const { return m_zoom; }
    // A length in points on this surface.
    double points(double value) const { return value * m_zoom; }

    const QFont& titleFont() const { return m_title; }
    const QFont& captionFont() const { return m_caption; }
    const QFont& caption2Font() const { return m_caption2; }
    const QFont& identifierFont() const { return m_identifier; }
    const QFont& chipFont() const { return m_chip; }
    const QFont& initialFont() const { return m_initial; }

    double circleSide() const { return m_circleSide; }
    double titleLineHeight() const { return m_titleLine; }
    double captionLineHeight() const { return m_captionLine; }
    double badgeLineHeight() const { return m_badgeLine; }
    double chipHeight() const { return m_chipHeight; }

    // The width of `title` on one line, cached under the task's id.
    double titleWidth(qint64 taskID, const QString& title) const;
    // Whether `title` fits on one line `room` wide: as `titleWidth(taskID, title) <= room`, but a title whose
    // characters all have a known width is first bounded from above by their sum, and only shaped when that bound
    // does not settle it. A list asks this of every row before its first paint.
    bool titleFits(qint64 taskID, const QString& title, double room) const;
    // The texts of the rows painted lately, shaped.
    const ShapedText& texts() const { return m_texts; }

private:
    double m_zoom;
    QFont m_title;
    QFont m_caption;
    QFont m_caption2;
    QFont m_identifier;
    QFont m_chip;
    QFont m_initial;
    double m_circleSide = 0;
    double m_titleLine = 0;
    double m_captionLine = 0;
    double m_badgeLine = 0;
    double m_chipHeight = 0;
    // The title measured is known by a hash of its text, not a copy: a copy is three words, and it would keep a
    // renamed task's old text alive.
    struct CachedWidth
    {
        size_t titleHash = 0;
        double width = 0;
    };
    static size_t titleHash(const QString& title) { return qHash(title, 0); }
    mutable QHash<qint64, CachedWidth> m_titleWidths;
    // The widths of the printable Latin-1 characters alone (0 for the others), and what one character may add
    // beside another (kerning); measured on first use.
    mutable std::array<double, 256> m_latinWidths{};
    mutable double m_pairAllowance = -1;
    ShapedText m_texts;
};

// The one layout and painting of a task row, for the row widget and the lists' delegates alike.
namespace TaskRowPainter {

// Where the parts that take input lie, relative to the row's top left.
struct Geometry
{
    double height = 0;
    int titleLines = 1;
    QRectF circle;
    QRectF syncMark;
    // The label line's visible strip and the width of all its chips.
    QRectF labelLine;
    double labelsWidth = 0;
};

Geometry layout(const TaskRowContent& content, double width, const TaskRowMetrics& metrics);
// The height alone: no text is laid out.
double height(const TaskRowContent& content, double width, const TaskRowMetrics& metrics);
// The same of a row's shape alone: a list lays out every row before it makes the content of those it paints.
double height(const TaskRowShape& shape, double width, const TaskRowMetrics& metrics);

struct PaintState
{
    // The spinner's turn, in degrees.
    int spinnerAngle = 0;
    // How far the label line is scrolled sideways, in pixels.
    double labelOffset = 0;
};

// Paints the row into `rect` with the colours of `paletteSource`.
void paint(QPainter& painter, const QRectF& rect, const TaskRowContent& content, const TaskRowMetrics& metrics,
           const QWidget* paletteSource, const PaintState& state = {});

} // namespace TaskRowPainter
