// Description content: the one conversion from the wire text and its format to plain text, blocks or nothing.
#include "Model/DescriptionContent.h"

#include <QtTest>

// Makes the type known to Qt's meta-type system, so that a test column can hold it and QFETCH can
// read it back.
Q_DECLARE_METATYPE(DescriptionContent)

class TestDescriptionContent : public QObject
{
    Q_OBJECT

private slots:
    void fromWire_data()
    {
        QTest::addColumn<QString>("wire");
        QTest::addColumn<int>("format");
        QTest::addColumn<DescriptionContent>("expected");
        // The format travels through the table as an int, which needs no meta-type declaration,
        // and is cast back before the call in fromWire().
        const int html = int(TaskDescriptionFormat::html);
        const int markdown = int(TaskDescriptionFormat::markdown);
        const auto p = [](const char* text) { return MarkdownBlock::paragraph(QString::fromUtf8(text)); };

        QTest::newRow("empty html") << "" << html << DescriptionContent::empty();
        QTest::newRow("empty markdown") << "" << markdown << DescriptionContent::empty();
        // U+2003 is an em space, so blank means Unicode white space and not just the ASCII
        // characters before it.
        QTest::newRow("blank html") << " \t\r\n\u2003" << html << DescriptionContent::empty();
        QTest::newRow("blank markdown") << " \t\r\n\u2003" << markdown << DescriptionContent::empty();
        // Markup without any text gives the empty value, not plain text of length zero.
        QTest::newRow("empty paragraph") << "<p></p>" << html << DescriptionContent::empty();
        QTest::newRow("lone break") << "<br>" << html << DescriptionContent::empty();
        QTest::newRow("two paragraphs") << "<p>One</p><p>Two</p>" << html
                                        << DescriptionContent::plain(QStringLiteral("One\nTwo"));
        QTest::newRow("html list") << "<ul><li>a</li><li>b</li></ul>" << html
                                   << DescriptionContent::plain(QStringLiteral("- a\n- b"));
        // Text that came from HTML stays plain and is not run through the Markdown rules
        // afterwards.
        QTest::newRow("markdown characters in html stay literal")
            << "<p># Not a heading **x**</p>" << html
            << DescriptionContent::plain(QStringLiteral("# Not a heading **x**"));
        QTest::newRow("html in markdown is no conversion")
            << "<p>a</p>" << markdown << DescriptionContent::markdown({p("<p>a</p>")});
        QTest::newRow("leading blank lines")
            << "\n\n  \n# Head\ntext" << markdown
            << DescriptionContent::markdown({MarkdownBlock::heading(1, QStringLiteral("Head")), p("text")});
        QTest::newRow("fence pair") << "```\n```" << markdown
                                    << DescriptionContent::markdown({MarkdownBlock::codeBlock(QString())});
        // The wire text is not blank, so the kind stays Markdown although the parser finds no
        // block. This differs from the empty value.
        QTest::newRow("lone fence") << "```" << markdown << DescriptionContent::markdown({});
    }
    void fromWire()
    {
        QFETCH(QString, wire);
        QFETCH(int, format);
        QFETCH(DescriptionContent, expected);
        const DescriptionContent content = DescriptionContent::fromWire(wire, TaskDescriptionFormat(format));
        // Kind, text and blocks are compared one by one before the whole value, so a failure names
        // the part that differs.
        QCOMPARE(int(content.kind()), int(expected.kind()));
        QCOMPARE(content.text(), expected.text());
        QCOMPARE(content.blocks(), expected.blocks());
        QVERIFY(content == expected);
    }

    void equalForTheSameTextOnly()
    {
        const QString wire = QStringLiteral("- [ ] call\n**soon**");
        const auto a = DescriptionContent::fromWire(wire, TaskDescriptionFormat::markdown);
        QVERIFY(a == DescriptionContent::fromWire(wire, TaskDescriptionFormat::markdown));
        // One added character at the end must be enough to make two values unequal.
        QVERIFY(a != DescriptionContent::fromWire(wire + u'!', TaskDescriptionFormat::markdown));
        // The same text in the other format is another value.
        QVERIFY(a != DescriptionContent::fromWire(wire, TaskDescriptionFormat::html));
        // A default-constructed value is the same as empty(), so code can use either for no
        // description.
        QVERIFY(DescriptionContent() == DescriptionContent::empty());
    }
};

QTEST_APPLESS_MAIN(TestDescriptionContent)
#include "tst_descriptioncontent.moc"
