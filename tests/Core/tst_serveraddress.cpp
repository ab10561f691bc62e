#include "Core/ServerAddress.h"

#include <QtTest>

class TestServerAddress : public QObject
{
    Q_OBJECT

private slots:
    void localOrPrivateHost_data();
    void localOrPrivateHost();
    void normalized_data();
    void normalized();
    void parseKeepsEveryPartAsTyped();
};

void TestServerAddress::localOrPrivateHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("local");

    QTest::newRow("localhost") << "localhost" << true;
    QTest::newRow("localhost in capitals") << "LocalHost" << true;
    QTest::newRow(".local name") << "nas.local" << true;
    QTest::newRow("home network") << "192.168.1.10" << true;
    QTest::newRow("10/8 first") << "10.0.0.0" << true;
    QTest::newRow("10/8 last") << "10.255.255.255" << true;
    QTest::newRow("127/8 first") << "127.0.0.0" << true;
    QTest::newRow("127/8 last") << "127.255.255.255" << true;
    QTest::newRow("169.254/16 first") << "169.254.0.0" << true;
    QTest::newRow("169.254/16 last") << "169.254.255.255" << true;
    QTest::newRow("172.16/12 first") << "172.16.0.0" << true;
    QTest::newRow("172.16/12 last") << "172.31.255.255" << true;
    QTest::newRow("192.168/16 first") << "192.168.0.0" << true;
    QTest::newRow("192.168/16 last") << "192.168.255.255" << true;
    QTest::newRow("IPv6 loopback in brackets") << "[::1]" << true;
    QTest::newRow("IPv6 link-local") << "fe80::1" << true;
    QTest::newRow("IPv6 unique-local fc") << "fc00::1" << true;
    QTest::newRow("IPv6 unique-local fd") << "[fd12:3456::1]" << true;

    QTest::newRow("public name") << "tasks.example.com" << false;
    QTest::newRow("name ending in local without dot") << "notlocal" << false;
    QTest::newRow("after 172.16/12") << "172.32.0.0" << false;
    QTest::newRow("before 172.16/12") << "172.15.255.255" << false;
    QTest::newRow("shared address space") << "100.64.0.1" << false;
    QTest::newRow("public IPv4") << "8.8.8.8" << false;
    QTest::newRow("shortened IPv4 is not an address") << "127.1" << false;
    QTest::newRow("public IPv6") << "2001:db8::1" << false;
    QTest::newRow("IPv6 just past link-local") << "fec0::1" << false;
    QTest::newRow("empty") << "" << false;
}

void TestServerAddress::localOrPrivateHost()
{
    QFETCH(QString, host);
    QFETCH(bool, local);
    QCOMPARE(isLocalOrPrivateHost(host), local);
}

