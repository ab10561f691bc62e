/*
 * Runs the token store against a keyring in memory and checks both its answers and the keyring
 * calls behind them. Tests fill the keyring directly or through the store, and runToEnd carries
 * each asynchronous call to its value or its exception. A token is filed under a service and an
 * account made from the server's URL; a read tries the current service, then two legacy ones, and
 * moves what it finds there. Removal covers these three services and the cookie item. Failures are
 * set per operation and service, so a test can break one step and look at what is left.
 */
#include "SessionFakes.h"
#include "TaskOutcome.h"

#include "Session/KeychainTokenStore.h"

#include <QTest>

namespace {

const QString current = KeychainTokenStore::service;
// Spelled out here, not taken from the store: tokens saved earlier lie under exactly these names,
// and a changed name in the store would no longer find them.
const QString legacyKovra = QStringLiteral("at.ombrisk.kovra.session");
const QString legacyVikunja = QStringLiteral("at.ombrisk.vikunja.session");
const QString cookieItem = KeychainTokenStore::cookieService;
const QUrl server(QStringLiteral("https://tasks.example.org/"));
// The account the store derives from server. The address is already in lower case, so both have
// the same text.
const QString account = QStringLiteral("https://tasks.example.org/");

// Rethrows the exception to reach its message, since an exception_ptr cannot be looked into
// directly. It must hold an exception. One of another type gives the fixed text at the end, which
// makes the comparison fail readably.
QString failureText(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const KovraError& e) {
        return e.message();
    } catch (...) {
    }
    return QStringLiteral("(not a Kovra error)");
}

struct Store
{
    // Shared with the store, so a test sees and changes the same items the store works on. It has
    // to stand before store, which is initialised from it.
    std::shared_ptr<InMemoryKeychain> keychain = std::make_shared<InMemoryKeychain>();
    KeychainTokenStore store{keychain};
};

} // namespace

class TestKeychainTokenStore : public QObject
{
    Q_OBJECT

private slots:
    void savesReplacesAndReadsBack()
    {
        Store s;
        QVERIFY(!runToEnd(s.store.save(QStringLiteral("first"), server)).error);
        QVERIFY(!runToEnd(s.store.save(QStringLiteral("second"), server)).error);
        // The second save replaced the first one's item instead of adding another.
        QCOMPARE(s.keychain->items.size(), 1);
        QCOMPARE(s.keychain->item(current, account), QByteArray("second"));
        QCOMPARE(runToEnd(s.store.token(server)).get(), std::optional(QStringLiteral("second")));
    }

    // The account is the URL lower-cased, so capitals in an address do not make a second item.
    void addressesDifferingInCaseShareOneItem()
    {
        Store s;
        QCOMPARE(KeychainTokenStore::account(QUrl(QStringLiteral("https://Tasks.Example.org/API/"))),
                 QStringLiteral("https://tasks.example.org/api/"));
        QVERIFY(!runToEnd(s.store.save(QStringLiteral("t"), QUrl(QStringLiteral("https://tasks.example.org/Kovra"))))
                     .error);
        QCOMPARE(runToEnd(s.store.token(QUrl(QStringLiteral("HTTPS://TASKS.EXAMPLE.ORG/kovra")))).get(),
                 std::optional(QStringLiteral("t")));
    }

    void nothingStoredReadsAsNone()
    {
        Store s;
        QCOMPARE(runToEnd(s.store.token(server)).get(), std::nullopt);
        // Fixes the order of the search, newest service first, and shows that finding nothing
        // writes and deletes nothing.
        QCOMPARE(s.keychain->calls, (QStringList{"read " + current, "read " + legacyKovra, "read " + legacyVikunja}));
    }

    void movesATokenFromALegacyService_data()
    {
        QTest::addColumn<QString>("legacy");
        QTest::newRow("older Kovra") << legacyKovra;
        QTest::newRow("oldest") << legacyVikunja;
    }

    void movesATokenFromALegacyService()
    {
        QFETCH(QString, legacy);
        Store s;
        s.keychain->put(legacy, account, "old-token");
        QCOMPARE(runToEnd(s.store.token(server)).get(), std::optional(QStringLiteral("old-token")));
        QCOMPARE(s.keychain->item(current, account), QByteArray("old-token"));
        // A move ends with the old item gone, so the token is not left under two services.
        QVERIFY(!s.keychain->item(legacy, account));
        // Read again: found under the current service at once.
        s.keychain->calls.clear();
        QCOMPARE(runToEnd(s.store.token(server)).get(), std::optional(QStringLiteral("old-token")));
        QCOMPARE(s.keychain->calls, QStringList{"read " + current});
    }

