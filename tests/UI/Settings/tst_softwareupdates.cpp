/*
 * Checks when SoftwareUpdates creates its updater and how its automatic-check switch reaches that
 * updater, with a fake in the updater's place. The tests that pass a feed also hand in a factory
 * that counts its calls in m_created, so they see whether an updater was made at all. init()
 * resets that counter and the environment variable before each test function and data row, because
 * both outlive a single run.
 */
#include "UI/Settings/SoftwareUpdates.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

class FakeUpdater : public SoftwareUpdateController
{
public:
    bool automaticallyChecksForUpdates() const override { return checks; }
    void setAutomaticallyChecksForUpdates(bool value) override { checks = value; }
    void checkForUpdates() override { ++userChecks; }

    bool checks = true;
    int userChecks = 0;
};

} // namespace

class TestSoftwareUpdates : public QObject
{
    Q_OBJECT

private:
    int m_created = 0;
    SoftwareUpdates::ControllerFactory factory()
    {
        return [this] {
            ++m_created;
            return std::make_unique<FakeUpdater>();
        };
    }

private slots:
    void init()
    {
        m_created = 0;
        qunsetenv("XCTestConfigurationFilePath");
    }
    void cleanup() { qunsetenv("XCTestConfigurationFilePath"); }

    void withoutAUsableFeedThereIsNoController_data();
    void withoutAUsableFeedThereIsNoController();
    void aTestRunHasNoController();
    void theSwitchWritesThroughToTheUpdater();
};

void TestSoftwareUpdates::withoutAUsableFeedThereIsNoController_data()
{
    QTest::addColumn<QVariant>("feed");
    QTest::newRow("no feed") << QVariant();
    QTest::newRow("empty feed") << QVariant(QString());
    QTest::newRow("a number") << QVariant(42);
    // The feed of this build must count as unusable too, so the row fails in a build that carries
    // a working one.
    QTest::newRow("this build") << SoftwareUpdates::buildUpdateFeed();
}

void TestSoftwareUpdates::withoutAUsableFeedThereIsNoController()
{
    QFETCH(QVariant, feed);
    SoftwareUpdates updates(feed, factory());
    QCOMPARE(updates.controller(), nullptr);
    QCOMPARE(m_created, 0);
    QVERIFY(!updates.checksAutomatically());
    QSignalSpy changes(&updates, &SoftwareUpdates::checksAutomaticallyChanged);
    updates.setChecksAutomatically(true);
    QVERIFY(!updates.checksAutomatically());
    // One signal arrives although the value still reads false, so a listener can read it again.
    QCOMPARE(changes.size(), 1);

    SoftwareUpdates built;
    QCOMPARE(built.controller(), nullptr);
}

void TestSoftwareUpdates::aTestRunHasNoController()
{
    // The feed below yields a controller in the next test, so this variable alone accounts for the
    // missing one.
    qputenv("XCTestConfigurationFilePath", "/tmp/config");
    SoftwareUpdates updates(QStringLiteral("https://updates.example.com/feed.xml"), factory());
    QCOMPARE(updates.controller(), nullptr);
    QCOMPARE(m_created, 0);
}

void TestSoftwareUpdates::theSwitchWritesThroughToTheUpdater()
{
    SoftwareUpdates updates(QStringLiteral("https://updates.example.com/feed.xml"), factory());
    QCOMPARE(m_created, 1);
    auto* updater = dynamic_cast<FakeUpdater*>(updates.controller());
    QVERIFY(updater);
    QVERIFY(updates.checksAutomatically());

    QSignalSpy changes(&updates, &SoftwareUpdates::checksAutomaticallyChanged);
    updates.setChecksAutomatically(false);
    QVERIFY(!updater->checks);
    QVERIFY(!updates.checksAutomatically());
    updater->checks = true; // the updater's own value is what reads back
    QVERIFY(updates.checksAutomatically());
    updates.setChecksAutomatically(true);
    // Two setter calls give two signals; the direct write to the fake between them gives none.
    QCOMPARE(changes.size(), 2);

    updates.controller()->checkForUpdates();
    QCOMPARE(updater->userChecks, 1);
}

QTEST_GUILESS_MAIN(TestSoftwareUpdates)
#include "tst_softwareupdates.moc"
