/*
 * Checks how SessionFailures sorts a caught error, passed around as a std::exception_ptr, into
 * transport failure, cancellation or refusal. One table pairs errors with the class they should
 * get and with whether they count as a refusal of a single item, and a single test body puts all
 * three predicates to each row. A second table starts one step earlier, with Qt's network error
 * codes, which go through TransportError::conditionFor before the transport predicate sees them.
 * The null pointer, which holds no error, is tested apart from the tables.
 */
#include "Backend/APIError.h"
#include "Backend/SessionFailures.h"
#include "Backend/TransportError.h"
#include "Core/JSONCoding.h"

#include <QtTest>

#include <stdexcept>

namespace {

using Condition = TransportError::Condition;

// What a row expects. One value stands for two yes-or-no answers, so a row cannot ask for
// transport and cancellation at once; refusal means that both answers are no.
enum class Class { transport, cancellation, refusal };

// Wraps the error without a throw and catch. The pointer keeps the concrete type, which the
// predicates need to tell one error from another.
std::exception_ptr transport(Condition condition)
{
    return std::make_exception_ptr(TransportError(condition));
}

// The server's own code stays empty and the message is filler, so in rows built with this helper
// the status alone decides the class.
std::exception_ptr http(qint64 status)
{
    return std::make_exception_ptr(APIError::http(status, std::nullopt, QStringLiteral("x")));
}

} // namespace

// QTest columns hold their values through Qt's meta types, so both types are declared before
// addColumn and QFETCH use them. The macro specialises a Qt template and therefore has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(std::exception_ptr)
Q_DECLARE_METATYPE(Class)

class TestSessionFailures : public QObject
{
    Q_OBJECT

private slots:
    void classification_data()
    {
        QTest::addColumn<std::exception_ptr>("error");
        QTest::addColumn<Class>("expected");
        // A column of its own, because it does not follow from the class: a 401 is a refusal but
        // not one of a single item.
        QTest::addColumn<bool>("perItemRefusal");

        // The conditions that mean "cannot reach the server right now".
        const std::pair<const char*, Condition> offline[] = {
            {"not connected", Condition::notConnectedToInternet},
            {"connection lost", Condition::networkConnectionLost},
            {"cannot connect", Condition::cannotConnectToHost},
            {"host not found", Condition::cannotFindHost},
            {"DNS failure", Condition::dnsLookupFailed},
            {"timed out", Condition::timedOut},
            {"TLS handshake failed", Condition::secureConnectionFailed},
            {"certificate not yet valid", Condition::serverCertificateNotYetValid},
            {"resource unavailable", Condition::resourceUnavailable},
        };
        for (const auto& [name, condition] : offline)
            QTest::newRow(name) << transport(condition) << Class::transport << false;
        // Waiting does not heal these.
        const std::pair<const char*, Condition> refused[] = {
            {"certificate untrusted", Condition::serverCertificateUntrusted},
            {"certificate expired", Condition::serverCertificateExpired},
            {"unsupported address", Condition::unsupportedURL},
            {"too many redirects", Condition::tooManyRedirects},
            {"redirect refused", Condition::redirectRefused},
            {"bad server response", Condition::badServerResponse},
            {"other transport failure", Condition::other},
        };
        for (const auto& [name, condition] : refused)
            QTest::newRow(name) << transport(condition) << Class::refusal << true;

        // Of the server errors in this table, 502, 503 and 504 count as transport failures, just
        // like a lost connection.
        QTest::newRow("502") << http(502) << Class::transport << false;
        QTest::newRow("503") << http(503) << Class::transport << false;
        // A code and message from the server do not turn a 504 into a refusal; the status still
        // decides.
        QTest::newRow("504 with the server's code and message")
            << std::make_exception_ptr(APIError::http(504, 7001, QStringLiteral("gateway"))) << Class::transport
            << false;
        // 500, 501 and 505 lie on both sides of the transport statuses, so a broad rule such as
        // "500 and above" would fail on these rows.
        QTest::newRow("500") << http(500) << Class::refusal << true;
        QTest::newRow("501") << http(501) << Class::refusal << true;
        QTest::newRow("505") << http(505) << Class::refusal << true;
        QTest::newRow("404") << http(404) << Class::refusal << true;
        // All three predicates answer false here. Code that takes whatever is neither transport
        // nor cancellation for a per-item refusal would get this row wrong.
        QTest::newRow("401 ends a migration, is no refusal") << http(401) << Class::refusal << false;

        QTest::newRow("cancellation") << std::make_exception_ptr(CancellationError()) << Class::cancellation << false;
        QTest::newRow("invalid response")
            << std::make_exception_ptr(APIError::invalidResponse()) << Class::refusal << true;
        QTest::newRow("not signed in") << std::make_exception_ptr(APIError::notSignedIn()) << Class::refusal << true;
        QTest::newRow("decoding error") << std::make_exception_ptr(
                                               DecodingError(DecodingError::Kind::DataCorrupted, QStringLiteral("bad")))
                                        << Class::refusal << true;
        QTest::newRow("standard exception")
            << std::make_exception_ptr(std::runtime_error("x")) << Class::refusal << true;
        // An int does not derive from std::exception, so a handler for that base class alone would
        // let it escape. The predicates must still answer, and treat it as a refusal.
        QTest::newRow("not an exception") << std::make_exception_ptr(42) << Class::refusal << true;
    }

