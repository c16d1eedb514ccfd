#include "BoundedTcpServer.h"

#include "FailureRateLimiter.h"
#include "HttpReply.h"

#include <QPointer>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace panel {
namespace {

const char* const kConnectionProperty = "panelConnection";
// How long a connection that was answered with a refusal is read and
// dropped, so that the client gets the answer before the connection ends
// (closing with its data unread would reset the connection, and the client
// could lose the answer).
constexpr std::chrono::seconds kRefusedLinger{5};

} // namespace

// What the server knows of one connection; a child of its socket, so it
// goes with it.
class BoundedTcpServer::Connection : public QObject {
public:
    enum class Phase {
        Request, // a request is on its way (or none came yet)
        Idle,    // the last request was taken; kept alive for the next one
        Stream,  // carries a stream: no time-out
        Ending,  // answered with a refusal; what comes is read and dropped
    };

    Connection(QTcpSocket* socket, const ConnectionLimits& limits, RefusalSink refused)
        : QObject(socket), m_socket(socket), m_limits(limits), m_refused(std::move(refused)) {
        socket->setProperty(kConnectionProperty, QVariant::fromValue<QObject*>(this));
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &Connection::TimedOut);
        connect(socket, &QTcpSocket::readyRead, this, &Connection::Arrived);
        m_timer.start(m_limits.requestTimeout);
    }

    static Connection* Of(QTcpSocket* socket) {
        return socket == nullptr ? nullptr
                                 : static_cast<Connection*>(
                                       socket->property(kConnectionProperty).value<QObject*>());
    }

    void RequestTaken() {
        if (m_phase == Phase::Ending) {
            return;
        }
        m_received = 0;
        m_phase = Phase::Idle;
        m_timer.start(m_limits.idleTimeout);
    }

    void KeepOpen() {
        m_phase = Phase::Stream;
        m_timer.stop();
    }

    // Sends `reply`, closes our side and reads what still comes for a
    // while, at most kMaxRequestBytes of it.
    void End(const HttpReply& reply) {
        Send(m_socket, reply);
        m_socket->flush();
        ::shutdown(static_cast<int>(m_socket->socketDescriptor()), SHUT_WR);
        m_phase = Phase::Ending;
        m_received = 0;
        m_socket->readAll();
        m_timer.start(kRefusedLinger);
    }

private:
    // Runs before the HTTP server reads the new bytes.
    void Arrived() {
        if (m_phase == Phase::Ending) {
            m_received += m_socket->bytesAvailable();
            m_socket->readAll(); // dropped, never parsed
            if (m_received > kMaxRequestBytes) {
                m_socket->abort();
            }
            return;
        }
        if (m_phase == Phase::Idle) {
            m_phase = Phase::Request;
            m_timer.start(m_limits.requestTimeout);
        }
        m_received += m_socket->bytesAvailable();
        if (m_received > kMaxRequestBytes) {
            Report(Refusal::RequestSize, QStringLiteral("a request of more than %1 bytes from %2")
                                             .arg(kMaxRequestBytes)
                                             .arg(m_socket->peerAddress().toString()));
            End(HttpReply::Error(
                413, QStringLiteral("a request may hold at most %1 bytes").arg(kMaxBodyBytes)));
        }
    }

    void TimedOut() {
        switch (m_phase) {
        case Phase::Request:
            Report(Refusal::RequestTimeout,
                   QStringLiteral("a request from %1 did not arrive whole within %2 s")
                       .arg(m_socket->peerAddress().toString())
                       .arg(m_limits.requestTimeout.count() / 1000.0));
            if (m_received > 0) {
                End(HttpReply::Error(408, QStringLiteral("the request did not arrive whole in "
                                                         "time")));
            } else {
                m_socket->abort();
            }
            break;
        case Phase::Idle:
        case Phase::Ending:
            m_socket->abort();
            break;
        case Phase::Stream:
            break;
        }
    }

    void Report(Refusal reason, const QString& detail) {
        if (m_refused) {
            m_refused(reason, detail);
        }
    }

    QTcpSocket* m_socket;
    ConnectionLimits m_limits;
    RefusalSink m_refused;
    Phase m_phase = Phase::Request;
    qint64 m_received = 0; // since the last request was taken
    QTimer m_timer;
};