// An expected result: the normalised text, or the refusal's name.
void TestServerAddress::normalized_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("bare host") << "tasks.example.com"
                               << "https://tasks.example.com";
    QTest::newRow("host, port and path without scheme") << "localhost:3456/base"
                                                        << "https://localhost:3456/base";
    QTest::newRow("blanks, newline, trailing slashes and /api/v1") << "  \n https://tasks.example.com/api/v1///\n"
                                                                   << "https://tasks.example.com";
    QTest::newRow("sub-path before /api/v2 stays") << "https://example.com/vikunja/api/v2/"
                                                   << "https://example.com/vikunja";
    QTest::newRow("bare /api goes") << "https://example.com/api"
                                    << "https://example.com";
    QTest::newRow("only one suffix goes") << "https://example.com/api/v1/api"
                                          << "https://example.com/api/v1";
    QTest::newRow("suffix test is case-sensitive") << "https://example.com/API/V1"
                                                   << "https://example.com/API/V1";
    QTest::newRow("leading slashes collapse, inner stay") << "https://example.com//a//b//"
                                                          << "https://example.com/a//b";
    QTest::newRow("query and fragment dropped") << "https://example.com/x?y=1#top"
                                                << "https://example.com/x";
    QTest::newRow("scheme, host and port keep their case") << "HTTPS://Tasks.Example.COM:0443/Sub"
                                                           << "HTTPS://Tasks.Example.COM:0443/Sub";
    QTest::newRow("http to localhost") << "http://localhost:3456"
                                       << "http://localhost:3456";
    QTest::newRow("http to .local") << "http://nas.local"
                                    << "http://nas.local";
    QTest::newRow("http to home network") << "http://192.168.1.10"
                                          << "http://192.168.1.10";
    QTest::newRow("http to 10/8 first") << "http://10.0.0.0"
                                        << "http://10.0.0.0";
    QTest::newRow("http to 10/8 last") << "http://10.255.255.255"
                                       << "http://10.255.255.255";
    QTest::newRow("http to 172.16/12 last") << "http://172.31.255.255"
                                            << "http://172.31.255.255";
    QTest::newRow("http to 169.254/16 first") << "http://169.254.0.0"
                                              << "http://169.254.0.0";
    QTest::newRow("http to 192.168/16 last") << "http://192.168.255.255"
                                             << "http://192.168.255.255";
    QTest::newRow("http to 127/8 last") << "http://127.255.255.255"
                                        << "http://127.255.255.255";
    QTest::newRow("http to IPv6 loopback") << "http://[::1]:3456/"
                                           << "http://[::1]:3456";
    QTest::newRow("http to unique-local IPv6") << "http://[fd00::5]"
                                               << "http://[fd00::5]";
    QTest::newRow("any scheme to a local host") << "ftp://localhost"
                                                << "ftp://localhost";
    QTest::newRow("empty address: empty host") << ""
                                               << "https://";
    QTest::newRow("empty authority") << "https://"
                                     << "https://";

    QTest::newRow("http to a public name") << "http://tasks.example.com"
                                           << "insecureServerAddress";
    QTest::newRow("http just past 172.16/12") << "http://172.32.0.0"
                                              << "insecureServerAddress";
    QTest::newRow("http to shared address space") << "http://100.64.0.1"
                                                  << "insecureServerAddress";
    QTest::newRow("other scheme to a public name") << "ftp://example.com"
                                                   << "insecureServerAddress";
    QTest::newRow("user and password") << "https://me:secret@example.com"
                                       << "credentialsInServerAddress";
    QTest::newRow("empty user before the host") << "https://@example.com"
                                                << "credentialsInServerAddress";
    QTest::newRow("credentials checked before HTTPS") << "http://me@example.com"
                                                      << "credentialsInServerAddress";
    QTest::newRow("credentials without scheme") << "me:pw@localhost"
                                                << "credentialsInServerAddress";
    QTest::newRow(":// only inside the path gets no scheme") << "example.com/go/https://x"
                                                             << "invalidURL";
    QTest::newRow(":// only inside the query gets no scheme") << "example.com/?to=https://x"
                                                              << "invalidURL";
    QTest::newRow("blank inside") << "https://exa mple.com"
                                  << "invalidURL";
    QTest::newRow("port not a number") << "https://example.com:80a"
                                       << "invalidURL";
    QTest::newRow("unclosed bracket") << "http://[::1"
                                      << "invalidURL";
    QTest::newRow("bad scheme") << "1http://example.com"
                                << "invalidURL";
}

void TestServerAddress::normalized()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    const auto result = ServerAddress::normalized(typed);
    QString got;
    if (const QString* text = std::get_if<QString>(&result)) {
        got = *text;
    } else {
        switch (std::get<ServerAddress::Refusal>(result)) {
        case ServerAddress::Refusal::invalidURL:
            got = QStringLiteral("invalidURL");
            break;
        case ServerAddress::Refusal::credentialsInServerAddress:
            got = QStringLiteral("credentialsInServerAddress");
            break;
        case ServerAddress::Refusal::insecureServerAddress:
            got = QStringLiteral("insecureServerAddress");
            break;
        }
    }
    QCOMPARE(got, expected);
}

void TestServerAddress::parseKeepsEveryPartAsTyped()
{
    const auto parts = ServerAddress::parse(u"HTTP://Me:P%40ss@[FE80::1]:8080/A/b?q=1#F");
    QVERIFY(parts);
    QCOMPARE(parts->scheme, std::optional<QString>("HTTP"));
    QCOMPARE(parts->user, std::optional<QString>("Me"));
    QCOMPARE(parts->password, std::optional<QString>("P%40ss"));
    QCOMPARE(parts->host, std::optional<QString>("[FE80::1]"));
    QCOMPARE(parts->port, std::optional<QString>("8080"));
    QCOMPARE(parts->path, QString("/A/b"));
    QCOMPARE(parts->query, std::optional<QString>("q=1"));
    QCOMPARE(parts->fragment, std::optional<QString>("F"));
    QCOMPARE(parts->text(), QString("HTTP://Me:P%40ss@[FE80::1]:8080/A/b?q=1#F"));

    // Without "//" there is no authority: a saved address like this has no host.
    const auto noAuthority = ServerAddress::parse(u"https:example.com");
    QVERIFY(noAuthority);
    QVERIFY(!noAuthority->host);
    QCOMPARE(noAuthority->path, QString("example.com"));
}

QTEST_GUILESS_MAIN(TestServerAddress)
#include "tst_serveraddress.moc"