    void theNewerLegacyServiceWins()
    {
        Store s;
        s.keychain->put(legacyKovra, account, "newer");
        s.keychain->put(legacyVikunja, account, "older");
        QCOMPARE(runToEnd(s.store.token(server)).get(), std::optional(QStringLiteral("newer")));
        // The search stops at the first hit, so the oldest item is neither read nor deleted.
        QCOMPARE(s.keychain->item(legacyVikunja, account), QByteArray("older"));
        QVERIFY(!s.keychain->calls.contains("read " + legacyVikunja));
    }

    void aCurrentTokenLeavesLegacyItemsAlone()
    {
        Store s;
        s.keychain->put(current, account, "now");
        s.keychain->put(legacyKovra, account, "then");
        QCOMPARE(runToEnd(s.store.token(server)).get(), std::optional(QStringLiteral("now")));
        QCOMPARE(s.keychain->item(legacyKovra, account), QByteArray("then"));
    }

    // A failed move keeps the legacy item, so the next read tries again; a failed clean-up does not matter.
    void moveFailures()
    {
        Store s;
        s.keychain->put(legacyKovra, account, "old");
        // Breaks the move at its first step, the write under the current service.
        s.keychain->fail(QStringLiteral("write"), current, -25299);
        const auto failed = runToEnd(s.store.token(server));
        QCOMPARE(failureText(failed.error), QStringLiteral("Keyring error -25299."));
        // This holds only because the write comes before the delete; in the other order a failed
        // write would lose the token.
        QCOMPARE(s.keychain->item(legacyKovra, account), QByteArray("old"));

        // Without this the write would go on failing, and the clean-up tested next would not be
        // reached.
        s.keychain->failures.clear();
        s.keychain->fail(QStringLiteral("delete"), legacyKovra, 7);
        QCOMPARE(runToEnd(s.store.token(server)).get(), std::optional(QStringLiteral("old")));
        QCOMPARE(s.keychain->item(current, account), QByteArray("old"));
    }

    // A read that fails is passed on; the services after it are not tried.
    void readFailuresArePassedOn()
    {
        Store s;
        s.keychain->put(legacyVikunja, account, "oldest");
        // The second of three reads fails. The first finds no item, which is no error and lets the
        // search go on, while a real failure ends it.
        s.keychain->fail(QStringLiteral("read"), legacyKovra, 3);
        const auto outcome = runToEnd(s.store.token(server));
        QVERIFY(outcome.errorAs<KeychainError>());
        QCOMPARE(outcome.errorAs<KeychainError>()->statusValue(), std::optional<qint32>(3));
        QVERIFY(!s.keychain->calls.contains("read " + legacyVikunja));
        QCOMPARE(s.keychain->item(legacyVikunja, account), QByteArray("oldest"));
    }

    void invalidDataFailsTheRead()
    {
        Store s;
        // The bytes 0xff and 0xfe do not occur in valid UTF-8. The length 8 counts these two and
        // the six characters of " token".
        s.keychain->put(current, account, QByteArray("\xff\xfe token", 8));
        const auto outcome = runToEnd(s.store.token(server));
        QCOMPARE(failureText(outcome.error), QStringLiteral("The saved login is not valid UTF-8 data."));
    }

    void removalTriesEveryItem()
    {
        Store s;
        // With nothing stored, removal still succeeds: a missing item is not a failure.
        QVERIFY(!runToEnd(s.store.remove(server)).error);

        for (const QString& service : {current, legacyKovra, legacyVikunja, cookieItem})
            s.keychain->put(service, account, "x");
        // Same service but another account; this is the one item that has to remain.
        s.keychain->put(current, QStringLiteral("https://other.example/"), "keep");
        QVERIFY(!runToEnd(s.store.remove(server)).error);
        QCOMPARE(s.keychain->items.size(), 1);
        // The calls were not cleared in between, so the list holds two rounds of four deletes, the
        // first from the removal on an empty keyring.
        QCOMPARE(s.keychain->calls.mid(0),
                 (QStringList{"delete " + current, "delete " + legacyKovra, "delete " + legacyVikunja,
                              "delete " + cookieItem, "delete " + current, "delete " + legacyKovra,
                              "delete " + legacyVikunja, "delete " + cookieItem}));
    }

    // Every delete is attempted; the first failure met is the one reported.
    void removalFailsWithTheFirstFailure_data()
    {
        QTest::addColumn<QStringList>("failing");
        QTest::addColumn<qint32>("reported");
        QTest::newRow("token") << QStringList{current} << qint32(1);
        // The status is the service's position counted from 1, so the third and the fourth delete
        // fail with 3 and 4, and 3 is met first.
        QTest::newRow("legacy and cookies") << QStringList{legacyVikunja, cookieItem} << qint32(3);
        QTest::newRow("cookies only") << QStringList{cookieItem} << qint32(4);
    }

