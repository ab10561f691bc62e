/*
 * Serves scripted HTTP/1.x replies on a loopback port, with or without TLS, and runs on the event
 * loop of its thread, so nothing is answered while that loop stands still. Bytes from a socket are
 * cut into requests, each request gets its reply chosen at once, and the pair waits as an exchange
 * in its connection's queue. Replies leave strictly in request order: an exchange that is held,
 * delayed or stalled blocks those behind it on the same connection but not on others. Releasing, a
 * timer running out and new input all end in the same flush of that queue.
 */
#include "VikunjaTestServer.h"

#include "Fixtures.h"

#include <QFile>
#include <QNetworkCookie>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

namespace {

QByteArray readFixture(const QString& relativePath)
{
    QFile file(QStringLiteral(KOVRA_FIXTURES_DIR "/") + relativePath);
    // A missing fixture ends the whole test program instead of yielding empty bytes that would
    // fail later in a less obvious place.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("VikunjaTestServer: cannot read fixture %s", qPrintable(file.fileName()));
    return file.readAll();
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 412:
        return "Precondition Failed";
    case 413:
        return "Request Entity Too Large";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    // An unlisted status still gets a phrase, so a test may use one without extending this table;
    // 418 goes out as "418 Status".
    default:
        return "Status";
    }
}

QString routeKey(const QString& method, const QString& path)
{
    // Only the method is normalised. The path must match exactly, percent-decoded and without its
    // query, so "get" and "/api/v1/info" give "GET /api/v1/info".
    return method.toUpper() + QLatin1Char(' ') + path;
}

QString routeKey(const RecordedRequest& request)
{
    return routeKey(QString::fromLatin1(request.method), request.path);
}

bool hasBody(int status)
{
    // 204 and 304 never carry a body in HTTP. Sending one, or a length for it, would garble the
    // next reply on a kept-alive connection.
    return status >= 200 && status != 204 && status != 304;
}

// Hands every accepted descriptor to the owner, which wraps it in a QSslSocket so that plain
// and TLS connections share one listener and one port.
class Listener : public QTcpServer
{
public:
    std::function<void(qintptr)> onIncoming;

protected:
    // The descriptor is passed on without queueing a pending connection, so the callback has to be
    // set before listening starts and owns the descriptor from here.
    void incomingConnection(qintptr descriptor) override { onIncoming(descriptor); }
};

} // namespace

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    // An absent header and one with an empty value look the same here; hasHeader tells them apart.
    // With repeated names the first one wins.
    return {};
}

bool RecordedRequest::hasHeader(const QByteArray& name) const
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
}

Reply Reply::json(int status, const QByteArray& body)
{
    Reply reply;
    reply.status = status;
    reply.body = body;
    reply.headers.emplaceBack("Content-Type", "application/json");
    return reply;
}

Reply Reply::fromFixture(int status, const QString& fileName)
{
    return json(status, Fixtures::vikunja(fileName));
}

Reply Reply::empty(int status)
{
    Reply reply;
    reply.status = status;
    return reply;
}

Reply Reply::withHeader(const QByteArray& name, const QByteArray& value) const
{
    // Works on a copy, as the other modifiers do, so calls can be chained and a shared base reply
    // stays unchanged. The header is appended, not replaced, which lets several cookies be set.
    Reply reply = *this;
    reply.headers.emplaceBack(name, value);
    return reply;
}

Reply Reply::withCookie(const QNetworkCookie& cookie) const
{
    return withHeader("Set-Cookie", cookie.toRawForm(QNetworkCookie::Full));
}

Reply Reply::delayed(int ms) const
{
    Reply reply = *this;
    // The delay counts from the moment the request is read, not from its turn in the queue. It has
    // no effect on a reply that is also held or stalled.
    reply.delayMs = ms;
    return reply;
}

Reply Reply::held() const
{
    Reply reply = *this;
    reply.hold = true;
    return reply;
}

Reply Reply::repeating() const
{
    Reply reply = *this;
    // Matters only for the last reply in a route's queue, which is then served again and again.
    // With a repeating A followed by B, A is served once, then B.
    reply.repeat = true;
    return reply;
}

Reply Reply::stalled(Stall how) const
{
    Reply reply = *this;
    reply.stall = how;
    return reply;
}

