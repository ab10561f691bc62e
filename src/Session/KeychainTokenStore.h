#pragma once

#include "Core/KovraError.h"

#include <QList>
#include <QNetworkCookie>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

// Where the session keeps its one secret, the server token of the signed-in account, and beside it the server's
// refresh cookie. Keyed by the server URL. Secrets live only in the desktop keyring, never in settings or files.
class TokenStore
{
public:
    virtual ~TokenStore() = default;

    // The stored token for a server, or none.
    virtual QCoro::Task<std::optional<QString>> token(QUrl server) = 0;
    // Creates or replaces the token for a server.
    virtual QCoro::Task<void> save(QString token, QUrl server) = 0;
    // Removes every stored token for a server, and its cookies.
    virtual QCoro::Task<void> remove(QUrl server) = 0;

    // The server's cookies as last saved; empty when none are stored.
    virtual QCoro::Task<QList<QNetworkCookie>> cookies(QUrl server) = 0;
    // Replaces the stored cookies; an empty list removes them.
    virtual QCoro::Task<void> saveCookies(QList<QNetworkCookie> cookies, QUrl server) = 0;
};

// What a server client calls with every token it obtains by a refresh: stores it for `server` in the background.
// A failure is dropped: the token in use is still good, and the next refresh or sign-in stores a new one.
std::function<void(const QString& token)> savingRotatedTokens(std::shared_ptr<TokenStore> store, QUrl server);

// The keyring's texts shown to the user by the operations that read, save or remove the login.
namespace KeyringTexts {
inline const QString notRemoved = QStringLiteral(
    "The saved credential could not be removed from the keyring, so this device may sign itself back in on the next "
    "launch.");
inline const QString notChecked =
    QStringLiteral("Kovra couldn’t check the keyring for your saved sign-in. If this keeps happening, sign in again.");
inline const QString notSaved =
    QStringLiteral("The credential couldn’t be saved to the keyring, so you’ll need to sign in again next time.");
inline const QString storedInKeyring =
    QStringLiteral("The token is stored in the system keyring. Your password is never saved.");
} // namespace KeyringTexts

// The item store under the token store: text values by service and account. A missing item is no failure.
class KeychainBackend
{
public:
    virtual ~KeychainBackend() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString service, QString account) = 0;
    // Replaces the item, or adds it.
    virtual QCoro::Task<void> write(QString value, QString service, QString account) = 0;
    // Succeeds when there is no such item.
    virtual QCoro::Task<void> deleteItem(QString service, QString account) = 0;
};

// A failure of the keyring.
class KeychainError : public KovraError
{
public:
    enum class Kind { status, invalidData };

    // A status of the keyring, with the system's text for it when there is one.
    static KeychainError status(qint32 status, QString systemMessage = {});
    static KeychainError invalidData();

    Kind kind() const { return m_kind; }
    // The status of `status`; absent for `invalidData`.
    std::optional<qint32> statusValue() const { return m_status; }

    bool operator==(const KeychainError& other) const
    {
        return m_kind == other.m_kind && m_status == other.m_status && m_message == other.m_message;
    }

private:
    KeychainError(Kind kind, std::optional<qint32> status, QString message)
        : KovraError(std::move(message))
        , m_kind(kind)
        , m_status(status)
    {}

    Kind m_kind;
    std::optional<qint32> m_status;
};

// The token store over a keychain backend. A token is an item under `service` whose account is the server URL
// lower-cased; tokens of earlier versions lie under the legacy services and move on first read.
class KeychainTokenStore : public TokenStore
{
public:
    static inline const QString service = QStringLiteral("com.vestrel.kovra.session");
    static inline const QString cookieService = QStringLiteral("com.vestrel.kovra.cookies");
    static inline const QString legacyServices[] = {QStringLiteral("at.ombrisk.kovra.session"),
                                                    QStringLiteral("at.ombrisk.vikunja.session")};

    explicit KeychainTokenStore(std::shared_ptr<KeychainBackend> backend)
        : m_backend(std::move(backend))
    {}

    // The URL's full text, lower-cased, so that the capitals of an address do not make a second item.
    static QString account(const QUrl& server);

    const std::shared_ptr<KeychainBackend>& backend() const { return m_backend; }

    QCoro::Task<std::optional<QString>> token(QUrl server) override;
    QCoro::Task<void> save(QString token, QUrl server) override;
    QCoro::Task<void> remove(QUrl server) override;
    QCoro::Task<QList<QNetworkCookie>> cookies(QUrl server) override;
    QCoro::Task<void> saveCookies(QList<QNetworkCookie> cookies, QUrl server) override;

private:
    std::shared_ptr<KeychainBackend> m_backend;
};
