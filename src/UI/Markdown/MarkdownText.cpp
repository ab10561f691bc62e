/*
 * Turns Markdown blocks or plain text into a read-only text document and paints around it what the
 * document does not draw itself: code shades, quote bars, rules and checkboxes. Both setters and a
 * change of looks lead to `rebuild()`, which fills a new document and notes the decorated and
 * checkbox blocks by number. Painting, geometry and accessibility look those numbers up in the
 * current document, so the lists and the document must be replaced together. The height is
 * measured for a given width, so that a layout can show the whole text without scroll bars.
 */
#include "UI/Markdown/MarkdownText.h"

#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/IconTable.h"
#include "UI/Style/TextStyles.h"
#include "UI/Style/ViewColors.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <array>
#include <cmath>

namespace {

// Lengths in points at zoom 1.
constexpr double blockSpacing = 10;
constexpr double headingExtra = 4;
constexpr double listIndent = 18;
// Used both to reserve the space in front of an item's text and to find the painted checkbox again
// in `checkboxMarkers()`, so the two have to agree.
constexpr double markerGap = 8;
constexpr double quoteBar = 3;
constexpr double quoteGap = 10;
// Counted twice: as margins around the code lines in the document and as the amount by which
// `paintEvent()` enlarges the shade. Different values would let the shade run into neighbouring
// blocks or leave a gap.
constexpr double codePadding = 10;
constexpr double codeRadius = 8;

QString symbolFor(bool checked)
{
    return checked ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square");
}

} // namespace

// Marker

QString MarkdownCheckboxMarker::symbolName() const
{
    return symbolFor(checked);
}

QString MarkdownCheckboxMarker::accessibleName() const
{
    return checked ? MarkdownText::tr("Checked") : MarkdownText::tr("Unchecked");
}

namespace {

// A painted checkbox marker as assistive technology reads it: a checkbox that cannot be changed.
class MarkerAccessible : public QAccessibleInterface
{
public:
    // Holds an index, not a marker, and reads the marker afresh on each question. A rebuilt
    // document therefore shows through without a new interface; an index past the new list makes
    // this one invalid and invisible.
    MarkerAccessible(MarkdownText* view, int index)
        : m_view(view)
        , m_index(index)
    {}

