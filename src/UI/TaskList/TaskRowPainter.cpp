/*
 * Measures and paints a task row. `TaskRowMetrics` holds the fonts, line heights and cached title
 * widths for one base font and zoom; `layoutRow` combines them with a row's shape into its
 * geometry, and `paint` lays the content out again and draws it from top to bottom. Heights can be
 * had from the shape alone, without any items, so the vertical steps in `paint` must add up
 * exactly as they do in `layoutRow`. The title's line count must also come out the same by both
 * ways of measuring.
 */
#include "UI/TaskList/TaskRowPainter.h"

#include "UI/Common/BusyIndicator.h"
#include "UI/Common/LabelChip.h"
#include "UI/Common/ProjectDot.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"
#include "UI/TaskList/TaskCompletionToggle.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Lengths in points before the zoom.
constexpr double sideInset = 8;
constexpr double verticalPadding = 4;
constexpr double circleSpacing = 10;
constexpr double columnSpacing = 6;
constexpr double titleSpacing = 6;
constexpr double colorDot = 8;
constexpr double secondarySpacing = 8;
constexpr double projectSpacing = 4;
constexpr double projectDot = 6;
constexpr double iconGap = 3;
constexpr double badgeSpacing = 8;
constexpr double progressWidth = 40;
constexpr double progressHeight = 4;
constexpr double initialSide = 16;
// Negative, so that neighbouring circles overlap: with a side of 16 each one starts 10 points
// after the last, before the zoom.
constexpr double initialOverlap = -6;
constexpr double initialPoints = 9;
constexpr double chipSpacing = 5;

// `hex` matters only for the tint of that name, where the accent colour stands in for text that
// gives no colour. The return after the switch is reached only by a value outside the enumeration.
QColor tintColor(RowTint tint, const QString& hex, const QWidget* source)
{
    switch (tint) {
    case RowTint::primary:
        return ViewColors::primary(source);
    case RowTint::secondary:
        return ViewColors::secondary(source);
    case RowTint::tertiary:
        return ViewColors::tertiary(source);
    case RowTint::accent:
        return ViewColors::accent(source);
    case RowTint::red:
        return ViewColors::red();
    case RowTint::orange:
        return ViewColors::orange();
    case RowTint::yellow:
        return ViewColors::yellow();
    case RowTint::white:
        return ViewColors::white();
    case RowTint::hex:
        return ViewColors::fromVikunjaHex(hex, ViewColors::accent(source));
    }
    return ViewColors::primary(source);
}

struct TitleLine
{
    double dotWidth = 0;
    double flagWidth = 0;
};

// Room the title line gives the title itself.
double titleRoom(const TaskRowShape& shape, double width, const TaskRowMetrics& m, TitleLine* parts = nullptr)
{
    TitleLine line;
    if (shape.colorDot)
        line.dotWidth = m.points(colorDot) + m.points(titleSpacing);
    if (shape.flag)
        line.flagWidth = QFontMetricsF(m.caption2Font()).height() + m.points(titleSpacing);
    if (parts)
        *parts = line;
    const double column = width - 2 * m.points(sideInset) - m.circleSide() - m.points(circleSpacing);
    return std::max(1.0, column - line.dotWidth - line.flagWidth);
}

// The left edge shared by the title, the secondary line, the badges and the labels.
double summaryLeft(const TaskRowMetrics& m)
{
    return m.points(sideInset) + m.circleSide() + m.points(circleSpacing);
}

// Gaps lie only between chips: three chips add two gaps, 10 points before the zoom. The sizes come
// from the same call that `paint` advances by, so this is the full length of the painted strip.
double labelsWidth(const TaskRowContent& content, const TaskRowMetrics& m)
{
    double total = 0;
    for (const TaskRowItem& chip : content.labels)
        total += LabelChip::chipSize(chip.text, m.chipFont(), m.zoom(), &m.texts()).width();
    if (content.labels.size() > 1)
        total += m.points(chipSpacing) * double(content.labels.size() - 1);
    return total;
}

