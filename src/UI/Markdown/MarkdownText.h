#pragma once

#include "Model/MarkdownParser.h"

#include <QFont>
#include <QLocale>
#include <QPalette>
#include <QPixmap>
#include <QPointer>
#include <QTextBlock>
#include <QTextBrowser>

#include <array>

// The marker of a checkbox item, which the view paints in the item's margin: the icon table's symbol in its colour,
// read "Checked" or "Unchecked" by assistive technology as a child of the view's viewport. A press on it reaches the
// text: the view is read-only.
struct MarkdownCheckboxMarker
{
    bool checked = false;
    QRect rect; // in the viewport

    QString symbolName() const;
    QString accessibleName() const;
};

// Markdown blocks, or a plain text, as one read-only document that can be selected and copied: headings, paragraphs,
// list items indented by depth with their markers, shaded code blocks, quotes with a bar and rules. The document is
// built with formats only (never from HTML or Markdown text, so nothing in it loads a resource or becomes markup),
// once per change of the content and again when fonts, zoom, palette or locale change. It is as tall as its document
// at the width it is given and never scrolls. Links open only when `MarkdownLinkPolicy` allows their scheme.
class MarkdownText : public QTextBrowser
{
    Q_OBJECT

public:
    // What each text block of the document shows (the block format's `kindProperty`).
    enum class BlockKind { plain, heading, paragraph, listItem, codeBlock, quote, rule };
    static constexpr int kindProperty = QTextFormat::UserProperty + 1;
    // The list item's marker as it reads ("•", "3.", or the checkbox's symbol name).
    static constexpr int markerProperty = QTextFormat::UserProperty + 2;

    explicit MarkdownText(QWidget* parent = nullptr);

    void setBlocks(const QList<MarkdownBlock>& blocks);
    void setPlainContent(const QString& text);
    const QList<MarkdownBlock>& blocks() const { return m_blocks; }
    bool isPlain() const { return m_plain; }

    static BlockKind kindOf(const QTextBlock& block);
    // The checkbox markers where they are drawn, in order.
    QList<MarkdownCheckboxMarker> checkboxMarkers() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void rebuildIfLooksChanged();
    void buildBlocks(QTextDocument* doc);
    void openLink(const QUrl& url);
    QRectF linesRect(const QTextBlock& block) const;
    double zoom() const;

    QList<MarkdownBlock> m_blocks;
    QString m_plainText;
    bool m_plain = false;
    // What the document was last built with.
    QFont m_builtFont;
    double m_builtZoom = 0;
    qint64 m_builtPalette = 0;
    QLocale m_builtLocale;
    bool m_built = false;
    // Blocks the view paints behind or beside (code, quote, rule), by block number.
    QList<int> m_decorated;
    // Checkbox items by block number, whether checked, and the markers' side.
    QList<std::pair<int, bool>> m_checkboxes;
    int m_markerSide = 0;
    mutable int m_measuredWidth = -1;
    mutable int m_measuredHeight = 0;
    mutable bool m_measuring = false;
};