    void removalFailsWithTheFirstFailure()
    {
        QFETCH(QStringList, failing);
        QFETCH(qint32, reported);
        Store s;
        const QStringList services{current, legacyKovra, legacyVikunja, cookieItem};
        for (qsizetype i = 0; i < services.size(); ++i) {
            s.keychain->put(services[i], account, "x");
            if (failing.contains(services[i]))
                s.keychain->fail(QStringLiteral("delete"), services[i], qint32(i + 1));
        }
        const auto outcome = runToEnd(s.store.remove(server));
        QVERIFY(outcome.errorAs<KeychainError>());
        QCOMPARE(outcome.errorAs<KeychainError>()->statusValue(), std::optional(reported));
        // An item is still there exactly when its own delete failed, so a failure did not keep the
        // later services from being cleared.
        for (const QString& service : services)
            QCOMPARE(s.keychain->item(service, account).has_value(), failing.contains(service));
    }

    // The server's cookies are kept beside the token and go with it.
    void cookiesTravelWithTheToken()
    {
        Store s;
        // The value contains an equals sign, so a reader that cut the saved text at the wrong one
        // would return it shortened.
        QNetworkCookie refresh(QByteArrayLiteral("vikunja_refresh"), QByteArrayLiteral("abc=def"));
        refresh.setDomain(QStringLiteral("tasks.example.org"));
        refresh.setPath(QStringLiteral("/api/v1"));
        refresh.setHttpOnly(true);
        refresh.setSecure(true);
        refresh.setExpirationDate(QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC));
        // Has no expiration date, which makes it a session cookie; it must come back without one.
        QNetworkCookie session(QByteArrayLiteral("s"), QByteArrayLiteral("1"));

        // No cookie item reads as an empty list, not as an error.
        QCOMPARE(runToEnd(s.store.cookies(server)).get(), QList<QNetworkCookie>());
        QVERIFY(!runToEnd(s.store.saveCookies({refresh, session}, server)).error);
        QVERIFY(s.keychain->item(cookieItem, account));
        const QList<QNetworkCookie> back = runToEnd(s.store.cookies(server)).get();
        QCOMPARE(back.size(), 2);
        QCOMPARE(back[0].name(), refresh.name());
        QCOMPARE(back[0].value(), refresh.value());
        QCOMPARE(back[0].domain(), refresh.domain());
        QCOMPARE(back[0].path(), refresh.path());
        QVERIFY(back[0].isHttpOnly());
        QVERIFY(back[0].isSecure());
        QCOMPARE(back[0].expirationDate(), refresh.expirationDate());
        QVERIFY(back[1].isSessionCookie());

        // Saving an empty list deletes the item instead of storing an empty one.
        QVERIFY(!runToEnd(s.store.saveCookies({}, server)).error);
        QVERIFY(!s.keychain->item(cookieItem, account));

        QVERIFY(!runToEnd(s.store.saveCookies({refresh}, server)).error);
        QVERIFY(!runToEnd(s.store.save(QStringLiteral("t"), server)).error);
        QVERIFY(!runToEnd(s.store.remove(server)).error);
        QVERIFY(s.keychain->items.isEmpty());
    }

    // A token the client obtains by a refresh is stored without anyone waiting; a failure is dropped.
    void rotatedTokensAreStoredInTheBackground()
    {
        Store s;
        // The callback gets a store of its own over the same keyring, so its writes show up in
        // s.keychain.
        const auto onRotated = savingRotatedTokens(std::make_shared<KeychainTokenStore>(s.keychain), server);
        onRotated(QStringLiteral("rotated"));
        // The callback returns nothing to wait for, so the check is repeated until the write has
        // happened.
        QTRY_COMPARE(s.keychain->item(current, account), std::optional(QByteArray("rotated")));

        s.keychain->fail(QStringLiteral("write"), current, 9);
        onRotated(QStringLiteral("again"));
        // A failed write leaves the item as it was, so the wait is for the call itself: one write
        // from before and the failing one make 2.
        QTRY_COMPARE(s.keychain->calls.count("write " + current), 2);
        QCOMPARE(s.keychain->item(current, account), std::optional(QByteArray("rotated")));
    }

    void errorTexts()
    {
        QCOMPARE(KeychainError::status(-25299).message(), QStringLiteral("Keyring error -25299."));
        // A text given along with the status replaces the general one with the number.
        QCOMPARE(KeychainError::status(7, QStringLiteral("The keyring is locked.")).message(),
                 QStringLiteral("The keyring is locked."));
        QCOMPARE(KeychainError::invalidData().message(), QStringLiteral("The saved login is not valid UTF-8 data."));
        QCOMPARE(KeychainError::status(5).kind(), KeychainError::Kind::status);
        // This error does not come from a keyring call, so it carries no status.
        QCOMPARE(KeychainError::invalidData().statusValue(), std::nullopt);
    }
};

// Runs the tests under a QCoreApplication without a GUI, which is enough for the event loop that
// the repeated checks depend on.
QTEST_GUILESS_MAIN(TestKeychainTokenStore)
#include "tst_keychaintokenstore.moc"
