/*
 * Compares ShapedText with Qt's own text calls. The data rows feed one test that renders each text
 * with QPainter::drawText and then twice through ShapedText, and compares the images. Two further
 * tests hold its widths against QFontMetricsF and its number of entries against its capacity. Each
 * test makes its own ShapedText, so nothing kept by one reaches another.
 */
#include "UI/Style/ShapedText.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QtTest>

// A line drawn from its kept shape is the line the painter draws itself, pixel for pixel, drawn once or again.
class TestShapedText : public QObject
{
    Q_OBJECT

private slots:
    void drawsAsThePainterDoes_data();
    void drawsAsThePainterDoes();
    void advanceIsTheFontsAdvance();
    void keepsABoundedNumber();
};

namespace {

// A new QImage has undefined pixels. The opaque white fill gives both ways of drawing the same
// ground for antialiased edges to blend with.
QImage canvas()
{
    QImage image(220, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

} // namespace

void TestShapedText::drawsAsThePainterDoes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<Qt::LayoutDirection>("direction");

    // The fractional origin puts the text between whole pixels, so a different rounding of the
    // position would show in the images.
    const QRectF wide(3.5, 4.25, 200, 24);
    // The flags travel as plain ints because a row's values must have exactly the type of their
    // column; the test turns them back into Qt::Alignment.
    const auto left = int(Qt::AlignLeft | Qt::AlignTop);
    const auto middle = int(Qt::AlignLeft | Qt::AlignVCenter);
    const auto centre = int(Qt::AlignCenter);
    QTest::newRow("plain, top left") << QStringLiteral("Water the plants") << left << wide << false << Qt::LeftToRight;
    QTest::newRow("bold, centred vertically") << QStringLiteral("Due Friday") << middle << wide << true
                                              << Qt::LeftToRight;
    QTest::newRow("centred both ways") << QStringLiteral("garden") << centre << wide << false << Qt::LeftToRight;
    QTest::newRow("wider than its box is clipped")
        << QStringLiteral("A title far too long for the little box it is given") << middle << QRectF(10, 5, 60, 20)
        << false << Qt::LeftToRight;
    QTest::newRow("line breaks read as spaces") << QStringLiteral("one\ntwo\r\nthree") << left << wide << false
                                                << Qt::LeftToRight;
    QTest::newRow("markup and ampersands are text") << QStringLiteral("<b>R&D</b> &amp; more") << left << wide
                                                    << false << Qt::LeftToRight;
    QTest::newRow("trailing spaces count when centred") << QStringLiteral("end   ") << centre << wide << false
                                                        << Qt::LeftToRight;
    QTest::newRow("other scripts") << QStringLiteral("Задача 任务 مهمة") << middle << wide << false
                                   << Qt::LeftToRight;
    // AlignLeft without AlignAbsolute means the leading edge, so under a right to left painter the
    // text has to land at the right of the box.
    QTest::newRow("right to left painter mirrors left") << QStringLiteral("Inbox") << left << wide << false
                                                        << Qt::RightToLeft;
}

void TestShapedText::drawsAsThePainterDoes()
{
    QFETCH(QString, text);
    QFETCH(int, alignment);
    QFETCH(QRectF, rect);
    QFETCH(bool, bold);
    QFETCH(Qt::LayoutDirection, direction);

    QFont font = QGuiApplication::font();
    font.setBold(bold);
    // Both ways of drawing get a new canvas and the same hint, direction, font and pen, so a
    // difference can come only from the callback.
    const auto paint = [&](const auto& drawText) {
        QImage image = canvas();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setLayoutDirection(direction);
        painter.setFont(font);
        painter.setPen(QColor(20, 40, 160));
        drawText(painter);
        return image;
    };
    // TextSingleLine is added for the painter only. ShapedText gets the bare alignment and has to
    // turn line breaks into spaces by itself.
    const QImage expected =
        paint([&](QPainter& p) { p.drawText(rect, alignment | Qt::TextSingleLine, text); });
    const ShapedText texts;
    const auto shaped = [&](QPainter& p) { texts.draw(p, rect, Qt::Alignment(alignment), text); };
    QCOMPARE(paint(shaped), expected);
    // Drawn again from what was kept.
    QCOMPARE(paint(shaped), expected);
}

void TestShapedText::advanceIsTheFontsAdvance()
{
    const ShapedText texts;
    QFont font = QGuiApplication::font();
    // The null string covers the empty case, whose advance is that of the font metrics too. Each
    // width is asked for twice, so the second answer may come from what was kept.
    for (const QString& text : {QStringLiteral("Water the plants"), QStringLiteral("  spaced  "), QString()}) {
        QCOMPARE(texts.advance(font, text), QFontMetricsF(font).horizontalAdvance(text));
        QCOMPARE(texts.advance(font, text), QFontMetricsF(font).horizontalAdvance(text));
    }
    // The same text at twice the size: a width kept for the smaller font must not answer for this
    // one.
    font.setPointSizeF(font.pointSizeF() * 2);
    QCOMPARE(texts.advance(font, QStringLiteral("Water the plants")),
             QFontMetricsF(font).horizontalAdvance(QStringLiteral("Water the plants")));
}

void TestShapedText::keepsABoundedNumber()
{
    const ShapedText texts;
    const QFont font = QGuiApplication::font();
    // Three times the capacity in distinct texts forces entries out. The count may end anywhere
    // from half the capacity to all of it, which leaves room for dropping entries in batches.
    for (int i = 0; i < 3 * ShapedText::capacity; ++i)
        texts.advance(font, QString::number(i));
    QVERIFY(texts.size() <= ShapedText::capacity);
    // What was used last is still kept.
    QVERIFY(texts.size() >= ShapedText::capacity / 2);
}

QTEST_MAIN(TestShapedText)
#include "tst_shapedtext.moc"
