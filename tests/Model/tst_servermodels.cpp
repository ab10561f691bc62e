/*
 * Decodes the records a server sends about itself, about logins, errors and pages of results, and
 * checks what the decoder accepts and what it refuses. Input comes from fixture files or inline
 * JSON and goes through JSONCoding. Accepted input is compared field by field or as a whole
 * record. For refused input some tests look only for a DecodingError, while others also compare
 * the coding path, and for server information the kind of error. The last test covers the wire
 * strings of two enums.
 */
#include "Fixtures.h"

#include "Model/ServerModels.h"
#include "Model/VikunjaModels.h"

#include <QtTest>

namespace {

// Leaves out the front-end address, the file size limit and the LDAP block, to show that a reply
// without them still decodes.
const char* const kMinimalInfo = "{\"version\":\"v0.22.1\",\"motd\":\"Hello\",\"max_items_per_page\":250,"
                                 "\"auth\":{\"local\":{\"enabled\":true,\"registration_enabled\":false}}}";

} // namespace

// Needed for the column of expected payloads in readsErrorBodies_data, whose values are stored
// through Qt's meta-type system.
Q_DECLARE_METATYPE(APIErrorPayload)

class TestServerModels : public QObject
{
    Q_OBJECT

private slots:
    void readsInfoReplies()
    {
        const auto info = JSONCoding::decode<InstanceInfo>(Fixtures::vikunja("info-v2.5.json"));
        QCOMPARE(info.version, QStringLiteral("v2.5.0"));
        // Qt treats null and empty strings as equal, so this check accepts either.
        QCOMPARE(info.motd, QString());
        QCOMPARE(info.maxItemsPerPage, qint64(50));
        QCOMPARE(info.frontendURL, QStringLiteral("https://tasks.example.org/"));
        // The limit is worked out from the text in the reply, with units counted in steps of 1024,
        // giving 20971520 bytes.
        QCOMPARE(info.maxFileSizeBytes(), std::optional<qint64>(20 * 1024 * 1024));
        QCOMPARE(info.auth.local, (LocalAuth{true, false}));
        QVERIFY(!info.auth.ldap.enabled);
        QVERIFY(info.auth.acceptsPassword());

        // A server that signs users in through LDAP only still takes a user name and password.
        const auto ldap = JSONCoding::decode<InstanceInfo>(Fixtures::vikunja("info-ldap-only.json"));
        QVERIFY(!ldap.auth.local.enabled);
        QVERIFY(ldap.auth.ldap.enabled);
        QVERIFY(ldap.auth.acceptsPassword());

        const auto minimal = JSONCoding::decode<InstanceInfo>(QByteArray(kMinimalInfo));
        // Missing optional parts get plain defaults: an empty string here, a default LDAPAuth for
        // the LDAP block, and an empty optional for the file size.
        QCOMPARE(minimal.frontendURL, QString());
        QCOMPARE(minimal.motd, QStringLiteral("Hello"));
        QCOMPARE(minimal.maxItemsPerPage, qint64(250));
        QCOMPARE(minimal.auth.ldap, LDAPAuth{});
        QCOMPARE(minimal.maxFileSizeBytes(), std::nullopt);

        // Open registration does not count as a way to sign in: with local sign-in off and LDAP
        // null, no password is accepted. The null LDAP block itself is no error.
        const auto neither = JSONCoding::decode<InstanceInfo>(
            "{\"version\":\"1\",\"motd\":\"\",\"max_items_per_page\":1,\"auth\":{\"local\":{\"enabled\":false,"
            "\"registration_enabled\":true},\"ldap\":null}}");
        QVERIFY(!neither.auth.acceptsPassword());
    }

