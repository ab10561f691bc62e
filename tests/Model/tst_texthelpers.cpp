/*
 * Checks the conversion of HTML descriptions to plain text, the decoding of entities, the reading
 * of hex colours and the wire names of description formats. In the conversion, tags become line
 * feeds or bullets or are removed, and entities are decoded only afterwards, so escaped markup
 * survives as visible text. The hex functions differ in strictness: normalized() filters out what
 * it cannot use, fromVikunjaHex() gives the fallback for a malformed colour, and isValid() judges
 * the typed text as it stands. Each `_data` slot supplies the rows for the slot named without that
 * suffix.
 */
#include "Model/TaskDescription.h"
#include "Model/Color.h"

#include <QtTest>

namespace {

QString u(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The four components all differ and the alpha is not 1, so this cannot be mistaken for a colour
// that the rows expect from parsing.
const Color kFallback{0.5, 0.25, 0.125, 0.75};

} // namespace

Q_DECLARE_METATYPE(Color)

class TestTextHelpers : public QObject
{
    Q_OBJECT

private slots:
    void htmlToPlainText_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("text");
        QTest::newRow("line breaks") << "a<br>b<BR/>c<Br   />d"
                                     << "a\nb\nc\nd";
        // Only a break with nothing but white space and a slash after its name becomes a line
        // feed. With an attribute it vanishes like other tags, and `a` and `b` join.
        QTest::newRow("break with attributes is only removed") << "a<br class=\"x\">b"
                                                               << "ab";
        QTest::newRow("unicode space inside break") << u("a<br\u2003/>b") << "a\nb";
        QTest::newRow("paragraphs") << "<p>One</p><p>Two</p>"
                                    << "One\nTwo";
        // `</p>` and the literal line feed make the two breaks before `b`; `</div >` and `</DIV>`
        // make the two before `c`. The break from `</h3>` is trimmed off the end.
        QTest::newRow("line feeds not merged") << "<p>a</p>\n<div>b</div ></DIV><h3>c</h3>"
                                               << "a\n\nb\n\nc";
        // Unlike a break, a list item may carry attributes and still count: its opening tag gives
        // the bullet and its closing tag the line feed.
        QTest::newRow("list items") << "<ul><li>One</li><LI class=\"x\">Two</li></ul>"
                                    << "- One\n- Two";
        QTest::newRow("link is no bullet") << "<link rel=\"x\">text"
                                           << "text";
        QTest::newRow("escaped tag stays visible") << "&lt;b&gt;bold&lt;/b&gt;"
                                                   << "<b>bold</b>";
        // Only the opening `<!--` is removed; the words of the comment and its closing `-->` stay
        // in the text.
        QTest::newRow("comment keeps its text") << "a<!-- note -->b"
                                                << "a note -->b";
        QTest::newRow("only tags and space") << "  <p> </p>\n<br>\t"
                                             << "";
        QTest::newRow("unicode white space trimmed") << u("\u3000<p>text</p>\u00a0\u2029") << "text";
        // A `<` followed by a space or a digit starts no tag, so comparisons in ordinary prose
        // survive.
        QTest::newRow("not tags") << "x < y and 3<4 > 2"
                                  << "x < y and 3<4 > 2";
        QTest::newRow("entities after tags") << "<p>Tom &amp; Jerry&nbsp;&hellip;</p>" << u("Tom & Jerry \u2026");
        QTest::newRow("multi-line tag") << "a<span\nclass=\"x\">b</span>"
                                        << "ab";
    }
    void htmlToPlainText()
    {
        QFETCH(QString, html);
        QFETCH(QString, text);
        QCOMPARE(TaskDescription::htmlToPlainText(html), text);
    }

