// The Markdown renderer on the offscreen platform: the document it builds for each block kind (fonts, indents by
// depth, markers as written, checkbox labels, the code block), selection and copying, links opened or refused by
// scheme, read-only checkboxes, the zoom, and the description view's three cases. Pictures go to pictures/.
#include "../UITesting.h"

#include "Model/MarkdownParser.h"
#include "Session/AppearanceSettings.h"
#include "Session/UserDefaults.h"
#include "UI/Markdown/DescriptionView.h"
#include "UI/Markdown/MarkdownText.h"
#include "UI/Style/AppScaledSurface.h"
#include "UI/Style/ViewColors.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

namespace {

// Code asks for the desktop's fixed font. Whether the font the desktop then finds calls itself fixed-pitch is the
// desktop's matter: some common monospaced fonts do not.
bool asksForTheFixedFont(const QFont& font)
{
    // Family and style hint must both match.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    return font.family() == fixed.family() && font.styleHint() == fixed.styleHint();
}

// These 19 lines become 14 blocks, since the six lines from fence to fence make one. The test
// below addresses the blocks by index (1 the paragraph, 3 to 7 the list items, 9 the quote, 11 the
// code), so adding or removing a line here shifts those numbers.
const QString everyKind =
    QStringLiteral("# Weekly plan\n"
                   "Intro with *emphasis*, **strong**, ~~struck~~, `inline code` and a [link](https://example.com).\n"
                   "## Errands\n"
                   "- Buy milk\n"
                   "  - [x] Oat milk\n"
                   "  - [ ] Almond milk\n"
                   "3. Third as written\n"
                   "3. Third again\n"
                   "### Notes\n"
                   "> A quoted line that goes on long enough to wrap at least once in a narrow column of text.\n"
                   "---\n"
                   "```\n"
                   "int main() {\n"
                   "    return **0**;\n"
                   "\n"
                   "}\n"
                   "```\n"
                   "#### Four\n"
                   "The end.");

// Records what would open instead of a browser or mail program.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // URLs in the order they arrived; init() empties the list before each test.
    QList<QUrl> opened;

public slots:
    // QDesktopServices finds this slot by the name given to setUrlHandler, so renaming it here
    // means renaming it there.
    void open(const QUrl& url) { opened.append(url); }
};

// Holds the schemes the view must refuse as well as the allowed ones. A refused link that got
// through would be recorded instead of starting a program, which is what gives a count of zero its
// meaning.
const QStringList recordedSchemes{QStringLiteral("http"), QStringLiteral("https"),      QStringLiteral("mailto"),
                                  QStringLiteral("file"), QStringLiteral("javascript"), QStringLiteral("kovra-test")};

QList<QTextBlock> textBlocks(const MarkdownText* view)
{
    QList<QTextBlock> out;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
        out.append(block);
    return out;
}

// The document position of the first character of `text`.
int positionOf(const MarkdownText* view, const QString& text)
{
    // Plain text has one character for each document position, block ends included, so the index
    // serves as a cursor position. It is the first occurrence, and -1 when the text is absent.
    return int(view->document()->toPlainText().indexOf(text));
}

} // namespace

class TestMarkdownText : public QObject
{
    Q_OBJECT

    struct Shown
    {
        // Borrowed: the view sits in the content given to the surface, so keep the whole Shown
        // while using it.
        MarkdownText* view = nullptr;
        std::unique_ptr<AppScaledSurface> surface;
    };

