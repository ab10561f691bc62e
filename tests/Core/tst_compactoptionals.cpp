/*
 * Holds two compact replacements for std::optional to the behaviour of the original:
 * OptionalInstant, which is no larger than an Instant, and SharedOptional, which is the size of
 * one pointer. For OptionalInstant a table of edge values is paired with itself, and each
 * operation is compared with the result that std::optional gives for the same pair. Writes, and
 * the sharing of a value between copies, are checked step by step on single objects.
 */
#include "Core/OptionalInstant.h"
#include "Core/SharedOptional.h"

#include <QtTest>

#include <limits>

namespace {

// The edges of the compact form: absence, the zero instant, the instants beside the one count kept for absence,
// the largest, and an everyday date.
QList<std::optional<Instant>> edgeValues()
{
    // The lowest count itself is left out of the list, as it is the one kept for absence; lowest +
    // 1 is the smallest instant tested.
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    return {std::nullopt,
            Instant{0},
            Instant{-1},
            Instant{1},
            Instant{lowest + 1},
            Instant{lowest + 2},
            Instant{std::numeric_limits<qint64>::max()},
            Instant{-2208988800LL * 1000},
            Instant{1'800'000'000'000}};
}

QByteArray nameOf(const std::optional<Instant>& value)
{
    return value ? QByteArray::number(value->msecs()) : QByteArray("absent");
}

// Compares by content, which lets the tests below tell equal values from the same stored object.
struct Named
{
    QString name;
    qint64 id = 0;
    bool operator==(const Named&) const = default;
};

} // namespace

class TestCompactOptionals : public QObject
{
    Q_OBJECT
private slots:
    void optionalInstantBehavesAsTheOptional_data()
    {
        QTest::addColumn<std::optional<Instant>>("a");
        QTest::addColumn<std::optional<Instant>>("b");
        // Nine values against nine give 81 rows, so equal pairs, both orders and absence on either
        // side all occur. The temporary byte arrays live until the end of the whole statement,
        // which keeps the constData() pointers valid while addRow formats the name.
        for (const std::optional<Instant>& a : edgeValues()) {
            for (const std::optional<Instant>& b : edgeValues())
                QTest::addRow("%s vs %s", nameOf(a).constData(), nameOf(b).constData()) << a << b;
        }
    }
    void optionalInstantBehavesAsTheOptional()
    {
        QFETCH(std::optional<Instant>, a);
        QFETCH(std::optional<Instant>, b);
        const OptionalInstant compactA = a;
        const OptionalInstant compactB = b;

        QCOMPARE(compactA.has_value(), a.has_value());
        QCOMPARE(bool(compactA), a.has_value());
        QVERIFY(std::optional<Instant>(compactA) == a);
        QVERIFY(compactA.toOptional() == a);
        // 7 is not among the edge values, so the fallback cannot be mistaken for a stored instant.
        QCOMPARE(compactA.value_or(Instant{7}), a.value_or(Instant{7}));
        if (a) {
            QCOMPARE(*compactA, *a);
            QCOMPARE(compactA->msecs(), a->msecs());
            QCOMPARE(compactA.value(), *a);
        } else {
            QVERIFY_THROWS_EXCEPTION(std::bad_optional_access, compactA.value());
        }

        // Every comparison, between compact forms and against the optional, the instant and nullopt.
        QCOMPARE(compactA == compactB, a == b);
        QCOMPARE(compactA != compactB, a != b);
        // An absent optional sorts below each instant, even the one at lowest + 1, and two absent
        // ones are equal.
        QCOMPARE(compactA < compactB, a < b);
        QCOMPARE(compactA <= compactB, a <= b);
        QCOMPARE(compactA > compactB, a > b);
        QCOMPARE(compactA == b, a == b);
        // Swapped operands are tested too, because the plain optional, the instant or nullopt may
        // stand on the left.
        QCOMPARE(b == compactA, b == a);
        QCOMPARE(compactA < b, a < b);
        QCOMPARE(compactA == std::nullopt, a == std::nullopt);
        QCOMPARE(std::nullopt < compactA, std::nullopt < a);
        if (b) {
            QCOMPARE(compactA == *b, a == *b);
            QCOMPARE(*b == compactA, *b == a);
            QCOMPARE(compactA < *b, a < *b);
            QCOMPARE(*b < compactA, *b < a);
        }

        // Hashes as the optional's presence, then its value.
        const size_t seed = 17;
        QCOMPARE(qHash(compactA, seed), a ? qHashMulti(seed, true, *a) : qHash(false, seed));
        // Equal values must hash alike, or lookups in a QHash would miss them. Nothing is asked of
        // unequal ones, since hashes may collide.
        if (a == b)
            QCOMPARE(qHash(compactA, seed), qHash(compactB, seed));
    }