void paintStar(QPainter& painter, const QRectF& box, const QColor& color)
{
    QPainterPath star;
    const QPointF centre = box.center();
    const double outer = std::min(box.width(), box.height()) / 2;
    const double inner = outer * 0.42;
    // Ten corners, 36 degrees apart, alternate between the outer and inner radius. Starting at -90
    // degrees puts the first tip at the top, since y grows downwards.
    for (int i = 0; i < 10; ++i) {
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const double radius = i % 2 == 0 ? outer : inner;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(star, color);
    painter.restore();
}

// An icon tinted with `color`, so that symbols take the colour of their item as text does.
void paintSymbol(QPainter& painter, const QRectF& box, const QString& symbol, const QColor& color)
{
    // The pixmap is made in device pixels and drawn into the logical box, so it stays sharp on a
    // scaled screen. A side of 11 at a ratio of 1.25 is 13.75 and rounds up to 14 pixels.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize side(int(std::ceil(box.width() * ratio)), int(std::ceil(box.height() * ratio)));
    const QPixmap pixmap = IconTable::tintedSymbol(symbol, side, color, 1.0);
    if (!pixmap.isNull())
        painter.drawPixmap(box, pixmap, QRectF(pixmap.rect()));
}

// Draws `text` with an optional symbol before it, from `x` on the line centred at `midY`; answers the new x.
double paintLabelled(QPainter& painter, double x, double midY, const QString& symbol, const QString& text,
                     const QFont& font, const QColor& color, const TaskRowMetrics& m)
{
    const QFontMetricsF metrics(font);
    if (!symbol.isEmpty()) {
        // A little smaller than the text's height: 14 gives 11.9, rounded to 12. `layoutRow`
        // repeats this formula for the sync mark's rectangle, so the two have to change together.
        const double side = std::round(metrics.height() * 0.85);
        paintSymbol(painter, QRectF(x, midY - side / 2, side, side), symbol, color);
        x += side;
        if (!text.isEmpty())
            x += m.points(iconGap);
    }
    if (!text.isEmpty()) {
        painter.setFont(font);
        painter.setPen(color);
        const double width = m.texts().advance(font, text);
        // The extra unit of width leaves room for rounding so the last glyph is not cut; the
        // returned x advances by the measured width without it.
        m.texts().draw(painter, QRectF(x, midY - metrics.height() / 2, width + 1, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text);
        x += width;
    }
    return x;
}

// The identifier keeps its fixed-width font whatever weight the item carries; other items take the
// base font in their own weight.
QFont itemFont(const TaskRowItem& item, const QFont& base, const TaskRowMetrics& m)
{
    if (item.kind == TaskRowItem::Kind::identifier)
        return m.identifierFont();
    QFont font = base;
    font.setWeight(item.weight);
    return font;
}

// The title on one line, or on two with the second cut by an ellipsis at its end.
void paintTitle(QPainter& painter, const QRectF& box, const QString& title, int lines, const QFont& font,
                const QColor& color, const ShapedText& texts)
{
    painter.setFont(font);
    painter.setPen(color);
    const QFontMetricsF metrics(font);
    // One line is chosen only when the title fits its room, so no ellipsis is needed here.
    if (lines == 1) {
        texts.draw(painter, box, Qt::AlignLeft | Qt::AlignTop, title);
        return;
    }
    // The layout serves only to find where the first line ends. A word too long for the line is
    // broken inside, so the first line is filled even without a space to break at.
    QTextLayout layout(title, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(box.width());
    // Index of the first character of the second line. For "Buy milk and bread" broken after
    // "milk", the pieces are "Buy milk" and "and bread"; trimming removes the space at the break
    // whichever side it falls on.
    const qsizetype rest = first.textStart() + first.textLength();
    layout.endLayout();
    painter.drawText(QRectF(box.left(), box.top(), box.width(), metrics.lineSpacing()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title.left(rest).trimmed());
    // Everything left over goes into the second line and is shortened there, which is why a title
    // takes at most two lines.
    const QString second = metrics.elidedText(title.mid(rest).trimmed(), Qt::ElideRight, box.width());
    painter.drawText(QRectF(box.left(), box.top() + metrics.lineSpacing(), box.width(), metrics.lineSpacing()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, second);
}

} // namespace

// Works out once what each row would otherwise measure again. The values hold for this base font
// and zoom only; another font or zoom needs a new object.
TaskRowMetrics::TaskRowMetrics(const QFont& base, double zoom)
    : m_zoom(zoom)
    , m_title(base)
    , m_caption(TextStyles::font(TextStyle::caption, base))
    , m_caption2(TextStyles::font(TextStyle::caption2, base))
    , m_identifier(QFontDatabase::systemFont(QFontDatabase::FixedFont))
    , m_chip(LabelChip::chipFont(base))
    , m_initial(base)
{
    // The fixed-width system font comes with a size of its own, so it is brought to the caption's
    // to sit beside it.
    m_identifier.setPointSizeF(m_caption.pointSizeF());
    m_initial.setPointSizeF(initialPoints * zoom);
    m_initial.setWeight(QFont::DemiBold);
    // The completion circle is as tall as a line of body text, as the circle widget is.
    m_circleSide = std::ceil(QFontMetricsF(base).height()) + 2;
    m_titleLine = QFontMetricsF(m_title).lineSpacing();
    // The secondary line mixes caption text with the fixed-width identifier, so it is as tall as
    // the taller of the two. The badge line does the same with its text and the assignees'
    // circles.
    m_captionLine = std::max(QFontMetricsF(m_caption).height(), QFontMetricsF(m_identifier).height());
    m_badgeLine = std::max(QFontMetricsF(m_caption2).height(), points(initialSide));
    // Measured with an empty text: the height is taken to be the same for every chip, and layout
    // uses it as the height of the label line.
    m_chipHeight = LabelChip::chipSize(QString(), m_chip, zoom).height();
}

// Keyed by task, with the title's hash to tell when the text has changed: a renamed task misses,
// is measured again and replaces its old entry.
double TaskRowMetrics::titleWidth(qint64 taskID, const QString& title) const
{
    auto found = m_titleWidths.find(taskID);
    if (found != m_titleWidths.end() && found->titleHash == titleHash(title))
        return found->width;
    const double width = QFontMetricsF(m_title).horizontalAdvance(title);
    m_titleWidths.insert(taskID, CachedWidth{titleHash(title), width});
    return width;
}

// Decides whether a title fits while avoiding text shaping where possible. It adds up an upper
// bound from single-character widths and answers yes if even that fits. It never answers no from
// the bound alone: once the bound passes the room, the title is measured exactly. The answer is
// therefore meant to equal `titleWidth(...) <= room`, which the painting uses.
bool TaskRowMetrics::titleFits(qint64 taskID, const QString& title, double room) const
{
    auto found = m_titleWidths.find(taskID);
    if (found != m_titleWidths.end() && found->titleHash == titleHash(title))
        return found->width <= room;
    // A negative allowance marks the table as not filled yet. It is filled by the first title
    // whose width is not cached.
    if (m_pairAllowance < 0) {
        const QFontMetricsF metrics(m_title);
        for (int c = 0x20; c <= 0xFF; ++c) {
            if (c < 0x7F || (c >= 0xA0 && c != 0xAD))
                m_latinWidths[c] = metrics.horizontalAdvance(QChar(c));
        }
        // Shaping moves a pair of these closer (kerning, ligatures) or, rarely and by far less, apart.
        m_pairAllowance = metrics.height() * 0.1;
    }
    // Beyond one allowance a character, some for the whole title: a title of few characters has little to spare.
    double bound = 2 * m_pairAllowance;
    for (const QChar c : title) {
        const char16_t code = c.unicode();
        // Control characters, the soft hyphen and everything beyond Latin-1 (other scripts, fallback fonts, emoji,
        // combining marks, right-to-left text) are shaped.
        if (code > 0xFF || m_latinWidths[code] <= 0)
            return titleWidth(taskID, title) <= room;
        bound += m_latinWidths[code] + m_pairAllowance;
        if (bound > room)
            return titleWidth(taskID, title) <= room;
    }
    // The bound stayed within the room, so the true width does too. Nothing is cached, since no
    // width was measured.
    return true;
}

namespace TaskRowPainter {

namespace {

// The row's geometry of its shape; where its parts lie and the width of its label chips (text laid out) only of a
// `content`, as a height does not need them.
Geometry layoutRow(const TaskRowShape& shape, const TaskRowContent* content, double width, const TaskRowMetrics& m)
{
    Geometry geometry;
    const double pad = m.points(verticalPadding);
    const double room = titleRoom(shape, width, m);
    // The painting measures the title it shows on one line anyway; a height alone does not need to.
    const bool fits =
        content ? m.titleWidth(shape.taskID, shape.title) <= room : m.titleFits(shape.taskID, shape.title, room);
    geometry.titleLines = fits ? 1 : 2;
    // `column` is the height of the text column so far; each part that is present adds a gap and
    // its own line. With lines of 17 and 14, a title and a secondary line make 17 + 6 + 14 = 37
    // before the zoom.
    double column = m.titleLineHeight() * geometry.titleLines;
    if (shape.secondaryLine) {
        const double midY = pad + column + m.points(columnSpacing) + m.captionLineHeight() / 2;
        if (content && !content->secondaryLine.isEmpty() &&
            content->secondaryLine.first().kind == TaskRowItem::Kind::pendingSync) {
            const double side = std::round(QFontMetricsF(m.captionFont()).height() * 0.85);
            // Where `paint` draws the sync symbol: at the start of the line and centred on it. It
            // stays unset when only a height was asked for.
            geometry.syncMark = QRectF(summaryLeft(m), midY - side / 2, side, side);
        }
        column += m.points(columnSpacing) + m.captionLineHeight();
    }
    if (shape.badges)
        column += m.points(columnSpacing) + m.badgeLineHeight();
    if (shape.labels) {
        column += m.points(columnSpacing);
        // The visible window for the chips, not their full length. Where `labelsWidth` exceeds
        // this width, the difference is what lies out of view: 300 in a window of 254 leaves 46.
        geometry.labelLine = QRectF(summaryLeft(m), pad + column,
                                    std::max(0.0, width - summaryLeft(m) - m.points(sideInset)), m.chipHeight());
        if (content)
            geometry.labelsWidth = labelsWidth(*content, m);
        column += m.chipHeight();
    }
    // The circle sets the least height: a column of 17 beside a circle of 20 gives 8 + 20 = 28,
    // while a column of 37 gives 45. Rounding up keeps the last line from being cut.
    geometry.height = std::ceil(2 * pad + std::max(m.circleSide(), column));
    geometry.circle = QRectF(m.points(sideInset), pad, m.circleSide(), m.circleSide());
    return geometry;
}

} // namespace

// The full geometry, including the sync mark and the width of the chips; the `height` functions
// below leave those unset.
Geometry layout(const TaskRowContent& content, double width, const TaskRowMetrics& m)
{
    return layoutRow(content.shape(), &content, width, m);
}

double height(const TaskRowContent& content, double width, const TaskRowMetrics& m)
{
    return height(content.shape(), width, m);
}

double height(const TaskRowShape& shape, double width, const TaskRowMetrics& m)
{
    return layoutRow(shape, nullptr, width, m).height;
}

// Draws in coordinates relative to `rect`'s top left, the same ones `layout` answers in. `source`
// supplies the palette and is dereferenced, so it must not be null. The painter's state is
// restored at the end.
void paint(QPainter& painter, const QRectF& rect, const TaskRowContent& content, const TaskRowMetrics& m,
           const QWidget* source, const PaintState& state)
{
    const Geometry geometry = layout(content, rect.width(), m);
    painter.save();
    painter.translate(rect.topLeft());
    // Items on the secondary and badge lines are not shortened to fit; what runs past the row's
    // edge is cut off here.
    painter.setClipRect(QRectF(0, 0, rect.width(), rect.height()));
    // Multiplied rather than set, so that an opacity the caller already put on the painter still
    // counts.
    painter.setOpacity(painter.opacity() * content.opacity);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The completion circle, or the spinner in its place while a change is in flight.
    if (content.isUpdating) {
        const double side = std::round(m.circleSide() * 0.8);
        const QPointF centre = geometry.circle.center();
        BusyIndicator::paintFrame(painter, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side),
                                  state.spinnerAngle, ViewColors::secondary(source));
    } else {
        // Undoes the 2 that the metrics added to the line height, leaving a margin of 1 on each
        // side for the symbol.
        const double side = m.circleSide() - 2;
        const QRectF box(geometry.circle.left() + 1, geometry.circle.top() + 1, side, side);
        TaskCompletionToggle::paintSymbol(painter, box, content.done,
                                          content.done ? ViewColors::accent(source) : ViewColors::secondary(source),
                                          source->palette().color(QPalette::HighlightedText));
    }

    // Title line: colour dot, title, flag, centred on the first line of the title.
    const double left = summaryLeft(m);
    const double pad = m.points(verticalPadding);
    TitleLine parts;
    const double room = titleRoom(content.shape(), rect.width(), m, &parts);
    const double firstMid = pad + m.titleLineHeight() / 2;
    double x = left;
    if (const TaskRowItem* dot = content.find(TaskRowItem::Kind::colorDot)) {
        const double side = m.points(colorDot);
        ProjectDot::paint(painter, QRectF(x, firstMid - side / 2, side, side),
                          tintColor(dot->tint, dot->hexColor, source));
        x += parts.dotWidth;
    }
    if (const TaskRowItem* title = content.find(TaskRowItem::Kind::title)) {
        QFont font = m.titleFont();
        font.setStrikeOut(content.titleStruckOut);
        // Decides where the flag goes: right after the text of a one-line title, or at the far end
        // of the room when the title takes two. `titleRoom` has already set aside the flag's width
        // and gap, so even then it ends at the column's edge.
        const double used = geometry.titleLines == 1 ? std::min(room, m.titleWidth(content.taskID, title->text)) : room;
        paintTitle(painter, QRectF(x, pad, room, m.titleLineHeight() * geometry.titleLines), title->text,
                   geometry.titleLines, font, tintColor(title->tint, {}, source), m.texts());
        x += used + m.points(titleSpacing);
    }
    if (const TaskRowItem* flag = content.find(TaskRowItem::Kind::flag)) {
        const double side = QFontMetricsF(m.caption2Font()).height();
        paintStar(painter, QRectF(x, firstMid - side / 2, side, side), tintColor(flag->tint, {}, source));
    }
    // From here `y` is the bottom of the last painted part and grows by the same gaps and line
    // heights as `column` in `layoutRow`.
    double y = pad + m.titleLineHeight() * geometry.titleLines;

    // Secondary line.
    if (!content.secondaryLine.isEmpty()) {
        y += m.points(columnSpacing);
        const double mid = y + m.captionLineHeight() / 2;
        x = left;
        for (const TaskRowItem& item : content.secondaryLine) {
            const QColor color = tintColor(item.tint, {}, source);
            const QFont font = itemFont(item, m.captionFont(), m);
            if (item.kind == TaskRowItem::Kind::project) {
                const double side = m.points(projectDot);
                // The dot takes the project's own colour, while the name after it is drawn in the
                // item's tint.
                ProjectDot::paint(painter, QRectF(x, mid - side / 2, side, side),
                                  ProjectDot::fillColor(item.hexColor, source));
                x += side + m.points(projectSpacing);
            }
            // The sync mark is its symbol alone; its title is for assistive technology.
            x = paintLabelled(painter, x, mid, item.symbol,
                              item.kind == TaskRowItem::Kind::pendingSync ? QString() : item.text, font, color, m);
            x += m.points(secondarySpacing);
        }
        y += m.captionLineHeight();
    }

    // Badge strip.
    if (!content.badges.isEmpty()) {
        y += m.points(columnSpacing);
        const double mid = y + m.badgeLineHeight() / 2;
        x = left;
        for (const TaskRowItem& item : content.badges) {
            const QColor secondary = ViewColors::secondary(source);
            switch (item.kind) {
            case TaskRowItem::Kind::progress: {
                const double h = m.points(progressHeight);
                const QRectF track(x, mid - h / 2, m.points(progressWidth), h);
                QColor trackColor = secondary;
                // The track is a faint copy of the secondary colour beneath the accent bar. A
                // fraction of 0.25 fills 10 of its 40 points, before the zoom.
                trackColor.setAlphaF(0.25f);
                painter.setPen(Qt::NoPen);
                painter.setBrush(trackColor);
                painter.drawRoundedRect(track, h / 2, h / 2);
                painter.setBrush(ViewColors::accent(source));
                painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * item.fraction, h), h / 2,
                                        h / 2);
                x = track.right();
                break;
            }
            case TaskRowItem::Kind::assignees: {
                const double side = m.points(initialSide);
                // Later circles lie over earlier ones. The outline in the window's colour, drawn
                // before the initial, keeps the overlapping discs apart.
                for (const QString& initial : item.initials) {
                    const QRectF circle(x, mid - side / 2, side, side);
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(secondary);
                    painter.drawEllipse(circle);
                    painter.setPen(QPen(source->palette().color(QPalette::Window), m.points(1)));
                    painter.setBrush(Qt::NoBrush);
                    painter.drawEllipse(circle);
                    painter.setFont(m.initialFont());
                    painter.setPen(tintColor(item.tint, {}, source));
                    m.texts().draw(painter, circle, Qt::AlignCenter, initial);
                    x += side + m.points(initialOverlap);
                }
                // Takes back the overlap added after the last circle. With three circles the loop
                // ends at 30, and subtracting -6 gives 36, the right edge of the third, before the
                // zoom.
                x -= m.points(initialOverlap);
                break;
            }
            default:
                // Badges drawn here, such as the attachment count, take the secondary colour
                // directly and not their item's tint.
                x = paintLabelled(painter, x, mid, item.symbol, item.text, m.caption2Font(), secondary, m);
                break;
            }
            x += m.points(badgeSpacing);
        }
        y += m.badgeLineHeight();
    }

    // Labels: one line, clipped at the row's edge and scrolled sideways by the row's offset.
    if (!content.labels.isEmpty()) {
        painter.save();
        // Intersecting keeps the row's own clip in force while holding scrolled chips inside the
        // label line, away from the circle and the right inset. The inner save and restore end
        // this narrower clip with the chips.
        painter.setClipRect(geometry.labelLine, Qt::IntersectClip);
        // A positive offset moves the strip to the left: at 46 the first chip starts 46 before the
        // window, and its hidden part is clipped.
        x = geometry.labelLine.left() - state.labelOffset;
        for (const TaskRowItem& chip : content.labels) {
            const QSizeF size = LabelChip::chipSize(chip.text, m.chipFont(), m.zoom(), &m.texts());
            LabelChip::paint(painter, QRectF(QPointF(x, geometry.labelLine.top()), size), chip.text, m.chipFont(),
                             LabelChip::textColor(chip.hexColor, source), &m.texts());
            x += size.width() + m.points(chipSpacing);
        }
        painter.restore();
    }
    painter.restore();
}

} // namespace TaskRowPainter
