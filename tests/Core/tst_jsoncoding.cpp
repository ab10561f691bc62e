#include "Core/JSONCoding.h"
#include "Core/JSONReadingRoom.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

namespace {

struct Sample
{
    qint64 id = 0;
    QString title;
    std::optional<Instant> due;
    QList<qint64> numbers;

    static Sample fromJSON(const JsonValue& v)
    {
        const JsonObject o = v.toObject();
        Sample s;
        s.id = o.requiredInt64("id");
        s.title = o.string("title");
        s.due = o.optionalInstant("due");
        s.numbers = o.list<qint64>("numbers");
        return s;
    }
    void writeJSON(JsonWriter& w) const
    {
        w.beginObject();
        w.field("id", id);
        w.field("title", title);
        w.optionalField("due", due);
        w.field("numbers", numbers);
        w.endObject();
    }
};

// The same shape described once, by a field table.
struct TableSample
{
    qint64 id = 0;
    QString title = QStringLiteral("untitled");
    std::optional<Instant> due;
    QList<qint64> numbers;

    static const JsonFieldTable<TableSample>& fields()
    {
        static const JsonFieldTable<TableSample> table{
            JsonFields::required<&TableSample::id>("id"),
            JsonFields::orDefault<&TableSample::title>("title"),
            JsonFields::ifPresent<&TableSample::due>("due"),
            JsonFields::orDefault<&TableSample::numbers>("numbers"),
        };
        return table;
    }
    static TableSample fromJSON(const JsonValue& v) { return fields().read(v); }
    void writeJSON(JsonWriter& w) const { fields().write(*this, w); }
    bool operator==(const TableSample&) const = default;
};

// Keys that share their length, their first bytes, their first and last eight bytes.
struct KeySample
{
    qint64 a = 0, ab = 0, abcd = 0, abce = 0, abcdefg = 0, abcdefgh = 0, abcdefghi = 0, abcdefghj = 0, after = 0,
           mode = 0, cover = 0;

    static KeySample fromJSON(const JsonValue& v)
    {
        static const JsonFieldTable<KeySample> table{
            JsonFields::orDefault<&KeySample::a>("a"),
            JsonFields::orDefault<&KeySample::ab>("ab"),
            JsonFields::orDefault<&KeySample::abcd>("abcd"),
            JsonFields::orDefault<&KeySample::abce>("abce"),
            JsonFields::orDefault<&KeySample::abcdefg>("abcdefg"),
            JsonFields::orDefault<&KeySample::abcdefgh>("abcdefgh"),
            JsonFields::orDefault<&KeySample::abcdefghi>("abcdefghi"),
            JsonFields::orDefault<&KeySample::abcdefghj>("abcdefghj"),
            JsonFields::orDefault<&KeySample::after>("repeat_after"),
            JsonFields::orDefault<&KeySample::mode>("repeat_mode"),
            JsonFields::orDefault<&KeySample::cover>("cover_image_attachment_id"),
        };
        return table.read(v);
    }
    QList<qint64> values() const
    {
        return {a, ab, abcd, abce, abcdefg, abcdefgh, abcdefghi, abcdefghj, after, mode, cover};
    }
};

// Long enough that it is read in runs on a machine with more than one processor.
constexpr int kLongList = 8000;

// How many runs a list is read in.
struct RunCount
{
    qsizetype runs = 0;
    static RunCount fromJSON(const JsonValue& v) { return {JSONCodingDetail::runsFor(v.toArray())}; }
};

Instant utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return instantFromMSecs(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch());
}

// Keeps deferred texts in a document of its own and counts what is read from it.
class CountingSource final : public Utf8Text::Source
{
public:
    explicit CountingSource(QByteArray document, int* alive = nullptr)
        : m_document(std::move(document))
        , m_alive(alive)
    {
        if (m_alive)
            ++*m_alive;
    }
    ~CountingSource() override
    {
        if (m_alive)
            --*m_alive;
    }

    bool load(const Utf8Text::Place& place, std::string& text) const override
    {
        ++loads;
        return !failing && JSONCoding::unescapeWritten(stored(place), text);
    }
    void appendStored(const Utf8Text::Place& place, QByteArray& out) const override
    {
        if (failing)
            throw std::runtime_error("gone");
        const std::string_view bytes = stored(place);
        out.append(bytes.data(), qsizetype(bytes.size()));
    }
    // A deferred text for `expected`, stored in the document as `stored`.
    Utf8Text text(QByteArrayView stored, QByteArrayView expected) const
    {
        const std::string_view bytes(expected.data(), size_t(expected.size()));
        return Utf8Text::deferred(*this, Utf8Text::Place{m_document.indexOf(stored), quint32(stored.size()),
                                                         quint32(expected.size()), Utf8Text::hashOf(bytes)});
    }

    mutable int loads = 0;
    bool failing = false;

private:
    std::string_view stored(const Utf8Text::Place& place) const
    {
        return std::string_view(m_document.constData() + place.offset, place.storedLength);
    }

    QByteArray m_document;
    int* m_alive;
};

} // namespace