VikunjaTestServer::VikunjaTestServer(QObject* parent)
    : QObject(parent)
{
    auto* listener = new Listener;
    listener->setParent(this);
    listener->onIncoming = [this](qintptr descriptor) {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        accept(socket);
    };
    m_listener = listener;
    // Port 0 lets the system pick a free port, so servers in parallel tests don't collide; port()
    // tells which one it was.
    if (!m_listener->listen(QHostAddress::LocalHost, 0))
        qFatal("VikunjaTestServer: cannot listen: %s", qPrintable(m_listener->errorString()));
}

VikunjaTestServer::~VikunjaTestServer()
{
    // The sockets are our children and die after our members: keep their last signals from us.
    const auto sockets = findChildren<QSslSocket*>();
    for (QSslSocket* socket : sockets) {
        // Disconnecting comes before the abort because abort can emit disconnected at once, which
        // would run dropConnection in the middle of this loop.
        socket->disconnect(this);
        socket->abort();
    }
}

quint16 VikunjaTestServer::port() const
{
    return m_listener->serverPort();
}

QUrl VikunjaTestServer::baseUrl() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2")
                    .arg(m_tls ? QStringLiteral("https") : QStringLiteral("http"), QString::number(port())));
}

void VikunjaTestServer::enableTls(Certificate which)
{
    // Read when a connection is accepted and when the base URL is built, so call this before
    // handing out the URL; connections already open stay as they are.
    m_tls = which;
}

QList<QSslCertificate> VikunjaTestServer::testCaCertificates()
{
    return QSslCertificate::fromData(readFixture(QStringLiteral("tls/ca.pem")), QSsl::Pem);
}

void VikunjaTestServer::setApiVersion(int version)
{
    Q_ASSERT(version == 1 || version == 2);
    m_apiVersion = version;
}

void VikunjaTestServer::script(const QString& method, const QString& path, Reply reply)
{
    // Replies for one route queue up and are used in order, and only when the handler, if there is
    // one, declines the request.
    m_scripts[routeKey(method, path)].push_back(std::move(reply));
}

void VikunjaTestServer::setHandler(Handler handler)
{
    m_handler = std::move(handler);
}

void VikunjaTestServer::hold(const QString& method, const QString& path)
{
    // Takes effect when a reply is chosen, so requests already read are not held by it.
    m_heldRoutes.append(routeKey(method, path));
}

void VikunjaTestServer::release(const QString& method, const QString& path)
{
    const QString key = routeKey(method, path);
    // Removes the route however often it was held, so one release undoes several holds. Waiting
    // replies marked as held one by one go out too if their route matches.
    m_heldRoutes.removeAll(key);
    releaseWhere([&](const Exchange& e) { return routeKey(e.request) == key; });
}

void VikunjaTestServer::releaseRequests(const std::function<bool(const RecordedRequest&)>& matches)
{
    // Held routes stay held: only requests waiting now are let go, and the next one on the same
    // route waits again.
    releaseWhere([&](const Exchange& e) { return matches(e.request); });
}

void VikunjaTestServer::releaseAll()
{
    m_heldRoutes.clear();
    releaseWhere([](const Exchange&) { return true; });
}

int VikunjaTestServer::heldCount() const
{
    int count = 0;
    for (const auto& connection : m_connections) {
        for (const Exchange& e : connection->exchanges)
            count += e.reply.hold && !e.ready ? 1 : 0;
    }
    return count;
}

bool VikunjaTestServer::waitForRequests(int count, int timeoutMs)
{
    // The count is the total recorded, not the number arriving from now on. Requests refused as
    // malformed are not recorded.
    return QTest::qWaitFor([&] { return m_requests.size() >= count; }, timeoutMs);
}

void VikunjaTestServer::releaseWhere(const std::function<bool(const Exchange&)>& matches)
{
    // Iterates over a copy of the keys, since a flush can close a socket and remove its entry from
    // the map.
    const auto sockets = m_connections.keys();
    for (QTcpSocket* socket : sockets) {
        const auto connection = m_connections.value(socket);
        if (!connection)
            continue;
        for (Exchange& e : connection->exchanges) {
            // Only held replies can be released; a delayed one waits for its timer.
            if (e.reply.hold && !e.ready && matches(e))
                e.ready = true;
        }
        flush(socket);
    }
}