    bool isValid() const override { return m_view && m_index < m_view->checkboxMarkers().size(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_view ? QAccessible::queryAccessibleInterface(m_view->viewport()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name && isValid() ? marker().accessibleName() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect r = marker().rect;
        // Marker rectangles are in viewport coordinates, while accessibility expects screen
        // coordinates.
        return QRect(m_view->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        state.checkable = true;
        state.readOnly = true;
        state.checked = isValid() && marker().checked;
        state.invisible = !isValid();
        return state;
    }

private:
    // Call this after `isValid()` only: it follows the view pointer and indexes the list without a
    // check.
    MarkdownCheckboxMarker marker() const { return m_view->checkboxMarkers().at(m_index); }

    QPointer<MarkdownText> m_view;
    int m_index;
};

// The viewport of a Markdown view, with its painted checkbox markers as children.
class ViewportAccessible : public QAccessibleWidget
{
public:
    explicit ViewportAccessible(QWidget* viewport)
        : QAccessibleWidget(viewport, QAccessible::Client)
    {}
    // The interfaces are registered with the accessibility cache, which keeps them until they are
    // deleted by id, so they are given back here.
    ~ViewportAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return view() ? int(view()->checkboxMarkers().size()) : 0; }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Fills the list in order up to the one asked for, so that a position in `m_children` is
        // also the marker's index: asking for 2 on an empty list makes 0, 1 and 2. Entries are not
        // removed when the markers get fewer; the bounds check above hides the surplus ones and
        // they serve again when the count grows.
        while (m_children.size() <= index) {
            auto* marker = new MarkerAccessible(view(), int(m_children.size()));
            m_children.append(QAccessible::registerAccessibleInterface(marker));
        }
        return QAccessible::accessibleInterface(m_children[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Compares with the interfaces made so far; a marker nobody has asked for yet has none to
        // compare.
        for (int i = 0; i < m_children.size(); ++i) {
            if (QAccessible::accessibleInterface(m_children[i]) == child)
                return i;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The point is in screen coordinates, as is each marker's `rect()`. `child(i)` makes
        // missing interfaces on the way.
        for (int i = 0; i < childCount(); ++i) {
            QAccessibleInterface* marker = child(i);
            if (marker && marker->rect().contains(x, y))
                return marker;
        }
        return nullptr;
    }

private:
    MarkdownText* view() const { return qobject_cast<MarkdownText*>(widget()->parentWidget()); }

    mutable QList<QAccessible::Id> m_children;
};

// Qt offers every object that needs an interface to this factory, so it claims just the named
// viewport of a Markdown view and returns null for the rest, which leaves them to the other
// factories.
QAccessibleInterface* viewportAccessible(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget && widget->objectName() == QLatin1String("markdown.viewport") &&
        qobject_cast<MarkdownText*>(widget->parentWidget()))
        return new ViewportAccessible(widget);
    return nullptr;
}

} // namespace

// View

MarkdownText::MarkdownText(QWidget* parent)
    : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("markdown.text"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Left to itself, QTextBrowser would load a clicked link as its own new source. With this off
    // a click just emits `anchorClicked`, and `openLink()` decides.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse |
                            Qt::LinksAccessibleByKeyboard);
    setFocusPolicy(Qt::StrongFocus);
    // Never sideways: long words and code lines break anywhere when they must.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setLineWrapMode(QTextEdit::WidgetWidth);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    // The static makes the installation happen once for the process, however many views are
    // created.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(viewportAccessible);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // The factory recognises the viewport by this name, so both places must use the same one.
    viewport()->setObjectName(QStringLiteral("markdown.viewport"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without this flag a layout would not ask `heightForWidth()` and would take the height from
    // the size hint alone.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    connect(this, &QTextBrowser::anchorClicked, this, &MarkdownText::openLink);
    rebuild();
}

void MarkdownText::setBlocks(const QList<MarkdownBlock>& blocks)
{
    // The mode is compared as well as the content. After plain text `m_blocks` is empty, so an
    // empty block list would otherwise count as unchanged and leave the plain text standing.
    if (m_built && !m_plain && blocks == m_blocks)
        return;
    m_plain = false;
    m_blocks = blocks;
    m_plainText.clear();
    rebuild();
}

void MarkdownText::setPlainContent(const QString& text)
{
    // The same holds the other way round: after blocks `m_plainText` is empty, and setting an
    // empty text must still clear them.
    if (m_built && m_plain && text == m_plainText)
        return;
    m_plain = true;
    m_plainText = text;
    m_blocks.clear();
    rebuild();
}

MarkdownText::BlockKind MarkdownText::kindOf(const QTextBlock& block)
{
    return BlockKind(block.blockFormat().intProperty(kindProperty));
}

// Works out the markers from the present layout on each call, in viewport coordinates, so the
// rectangles are good until the next scroll, resize or rebuild. A block without a laid-out line is
// left out, which can make the list shorter than `m_checkboxes`.
QList<MarkdownCheckboxMarker> MarkdownText::checkboxMarkers() const
{
    QList<MarkdownCheckboxMarker> out;
    if (m_checkboxes.isEmpty())
        return out;
    document()->documentLayout()->documentSize(); // laid out to the end
    out.reserve(m_checkboxes.size());
    for (const auto& [number, checked] : m_checkboxes) {
        const QTextBlock block = document()->findBlockByNumber(number);
        const QTextLayout* layout = block.layout();
        if (!layout || layout->lineCount() == 0)
            continue;
        const QTextLine line = layout->lineAt(0);
        // Undoes the left margin that `buildBlocks()` set. At zoom 1, depth 1 and a side of 16 the
        // margin is 18 + 16 + 8 = 42, so the box starts at 42 - 8 - 16 = 18, the item's indent.
        const double x = block.blockFormat().leftMargin() - markerGap * zoom() - m_markerSide;
        const double y =
            layout->position().y() + line.y() + (line.height() - m_markerSide) / 2 - verticalScrollBar()->value();
        out.append({checked, QRect(int(std::round(x)), int(std::round(y)), m_markerSide, m_markerSide)});
    }
    return out;
}

double MarkdownText::zoom() const
{
    return AppScaledSurface::zoomFactor(this);
}

void MarkdownText::changeEvent(QEvent* event)
{
    QTextBrowser::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::LocaleChange:
    case QEvent::StyleChange:
        rebuildIfLooksChanged();
        break;
    default:
        break;
    }
}

void MarkdownText::showEvent(QShowEvent* event)
{
    QTextBrowser::showEvent(event);
    // The zoom is the surface's, known only once the view sits in one.
    rebuildIfLooksChanged();
}

void MarkdownText::rebuildIfLooksChanged()
{
    // These are the inputs the document's formats were made from. An event that changes none of
    // them costs a comparison and no new document.
    if (m_built && font() == m_builtFont && zoom() == m_builtZoom && palette().cacheKey() == m_builtPalette &&
        locale() == m_builtLocale)
        return;
    rebuild();
}

// Replaces the document as a whole: notes the looks it is built from, empties the block lists,
// fills a new document, hands it to the view and puts the selection back. The looks are stored
// first, so that `rebuildIfLooksChanged()` sees them as current from then on.
void MarkdownText::rebuild()
{
    // The selection survives a change of looks; the text is the same.
    const QTextCursor before = textCursor();
    const int anchor = before.anchor();
    const int position = before.position();

    m_builtFont = font();
    m_builtZoom = zoom();
    m_builtPalette = palette().cacheKey();
    m_builtLocale = locale();
    m_built = true;
    // No real width is negative, so the next `heightForWidth()` measures the new document instead
    // of answering from the old one.
    m_measuredWidth = -1;

    // Both lists hold block numbers of the old document, which mean nothing in the new one.
    m_checkboxes.clear();
    m_decorated.clear();

    // A fresh document, filled before the view shows it: one that has a layout lays itself out again on every
    // edit, and once more for each change of the root frame.
    QPointer<QTextDocument> previous = document();
    auto* doc = new QTextDocument(this);
    doc->setUndoRedoEnabled(false);
    doc->setDocumentMargin(0);
    doc->setDefaultFont(font());
    QTextOption option = doc->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    doc->setDefaultTextOption(option);
    QTextFrameFormat root = doc->rootFrame()->frameFormat();
    root.setTopMargin(0);
    root.setBottomMargin(0);
    doc->rootFrame()->setFrameFormat(root);

    if (m_plain) {
        QTextCharFormat format;
        format.setFont(font());
        format.setForeground(ViewColors::primary(this));
        QTextCursor cursor(doc);
        QTextBlockFormat block;
        block.setProperty(kindProperty, int(BlockKind::plain));
        // Line breaks in the text start new blocks, and these take over the format of the block
        // before, so the kind set here reaches them all.
        cursor.setBlockFormat(block);
        cursor.insertText(m_plainText, format);
    } else {
        buildBlocks(doc);
    }
    setDocument(doc);
    // `setDocument()` may itself delete a document owned by the widget's inner text control, and
    // the QPointer is then null. One made by an earlier rebuild has this view as its parent and
    // would stay until the view goes, so it is deleted here, after the view has let go of it.
    if (previous && previous != doc && previous->parent() == this)
        delete previous.data();
    // A later change of the document's size asks the parent layout for a new geometry.
    // `heightForWidth()` changes the width while it measures; without the flag each measurement
    // would invalidate the layout that asked for it.
    connect(doc->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] {
        if (!m_measuring)
            updateGeometry();
    });

    // The character count includes the closing paragraph separator, so the last valid position is
    // one less. New content may be shorter: with 5 characters the count is 6 and an old position
    // of 12 becomes 5.
    const int end = qMax(0, doc->characterCount() - 1);
    QTextCursor restored(doc);
    restored.setPosition(qBound(0, anchor, end));
    // Setting the anchor first and then moving with KeepAnchor keeps the direction of the
    // selection, so extending it by keyboard goes on from the same end.
    restored.setPosition(qBound(0, position, end), QTextCursor::KeepAnchor);
    setTextCursor(restored);

    updateGeometry();
    viewport()->update();
}

// Appends the blocks in order, each with a block format for its margins and a character format for
// its font and colour. What the document cannot draw is noted by block number; as blocks are only
// ever added at the end, a number noted early stays right.
void MarkdownText::buildBlocks(QTextDocument* doc)
{
    const double z = zoom();
    const QFont body = font();
    const QColor primary = ViewColors::primary(this);
    const QColor secondary = ViewColors::secondary(this);
    const QColor link = palette().color(QPalette::Active, QPalette::Link);
    QFont code = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A font set in pixels reports a point size of -1, so its pixel size is scaled instead and
    // kept at 1 or more.
    if (body.pointSizeF() > 0)
        code.setPointSizeF(body.pointSizeF() * TextStyles::ratio(TextStyle::callout));
    else
        code.setPixelSize(qMax(1, qRound(body.pixelSize() * TextStyles::ratio(TextStyle::callout))));
    QFont codeInline = code;
    // With a body sized in points, inline code takes the full body size and not the callout ratio
    // of a code block.
    if (body.pointSizeF() > 0)
        codeInline.setPointSizeF(body.pointSizeF());

    const QFontMetricsF metrics(body);
    QTextCharFormat markerFormat;
    markerFormat.setFont(body);
    markerFormat.setForeground(secondary);
    // The gap is a no-break space stretched to 8 points, so that the text starts where wrapped lines do and a copy
    // reads "• text".
    QTextCharFormat gapFormat = markerFormat;
    gapFormat.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    // Letter spacing adds to the character's own advance: at zoom 1, a space 3 wide gets 5 more
    // and so fills the 8.
    gapFormat.setFontLetterSpacing(markerGap * z - metrics.horizontalAdvance(QChar::Nbsp));

    QTextCursor cursor(doc);
    // One edit: the document tells of its change once.
    cursor.beginEditBlock();
    QHash<int, QTextCharFormat> baseFormats;
    QHash<int, QTextCharFormat> runFormats;
    bool first = true;
    bool previousWasCode = false;
    for (const MarkdownBlock& block : std::as_const(m_blocks)) {
        QTextBlockFormat format;
        QFont base = body;
        QColor color = primary;
        double top = first ? 0 : blockSpacing;
        BlockKind kind = BlockKind::paragraph;
        switch (block.kind) {
        case MarkdownBlock::Kind::heading:
            kind = BlockKind::heading;
            base = TextStyles::font(block.level == 1   ? TextStyle::title2
                                    : block.level == 2 ? TextStyle::title3
                                                       : TextStyle::headline,
                                    body);
            base.setBold(true);
            top += headingExtra;
            break;
        case MarkdownBlock::Kind::paragraph:
            break;
        case MarkdownBlock::Kind::listItem:
            kind = BlockKind::listItem;
            break;
        case MarkdownBlock::Kind::codeBlock:
            kind = BlockKind::codeBlock;
            base = code;
            // The shade reaches this far above the code lines, so the margin grows by as much to
            // keep the usual spacing outside it.
            top += codePadding;
            format.setLeftMargin(codePadding * z);
            format.setRightMargin(codePadding * z);
            break;
        case MarkdownBlock::Kind::quote:
            kind = BlockKind::quote;
            color = secondary;
            format.setLeftMargin((quoteBar + quoteGap) * z);
            break;
        case MarkdownBlock::Kind::rule:
            kind = BlockKind::rule;
            // A thin line of its own: the block is no taller than the divider.
            base.setPixelSize(qMax(1, qRound(z)));
            break;
        }
        // Room for the lower padding of the code block before. Two code blocks in a row get 10 +
        // 10 + 10 = 30 between their lines at zoom 1: a padding for each and a gap of 10 between
        // the shades.
        if (previousWasCode)
            top += codePadding;
        format.setTopMargin(first ? 0 : top * z);
        format.setBottomMargin(0);
        format.setProperty(kindProperty, int(kind));

        // Font and colour depend on just the kind and the level, so blocks alike in both share a
        // format. Levels have to stay below 8 to keep the keys apart: a kind of value 2 at level 3
        // gives 19.
        const int baseKey = int(block.kind) * 8 + int(block.level);
        auto baseFormat = baseFormats.find(baseKey);
        if (baseFormat == baseFormats.end()) {
            QTextCharFormat format;
            format.setFont(base);
            format.setForeground(color);
            baseFormat = baseFormats.insert(baseKey, format);
        }
        const QTextCharFormat charFormat = *baseFormat;

        // A list item: indented by depth, its marker hanging in front of the text, wrapped lines under the text.
        QString marker;
        double markerWidth = 0;
        if (block.kind == MarkdownBlock::Kind::listItem) {
            const double indent = double(block.depth) * listIndent * z;
            switch (block.marker.kind) {
            case MarkdownListMarker::Kind::bullet:
                marker = QStringLiteral("\u2022");
                break;
            case MarkdownListMarker::Kind::ordered:
                marker = locale().toString(block.marker.number) + u'.';
                break;
            case MarkdownListMarker::Kind::checkbox:
                // A checkbox has no marker text; a square as tall as a body line is kept free and
                // painted later.
                markerWidth = std::round(metrics.height());
                break;
            }
            if (!marker.isEmpty())
                markerWidth = metrics.horizontalAdvance(marker);
            // The margin places the text and wrapped lines, and the negative indent pulls the
            // first line back to the marker. At zoom 1, a bullet 6 wide at depth 1 gives a margin
            // of 18 + 6 + 8 = 32 and an indent of -14, so the bullet starts at 18. A checkbox item
            // has no marker text, so its first line starts at the margin too.
            format.setLeftMargin(indent + markerWidth + markerGap * z);
            format.setTextIndent(marker.isEmpty() ? 0 : -(markerWidth + markerGap * z));
            format.setProperty(markerProperty, marker.isEmpty() ? symbolFor(block.marker.checked) : marker);
        }

        // A new document already has one empty block. The first block takes it over, as inserting
        // would leave a blank line on top.
        if (first) {
            cursor.setBlockFormat(format);
            cursor.setBlockCharFormat(charFormat);
        } else {
            cursor.insertBlock(format, charFormat);
        }
        first = false;
        previousWasCode = block.kind == MarkdownBlock::Kind::codeBlock;
        const int blockNumber = cursor.block().blockNumber();

        if (block.kind == MarkdownBlock::Kind::codeBlock) {
            // One block: its lines are kept apart by line separators, which copying turns into line feeds.
            QString text = block.text;
            text.replace(u'\n', QChar::LineSeparator);
            cursor.insertText(text, charFormat);
            // One number stands for all the code's lines, so they get a single shade.
            m_decorated.append(blockNumber);
            continue;
        }
        if (block.kind == MarkdownBlock::Kind::rule) {
            m_decorated.append(blockNumber);
            continue;
        }
        if (block.kind == MarkdownBlock::Kind::quote)
            m_decorated.append(blockNumber);

        if (!marker.isEmpty()) {
            cursor.insertText(marker, markerFormat);
            cursor.insertText(QString(QChar::Nbsp), gapFormat);
        } else if (block.kind == MarkdownBlock::Kind::listItem) {
            m_checkboxes.append({blockNumber, block.marker.checked});
            // One side serves every checkbox, since it comes from the body font's height and that
            // is the same for them all.
            m_markerSide = int(markerWidth);
        }

        const MarkdownInlineText formatted = MarkdownParser::inlineText(block.text);
        // Runs share their formats: the same format object is hashed once when the document stores it.
        for (const MarkdownInlineRun& run : formatted.runs) {
            // The four styles fill the low four bits, so each combination has its own key: bold
            // code on base key 19 gives 19 * 16 + 1 + 4 = 309.
            const int key = baseKey * 16 + (run.code ? 1 : 0) + (run.emphasis ? 2 : 0) + (run.strong ? 4 : 0) +
                            (run.strikethrough ? 8 : 0);
            auto cached = runFormats.find(key);
            if (cached == runFormats.end()) {
                QTextCharFormat runFormat = charFormat;
                if (run.code)
                    runFormat.setFont(codeInline);
                if (run.emphasis)
                    runFormat.setFontItalic(true);
                if (run.strong)
                    runFormat.setFontWeight(QFont::Bold);
                if (run.strikethrough)
                    runFormat.setFontStrikeOut(true);
                cached = runFormats.insert(key, runFormat);
            }
            const QString text = formatted.text.mid(run.start, run.length);
            if (run.link) {
                // Works on a copy, because the target differs from link to link and must not get
                // into the shared format.
                QTextCharFormat linkFormat = *cached;
                linkFormat.setAnchor(true);
                linkFormat.setAnchorHref(*run.link);
                linkFormat.setForeground(link);
                linkFormat.setFontUnderline(true);
                cursor.insertText(text, linkFormat);
            } else {
                cursor.insertText(text, *cached);
            }
        }
    }
    cursor.endEditBlock();
    // A first or last code block keeps its padding: the layout leaves out the first block's top margin and the last
    // block's bottom margin.
    QTextFrameFormat root = doc->rootFrame()->frameFormat();
    root.setTopMargin(!m_blocks.isEmpty() && m_blocks.first().kind == MarkdownBlock::Kind::codeBlock ? codePadding * z
                                                                                                     : 0);
    root.setBottomMargin(previousWasCode ? codePadding * z : 0);
    doc->rootFrame()->setFrameFormat(root);
}

// The block's laid-out lines in viewport coordinates, scrolling included. A block without lines
// gives a null rectangle, which `paintEvent()` skips.
QRectF MarkdownText::linesRect(const QTextBlock& block) const
{
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return {};
    const QRectF lines = layout->boundingRect();
    return lines.translated(layout->position()).translated(0, -verticalScrollBar()->value());
}

// Paints in three layers: the code shades, then the text with its selection, then checkboxes,
// quote bars and rules. The shades have to come first, or they would lie over the code.
void MarkdownText::paintEvent(QPaintEvent* event)
{
    const double z = zoom();
    const double width = viewport()->width();
    QList<std::pair<BlockKind, QRectF>> decorations;
    for (const int number : std::as_const(m_decorated)) {
        const QTextBlock block = document()->findBlockByNumber(number);
        QRectF lines = linesRect(block);
        if (lines.isNull())
            continue;
        const BlockKind kind = kindOf(block);
        // From the lines to the full shade: at zoom 1, lines from 30 with a height of 40 give a
        // shade from 20 with a height of 60, across the whole viewport.
        if (kind == BlockKind::codeBlock)
            lines = QRectF(0, lines.top() - codePadding * z, width, lines.height() + 2 * codePadding * z);
        if (lines.intersects(QRectF(event->rect())))
            decorations.append({kind, lines});
    }
    {
        // This painter lives in its own scope so that it has ended before the base class opens one
        // on the same viewport; a widget takes one active painter at a time.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        QColor shade = ViewColors::primary(this);
        shade.setAlphaF(0.07f);
        for (const auto& [kind, rect] : std::as_const(decorations)) {
            if (kind == BlockKind::codeBlock) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(shade);
                painter.drawRoundedRect(rect, codeRadius * z, codeRadius * z);
            }
        }
    }
    QTextBrowser::paintEvent(event);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    // Checkbox markers: the symbol as a shape, filled with the marker's colour.
    const qreal ratio = viewport()->devicePixelRatioF();
    for (const MarkdownCheckboxMarker& marker : checkboxMarkers()) {
        if (!marker.rect.intersects(event->rect()))
            continue;
        const QColor color = marker.checked ? ViewColors::accent(this) : ViewColors::secondary(this);
        // The device pixel ratio is passed along so that the symbol can be made sharp on
        // high-density screens.
        const QPixmap symbol = IconTable::tintedSymbol(marker.symbolName(), marker.rect.size(), color, ratio);
        if (!symbol.isNull())
            painter.drawPixmap(marker.rect, symbol);
    }
    for (const auto& [kind, rect] : std::as_const(decorations)) {
        if (kind == BlockKind::quote) {
            const QRectF bar(0, rect.top(), quoteBar * z, rect.height());
            painter.setPen(Qt::NoPen);
            painter.setBrush(ViewColors::tertiary(this));
            painter.drawRoundedRect(bar, bar.width() / 2, bar.width() / 2);
        } else if (kind == BlockKind::rule) {
            QPen pen(ViewColors::tertiary(this));
            pen.setWidthF(qMax(1.0, z));
            painter.setPen(pen);
            const double y = rect.center().y();
            painter.drawLine(QPointF(0, y), QPointF(width, y));
        }
    }
}

// Measures by laying out the live document at the width asked for and then putting the shown width
// back. The last width and its height are kept, because layouts tend to ask the same question
// repeatedly; `rebuild()` discards them.
int MarkdownText::heightForWidth(int width) const
{
    if (width == m_measuredWidth)
        return m_measuredHeight;
    QTextDocument* doc = document();
    const qreal shown = doc->textWidth();
    m_measuring = true;
    doc->setTextWidth(width);
    // Rounded up, so that a height of 100.2 becomes 101 and the last line is not cut off.
    const int height = int(std::ceil(doc->size().height()));
    // The document stays laid out at the width the view has; one not yet given a width keeps this one (the view's
    // first resize sets its own).
    if (shown >= 0 && shown != width)
        doc->setTextWidth(shown);
    // Cleared only after the shown width is back, since that step can report a changed size as
    // well.
    m_measuring = false;
    m_measuredWidth = width;
    m_measuredHeight = height;
    return height;
}

QSize MarkdownText::sizeHint() const
{
    // Before the view has a width of its own, the base class's hint supplies one to measure at.
    const int width = this->width() > 0 ? this->width() : QTextBrowser::sizeHint().width();
    return {width, heightForWidth(width)};
}

QSize MarkdownText::minimumSizeHint() const
{
    // Lets a layout make the view as narrow as about six characters; the zero height leaves the
    // real height to `heightForWidth()`.
    return {fontMetrics().averageCharWidth() * 6, 0};
}

void MarkdownText::openLink(const QUrl& url)
{
    // A link that the policy does not allow is ignored without a message.
    if (MarkdownLinkPolicy::allows(url))
        QDesktopServices::openUrl(url);
}