class TestJSONCoding : public QObject
{
    Q_OBJECT

private slots:
    void readsInstants_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected");
        const qint64 base = msecsOf(utc(2024, 5, 1, 9, 30, 0));
        QTest::newRow("fraction") << "2024-05-01T09:30:00.250Z" << base + 250;
        QTest::newRow("plain") << "2024-05-01T09:30:00Z" << base;
        QTest::newRow("offset without colon") << "2024-05-01T11:30:00+0200" << base;
        QTest::newRow("offset with colon") << "2024-05-01T11:30:00+02:00" << base;
        QTest::newRow("negative offset") << "2024-05-01T04:30:00-05:00" << base;
        QTest::newRow("nine fraction digits cut to ms") << "2024-05-01T09:30:00.123456789Z" << base + 123;
        QTest::newRow("one fraction digit") << "2024-05-01T09:30:00.5Z" << base + 500;
        QTest::newRow("year one") << "0001-01-01T00:00:00Z" << qint64(-62135596800000);
        QTest::newRow("server zero date with offset") << "0001-01-01T00:00:00+00:00" << qint64(-62135596800000);
        QTest::newRow("leap day") << "2024-02-29T00:00:00Z" << msecsOf(utc(2024, 2, 29, 0, 0, 0));
        // Beyond the years 1 to 9999 an instant takes the nearest one the writer can write.
        QTest::newRow("past year 9999 by an offset") << "9999-12-31T23:59:59-00:01" << qint64(253402300799999);
        QTest::newRow("before year 1 by an offset") << "0001-01-01T00:00:00+00:01" << qint64(-62135596800000);
        QTest::newRow("year zero") << "0000-06-01T12:00:00Z" << qint64(-62135596800000);
        QTest::newRow("last writable") << "9999-12-31T23:59:59.999Z" << qint64(253402300799999);
    }
    void readsInstants()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        const auto instant = JSONCoding::parseInstant(text.toStdString());
        QVERIFY(instant);
        QCOMPARE(msecsOf(*instant), expected);
        // Whatever was read can be written and read back.
        QCOMPARE(JSONCoding::parseInstant(JSONCoding::formatInstantUtf8(*instant)), instant);
    }

    void refusesBadInstants_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("date only") << "2024-05-01";
        QTest::newRow("empty") << "";
        QTest::newRow("no zone") << "2024-05-01T09:30:00";
        QTest::newRow("ten fraction digits") << "2024-05-01T09:30:00.1234567890Z";
        QTest::newRow("empty fraction") << "2024-05-01T09:30:00.Z";
        QTest::newRow("february 30") << "2024-02-30T09:30:00Z";
        QTest::newRow("hour 24") << "2024-05-01T24:00:00Z";
        QTest::newRow("trailing text") << "2024-05-01T09:30:00Zx";
        QTest::newRow("space separator") << "2024-05-01 09:30:00Z";
        // Each place of the fixed part, with the characters next to the digits.
        QTest::newRow("colon in the year") << "202:-05-01T09:30:00Z";
        QTest::newRow("slash in the month") << "2024-/5-01T09:30:00Z";
        QTest::newRow("letter in the day") << "2024-05-0aT09:30:00Z";
        QTest::newRow("colon in the hour") << "2024-05-01T0::30:00Z";
        QTest::newRow("slash in the minute") << "2024-05-01T09:3/:00Z";
        QTest::newRow("letter in the second") << "2024-05-01T09:30:0xZ";
        QTest::newRow("non-ASCII digit place") << "2024-05-01T\u00e99:30:00Z";
        QTest::newRow("slashes for dashes") << "2024/05/01T09:30:00Z";
        QTest::newRow("lower-case t") << "2024-05-01t09:30:00Z";
        QTest::newRow("dot for the first colon") << "2024-05-01T09.30:00Z";
        QTest::newRow("dot for the second colon") << "2024-05-01T09:30.00Z";
    }
    void refusesBadInstants()
    {
        QFETCH(QString, text);
        QVERIFY(!JSONCoding::parseInstant(text.toStdString()));
        const QByteArray json = "{\"id\":1,\"due\":\"" + text.toUtf8() + "\"}";
        try {
            JSONCoding::decode<Sample>(json);
            QFAIL("decoded");
        } catch (const DecodingError& e) {
            QCOMPARE(e.kind(), DecodingError::Kind::DataCorrupted);
            QCOMPARE(e.debugDescription(), QStringLiteral("Invalid ISO-8601 date: ") + text);
            QCOMPARE(e.codingPath(), QStringLiteral("due"));
        }
    }

    void writesInstantsWithThreeFractionDigits()
    {
        QCOMPARE(JSONCoding::formatInstant(utc(2024, 5, 1, 9, 30, 0)), QStringLiteral("2024-05-01T09:30:00.000Z"));
        QCOMPARE(JSONCoding::formatInstant(utc(2024, 5, 1, 9, 30, 0, 250)), QStringLiteral("2024-05-01T09:30:00.250Z"));
        QCOMPARE(JSONCoding::formatInstant(instantFromMSecs(-62135596800000)),
                 QStringLiteral("0001-01-01T00:00:00.000Z"));
        // Before 1970 the millisecond part still counts forward within the second.
        QCOMPARE(JSONCoding::formatInstant(instantFromMSecs(-1)), QStringLiteral("1969-12-31T23:59:59.999Z"));
        for (qint64 ms : {qint64(0), qint64(-2208988800000), qint64(1714555800250), qint64(253402300799999)}) {
            const auto back = JSONCoding::parseInstant(JSONCoding::formatInstantUtf8(instantFromMSecs(ms)));
            QVERIFY(back);
            QCOMPARE(msecsOf(*back), ms);
        }
    }

    void typeMismatchAndMissingKeys_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        QTest::newRow("missing id") << QByteArray("{\"title\":\"a\"}") << int(DecodingError::Kind::KeyNotFound) << "id";
        QTest::newRow("null id") << QByteArray("{\"id\":null}") << int(DecodingError::Kind::ValueNotFound) << "id";
        QTest::newRow("id as double") << QByteArray("{\"id\":3.0}") << int(DecodingError::Kind::TypeMismatch) << "id";
        QTest::newRow("id beyond int64") << QByteArray("{\"id\":9223372036854775808}")
                                         << int(DecodingError::Kind::TypeMismatch) << "id";
        QTest::newRow("title as number") << QByteArray("{\"id\":1,\"title\":5}")
                                         << int(DecodingError::Kind::TypeMismatch) << "title";
        QTest::newRow("date as number") << QByteArray("{\"id\":1,\"due\":5}") << int(DecodingError::Kind::TypeMismatch)
                                        << "due";
        QTest::newRow("list element") << QByteArray("{\"id\":1,\"numbers\":[1,\"2\"]}")
                                      << int(DecodingError::Kind::TypeMismatch) << "numbers[1]";
        QTest::newRow("not json") << QByteArray("{") << int(DecodingError::Kind::DataCorrupted) << "";
        QTest::newRow("number beyond double")
            << QByteArray("{\"id\":1,\"x\":1e400}") << int(DecodingError::Kind::DataCorrupted) << "";
    }
    void typeMismatchAndMissingKeys()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, kind);
        QFETCH(QString, path);
        try {
            JSONCoding::decode<Sample>(json);
            QFAIL("decoded");
        } catch (const DecodingError& e) {
            QCOMPARE(int(e.kind()), kind);
            QCOMPARE(e.codingPath(), path);
        }
    }

    void nullAndMissingTakeDefaults()
    {
        const Sample s =
            JSONCoding::decode<Sample>("{\"id\":-0,\"title\":null,\"due\":null,\"numbers\":null,\"x\":[1]}");
        QCOMPARE(s.id, 0);
        QCOMPARE(s.title, QString());
        QVERIFY(!s.due);
        QVERIFY(s.numbers.isEmpty());
        // A key given twice: the first wins.
        QCOMPARE(JSONCoding::decode<Sample>("{\"id\":1,\"id\":2}").id, 1);
    }

    void refusesDeepNesting()
    {
        const QByteArray deep = QByteArray(600, '[') + QByteArray(600, ']');
        QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<QList<qint64>>(deep));
        // Refused as too deep, not read as a list, also by a parser that takes its room for this document.
        for (const bool fresh : {false, true}) {
            if (fresh)
                JSONCoding::releaseReadingRoom();
            try {
                JSONCoding::decode<QList<qint64>>(deep);
                QFAIL("read");
            } catch (const DecodingError& e) {
                QCOMPARE(e.kind(), DecodingError::Kind::DataCorrupted);
            }
        }
        const QByteArray shallow = QByteArray(400, '[') + QByteArray(400, ']');
        try {
            JSONCoding::decode<QList<qint64>>(shallow);
        } catch (const DecodingError& e) {
            // Parsed fine; fails only as the wrong type.
            QCOMPARE(e.kind(), DecodingError::Kind::TypeMismatch);
        }
    }

    void writesCompactJsonInFieldOrder()
    {
        Sample s;
        s.id = -3;
        s.title = QStringLiteral("Quote \" back\\slash\nnew\x01 ünï ✓");
        s.numbers = {1, std::numeric_limits<qint64>::min()};
        QCOMPARE(JSONCoding::encode(s), QByteArray("{\"id\":-3,\"title\":\"Quote \\\" back\\\\slash\\nnew\\u0001 ") +
                                            QStringLiteral("ünï ✓").toUtf8() +
                                            "\",\"numbers\":[1,-9223372036854775808]}");
        s.due = utc(2024, 5, 1, 9, 30, 0);
        QVERIFY(JSONCoding::encode(s).contains("\"due\":\"2024-05-01T09:30:00.000Z\""));
        const Sample back = JSONCoding::decode<Sample>(JSONCoding::encode(s));
        QCOMPARE(back.title, s.title);
        QCOMPARE(back.due, s.due);
        QCOMPARE(back.numbers, s.numbers);
    }

    void writesDoublesShortest_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("whole") << 65536.0 << QByteArray("65536");
        QTest::newRow("quarter") << 0.25 << QByteArray("0.25");
        QTest::newRow("tenth") << 0.1 << QByteArray("0.1");
        QTest::newRow("zero") << 0.0 << QByteArray("0");
    }
    void writesDoublesShortest()
    {
        QFETCH(double, value);
        QFETCH(QByteArray, text);
        JsonWriter w;
        w.value(value);
        QCOMPARE(w.take(), text);
    }

    void hugeWholeDoublesReadBack_data()
    {
        QTest::addColumn<double>("value");
        QTest::newRow("2^64") << 18446744073709551616.0;
        QTest::newRow("2^70") << 1180591620717411303424.0;
        QTest::newRow("just under 1e21") << 999999999999999868928.0;
        QTest::newRow("-2^64") << -18446744073709551616.0;
        QTest::newRow("2^63 fits an unsigned integer") << 9223372036854775808.0;
        QTest::newRow("-2^63 fits an integer") << -9223372036854775808.0;
    }
    void hugeWholeDoublesReadBack()
    {
        QFETCH(double, value);
        const QByteArray text = JSONCoding::encode(QList<double>{value});
        QCOMPARE(JSONCoding::decode<QList<double>>(text), QList<double>{value});
    }

    void integersBeyond64BitsReadAsNumbers()
    {
        // The server writes doubles below 1e21 without an exponent.
        const QByteArray json = "[18446744073709551616,-9223372036854775809,123456789012345678901234567890,7]";
        QCOMPARE(JSONCoding::decode<QList<double>>(json),
                 (QList<double>{18446744073709551616.0, -9223372036854775809.0, 123456789012345678901234567890.0, 7}));
        // Digits inside strings stay as they are.
        QCOMPARE(JSONCoding::decode<QList<QString>>("[\"18446744073709551616\",\"a\\\"99999999999999999999\"]"),
                 (QList<QString>{QStringLiteral("18446744073709551616"), QStringLiteral("a\"99999999999999999999")}));
        // An integer field refuses it as a number of the wrong kind, where it stands.
        const auto error = [](const QByteArray& text) -> std::optional<DecodingError> {
            try {
                JSONCoding::decode<Sample>(text);
            } catch (const DecodingError& e) {
                return e;
            }
            return std::nullopt;
        };
        const auto tooLarge = error("{\"id\":1,\"numbers\":[1,18446744073709551616]}");
        QVERIFY(tooLarge);
        QCOMPARE(tooLarge->kind(), DecodingError::Kind::TypeMismatch);
        QCOMPARE(tooLarge->codingPath(), QStringLiteral("numbers[1]"));
    }

    void fieldTableReadsAndWritesOneDescription()
    {
        // Unknown keys are skipped, a key given twice keeps its first value, null and missing keep the default.
        const TableSample s =
            JSONCoding::decode<TableSample>("{\"x\":{\"id\":9},\"numbers\":null,\"id\":4,\"due\":null,\"id\":5}");
        QCOMPARE(s.id, 4);
        QCOMPARE(s.title, QStringLiteral("untitled"));
        QVERIFY(!s.due);
        QVERIFY(s.numbers.isEmpty());
        // Written in table order; an absent optional is left out.
        QCOMPARE(JSONCoding::encode(s), QByteArray("{\"id\":4,\"title\":\"untitled\",\"numbers\":[]}"));
        TableSample full = s;
        full.due = utc(2024, 5, 1, 9, 30, 0);
        full.numbers = {1, 2};
        QCOMPARE(JSONCoding::decode<TableSample>(JSONCoding::encode(full)), full);
    }

    void fieldTableFindsEveryKeyInAnyOrder_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("table order") << QByteArray("{\"a\":1,\"ab\":2,\"abcd\":3,\"abce\":4,\"abcdefg\":5,"
                                                   "\"abcdefgh\":6,\"abcdefghi\":7,\"abcdefghj\":8,"
                                                   "\"repeat_after\":9,\"repeat_mode\":10,"
                                                   "\"cover_image_attachment_id\":11}");
        // Reversed, with unknown keys that differ from known ones in one byte, in length, past the eighth byte or
        // only in the middle of a long key.
        QTest::newRow("reversed among near misses")
            << QByteArray("{\"cover_image_Xttachment_id\":0,\"cover_image_attachment_id\":11,\"aba\":0,\"aa\":0,"
                          "\"repeat_mode\":10,\"repeat_afte\":0,\"repeat_after\":9,\"abcdefghk\":0,"
                          "\"abcdefghj\":8,\"abcdefghi\":7,\"abcdefgX\":0,\"abcdefgh\":6,\"abcdefg\":5,"
                          "\"abcf\":0,\"abce\":4,\"abcd\":3,\"abc\":0,\"ab\":2,\"b\":0,\"\":0,\"a\":1}");
    }
    void fieldTableFindsEveryKeyInAnyOrder()
    {
        QFETCH(QByteArray, json);
        QCOMPARE(JSONCoding::decode<KeySample>(json).values(), QList<qint64>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    }

    void fieldTableErrors_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        QTest::newRow("missing required")
            << QByteArray("{\"title\":\"a\"}") << int(DecodingError::Kind::KeyNotFound) << "id";
        QTest::newRow("null required") << QByteArray("{\"id\":null}") << int(DecodingError::Kind::ValueNotFound)
                                       << "id";
        QTest::newRow("not an object") << QByteArray("[]") << int(DecodingError::Kind::TypeMismatch) << "";
        // The first failing field in table order, wherever it stands in the document.
        QTest::newRow("table order") << QByteArray("{\"numbers\":[\"x\"],\"title\":1,\"id\":1}")
                                     << int(DecodingError::Kind::TypeMismatch) << "title";
        QTest::newRow("element path") << QByteArray("{\"id\":1,\"numbers\":[1,\"2\"]}")
                                      << int(DecodingError::Kind::TypeMismatch) << "numbers[1]";
    }
    void fieldTableErrors()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, kind);
        QFETCH(QString, path);
        try {
            JSONCoding::decode<TableSample>(json);
            QFAIL("decoded");
        } catch (const DecodingError& e) {
            QCOMPARE(int(e.kind()), kind);
            QCOMPARE(e.codingPath(), path);
        }
    }

    void refusesNonFiniteDoubles()
    {
        for (double d : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
            JsonWriter w;
            QVERIFY_THROWS_EXCEPTION(EncodingError, w.value(d));
        }
    }

    // Every kind of character at each place of a text, plain runs being copied several characters at a time.
    void writesTextsEscaped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        const QList<std::pair<char16_t, QByteArray>> kinds{{u'"', "\\\""},
                                                           {u'\\', "\\\\"},
                                                           {u'\n', "\\n"},
                                                           {u'\x1f', "\\u001f"},
                                                           {u'\x01', "\\u0001"},
                                                           {u' ', " "},
                                                           {u'!', "!"},
                                                           {u'#', "#"},
                                                           {u'[', "["},
                                                           {u']', "]"},
                                                           {u'\x7f', "\x7f"},
                                                           {u'\u00e9', "\xc3\xa9"},
                                                           {u'\u0100', "\xc4\x80"},
                                                           {u'\u0122', "\xc4\xa2"},
                                                           {u'\u20ac', "\xe2\x82\xac"},
                                                           // A lone surrogate.
                                                           {char16_t(0xD800), "\xef\xbf\xbd"}};
        const QString plain = QStringLiteral("abcdefghi");
        for (const auto& [character, written] : kinds) {
            for (qsizetype at = 0; at < plain.size(); ++at) {
                QString text = plain;
                text[at] = QChar(character);
                const QByteArray expected =
                    '"' + plain.left(at).toLatin1() + written + plain.mid(at + 1).toLatin1() + '"';
                QTest::addRow("U+%04X at %lld", unsigned(character), static_cast<long long>(at)) << text << expected;
            }
        }
        QTest::newRow("empty") << QString() << QByteArray("\"\"");
        QTest::newRow("three") << QStringLiteral("abc") << QByteArray("\"abc\"");
        QTest::newRow("surrogate pair") << QStringLiteral("abcd\U0001F600efgh")
                                        << QByteArray("\"abcd\xf0\x9f\x98\x80"
                                                      "efgh\"");
    }
    void writesTextsEscaped()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        JsonWriter w;
        w.value(text);
        QCOMPARE(w.take(), expected);
    }

    // A text held as UTF-8 reads as the same text a QString reads, and writes the same bytes.
    void utf8TextsReadAndWriteAsTexts_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::newRow("empty") << QByteArray("\"\"");
        QTest::newRow("plain") << QByteArray("\"call the bank\"");
        QTest::newRow("escapes") << QByteArray("\"a\\\"b\\\\c\\n\\t\\u0001\\/\"");
        QTest::newRow("accents") << QByteArray("\"caf\xc3\xa9 M\xc3\xbcller \\u00e9\"");
        QTest::newRow("pair") << QByteArray("\"x\\ud83d\\ude00y \xf0\x9f\x98\x80\"");
        QTest::newRow("lone high") << QByteArray("\"a\\ud800b\"");
        QTest::newRow("lone low") << QByteArray("\"a\\udc00\"");
        QTest::newRow("high at end") << QByteArray("\"\\udbff\"");
    }
    void utf8TextsReadAndWriteAsTexts()
    {
        QFETCH(QByteArray, document);
        std::optional<QString> asText;
        try {
            asText = JSONCoding::decode<QString>(document);
        } catch (const DecodingError&) {
        }
        if (!asText) {
            // A text the parser refuses is refused either way.
            QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<Utf8Text>(document));
            return;
        }
        const Utf8Text held = JSONCoding::decode<Utf8Text>(document);
        QCOMPARE(held.toString(), *asText);
        QCOMPARE(JSONCoding::encode(held), JSONCoding::encode(*asText));
        QCOMPARE(QString::fromUtf8(held.utf8()).toUtf8(), held.utf8());
        // Made from the text, it writes the same as well.
        QCOMPARE(JSONCoding::encode(Utf8Text(*asText)), JSONCoding::encode(*asText));
    }

    // A lone surrogate (half a pair, cut or typed alone) is written as U+FFFD by every path: a text held as a QString
    // (a title), one held as UTF-8 (a description, a comment), and a key.
    void loneSurrogatesAreWrittenAsReplacement_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("expected");
        const QString high(QChar(char16_t(0xD83D)));
        const QString low(QChar(char16_t(0xDE00)));
        const QByteArray replacement = "\xef\xbf\xbd";
        QTest::newRow("lone high") << u"a"_qs + high + u"b"_qs << "\"a" + replacement + "b\"";
        QTest::newRow("lone low") << u"a"_qs + low + u"b"_qs << "\"a" + replacement + "b\"";
        QTest::newRow("high at the end") << u"ab"_qs + high << "\"ab" + replacement + '"';
        QTest::newRow("low at the start") << low + u"ab"_qs << '"' + replacement + "ab\"";
        QTest::newRow("low before high") << low + high << '"' + replacement + replacement + '"';
        QTest::newRow("two highs, then a low") << high + high + low << '"' + replacement + "\xf0\x9f\x98\x80\"";
        QTest::newRow("a pair") << high + low << QByteArray("\"\xf0\x9f\x98\x80\"");
    }
    void loneSurrogatesAreWrittenAsReplacement()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, expected);
        const QString readBack = QString::fromUtf8(expected.sliced(1, expected.size() - 2));
        QCOMPARE(JSONCoding::encode(text), expected);
        const Utf8Text held(text);
        QCOMPARE(JSONCoding::encode(held), expected);
        QCOMPARE(held.toString(), readBack);
        QCOMPARE(JSONCoding::decode<QString>(expected), readBack);
        JsonWriter keyed;
        JsonCodec<QMap<QString, qint64>>::write(keyed, {{text, 1}});
        QCOMPARE(keyed.take(), '{' + expected + ":1}");
    }

    // Copies share the text: each stays whole however the others are assigned, moved or let go.
    void utf8TextCopiesOutliveEachOther()
    {
        std::optional<Utf8Text> first(Utf8Text(QStringLiteral("Müller café")));
        Utf8Text copy = *first;
        Utf8Text moved = Utf8Text(copy);
        first.reset();
        QCOMPARE(copy.toString(), QStringLiteral("Müller café"));
        const Utf8Text& same = copy;
        copy = same;
        QCOMPARE(copy, moved);
        Utf8Text other(QStringLiteral("other"));
        other = std::move(moved);
        QVERIFY(moved.isEmpty());
        copy = Utf8Text();
        QVERIFY(copy.isEmpty());
        QCOMPARE(copy, Utf8Text(QString()));
        QCOMPARE(other.view(), std::string_view("Müller café"));
        QCOMPARE(qHash(other), qHash(Utf8Text::fromUtf8(std::string_view("Müller café"))));
    }

    // What the writer writes between a text's quotes reads back as that text, and only that spelling counts as it.
    void writtenFormsReadBack_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("plain words");
        QTest::newRow("quotes and backslashes") << QStringLiteral("say \"hi\" \\ back\\");
        QTest::newRow("controls") << QStringLiteral("a\nb\tc\rd\be\ff") + QChar(1) + QChar(0x1f);
        QTest::newRow("beyond ASCII") << QStringLiteral("café — Müller 😀");
    }
    void writtenFormsReadBack()
    {
        QFETCH(QString, text);
        const QByteArray quoted = JSONCoding::encode(text);
        const std::string_view escaped(quoted.constData() + 1, size_t(quoted.size() - 2));
        const QByteArray utf8 = text.toUtf8();
        const std::string_view bytes(utf8.constData(), size_t(utf8.size()));
        QVERIFY(JSONCoding::isEscapedForm(bytes, escaped));
        std::string back;
        QVERIFY(JSONCoding::unescapeWritten(escaped, back));
        QCOMPARE(QByteArray::fromStdString(back), utf8);
        // One byte more or less is another text.
        QVERIFY(!JSONCoding::isEscapedForm(bytes, escaped.substr(1)));
        QVERIFY(!JSONCoding::isEscapedForm(bytes.substr(1), escaped));
    }

    // Valid JSON that the writer never writes: read back by the parser, never taken as the writer's own.
    void otherSpellingsAreNotTheWritersOwn_data()
    {
        QTest::addColumn<QByteArray>("escaped");
        QTest::newRow("escaped slash") << QByteArray("a\\/b");
        QTest::newRow("escaped letter") << QByteArray("caf\\u00e9");
        QTest::newRow("capital hex") << QByteArray("\\u001F");
        QTest::newRow("escaped space") << QByteArray("a\\u0020b");
        QTest::newRow("surrogate pair") << QByteArray("\\ud83d\\ude00");
    }
    void otherSpellingsAreNotTheWritersOwn()
    {
        QFETCH(QByteArray, escaped);
        const std::string_view form(escaped.constData(), size_t(escaped.size()));
        std::string back;
        QVERIFY(!JSONCoding::unescapeWritten(form, back));
        const QByteArray text = JSONCoding::decode<QString>("\"" + escaped + "\"").toUtf8();
        QVERIFY(!JSONCoding::isEscapedForm(std::string_view(text.constData(), size_t(text.size())), form));
        // Nor are a lone backslash or a raw control character.
        QVERIFY(!JSONCoding::unescapeWritten("a\\", back));
        QVERIFY(!JSONCoding::unescapeWritten("a\nb", back));
    }

    void locatesOneTextOfEachRecord()
    {
        const QByteArray document =
            " { \"other\" : [ {\"task\":{\"description\":\"no\"}} ], \"tasks\" : [\n"
            "  { \"labels\" : [1, {\"description\":\"no\"}], \"task\" : { \"id\" : 1 , \"description\" : "
            "\"fir\\\"st\\\\\" } },\n"
            "  {\"task\":{\"related\":{\"x\":[{\"description\":\"nested\"}]},\"description\":\"second\"}},\n"
            "  {\"task\":{\"description\":null}}, {\"task\":{\"description\":\"\"}}, {\"task\":{}},\n"
            "  {\"task\":{\"description\":\"twice\",\"description\":\"again\"}}, {\"task\":{\"description\":7}} ] }";
        const std::vector<JSONCoding::TextsToLocate> wanted{
            {"tasks", "task", "description"}, {"other", {}, "task"}, {"missing", "task", "description"}};
        const std::vector<std::vector<std::string_view>> all = JSONCoding::locateTexts(document, wanted);
        QCOMPARE(all.size(), size_t(3));
        // The element itself as the record: its "task" is no string.
        QCOMPARE(all[1].size(), size_t(1));
        QVERIFY(!all[1][0].data());
        QVERIFY(all[2].empty());
        const std::vector<std::string_view>& found = all[0];
        const std::vector<std::string_view> expected{"fir\\\"st\\\\", "second", {}, {}, {}, "twice", {}};
        QCOMPARE(found.size(), expected.size());
        for (size_t i = 0; i < found.size(); ++i) {
            QCOMPARE(found[i], expected[i]);
            // Views into the document itself.
            if (found[i].data())
                QVERIFY(found[i].data() > document.constData() &&
                        found[i].data() < document.constData() + document.size());
        }
        // Cut anywhere, it gives up without reading past the end (the sanitizer run checks the reading).
        for (qsizetype length = 0; length < document.size() - 1; ++length)
            QVERIFY(JSONCoding::locateTexts(QByteArrayView(document.constData(), length), wanted)[0].empty());
        QVERIFY(JSONCoding::locateTexts("[1]", wanted)[0].empty());
        QVERIFY(JSONCoding::locateTexts("{\"tasks\":[[[[", wanted)[0].empty());
        // A record that is no object gives up too.
        QVERIFY(JSONCoding::locateTexts("{\"other\":[1]}", wanted)[1].empty());
    }

    // A deferred text is read once, when first looked at, and shared by its copies; comparing and writing it need
    // no reading.
    void deferredTextsAreReadWhenLookedAt()
    {
        int alive = 0;
        const QByteArray document = "{\"a\":\"line \\\"one\\\"\\ntwo\",\"b\":\"other\"}";
        const auto* source = new CountingSource(document, &alive);
        {
            const Utf8Text text = source->text("line \\\"one\\\"\\ntwo", "line \"one\"\ntwo");
            const Utf8Text copy = text;
            QVERIFY(text.isDeferred() && !text.isEmpty());
            QCOMPARE(copy, text);
            QCOMPARE(JSONCoding::encode(text), QByteArray("\"line \\\"one\\\"\\ntwo\""));
            QCOMPARE(source->loads, 0);

            QCOMPARE(copy.toString(), QStringLiteral("line \"one\"\ntwo"));
            QCOMPARE(text.view(), std::string_view("line \"one\"\ntwo"));
            QCOMPARE(source->loads, 1);
            QCOMPARE(text, Utf8Text(QStringLiteral("line \"one\"\ntwo")));
            QCOMPARE(qHash(text), qHash(Utf8Text(QStringLiteral("line \"one\"\ntwo"))));
            QVERIFY(text != Utf8Text(QStringLiteral("line")));

            // Another place of the same source is another text; one that cannot be read reads as empty and is
            // never written so.
            const Utf8Text other = source->text("other", "other");
            QVERIFY(!(other == text));
            const_cast<CountingSource*>(source)->failing = true;
            const Utf8Text unreadable = source->text("other", "other");
            QCOMPARE(unreadable.view(), std::string_view());
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, JSONCoding::encode(unreadable));
            // What was read stays.
            QCOMPARE(JSONCoding::encode(text), QByteArray("\"line \\\"one\\\"\\ntwo\""));
            QCOMPARE(alive, 1);
        }
        // The last text gone, the source goes with it.
        QCOMPARE(alive, 0);
    }

    // Texts made on several threads at once, far more than one allocation of the source's room holds: each reads
    // its own place, and the source lasts while any of them does.
    void manyDeferredTextsFromOneSource()
    {
        int alive = 0;
        const auto* source = new CountingSource("[\"first\",\"second\"]", &alive);
        constexpr int perThread = 1500;
        std::vector<std::vector<Utf8Text>> made(4);
        {
            std::vector<std::thread> threads;
            for (size_t t = 0; t < made.size(); ++t) {
                threads.emplace_back([&, t] {
                    for (int i = 0; i < perThread; ++i)
                        made[t].push_back(i % 2 ? source->text("second", "second") : source->text("first", "first"));
                });
            }
            for (std::thread& thread : threads)
                thread.join();
        }
        for (const std::vector<Utf8Text>& texts : made) {
            for (int i = 0; i < perThread; i += 97) {
                QVERIFY(texts[size_t(i)].source() == source);
                QCOMPARE(texts[size_t(i)].view(), std::string_view(i % 2 ? "second" : "first"));
            }
        }
        made.resize(1);
        QCOMPARE(alive, 1);
        QCOMPARE(made[0].back().toString(), QStringLiteral("second"));
        made.clear();
        QCOMPARE(alive, 0);
    }

    // Records read with places for their texts keep each text deferred where the place holds it as the writer
    // writes it; elsewhere the text is a copy.
    void listsReadWithPlacesDeferTheirTexts()
    {
        const QByteArray document =
            "[{\"title\":\"one\"},{\"title\":\"t\\n2\"},{\"title\":\"three\"},{\"title\":\"caf\\u00e9\"}]";
        const auto at = [&](const char* stored) {
            return std::string_view(document.constData() + document.indexOf(stored), std::strlen(stored));
        };
        const auto* source = new CountingSource(document);
        source->retain();
        DeferredTextPlaces places;
        places.source = source;
        places.origin = document.constData();
        // None for the first, the second's own, the first's for the third, the fourth's own (spelled otherwise).
        places.stored = {{}, at("t\\n2"), at("one"), at("caf\\u00e9")};
        struct Titled
        {
            Utf8Text title;
            static Titled fromJSON(const JsonValue& value)
            {
                Titled titled;
                DeferredTextCodec::read(*value.toObject().value("title"), titled.title);
                return titled;
            }
        };
        struct Reading
        {
            const DeferredTextPlaces* places;
            QList<Titled> read;
        } reading{&places, {}};
        JSONCoding::detail::withRoot(
            document,
            [](const JsonValue& root, void* context) {
                auto& r = *static_cast<Reading*>(context);
                r.read = JsonReader<QList<Titled>>::read(root, r.places);
            },
            &reading);
        const QList<Titled>& read = reading.read;
        QCOMPARE(read.size(), 4);
        QCOMPARE(read[0].title.isDeferred(), false);
        QCOMPARE(read[1].title.isDeferred(), true);
        QCOMPARE(read[2].title.isDeferred(), false);
        QCOMPARE(read[3].title.isDeferred(), false);
        const QStringList titles{QStringLiteral("one"), QStringLiteral("t\n2"), QStringLiteral("three"),
                                 QStringLiteral("café")};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(read[i].title.toString(), titles[i]);
        // Places that do not fit the list are not used.
        places.stored.pop_back();
        reading.read.clear();
        JSONCoding::detail::withRoot(
            document,
            [](const JsonValue& root, void* context) {
                auto& r = *static_cast<Reading*>(context);
                r.read = JsonReader<QList<Titled>>::read(root, r.places);
            },
            &reading);
        QCOMPARE(reading.read[1].title.isDeferred(), false);
        reading.read.clear();
        source->release();
    }

    void loneSurrogateWritesValidUtf8()
    {
        JsonWriter w;
        w.value(QString(QChar(0xD800)));
        const QByteArray out = w.take();
        QVERIFY(QString::fromUtf8(out).toUtf8() == out);
        // And it parses back.
        QVERIFY(!JSONCoding::decode<QString>(out).isNull());
    }

    void largeDocumentsReuseTheirRoom()
    {
        // Well above the room kept for small documents, and all of one size.
        const auto document = [](QChar fill) { return QList<QString>(4000, QString(60, fill)); };
        const QByteArray first = JSONCoding::encode(document(u'a'));
        const QByteArray firstCopy(first.constData(), first.size());
        // The first document is still held: the next one must not write over it.
        QByteArray second = JSONCoding::encode(document(u'b'));
        QCOMPARE(first, firstCopy);
        const char* const room = second.constData();
        second = QByteArray();
        // Let go: the next document of the kind is written into the same room.
        const QByteArray third = JSONCoding::encode(document(u'c'));
        QVERIFY(third.constData() == room);
        QCOMPARE(JSONCoding::decode<QList<QString>>(third), document(u'c'));
        QCOMPARE(JSONCoding::decode<QList<QString>>(first), document(u'a'));
        // A small document after a large one reads and writes as ever.
        QCOMPARE(JSONCoding::decode<QList<QString>>(JSONCoding::encode(QList<QString>{"x"})), QList<QString>{"x"});
    }

    // A large document is read from a copy kept between documents: what an earlier, longer one left there must not
    // show through, and every document reads as it would alone.
    void largeDocumentsReadAsAlone_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("valid");
        // Read where it lies, from an array with room past its end (as a file read with room for the parser).
        QTest::addColumn<bool>("inPlace");
        const auto texts = [](int count, char fill) {
            QByteArray out = "[";
            for (int i = 0; i < count; ++i)
                out += (i ? ",\"" : "\"") + QByteArray(60, fill) + '"';
            return out + ']';
        };
        const QByteArray longer = texts(6000, 'a');
        QTest::newRow("large document") << QByteArray() << texts(3000, 'b') << true << false;
        QTest::newRow("shorter after longer") << longer << texts(3000, 'b') << true << false;
        QTest::newRow("longer after shorter") << texts(1500, 'b') << longer << true << false;
        // The start of the last document, cut inside a text: the rest of it is still in the kept copy.
        QTest::newRow("cut copy of the last one") << longer << longer.left(longer.size() / 2) << false << false;
        QTest::newRow("cut before its last bracket") << longer << longer.left(longer.size() - 1) << false << false;
        QTest::newRow("small after large") << longer << QByteArray("[\"x\"]") << true << false;
        QTest::newRow("in place") << QByteArray() << texts(3000, 'b') << true << true;
        QTest::newRow("in place after longer") << longer << texts(3000, 'b') << true << true;
        // What lies past the end (closing brackets here) must not complete a cut document.
        QTest::newRow("in place, cut before its last bracket")
            << QByteArray() << texts(3000, 'b').chopped(1) << false << true;
        QTest::newRow("in place, cut inside a text") << longer << longer.left(longer.size() / 2) << false << true;
    }
    void largeDocumentsReadAsAlone()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, document);
        QFETCH(bool, valid);
        QFETCH(bool, inPlace);
        if (!before.isEmpty())
            QCOMPARE(JSONCoding::decode<QList<QString>>(before).size(), before.count('"') / 2);
        QByteArray given = document;
        if (inPlace) {
            given = QByteArray(document.size() + JSONCoding::parserReadsPastEnd, ']');
            given.resize(document.size());
            std::memcpy(given.data(), document.constData(), size_t(document.size()));
            QVERIFY(given.capacity() - given.size() >= JSONCoding::parserReadsPastEnd);
        }
        std::optional<QList<QString>> read;
        try {
            read = JSONCoding::decode<QList<QString>>(given);
        } catch (const DecodingError& e) {
            QCOMPARE(e.kind(), DecodingError::Kind::DataCorrupted);
        }
        QCOMPARE(read.has_value(), valid);
        // The same bytes read with no room kept.
        JSONCoding::releaseReadingRoom();
        std::optional<QList<QString>> alone;
        try {
            alone = JSONCoding::decode<QList<QString>>(document);
        } catch (const DecodingError&) {
        }
        QCOMPARE(read, alone);
        if (valid)
            QCOMPARE(read->size(), document.count('"') / 2);
    }

    // A long list is read in runs on several threads: it must read exactly as one read in turn, and a failure must
    // name the first failing element, whichever run reached its own first.
    void longListsReadAsInTurn_data()
    {
        QTest::addColumn<QList<int>>("broken");
        // Every element from this one on is broken as well (-1: none).
        QTest::addColumn<int>("brokenFrom");
        QTest::addColumn<QString>("path");
        const auto at = [](int index) { return QStringLiteral("[%1].id").arg(index); };
        QTest::newRow("whole") << QList<int>() << -1 << QString();
        QTest::newRow("first element") << QList<int>{0} << -1 << at(0);
        QTest::newRow("last element") << QList<int>{kLongList - 1} << -1 << at(kLongList - 1);
        QTest::newRow("earlier of two") << QList<int>{kLongList / 2, kLongList - 3} << -1 << at(kLongList / 2);
        QTest::newRow("earlier of many") << QList<int>{kLongList - 1, 4000, 4001, 7000, 100} << -1 << at(100);
        // Every run fails, each at its first element.
        QTest::newRow("every element") << QList<int>() << 0 << at(0);
        QTest::newRow("second half") << QList<int>() << kLongList / 2 << at(kLongList / 2);
        QTest::newRow("late in the first half, then the second half")
            << QList<int>{kLongList / 2 - 2} << kLongList / 2 << at(kLongList / 2 - 2);
    }
    void longListsReadAsInTurn()
    {
        QFETCH(QList<int>, broken);
        QFETCH(int, brokenFrom);
        QFETCH(QString, path);
        QList<TableSample> samples;
        QByteArray document = "[";
        for (int i = 0; i < kLongList; ++i) {
            TableSample sample;
            sample.id = i;
            sample.title = QStringLiteral("task %1").arg(i % 97);
            if (i % 3 == 0)
                sample.due = utc(2026, 1 + i % 12, 1 + i % 28, 9, 30, 0);
            sample.numbers = {i, -i};
            samples.append(sample);
            QByteArray element = JSONCoding::encode(sample);
            if (broken.contains(i) || (brokenFrom >= 0 && i >= brokenFrom))
                element.replace("{\"id\":" + QByteArray::number(i), "{\"id\":\"" + QByteArray::number(i) + '"');
            document += (i ? "," : "") + element;
        }
        document += ']';
        QVERIFY2(JSONCoding::decode<RunCount>(document).runs > 1 || QThread::idealThreadCount() < 2,
                 "the list is too short to be read in runs");
        try {
            QCOMPARE(JSONCoding::decode<QList<TableSample>>(document), samples);
            QVERIFY(path.isEmpty());
        } catch (const DecodingError& e) {
            QCOMPARE(e.kind(), DecodingError::Kind::TypeMismatch);
            QCOMPARE(e.codingPath(), path);
        }
    }

    // Short texts are shared between the places that read the same one; each must still read as written, however
    // near in length or bytes to the texts around it.
    void shortTextsReadAsWritten()
    {
        QList<QString> texts;
        for (int length = 1; length <= 26; ++length) {
            const QString same(length, u'a');
            texts << same << same.chopped(1) + u'b' << u'b' + same.mid(1) << same << QString(length, u'é') << same;
        }
        texts << QString() << QStringLiteral("a") << QString() << QStringLiteral("✓ done") << QStringLiteral("✓ done");
        // Three times over, so that a text is first seen, then kept, then shared.
        const QList<QString> thrice = texts + texts + texts;
        QCOMPARE(JSONCoding::decode<QList<QString>>(JSONCoding::encode(thrice)), thrice);
    }

    void aLargeDocumentWidensOversizedIntegers()
    {
        QByteArray document = "[";
        for (int i = 0; i < 20000; ++i)
            document += "1.5,";
        document += "100000000000000000000]";
        const QList<double> numbers = JSONCoding::decode<QList<double>>(document);
        QCOMPARE(numbers.size(), 20001);
        QCOMPARE(numbers.first(), 1.5);
        QCOMPARE(numbers.last(), 1e20);
    }

    // After small documents a thread keeps parser room about as large as the largest of them took, so that one
    // short file read leaves little held; given back, reading takes room again.
    void smallDocumentsTakeTheRoomTheyNeed_data()
    {
        QTest::addColumn<QList<int>>("texts");
        QTest::newRow("one short file") << QList<int>{1};
        QTest::newRow("short replies") << QList<int>{3, 40, 2, 40};
        QTest::newRow("growing replies") << QList<int>{10, 100, 400, 1300};
        QTest::newRow("a long reply among short ones") << QList<int>{2, 500, 2};
    }
    void smallDocumentsTakeTheRoomTheyNeed()
    {
        QFETCH(QList<int>, texts);
        JSONCoding::releaseReadingRoom();
        QCOMPARE(JSONCoding::keptRoom().reading, 0);
        qsizetype largest = 0;
        for (const int count : texts) {
            const QList<QString> document(count, QStringLiteral("text of some forty characters, give or take"));
            const QByteArray bytes = JSONCoding::encode(document);
            QVERIFY(bytes.size() <= 64 * 1024);
            largest = std::max(largest, bytes.size());
            QCOMPARE(JSONCoding::decode<QList<QString>>(bytes), document);
            QVERIFY(JSONCoding::keptRoom().reading >= largest);
        }
        QVERIFY(JSONCoding::keptRoom().reading <= 2 * std::max<qsizetype>(largest, 1024));
        JSONCoding::releaseReadingRoom();
        QCOMPARE(JSONCoding::keptRoom().reading, 0);
        QCOMPARE(JSONCoding::decode<QList<QString>>("[\"x\"]"), QList<QString>{"x"});
        QVERIFY(JSONCoding::keptRoom().reading > 0);
    }

    void parserRoomGivenBackKeepsTheWritersRoom()
    {
        const auto document = [](QChar fill) { return QList<QString>(4000, QString(60, fill)); };
        QByteArray written = JSONCoding::encode(document(u'a'));
        QCOMPARE(JSONCoding::decode<QList<QString>>(written), document(u'a'));
        const char* const room = written.constData();
        written = QByteArray();
        // A document read once gives its parser back; the next write still finds its room, and reading goes on.
        JSONCoding::releaseReadingRoom();
        const QByteArray next = JSONCoding::encode(document(u'b'));
        QVERIFY(next.constData() == room);
        QCOMPARE(JSONCoding::decode<QList<QString>>(next), document(u'b'));
        JSONCoding::releaseReadingRoom();
        QCOMPARE(JSONCoding::keptRoom().reading, 0);
        QVERIFY(JSONCoding::keptRoom().writing >= next.size());
        QCOMPARE(JSONCoding::decode<QList<QString>>(JSONCoding::encode(QList<QString>{"x"})), QList<QString>{"x"});
        // The writer's room given back in turn: nothing is held, and the next write takes new room.
        JSONCoding::releaseReadingRoom();
        JSONCoding::releaseWritingRoom();
        QCOMPARE(JSONCoding::keptRoom().reading, 0);
        QCOMPARE(JSONCoding::keptRoom().writing, 0);
        QCOMPARE(JSONCoding::decode<QList<QString>>(JSONCoding::encode(document(u'c'))), document(u'c'));
    }
};

QTEST_GUILESS_MAIN(TestJSONCoding)
#include "tst_jsoncoding.moc"
