#include "Core/ServerAddress.h"

#include <QtTest>

class TestServerAddress : public QObject
{
    Q_OBJECT

private slots:
    void localOrPrivateHost_data();
    void localOrPrivateHost();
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

QTEST_GUILESS_MAIN(TestServerAddress)
#include "tst_serveraddress.moc"
