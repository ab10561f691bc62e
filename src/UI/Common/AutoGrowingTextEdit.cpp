/*
 * Keeps the editor's fixed height in step with its text. Changes of content, layout, width, font
 * or style all lead to `fit`, which counts the laid-out lines, clamps them to the limits and turns
 * them into pixels. Setting the height resizes the editor and so leads back to `fit`, which stops
 * once lines and height agree.
 */
#include "UI/Common/AutoGrowingTextEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

// Limits are put in order here, as std::clamp needs low <= high: (0, 0) becomes 1 and 1, (3, 2)
// becomes 3 and 3. The maximum is derived from `m_minimumLines`, which must therefore stay
// declared before it.
AutoGrowingTextEdit::AutoGrowingTextEdit(int minimumLines, int maximumLines, QWidget* parent)
    : QPlainTextEdit(parent)
    , m_minimumLines(std::max(1, minimumLines))
    , m_maximumLines(std::max(m_minimumLines, maximumLines))
{
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document(), &QTextDocument::contentsChanged, this, &AutoGrowingTextEdit::fit);
    // Wrapped lines are known only once the layout has run.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &AutoGrowingTextEdit::fit);
    fit();
}

int AutoGrowingTextEdit::contentLines() const
{
    // Laid-out lines of every block; a block not laid out yet counts as one.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    return std::max(1, lines);
}

int AutoGrowingTextEdit::visibleLines() const
{
    // With limits 2 and 6, one line of text gives 2, four give 4, and nine give 6 with the rest
    // scrolled.
    return std::clamp(contentLines(), m_minimumLines, m_maximumLines);
}

int AutoGrowingTextEdit::heightFor(int lines) const
{
    const QMargins margins = contentsMargins();
    const double documentMargin = document()->documentMargin();
    // For 3 lines at a spacing of 17, a document margin of 4 and 1-pixel contents margins: 51 + 8
    // + 2 = 61.
    return int(lines * fontMetrics().lineSpacing() + 2 * documentMargin) + margins.top() + margins.bottom();
}

QSize AutoGrowingTextEdit::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), heightFor(visibleLines())};
}

QSize AutoGrowingTextEdit::minimumSizeHint() const
{
    return {QPlainTextEdit::minimumSizeHint().width(), heightFor(m_minimumLines)};
}

void AutoGrowingTextEdit::fit()
{
    const int lines = visibleLines();
    const int height = heightFor(lines);
    // The height is compared too, because the same number of lines can need another height.
    if (lines == m_lines && this->height() == height)
        return;
    // Stored before the resize, so that the nested call from resizeEvent finds nothing left to do.
    m_lines = lines;
    setFixedHeight(height);
    updateGeometry();
}

void AutoGrowingTextEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    // Wrapping depends on the width.
    fit();
}

void AutoGrowingTextEdit::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // No text counts as 0 lines, so this forces `fit` past its early return.
        m_lines = 0;
        fit();
    }
}
