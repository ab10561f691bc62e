/*
 * Checks the colour rules for projects: reading hex text, measuring contrast, dimming by
 * generation, lifting a colour to a minimum contrast, and choosing the tint of a project. The last
 * draws on the others: resolve takes a project's own colour, else that of the nearest coloured
 * ancestor dimmed once per generation, else a palette colour seeded by the project's id. Expected
 * values therefore recur between tests, and a change to dimming or seeding also shows up in the
 * resolve rows. Text that does not parse is passed on unchanged by the functions that return a
 * colour.
 */
#include "Constellation/ConstellationTint.h"

#include <QtTest>

#include <limits>

namespace {

// Calls that leave the parent out pass 0, an id that no project in these tests has, so a lookup
// for it finds nothing.
Project project(qint64 id, const QString& hex, qint64 parent = 0)
{
    Project p;
    p.id = id;
    p.hexColor = hex;
    p.parentProjectID = parent;
    return p;
}

// A lookup over the given projects, as the galaxy layout hands one in.
struct Lookup
{
    // Holds copies of the projects, so the list passed to the constructor may go away. With a
    // repeated id the later project would replace the earlier one.
    QHash<qint64, Project> byID;
    explicit Lookup(const QList<Project>& projects)
    {
        for (const Project& p : projects)
            byID.insert(p.id, p);
    }
    // The returned function captures this, and its results point into byID. The Lookup must
    // outlive both, and changing byID could leave the pointers dangling.
    std::function<const Project*(qint64)> function() const
    {
        return [this](qint64 id) -> const Project* {
            const auto found = byID.constFind(id);
            return found == byID.cend() ? nullptr : &*found;
        };
    }
};

} // namespace

