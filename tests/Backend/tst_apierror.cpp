/*
 * Checks the texts, values and equality of APIError, which serves both as a comparable value and
 * as a thrown exception. The messages are pinned by a data table: describesEveryKind_data fills
 * the rows, and Qt Test then runs describesEveryKind once for each row. The other two slots need
 * no table: one follows the HTTP status through a throw and a catch by base type, the other
 * compares errors that differ in a single value. The slots share no state, so their order does not
 * matter.
 */
#include "Backend/APIError.h"

#include <QtTest>

class TestAPIError : public QObject
{
    Q_OBJECT

private slots:
    // The expected texts are spelled out instead of being read back from message(), so a change of
    // wording in APIError fails here until the row is changed too.
    void describesEveryKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // Only the kind is taken from the error; the text comes from the caller. The kind is
        // stored as int, and describesEveryKind applies the same conversion before it compares.
        const auto add = [](const char* name, const APIError& e, const QString& text) {
            QTest::newRow(name) << int(e.kind()) << text;
        };
        add("too large", APIError::responseTooLarge(1234567),
            QStringLiteral("The server reported 1234567 pages of results, which is more than this app can load."));
        // The count goes into the sentence with its sign: -3 is printed as "-3 pages", neither
        // clamped to 0 nor replaced by another message.
        add("too large negative", APIError::responseTooLarge(-3),
            QStringLiteral("The server reported -3 pages of results, which is more than this app can load."));
        // An HTTP error shows the given text unchanged; neither the status 500 nor the code 5001
        // is added to it.
        add("http", APIError::http(500, 5001, QStringLiteral("Internal Server Error")),
            QStringLiteral("Internal Server Error"));
        add("invalid url", APIError::invalidURL(), QStringLiteral("The server address is invalid."));
        add("invalid response", APIError::invalidResponse(),
            QStringLiteral("The server returned an invalid response."));
        add("not vikunja", APIError::notVikunjaInstance(),
            QStringLiteral("No supported Vikunja API was found at this address."));
        add("not signed in", APIError::notSignedIn(), QStringLiteral("You are not signed in. Please sign in again."));
        // Typographic quotes and apostrophes, byte for byte.
        add("insecure", APIError::insecureServerAddress(),
            QString::fromUtf8("Kovra requires an HTTPS address. Use \xe2\x80\x9chttps://\xe2\x80\x9d, or, for a "
                              "self-hosted instance with no certificate, a loopback, \xe2\x80\x9c.local\xe2\x80\x9d, "
                              "or private-network address (for example \xe2\x80\x9clocalhost\xe2\x80\x9d or "
                              "\xe2\x80\x9c"
                              "192.168.1.10\xe2\x80\x9d)."));
        add("credentials", APIError::credentialsInServerAddress(),
            QString::fromUtf8("The server address can\xe2\x80\x99t include a username or password. Remove the "
                              "\xe2\x80\x9cuser:password@\xe2\x80\x9d part and sign in from Kovra\xe2\x80\x99s own "
                              "screen instead."));
    }
    void describesEveryKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, text);
        // Must hold the same errors as the rows above. A new row without an entry here finds no
        // match and fails.
        const QList<APIError> all{APIError::responseTooLarge(1234567),
                                  APIError::responseTooLarge(-3),
                                  APIError::http(500, 5001, QStringLiteral("Internal Server Error")),
                                  APIError::invalidURL(),
                                  APIError::invalidResponse(),
                                  APIError::notVikunjaInstance(),
                                  APIError::notSignedIn(),
                                  APIError::insecureServerAddress(),
                                  APIError::credentialsInServerAddress()};
        // The kind alone is not enough to pick an entry: the page counts 1234567 and -3 share one
        // kind and differ only in their message.
        const auto it = std::find_if(all.begin(), all.end(),
                                     [&](const APIError& e) { return int(e.kind()) == kind && e.message() == text; });
        // QVERIFY leaves the function when it fails, so the end iterator is not dereferenced
        // below.
        QVERIFY(it != all.end());
        QCOMPARE(it->errorDescription(), text);
        // what() hands out plain bytes. Decoding them as UTF-8 must give back the curly quotes of
        // the longer messages, which a Latin-1 conversion would lose.
        QCOMPARE(QString::fromUtf8(it->what()), text);
    }

    void onlyHTTPFailuresCarryAStatus()
    {
        // A response without an error code or text keeps its status, and the code stays nullopt
        // instead of turning into 0.
        const APIError notFound = APIError::http(404, std::nullopt, QString());
        QCOMPARE(notFound.message(), QString());
        QCOMPARE(notFound.statusCode(), std::optional<qint64>(404));
        QCOMPARE(notFound.code(), std::nullopt);

        // The session finds the status through the shared interface, whatever was thrown.
        try {
            throw APIError::http(401, 11, QStringLiteral("invalid token"));
        } catch (const std::exception& e) {
            // The handler knows only std::exception, so statusCodeOf has to recover the 401 from
            // the dynamic type of the object.
            QCOMPARE(statusCodeOf(e), std::optional<qint64>(401));
            QVERIFY(dynamic_cast<const KovraError*>(&e));
        }
        // 401 is used as a page count on purpose: a number stored in the error must not be
        // mistaken for an HTTP status.
        for (const APIError& e : {APIError::responseTooLarge(401), APIError::invalidURL(), APIError::invalidResponse(),
                                  APIError::notVikunjaInstance(), APIError::notSignedIn(),
                                  APIError::insecureServerAddress(), APIError::credentialsInServerAddress()}) {
            QCOMPARE(e.statusCode(), std::nullopt);
            QCOMPARE(statusCodeOf(e), std::nullopt);
        }
    }

    void comparesKindAndValues()
    {
        QCOMPARE(APIError::invalidURL(), APIError::invalidURL());
        QVERIFY(!(APIError::invalidURL() == APIError::invalidResponse()));
        // These three pairs vary one value at a time: the code (none against 1017), the status
        // (412 against 400) and the message (x against y).
        QVERIFY(!(APIError::http(412, std::nullopt, QStringLiteral("x")) ==
                  APIError::http(412, 1017, QStringLiteral("x"))));
        QVERIFY(!(APIError::http(412, 1017, QStringLiteral("x")) == APIError::http(400, 1017, QStringLiteral("x"))));
        QVERIFY(!(APIError::http(412, 1017, QStringLiteral("x")) == APIError::http(412, 1017, QStringLiteral("y"))));
        QCOMPARE(APIError::http(412, 1017, QStringLiteral("x")), APIError::http(412, 1017, QStringLiteral("x")));
        QCOMPARE(APIError::responseTooLarge(12).pages(), qint64(12));
        QVERIFY(!(APIError::responseTooLarge(12) == APIError::responseTooLarge(13)));
        // A copy thrown through an exception compares equal to the original.
        const APIError original = APIError::http(409, 4002, QStringLiteral("conflict"));
        try {
            // Throwing a named object copies it, so the handler sees the copy; the status, code
            // and message must survive that.
            throw original;
        } catch (const APIError& caught) {
            QCOMPARE(caught, original);
            QCOMPARE(caught.code(), std::optional<qint64>(4002));
        }
    }
};

// Runs the slots with a QCoreApplication, so no display is needed. The moc include that follows is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestAPIError)
#include "tst_apierror.moc"