    // Each row holds a raw JSON value, the text the record should keep, and the size in bytes it
    // should stand for. MB and GiB both use powers of 1024, so "20MB" is 20971520.
    void readsTheServersFileSizeLimit_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("bytes"); // 0: none
        const qint64 mib = 1024 * 1024;
        QTest::newRow("as real servers write it") << QByteArray("\"20MB\"") << "20MB" << 20 * mib;
        // Spaces around the number and unit are ignored for the size but stay in the kept text.
        // One GiB is 2 to the power of 30, or 1073741824 bytes.
        QTest::newRow("any case, a space, binary units") << QByteArray("\" 1 gib \"") << " 1 gib " << (qint64(1) << 30);
        QTest::newRow("unit letter only") << QByteArray("\"512k\"") << "512k" << qint64(512 * 1024);
        QTest::newRow("bytes") << QByteArray("\"300000B\"") << "300000B" << qint64(300000);
        // A whole JSON number is kept as its decimal text and counted as bytes.
        QTest::newRow("a number") << QByteArray("5242880") << "5242880" << 5 * mib;
        // A size of zero is reported as no limit known, not as a limit of zero bytes.
        QTest::newRow("zero") << QByteArray("\"0MB\"") << "0MB" << qint64(0);
        // Fractions are not rounded; the text is kept and no size is given.
        QTest::newRow("a fraction") << QByteArray("\"1.5GB\"") << "1.5GB" << qint64(0);
        QTest::newRow("an unknown unit") << QByteArray("\"20 MX\"") << "20 MX" << qint64(0);
        QTest::newRow("negative") << QByteArray("\"-20MB\"") << "-20MB" << qint64(0);
        // The product is far beyond a signed 64-bit number, so the conversion has to notice the
        // overflow and give no size, not a wrapped one.
        QTest::newRow("past 64 bits") << QByteArray("\"999999999999EB\"") << "999999999999EB" << qint64(0);
        // From here on the value is neither a string nor a whole number. The kept text is empty,
        // and the rest of the record still decodes.
        QTest::newRow("a fraction number") << QByteArray("1.5") << "" << qint64(0);
        QTest::newRow("an object") << QByteArray("{\"size\":1}") << "" << qint64(0);
        QTest::newRow("null") << QByteArray("null") << "" << qint64(0);
    }
    // Whatever the server wrote, the record reads; only a size it can make sense of counts.
    void readsTheServersFileSizeLimit()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, text);
        QFETCH(qint64, bytes);
        // The value is spliced in as it stands, so string rows must bring their own quotes.
        const InstanceInfo info = JSONCoding::decode<InstanceInfo>(
            "{\"version\":\"1\",\"motd\":\"\",\"max_items_per_page\":1,\"max_file_size\":" + value +
            ",\"auth\":{\"local\":{\"enabled\":true,\"registration_enabled\":true}}}");
        QCOMPARE(info.maxFileSize, text);
        // A 0 in the table turns into an empty optional, which means a row cannot expect a limit
        // of zero bytes.
        QCOMPARE(info.maxFileSizeBytes(), bytes ? std::optional<qint64>(bytes) : std::nullopt);
    }

    // Rows name the expected kind of error and the path to the field. A missing key gives
    // KeyNotFound, a null in a required field ValueNotFound, and a wrong JSON type TypeMismatch.
    void refusesIncompleteInfo_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        QTest::newRow("no motd") << QByteArray("{\"version\":\"1\",\"max_items_per_page\":1,\"auth\":{\"local\":{"
                                               "\"enabled\":true,\"registration_enabled\":true}}}")
                                 << int(DecodingError::Kind::KeyNotFound) << "motd";
        QTest::newRow("null version") << QByteArray("{\"version\":null,\"motd\":\"\",\"max_items_per_page\":1,"
                                                    "\"auth\":{\"local\":{\"enabled\":true,"
                                                    "\"registration_enabled\":true}}}")
                                      << int(DecodingError::Kind::ValueNotFound) << "version";
        // The local block is required even if LDAP is on, so an LDAP-only server still has to send
        // it with its flag off.
        QTest::newRow("auth without local")
            << QByteArray("{\"version\":\"1\",\"motd\":\"\",\"max_items_per_page\":1,\"auth\":{\"ldap\":{"
                          "\"enabled\":true}}}")
            << int(DecodingError::Kind::KeyNotFound) << "auth.local";
        QTest::newRow("local without registration")
            << QByteArray("{\"version\":\"1\",\"motd\":\"\",\"max_items_per_page\":1,\"auth\":{\"local\":{"
                          "\"enabled\":true}}}")
            << int(DecodingError::Kind::KeyNotFound) << "auth.local.registration_enabled";
        // A number in quotes is not converted here, unlike max_file_size, which takes both forms.
        QTest::newRow("page size as text")
            << QByteArray("{\"version\":\"1\",\"motd\":\"\",\"max_items_per_page\":\"50\",\"auth\":{\"local\":{"
                          "\"enabled\":true,\"registration_enabled\":true}}}")
            << int(DecodingError::Kind::TypeMismatch) << "max_items_per_page";
        // The LDAP block may be missing or null, but once present its flag must be a real boolean.
        QTest::newRow("ldap flag as text")
            << QByteArray("{\"version\":\"1\",\"motd\":\"\",\"max_items_per_page\":1,\"auth\":{\"local\":{"
                          "\"enabled\":true,\"registration_enabled\":true},\"ldap\":{\"enabled\":\"yes\"}}}")
            << int(DecodingError::Kind::TypeMismatch) << "auth.ldap.enabled";
    }
    void refusesIncompleteInfo()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, kind);
        QFETCH(QString, path);
        // The exception is caught by hand because its kind and path are compared. QFAIL ends the
        // test if decoding succeeds by mistake.
        try {
            JSONCoding::decode<InstanceInfo>(json);
            QFAIL("decoded");
        } catch (const DecodingError& e) {
            QCOMPARE(int(e.kind()), kind);
            QCOMPARE(e.codingPath(), path);
        }
    }

    void readsTokensAndWritesLogins()
    {
        QCOMPARE(JSONCoding::decode<AuthToken>(Fixtures::vikunja("login-token.json")).token,
                 QStringLiteral("eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.e30.c2lnbmF0dXJl"));
        // The key must be present, but its value may be empty; the decoder does not judge the
        // token.
        QCOMPARE(JSONCoding::decode<AuthToken>("{\"token\":\"\"}").token, QString());
        QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<AuthToken>("{\"jwt\":\"x\"}"));

        // The quote and the accented letter test the writer: the quote is escaped, while the
        // letter goes out as its two UTF-8 bytes and not as an escape sequence. The empty passcode
        // is still written as a key.
        const LoginRequest login{QStringLiteral("ada"), QStringLiteral("p\"w\u00e9"), QString(), true};
        QCOMPARE(JSONCoding::encode(login),
                 QByteArray("{\"username\":\"ada\",\"password\":\"p\\\"w\xc3\xa9\",\"totp_passcode\":\"\","
                            "\"long_token\":true}"));
    }

    // Expected payloads list message, detail and code in that order. In these rows v1 bodies fill
    // the message and v2 bodies the detail, and the code can be missing in either style.
    void readsErrorBodies_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<APIErrorPayload>("expected");
        // Wraps the text in an optional, so that a present string stays distinct from std::nullopt
        // in the payload.
        const auto text = [](const char* s) { return std::optional<QString>(QString::fromUtf8(s)); };
        QTest::newRow("v1") << Fixtures::vikunja("error-v1.json")
                            << APIErrorPayload{text("Invalid totp passcode."), std::nullopt, 1017};
        QTest::newRow("v2 problem with code")
            << Fixtures::vikunja("error-v2.json")
            << APIErrorPayload{std::nullopt, text("A two factor authentication code is required."), 1017};
        QTest::newRow("v2 validation") << Fixtures::vikunja("error-v2-validation.json")
                                       << APIErrorPayload{std::nullopt, text("validation failed"), std::nullopt};
        QTest::newRow("v2 401 problem") << Fixtures::vikunja("error-v2-401-problem.json")
                                        << APIErrorPayload{std::nullopt, text("invalid or missing authentication"),
                                                           std::nullopt};
        QTest::newRow("token 401") << Fixtures::vikunja("error-token-401.json")
                                   << APIErrorPayload{
                                          text("missing, malformed, expired or otherwise invalid token provided"),
                                          std::nullopt, 11};
        QTest::newRow("route 404") << Fixtures::vikunja("error-route-404.json")
                                   << APIErrorPayload{text("Not Found"), std::nullopt, std::nullopt};
        // All three fields are optional, so an empty object decodes to an empty payload without an
        // error.
        QTest::newRow("empty object") << QByteArray("{}") << APIErrorPayload{};
        // A null field gives the same result as a missing one.
        QTest::newRow("null code") << QByteArray("{\"detail\":\"d\",\"code\":null,\"message\":null}")
                                   << APIErrorPayload{std::nullopt, text("d"), std::nullopt};
    }
    void readsErrorBodies()
    {
        QFETCH(QByteArray, json);
        QFETCH(APIErrorPayload, expected);
        QCOMPARE(JSONCoding::decode<APIErrorPayload>(json), expected);
    }

    // Optional does not mean lenient: a field of the wrong type is refused, even a code whose text
    // is a number. The body itself must be an object, so an array fails too.
    void refusesMistypedErrorBodies()
    {
        QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<APIErrorPayload>("{\"message\":5}"));
        QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<APIErrorPayload>("{\"code\":\"1017\"}"));
        QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<APIErrorPayload>("[]"));
    }

    void readsPages()
    {
        const auto tasks = JSONCoding::decode<Paginated<VikunjaTask>>(Fixtures::vikunja("tasks-page-v2.json"));
        QCOMPARE(tasks.items.size(), 3);
        QCOMPARE(tasks.items.first().id, qint64(4211));
        // The fixture holds 3 items but reports 203 in total, so the counts come from the reply
        // and not from the size of the list. At 50 per page, 203 items fill four pages and need a
        // fifth.
        QCOMPARE(tasks.total, qint64(203));
        QCOMPARE(tasks.page, qint64(1));
        QCOMPARE(tasks.perPage, qint64(50));
        QCOMPARE(tasks.totalPages, qint64(5));

        const auto users = JSONCoding::decode<Paginated<VikunjaUser>>(Fixtures::vikunja("users-search-v2.json"));
        QCOMPARE(users.items.size(), 3);
        const auto none = JSONCoding::decode<Paginated<VikunjaUser>>(Fixtures::vikunja("users-search-v2-empty.json"));
        QVERIFY(none.items.isEmpty());
        // An empty search reports 0 pages, so code that pages through results cannot count on at
        // least one.
        QCOMPARE(none.totalPages, qint64(0));

        const auto empty = JSONCoding::decode<Paginated<VikunjaLabel>>(
            "{\"items\":[],\"total\":0,\"page\":1,\"per_page\":50,\"total_pages\":0}");
        // The expected values are the items, total, page, page size and number of pages, in that
        // order.
        QCOMPARE(empty, (Paginated<VikunjaLabel>{{}, 0, 1, 50, 0}));
    }

    void refusesIncompletePages_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("path");
        QTest::newRow("no total") << QByteArray("{\"items\":[],\"page\":1,\"per_page\":50,\"total_pages\":0}")
                                  << "total";
        QTest::newRow("null items") << QByteArray(
                                           "{\"items\":null,\"total\":0,\"page\":1,\"per_page\":50,\"total_pages\":0}")
                                    << "items";
        // One bad element refuses the whole page. The first label, with nothing but an id, passes,
        // and the index counts from zero, so the text id of the second gives "items[1].id".
        QTest::newRow("bad element")
            << QByteArray("{\"items\":[{\"id\":1},{\"id\":\"2\"}],\"total\":2,\"page\":1,\"per_page\":50,"
                          "\"total_pages\":1}")
            << "items[1].id";
    }
    void refusesIncompletePages()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, path);
        try {
            JSONCoding::decode<Paginated<VikunjaLabel>>(json);
            QFAIL("decoded");
        } catch (const DecodingError& e) {
            // Just the path is compared here; the rows do not state a kind of error.
            QCOMPARE(e.codingPath(), path);
        }
    }

    void versionAndSignInMethodWireForms()
    {
        QCOMPARE(APIVersionWire::rawValue(APIVersion::v1), QStringLiteral("v1"));
        QCOMPARE(APIVersionWire::rawValue(APIVersion::v2), QStringLiteral("v2"));
        QCOMPARE(AuthMethodWire::rawValue(AuthMethod::password), QStringLiteral("password"));
        // This wire string keeps its capital letter, unlike the all-lowercase relation kinds, and
        // the variants "api_token" and "apitoken" are refused below.
        QCOMPARE(AuthMethodWire::rawValue(AuthMethod::apiToken), QStringLiteral("apiToken"));
        QCOMPARE(JSONCoding::decode<APIVersion>("\"v2\""), APIVersion::v2);
        QCOMPARE(JSONCoding::decode<AuthMethod>("\"apiToken\""), AuthMethod::apiToken);
        QCOMPARE(APIVersionWire::fromRawValue(u"v1"), std::optional(APIVersion::v1));

        // Besides wrong text, the list tries a number, null and an empty string: the value must be
        // a string that matches exactly.
        for (const char* bad : {"\"V2\"", "\"v3\"", "2", "null", "\"\""})
            QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<APIVersion>(bad));
        for (const char* bad : {"\"Password\"", "\"api_token\"", "\"apitoken\"", "true"})
            QVERIFY_THROWS_EXCEPTION(DecodingError, JSONCoding::decode<AuthMethod>(bad));
        // Unknown text gives an empty optional when read directly, while the same failure throws
        // when it goes through JSONCoding.
        QCOMPARE(AuthMethodWire::fromRawValue(u"token"), std::nullopt);
    }
};

// The tests use no widgets or windows, so a main function with a plain QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestServerModels)
#include "tst_servermodels.moc"
