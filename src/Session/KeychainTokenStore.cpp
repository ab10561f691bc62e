/*
 * Keeps a server's login token and cookies as text items in a KeychainBackend. The public methods
 * are not coroutines themselves: each turns the URL into an account key and passes it, with a
 * shared pointer to the backend, to one of the free coroutines that do the work. Token and cookies
 * share that key under different services, so removal has to cover both. Backend failures reach
 * the awaiting caller, except from the delete that ends a legacy move and from the background save
 * of a rotated token.
 */
#include "Session/KeychainTokenStore.h"

#include "Session/BackgroundTask.h"

#include <exception>

KeychainError KeychainError::status(qint32 status, QString systemMessage)
{
    // Without a system text the number is shown instead: status 5 gives "Keyring error 5."
    if (systemMessage.isEmpty())
        systemMessage = QStringLiteral("Keyring error %1.").arg(status);
    return KeychainError(Kind::status, status, std::move(systemMessage));
}

KeychainError KeychainError::invalidData()
{
    return KeychainError(Kind::invalidData, std::nullopt, QStringLiteral("The saved login is not valid UTF-8 data."));
}

QString KeychainTokenStore::account(const QUrl& server)
{
    // The result is the lookup key of every item, so changing its form would orphan stored logins.
    // Paths /API and /api share one item, but a trailing slash still makes a different key.
    return server.toString(QUrl::FullyEncoded).toLower();
}

namespace {

// The coroutines hold the backend themselves, so a store dropped while one runs leaves nothing dangling.

QCoro::Task<std::optional<QString>> readMoving(std::shared_ptr<KeychainBackend> backend, QString account)
{
    // The current service is asked first, so a token found here ends the search and a leftover
    // legacy copy is not consulted.
    if (std::optional<QString> token = co_await backend->read(KeychainTokenStore::service, account))
        co_return token;
    for (const QString& legacy : KeychainTokenStore::legacyServices) {
        std::optional<QString> token = co_await backend->read(legacy, account);
        if (!token)
            continue;
        // A failed write leaves the legacy item in place, so the next read tries the move again.
        co_await backend->write(*token, KeychainTokenStore::service, account);
        try {
            co_await backend->deleteItem(legacy, account);
        } catch (...) {
            // The token is safe under the current service; a stale legacy copy is harmless.
        }
        co_return token;
    }
    co_return std::nullopt;
}

QCoro::Task<void> writeItem(std::shared_ptr<KeychainBackend> backend, QString value, QString service, QString account)
{
    co_await backend->write(std::move(value), std::move(service), std::move(account));
}

QCoro::Task<void> removeEverywhere(std::shared_ptr<KeychainBackend> backend, QString account)
{
    QList<QString> services{KeychainTokenStore::service};
    for (const QString& legacy : KeychainTokenStore::legacyServices)
        services.append(legacy);
    services.append(KeychainTokenStore::cookieService);

    // Every item is attempted whatever the others answer; the first failure is the one reported.
    std::exception_ptr firstFailure;
    for (const QString& service : services) {
        try {
            co_await backend->deleteItem(service, account);
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    // Thrown only after the loop, so an early failure cannot keep the cookies in place: if the
    // first and third deletes fail, all four have run and the first error is thrown.
    if (firstFailure)
        std::rethrow_exception(firstFailure);
}

QCoro::Task<QList<QNetworkCookie>> readCookies(std::shared_ptr<KeychainBackend> backend, QString account)
{
    const std::optional<QString> stored = co_await backend->read(KeychainTokenStore::cookieService, account);
    QList<QNetworkCookie> cookies;
    if (!stored)
        co_return cookies;
    // Each line is parsed by itself, mirroring writeCookies; a line that does not parse adds no
    // cookie and leaves the others intact.
    for (const QString& line : stored->split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        cookies.append(QNetworkCookie::parseCookies(line.toUtf8()));
    co_return cookies;
}

QCoro::Task<void> writeCookies(std::shared_ptr<KeychainBackend> backend, QList<QNetworkCookie> cookies, QString account)
{
    if (cookies.isEmpty()) {
        co_await backend->deleteItem(KeychainTokenStore::cookieService, account);
        co_return;
    }
    // The full raw form keeps attributes such as domain, path and expiry, which the name and value
    // alone would lose. Three cookies become three lines.
    QStringList lines;
    for (const QNetworkCookie& cookie : cookies)
        lines.append(QString::fromUtf8(cookie.toRawForm(QNetworkCookie::Full)));
    co_await backend->write(lines.join(QLatin1Char('\n')), KeychainTokenStore::cookieService, std::move(account));
}

QCoro::Task<void> saveIgnoringFailure(std::shared_ptr<TokenStore> store, QString token, QUrl server)
{
    try {
        co_await store->save(std::move(token), std::move(server));
    } catch (...) {
    }
}

} // namespace

std::function<void(const QString&)> savingRotatedTokens(std::shared_ptr<TokenStore> store, QUrl server)
{
    // The callback can run many times, so each task gets its own copies of store and URL; the
    // shared pointer keeps the store alive until the save ends.
    return [store = std::move(store), server = std::move(server)](const QString& token) {
        // Nothing waits for the save; the handle keeps it running to its end.
        BackgroundTask::start(
            [store, server, token](CancellationToken) { return saveIgnoringFailure(store, token, server); });
    };
}

QCoro::Task<std::optional<QString>> KeychainTokenStore::token(QUrl server)
{
    return readMoving(m_backend, account(server));
}

QCoro::Task<void> KeychainTokenStore::save(QString token, QUrl server)
{
    return writeItem(m_backend, std::move(token), service, account(server));
}

QCoro::Task<void> KeychainTokenStore::remove(QUrl server)
{
    return removeEverywhere(m_backend, account(server));
}

QCoro::Task<QList<QNetworkCookie>> KeychainTokenStore::cookies(QUrl server)
{
    return readCookies(m_backend, account(server));
}

QCoro::Task<void> KeychainTokenStore::saveCookies(QList<QNetworkCookie> cookies, QUrl server)
{
    return writeCookies(m_backend, std::move(cookies), account(server));
}