    void decodesEntities_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("no ampersand") << "plain"
                                      << "plain";
        QTest::newRow("nbsp is a plain space") << "a&nbsp;b"
                                               << "a b";
        // Decoded text is not scanned again: `&amp;` turns into `&`, and the `&lt;` formed that
        // way stays as it is.
        QTest::newRow("single pass") << "&amp;lt;"
                                     << "&lt;";
        QTest::newRow("upper-case name") << "&AMP;"
                                         << "&AMP;";
        QTest::newRow("no semicolon") << "&amp and"
                                      << "&amp and";
        QTest::newRow("semicolon too far") << "&abcdefghij;"
                                           << "&abcdefghij;";
        // The semicolon may be at most the tenth character after the ampersand. `#00000065` takes
        // nine, so it just fits; with one more zero it stands eleventh and the text is left as
        // written.
        QTest::newRow("tenth character") << "&#00000065;"
                                         << "A";
        QTest::newRow("eleventh character") << "&#000000065;"
                                            << "&#000000065;";
        QTest::newRow("decimal") << "&#65;"
                                 << "A";
        QTest::newRow("hex") << "&#x41;&#X41;"
                             << "AA";
        QTest::newRow("plus sign") << "&#+65;"
                                   << "A";
        QTest::newRow("negative") << "&#-65;"
                                  << "&#-65;";
        QTest::newRow("surrogate") << "&#xD800;"
                                   << "&#xD800;";
        QTest::newRow("beyond unicode") << "&#x110000;"
                                        << "&#x110000;";
        // 4294967361 is 2^32 + 65, so a reading cut to 32 bits would wrongly give `A`.
        QTest::newRow("beyond 32 bits") << "&#4294967361;"
                                        << "&#4294967361;";
        QTest::newRow("empty hex") << "&#x;"
                                   << "&#x;";
        QTest::newRow("empty number") << "&#;"
                                      << "&#;";
        QTest::newRow("full-width digits") << u("&#\uff16\uff15;") << u("&#\uff16\uff15;");
        // Above U+FFFF one code point takes two QChars, a surrogate pair. Half a pair written as a
        // number, like `&#xD800;`, is refused.
        QTest::newRow("astral") << "&#x1F600;" << u("\U0001F600");
        QTest::newRow("typographic") << "&ldquo;Hi&rdquo; &mdash; &lsquo;x&rsquo; &ndash;"
                                     << u("\u201cHi\u201d \u2014 \u2018x\u2019 \u2013");
        // The first `&` has a semicolon nine characters on, but ` b &&amp` is no entity. Only that
        // one `&` may be passed over; skipping to the semicolon would lose the `&amp;` inside.
        QTest::newRow("loose ampersands") << "a & b &&amp; c&"
                                          << "a & b && c&";
        QTest::newRow("unknown then known") << "&bogus;&gt;"
                                            << "&bogus;>";
        // A semicolon carrying a combining mark is another character.
        QTest::newRow("combining semicolon") << u("&amp;\u0301") << u("&amp;\u0301");
    }
    void decodesEntities()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(HTMLEntities::decode(input), output);
    }

    void nulStaysInsideTheText()
    {
        // A minus sign is accepted when the value is zero, although `&#-65;` is left alone. The
        // size check catches a text that was cut at its first NUL.
        const QString decoded = HTMLEntities::decode(QStringLiteral("a&#0;b&#x0;c&#-0;d"));
        QCOMPARE(decoded.size(), 7);
        QCOMPARE(decoded, QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0) + QStringLiteral("c") +
                              QChar(0) + QStringLiteral("d"));
        QCOMPARE(TaskDescription::htmlToPlainText(QStringLiteral("<p>x&#0;y</p>")).size(), 3);
        // character() takes what stands between ampersand and semicolon. A NUL is a real result
        // here, while an empty optional means there is no such entity.
        QCOMPARE(HTMLEntities::character(u"#0"), std::optional<QString>(QString(QChar(0))));
        QCOMPARE(HTMLEntities::character(u"quot"), std::optional<QString>(QStringLiteral("\"")));
        QCOMPARE(HTMLEntities::character(u"apos"), std::optional<QString>(QStringLiteral("'")));
        QCOMPARE(HTMLEntities::character(u"#"), std::nullopt);
        QCOMPARE(HTMLEntities::character(u"Amp"), std::nullopt);
    }

    void normalizesHex_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        // The hash is dropped and the first six digits are kept, which cuts off the alpha pair
        // `AA`.
        QTest::newRow("alpha cut") << "#FF8800AA"
                                   << "FF8800";
        QTest::newRow("spaces") << "#ff 88 00"
                                << "ff8800";
        QTest::newRow("no digits") << "xyz!"
                                   << "";
        QTest::newRow("short") << "#abc"
                               << "abc";
        QTest::newRow("case kept") << "aAbBcC"
                                   << "aAbBcC";
        // Full-width digits and letters are folded to their ASCII forms, with their case kept;
        // digits of other scripts are dropped.
        QTest::newRow("full-width upper") << u("\uff26\uff26\uff18\uff18\uff10\uff10") << "FF8800";
        QTest::newRow("full-width lower mixed") << u("#\uff46f\uff19") << "ff9";
        QTest::newRow("other scripts' digits") << u("\u0663\u0664ab") << "ab";
        // The marked `a` counts as another character and is dropped. That leaves the seven digits
        // `bcdef01`, of which six are kept.
        QTest::newRow("digit with combining mark") << u("a\u0301bcdef01") << "bcdef0";
    }
    void normalizesHex()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        const QString normalized = VikunjaHex::normalized(input);
        QCOMPARE(normalized, output);
        // A second pass must change nothing, so a value that is already normalized can go through
        // again.
        QCOMPARE(VikunjaHex::normalized(normalized), normalized);
    }

    void colours_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<Color>("colour");
        // Hex 88 is 136, which makes the green component 136/255.
        const Color orange{1.0, 136.0 / 255.0, 0.0, 1.0};
        QTest::newRow("hash") << "#ff8800" << orange;
        QTest::newRow("bare") << "ff8800" << orange;
        QTest::newRow("upper") << "FF8800" << orange;
        QTest::newRow("quoted and spaced") << " \"#ff8800\" " << orange;
        QTest::newRow("black") << "000000" << Color{0.0, 0.0, 0.0, 1.0};
        // No alpha is cut off here as normalized() would do: any count but six gives the fallback.
        QTest::newRow("eight digits") << "ff8800aa" << kFallback;
        QTest::newRow("three digits") << "fff" << kFallback;
        QTest::newRow("space inside") << "ff 880" << kFallback;
        QTest::newRow("letters beyond f") << "ghijkl" << kFallback;
        QTest::newRow("empty") << "" << kFallback;
        QTest::newRow("full-width") << u("\uff26\uff26\uff18\uff18\uff10\uff10") << kFallback;
        QTest::newRow("combining mark") << u("ff8800\u0301") << kFallback;
        QTest::newRow("sign") << "+ff880" << kFallback;
    }
    void colours()
    {
        QFETCH(QString, hex);
        QFETCH(Color, colour);
        QCOMPARE(Color::fromVikunjaHex(hex, kFallback), colour);
    }

    // What the structure editors accept as a typed colour.
    void colourFieldValidity_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty: no colour") << "" << true;
        QTest::newRow("six digits") << "4287F5" << true;
        QTest::newRow("lower case") << "ff8800" << true;
        // Full-width digits count for the field, whereas fromVikunjaHex() gives the fallback for
        // them.
        QTest::newRow("full-width digits count") << u("\uff26\uff26\uff18\uff18\uff10\uff41") << true;
        QTest::newRow("five digits") << "4287F" << false;
        QTest::newRow("one digit") << "4" << false;
        QTest::newRow("seven digits") << "4287F51" << false;
        QTest::newRow("number sign") << "#4287F" << false;
        QTest::newRow("number sign and six") << "#4287F5" << false;
        QTest::newRow("letter beyond f") << "4287G5" << false;
        QTest::newRow("space inside") << "42 7F5" << false;
        QTest::newRow("combining mark on a digit") << u("4287F5\u0301") << false;
        // Six UTF-16 units but only five characters: the `F` and its mark form one, which is not a
        // hex digit, so counting units alone would accept this.
        QTest::newRow("six characters, one a mark-carrying digit") << u("4287F\u0301") << false;
    }
    void colourFieldValidity()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(VikunjaHexField::isValid(text), valid);
    }

    void descriptionFormatWireForm()
    {
        QCOMPARE(TaskDescriptionFormatWire::rawValue(TaskDescriptionFormat::html), QStringLiteral("html"));
        QCOMPARE(TaskDescriptionFormatWire::rawValue(TaskDescriptionFormat::markdown), QStringLiteral("markdown"));
        QCOMPARE(JSONCoding::decode<TaskDescriptionFormat>("\"markdown\""), TaskDescriptionFormat::markdown);
        QCOMPARE(TaskDescriptionFormatWire::fromRawValue(u"Markdown"), std::nullopt);
        // Wrong case, an unknown name and a JSON number must each raise an error instead of
        // quietly choosing a default format.
        for (const char* bad : {"\"HTML\"", "\"md\"", "1"})
            QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<TaskDescriptionFormat>(bad));
    }
};

QTEST_GUILESS_MAIN(TestTextHelpers)
#include "tst_texthelpers.moc"