BoundedTcpServer::BoundedTcpServer(ConnectionLimits limits, RefusalSink refused,
                                   std::optional<QSslConfiguration> tls, QObject* parent)
    : QTcpServer(parent), m_limits(limits), m_refused(std::move(refused)), m_tls(std::move(tls)) {
    connect(this, &QTcpServer::acceptError, this, &BoundedTcpServer::AcceptFailed);
}

void BoundedTcpServer::RequestTaken(QTcpSocket* socket) {
    if (Connection* connection = Connection::Of(socket)) {
        connection->RequestTaken();
    }
}

void BoundedTcpServer::KeepOpen(QTcpSocket* socket) {
    if (Connection* connection = Connection::Of(socket)) {
        connection->KeepOpen();
    }
}

void BoundedTcpServer::incomingConnection(qintptr descriptor) {
    QTcpSocket* socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        ::close(static_cast<int>(descriptor));
        return;
    }
    if (m_tls) {
        auto* secure = static_cast<QSslSocket*>(socket);
        secure->setSslConfiguration(*m_tls);
        // A client that fails the handshake (or speaks no TLS) is let go.
        connect(secure, &QSslSocket::sslErrors, secure, [secure] { secure->abort(); });
        connect(secure, &QAbstractSocket::errorOccurred, secure, [secure] {
            if (!secure->isEncrypted()) {
                secure->abort();
            }
        });
        secure->startServerEncryption();
    }
    const QString client = FailureRateLimiter::ClientOf(socket->peerAddress());
    if (m_connections >= m_limits.maxConnections) {
        Refuse(socket, Refusal::ConnectionsTotal,
               QStringLiteral("a connection from %1: %2 are open, the most the panel serves")
                   .arg(socket->peerAddress().toString())
                   .arg(m_connections));
        return;
    }
    qsizetype& fromClient = m_perClient[client];
    if (fromClient >= m_limits.maxPerClient) {
        Refuse(socket, Refusal::ConnectionsPerClient,
               QStringLiteral("a connection from %1: %2 are open from there, the most one client "
                              "may hold")
                   .arg(client)
                   .arg(fromClient));
        return;
    }
    ++fromClient;
    ++m_connections;
    // With this server as the context, the count is not touched once the
    // server is being destroyed.
    connect(socket, &QObject::destroyed, this, [this, client] {
        --m_connections;
        const auto found = m_perClient.find(client);
        if (found != m_perClient.end() && --*found <= 0) {
            m_perClient.erase(found);
        }
    });
    new Connection(socket, m_limits, m_refused);
    addPendingConnection(socket);
}

void BoundedTcpServer::Refuse(QTcpSocket* socket, Refusal reason, const QString& why) {
    if (m_refused) {
        m_refused(reason, why);
    }
    HttpReply reply = HttpReply::Error(503, QStringLiteral("the panel has too many connections "
                                                           "open; try again shortly"));
    reply.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("5")));
    reply.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
    Send(socket, reply);
    socket->flush();
    // What the client sent already is read first: closing with it unread
    // would reset the connection and could take the answer with it. Our
    // side closes at once (no lingering: the point is to free descriptors).
    const int fd = static_cast<int>(socket->socketDescriptor());
    char dropped[4096];
    for (int i = 0; i < 16 && ::recv(fd, dropped, sizeof dropped, MSG_DONTWAIT) > 0; ++i) {
    }
    ::shutdown(fd, SHUT_WR);
    socket->abort();
    socket->deleteLater();
}

void BoundedTcpServer::AcceptFailed(QAbstractSocket::SocketError error) {
    // Out of descriptors (or another failure that would fail again at
    // once): the waiting connections stay in the listen queue, and are
    // taken when accepting starts again.
    pauseAccepting();
    if (m_refused) {
        m_refused(Refusal::DescriptorsExhausted,
                  QStringLiteral("accepting a connection failed (%1: %2); accepting again in %3 ms")
                      .arg(static_cast<int>(error))
                      .arg(errorString())
                      .arg(m_limits.acceptPause.count()));
    }
    QTimer::singleShot(m_limits.acceptPause, this, [this] { resumeAccepting(); });
}

} // namespace panel