void VikunjaTestServer::accept(QSslSocket* socket)
{
    m_connections.insert(socket, std::make_shared<Connection>());
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { dropConnection(socket); });
    if (m_tls) {
        // Indexed by the value of the certificate enumerator, so the order here must follow the
        // enum. Each name needs a .pem and an RSA .key fixture.
        static const char* const names[] = {"server", "selfsigned", "expired", "notyetvalid"};
        const QString name = QString::fromLatin1(names[int(*m_tls)]);
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(QSslCertificate(readFixture(QStringLiteral("tls/%1.pem").arg(name)), QSsl::Pem));
        config.setPrivateKey(QSslKey(readFixture(QStringLiteral("tls/%1.key").arg(name)), QSsl::Rsa));
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->setSslConfiguration(config);
        socket->startServerEncryption();
    }
}

void VikunjaTestServer::dropConnection(QTcpSocket* socket)
{
    const auto connection = m_connections.take(socket);
    // Exchanges still queued will never be answered, so they leave the in-flight count here;
    // answered ones were already taken off in flush.
    if (connection)
        m_inFlight -= int(connection->exchanges.size());
    // Deferred because this runs inside the socket's own signal, possibly with readFrom or flush
    // still using it further up the stack.
    socket->deleteLater();
}

void VikunjaTestServer::readFrom(QTcpSocket* socket)
{
    const QPointer<QTcpSocket> guard(socket);
    // The shared pointer keeps the buffer and queue alive for this call even if the connection is
    // dropped from the map meanwhile.
    const auto connection = m_connections.value(socket);
    if (!connection)
        return;
    connection->buffer += socket->readAll();

    // One read may bring several requests or only part of one. Each pass takes one complete
    // request; a partial one stays in the buffer and is parsed again from its start when more
    // arrives.
    for (;;) {
        QByteArray& buffer = connection->buffer;
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.first().trimmed().split(' ');

        RecordedRequest request;
        bool ok = requestLine.size() == 3 && requestLine[2].startsWith("HTTP/1.");
        for (qsizetype i = 1; ok && i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            ok = colon > 0;
            request.headers.emplaceBack(lines[i].left(colon), lines[i].mid(colon + 1).trimmed());
        }
        const QByteArray lengthText = request.header("Content-Length");
        const qint64 length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
        // Chunked request bodies are not needed by any client under test.
        ok = ok && length >= 0 && !request.hasHeader("Transfer-Encoding");

        Exchange exchange;
        if (ok) {
            // The 4 is the blank line's "\r\n\r\n". With the head ending at 40 and a body of 10,
            // the request is complete at 54 bytes, and anything after that belongs to the next
            // one.
            if (buffer.size() < headEnd + 4 + length)
                return;
            request.method = requestLine[0];
            request.rawTarget = requestLine[1];
            const qsizetype question = request.rawTarget.indexOf('?');
            if (question < 0) {
                // Only the path is decoded; the query stays raw. "/a%20b?x=%31" gives the path "/a
                // b" and the query "x=%31".
                request.path = QUrl::fromPercentEncoding(request.rawTarget);
            } else {
                request.path = QUrl::fromPercentEncoding(request.rawTarget.first(question));
                request.query = request.rawTarget.mid(question + 1);
            }
            request.body = buffer.mid(headEnd + 4, length);
            buffer.remove(0, headEnd + 4 + length);

            // The reply is chosen before the request is recorded, so a handler doesn't yet find
            // the current request in the list.
            exchange.reply = replyFor(request);
            exchange.close = request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
            m_requests.append(request);
        } else {
            // Without a valid head there is no telling where the next request starts, so the rest
            // is discarded and the connection closes after the 400.
            buffer.clear();
            exchange.reply = Reply::empty(400);
            exchange.close = true;
        }
        const Reply& reply = exchange.reply;
        exchange.ready = !reply.hold && reply.delayMs <= 0 && reply.stall == Reply::Stall::None;
        exchange.id = ++m_lastExchangeId;
        exchange.request = request;
        if (reply.delayMs > 0 && !reply.hold && reply.stall == Reply::Stall::None) {
            // The timer finds its exchange by id because the queue may have changed by then. With
            // the socket as context it never fires once the socket is gone.
            QTimer::singleShot(reply.delayMs, socket, [this, socket, id = exchange.id] {
                if (const auto c = m_connections.value(socket)) {
                    for (Exchange& e : c->exchanges)
                        e.ready = e.ready || e.id == id;
                    flush(socket);
                }
            });
        }
        connection->exchanges.push_back(std::move(exchange));
        m_maxInFlight = std::max(m_maxInFlight, ++m_inFlight);

        // Emitted once the exchange is queued but before anything is sent, so a slot can already
        // release it.
        if (ok)
            emit requestReceived(request);
        // A slot may have spun the event loop and seen the client go.
        if (!guard || !m_connections.contains(socket))
            return;
        flush(socket);
        if (!ok || !m_connections.contains(socket))
            return;
    }
}

