// The cookie jar of a connection: the refresh cookie of a password session lives here.

#include "Server/ServerConnection.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>

// Qt keeps the jar's list protected and says nothing when a reply changes it.
class ServerCookieJar : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;

    std::function<void()> onChange;

    QList<QNetworkCookie> cookies() const { return allCookies(); }

    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookieList, const QUrl& url) override
    {
        const bool accepted = QNetworkCookieJar::setCookiesFromUrl(cookieList, url);
        // A reply that expires a cookie changes the jar too, so any Set-Cookie counts.
        if (!cookieList.isEmpty() && onChange)
            onChange();
        return accepted;
    }
};

namespace {

bool domainNamesHost(QString domain, const QString& host)
{
    if (domain.startsWith(QLatin1Char('.')))
        domain.remove(0, 1);
    return domain.compare(host, Qt::CaseInsensitive) == 0;
}

// The cookie would be sent to `host`: its domain is the host, or a parent domain of it.
bool cookieAppliesTo(const QNetworkCookie& cookie, const QString& host)
{
    if (domainNamesHost(cookie.domain(), host))
        return true;
    const QString domain = cookie.domain();
    return domain.startsWith(QLatin1Char('.')) && host.endsWith(domain, Qt::CaseInsensitive);
}

} // namespace

void ServerConnection::setUpCookieJar()
{
    // The manager takes the jar; cookies are accepted and sent automatically.
    m_cookieJar = new ServerCookieJar;
    m_manager->setCookieJar(m_cookieJar);
    m_cookieJar->onChange = [this] { emit cookiesChanged(); };
}

QList<QNetworkCookie> ServerConnection::exportCookies() const
{
    const QString host = m_serverURL.host();
    QList<QNetworkCookie> result;
    if (host.isEmpty())
        return result;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto cookies = m_cookieJar->cookies();
    for (const QNetworkCookie& cookie : cookies) {
        if (!cookie.isSessionCookie() && cookie.expirationDate() <= now)
            continue;
        if (cookieAppliesTo(cookie, host))
            result.append(cookie);
    }
    return result;
}

void ServerConnection::restoreCookies(const QList<QNetworkCookie>& cookies)
{
    const QString host = m_serverURL.host();
    if (host.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (QNetworkCookie cookie : cookies) {
        if (cookie.domain().isEmpty())
            cookie.setDomain(host);
        if (cookie.path().isEmpty())
            cookie.setPath(QStringLiteral("/"));
        if (!cookie.isSessionCookie() && cookie.expirationDate() <= now)
            continue;
        if (cookieAppliesTo(cookie, host))
            m_cookieJar->insertCookie(cookie);
    }
}

void ServerConnection::clearCookies()
{
    const QString host = m_serverURL.host();
    if (host.isEmpty())
        return;
    bool removed = false;
    const auto cookies = m_cookieJar->cookies();
    for (const QNetworkCookie& cookie : cookies) {
        if (domainNamesHost(cookie.domain(), host))
            removed = m_cookieJar->deleteCookie(cookie) || removed;
    }
    if (removed)
        emit cookiesChanged();
}

bool ServerConnection::holdsRefreshCookie() const
{
    return !exportCookies().isEmpty();
}

QByteArray ServerConnection::serverCookieHeader(const QUrl& url) const
{
    // The server scopes its refresh cookie by the path and scheme of its public address, which need not be the
    // address the client talks to (a sub-path, another name, plain HTTP on the local network): the jar would keep
    // such a cookie and never send it. The request goes only to this server, under the same address rules as any.
    QList<QNetworkCookie> cookies = m_cookieJar->cookiesForUrl(url);
    QSet<QByteArray> names;
    for (const QNetworkCookie& cookie : std::as_const(cookies))
        names.insert(cookie.name());
    // The jar keeps cookies in the order they were set: the latest of a name set again under another path wins.
    const QList<QNetworkCookie> stored = exportCookies();
    for (auto cookie = stored.crbegin(); cookie != stored.crend(); ++cookie) {
        if (!names.contains(cookie->name())) {
            names.insert(cookie->name());
            cookies.append(*cookie);
        }
    }
    QByteArray header;
    for (const QNetworkCookie& cookie : std::as_const(cookies)) {
        if (!header.isEmpty())
            header += "; ";
        header += cookie.toRawForm(QNetworkCookie::NameAndValueOnly);
    }
    return header;
}