class TestConstellationTint : public QObject
{
    Q_OBJECT

private slots:
    void parsesHex_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        // Each short digit is doubled: A becomes AA, which is 170, B becomes 187 and C becomes
        // 204.
        QTest::newRow("#ABC") << "#ABC" << true << 170 << 187 << 204;
        QTest::newRow("abc") << "abc" << true << 170 << 187 << 204;
        QTest::newRow("six digits") << "#0a7FfF" << true << 10 << 127 << 255;
        QTest::newRow("no number sign") << "ff8800" << true << 255 << 136 << 0;
        QTest::newRow("four digits") << "#abcd" << false << 0 << 0 << 0;
        QTest::newRow("not hex") << "#12345g" << false << 0 << 0 << 0;
        // Blanks are not trimmed, neither here nor in the next row.
        QTest::newRow("leading blank") << " #abc" << false << 0 << 0 << 0;
        QTest::newRow("trailing blank") << "#abc " << false << 0 << 0 << 0;
        QTest::newRow("two number signs") << "##abc" << false << 0 << 0 << 0;
        QTest::newRow("empty") << "" << false << 0 << 0 << 0;
        QTest::newRow("number sign only") << "#" << false << 0 << 0 << 0;
        // These three characters count as digits in Unicode but are not ASCII, so a check based on
        // Unicode digits would accept them by mistake.
        QTest::newRow("full-width digits") << QString::fromUtf8("\uff11\uff12\uff13") << false << 0 << 0 << 0;
    }
    void parsesHex()
    {
        QFETCH(QString, text);
        QFETCH(bool, parses);
        const std::optional<ConstellationTint::RGB> rgb = ConstellationTint::rgb(text);
        QCOMPARE(rgb.has_value(), parses);
        // Rows that must not parse carry zeros as fillers in the colour columns, which are read
        // only here, where a colour exists.
        if (parses) {
            QFETCH(int, red);
            QFETCH(int, green);
            QFETCH(int, blue);
            QCOMPARE(*rgb, (ConstellationTint::RGB{red, green, blue}));
        }
    }

    void measuresContrast()
    {
        // The lighter colour is divided by the darker whatever the order of the arguments. White
        // has luminance 1 and #0b1026 about 0.0058, so (1 + 0.05) / (0.0058 + 0.05) is about 18.8.
        QVERIFY(ConstellationTint::contrastRatio(u"#ffffff", u"#0b1026") == 18.81157407449078);
        QVERIFY(ConstellationTint::contrastRatio(u"#0b1026", u"#ffffff") == 18.81157407449078);
        QVERIFY(ConstellationTint::contrastRatio(u"#000000", u"#0b1026") == 1.1163340142001628);
        QVERIFY(ConstellationTint::contrastRatio(u"#abc", u"#abc") == 1.0);
        // The result is an optional, empty when either colour does not parse. An empty optional
        // differs from any number, so the comparisons above would fail too.
        QVERIFY(!ConstellationTint::contrastRatio(u"zzz", u"#0b1026"));
        QVERIFY(!ConstellationTint::contrastRatio(u"#fff", u" #0b1026"));
    }

    void dimsByGenerations_data()
    {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<int>("steps");
        QTest::addColumn<QString>("dimmed");
        const QStringList blue = {"#285db5", "#2353a2", "#1f4a92", "#1c4283", "#193b76", "#183871"};
        // Six steps is the largest amount of dimming. The list starts at one step, hence the index
        // steps - 1.
        for (int steps = 1; steps <= 6; ++steps)
            QTest::addRow("#3a86ff by %d", steps) << "#3a86ff" << steps << blue[steps - 1];
        // Beyond the cap no darker.
        QTest::newRow("#3a86ff by 7") << "#3a86ff" << 7 << "#183871";
        QTest::newRow("#3a86ff by 1000") << "#3a86ff" << 1000 << "#183871";
        // Its blue channel is already below the background's and stays.
        QTest::newRow("#ffbe0b by 1") << "#ffbe0b" << 1 << "#b3850b";
        // Darker than the background everywhere: nothing to do, but normalised.
        QTest::newRow("darker than space") << "#0A0F1E" << 3 << "#0a0f1e";
        // With nothing to dim the text comes back as it was: "#ABC" is not even expanded to
        // "#aabbcc", unlike in the row above, where positive steps put the text in lower case.
        QTest::newRow("no steps") << "#ABC" << 0 << "#ABC";
        QTest::newRow("negative steps") << "#ABC" << -2 << "#ABC";
        QTest::newRow("does not parse") << "zzz" << 2 << "zzz";
    }
    void dimsByGenerations()
    {
        QFETCH(QString, hex);
        QFETCH(int, steps);
        QFETCH(QString, dimmed);
        QCOMPARE(ConstellationTint::dim(hex, steps), dimmed);
    }

    // More generations never give a lighter colour, in total or in any channel.
    void dimmingIsMonotone()
    {
        for (const QStringView palette : ConstellationTint::starTints) {
            const QString hex = palette.toString();
            // Starts from the undimmed colour, so the first step is held to the rule as well.
            std::optional<ConstellationTint::RGB> previous = ConstellationTint::rgb(hex);
            for (int steps = 1; steps <= 8; ++steps) {
                const std::optional<ConstellationTint::RGB> next =
                    ConstellationTint::rgb(ConstellationTint::dim(hex, steps));
                QVERIFY(next);
                // Equality is allowed, because channels may stay put and steps 7 and 8 lie beyond
                // the cap of six. Each round dims the original colour again, not the result of the
                // round before.
                QVERIFY2(next->red <= previous->red && next->green <= previous->green && next->blue <= previous->blue,
                         qPrintable(hex));
                previous = next;
            }
        }
    }

    void findsAStructuralTint_data()
    {
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("background");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<QString>("tint");
        // The two palette colours that miss a contrast of 3 against this background are mixed
        // toward white until they reach it.
        QTest::newRow("#073b4c") << "#073b4c"
                                 << "#0b1026" << 3.0 << "#52636c";
        QTest::newRow("#373f47") << "#373f47"
                                 << "#0b1026" << 3.0 << "#5c6165";
        // A colour that already has the contrast keeps its value and is only rewritten as six
        // lower-case digits.
        QTest::newRow("met already, normalised") << "#ABC"
                                                 << "#0b1026" << 3.0 << "#aabbcc";
        // Against white the anchor is black.
        QTest::newRow("toward black") << "#ffff00"
                                      << "#ffffff" << 3.0 << "";
        // Not even white reaches 30: white itself.
        QTest::newRow("unreachable") << "#073b4c"
                                     << "#0b1026" << 30.0 << "#ffffff";
        // A colour against itself has a contrast of exactly 1, so a minimum of 1 is met and the
        // colour is returned.
        QTest::newRow("not a number counts as 1") << "#0b1026"
                                                  << "#0b1026" << std::numeric_limits<double>::quiet_NaN() << "#0b1026";
        QTest::newRow("colour does not parse") << "zzz"
                                               << "#0b1026" << 3.0 << "zzz";
        // Without a readable background there is no contrast to measure, so the colour is returned
        // unadjusted.
        QTest::newRow("background does not parse") << "#073b4c"
                                                   << "nope" << 3.0 << "#073b4c";
    }
    void findsAStructuralTint()
    {
        QFETCH(QString, color);
        QFETCH(QString, background);
        QFETCH(double, minimum);
        QFETCH(QString, tint);
        const QString result = ConstellationTint::structuralTint(color, background, minimum);
        // An empty expectation marks the row that is checked by its properties. Yellow on white
        // has a contrast of only about 1.07, so it must get darker, yet stop short of black.
        if (tint.isEmpty()) {
            // Darkened toward black, just enough.
            QVERIFY(*ConstellationTint::contrastRatio(result, background) >= 3.0);
            const std::optional<ConstellationTint::RGB> rgb = ConstellationTint::rgb(result);
            QVERIFY(rgb && rgb->red < 255 && rgb->red > 0);
        } else {
            QCOMPARE(result, tint);
        }
    }

    void everyOtherPaletteColourIsLegibleAlready()
    {
        for (const QStringView palette : ConstellationTint::starTints) {
            // These two fall below 3 and have their own rows above. The rest must come back letter
            // for letter, which also requires the palette to be written as six lower-case digits
            // with a number sign.
            if (palette == u"#073b4c" || palette == u"#373f47")
                continue;
            QCOMPARE(ConstellationTint::structuralTint(palette.toString(), QStringLiteral("#0b1026"), 3.0),
                     palette.toString());
        }
    }

    void seedsThePalette_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("tint");
        // The same id gives the same colour every time. The fallback rows of resolvesTints expect
        // these very colours for ids 1 to 3.
        QTest::newRow("1") << qint64(1) << "#073b4c";
        QTest::newRow("2") << qint64(2) << "#373f47";
        QTest::newRow("3") << qint64(3) << "#ffbe0b";
    }
    void seedsThePalette()
    {
        QFETCH(qint64, id);
        QFETCH(QString, tint);
        QCOMPARE(ConstellationTint::seededStarTint(id), tint);
    }

    void resolvesTints_data()
    {
        QTest::addColumn<QList<Project>>("projects");
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("tint");
        QTest::addColumn<QString>("inheritedFrom"); // empty: none

        QTest::newRow("own, normalised") << QList<Project>{project(1, "#ABC")} << qint64(1) << "#aabbcc"
                                         << "";
        // Any text other than an empty one or a lone "#" counts as the project's own colour, so
        // bad text neither inherits nor falls back.
        QTest::newRow("own that does not parse stays") << QList<Project>{project(1, "zzz")} << qint64(1) << "zzz"
                                                       << "";
        QTest::newRow("empty colour falls back") << QList<Project>{project(1, "")} << qint64(1) << "#073b4c"
                                                 << "";
        QTest::newRow("number sign only falls back") << QList<Project>{project(2, "#")} << qint64(2) << "#373f47"
                                                     << "";
        // One generation down means one step of dimming: #285db5 is also the "#3a86ff by 1" value.
        QTest::newRow("child") << QList<Project>{project(1, "#3a86ff"), project(2, "", 1)} << qint64(2) << "#285db5"
                               << "#3a86ff";
        // Generations are counted, not coloured projects: the uncoloured parent still adds a step,
        // which gives the two-step value #2353a2.
        QTest::newRow("grandchild through an uncoloured parent")
            << QList<Project>{project(1, "#3a86ff"), project(2, "#", 1), project(3, "", 2)} << qint64(3) << "#2353a2"
            << "#3a86ff";
        QTest::newRow("inherited from an upper-case ancestor")
            << QList<Project>{project(1, "#3A86FF"), project(2, "", 1)} << qint64(2) << "#285db5"
            << "#3a86ff";
        QTest::newRow("inherited text that does not parse")
            << QList<Project>{project(1, "zzz"), project(2, "", 1)} << qint64(2) << "zzz"
            << "zzz";
        QTest::newRow("missing parent") << QList<Project>{project(3, "", 99)} << qint64(3) << "#ffbe0b"
                                        << "";
        // The walk up the parents must end although 1 and 2 point at each other. With no colour
        // found, the seed of the starting project decides.
        QTest::newRow("parent cycle") << QList<Project>{project(1, "", 2), project(2, "", 1)} << qint64(1) << "#073b4c"
                                      << "";
        QTest::newRow("own parent") << QList<Project>{project(2, "", 2)} << qint64(2) << "#373f47"
                                    << "";
        QList<Project> chain{project(1, "#3a86ff")};
        // Project n lies n - 1 generations below project 1, so id 8 is seven down and id 12 eleven
        // down. Both stop at the six-step colour.
        for (qint64 id = 2; id <= 12; ++id)
            chain.append(project(id, "", id - 1));
        QTest::newRow("seven generations: as six") << chain << qint64(8) << "#183871"
                                                   << "#3a86ff";
        QTest::newRow("eleven generations: as six") << chain << qint64(12) << "#183871"
                                                    << "#3a86ff";
    }
    void resolvesTints()
    {
        QFETCH(QList<Project>, projects);
        QFETCH(qint64, id);
        QFETCH(QString, tint);
        QFETCH(QString, inheritedFrom);
        const Lookup lookup(projects);
        // The lookup is a named local because the function handed to resolve refers back to it
        // during the call.
        const ConstellationTint::ResolvedTint resolved =
            ConstellationTint::resolve(lookup.byID.value(id), lookup.function());
        QCOMPARE(resolved.tint, tint);
        QCOMPARE(resolved.inheritedFrom,
                 inheritedFrom.isEmpty() ? std::nullopt : std::optional<QString>(inheritedFrom));
    }
};

QTEST_GUILESS_MAIN(TestConstellationTint)
#include "tst_constellationtint.moc"