Reply VikunjaTestServer::replyFor(const RecordedRequest& request)
{
    // The handler comes first, then the route's script, then the built-in info answers, and
    // finally a 404.
    std::optional<Reply> reply = m_handler ? m_handler(request) : std::nullopt;
    if (!reply) {
        auto script = m_scripts.find(routeKey(request));
        if (script != m_scripts.end() && !script->empty()) {
            reply = script->front();
            // A repeating reply is dropped only when another one waits behind it.
            if (script->size() > 1 || !reply->repeat)
                script->pop_front();
        }
    }
    if (!reply && request.method == "GET") {
        // A v1 server has no v2 routes; a v2 server still serves the v1 info route.
        if (request.path == QLatin1String("/api/v2/info") && m_apiVersion == 2)
            reply = Reply::fromFixture(200, QStringLiteral("info-v2.5.json"));
        if (request.path == QLatin1String("/api/v1/info")) {
            reply = Reply::fromFixture(200, QStringLiteral("info-v2.5.json"));
            if (m_apiVersion == 1)
                reply->body.replace("\"version\":\"v2.5.0\"", "\"version\":\"v0.24.6\"");
        }
    }
    if (!reply)
        reply = Reply::fromFixture(404, QStringLiteral("error-route-404.json"));
    // Applied last, so a held route also holds replies from the handler, the info answers and the
    // 404.
    if (m_heldRoutes.contains(routeKey(request)))
        reply->hold = true;
    return *reply;
}

void VikunjaTestServer::flush(QTcpSocket* socket)
{
    const auto connection = m_connections.value(socket);
    if (!connection)
        return;
    auto& exchanges = connection->exchanges;
    while (!exchanges.empty()) {
        Exchange& e = exchanges.front();
        const Reply& reply = e.reply;
        const bool cutOff = reply.stall == Reply::Stall::Disconnect;
        const bool stallBody = (reply.stall == Reply::Stall::AfterHeaders || cutOff) && !e.ready;
        // A stalled reply passes once to send its headers. On later flushes headersSent is set, so
        // it stops here and keeps the queue blocked until it is marked ready.
        if (!e.ready && !(stallBody && !e.headersSent))
            return;

        QByteArray out;
        // A stalled reply that was also held comes back here after its release and sends only its
        // body.
        if (!e.headersSent) {
            out += "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
            for (const auto& [name, value] : reply.headers)
                out += name + ": " + value + "\r\n";
            if (hasBody(reply.status)) {
                // A stalled body is announced even when there is none, so the client keeps waiting.
                const qsizetype length = stallBody ? std::max<qsizetype>(reply.body.size(), 1) : reply.body.size();
                out += "Content-Length: " + QByteArray::number(length) + "\r\n";
            }
            if (e.close)
                out += "Connection: close\r\n";
            out += "\r\n";
            e.headersSent = true;
        }
        if (stallBody) {
            socket->write(out);
            // The exchange stays unanswered: dropping the connection accounts for it.
            if (cutOff)
                socket->disconnectFromHost();
            return;
        }
        if (hasBody(reply.status))
            out += reply.body;
        socket->write(out);
        // Copied because pop_front destroys the exchange that e and reply refer to.
        const bool close = e.close;
        // Taken off the queue and the count before disconnecting, as the disconnect may run
        // dropConnection at once, which would subtract this exchange a second time.
        exchanges.pop_front();
        --m_inFlight;
        if (close) {
            socket->disconnectFromHost();
            return;
        }
    }
}
