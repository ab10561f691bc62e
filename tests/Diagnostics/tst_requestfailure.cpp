/*
 * Checks how a failed request is turned into a route without identifiers, a one-line summary and
 * the error handed to the reporting client. The first tests look at RequestFailure alone; the last
 * two send it through ErrorReporting::capture to a recorder, to no client and to a client that
 * throws. The installed client is shared by the whole process, so cleanup removes it after every
 * test.
 */
#include "Diagnostics/ErrorReporting.h"
#include "Diagnostics/RequestFailure.h"

#include "ClientTesting.h"

#include <QtTest>

#include <memory>
#include <stdexcept>

namespace {

using ClientTesting::RecordingReporter;

// Stands for a client that breaks while it takes an error.
class ThrowingReporter : public ErrorReportingClient
{
public:
    void captureError(const ReportedError&) override { throw std::runtime_error("reporter broke"); }
};

} // namespace

class TestRequestFailure : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { ErrorReporting::setClient(nullptr); }

    void routeHidesIdentifiers_data();
    void routeHidesIdentifiers();
    void summary_data();
    void summary();
    void captureHandsTheErrorToTheClient();
    void captureNeverFails();
};

// A piece of the path becomes {id} only if all of it reads as a signed 64-bit number; a sign in
// front is allowed. Other pieces stay as they are, and empty ones disappear.
void TestRequestFailure::routeHidesIdentifiers_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("route");

    QTest::newRow("two ids") << "PUT"
                             << "tasks/812/comments/77"
                             << "PUT tasks/{id}/comments/{id}";
    QTest::newRow("empty pieces dropped") << "GET"
                                          << "/projects//12/"
                                          << "GET projects/{id}";
    QTest::newRow("signed ids") << "DELETE"
                                << "tasks/-3/labels/+3"
                                << "DELETE tasks/{id}/labels/{id}";
    QTest::newRow("not a number") << "GET"
                                  << "tasks/3a"
                                  << "GET tasks/3a";
    // This is 2^63, one more than a signed 64-bit number can hold, so it stays; the next row has
    // the largest value that still fits.
    QTest::newRow("beyond 64 bits") << "GET"
                                    << "tasks/9223372036854775808"
                                    << "GET tasks/9223372036854775808";
    QTest::newRow("largest 64-bit") << "GET"
                                    << "tasks/9223372036854775807"
                                    << "GET tasks/{id}";
    QTest::newRow("lone sign") << "GET"
                               << "tasks/-"
                               << "GET tasks/-";
    QTest::newRow("star chart summary") << "GET"
                                        << "projects/4/constellation/summary"
                                        << "GET projects/{id}/constellation/summary";
    // The space after the method remains even when no path follows.
    QTest::newRow("no path") << "GET"
                             << ""
                             << "GET ";
}

void TestRequestFailure::routeHidesIdentifiers()
{
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QString, route);
    const RequestFailure failure(method, path, 500);
    QCOMPARE(failure.route, route);
    // QCOMPARE wants the same type on both sides, hence the cast.
    QCOMPARE(failure.statusCode, qint64(500));
    QCOMPARE(failure.vikunjaCode, std::nullopt);
}

void TestRequestFailure::summary_data()
{
    QTest::addColumn<qint64>("status");
    QTest::addColumn<qint64>("code"); // -1: none
    QTest::addColumn<QString>("summary");
    QTest::newRow("with server code") << qint64(500) << qint64(1234)
                                      << "GET tasks/{id} failed: HTTP 500 (vikunja 1234)";
    QTest::newRow("without server code") << qint64(404) << qint64(-1) << "GET tasks/{id} failed: HTTP 404";
    // Only a missing code is left out of the text; a negative one is printed as it is.
    QTest::newRow("negative server code")
        << qint64(400) << qint64(-2) << "GET tasks/{id} failed: HTTP 400 (vikunja -2)";
}

void TestRequestFailure::summary()
{
    QFETCH(qint64, status);
    QFETCH(qint64, code);
    QFETCH(QString, summary);
    // The column cannot hold an absent value, so -1 stands for it here. A row therefore cannot
    // test -1 as a real server code.
    const std::optional<qint64> vikunjaCode = code == -1 ? std::nullopt : std::optional<qint64>(code);
    QCOMPARE(RequestFailure("GET", "tasks/812", status, vikunjaCode).summary(), summary);
}

// The recorder gets the error without applyEnabled having been called, and before capture()
// returns. The domain is the route with a fixed prefix, and the code is the HTTP status, 500,
// while the server's 1234 appears only in the description.
void TestRequestFailure::captureHandsTheErrorToTheClient()
{
    auto reporter = std::make_shared<RecordingReporter>();
    ErrorReporting::setClient(reporter);
    ErrorReporting::capture(RequestFailure("GET", "tasks/812", 500, 1234));
    QCOMPARE(reporter->errors.size(), 1);
    const ReportedError& error = reporter->errors.first();
    QCOMPARE(error.domain, QStringLiteral("kovra.request.GET tasks/{id}"));
    QCOMPARE(error.code, qint64(500));
    QCOMPARE(error.debugDescription, QStringLiteral("GET tasks/{id} failed: HTTP 500 (vikunja 1234)"));
}

// Has no comparisons: it passes when neither call lets an exception out, first with the client set
// to null and then with one that throws.
void TestRequestFailure::captureNeverFails()
{
    ErrorReporting::setClient(nullptr);
    ErrorReporting::capture(RequestFailure("GET", "tasks/1", 500));
    ErrorReporting::setClient(std::make_shared<ThrowingReporter>());
    ErrorReporting::capture(RequestFailure("GET", "tasks/1", 500));
}

QTEST_GUILESS_MAIN(TestRequestFailure)
#include "tst_requestfailure.moc"
