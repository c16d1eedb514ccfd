#pragma once
// The panel's listening socket, with what keeps a crowd of connections from
// wearing it down:
//   - at most `maxConnections` open at once, and `maxPerClient` from one
//     client address (an IPv6 /64 counts as one): a connection over either
//     is answered 503 and closed at once;
//   - a request must arrive whole within `requestTimeout` of the
//     connection or of its first byte (408, closed), and a kept-alive
//     connection with nothing to do is closed after `idleTimeout`; a stream
//     (the live events) is exempt once it is KeepOpen();
//   - what a connection sends since its last request was taken is counted,
//     and one whose request grows past kMaxRequestBytes, body chunked or
//     not, is answered 413 and closed after reading at most that much more;
//   - when the process has no file descriptor left, accepting pauses for
//     `acceptPause` and starts again by itself, instead of trying again at
//     once for ever (100 % CPU) or never again.
// Every refusal is reported to the RefusalSink. The HTTP server reads each
// connection after these checks (their handlers are connected first).
// Under TLS each connection is a QSslSocket that starts the server's side
// of the handshake at once (a client that fails it is let go); what is read
// and counted is the decrypted request.

#include "Refusals.h"

#include <QHash>
#include <QSslConfiguration>
#include <QTcpServer>

#include <chrono>
#include <optional>

class QTcpSocket;

namespace panel {

inline constexpr qsizetype kMaxBodyBytes = 64 * 1024;
// What one request may bring with its head.
inline constexpr qint64 kMaxRequestBytes = kMaxBodyBytes + 16 * 1024;
// Descriptors kept back from connections for the broker, the event loop
// and files.
inline constexpr qsizetype kReservedDescriptors = 64;

struct ConnectionLimits {
    qsizetype maxConnections = 1024;
    qsizetype maxPerClient = 64;
    std::chrono::milliseconds requestTimeout{20000};
    std::chrono::milliseconds idleTimeout{30000};
    std::chrono::milliseconds acceptPause{500};
};

class BoundedTcpServer : public QTcpServer {
public:
    BoundedTcpServer(ConnectionLimits limits, RefusalSink refused,
                     std::optional<QSslConfiguration> tls = std::nullopt,
                     QObject* parent = nullptr);

    qsizetype Connections() const { return m_connections; }
    const ConnectionLimits& Limits() const { return m_limits; }

    // The request on `socket` was taken whole: its count starts again, and
    // the connection is idle until its next request begins.
    static void RequestTaken(QTcpSocket* socket);
    // `socket` carries a stream from now on: no time-out closes it.
    static void KeepOpen(QTcpSocket* socket);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    class Connection;
    void Refuse(QTcpSocket* socket, Refusal reason, const QString& why);
    void AcceptFailed(QAbstractSocket::SocketError error);

    ConnectionLimits m_limits;
    RefusalSink m_refused;
    std::optional<QSslConfiguration> m_tls;
    qsizetype m_connections = 0;
    QHash<QString, qsizetype> m_perClient;
};

} // namespace panel