    void classification()
    {
        QFETCH(std::exception_ptr, error);
        QFETCH(Class, expected);
        QFETCH(bool, perItemRefusal);
        // For a refusal row the first two comparisons both expect false; a 404 gives false, false,
        // true and a 503 gives true, false, false.
        QCOMPARE(SessionFailures::isTransportFailure(error), expected == Class::transport);
        QCOMPARE(SessionFailures::isCancellation(error), expected == Class::cancellation);
        QCOMPARE(SessionFailures::isPerItemRefusal(error), perItemRefusal);
    }

    // The network stack's failures reach the classes through the conditions they are mapped to.
    void networkErrorsMapToTheirClass_data()
    {
        // The code travels as a plain int and is cast back to the Qt enum in the test body.
        QTest::addColumn<int>("networkError");
        QTest::addColumn<bool>("transportFailure");
        QTest::newRow("refused") << int(QNetworkReply::ConnectionRefusedError) << true;
        QTest::newRow("closed") << int(QNetworkReply::RemoteHostClosedError) << true;
        QTest::newRow("host not found") << int(QNetworkReply::HostNotFoundError) << true;
        QTest::newRow("timeout") << int(QNetworkReply::TimeoutError) << true;
        QTest::newRow("TLS handshake") << int(QNetworkReply::SslHandshakeFailedError) << true;
        QTest::newRow("temporary failure") << int(QNetworkReply::TemporaryNetworkFailureError) << true;
        QTest::newRow("proxy refused") << int(QNetworkReply::ProxyConnectionRefusedError) << true;
        // The two false rows keep the mapping from treating every network error as being offline.
        QTest::newRow("unknown protocol") << int(QNetworkReply::ProtocolUnknownError) << false;
        QTest::newRow("too many redirects") << int(QNetworkReply::TooManyRedirectsError) << false;
    }

    void networkErrorsMapToTheirClass()
    {
        QFETCH(int, networkError);
        QFETCH(bool, transportFailure);
        // The second argument is the same empty value for each row, so only the error code varies.
        const Condition condition = TransportError::conditionFor(QNetworkReply::NetworkError(networkError), {});
        QCOMPARE(SessionFailures::isTransportFailure(transport(condition)), transportFailure);
    }

    // Rethrowing a null exception_ptr is undefined behaviour, so the predicates have to deal with
    // null before they look at the error's type.
    void noErrorIsNeither()
    {
        QVERIFY(!SessionFailures::isTransportFailure(std::exception_ptr()));
        QVERIFY(!SessionFailures::isCancellation(std::exception_ptr()));
    }
};

// Runs the slots under a QCoreApplication, without a display. The moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSessionFailures)
#include "tst_sessionfailures.moc"