    // Shows the blocks in a window of the given width, then makes the window as tall as its
    // content. The tests measure positions, so they need a view that has really been laid out.
    Shown show(const QString& markdown, int width = 660)
    {
        Shown shown;
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(16, 16, 16, 16);
        shown.view = new MarkdownText(content);
        shown.view->setBlocks(MarkdownParser::blocks(markdown));
        layout->addWidget(shown.view);
        // The stretch takes any spare height, so the view is not pulled taller than its document.
        layout->addStretch(1);
        shown.surface = std::make_unique<AppScaledSurface>(m_appearance.get(), content);
        shown.surface->resize(width, 400);
        shown.surface->show();
        // Returns early without failing the test, because the QVERIFY macros cannot be used in a
        // function that returns a value.
        if (!QTest::qWaitForWindowExposed(shown.surface.get()))
            return shown;
        // heightForWidth gives zero or less when the layout has no such height; the content's size
        // hint is used then.
        shown.surface->resize(width, shown.surface->heightForWidth(width) > 0 ? shown.surface->heightForWidth(width)
                                                                              : content->sizeHint().height());
        // Lets the events of the resize run before a test reads any rectangle.
        QCoreApplication::processEvents();
        return shown;
    }

private:
    QTemporaryDir m_folder;
    std::shared_ptr<QSettings> m_defaults;
    std::unique_ptr<AppearanceSettings> m_appearance;
    UrlRecorder m_urls;

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The handler is named by scheme, so each one needs its own registration.
        for (const QString& scheme : recordedSchemes)
            QDesktopServices::setUrlHandler(scheme, &m_urls, "open");
    }
    void cleanupTestCase()
    {
        // The handlers point at m_urls, a member of this object, so they are removed before it is
        // destroyed.
        for (const QString& scheme : recordedSchemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    // Runs before each test and each data row. The counter gives every run its own settings file
    // (d1.json, d2.json and so on), so a zoom set by one test does not reach the next.
    void init()
    {
        static int counter = 0;
        m_defaults = UserDefaults::openFile(m_folder.filePath(QStringLiteral("d%1.json").arg(++counter)));
        m_appearance = std::make_unique<AppearanceSettings>(m_defaults);
        m_urls.opened.clear();
    }
    // The surfaces hold a pointer to these settings. They are locals of the test functions and so
    // are gone by the time this runs.
    void cleanup() { m_appearance.reset(); }

    void everyBlockKindHasItsFormat()
    {
        // The whole check runs at two zooms. Fixed distances are multiplied by the zoom, so one
        // that ignores it passes at 1.0 and fails at 1.5.
        for (const double zoom : {1.0, 1.5}) {
            m_appearance->setInterfaceZoom(zoom);
            Shown s = show(everyKind);
            MarkdownText* view = s.view;
            using K = MarkdownText::BlockKind;
            QList<K> kinds;
            for (const QTextBlock& block : textBlocks(view))
                kinds.append(MarkdownText::kindOf(block));
            QCOMPARE(kinds,
                     (QList<K>{K::heading, K::paragraph, K::heading, K::listItem, K::listItem, K::listItem, K::listItem,
                               K::listItem, K::heading, K::quote, K::rule, K::codeBlock, K::heading, K::paragraph}));
            const QList<QTextBlock> blocks = textBlocks(view);
            // The font of the block's first fragment. For the paragraph that is "Intro with ",
            // ahead of any inline style, so it can stand for the body font. The block must not be
            // empty.
            const auto fontOf = [](const QTextBlock& block) { return block.begin().fragment().charFormat().font(); };
            const QFont body = fontOf(blocks[1]);

            // Headings: title2, title3, then headline for levels 3 and beyond, all bold; 4 points more above.
            QVERIFY(fontOf(blocks[0]).pointSizeF() > fontOf(blocks[2]).pointSizeF());
            QVERIFY(fontOf(blocks[2]).pointSizeF() > fontOf(blocks[8]).pointSizeF());
            QCOMPARE(fontOf(blocks[8]).pointSizeF(), fontOf(blocks[12]).pointSizeF());
            for (const int heading : {0, 2, 8, 12})
                QVERIFY(fontOf(blocks[heading]).bold());
            // At zoom 1.5 these margins are 21 and 15 points.
            QCOMPARE(blocks[2].blockFormat().topMargin(), 14 * zoom);
            QCOMPARE(blocks[1].blockFormat().topMargin(), 10 * zoom);

            // Inline styles, without their punctuation.
            QCOMPARE(blocks[1].text(), QStringLiteral("Intro with emphasis, strong, struck, inline code and a link."));
            const auto formatAt = [&](const QString& text) {
                QTextCursor cursor(view->document());
                // A cursor's charFormat() describes the character before it. At the start of
                // "emphasis" it would give the space's format, so the cursor goes one character
                // in.
                cursor.setPosition(positionOf(view, text) + 1);
                return cursor.charFormat();
            };
            QVERIFY(formatAt(QStringLiteral("emphasis")).fontItalic());
            QCOMPARE(formatAt(QStringLiteral("strong")).fontWeight(), int(QFont::Bold));
            QVERIFY(formatAt(QStringLiteral("struck")).fontStrikeOut());
            QVERIFY(asksForTheFixedFont(formatAt(QStringLiteral("inline code")).font()));
            QCOMPARE(formatAt(QStringLiteral("link")).anchorHref(), QStringLiteral("https://example.com"));

            // List items: indented by depth × 18 points, markers as written, checkboxes labelled.
            QStringList markers;
            for (int i = 3; i <= 7; ++i) {
                const QTextBlockFormat format = blocks[i].blockFormat();
                markers.append(format.stringProperty(MarkdownText::markerProperty));
            }
            // Checkbox items carry a symbol name in place of a marker text. The second "3." is not
            // renumbered to 4.
            QCOMPARE(markers, (QStringList{"•", "checkmark.square.fill", "square", "3.", "3."}));
            // Where the first line starts. The left margin is where wrapped lines start, and a
            // negative text indent pulls the first line back to make room for the marker; at depth
            // 0 the two cancel out.
            const auto firstLineX = [&](int i) {
                const QTextBlockFormat format = blocks[i].blockFormat();
                return format.leftMargin() + format.textIndent();
            };
            QCOMPARE(firstLineX(3), 0.0);
            QCOMPARE(firstLineX(6), 0.0);
            // A checkbox item's text starts after its marker; its marker sits at the depth's indent.
            const QList<MarkdownCheckboxMarker> boxes = view->checkboxMarkers();
            QCOMPARE(boxes.size(), 2);
            QCOMPARE(boxes[0].accessibleName(), QStringLiteral("Checked"));
            QCOMPARE(boxes[0].symbolName(), QStringLiteral("checkmark.square.fill"));
            QCOMPARE(boxes[1].accessibleName(), QStringLiteral("Unchecked"));
            QCOMPARE(boxes[1].symbolName(), QStringLiteral("square"));
            // Depth 1 is 18 points, or 27 at zoom 1.5, give or take a pixel for rounding.
            QVERIFY(qAbs(boxes[0].rect.x() - 18 * zoom) <= 1);
            QVERIFY(boxes[0].rect.y() > 0 && boxes[0].rect.y() < boxes[1].rect.y());
            // The indent, the marker's own width, then a gap of 8 points. Only the indent and the
            // gap are multiplied here, since the width is measured from the marker as laid out: at
            // zoom 1.5 the sum is 27 + width + 12.
            QCOMPARE(blocks[4].blockFormat().leftMargin(), 18 * zoom + boxes[0].rect.width() + 8 * zoom);
            // Assistive technology reads the painted markers as read-only checkboxes of the viewport.
            QAccessibleInterface* area = QAccessible::queryAccessibleInterface(view->viewport());
            QVERIFY(area);
            QCOMPARE(area->childCount(), 2);
            for (int i = 0; i < 2; ++i) {
                QAccessibleInterface* box = area->child(i);
                QVERIFY(box);
                QCOMPARE(box->role(), QAccessible::CheckBox);
                QCOMPARE(box->text(QAccessible::Name), boxes[i].accessibleName());
                QCOMPARE(bool(box->state().checked), boxes[i].checked);
                QVERIFY(box->state().readOnly);
                // Accessible rectangles are in screen coordinates and the markers' are in the
                // viewport's, hence the mapping.
                QCOMPARE(box->rect().topLeft(), view->viewport()->mapToGlobal(boxes[i].rect.topLeft()));
                QCOMPARE(area->indexOfChild(box), i);
            }
            // Markers in the secondary colour, quotes too.
            QTextCursor bullet(blocks[3]);
            // Steps past the bullet, so that charFormat() reads the bullet and not what lies
            // before the block.
            bullet.movePosition(QTextCursor::NextCharacter);
            QCOMPARE(bullet.charFormat().foreground().color(), ViewColors::secondary(view));
            QCOMPARE(blocks[9].begin().fragment().charFormat().foreground().color(), ViewColors::secondary(view));
            QCOMPARE(blocks[9].blockFormat().leftMargin(), 13 * zoom);

            // The code block: one block, its lines apart, in the monospaced font at the callout size.
            QCOMPARE(blocks[11].text(), QStringLiteral("int main() {\u2028    return **0**;\u2028\u2028}"));
            const QFont code = fontOf(blocks[11]);
            QVERIFY(asksForTheFixedFont(code));
            QVERIFY(code.pointSizeF() < body.pointSizeF());
            QCOMPARE(blocks[11].blockFormat().leftMargin(), 10 * zoom);

            UITesting::savePicture(s.surface.get(), QStringLiteral("markdown-every-kind-%1").arg(zoom * 100));
        }
    }

    void wrappedLinesAlignWithTheTextNotTheMarker()
    {
        const QString words = QStringLiteral("word ").repeated(60);
        // The single arg() fills both places marked %1, so each item gets the sixty words, far
        // more than 420 points can hold on one line.
        Shown s = show(QStringLiteral("- %1\n    12. %1").arg(words), 420);
        const QList<QTextBlock> blocks = textBlocks(s.view);
        for (const QTextBlock& block : blocks) {
            const QTextLayout* layout = block.layout();
            QVERIFY(layout->lineCount() > 1);
            const int markerLength = int(block.blockFormat().stringProperty(MarkdownText::markerProperty).size());
            // One more than the marker's length because a separator character follows it: the text
            // starts at position 2 after "•" and at position 4 after "12.".
            const qreal textStart = layout->lineAt(0).cursorToX(markerLength + 1);
            const qreal marker = layout->lineAt(0).cursorToX(0);
            // The second line must start where the first line's text does, not under the marker.
            QVERIFY2(qAbs(textStart - layout->lineAt(1).x()) <= 1.5,
                     qPrintable(QStringLiteral("%1 vs %2").arg(textStart).arg(layout->lineAt(1).x())));
            // 8 points between the marker and the text.
            const QFontMetricsF metrics(block.begin().fragment().charFormat().font());
            // A lower bound, measured with the bullet for both items.
            QVERIFY(textStart - marker >= 8 + metrics.horizontalAdvance(u'•') - 1.5);
        }
        // Depth 2 for the indented number: 36 points in.
        QCOMPARE(blocks[1].blockFormat().leftMargin() + blocks[1].blockFormat().textIndent(), 36.0);
    }

    void nestedListsWithCheckboxes()
    {
        Shown s = show(QStringLiteral("- [ ] Plan the trip\n"
                                      "  - [x] Book flights\n"
                                      "  - [ ] Find a hotel near the old town, with a view of the river if one can "
                                      "be had for the price\n"
                                      "    - [x] Ask Ada\n"
                                      "          - [ ] Deepest (depth 3)\n"
                                      "1. Pack\n"
                                      "2. Go"),
                       520);
        const QList<QTextBlock> blocks = textBlocks(s.view);
        QCOMPARE(blocks.size(), 7);
        const QList<MarkdownCheckboxMarker> boxes = s.view->checkboxMarkers();
        QCOMPARE(boxes.size(), 5);
        // Two spaces make one depth and a depth is 18 points. The ten spaces before the last
        // checkbox give depth 3 and so 54 points, not depth 5. The numbered items have no box,
        // which leaves five boxes in seven blocks.
        const QList<int> indents{0, 18, 18, 36, 54};
        for (int i = 0; i < boxes.size(); ++i)
            QVERIFY2(qAbs(boxes[i].rect.x() - indents[i]) <= 1, qPrintable(QString::number(boxes[i].rect.x())));
        UITesting::savePicture(s.surface.get(), QStringLiteral("markdown-nested-lists"));

        // A click on a checkbox changes nothing: the view is read-only and the press reaches the text.
        const QString before = s.view->document()->toPlainText();
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, {}, boxes[0].rect.center());
        QVERIFY(s.view->isReadOnly());
        QCOMPARE(s.view->document()->toPlainText(), before);
        QCOMPARE(s.view->checkboxMarkers()[0].checked, false);
        // Space is the usual key for toggling a checkbox, so it is tried as well as the mouse.
        QTest::keyClick(s.view, Qt::Key_Space);
        QCOMPARE(s.view->document()->toPlainText(), before);
    }

    void longCodeWrapsInsteadOfScrolling()
    {
        // The 400 characters hold no space, so the line can only fit if it is broken inside a
        // word.
        const QString longLine = QStringLiteral("let value = ") + QString(400, u'x') + QStringLiteral(";");
        Shown s =
            show(QStringLiteral("```\n    indented\n\n") + longLine + QStringLiteral("\n# not a heading\n```"), 480);
        const QTextBlock code = s.view->document()->begin();
        QCOMPARE(MarkdownText::kindOf(code), MarkdownText::BlockKind::codeBlock);
        // The code has four lines of its own, the blank one included, so a fifth proves that the
        // long one wrapped.
        QVERIFY(code.layout()->lineCount() > 4);
        QVERIFY(s.view->document()->idealWidth() <= s.view->viewport()->width() + 1);
        QVERIFY(!s.view->horizontalScrollBar()->isVisible());
        // A hidden bar could still leave room to scroll by key or wheel; a maximum of 0 leaves
        // none.
        QCOMPARE(s.view->horizontalScrollBar()->maximum(), 0);
        // The view is as tall as its document, the last code block's padding included.
        QCOMPARE(s.view->height(), s.view->heightForWidth(s.view->width()));
        // The layout's rectangle is relative to the block, so it is moved by the layout's position
        // into document coordinates. The lines must start 10 points down and leave 10 below them.
        const QRectF lines = code.layout()->boundingRect().translated(code.layout()->position());
        QVERIFY2(lines.bottom() + 10 <= s.view->height() + 0.5,
                 qPrintable(QStringLiteral("%1 %2").arg(lines.bottom()).arg(s.view->height())));
        QCOMPARE(lines.top(), 10.0);
        UITesting::savePicture(s.surface.get(), QStringLiteral("markdown-long-code"));

        // Markdown characters in code stay literal; copying gives line feeds.
        s.view->selectAll();
        s.view->copy();
        // The separators between lines come out as line feeds, while the places where the long
        // line wrapped add none.
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("    indented\n\n") + longLine + QStringLiteral("\n# not a heading"));
    }

    void selectAndCopyWithTheKeyboard()
    {
        Shown s = show(QStringLiteral("# Title\nSome **bold** words\n- item"));
        // Key and focus handling need an active window; setFocus() alone is not enough.
        s.surface->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.surface.get()));
        s.view->setFocus();
        QTest::keyClick(s.view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(s.view, Qt::Key_C, Qt::ControlModifier);
        // The heading's and the bold punctuation are gone, but the bullet is part of the
        // document's text and is copied with it.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Title\nSome bold words\n• item"));

        // A part, with the mouse.
        const QRect from = s.view->cursorRect([&] {
            QTextCursor c(s.view->document());
            c.setPosition(positionOf(s.view, QStringLiteral("bold")));
            return c;
        }());
        const QRect to = s.view->cursorRect([&] {
            QTextCursor c(s.view->document());
            c.setPosition(positionOf(s.view, QStringLiteral(" words")));
            return c;
        }());
        // The plain click puts the caret before "bold" and the Shift-click extends the selection
        // to just before " words", so exactly the one word is selected.
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, {}, from.center());
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, Qt::ShiftModifier, to.center());
        QCOMPARE(s.view->textCursor().selectedText(), QStringLiteral("bold"));
        QVERIFY(s.view->focusPolicy() & Qt::TabFocus);
        QVERIFY(s.view->focusPolicy() & Qt::ClickFocus);
    }

    // Each row is a run of its own with an empty record of URLs. The allowed schemes come in
    // unusual case too, and the relative link has no scheme at all.
    void linksOpenOnlyWithAnAllowedScheme_data()
    {
        QTest::addColumn<QString>("destination");
        QTest::addColumn<bool>("opens");
        QTest::newRow("https") << "https://example.com/a" << true;
        QTest::newRow("http in capitals") << "HTTP://example.com/b" << true;
        QTest::newRow("mailto mixed case") << "MailTo:ada@example.com" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("custom scheme") << "kovra-test:open" << false;
        QTest::newRow("relative") << "docs/readme.md" << false;
    }
    void linksOpenOnlyWithAnAllowedScheme()
    {
        QFETCH(QString, destination);
        QFETCH(bool, opens);
        Shown s = show(QStringLiteral("Before [the target](%1) after").arg(destination));
        QTextCursor cursor(s.view->document());
        // The link's text is "the target", so the character before this position is a space inside
        // the link and charFormat() reports the link's address.
        cursor.setPosition(positionOf(s.view, QStringLiteral("target")));
        QCOMPARE(cursor.charFormat().anchorHref(), destination);
        // Two pixels to the right of the caret, so the click falls on a letter rather than on the
        // edge between two.
        const QPoint at = s.view->cursorRect(cursor).center() + QPoint(2, 0);
        QTest::mouseClick(s.view->viewport(), Qt::LeftButton, {}, at);
        if (opens) {
            QTRY_COMPARE(m_urls.opened.size(), 1);
            // QUrl lowers the scheme, so the row written in capitals arrives as "http".
            QCOMPARE(m_urls.opened.first().scheme(), QUrl(destination).scheme().toLower());
        } else {
            // That nothing happens cannot be polled for, so a short fixed wait gives a late open
            // the time to arrive.
            QTest::qWait(50);
            QCOMPARE(m_urls.opened.size(), 0);
        }
        // The view shows the same text: nothing navigated away.
        QCOMPARE(s.view->document()->toPlainText(), QStringLiteral("Before the target after"));
    }

    void theKeyboardReachesLinks()
    {
        // Both links can be reached with Tab, but only the first has an allowed scheme.
        Shown s = show(QStringLiteral("See [one](https://one.example) and [two](kovra-test:two)."));
        s.surface->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(s.surface.get()));
        s.view->setFocus();
        QTest::keyClick(s.view, Qt::Key_Tab);
        QCOMPARE(s.view->textCursor().selectedText(), QStringLiteral("one"));
        QTest::keyClick(s.view, Qt::Key_Return);
        QTRY_COMPARE(m_urls.opened, (QList<QUrl>{QUrl(QStringLiteral("https://one.example"))}));
        QTest::keyClick(s.view, Qt::Key_Tab);
        QCOMPARE(s.view->textCursor().selectedText(), QStringLiteral("two"));
        QTest::keyClick(s.view, Qt::Key_Return);
        QTest::qWait(50);
        // Still the one from the first link: Return goes through the same check of the scheme as a
        // click.
        QCOMPARE(m_urls.opened.size(), 1);
    }

    void markupInTextStaysText()
    {
        // HTML tags and Markdown's image syntax both have to come out as the characters typed.
        const QString typed = QStringLiteral("<img src=\"https://tracker.example/p.png\"> <a href=\"x\">y</a> "
                                             "![pic](https://tracker.example/q.png)");
        Shown s = show(typed);
        QCOMPARE(s.view->document()->toPlainText(), typed);
        for (QTextBlock block = s.view->document()->begin(); block.isValid(); block = block.next()) {
            // Looks at every fragment, since a picture would sit in the document as a fragment
            // with an image format.
            for (auto it = block.begin(); !it.atEnd(); ++it)
                QVERIFY(!it.fragment().charFormat().isImageFormat());
        }
        // The plain case holds text exactly as given.
        s.view->setPlainContent(QStringLiteral("**not bold**\n<b>tag</b>"));
        QVERIFY(s.view->isPlain());
        QCOMPARE(s.view->document()->toPlainText(), QStringLiteral("**not bold**\n<b>tag</b>"));
        QCOMPARE(MarkdownText::kindOf(s.view->document()->begin()), MarkdownText::BlockKind::plain);
    }

    void aZoomChangeKeepsTextAndSelection()
    {
        Shown s = show(QStringLiteral("- one\n  - two\n\nplain words"));
        const QString text = s.view->document()->toPlainText();
        QTextCursor cursor(s.view->document());
        // The first block reads "• one", so positions 2 to 5 cover the word "one" after the marker
        // and its separator.
        cursor.setPosition(2);
        cursor.setPosition(5, QTextCursor::KeepAnchor);
        s.view->setTextCursor(cursor);
        // Both heights are asked for at the same width, so only the zoom can make them differ.
        const int heightAtOne = s.view->heightForWidth(600);
        // No events are processed before the checks, so the view has to apply the new zoom at
        // once.
        m_appearance->setInterfaceZoom(1.5);
        QCOMPARE(s.view->document()->toPlainText(), text);
        QCOMPARE(s.view->textCursor().selectionStart(), 2);
        QCOMPARE(s.view->textCursor().selectionEnd(), 5);
        const QTextBlock second = s.view->document()->begin().next();
        // One depth of 18 points at zoom 1.5.
        QCOMPARE(second.blockFormat().leftMargin() + second.blockFormat().textIndent(), 27.0);
        QVERIFY(s.view->heightForWidth(600) > heightAtOne);
    }

    void emptyBlocksDrawNothing()
    {
        Shown s = show(QString());
        QCOMPARE(s.view->document()->toPlainText(), QString());
        QVERIFY(s.view->checkboxMarkers().isEmpty());
        // An empty document still has one block and so some height, but it must stay under two
        // lines.
        QVERIFY(s.view->heightForWidth(600) < s.view->fontMetrics().height() * 2);
    }

    void descriptionViewShowsEachCase()
    {
        auto* view = new DescriptionView;
        AppScaledSurface surface(m_appearance.get(), view);
        surface.resize(500, 200);
        surface.show();
        QVERIFY(QTest::qWaitForWindowExposed(&surface));

        // Empty with no text of its holder: nothing.
        QVERIFY(!view->textView()->isVisible());
        QVERIFY(!view->emptyLabel()->isVisible());
        view->setEmptyText(QStringLiteral("No description"));
        QVERIFY(view->emptyLabel()->isVisible());
        // Plain text, so characters that look like markup in the holder's text are shown as they
        // are.
        QCOMPARE(view->emptyLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(view->emptyLabel()->palette().color(QPalette::WindowText), ViewColors::tertiary(view));

        view->setContent(
            DescriptionContent::fromWire(QStringLiteral("<p>One</p><p>Two</p>"), TaskDescriptionFormat::html));
        QVERIFY(view->textView()->isVisible());
        QVERIFY(!view->emptyLabel()->isVisible());
        QVERIFY(view->textView()->isPlain());
        // HTML is shown as plain text with each paragraph on its own line, not as formatted
        // blocks.
        QCOMPARE(view->textView()->document()->toPlainText(), QStringLiteral("One\nTwo"));

        // The same text view goes from plain text to Markdown blocks, so nothing of the plain
        // state may remain.
        view->setContent(DescriptionContent::fromWire(QStringLiteral("# One"), TaskDescriptionFormat::markdown));
        QVERIFY(!view->textView()->isPlain());
        QCOMPARE(MarkdownText::kindOf(view->textView()->document()->begin()), MarkdownText::BlockKind::heading);

        view->setContent(DescriptionContent::empty());
        QVERIFY(!view->textView()->isVisible());
        // The empty text was set once near the start and comes back without being set again, so
        // changing the content must not drop it.
        QVERIFY(view->emptyLabel()->isVisible());
    }
};

QTEST_MAIN(TestMarkdownText)
#include "tst_markdowntext.moc"
