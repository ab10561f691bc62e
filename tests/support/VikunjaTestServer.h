#pragma once

// A small HTTP/1.1 server on loopback that plays a Vikunja server for the network tests:
// scripted replies per route, a few defaults that a real server of either API generation
// gives, held and stalled replies, optional TLS, and a record of every request.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QNetworkCookie;
class QSslSocket;
class QTcpServer;
class QTcpSocket;

struct RecordedRequest
{
    QByteArray method;
    QByteArray rawTarget;                         // path and query exactly as sent
    QString path;                                 // percent-decoded path, without the query
    QByteArray query;                             // as sent, without the '?'
    QList<QPair<QByteArray, QByteArray>> headers; // in order, names as sent
    QByteArray body;

    QByteArray header(const QByteArray& name) const; // first match, case-insensitive; empty when absent
    bool hasHeader(const QByteArray& name) const;
};

struct Reply
{
    enum class Stall {
        None,
        Silent,       // read the request, never answer
        AfterHeaders, // send the status line and headers, never the body
        Disconnect,   // send the status line and headers, then close the connection
    };

    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    int delayMs = 0;
    bool hold = false;   // wait for release()
    bool repeat = false; // as the last reply of a route's queue: serve it again and again
    Stall stall = Stall::None;

    static Reply json(int status, const QByteArray& body);
    static Reply fromFixture(int status, const QString& fileName); // tests/fixtures/vikunja/<fileName>
    static Reply empty(int status);

    Reply withHeader(const QByteArray& name, const QByteArray& value) const;
    Reply withCookie(const QNetworkCookie& cookie) const;
    Reply delayed(int ms) const;
    Reply held() const;
    Reply repeating() const;
    Reply stalled(Stall how = Stall::Silent) const;
};

class VikunjaTestServer : public QObject
{
    Q_OBJECT
public:
    enum class Certificate { Trusted, SelfSigned, Expired, NotYetValid };
    using Handler = std::function<std::optional<Reply>(const RecordedRequest&)>;

    explicit VikunjaTestServer(QObject* parent = nullptr);
    ~VikunjaTestServer() override;

    QUrl baseUrl() const;
    quint16 port() const;

    // Presents the given certificate from the next connection on; the port stays.
    void enableTls(Certificate which = Certificate::Trusted);
    static QList<QSslCertificate> testCaCertificates();

    // Generation of the default "info" answers (unless the route is scripted).
    void setApiVersion(int version);

    void script(const QString& method, const QString& path, Reply reply);
    // Consulted before the scripts; nullopt falls through to them.
    void setHandler(Handler handler);

    // Holds every request of a route until it is released, whatever its reply.
    void hold(const QString& method, const QString& path);
    // Sends the held replies of a route and stops holding it.
    void release(const QString& method, const QString& path);
    void releaseAll();
    // Sends the held replies of the requests that `matches`; the routes stay held.
    void releaseRequests(const std::function<bool(const RecordedRequest&)>& matches);
    int heldCount() const;

    QList<RecordedRequest> requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    bool waitForRequests(int count, int timeoutMs = 5000);

    int inFlight() const { return m_inFlight; }       // received, not yet answered
    int maxInFlight() const { return m_maxInFlight; } // since the server started
    int openConnections() const { return int(m_connections.size()); }

signals:
    void requestReceived(const RecordedRequest& request);

private:
    struct Exchange
    {
        quint64 id = 0;
        RecordedRequest request;
        Reply reply;
        bool ready = false; // may be written now
        bool headersSent = false;
        bool close = false; // the client asked to close after this reply
    };
    struct Connection
    {
        QByteArray buffer;
        std::deque<Exchange> exchanges; // answered strictly in order
    };

    void accept(QSslSocket* socket);
    void readFrom(QTcpSocket* socket);
    void dropConnection(QTcpSocket* socket);
    Reply replyFor(const RecordedRequest& request);
    void flush(QTcpSocket* socket);
    void releaseWhere(const std::function<bool(const Exchange&)>& matches);

    QTcpServer* m_listener = nullptr;
    std::optional<Certificate> m_tls;
    int m_apiVersion = 2;
    Handler m_handler;
    QHash<QString, std::deque<Reply>> m_scripts;
    QList<QString> m_heldRoutes;
    QHash<QTcpSocket*, std::shared_ptr<Connection>> m_connections;
    QList<RecordedRequest> m_requests;
    quint64 m_lastExchangeId = 0;
    int m_inFlight = 0;
    int m_maxInFlight = 0;
};