    void optionalInstantWrites()
    {
        OptionalInstant date;
        QVERIFY(!date.has_value());
        // The zero instant is a value like the others and must not read as absence.
        date = Instant{0};
        QVERIFY(date.has_value());
        QCOMPARE(*date, Instant{0});
        date = std::nullopt;
        QVERIFY(!date.has_value());
        date = std::optional<Instant>(Instant{-5});
        QCOMPARE(date, Instant{-5});
        date = std::optional<Instant>();
        QVERIFY(!date);
        date.emplace(Instant{3});
        QCOMPARE(date, Instant{3});
        date.reset();
        QCOMPARE(date, std::nullopt);
        // Leaves no room for a separate flag, so absence has to be one of the stored counts. A
        // breach stops the build rather than failing at run time.
        static_assert(sizeof(OptionalInstant) == sizeof(Instant));
    }

    void sharedOptionalBehavesAsTheOptional()
    {
        const Named ada{QStringLiteral("Ada"), 1};
        const SharedOptional<Named> none;
        const SharedOptional<Named> one = ada;
        // Built separately with the same content, so its equality with one has to come from the
        // values, not from a shared address.
        const SharedOptional<Named> sameValue = Named{QStringLiteral("Ada"), 1};
        const SharedOptional<Named> other = Named{QStringLiteral("Bob"), 2};
        const SharedOptional<Named> defaultValue = Named{};
        SharedOptional<Named> copy = one;

        QVERIFY(!none.has_value());
        QVERIFY(none == std::nullopt);
        QVERIFY(none == SharedOptional<Named>(std::nullopt));
        // A default-constructed value is still a value and differs from absence.
        QVERIFY(!(none == defaultValue));
        QVERIFY(defaultValue.has_value());
        QVERIFY(one == sameValue);
        QVERIFY(one == ada);
        QVERIFY(one == std::optional<Named>(ada));
        QVERIFY(!(one == other));
        QVERIFY(!(one == none));
        QVERIFY(!(none == one));
        QVERIFY(none == std::optional<Named>());
        QVERIFY(std::optional<Named>(one) == std::optional<Named>(ada));
        QVERIFY(!std::optional<Named>(none));
        QCOMPARE(one->name, QStringLiteral("Ada"));
        QCOMPARE(one.value().id, 1);
        QCOMPARE(none.value_or(ada), ada);
        QVERIFY_THROWS_EXCEPTION(std::bad_optional_access, none.value());

        // A copy shares the value; a write replaces the copy's own alone.
        QCOMPARE(&*copy, &*one);
        copy = Named{QStringLiteral("Cy"), 3};
        QCOMPARE(one->name, QStringLiteral("Ada"));
        QCOMPARE(copy->name, QStringLiteral("Cy"));
        copy.reset();
        QVERIFY(!copy);
        QVERIFY(one.has_value());
        // With only a pointer's width available, absence has to be expressed by the pointer
        // itself.
        static_assert(sizeof(SharedOptional<Named>) == sizeof(void*));
    }
};

QTEST_GUILESS_MAIN(TestCompactOptionals)
#include "tst_compactoptionals.moc"
