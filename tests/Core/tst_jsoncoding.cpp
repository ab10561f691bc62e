#include "Core/JSONCoding.h"

#include <QtTest>

#include <cmath>
#include <limits>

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

Instant utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return instantFromMSecs(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch());
}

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
    }
    void readsInstants()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        const auto instant = JSONCoding::parseInstant(text.toStdString());
        QVERIFY(instant);
        QCOMPARE(msecsOf(*instant), expected);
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
        QCOMPARE(JSONCoding::formatInstant(utc(2024, 5, 1, 9, 30, 0, 250)),
                 QStringLiteral("2024-05-01T09:30:00.250Z"));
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
        QTest::newRow("id as double") << QByteArray("{\"id\":3.0}") << int(DecodingError::Kind::TypeMismatch)
                                      << "id";
        QTest::newRow("id beyond int64") << QByteArray("{\"id\":9223372036854775808}")
                                         << int(DecodingError::Kind::TypeMismatch) << "id";
        QTest::newRow("title as number") << QByteArray("{\"id\":1,\"title\":5}")
                                         << int(DecodingError::Kind::TypeMismatch) << "title";
        QTest::newRow("date as number") << QByteArray("{\"id\":1,\"due\":5}") << int(DecodingError::Kind::TypeMismatch)
                                        << "due";
        QTest::newRow("list element") << QByteArray("{\"id\":1,\"numbers\":[1,\"2\"]}")
                                      << int(DecodingError::Kind::TypeMismatch) << "numbers[1]";
        QTest::newRow("not json") << QByteArray("{") << int(DecodingError::Kind::DataCorrupted) << "";
        QTest::newRow("number beyond double") << QByteArray("{\"id\":1,\"x\":1e400}")
                                              << int(DecodingError::Kind::DataCorrupted) << "";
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
        const Sample s = JSONCoding::decode<Sample>("{\"id\":-0,\"title\":null,\"due\":null,\"numbers\":null,\"x\":[1]}");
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
        QCOMPARE(JSONCoding::encode(s),
                 QByteArray("{\"id\":-3,\"title\":\"Quote \\\" back\\\\slash\\nnew\\u0001 ") +
                     QStringLiteral("ünï ✓").toUtf8() + "\",\"numbers\":[1,-9223372036854775808]}");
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

    void refusesNonFiniteDoubles()
    {
        for (double d : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                         -std::numeric_limits<double>::infinity()}) {
            JsonWriter w;
            QVERIFY_THROWS_EXCEPTION(EncodingError, w.value(d));
        }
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
};

QTEST_GUILESS_MAIN(TestJSONCoding)
#include "tst_jsoncoding.moc"
